/*
 * Checks how the controller and repository for issued documents read, filter, poll and change
 * their list, with a fake HTTP service at the other end. A test registers canned replies, runs a
 * controller call to its end with runTask, then compares the requests sent with the rows,
 * pagination and flags the controller holds. Where a call has to be caught half way, watch starts
 * it, and held replies or ManualTime decide when it moves on. Replies have to be registered before
 * the call that needs them, and a new Fixture in each test keeps requests and rows from one case
 * out of the next.
 */
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "facturacion_test_support.h"

#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

#include <memory>

namespace tst_emitidos_controller {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

// Builds one document as the service sends it. The id doubles as correlativo and as the tail of
// numero_completo, so fila(5, ...) is F001-5. The date and the client number have defaults, and a
// test passes its own when the order of rows matters.
QJsonObject fila(qint64 id, const char *tipo, const char *estado, const char *numDoc = "20100000001",
                 const char *fecha = "2026-01-10")
{
    QJsonObject cliente{{"num_doc", QString::fromLatin1(numDoc)}, {"razon_social", "Cliente SAC"}};
    return QJsonObject{{"id", id},
                       {"tipo_documento", QString::fromLatin1(tipo)},
                       {"serie", "F001"},
                       {"correlativo", QString::number(id)},
                       {"numero_completo", QStringLiteral("F001-%1").arg(id)},
                       {"fecha_emision", QString::fromLatin1(fecha)},
                       {"sunat_status", QString::fromLatin1(estado)},
                       {"cliente", cliente}};
}

// Wraps rows in the list body. Without a second argument the key paginacion is left out; with an
// empty object it is present but says nothing. The repository meets both forms in these tests.
QByteArray pagina(const QList<QJsonObject> &filas, std::optional<QJsonObject> paginacion = std::nullopt)
{
    QJsonArray items;
    for (const QJsonObject &f : filas)
        items.append(f);
    QJsonObject body{{"items", items}};
    if (paginacion)
        body.insert("paginacion", *paginacion);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QJsonObject meta(int actual, int ultima, int total)
{
    return QJsonObject{{"pagina_actual", actual}, {"ultima_pagina", ultima}, {"total", total}};
}

// A detail reply nests the document under data beside ok, unlike the list reply, which has items
// at the top level. Polling and esperarEstadoFinal read this form.
QByteArray detalle(qint64 id, const char *tipo, const char *estado)
{
    return QJsonDocument(QJsonObject{{"ok", true}, {"data", fila(id, tipo, estado)}}).toJson(QJsonDocument::Compact);
}

QString detallePath(FactDocumentType tipo, qint64 id)
{
    return FacturacionContracts::documentById(tipo, id);
}

// A task started now whose end the test observes.
template<typename T>
struct Watched
{
    // Set last, after value or error is stored, so a test that sees done can read the other two at
    // once. When the task threw, value stays empty and error holds the exception.
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Starts the task without blocking and returns the record it will fill. The test and the coroutine
// share ownership of that record, so it stays valid whichever of them finishes first. Use runTask
// instead when nothing has to happen while the call is under way.
template<typename T>
std::shared_ptr<Watched<T>> watch(QCoro::Task<T> task)
{
    auto w = std::make_shared<Watched<T>>();
    // The lambda captures nothing and takes the task and the record as parameters. Parameters are
    // moved into the coroutine frame and live as long as it does, while captures would belong to
    // the temporary lambda, which is gone after the first suspension.
    [](QCoro::Task<T> t, std::shared_ptr<Watched<T>> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(t);
            else
                out->value = co_await std::move(t);
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), w);
    return w;
}

// Stands in for the result of a void task, because std::optional<void> is not a valid type and
// Watched<void> could not be built.
struct VoidTag
{
};

// Wraps the void task in one that returns a VoidTag after it, then hands that to watch. An
// exception passes through the wrapper and still ends up in error.
std::shared_ptr<Watched<VoidTag>> watchVoid(QCoro::Task<void> task)
{
    return watch([](QCoro::Task<void> t) -> QCoro::Task<VoidTag> {
        co_await std::move(t);
        co_return VoidTag{};
    }(std::move(task)));
}

// The members depend on one another in declaration order: the clients need the base URL of the
// service, the repository needs the clients, and the controller needs the repository. Destruction
// runs the other way, so the controller goes before what it refers to. Keep the order when adding
// a member.
struct Fixture
{
    FakeService service;
    // The two callbacks supply fixed values in place of a session. The first one's "tok" comes
    // back in the Authorization header as "Bearer tok", which the list query test checks.
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    EmitidosRepository repository{api->comprobantes, std::make_unique<ReenvioService>(api->operaciones, api->comprobantes)};
    std::unique_ptr<EmitidosController> controller = std::make_unique<EmitidosController>(repository);
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot without that ending. A test with rows runs once per row and builds its Fixture anew
// each time.
class TstEmitidosController : public QObject
{
    Q_OBJECT
private slots:
    void listQueryCarriesPagingAndServiceFilters();
    void replyWithoutPagination_data();
    void replyWithoutPagination();
    void paginationTotalAsTextFailsTheLoad();
    void passTurnsPendingIntoAccepted();
    void finalWait_data();
    void finalWait();
    void answerAfterNewerLoadIsDropped();
    void localFiltersReadOnToALaterPage();
    void localFiltersStopAtThePageCeiling_data();
    void localFiltersStopAtThePageCeiling();
    void noteRefusedInsideSuccess();
    void aplicarDetalleMatchesTypeFirst();
    void disposeDuringPass();
    void disposeDuringWait();
};

// Sends the same filters by two ways. The controller call starts over at page 1 although pagina
// says 5, while the repository call takes pagina as it is given. The exact query text also fixes
// the order of the parameters and the plus sign that stands for the space in the search.
void TstEmitidosController::listQueryCarriesPagingAndServiceFilters()
{
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, pagina({})));
    DocumentoFiltros filtros;
    filtros.tipoDocumento = FactDocumentType::boleta;
    filtros.clienteNumDoc = QStringLiteral("20100000001");
    filtros.sunatStatus = QStringLiteral("aceptado");
    filtros.search = QStringLiteral("F001 9");
    filtros.pagina = 5;
    runTask(f.controller->actualizarFiltros(filtros));
    filtros.pagina = 3;
    runTask(f.repository.listarEmitidos(filtros));
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kFacturacionEmitidos);
    QCOMPARE(sent.size(), 2);
    // Type and client stay on the client; page 1 starts at 0, page 3 of 20 at 40.
    QCOMPARE(sent.at(0).query, QStringLiteral("limit=20&offset=0&sunat_status=aceptado&search=F001+9"));
    QCOMPARE(sent.at(1).query, QStringLiteral("limit=20&offset=40&sunat_status=aceptado&search=F001+9"));
    QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer tok"));
}

