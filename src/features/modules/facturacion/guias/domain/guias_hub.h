#pragma once

#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/guias/models/guia_registrada_externa.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The rules of the guides screen without widgets: its three views, the rows
// each view shows, the KPI figures and cards, and the texts that depend on them.

enum class GuiasVista { porEmitir = 0, registradas = 1, emitidas = 2 };

// "por_emitir", "registradas", "emitidas": the help assistant's sub-screen names.
QString guiasVistaNombre(GuiasVista vista);

struct GuiasHints
{
    QString corto;
    QString largo;
};
GuiasHints guiasHints(GuiasVista vista);

// "GRT Transportista" for "31", "GR Remitente" for "09", "Guía" otherwise.
QString guiaTipoEtiqueta(const QString &codigo);
// The type's icon: the airport shuttle for "31", the local shipping otherwise.
QString guiaEmitidaTipoIcon(const QString &codigo);
// The text of a row's key ("" when absent).
QString guiaTexto(const QJsonObject &row, const char *key);
// The motive cell: code and short word ("04 Interno"), the code alone when
// the word is "—", "—" without a code.
QString guiaMotivoCelda(const QJsonObject &row);

// The "Estado SUNAT" card over the rows' `sunat_status` texts: the main
// four states by their short name, any other by its key and offered once
// more under its full label. Menu values are the keys and "__todos__".
facets::FacetCard guiasEstadoSunatKpiCard(const QStringList &estados, const std::optional<QString> &filtro,
                                          const std::function<facets::Argb(const QString &)> &colorDe,
                                          facets::Argb neutral);
// The "Tipo" card over the rows' `tipo` texts (blank ones left out): the
// shipper's and the carrier's guide, led by the first present; menu values
// "09", "31" and "__todos__".
facets::FacetCard guiasTipoKpiCard(const QStringList &tipos, const std::optional<QString> &filtro, facets::Argb neutral);
// A menu value as a filter: none for "__todos__".
std::optional<QString> guiasKpiFiltroDesdeMenu(const QString &valor);

// The figures of the KPI strip.
struct GuiasKpi
{
    int pendientes = 0;  // P
    int registradas = 0; // R
    int emitidas = 0;    // E
    int aceptadas = 0;   // A
    int noAceptadas = 0; // N
    // The issued rows' states and types, for the two donuts.
    QStringList estados;
    QStringList tipos;
    FacturacionClienteKpiStats clientes;

    int comprobantes() const { return emitidas + registradas; }
    int pendientesMetrica() const { return registradas + noAceptadas; }
};
// A count, or "—" for 0.
QString guiasKpiConteo(int n);

// The empty panel of the issued view: its kind ("sinResultadosBusqueda" or
// "sinDatos"), its title (none: the panel's default) and its message.
struct GuiasVacioEmitidas
{
    bool sinResultados = false;
    std::optional<QString> titulo;
    QString mensaje;
};
GuiasVacioEmitidas guiasVacioEmitidas(const QString &busqueda, bool filtrosControlador, const std::optional<QString> &cliente,
                                      bool hayFilas, bool hayMeses);
// The registered view's empty text, or none for the list's own.
std::optional<QString> guiasMensajeVacioRegistradas(const QString &busqueda, const std::optional<QString> &cliente,
                                                    bool hayGuias, bool hayMeses, bool algunaMostrada);

// The issued guides, the registered guides and the pending trips as the
// screen shows them. Each list's search texts are folded once when a new
// list comes (told by the list's shared data), and each row's period once
// per list and months, so a keystroke only scans.
class GuiasBandejas
{
public:
    GuiasBandejas();

    void setEmitidas(const QList<QJsonObject> &rows);
    void setRegistradas(const QList<GuiaRegistradaExterna> &guias);
    void setPendientes(const QList<Servicio> &servicios);
    // Months "YYYY-MM"; empty: all months.
    void setMeses(const QSet<QString> &meses);

    const QList<QJsonObject> &emitidasEnPeriodo() const { return m_emitidasEnPeriodo; }
    const QList<GuiaRegistradaExterna> &registradasEnPeriodo() const { return m_registradasEnPeriodo; }
    const QList<Servicio> &pendientesEnPeriodo() const { return m_pendientesEnPeriodo; }
    bool hayRegistradas() const { return !m_registradas.items().isEmpty(); }

    // The figures; the client card counts the view's rows.
    GuiasKpi kpi(GuiasVista vista, const QHash<QString, QString> &nombres) const;

    // Period, client, then the four texts joined with blanks holding the search.
    QList<QJsonObject> emitidasFiltradas(const QString &busqueda, const std::optional<QString> &cliente) const;
    // Period, client, then any one of the five texts holding the search.
    QList<GuiaRegistradaExterna> registradasFiltradas(const QString &busqueda, const std::optional<QString> &cliente) const;

private:
    void periodoEmitidas();
    void periodoRegistradas();
    void periodoPendientes();

    RecordSearchIndex<QJsonObject> m_emitidas;
    RecordSearchIndex<GuiaRegistradaExterna> m_registradas;
    QList<QJsonObject> m_emitidasRecibidas;
    QList<GuiaRegistradaExterna> m_registradasRecibidas;
    QList<Servicio> m_pendientesRecibidos;
    bool m_pendientesTomados = false;
    QSet<QString> m_meses;
    std::vector<char> m_emitidaEnPeriodo;
    std::vector<char> m_registradaEnPeriodo;
    QList<QJsonObject> m_emitidasEnPeriodo;
    QList<GuiaRegistradaExterna> m_registradasEnPeriodo;
    QList<Servicio> m_pendientesEnPeriodo;
};

// The key a registered guide's row is followed by: its service and number
// (two guides of one service keep their own rows).
qint64 guiaRegistradaClave(const GuiaRegistradaExterna &g);
// The key of an issued row: its id, else one made from its number (negative).
qint64 guiaEmitidaClave(const QJsonObject &row);

// A table cell's tooltip: a given tooltip always when `siempre`, else when
// it differs from the text shown; else, with `siLargo`, a text other than
// "—" longer than 36 characters gets itself. The text shown is trimmed, "—"
// when empty.
std::optional<QString> guiaCeldaTooltip(const QString &texto, const std::optional<QString> &tooltip, bool siempre,
                                        bool siLargo = true);
// The secondary text of an issued guide's card, by the billing kit's rule
// over its plates (which give "—" without any), related document and recipient.
QString guiaEmitidaMetaSecundaria(const QJsonObject &row);
// The secondary text of a registered guide, by the same rule: the service
// code, "SRV-" and the id, the plate, the GRR number, the client's document.
QString guiaRegistradaMetaSecundaria(const GuiaRegistradaExterna &g);
