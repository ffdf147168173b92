#include "core/api/tesoreria_api_exception.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/cobros_routes.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

namespace tst_ingresos_financieros {

using namespace test_routes;
using namespace test_support;

namespace {

struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2025, 2, 10), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , empresa(api<EmpresaApi>())
        , controller(cobros, empresa, periodo)
    {
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
    }
    QUrlQuery lastListQuery() const { return QUrlQuery(service.requestsTo("GET", kCobros).last().query); }

    CobrosRepository cobros;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    IngresosFinancierosController controller;
};

} // namespace

class TstIngresosFinancieros : public QObject
{
    Q_OBJECT
private slots:
    void cuentasOperativasYQuery_data();
    void cuentasOperativasYQuery();
    void variosMesesFiltraLocalmente();
    void fallaDeCuentasGuardaElTexto();
    void registrarEscribeBorradorYRecarga();
    void registrarRechazadoNoCambiaNada();
};

void TstIngresosFinancieros::cuentasOperativasYQuery_data()
{
    QTest::addColumn<QByteArray>("cuentas");
    QTest::addColumn<int>("operativas");
    QTest::addColumn<QString>("libro");
    QTest::addColumn<QString>("cuentaEmpresa");
    QTest::newRow("una con instrumento")
        << QByteArray("{\"items\":[{\"id_cuenta\":4,\"banco\":\"BCP\",\"id_instrumento\":40},"
                      "{\"id_cuenta\":5,\"tipo_cuenta\":\" Detracciones \"},"
                      "{\"id_cuenta\":6,\"banco\":\"BBVA\",\"es_activo\":false}]}")
        << 1 << "40" << "";
    QTest::newRow("una sin instrumento")
        << QByteArray("{\"items\":[{\"id_cuenta\":4,\"banco\":\"BCP\"}]}") << 1 << "4" << "";
    QTest::newRow("dos: ninguna elegida")
        << QByteArray("{\"items\":[{\"id_cuenta\":4,\"banco\":\"BCP\"},{\"id_cuenta\":7,\"banco\":\"BBVA\"}]}") << 2
        << "" << "";
}

void TstIngresosFinancieros::cuentasOperativasYQuery()
{
    QFETCH(QByteArray, cuentas);
    QFETCH(int, operativas);
    QFETCH(QString, libro);
    QFETCH(QString, cuentaEmpresa);
    Fixture f;
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
    QSignalSpy spy(&f.controller, &IngresosFinancierosController::changed);
    runTask(f.controller.loadCuentas());
    QCOMPARE(f.controller.cuentas().size(), operativas);
    QVERIFY(!f.controller.loading());
    QVERIFY(!f.controller.error());
    QCOMPARE(spy.count(), 4);
    const QUrlQuery q = f.lastListQuery();
    QCOMPARE(q.queryItemValue(QStringLiteral("id_instrumento_libro")), libro);
    QCOMPARE(q.queryItemValue(QStringLiteral("id_cuenta_empresa")), cuentaEmpresa);
    QCOMPARE(q.queryItemValue(QStringLiteral("solo_financiero")), QStringLiteral("true"));
    // Until the user picks months the store gives the current month.
    QCOMPARE(q.queryItemValue(QStringLiteral("mes")), QStringLiteral("2025-02"));
}

void TstIngresosFinancieros::variosMesesFiltraLocalmente()
{
    Fixture f;
    f.service.on("GET", kCobros,
                 FakeResponse::json(200, "{\"items\":[{\"id_cobro\":1,\"fecha_cobro\":\"2025-01-05\",\"monto\":1},"
                                         "{\"id_cobro\":2,\"fecha_cobro\":\"2025-03-05\",\"monto\":1},"
                                         "{\"id_cobro\":3,\"fecha_cobro\":\"2025-02-28\",\"monto\":1}]}"));
    QSignalSpy requests(&f.service, &FakeService::requestReceived);
    f.periodo.setMesesMultiPara(IngresosFinancierosController::kModulo,
                                QStringList{QStringLiteral("2025-02"), QStringLiteral("2025-01")});
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loading() && requests.count() == 1, 10000);
    QVERIFY(!f.lastListQuery().hasQueryItem(QStringLiteral("mes")));
    QCOMPARE(f.controller.ingresos().size(), 2);
    // Another module's months start nothing.
    f.periodo.setMesesMultiPara(QStringLiteral("fina_pagos"), QStringList{QStringLiteral("2024-01")});
    QTest::qWait(50);
    QCOMPARE(requests.count(), 1);
}

void TstIngresosFinancieros::fallaDeCuentasGuardaElTexto()
{
    Fixture f;
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(500, "caída"));
    runTask(f.controller.loadCuentas());
    QVERIFY(f.controller.error().has_value());
    QVERIFY(!f.controller.error()->startsWith(QLatin1String("Exception: ")));
    QVERIFY(f.controller.error()->contains(QLatin1String("500")));
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), 0);
    QVERIFY(!f.controller.loading());
}

void TstIngresosFinancieros::registrarEscribeBorradorYRecarga()
{
    Fixture f;
    f.service.on("POST", kCobros,
                 FakeResponse::json(200, "{\"data\":{\"id_cobro\":77,\"fecha_cobro\":\"2025-02-10\",\"monto\":1500.5}}"));
    IngresoFinancieroNuevo ingreso;
    ingreso.fechaCobro = QDate(2025, 2, 10);
    ingreso.monto = *parseMonto(u"1,500.50");
    ingreso.idInstrumentoLibro = 40;
    ingreso.referencia = QStringLiteral("  ");
    ingreso.conceptoFinanciero = QStringLiteral("prestamo");
    ingreso.subtipoFinanciero = QStringLiteral("financiamiento");
    const Cobro creado = runTask(f.controller.registrarIngresoFinanciero(ingreso));
    QCOMPARE(creado.idCobro, 77);
    QCOMPARE(f.service.requestsTo("POST", kCobros).first().body,
             QByteArray("{\"fecha_cobro\":\"2025-02-10\",\"monto\":1500.5,\"moneda\":\"PEN\",\"metodo\":\"transferencia\","
                        "\"id_instrumento_libro\":40,\"tipo_cobro\":\"otros\",\"origen_cobro\":\"financiero\","
                        "\"concepto_financiero\":\"prestamo\",\"subtipo_financiero\":\"financiamiento\","
                        "\"guardar_borrador\":true}"));
    // It returns once the incomes were read again.
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), 1);
}

void TstIngresosFinancieros::registrarRechazadoNoCambiaNada()
{
    Fixture f;
    f.service.on("POST", kCobros, FakeResponse::json(422, "{\"detail\":{\"mensaje\":\"Monto alto\",\"error_code\":\"X\"}}"));
    IngresoFinancieroNuevo ingreso;
    ingreso.fechaCobro = QDate(2025, 2, 10);
    ingreso.monto = Decimal::fromInteger(5);
    ingreso.idInstrumentoLibro = 40;
    const std::exception_ptr e = runTaskError(f.controller.registrarIngresoFinanciero(ingreso));
    QVERIFY(e);
    bool typed = false;
    try {
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &) {
        typed = true;
    } catch (...) {
    }
    QVERIFY(typed);
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), 0);
    QVERIFY(!f.controller.error());
}

KORVAN_TEST_MAIN(TstIngresosFinancieros)

} // namespace tst_ingresos_financieros

#include "tst_ingresos_financieros.moc"