// The page size is 20 and the test asks for page 3. With 20 rows there may be more, so the last
// page becomes 3 + 1 = 4; with 19 rows page 3 is itself the last.
void TstEmitidosController::replyWithoutPagination_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("ultima");
    QTest::newRow("a full page promises another") << 20 << 4;
    QTest::newRow("a short page is the last") << 19 << 3;
}

void TstEmitidosController::replyWithoutPagination()
{
    QFETCH(int, rows);
    QFETCH(int, ultima);
    Fixture f;
    QList<QJsonObject> filas;
    for (int i = 1; i <= rows; ++i)
        filas << fila(i, "01", "ACEPTADO");
    // The empty object puts a paginacion key in the body with no fields in it, so the repository
    // has to work out the numbers from the request and the row count.
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, pagina(filas, QJsonObject())));
    DocumentoFiltros filtros;
    filtros.pagina = 3;
    const PaginatedResult<SunatDocumento> page = runTask(f.repository.listarEmitidos(filtros));
    QCOMPARE(page.items.size(), rows);
    // The total falls back to the rows received in this reply, 20 or 19, not to an estimate over
    // the pages before it.
    QCOMPARE(page.paginacion, (PaginacionMeta{3, ultima, rows}));
}

// The first load gives the controller a known state: row 1 and pagination 1, 1, 1. The second
// reply is valid JSON with status 200, but its total is the text "12" and not a number, and the
// load has to end in error instead of converting it or reading it as zero.
void TstEmitidosController::paginationTotalAsTextFailsTheLoad()
{
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 QList<FakeResponse>{FakeResponse::json(200, pagina({fila(1, "01", "ACEPTADO")}, meta(1, 1, 1))),
                                     FakeResponse::json(200, pagina({fila(2, "01", "ACEPTADO")},
                                                                    QJsonObject{{"total", "12"}}))});
    runTask(f.controller->cargar());
    QCOMPARE(f.controller->documentos().size(), 1);
    runTask(f.controller->cargar());
    QVERIFY(f.controller->error().has_value());
    // The message is what a user would see, so it must not carry the prefix of a raw exception.
    QVERIFY(!f.controller->error()->startsWith(QLatin1String("Exception: ")));
    // The failed load keeps the rows and the pagination it had.
    QCOMPARE(f.controller->documentos().constFirst().id, 1);
    QCOMPARE(f.controller->paginacion(), (PaginacionMeta{1, 1, 1}));
    QVERIFY(!f.controller->loading());
}

