/*
 * Runs a CobrosController against a scripted HTTP service and checks which requests it sends, what
 * it keeps from the answers and which answers it throws away. Each case builds its own Fixture,
 * scripts the routes it needs, runs or starts controller tasks, and then reads the controller's
 * state or the recorded requests. The month selection lives in a separate store that the fixture
 * hands to the controller, so some cases work through that store too. Cases about overlapping
 * loads hold an answer back, wait until the service reports it held, act, and only then release
 * it, which fixes the order of events.
 */
#include "features/modules/finanzas/cobros_controller.h"

#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

#include <memory>

namespace tst_cobros_controller {

using namespace test_routes;
using namespace test_support;

namespace {

// Joins the rows as they stand, without parsing or escaping, so each one must already be a
// complete JSON object. No rows give an empty array.
QByteArray items(const QStringList &rows)
{
    return "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}";
}

// The first arg() fills both %1 places, so collection 70 also belongs to service 70.
QString cobro(int id, const QString &fecha)
{
    return QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"%2","monto":10,"estado":"confirmado","id_servicio":%1})")
        .arg(id)
        .arg(fecha);
}

QString pendiente(int id, const QString &fecha)
{
    return QStringLiteral(R"({"id_servicio":%1,"fecha_servicio":"%2","monto_total":100})").arg(id).arg(fecha);
}

// Gives an empty string when the request names no month, so such requests fall through to the last
// answer of the handlers below.
QString mesDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("mes"));
}

// The clock stands at 10 March 2026, 15:00 UTC, which is why 2026-03 is the month asked for when a
// test picks none.
struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , empresa(api<EmpresaApi>())
        , controller(std::make_unique<CobrosController>(cobros, empresa, periodo))
    {
        // Empty answers for the four routes the controller reads, so a background read that a test
        // does not care about still succeeds. A test overrides one by calling on() again for the
        // same method and path.
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kCobrosPendientes, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}"));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
    }
    // The list reads of the selected months, without the unfiltered context reads.
    QList<FakeRequest> lecturas(const QString &path) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : service.requestsTo("GET", path)) {
            // A collections read counts as context when it names neither a month nor an account; a
            // services read when it lacks incluir_liquidados. So a collections query with
            // mes=2026-03 is returned, and one with only a limit is not.
            const QUrlQuery q(r.query);
            const bool contexto = path == kCobros ? !q.hasQueryItem(QStringLiteral("mes")) && !q.hasQueryItem(QStringLiteral("id_instrumento_libro"))
                                                  : !q.hasQueryItem(QStringLiteral("incluir_liquidados"));
            if (!contexto)
                out << r;
        }
        return out;
    }
    // Scripts both routes together because the controller builds its account list from the two
    // answers combined.
    void cuentas(const QByteArray &cuentasJson, const QByteArray &instrumentosJson)
    {
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentasJson));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, instrumentosJson));
    }

    // Declaration order matters: the controller is built from the three members above it, so it
    // must come after them. Being last, it is also destroyed first, while they still exist.
    CobrosRepository cobros;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    // Held by pointer so that a test can destroy the controller early while the service and
    // repositories live on.
    std::unique_ptr<CobrosController> controller;
};

} // namespace

// Qt Test runs each private slot as a case of its own, in the order declared.
class TstCobrosController : public QObject
{
    Q_OBJECT
private slots:
    void severalMonthsAskedOneByOne();
    void oneMonthFiltersNothing();
    void listAtItsLimitIsMarkedCut();
    void accountsAsInstruments();
    void accountsFailKeepThePrevious();
    void selectedAccountGoneIsCleared();
    void oneAccountRequestForTwoCallers();
    void staleAccountAnswerDropped();
    void stalePeriodAnswerDropped();
    void sameChoiceDoesNothing();
    void failedLoadKeepsListAndSaysWhy();
    void failedWriteSkipsReload();
    void writeReloadsBothLists();
    void contextFindsOtherMonths();
    void disposedWithRequestsInFlight();
};

