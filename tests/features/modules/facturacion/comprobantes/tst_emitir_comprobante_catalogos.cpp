/*
 * Loads the catalogues behind the issuing form against a fake HTTP service and checks what comes
 * back and how many requests it took. A test builds CatalogosFixture, which registers answers for
 * the descriptions and the accounts, then adds its own series and branches answers before running
 * the load to its end. One test walks the chain of series sources: forced look-up, ensured
 * look-up, branches, built-in default. The other holds back the descriptions and feeds the partial
 * result into a form. Answers have to be registered before the load runs.
 */
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include "features/modules/empresa/api/empresa_api.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_catalogos.h"

#include <QTest>
#include "test_main.h"

namespace tst_emitir_comprobante_catalogos {

using namespace test_routes;
using namespace test_support;

namespace {

struct CatalogosFixture
{
    CatalogosFixture()
        : empresa(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , api(facturacion_test::billingClient(service.baseUrl()))
        , facturacion(api->comprobantes, facturacion_test::cortos())
    {
        // Blanks and a repeat in another case are deliberate: the load hands the list over as
        // received, and tidying it is left to the form.
        service.on("GET", kFacturacionDescripcionesHistoricas, FakeResponse::json(200, R"({"data":[" Flete ","FLETE","Estiba"]})"));
        // Two kinds of account, so the load has to choose by tipo_cuenta. The number picked is
        // also expected trimmed: " 00-123 " becomes "00-123".
        service.on("GET", kEmpresaCuentas,
                   FakeResponse::json(200, R"({"data":[{"id_cuenta":1,"tipo_cuenta":"corriente","numero_cuenta":"191"},)"
                                           R"({"id_cuenta":2,"tipo_cuenta":"detracciones","numero_cuenta":" 00-123 "}]})"));
    }

    // The forced look-up and the one that asks the service to ensure the
    // default series answer apart.
    void series(const QByteArray &forzada, const QByteArray &asegurada)
    {
        // Both bodies are captured by value because the handler runs later, when the arguments,
        // temporaries in some calls, are gone.
        service.on("GET", kEmpresaSeriesComprobantes, [forzada, asegurada](const FakeRequest &r) {
            return FakeResponse::json(200, r.query.contains(QLatin1String("ensure=true")) ? asegurada : forzada);
        });
    }

    // Stays first: members are built in declaration order, and the repository and the clients take
    // its base URL. For the same reason api precedes facturacion, which uses api->comprobantes.
    FakeService service;
    EmpresaRepository empresa;
    std::unique_ptr<facturacion_test::BillingClients> api;
    FacturacionRepository facturacion;
};

} // namespace

class TstEmitirComprobanteCatalogos : public QObject
{
    Q_OBJECT
private slots:
    void cadenaDeSeries_data();
    void cadenaDeSeries();
    void descripcionesFallidas();
};

void TstEmitirComprobanteCatalogos::cadenaDeSeries_data()
{
    QTest::addColumn<bool>("boleta");
    QTest::addColumn<QByteArray>("forzada");
    QTest::addColumn<QByteArray>("asegurada");
    QTest::addColumn<QByteArray>("sucursales");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<int>("pedidosSeries");
    QTest::addColumn<int>("pedidosSucursales");
    const QByteArray nada = R"({"items":[]})";
    // The first branch has a blank series. The second mixes shapes, a list for facturas and
    // comma-separated text for boletas; "XX" is dropped for not being four characters long.
    const QByteArray sucursales = R"({"items":[{"series_boleta":""},{"series_factura":["F009"],"series_boleta":"B002, B003,XX"}]})";
    // The last number used is 41, so the next is 42, padded to eight digits. "f002" is upper-cased
    // and the two-character "F1" is left out.
    QTest::newRow("forced look-up answers")
        << false << QByteArray(R"({"items":[{"serie":"f002","correlativo":"41"},{"serie":"F1"}]})") << nada << nada
        << QStringList{"F002"} << "F002-00000042" << 1 << 0;
    // siguiente_numero is already the next number, so 7 stays 7, unlike correlativo, which is
    // raised by one.
    QTest::newRow("ensured series")
        << false << nada << QByteArray(R"({"items":[{"serie":"F003","siguiente_numero":"F003-7"}]})") << nada
        << QStringList{"F003"} << "F003-00000007" << 2 << 0;
    QTest::newRow("branches for a boleta") << true << nada << nada << sucursales << QStringList{"B002", "B003"} << ""
                                           << 2 << 1;
    QTest::newRow("branches for a factura") << false << nada << nada << sucursales << QStringList{"F009"} << "" << 2 << 1;
    // An unreadable ensured answer counts as having no series: the load goes on to the branches
    // and then to B001.
    QTest::newRow("nothing anywhere: the default") << true << nada << QByteArray("no json") << nada
                                                   << QStringList{"B001"} << "" << 2 << 1;
}

void TstEmitirComprobanteCatalogos::cadenaDeSeries()
{
    QFETCH(bool, boleta);
    QFETCH(QByteArray, forzada);
    QFETCH(QByteArray, asegurada);
    QFETCH(QByteArray, sucursales);
    QFETCH(QStringList, series);
    QFETCH(QString, numero);
    QFETCH(int, pedidosSeries);
    QFETCH(int, pedidosSucursales);
    CatalogosFixture f;
    f.series(forzada, asegurada);
    f.service.on("GET", kEmpresaBranches, FakeResponse::json(200, sucursales));
    const FactDocumentType tipo = boleta ? FactDocumentType::boleta : FactDocumentType::factura;
    const EmitirComprobanteCatalogos c = runTask(cargarCatalogosEmision(f.empresa, f.facturacion, tipo));
    QCOMPARE(c.registro.series, series);
    // A series without a known number is missing from the map, and value() then gives the empty
    // text that the branch and default rows expect.
    QCOMPARE(c.registro.numeros.value(series.first()), numero);
    const QList<FakeRequest> pedidos = f.service.requestsTo("GET", kEmpresaSeriesComprobantes);
    QCOMPARE(int(pedidos.size()), pedidosSeries);
    QVERIFY(pedidos.first().query.contains(boleta ? QLatin1String("tipo=boleta") : QLatin1String("tipo=factura")));
    QCOMPARE(int(f.service.requestsTo("GET", kEmpresaBranches).size()), pedidosSucursales);
    QCOMPARE(c.descripciones.value_or(QStringList()), (QStringList{" Flete ", "FLETE", "Estiba"}));
    QCOMPARE(c.cuentaBn, QStringLiteral("00-123"));
}

void TstEmitirComprobanteCatalogos::descripcionesFallidas()
{
    // The suggestions never answer: the series read stand, the account is
    // still read, and the form keeps all of it with the message.
    CatalogosFixture f;
    f.series(R"({"items":[{"serie":"F002","correlativo":9}]})", R"({"items":[]})");
    // Takes the place of the fixture's answer for the same route.
    f.service.on("GET", kFacturacionDescripcionesHistoricas, FakeResponse::json(200, "{}").heldBack());
    const EmitirComprobanteCatalogos c =
        runTask(cargarCatalogosEmision(f.empresa, f.facturacion, FactDocumentType::factura));
    // An unset optional marks the failure; a service with no descriptions would be a different
    // result.
    QVERIFY(!c.descripciones);
    QVERIFY(!c.errorDescripciones.isEmpty());
    QVERIFY(!c.errorDescripciones.startsWith(QLatin1String("Exception: ")));
    QCOMPARE(c.cuentaBn, QStringLiteral("00-123"));

    EmitirComprobanteForm form(QStringLiteral("PEN"), QDate(2026, 3, 10));
    form.aplicarCatalogos(c);
    QCOMPARE(form.series(), QStringList{"F002"});
    QCOMPARE(form.serie().value_or(QString()), QStringLiteral("F002"));
    // The last number used is 9, so the preview shows 10.
    QCOMPARE(form.previewNumeroComprobante(), QStringLiteral("F002-00000010"));
    QCOMPARE(form.errorCatalogos().value_or(QString()), c.errorDescripciones);
    QVERIFY(form.descripcionesHistoricas().isEmpty());
    QCOMPARE(form.cuentaBnDetraccion(), QStringLiteral("00-123"));
}

KORVAN_TEST_MAIN(TstEmitirComprobanteCatalogos)

} // namespace tst_emitir_comprobante_catalogos

#include "tst_emitir_comprobante_catalogos.moc"