// Follows one pending document through two polling passes. The pass that comes with the load gets
// PENDIENTE, and the one 4 s later gets ACEPTADO. The second row has a state that still counts as
// pending but an id of 0, so it tells apart having something to wait for and having something to
// ask.
void TstEmitidosController::passTurnsPendingIntoAccepted()
{
    // Declared before the fixture so that it is destroyed after it. The controller and its timers
    // are gone before the manual clock is.
    ManualTime time;
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 FakeResponse::json(200, pagina({fila(5, "01", "PENDIENTE"), fila(0, "01", "Enviado")}, meta(1, 1, 2))));
    const QString path = detallePath(FactDocumentType::factura, 5);
    f.service.on("GET", path,
                 QList<FakeResponse>{FakeResponse::json(200, detalle(5, "01", "PENDIENTE")),
                                     FakeResponse::json(200, detalle(5, "01", "ACEPTADO"))});
    runTask(f.controller->cargar());
    QVERIFY(f.controller->pollingActivo());
    // The load starts one pass at once.
    QTRY_COMPARE(f.service.requestsTo("GET", path).size(), 1);
    QTRY_VERIFY(!f.controller->actualizandoEstados());
    QCOMPARE(f.controller->documentos().constFirst().sunatStatus, QStringLiteral("PENDIENTE"));
    // Created after the first pass has ended, so the count belongs to the second one. The pass
    // that changes the row emits changed once.
    QSignalSpy changed(f.controller.get(), &EmitidosController::changed);
    time.advance(4s);
    QTRY_COMPARE(f.service.requestsTo("GET", path).size(), 2);
    QTRY_COMPARE(changed.size(), 1);
    // Looked up by id, so the check does not depend on where the row sits after the pass.
    const auto aceptado = std::find_if(f.controller->documentos().cbegin(), f.controller->documentos().cend(),
                                       [](const SunatDocumento &d) { return d.id == 5; });
    QCOMPARE(aceptado->sunatStatus, QStringLiteral("ACEPTADO"));
    // The "Enviado" row with id 0 keeps the rhythm but is never asked for.
    QVERIFY(f.controller->pollingActivo());
    QTRY_VERIFY(!f.controller->actualizandoEstados());
    time.advance(4s);
    // Nothing is expected to happen here, so there is no condition to wait for. The events run for
    // a short real time to give an unwanted request the chance to show up.
    processEventsFor(50);
    QCOMPARE(f.service.requestsTo("GET", path).size(), 2);
    // One list request and two detail requests. This total would also reveal a request for the row
    // with id 0, which the count on the path of document 5 cannot see.
    QCOMPARE(f.service.requests().size(), 3);
}

