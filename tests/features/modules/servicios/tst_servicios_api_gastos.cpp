/*
 * Checks the query that ServiciosApi sends for the administrative list of recurring expenses, with
 * and without dates, by running an Endpoint table through the shared helpers, which find each row
 * again by its index.
 */
#include "routes/servicios_routes.h"
#include "servicios_api_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_servicios_api_gastos {

using namespace test_routes;
using namespace servicios_api_test;

namespace {

std::vector<Endpoint> endpoints()
{
    const QString s = kServicios;
    // Empty dates must leave out fecha_desde and fecha_hasta instead of sending them blank. The
    // page number comes from the caller, while page_size=100 is added by the client.
    return {
        {"admin expenses: empty dates left out",
         [](ServiciosApi &a) { return ignoring(a.listGastosRecurrentesAdmin(QString(), QString(), 2)); }, "GET",
         s + "gastos-recurrentes-admin", "page=2&page_size=100", ""},
        {"admin expenses with dates",
         [](ServiciosApi &a) {
             // The expected query also fixes the order: paging first, then the dates.
             return ignoring(a.listGastosRecurrentesAdmin(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), 1));
         },
         "GET", s + "gastos-recurrentes-admin", "page=1&page_size=100&fecha_desde=2026-01-01&fecha_hasta=2026-01-31", ""},
    };
}

} // namespace

// The administrative expense calls of the services client.
class TstServiciosApiGastos : public QObject
{
    Q_OBJECT
private slots:
    void endpointPathsQueriesAndBodies_data();
    void endpointPathsQueriesAndBodies();
};

void TstServiciosApiGastos::endpointPathsQueriesAndBodies_data()
{
    addEndpointRows(endpoints());
}

void TstServiciosApiGastos::endpointPathsQueriesAndBodies()
{
    QFETCH(int, index);
    checkEndpoint(endpoints()[size_t(index)]);
}

KORVAN_TEST_MAIN(TstServiciosApiGastos)

} // namespace tst_servicios_api_gastos

#include "tst_servicios_api_gastos.moc"
