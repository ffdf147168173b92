#pragma once

#include "features/general/facet_engine.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/general/record_search_index.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The rules and KPI figures of the resends tab, without widgets: the
// "Acción", "Tipo" and "Estado SUNAT" donuts are facet cards over the queue
// rows that pass the search and the month filter.

inline constexpr facets::Argb kReenviosPaletaAccion[] = {0xFF1565C0, 0xFF7C3AED};
inline constexpr facets::Argb kReenviosColorEnCola = 0xFF1565C0;
inline constexpr facets::Argb kReenviosColorCorregir = 0xFF0D9488;

// "09" or "31" after trimming.
bool reenvioEsGuia(const OperacionReenvioPendiente &fila);
// "GRT Transportista", "GR Remitente" or "Guía" for guides; else the type's
// label, the code itself, or "—".
QString reenvioTipoLabel(const OperacionReenvioPendiente &fila);
// "Corregir" or "Reenviar".
QString reenvioAccionLabel(const OperacionReenvioPendiente &fila);
QString reenvioAccionClave(const OperacionReenvioPendiente &fila);
// What a search looks in: number, client, type label, state, code,
// description and action label, joined with single blanks.
QString textoBusquedaReenvio(const OperacionReenvioPendiente &fila);
// The short type label of the "Tipo" card: "GR", "GRT", "F", …, the code, or "—".
QString reenvioTipoLabelKpi(const QString &codigo);
// A row's key in the lists: its type code, id and full number.
qint64 reenvioClaveFila(const OperacionReenvioPendiente &fila);

// The rows passing the three KPI filters: action ("corregir"/"reenviar";
// anything else none), type code and SUNAT state key, in order.
QList<OperacionReenvioPendiente> filtrarReenviosKpi(const QList<OperacionReenvioPendiente> &filas,
                                                    const std::optional<QString> &accion,
                                                    const std::optional<QString> &estado,
                                                    const std::optional<QString> &tipo);

// Each counted row's keys, as the three cards read them.
struct ReenviosKpiClaves
{
    QStringList acciones; // "corregir" / "reenviar"
    QStringList tipos;    // trimmed type codes, empty ones included
    QStringList estados;  // SUNAT states as received
};
ReenviosKpiClaves reenviosKpiClaves(const QList<OperacionReenvioPendiente> &filas);

facets::FacetCard reenviosAccionKpiCard(const QStringList &acciones, const std::optional<QString> &filtro,
                                        facets::Argb neutral);
facets::FacetCard reenviosTipoKpiCard(const QStringList &tipos, const std::optional<QString> &filtro,
                                      facets::Argb neutral);
facets::FacetCard reenviosEstadoKpiCard(const QStringList &estados, const std::optional<QString> &filtro,
                                        const std::function<facets::Argb(const QString &)> &colorDe,
                                        facets::Argb neutral);
std::optional<QString> reenviosFiltroDesdeMenu(const QString &valor);

// The empty queue's banner: F is whether a search, month or KPI filter is active.
OperacionesVacioBanner reenviosVacioBanner(const ReenvioColaResumen &cola, bool filtrosActivos);

// The queue as a keystroke reads it: each row's search text joined and
// folded, its month, state key and type read once per load; a keystroke
// then scans.
class ReenviosBusqueda
{
public:
    ReenviosBusqueda();

    // False when the rows are the ones held (shared).
    bool cargar(const QList<OperacionReenvioPendiente> &filas);

    struct Resultado
    {
        // After search and months: what the strip counts.
        ReenviosKpiClaves claves;
        qsizetype base = 0;
        qsizetype corregir = 0;
        // After the KPI filters too: what the list shows.
        QList<OperacionReenvioPendiente> visibles;
    };
    Resultado filtrar(const QString &consulta, const MesesSeleccion &meses, const std::optional<QString> &accion,
                      const std::optional<QString> &estado, const std::optional<QString> &tipo) const;

private:
    RecordSearchIndex<OperacionReenvioPendiente> m_indice;
    QList<OperacionReenvioPendiente> m_filas;
    bool m_cargado = false;
    QStringList m_meses;
    ReenviosKpiClaves m_claves;
    QStringList m_clavesEstado;
};