// Each row gives the scripted answers and the manual times in milliseconds at which the asks must
// fall. The wait starts at 2 s and grows by half up to 6 s: 2000, 3000, 4500, then 6000, which
// puts the asks at 0, 2000, 5000, 9500 and 15500. A 429 sets the next two waits to 8 s, after
// which the 6 s cap applies again.
void TstEmitidosController::finalWait_data()
{
    QTest::addColumn<QStringList>("answers"); // a state, or "429", "500"
    QTest::addColumn<QList<int>>("askedAt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("estado");
    QTest::newRow("accepted at once") << QStringList{"ACEPTADO"} << QList<int>{0} << int(PollOutcome::final)
                                      << "ACEPTADO";
    QTest::newRow("never leaves pending")
        << QStringList{"PENDIENTE"} << QList<int>{0, 2000, 5000, 9500, 15500, 21500, 27500, 33500}
        << int(PollOutcome::stillPending) << "PENDIENTE";
    QTest::newRow("429 then pending: 8 s, 8 s, then 6 s")
        << QStringList{"429", "PENDIENTE", "PENDIENTE", "RECHAZADO"} << QList<int>{0, 8000, 16000, 22000}
        << int(PollOutcome::final) << "RECHAZADO";
    QTest::newRow("429 after pending answers")
        << QStringList{"PENDIENTE", "PENDIENTE", "429", "PENDIENTE", "RECHAZADO"} << QList<int>{0, 2000, 5000, 13000, 21000}
        << int(PollOutcome::final) << "RECHAZADO";
    // A failure grows the interval before its wait.
    QTest::newRow("unreachable gives nothing")
        << QStringList{"500"} << QList<int>{0, 3000, 7500, 13500, 19500, 25500, 31500}
        << int(PollOutcome::unknown) << "";
    QTest::newRow("observed is no final state")
        << QStringList{"OBSERVADO", "en_proceso", "Anulado"} << QList<int>{0, 2000, 5000}
        << int(PollOutcome::final) << "Anulado";
}

// Drives a whole wait on the manual clock and records when each ask reaches the service. The
// expected times are compared exactly, so a change to the waits or to the limit in the controller
// shows up as a different list.
void TstEmitidosController::finalWait()
{
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, askedAt);
    QFETCH(int, outcome);
    QFETCH(QString, estado);
    ManualTime time;
    Fixture f;
    const QString path = detallePath(FactDocumentType::boleta, 9);
    QList<int> asked;
    f.service.on("GET", path, [&](const FakeRequest &) {
        // The size of asked before the append is the index of this ask. Past the end of the script
        // the last answer repeats, so a row with one "PENDIENTE" answers that way for the whole
        // wait.
        const QString step = answers.at(std::min<qsizetype>(asked.size(), answers.size() - 1));
        asked << int(time.elapsedMs());
        if (step == QLatin1String("429"))
            return FakeResponse::json(429, "{\"detail\":\"Demasiadas solicitudes\"}");
        if (step == QLatin1String("500"))
            return FakeResponse::json(500, "{}");
        return FakeResponse::json(200, detalle(9, "03", step.toUtf8().constData()));
    });
    QStringList reported;
    const auto waited = watch(f.controller->esperarEstadoFinal(
        9, [&reported](const QString &s) { reported << s; }, FactDocumentType::boleta));
    // 450 steps of 100 ms make 45 s of manual time, beyond the latest expected ask at 33.5 s. A
    // wait that never ends therefore fails the check on done below instead of hanging the test.
    for (int step = 0; step < 450 && !waited->done; ++step) {
        // Move the clock only while the wait sleeps, never while an ask is out.
        QTRY_VERIFY_WITH_TIMEOUT(waited->done || time.timers.armedCount() > 0, 5000);
        if (!waited->done)
            time.advance(100ms);
    }
    QTRY_VERIFY(waited->done);
    QVERIFY(!waited->error);
    QCOMPARE(asked, askedAt);
    QCOMPARE(int(waited->value->outcome), outcome);
    QCOMPARE(waited->value->answer ? waited->value->answer->sunatStatus : QString(), estado);
    // Every answer, and only answers, reached the callback.
    QStringList answered;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString step = answers.at(std::min<qsizetype>(i, answers.size() - 1));
        if (step != QLatin1String("429") && step != QLatin1String("500"))
            answered << step;
    }
    QCOMPARE(reported, answered);
    if (outcome != int(PollOutcome::final))
        QVERIFY(waited->value->answer ? !estadoSunatEsFinal(waited->value->answer->sunatStatus) : true);
    // A finished wait leaves no timer behind, whichever way it ended.
    QCOMPARE(time.timers.armedCount(), 0);
}

