#include "servicios_api_fixture.h"

#include <QTest>

using namespace servicios_api_test;

namespace {

std::vector<Endpoint> endpoints()
{
    PresupuestoGastoLinea linea;
    linea.idEconomico = 5;
    linea.mesesVigentes = {1, 2};
    linea.montoMensual = Decimal::fromUnits(12005000);
    QList<QJsonObject> lineas{
        QJsonObject{{QStringLiteral("id_economico"), 1}, {QStringLiteral("monto"), 0}},
        QJsonObject{{QStringLiteral("id_economico"), 2}, {QStringLiteral("monto"), -5}},
        QJsonObject{{QStringLiteral("id_economico"), 3}, {QStringLiteral("monto"), QStringLiteral("80")}},
        QJsonObject{{QStringLiteral("id_economico"), 4},
                    {QStringLiteral("monto"), 150},
                    {QStringLiteral("descripcion"), QJsonValue(QJsonValue::Null)},
                    {QStringLiteral("concepto_compensacion"), QStringLiteral("peaje")}}};
    const QString s = QStringLiteral("/api/auth/servicios/");
    return {
        {"listGastosRecurrentes", [](ServiciosApi &a) { return ignoring(a.listGastosRecurrentes(7)); }, "GET",
         s + "7/gastos-recurrentes", "", ""},
        {"asignarGastosRecurrentes: only positive numeric amounts",
         [lineas](ServiciosApi &a) { return a.asignarGastosRecurrentes(7, lineas); }, "POST", s + "7/gastos-recurrentes", "",
         "{\"items\":[{\"id_economico\":4,\"monto\":150,\"concepto_compensacion\":\"peaje\"}]}"},
        {"confirmarGastosRecurrentes", [](ServiciosApi &a) { return a.confirmarGastosRecurrentes(7); }, "POST",
         s + "7/gastos-recurrentes/confirmar", "", ""},
        {"admin expenses: empty dates left out",
         [](ServiciosApi &a) { return ignoring(a.listGastosRecurrentesAdmin(QString(), QString(), 2)); }, "GET",
         s + "gastos-recurrentes-admin", "page=2&page_size=100", ""},
        {"admin expenses with dates",
         [](ServiciosApi &a) {
             return ignoring(a.listGastosRecurrentesAdmin(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"), 1));
         },
         "GET", s + "gastos-recurrentes-admin", "page=1&page_size=100&fecha_desde=2026-01-01&fecha_hasta=2026-01-31", ""},
        {"budget list", [](ServiciosApi &a) { return ignoring(a.listPresupuestoGastosAdmin(2026)); }, "GET",
         s + "gastos-recurrentes-admin/presupuesto", "anio=2026", ""},
        {"budget save", [linea](ServiciosApi &a) { return ignoring(a.guardarPresupuestoGastosAdmin(2026, {linea})); }, "PUT",
         s + "gastos-recurrentes-admin/presupuesto", "",
         "{\"anio\":2026,\"items\":[{\"id_economico\":5,\"monto\":1200.5,\"meses_vigentes\":[1,2]}]}"},
        {"eventual expenses: no dates",
         [](ServiciosApi &a) { return ignoring(a.listGastosEventuales(std::nullopt, QString(), 1)); }, "GET",
         s + "gastos-eventuales", "page=1&page_size=100", ""},
        {"eventual create: null unit, blank description left out",
         [](ServiciosApi &a) {
             return ignoring(a.crearGastoEventual(QStringLiteral("  "), QStringLiteral("2026-03-01 "), 9, std::nullopt,
                                                  Decimal::fromUnits(502500)));
         },
         "POST", s + "gastos-eventuales", "",
         "{\"id_ejecutora\":null,\"id_economico\":9,\"fecha_gasto\":\"2026-03-01 \",\"monto\":50.25}"},
        {"eventual create with unit and description",
         [](ServiciosApi &a) {
             return ignoring(a.crearGastoEventual(QStringLiteral(" Peaje "), QStringLiteral("2026-03-01"), 9, 2,
                                                  Decimal::fromInteger(10)));
         },
         "POST", s + "gastos-eventuales", "",
         "{\"id_ejecutora\":2,\"id_economico\":9,\"fecha_gasto\":\"2026-03-01\",\"monto\":10,\"descripcion\":\"Peaje\"}"},
        {"eventual update: clearing wins over an id, empty description sent, blank date not",
         [](ServiciosApi &a) {
             return a.actualizarGastoEventual(4, QString(), QStringLiteral("  "), 9, 3, Decimal::fromInteger(10), true);
         },
         "PATCH", s + "gastos-eventuales/4", "", "{\"id_ejecutora\":null,\"monto\":10,\"id_economico\":9,\"descripcion\":\"\"}"},
        {"eventual update: no unit and no flag sends no unit",
         [](ServiciosApi &a) {
             return a.actualizarGastoEventual(4, std::nullopt, QStringLiteral(" 2026-03-02 "), 9, std::nullopt,
                                              Decimal::fromInteger(10));
         },
         "PATCH", s + "gastos-eventuales/4", "", "{\"fecha_gasto\":\"2026-03-02\",\"monto\":10,\"id_economico\":9}"},
        {"eventual confirm", [](ServiciosApi &a) { return a.confirmarGastoEventual(4); }, "POST",
         s + "gastos-eventuales/4/confirmar", "", ""},
        {"eventual descriptions", [](ServiciosApi &a) { return ignoring(a.listDescripcionesGastosEventuales(9)); }, "GET",
         s + "gastos-eventuales/descripciones", "id_economico=9&limit=200", ""},
    };
}

} // namespace

// The expense and budget calls of the services client.
class TstServiciosApiGastos : public QObject
{
    Q_OBJECT
private slots:
    void endpointPathsQueriesAndBodies_data();
    void endpointPathsQueriesAndBodies();
    void resultsOfReads();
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

void TstServiciosApiGastos::resultsOfReads()
{
    FakeService fake;
    fake.on("GET", "/api/auth/servicios/gastos-eventuales/descripciones",
            FakeResponse::json(200, "{\"items\":[\"Peaje\\t   Lima\",\"   \"]}"));
    fake.on("GET", "/api/auth/servicios/gastos-eventuales",
            FakeResponse::json(200, "{\"items\":[{\"a\":1},2],\"total\":40.9}"));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());

    QCOMPARE(runTask(api.listDescripcionesGastosEventuales(9)), QStringList({"Peaje Lima"}));
    // Expense pages come as the service sent them.
    const ServiciosMapPage gastos = runTask(api.listGastosEventuales(std::nullopt, std::nullopt, 1));
    QCOMPARE(gastos.items.size(), 2);
    QCOMPARE(gastos.total, 40);
}

QTEST_GUILESS_MAIN(TstServiciosApiGastos)
#include "tst_servicios_api_gastos.moc"
