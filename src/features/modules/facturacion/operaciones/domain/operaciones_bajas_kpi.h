#pragma once

#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The figures of the voids tab's KPI strip and its two filters, without
// widgets: the "Estado", "Tipo" and "Elegibilidad" donuts are facet cards
// over the items that match the search; the views draw them.

inline constexpr facets::Argb kBajasColorRa = 0xFF6366F1;
inline constexpr facets::Argb kBajasColorRc = 0xFF0EA5E9;
inline constexpr facets::Argb kBajasColorElegible = 0xFF22C55E;
inline constexpr facets::Argb kBajasTipoVacio = 0xFF0D9488;
inline constexpr facets::Argb kBajasColorComunicaciones = 0xFF7C3AED;
inline constexpr facets::Argb kBajasColorComprobantes = 0xFF1565C0;

// The state of a communication or summary as received ("pendiente" when absent).
QString operacionAnulacionEstado(const OperacionAnulacionItem &item);

// What a search looks in, joined with single blanks (not yet lower-cased).
// A communication: its title (an RC's identifier else "RC anulación"; an
// RA's identifier, else its description, else "RA"), "RC" or "RA", its
// state, its date and its number of documents.
QString textoBusquedaAnulacion(const OperacionAnulacionItem &item);
// A voucher row: full number, business name, commercial name, the client's
// table name, the type's label and the SUNAT state as received.
QString textoBusquedaComprobanteBaja(const OperacionesBajaComprobante &fila);

// The items whose state key equals `estado` (when set) and whose kind is
// "ra" or "rc" (when `tipo` is one of those), in order.
QList<OperacionAnulacionItem> filtrarAnulaciones(const QList<OperacionAnulacionItem> &items,
                                                 const std::optional<QString> &estado,
                                                 const std::optional<QString> &tipo);
// "elegible" keeps the eligible rows, "no_elegible" the others; anything else keeps all.
QList<OperacionesBajaComprobante> filtrarComprobantesBajas(const QList<OperacionesBajaComprobante> &filas,
                                                           const std::optional<QString> &elegibilidad);

// The donut's centre with that filter chosen.
QString bajaComunicacionTipoKpiLabel(const QString &tipo);
QString bajaComprobanteElegibilidadKpiLabel(const QString &elegibilidad);

// The three metric tiles of a view.
struct BajasKpiMetricas
{
    int total = 0;
    int aceptados = 0;
    int rechazados = 0;
};
BajasKpiMetricas bajasKpiMetricas(const QList<OperacionAnulacionItem> &items);
BajasKpiMetricas bajasKpiMetricas(const QList<OperacionesBajaComprobante> &filas);
// A tile's count: "—" for none.
QString bajasKpiConteo(int n);

// "Estado": one slice per state key in display order, led by the first.
// Menu values are the keys and "__todos__".
facets::FacetCard bajasEstadoKpiCard(const QList<OperacionAnulacionItem> &items, const std::optional<QString> &filtro,
                                     const std::function<facets::Argb(const QString &)> &colorDe, facets::Argb neutral);
// "Tipo": RA against RC ("ra", "rc").
facets::FacetCard bajasTipoKpiCard(const QList<OperacionAnulacionItem> &items, const std::optional<QString> &filtro,
                                   facets::Argb neutral);
// The voucher rows of the voids tab as a keystroke reads them: each row's
// search text joined and folded, and its state read, once per load; a
// search then scans the texts and counts from what was read.
class OperacionesBajasBusquedaComprobantes
{
public:
    OperacionesBajasBusquedaComprobantes();

    // True when the rows were taken; false when they are the ones held (shared).
    bool cargar(const QList<OperacionesBajaComprobante> &filas);

    struct Resultado
    {
        // The rows shown: matching the search and passing the eligibility filter.
        QList<OperacionesBajaComprobante> visibles;
        // Over the rows that match the search, before the filter.
        BajasKpiMetricas metricas;
        int elegibles = 0;
    };
    Resultado filtrar(const QString &consulta, const std::optional<QString> &elegibilidad) const;

private:
    RecordSearchIndex<OperacionesBajaComprobante> m_indice;
    QList<OperacionesBajaComprobante> m_filas;
    bool m_cargado = false;
    // Per row: 1 accepted, 2 rejected, 0 otherwise.
    QList<char> m_estado;
};

// "Elegibilidad": eligible against the rest ("elegible", "no_elegible").
facets::FacetCard bajasElegibilidadKpiCard(const QList<OperacionesBajaComprobante> &filas,
                                           const std::optional<QString> &filtro, facets::Argb outline,
                                           facets::Argb neutral);
// A menu value as a filter: none for "__todos__" or an empty value.
// The same card from the counts alone.
facets::FacetCard bajasElegibilidadKpiCard(int elegibles, int total, const std::optional<QString> &filtro,
                                           facets::Argb outline, facets::Argb neutral);
std::optional<QString> bajasFiltroDesdeMenu(const QString &valor);