// Two loads overlap and the older one is answered last. Its reply is held back while the newer
// load runs to its end, then released. The old reply carries id 1 and pagination 1, 9, 90, the new
// one id 2 and 1, 1, 1, so any part of the late answer that got through would be visible.
void TstEmitidosController::answerAfterNewerLoadIsDropped()
{
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos, [](const FakeRequest &r) {
        if (r.query.contains(QLatin1String("search=F001-1")))
            return FakeResponse::json(200, pagina({fila(1, "01", "ACEPTADO")}, meta(1, 9, 90))).heldBack();
        return FakeResponse::json(200, pagina({fila(2, "01", "ACEPTADO")}, meta(1, 1, 1)));
    });
    DocumentoFiltros viejo;
    viejo.search = QStringLiteral("F001-1");
    const auto first = watchVoid(f.controller->actualizarFiltros(viejo));
    // Waits until the old request has reached the service. Starting the newer load earlier would
    // leave it open whether the two really overlapped.
    QTRY_COMPARE(f.service.heldCount(), 1);
    DocumentoFiltros nuevo;
    nuevo.search = QStringLiteral("F001-2");
    runTask(f.controller->actualizarFiltros(nuevo));
    QCOMPARE(f.controller->documentos().size(), 1);
    QCOMPARE(f.controller->documentos().constFirst().id, 2);
    // Created once the newer load is done, so the count of zero says that the dropped answer does
    // not even announce a change.
    QSignalSpy changed(f.controller.get(), &EmitidosController::changed);
    f.service.releaseHeld();
    QTRY_VERIFY(first->done);
    QCOMPARE(f.controller->documentos().size(), 1);
    QCOMPARE(f.controller->documentos().constFirst().id, 2);
    QCOMPARE(f.controller->paginacion(), (PaginacionMeta{1, 1, 1}));
    QVERIFY(!f.controller->loading());
    QCOMPARE(changed.size(), 0);
}

// The type filter is applied after the reply arrives, so a page can come back full of rows that do
// not match. Pages 1 and 2 hold a factura each and page 3 a boleta, so one call reads offsets 0,
// 20 and 40 and stops there. The controller then stands on page 3 of 4, and more can still be
// loaded.
void TstEmitidosController::localFiltersReadOnToALaterPage()
{
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos, [](const FakeRequest &r) {
        const int offset = QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt();
        if (offset == 0)
            return FakeResponse::json(200, pagina({fila(1, "01", "ACEPTADO")}, meta(1, 4, 61)));
        if (offset == 20)
            return FakeResponse::json(200, pagina({fila(2, "01", "ACEPTADO")}, meta(2, 4, 61)));
        return FakeResponse::json(200, pagina({fila(3, "03", "ACEPTADO")}, meta(3, 4, 61)));
    });
    DocumentoFiltros filtros;
    filtros.tipoDocumento = FactDocumentType::boleta;
    // One entry per changed signal, true when a view would have drawn an empty list as a finished
    // result at that moment.
    QList<bool> emptyAndIdle;
    connect(f.controller.get(), &EmitidosController::changed, f.controller.get(), [&] {
        emptyAndIdle << (f.controller->documentos().isEmpty() && !f.controller->loading());
    });
    runTask(f.controller->actualizarFiltros(filtros));
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kFacturacionEmitidos);
    QCOMPARE(sent.size(), 3);
    QVERIFY(sent.at(2).query.startsWith(QLatin1String("limit=20&offset=40")));
    QCOMPARE(f.controller->documentos().size(), 1);
    QCOMPARE(f.controller->documentos().constFirst().id, 3);
    QCOMPARE(f.controller->paginacion().paginaActual, 3);
    QVERIFY(f.controller->hayMasPaginas());
    // "No results" never showed while pages remained.
    QVERIFY(!emptyAndIdle.contains(true));
}

// The limit is 3 pages without a match and each page has 2 rows. With 10 pages and no boleta, 3
// requests read 6 rows and the reading is cut. With 2 pages the list simply ends after 4 rows. A
// boleta on page 3 ends the reading with a result, so nothing is cut.
void TstEmitidosController::localFiltersStopAtThePageCeiling_data()
{
    QTest::addColumn<int>("ultima");       // the service's last page
    QTest::addColumn<int>("paginaBoleta"); // 0: none
    QTest::addColumn<bool>("filtroTipo");
    QTest::addColumn<int>("pedidas");
    QTest::addColumn<bool>("cortada");
    QTest::addColumn<int>("revisadas");
    QTest::newRow("ceiling reached with pages left") << 10 << 0 << true << 3 << true << 6;
    QTest::newRow("last page before the ceiling") << 2 << 0 << true << 2 << false << 4;
    QTest::newRow("a match on the ceiling's page") << 10 << 3 << true << 3 << false << 6;
    QTest::newRow("no local filter reads one page") << 10 << 0 << false << 1 << false << 2;
}