// The service has no paging and cuts at its limit: two months are two requests.
void TstCobrosController::severalMonthsAskedOneByOne()
{
    Fixture f;
    // Each month's answer carries one row that must not survive: number 9 is dated in May, and
    // number 3 has no date at all.
    f.service.on("GET", kCobros, [](const FakeRequest &r) {
        const QString mes = mesDe(r);
        if (mes == QLatin1String("2026-03"))
            return FakeResponse::json(200, items({cobro(1, "2026-03-05"), cobro(9, "2026-05-01")}));
        if (mes == QLatin1String("2026-04"))
            return FakeResponse::json(200, items({cobro(2, "2026-04-30"), R"({"id_cobro":3,"monto":5})"}));
        return FakeResponse::json(200, "{\"items\":[]}");
    });
    // Three different services are served, 10, 20 and the undated 21. Only the first two fall in
    // the chosen months, hence the size of 2 expected below.
    f.service.on("GET", kCobrosPendientes, [](const FakeRequest &r) {
        if (mesDe(r) == QLatin1String("2026-04"))
            return FakeResponse::json(200, items({pendiente(20, "2026-04-02"), R"({"id_servicio":21})"}));
        return FakeResponse::json(200, items({pendiente(10, "2026-03-09")}));
    });
    // The months go in backwards on purpose: both the requests and the stored selection are
    // expected in calendar order.
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2026-04"), QStringLiteral("2026-03")});
    // The setter starts the reload by itself and returns no task to await, so the test polls until
    // both flags are down.
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller->recargandoPeriodo() && !f.controller->loading(), 10000);
    QStringList meses;
    for (const FakeRequest &r : f.lecturas(kCobros))
        meses << mesDe(r);
    QCOMPARE(meses, QStringList({"2026-03", "2026-04"}));
    QCOMPARE(QUrlQuery(f.lecturas(kCobros).first().query).queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
    QCOMPARE(QUrlQuery(f.lecturas(kCobros).first().query).queryItemValue(QStringLiteral("excluir_financiero")),
             QStringLiteral("true"));
    // Only the chosen months' collections stay; an undated one is in none of them.
    QList<qint64> ids;
    for (const Cobro &c : f.controller->cobros())
        ids << c.idCobro;
    QCOMPARE(ids, QList<qint64>({1, 2}));
    QCOMPARE(f.controller->pendientes().size(), 2);
    // The cut mark is about reaching the limit of a request; rows dropped by the month filter do
    // not set it.
    QVERIFY(!f.controller->cobrosCortados());
    QCOMPARE(f.periodo.mesesMultiYyyyMmPara(CobrosController::kModulo),
             MesesSeleccion(QStringList{QStringLiteral("2026-03"), QStringLiteral("2026-04")}));
}

void TstCobrosController::oneMonthFiltersNothing()
{
    Fixture f;
    // Neither row belongs to March by its date: one is from 27 February, the other undated. With a
    // single month the service's answer is taken whole, so both stay.
    f.service.on("GET", kCobros, FakeResponse::json(200, items({cobro(1, "2026-02-27"), R"({"id_cobro":3})"})));
    runTask(f.controller->loadCobros());
    // Until the user picks months the store gives the current one.
    QCOMPARE(mesDe(f.lecturas(kCobros).first()), QStringLiteral("2026-03"));
    QCOMPARE(f.controller->cobros().size(), 2);
}

void TstCobrosController::listAtItsLimitIsMarkedCut()
{
    Fixture f;
    QStringList lleno;
    // Exactly as many rows as the limit. The controller cannot tell a list that just fits from one
    // that was cut, so a full list counts as cut.
    for (int i = 1; i <= CobrosController::kLimiteCobros; ++i)
        lleno << cobro(i, "2026-03-01");
    f.service.on("GET", kCobros, FakeResponse::json(200, items(lleno)));
    runTask(f.controller->loadCobros());
    // The same full answer also serves the unfiltered context read, which may finish after
    // loadCobros, so this flag is polled.
    QTRY_VERIFY(f.controller->acumuladoCortado());
    QVERIFY(f.controller->cobrosCortados());
    // One row below the limit is enough to clear both marks: with a limit of 500, 499 rows count
    // as complete.
    lleno.removeLast();
    f.service.on("GET", kCobros, FakeResponse::json(200, items(lleno)));
    runTask(f.controller->loadCobros());
    QVERIFY(!f.controller->cobrosCortados());
    QTRY_VERIFY(!f.controller->acumuladoCortado());
}

