/*
 * Drives ImpuestosController against the fake service and checks which requests leave, which state
 * remains and what a late or failed answer does. Where the starting month matters, a test stores
 * it before creating the controller, which starts from it. Tests use runTask when the load can
 * finish before the checks, and startWatched with esperar when something must happen or be
 * observed while an answer is held. Expected nets come from the fixture's month unless a test
 * replaces the summary.
 */
#include "impuestos_fixture.h"

#include "manual_task.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_impuestos_controller {

using namespace impuestos_test;
using namespace test_support;

namespace {

// Polls cond while QTest::qWait runs the event loop, which the asynchronous answers need in order
// to arrive. Returns a last evaluation, so a timeout gives false and callers wrap it in QVERIFY.
bool esperar(const std::function<bool()> &cond, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QTest::qWait(5);
    return cond();
}

} // namespace

class TstImpuestosController : public QObject
{
    Q_OBJECT

private slots:
    // A month must read yyyy-MM and exist in the calendar. The store keeps that form, while the
    // controller reports 202503; after a rejected text it stays at 202411.
    void periodoDeLaSesion_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<bool>("aplica");
        QTest::newRow("válido") << "2025-03" << true;
        QTest::newRow("mes 13") << "2025-13" << false;
        QTest::newRow("sin guion") << "202503" << false;
        QTest::newRow("tres partes") << "2025-03-01" << false;
        QTest::newRow("letras") << "2025-ab" << false;
    }
    void periodoDeLaSesion()
    {
        QFETCH(QString, mes);
        QFETCH(bool, aplica);
        Banco b;
        b.periodos.setMesPara(ImpuestosController::scope(), QStringLiteral("2024-11"));
        auto c = b.controlador();
        QCOMPARE(c->periodo(), QStringLiteral("202411"));
        QCOMPARE(c->aplicarPeriodoSesion(mes), aplica);
        QCOMPARE(c->periodo(), aplica ? QStringLiteral("202503") : QStringLiteral("202411"));
        QCOMPARE(c->periodoLabel(), aplica ? QStringLiteral("Marzo 2025") : QStringLiteral("Noviembre 2024"));
        // A bad pick changes nothing, neither the store nor the requests.
        b.fake.clearRequests();
        c->elegirMes(mes);
        QCOMPARE(b.periodos.mesYyyyMmRequeridoPara(ImpuestosController::scope()),
                 aplica ? QStringLiteral("2025-03") : QStringLiteral("2024-11"));
        // A valid pick starts a load that ends later, even though the month is already the current
        // one here, so wait before counting requests. A rejected pick starts none.
        if (aplica)
            QVERIFY(esperar([&] { return !c->cargando(); }));
        QCOMPARE(b.fake.requestsTo("GET", kResumen).size(), aplica ? 1 : 0);
    }

    void cargaHabilitaTodoYConservaLaDetraccion()
    {
        Banco b;
        b.periodos.setMesPara(ImpuestosController::scope(), QStringLiteral("2025-03"));
        auto c = b.controlador();
        runTask(c->cargarDatos());
        QCOMPARE(periodoDe(b.fake.requestsTo("GET", kResumen).at(0)), QStringLiteral("202503"));
        QCOMPARE(QUrlQuery(b.fake.requestsTo("GET", kPendientes).at(0).query).queryItemValue("limit"),
                 QStringLiteral("200"));
        QVERIFY(!c->cargando());
        QVERIFY(c->resumen());
        QCOMPARE(c->habilitados(), (QSet<qint64>{1, 2}));
        // Two services at 18 each give 36, and the net is 180 + 36 - 90 - 40 = 86.
        QCOMPARE(c->resumen()->igvPorFacturar, Decimal::fromInteger(36));
        QCOMPARE(c->resumen()->igvPorPagarFinal(), Decimal::fromInteger(86));
        QVERIFY(!c->pendientesEnLimite());

        QSignalSpy cambios(c.get(), &ImpuestosController::changed);
        // Each call recalculates from the data already loaded and emits changed once. With service
        // 2 alone and the detraction out, the net is 180 + 18 - 90 = 108.
        c->aplicarHabilitados({2});
        c->aplicarConsiderarDetraccion(false);
        QCOMPARE(cambios.size(), 2);
        QCOMPARE(c->resumen()->countPorFacturar, 1);
        QCOMPARE(c->resumen()->igvPorPagarFinal(), Decimal::fromInteger(108));

        // A reload counts every service again; the detraction stays off.
        runTask(c->cargarDatos());
        QCOMPARE(c->habilitados(), (QSet<qint64>{1, 2}));
        QVERIFY(!c->incluirDetraccion());
        QCOMPARE(c->resumen()->detraccion, Decimal());
    }

    void respuestaDeUnMesAnteriorSeDescarta()
    {
        Banco b;
        // Answers by month: January, with a debit of 999 that would stand out if it were stored,
        // is held until released; other months answer at once.
        b.fake.on("GET", kResumen, [](const FakeRequest &r) {
            if (periodoDe(r) == QLatin1String("202501"))
                return FakeResponse::json(200, compacto(resumenMes(999, 1))).heldBack();
            return FakeResponse::json(200, compacto(resumenMes(180, 90)));
        });
        b.periodos.setMesPara(ImpuestosController::scope(), QStringLiteral("2025-01"));
        auto c = b.controlador();
        auto primera = startWatched(c->cargarDatos());
        // January's request must have reached the service before February is picked, or there
        // would be no late answer to discard.
        QVERIFY(esperar([&] { return b.fake.heldCount() == 1; }));
        c->elegirMes(QStringLiteral("2025-02"));
        QVERIFY(esperar([&] { return c->resumen().has_value(); }));
        QCOMPARE(c->resumen()->igvDebito, Decimal::fromInteger(180));
        // January answers last: it changes nothing.
        QCOMPARE(b.fake.releaseHeld(), 1);
        // Wait for the January load to end, so the checks run after its answer has been handled.
        QVERIFY(esperar([&] { return primera->done; }));
        QCOMPARE(c->periodo(), QStringLiteral("202502"));
        QCOMPARE(c->resumen()->igvDebito, Decimal::fromInteger(180));
        QVERIFY(!c->cargando());
    }

    // Two ways to fail: a rejected request, whose detail becomes the error text, and a 200 whose
    // count is not a number, which fails while the body is read.
    void resumenFallidoDejaElErrorSinCifras_data()
    {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QByteArray>("cuerpo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("rechazo con detalle")
            << 500 << QByteArray(R"({"detail":"Periodo sin libros SIRE"})") << "Periodo sin libros SIRE";
        QTest::newRow("conteo ilegible")
            << 200 << QByteArray(R"({"igv_debito":10,"count_ventas_docs":"doce"})")
            << "El resumen IGV trae un conteo de documentos que no es un número.";
    }
    void resumenFallidoDejaElErrorSinCifras()
    {
        QFETCH(int, estado);
        QFETCH(QByteArray, cuerpo);
        QFETCH(QString, texto);
        Banco b;
        b.fake.on("GET", kResumen, FakeResponse::json(estado, cuerpo));
        auto c = b.controlador();
        runTask(c->cargarDatos());
        QVERIFY(!c->cargando());
        QVERIFY(c->error());
        QCOMPARE(*c->error(), texto);
        QVERIFY(!c->resumen());
        // The list route still answers with two services, but without a summary they are not kept.
        QVERIFY(c->pendientes().isEmpty());
        // Nothing to apply without a summary.
        c->aplicarHabilitados({1});
        QVERIFY(c->habilitados().isEmpty());
    }

    // A failed list has its own error, apart from error(), and does not discard the summary.
    void pendientesFallidosSeDicenYElResumenQueda()
    {
        Banco b;
        b.fake.on("GET", kPendientes, FakeResponse::json(500, R"({"error":"boom"})"));
        auto c = b.controlador();
        runTask(c->cargarDatos());
        QVERIFY(c->resumen());
        QVERIFY(!c->error());
        QVERIFY(c->pendientesError());
        QVERIFY(!c->pendientesError()->isEmpty());
        QVERIFY(!c->pendientesError()->contains(QLatin1String("Exception")));
        // With no service to add, the net is 180 + 0 - 90 - 40 = 50.
        QCOMPARE(c->resumen()->igvPorFacturar, Decimal());
        QCOMPARE(c->resumen()->igvPorPagarFinal(), Decimal::fromInteger(50));
    }

    // A list that comes back with as many rows as the request's limit, 200, may have more behind
    // it, so the controller flags it; the default route's two rows do not raise the flag.
    void listaLlenaPuedeEstarCortada()
    {
        Banco b;
        QList<QJsonObject> filas;
        for (int i = 1; i <= ComprobantesFacturacionApi::kLimitePendientes; ++i)
            filas << pendiente(i, 11.8, 1.8);
        b.fake.on("GET", kPendientes, FakeResponse::json(200, listaPendientes(filas)));
        auto c = b.controlador();
        runTask(c->cargarDatos());
        QCOMPARE(c->pendientes().size(), 200);
        QVERIFY(c->pendientesEnLimite());
        QCOMPARE(c->resumen()->countPorFacturar, 200);
    }

    // The list stays held during the whole wait, so the load can finish only if a failed summary
    // ends it without the list.
    void resumenFallidoNoEsperaLaLista()
    {
        Banco b;
        b.fake.on("GET", kResumen, FakeResponse::json(503, R"({"detail":"Servicio en mantenimiento"})"));
        b.fake.on("GET", kPendientes, FakeResponse::json(200, listaPendientes({})).heldBack());
        auto c = b.controlador();
        auto carga = startWatched(c->cargarDatos());
        QVERIFY(esperar([&] { return carga->done; }));
        QCOMPARE(*c->error(), QStringLiteral("Servicio en mantenimiento"));
        b.fake.releaseHeld();
    }
};

KORVAN_TEST_MAIN(TstImpuestosController)

} // namespace tst_impuestos_controller

#include "tst_impuestos_controller.moc"