void TstEmitidosController::localFiltersStopAtThePageCeiling()
{
    QFETCH(int, ultima);
    QFETCH(int, paginaBoleta);
    QFETCH(bool, filtroTipo);
    QFETCH(int, pedidas);
    QFETCH(bool, cortada);
    QFETCH(int, revisadas);
    Fixture f;
    f.controller->setLimitePaginasSinFilas(3);
    f.service.on("GET", kFacturacionEmitidos, [ultima, paginaBoleta](const FakeRequest &r) {
        // Turns the offset back into a page number: offset 40 gives 40 / 20 + 1 = 3. The ids 2n
        // and 2n + 1 then differ on every page, 6 and 7 on page 3, so no row repeats one from an
        // earlier page.
        const int n = QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt() / 20 + 1;
        const char *tipo = n == paginaBoleta ? "03" : "01";
        return FakeResponse::json(200, pagina({fila(2 * n, "01", "ACEPTADO"), fila(2 * n + 1, tipo, "ACEPTADO")},
                                              meta(n, ultima, ultima * 20)));
    });
    DocumentoFiltros filtros;
    if (filtroTipo)
        filtros.tipoDocumento = FactDocumentType::boleta;
    runTask(f.controller->actualizarFiltros(filtros));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionEmitidos).size(), pedidas);
    QCOMPARE(f.controller->lecturaCortada(), cortada);
    QCOMPARE(f.controller->filasRevisadas(), revisadas);
    QVERIFY(!f.controller->error());

    // A load from page 1 starts uncut.
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, pagina({fila(1, "03", "ACEPTADO")}, meta(1, 1, 1))));
    runTask(f.controller->refresh());
    QVERIFY(!f.controller->lecturaCortada());
    QCOMPARE(f.controller->documentos().size(), 1);
}

// The service can refuse a note with HTTP 200 and ok set to false, so the status alone does not
// decide. The controller has to turn that body into an exception with the text of public_error.
// The debit note shows the other side: ok is true, the reply is returned whole, and the list is
// reloaded once.
void TstEmitidosController::noteRefusedInsideSuccess()
{
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, pagina({})));
    f.service.on("POST", kFacturacionNotasCredito,
                 FakeResponse::json(200, "{\"ok\":false,\"public_error\":\"Serie no autorizada\"}"));
    f.service.on("POST", kFacturacionNotasDebito,
                 FakeResponse::json(201, "{\"ok\":true,\"data\":{\"id\":77}}"));
    const OrderedJsonObject body{{QStringLiteral("serie"), QStringLiteral("FC01")}};
    const std::exception_ptr refused = runTaskError(f.controller->crearNotaCredito(body));
    QCOMPARE(errorMessage(refused), QStringLiteral("Serie no autorizada"));
    // Sent once, and no reload after a refusal.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionNotasCredito).size(), 1);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionNotasCredito).constFirst().body,
             QByteArray("{\"serie\":\"FC01\"}"));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionEmitidos).size(), 0);

    const QJsonObject accepted = runTask(f.controller->crearNotaDebito(body));
    QCOMPARE(accepted.value("data").toObject().value("id").toInt(), 77);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionEmitidos).size(), 1);
}

