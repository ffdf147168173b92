/*
 * Fetches one page of the administrative recurring expenses, optionally limited by dates, as a
 * ServiciosMapPage.
 */
#include "features/modules/servicios/api/servicios_api.h"

#include "core/api/url_rules.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

using namespace servicios_api_internal;

// ---- administrative expenses ----

QCoro::Task<ServiciosMapPage> ServiciosApi::listGastosRecurrentesAdmin(QString fechaDesde, QString fechaHasta, int page)
{
    url_rules::QueryItems query = pagedQuery(page);
    // An empty date adds no parameter at all, so the service never receives a blank filter.
    addNonEmpty(query, "fecha_desde", fechaDesde);
    addNonEmpty(query, "fecha_hasta", fechaHasta);
    // This call uses the shortCall time instead of the default options.
    return mapPageAfter(objectCall("GET", serviciosUrl(kPrefix + QStringLiteral("gastos-recurrentes-admin"), query),
                                   std::nullopt, QStringLiteral("Listar gastos recurrentes administrativos"),
                                   CallOptions{m_times.shortCall}));
}