void TstCobrosController::accountsAsInstruments()
{
    Fixture f;
    // Account 7 has a blank bank and no instrument id, so it keeps its own id and is named "Cuenta
    // #7", with its type trimmed and lower-cased. Account 8 points to instrument 80, which the
    // second answer describes, so that instrument takes its place. Account 9 is inactive and left
    // out. Account 5 becomes 50, the instrument id it names, although no instrument row exists for
    // it.
    f.cuentas(R"({"items":[{"id_cuenta":7,"banco":" ","tipo_cuenta":" Corriente "},{"id_cuenta":8,"banco":"BBVA","id_instrumento":80},
                           {"id_cuenta":9,"banco":"Inactiva","es_activo":false},
                           {"id_cuenta":5,"banco":"BN","tipo_cuenta":"Detracciones","id_instrumento":50}]})",
              R"({"items":[{"id_instrumento":80,"id_organizacion":1,"tipo":"cuenta_bancaria","alias":"Operaciones","banco":"BBVA"}]})");
    runTask(f.controller->loadCuentas());
    QStringList alias;
    for (const InstrumentoFinanciero &i : f.controller->cuentasInstrumento())
        alias << QStringLiteral("%1:%2:%3").arg(i.idInstrumento).arg(i.alias, i.metaJson.value(QStringLiteral("subtipo")).toString());
    // Sorted by alias and bank; the instrument replaces the account of its id.
    QCOMPARE(alias, QStringList({"50:BN:detracciones", "7:Cuenta #7:corriente", "80:Operaciones:"}));
    // The habitual accounts are a subset: two of the three listed above.
    QCOMPARE(f.controller->cuentasInstrumentoHabituales().size(), 2);
    QVERIFY(!f.controller->loading());
    QVERIFY(!f.controller->error());
}

void TstCobrosController::accountsFailKeepThePrevious()
{
    Fixture f;
    f.cuentas(R"({"items":[{"id_cuenta":7,"banco":"BCP"}]})", "{\"items\":[]}");
    runTask(f.controller->loadCuentas());
    f.controller->setInstrumentoLibro(7);
    // The two routes fail in different ways, one with a status and one with a lost connection.
    // Neither may be read as an empty list, because that would also clear the selected account.
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(500, "caída"));
    f.service.on("GET", kEmpresaInstrumentos, FakeResponse::drop());
    runTask(f.controller->loadCuentas());
    QCOMPARE(f.controller->cuentasInstrumento().size(), 1);
    QCOMPARE(f.controller->idInstrumentoLibro(), std::optional<qint64>(7));
    // A failed account load leaves error() unset; the previous accounts simply stay.
    QVERIFY(!f.controller->error());
}

void TstCobrosController::selectedAccountGoneIsCleared()
{
    Fixture f;
    f.cuentas(R"({"items":[{"id_cuenta":7,"banco":"BCP"}]})", "{\"items\":[]}");
    runTask(f.controller->loadCuentas());
    f.controller->setInstrumentoLibro(7);
    // This load succeeds and no longer holds account 7. That is what clears the selection, unlike
    // a failed load, which keeps it.
    f.cuentas(R"({"items":[{"id_cuenta":8,"banco":"BBVA"}]})", "{\"items\":[]}");
    runTask(f.controller->loadCuentas());
    QVERIFY(!f.controller->idInstrumentoLibro());
}

void TstCobrosController::oneAccountRequestForTwoCallers()
{
    Fixture f;
    // Holding the answer keeps the first load unfinished while the second caller arrives.
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, R"({"items":[{"id_cuenta":7,"banco":"BCP"}]})").heldBack());
    // A QCoro task starts running when it is called, so both loads are under way before either is
    // awaited.
    QCoro::Task<void> primera = f.controller->loadCuentas();
    QCoro::Task<void> segunda = f.controller->loadCuentas();
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.service.releaseHeld();
    runTask(std::move(primera));
    runTask(std::move(segunda));
    // The second caller waits on the first one's load: one request per route, and both tasks still
    // finish.
    QCOMPARE(f.requestsTo("GET", kEmpresaCuentas), 1);
    QCOMPARE(f.requestsTo("GET", kEmpresaInstrumentos), 1);
    QCOMPARE(f.controller->cuentasInstrumento().size(), 1);
}