// An id is unique within a document type and not across types, so the list holds a factura and a
// credit note that both have id 4. The dates place the factura at index 0 and the note at index 1,
// because the newest comes first. A search by id alone would write the note's description on the
// factura.
void TstEmitidosController::aplicarDetalleMatchesTypeFirst()
{
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos,
                 FakeResponse::json(200, pagina({fila(4, "01", "ACEPTADO", "1", "2026-01-11"),
                                                 fila(4, "07", "ACEPTADO", "1", "2026-01-10")},
                                                meta(1, 1, 2))));
    runTask(f.controller->cargar());
    SunatDocumento nota = SunatDocumento::fromJson(fila(4, "07", "ACEPTADO"));
    nota.sunatDescripcion = QStringLiteral("La nota fue aceptada con observaciones 4252");
    f.controller->aplicarDetalleEnLista(nota);
    QCOMPARE(f.controller->documentos().at(0).sunatDescripcion, std::nullopt);
    QCOMPARE(f.controller->documentos().at(1).sunatDescripcion, nota.sunatDescripcion);
    // Found by id alone: only a change of canonical key counts.
    QSignalSpy changed(f.controller.get(), &EmitidosController::changed);
    // No row has type "03", so the match falls back to the id and lands on the first row.
    // "aceptado" and "ACEPTADO" share one canonical key, so nothing is announced; "ANULADO" has
    // another key, so it is.
    SunatDocumento otraClase = SunatDocumento::fromJson(fila(4, "03", "aceptado"));
    f.controller->aplicarDetalleEnLista(otraClase);
    QCOMPARE(changed.size(), 0);
    otraClase.sunatStatus = QStringLiteral("ANULADO");
    f.controller->aplicarDetalleEnLista(otraClase);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.controller->documentos().at(0).sunatStatus, QStringLiteral("ANULADO"));
}

// Disposes the controller while a detail request is out. The reply is ACEPTADO, so if it were
// still applied, the row would leave PENDIENTE and changed would fire.
void TstEmitidosController::disposeDuringPass()
{
    ManualTime time;
    Fixture f;
    f.service.on("GET", kFacturacionEmitidos, FakeResponse::json(200, pagina({fila(5, "01", "PENDIENTE")}, meta(1, 1, 1))));
    const QString path = detallePath(FactDocumentType::factura, 5);
    f.service.on("GET", path, FakeResponse::json(200, detalle(5, "01", "ACEPTADO")).heldBack());
    runTask(f.controller->cargar());
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(f.controller->actualizandoEstados());
    QSignalSpy changed(f.controller.get(), &EmitidosController::changed);
    f.controller->dispose();
    QVERIFY(!f.controller->pollingActivo());
    QCOMPARE(time.timers.armedCount(), 0);
    f.service.releaseHeld();
    processEventsFor(100);
    // Five times the 4 s rhythm, so a pass that was still scheduled would have sent a second
    // detail request by now.
    time.advance(20s);
    processEventsFor(50);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(f.controller->documentos().constFirst().sunatStatus, QStringLiteral("PENDIENTE"));
    QCOMPARE(time.timers.armedCount(), 0);
    QCOMPARE(f.service.requestsTo("GET", path).size(), 1);
    // A load after dispose sends nothing.
    runTask(f.controller->cargar());
    QCOMPARE(f.service.requestsTo("GET", kFacturacionEmitidos).size(), 1);
}

// Disposes the controller while esperarEstadoFinal sleeps between two asks. The waiting caller
// must not be left hanging: its task ends with CancelledException, and the sleep timer is disarmed
// with it.
void TstEmitidosController::disposeDuringWait()
{
    ManualTime time;
    Fixture f;
    const QString path = detallePath(FactDocumentType::factura, 8);
    f.service.on("GET", path, FakeResponse::json(200, detalle(8, "01", "PENDIENTE")));
    int reported = 0;
    const auto waited =
        watch(f.controller->esperarEstadoFinal(8, [&reported](const QString &) { ++reported; }, FactDocumentType::factura));
    // An armed timer means that the first answer has been handled and the wait is asleep, which is
    // why the callback count can be checked directly after it.
    QTRY_VERIFY(time.timers.armedCount() > 0);
    QCOMPARE(reported, 1);
    f.controller->dispose();
    QTRY_VERIFY(waited->done);
    QVERIFY(errorAs<CancelledException>(waited->error).has_value());
    QCOMPARE(time.timers.armedCount(), 0);
    // Longer than a full wait, whose last ask comes at 33.5 s, so a wait that survived dispose
    // would have asked again.
    time.advance(40s);
    processEventsFor(50);
    QCOMPARE(f.service.requestsTo("GET", path).size(), 1);
    QCOMPARE(reported, 1);
}

KORVAN_TEST_MAIN(TstEmitidosController)

} // namespace tst_emitidos_controller

#include "tst_emitidos_controller.moc"
