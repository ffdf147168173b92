#pragma once

#include "core/formatting/decimal.h"
#include "features/general/facet_engine.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/general/record_search_index.h"
#include "features/modules/cobros/models/detraccion_spot.h"
#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The detractions screen's rules without widgets: the row tests, the chips'
// words and colours, the filters, the KPI figures and the bulk-TXT selection.

inline constexpr facets::Argb kDetraccionAzul = 0xFF1565C0;
inline constexpr facets::Argb kDetraccionAmbar = 0xFFF59E0B;
inline constexpr facets::Argb kDetraccionVerde = 0xFF22C55E;
inline constexpr facets::Argb kDetraccionGris = 0xFF94A3B8;
inline constexpr facets::Argb kDetraccionCeleste = 0xFF3B82F6;

// Awaiting designation, or in one of the states before a deposit.
bool detraccionEsPendienteSpot(const DetraccionSpotItem &d);
// State "constancia" or "pagado".
bool detraccionEsConstancia(const DetraccionSpotItem &d);

// A chip of a row: its words, colour, icon and tip.
struct DetraccionChip
{
    QString label;
    facets::Argb color = 0;
    QString icon;
    QString tooltip;
    bool operator==(const DetraccionChip &) const = default;
};

// Who bears it: the label comes from the designation first, icon and colour
// always from the mode.
DetraccionChip detraccionChipAsume(const DetraccionSpotItem &d);
// Deposited or not (and "Por designar" while the designation is pending).
DetraccionChip detraccionChipPago(const DetraccionSpotItem &d);
// The state chips; "Datos BN" (the client's deposit file) follows "Pendiente"
// on rows the client deposits when `conFicha`.
QList<DetraccionChip> detraccionChipsEstado(const DetraccionSpotItem &d, bool conFicha);
inline const QString kDetraccionChipDatosBn = QStringLiteral("Datos BN");

// The card's title: the voucher, else "Nro. " and the constancia, else "Sin comprobante".
QString detraccionFacturaTitulo(const DetraccionSpotItem &d);
// The dossier, else "#" and the service, else "Sin expediente".
QString detraccionMetaSecundaria(const DetraccionSpotItem &d);
// The client's name, else its RUC, else "Sin cliente".
QString detraccionClienteLinea(const DetraccionSpotItem &d);

// The view filter's values.
enum class DetraccionVista { sinConstancia = 0, registrada = 1, todas = 2 };

struct DetraccionesFiltros
{
    DetraccionVista vista = DetraccionVista::todas;
    // A client RUC; off when none or blank.
    std::optional<QString> cliente;
    // "por_pagar", "pagado"; anything else is off.
    std::optional<QString> pago;

    // Whether the strip offers to clear them.
    bool activos() const;
};

// What the screen shows for one set of filters and search, computed once per
// rebuild and read by the KPI strip, the listing and the selection alike.
struct DetraccionesVistaDatos
{
    // The rows shown, in the list's order (newest first).
    QList<DetraccionSpotItem> filtrados;
    // The selected rows among them that may still go in a bulk TXT.
    QList<qint64> seleccionadasTxt;
    Decimal sumaSeleccionadas;

    // "Detracciones", "Total detracción" and "Por depositar".
    QString detracciones;
    std::optional<QString> detraccionesDetalle;
    QString totalDetraccion;
    QString porDepositar;

    // The "Constancia" view card, counted with the view and payment filters off.
    FacturacionKpiVistaEntrada vistaCard;
    // The "Depósito" donut, with the payment filter off.
    facets::FacetCard pagoCard;
    // The "Cliente" donut's counts, with the client filter off.
    FacturacionClienteKpiStats clientes;
};

// The loaded detractions with their search texts folded once per load and
// their month test once per month choice, and the rows chosen for the bulk
// TXT (kept across filters; a reload drops the ids no longer listed).
class DetraccionesListado
{
public:
    DetraccionesListado();

    // Sorts them newest first.
    void setItems(QList<DetraccionSpotItem> items);
    void setMeses(const MesesSeleccion &meses);
    const QList<DetraccionSpotItem> &items() const { return m_index.items(); }
    const QSet<qint64> &seleccion() const { return m_seleccion; }

    // Adds or removes the row; rows that cannot go in a bulk TXT are left alone.
    void alternarSeleccion(const DetraccionSpotItem &d);
    void limpiarSeleccion() { m_seleccion.clear(); }
    bool seleccionada(const DetraccionSpotItem &d) const;

    DetraccionesVistaDatos vista(const DetraccionesFiltros &filtros, const QString &busqueda,
                                 facets::Argb neutral) const;

    // The strip's facets, by themselves, for a test or another reader.
    static facets::Facet<DetraccionSpotItem, QString> facetPago();
    static facets::Facet<DetraccionSpotItem, QString> facetCliente();
    static facets::Facet<DetraccionSpotItem, bool> facetConstancia();
    static facets::Facet<DetraccionSpotItem, bool> facetPendiente();

private:
    RecordSearchIndex<DetraccionSpotItem> m_index;
    MesesSeleccion m_meses;
    QList<bool> m_enMeses; // per item of the index; empty: every month
    QSet<qint64> m_seleccion;
    struct Claves
    {
        std::vector<QString> cliente;
        std::vector<QString> pago;
        std::vector<bool> constancia;
        std::vector<bool> pendiente;
    };
    Claves m_claves;
};

// "—" unless the sum is above 0; otherwise in soles.
QString detraccionMontoKpi(Decimal monto);
// The selection band's amount: "—" for no rows.
QString detraccionSumaSeleccion(const QList<qint64> &ids, Decimal suma);