// Another account chosen while the first one's collections are on their way:
// the old answer is dropped, the new one stored.
void TstCobrosController::staleAccountAnswerDropped()
{
    Fixture f;
    f.cuentas(R"({"items":[{"id_cuenta":7,"banco":"BCP"},{"id_cuenta":8,"banco":"BBVA"}]})", "{\"items\":[]}");
    runTask(f.controller->loadCuentas());
    f.service.on("GET", kCobros, [](const FakeRequest &r) {
        // Only account 7 is held back. Account 8 answers with collection 80 and a read without an
        // account with collection 1, so the id in the list tells which request it came from.
        const QString cuenta = QUrlQuery(r.query).queryItemValue(QStringLiteral("id_instrumento_libro"));
        if (cuenta == QLatin1String("7"))
            return FakeResponse::json(200, items({cobro(70, "2026-03-01")})).heldBack();
        return FakeResponse::json(200, items({cobro(cuenta == QLatin1String("8") ? 80 : 1, "2026-03-01")}));
    });
    f.controller->setInstrumentoLibro(7);
    // The switch must come after the first request has reached the service; otherwise there would
    // be no old answer to drop.
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.controller->setInstrumentoLibro(8);
    QTRY_VERIFY(!f.controller->cobros().isEmpty());
    QCOMPARE(f.controller->cobros().first().idCobro, 80);
    f.service.releaseHeld();
    // The expected result is that nothing changes, so there is no condition to poll; the pause
    // gives the late answer time to arrive.
    QTest::qWait(100);
    QCOMPARE(f.controller->cobros().first().idCobro, 80);
    // A dropped answer must still end its load, or the busy flag would stay up.
    QVERIFY(!f.controller->loading());
}

// Months changed while the old months' services are on their way: only the new ones land.
void TstCobrosController::stalePeriodAnswerDropped()
{
    Fixture f;
    f.service.on("GET", kCobrosPendientes, [](const FakeRequest &r) {
        const QUrlQuery q(r.query);
        // Only the March list read is held. The context read lacks incluir_liquidados and goes on
        // to the answer below, so it does not add to heldCount.
        if (mesDe(r) == QLatin1String("2026-03") && q.hasQueryItem(QStringLiteral("incluir_liquidados")))
            return FakeResponse::json(200, items({pendiente(1, "2026-03-02")})).heldBack();
        return FakeResponse::json(200, items({pendiente(2, "2026-02-02")}));
    });
    // Started detached because awaiting it here would block on an answer that is released only
    // later.
    startDetached(f.controller->loadPendientes(), QStringLiteral("[test]"));
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2026-02")});
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller->recargandoPeriodo(), 10000);
    f.service.releaseHeld();
    QTest::qWait(100);
    QCOMPARE(f.controller->pendientes().size(), 1);
    QCOMPARE(f.controller->pendientes().first().idServicio, 2);
}

void TstCobrosController::sameChoiceDoesNothing()
{
    Fixture f;
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2026-03"), QStringLiteral("2026-04")});
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller->recargandoPeriodo(), 10000);
    // Counted after the reload, so the requests caused by the first choice are already in the
    // figure.
    const qsizetype antes = f.service.requests().size();
    QSignalSpy spy(f.controller.get(), &CobrosController::changed);
    // The same two months in another order are the same choice, and clearing an account that was
    // never set changes nothing either.
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2026-04"), QStringLiteral("2026-03")});
    f.controller->setInstrumentoLibro(std::nullopt);
    // Another module's months leave this one alone.
    f.periodo.setMesesMultiPara(QStringLiteral("fina_pagos"), QStringList{QStringLiteral("2024-01")});
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.service.requests().size(), antes);
}

// A failed load is an error, never an empty list.
void TstCobrosController::failedLoadKeepsListAndSaysWhy()
{
    Fixture f;
    f.service.on("GET", kCobros, FakeResponse::json(200, items({cobro(1, "2026-03-01")})));
    runTask(f.controller->loadCobros());
    // Waits for the separate context read to land before the route starts to fail.
    QTRY_COMPARE(f.controller->cobrosParaAcumulado().size(), 1);
    f.service.on("GET", kCobros, FakeResponse::drop());
    runTask(f.controller->loadCobros());
    QCOMPARE(f.controller->cobros().size(), 1);
    // QVERIFY leaves the test on failure, so the message is dereferenced only when there is one.
    QVERIFY(f.controller->error());
    QCOMPARE(*f.controller->error(),
             QStringLiteral("No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá de nuevo."));
    // A reply with an error status is reported with its code and body, while a lost connection
    // gets the general network message above.
    f.service.on("GET", kCobros, FakeResponse::json(500, "caída"));
    runTask(f.controller->loadCobros());
    QCOMPARE(*f.controller->error(), QStringLiteral("Error listando cobros (500): caída"));
    QVERIFY(!f.controller->loading());
}

