#pragma once

#include "features/general/facet_engine.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/general/record_search_index.h"
#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The quotes screen's rules without widgets: the issuing set-up read from
// the company's credentials, the rows chosen from the loaded list, and the
// KPI strip's figures.

inline constexpr facets::Argb kCotizacionKpiAzul = 0xFF1565C0;

// The company's issuing set-up for quotes: both ids or neither.
struct CotizacionesEmision
{
    std::optional<qint64> companyId;
    std::optional<qint64> branchId;
    QString serie = QStringLiteral("COT1");

    bool lista() const { return companyId.has_value() && branchId.has_value(); }
    friend bool operator==(const CotizacionesEmision &, const CotizacionesEmision &) = default;
};

// The set-up after a credentials reply: both ids positive take them and the
// series (4 characters after trimming, else "COT1"); otherwise the ids are
// none and the series stays `antes`'s. Only the three keys are read. An id
// present but not a JSON number throws AppException, so the caller keeps
// what it had.
CotizacionesEmision cotizacionesEmisionDesdeCredenciales(const QJsonObject &credenciales,
                                                         const CotizacionesEmision &antes);

// The state code trimmed and lower-cased is "convertida".
bool cotizacionEsConvertida(const CotizacionResumen &c);
// The client's document number trimmed, "" without a client.
QString cotizacionClienteDocumento(const CotizacionResumen &c);

// The two KPI filters; each off when none or blank after trimming.
struct CotizacionesKpiFiltros
{
    std::optional<QString> cliente;
    std::optional<QString> estado;
    bool activos() const;
};

// The loaded quotes in the service's order, with each quote's search texts
// folded once per load and its month test once per month choice, so a
// keystroke only scans.
class CotizacionesListado
{
public:
    CotizacionesListado();

    void setCotizaciones(QList<CotizacionResumen> cotizaciones);
    void setMeses(const MesesSeleccion &meses);

    const QList<CotizacionResumen> &cotizaciones() const { return m_index.items(); }
    // Moves with every list or month choice taken.
    quint64 version() const { return m_version; }
    // The quotes of the chosen months (every quote for none or no months).
    facets::Slice<CotizacionResumen> enPeriodo() const;
    // The same without the converted ones.
    facets::Slice<CotizacionResumen> activasEnPeriodo() const;
    // The rows shown: the active quotes of the months, then the client
    // filter, the state filter and the search (lower-cased, in the number,
    // client, document and raw state code); never sorted.
    QList<CotizacionResumen> filtered(const CotizacionesKpiFiltros &filtros, const QString &busqueda) const;

private:
    RecordSearchIndex<CotizacionResumen> m_index;
    MesesSeleccion m_meses;
    QList<bool> m_enMeses; // per quote of the index
    quint64 m_version = 0;
};

// The strip's three figures, over the months' quotes only.
struct CotizacionesKpiMetricas
{
    QString activas;      // a whole number, "0" when none
    QString montoActivas; // the sum of the active quotes in soles, "—" when not above 0
    QString facturadas;   // converted quotes, "—" when none
};
// A quote in soles: "PEN" in any case, or no currency at all.
bool cotizacionEnSoles(const CotizacionResumen &c);
CotizacionesKpiMetricas cotizacionesKpiMetricas(const facets::Slice<CotizacionResumen> &enPeriodo,
                                                const facets::Slice<CotizacionResumen> &activas);

// The "Estado" card over the active quotes alone (the client filter never
// narrows it): blank codes skipped, the six known states first in their
// order, other codes after them by count; a filter leads at its share (0 %
// when absent); with no count the tint is blue and there are no slices.
// `colorDe` gives a state's chip colour.
facets::FacetCard cotizacionesEstadoKpiCard(const facets::Slice<CotizacionResumen> &activas,
                                            const std::optional<QString> &filtroEstado,
                                            const std::function<facets::Argb(const QString &)> &colorDe,
                                            facets::Argb neutral);
// A menu value as the state filter: none for "__todos__" or a blank value.
std::optional<QString> cotizacionesEstadoFiltroDesdeMenu(const QString &valor);