void TstCobrosController::failedWriteSkipsReload()
{
    Fixture f;
    // The service refuses with 409, and the detail field of its body becomes the end of the
    // exception's message.
    f.service.on("POST", cobroPath(5, QStringLiteral("/confirmar")), FakeResponse::json(409, R"({"detail":"Ya confirmado"})"));
    const qsizetype lecturas = f.service.requestsTo("GET", kCobros).size();
    const std::exception_ptr error = runTaskError(f.controller->confirmarCobroBorrador(5));
    QCOMPARE(errorMessage(error), QStringLiteral("Error confirmando cobro: Ya confirmado"));
    // Time for a reload to show up if the failed write had started one.
    QTest::qWait(50);
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), lecturas);
}

void TstCobrosController::writeReloadsBothLists()
{
    Fixture f;
    f.service.on("POST", kCobros, FakeResponse::json(201, R"({"data":{"id_cobro":31,"estado":"borrador"}})"));
    CobroNuevo nuevo;
    nuevo.fechaCobro = QDate(2026, 3, 5);
    nuevo.monto = Decimal::fromInteger(40);
    nuevo.idInstrumentoLibro = 4;
    nuevo.tipoCobro = QStringLiteral("adelanto");
    nuevo.idServicio = 9;
    // Set on purpose next to a service id: the combination must send the collection without this
    // field.
    nuevo.conceptoFinanciero = QStringLiteral("prestamo");
    QCOMPARE(runTask(f.controller->registrarCobro(nuevo)).idCobro, 31);
    // A service's collection carries no administrative-income code.
    QVERIFY(!f.service.requestsTo("POST", kCobros).first().body.contains("concepto_financiero"));
    // These counts are not polled, so both reloads must have reached the service by the time the
    // write's task ends.
    QCOMPARE(f.lecturas(kCobrosPendientes).size(), 1);
    QCOMPARE(f.lecturas(kCobros).size(), 1);
}

void TstCobrosController::contextFindsOtherMonths()
{
    Fixture f;
    // The list read gets service 10 alone, while the context read also gets 44 from another year.
    // Each list must keep its own rows.
    f.service.on("GET", kCobrosPendientes, [](const FakeRequest &r) {
        if (QUrlQuery(r.query).hasQueryItem(QStringLiteral("incluir_liquidados")))
            return FakeResponse::json(200, items({pendiente(10, "2026-03-09")}));
        return FakeResponse::json(200, items({pendiente(10, "2026-03-09"), pendiente(44, "2025-11-02")}));
    });
    runTask(f.controller->loadPendientes());
    QTRY_COMPARE(f.controller->pendientesContexto().size(), 2);
    QCOMPARE(f.controller->pendientes().size(), 1);
    // Service 44 is only in the context rows, so the lookup has to search beyond the selected
    // month. An id in neither list gives an empty result.
    QVERIFY(f.controller->servicioPendientePorId(44));
    QVERIFY(!f.controller->servicioPendientePorId(45));
}

void TstCobrosController::disposedWithRequestsInFlight()
{
    Fixture f;
    f.service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}").heldBack());
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, "{\"items\":[]}").heldBack());
    startDetached(f.controller->refreshAll(), QStringLiteral("[test]"));
    startDetached(f.controller->loadCobros(), QStringLiteral("[test]"));
    // Both held routes must have a request waiting before the controller goes; with overlapping
    // loads the count may be higher than two.
    QTRY_VERIFY(f.service.heldCount() >= 2);
    // Destroys the controller while its loads are suspended. The answers released next arrive with
    // no controller left, and the pause lets their handling run.
    f.controller.reset();
    f.service.releaseHeld();
    QTest::qWait(100);
    QVERIFY(!f.controller);
}

KORVAN_TEST_MAIN(TstCobrosController)

} // namespace tst_cobros_controller

#include "tst_cobros_controller.moc"
