/*
 * Checks notifications from the JSON of one item up to the controller that opens a module for it.
 * Items are parsed directly from text, while the HTTP client talks to a FakeService whose canned
 * answers and recorded requests show both what was sent and how each reply is turned into a value
 * or a Spanish error. Coroutine tasks are run to their end by runTaskOutcome, which hands back a
 * value or an exception instead of throwing. The navigation rows observe the shared module bus
 * through a temporary target.
 */
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/notificaciones/api/notificaciones_api.h"
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"
#include "core/api/mensaje_error_amigable.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

namespace tst_notificaciones_api {

using namespace std::chrono_literals;
using test_support::runTaskOutcome;

namespace {

const QString kBase = QStringLiteral("/api/auth/notificaciones");

// Makes a client with a fixed token and organization 9, the values the header checks expect. The
// 60 s default is long enough to stay out of the way; the deadline test passes its own limit.
std::unique_ptr<NotificacionesApi> cliente(const QString &base, std::chrono::milliseconds limit = 60s)
{
    return std::make_unique<NotificacionesApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("9"); }, limit);
}

// Turns an outcome's exception into text that a data row can compare. No exception gives an empty
// string, and so does an exception that is not an AppException.
QString mensaje(const std::exception_ptr &e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const AppException &a) {
        return a.message();
    } catch (...) {
    }
    return {};
}

// Text that is not valid JSON becomes an empty object here, so fromJson then fails for its missing
// ids and not for the syntax.
NotificacionItem item(const QByteArray &json)
{
    return NotificacionItem::fromJson(QJsonDocument::fromJson(json).object());
}

// The three ids an item must have, written without braces so that rows can add fields after them
// and close the object themselves.
const QByteArray kIds = R"("id_notificacion":4,"id_organizacion":9,"id_usuario":2)";

} // namespace

class TstNotificacionesApi : public QObject
{
    Q_OBJECT

private slots:
    // In the deepLink column "-" means the item has no link. Rows with ok set to false are
    // expected to throw while parsing, so their remaining columns are not compared.
    void readItem_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("deepLink");
        QTest::addColumn<bool>("payload");
        // A null id_actor is accepted, whereas the text "7" in the last row is refused. The link "
        // gastos " loses its outer spaces.
        QTest::newRow("full") << QByteArray("{" + kIds + R"(,"id_actor":null,"tipo":"actividad_gasto","titulo":"T","payload":{"deep_link":" gastos "}})")
                              << true << "actividad_gasto" << "gastos" << true;
        // A payload that is not an object does not spoil the item: it is read as an empty payload,
        // which gives no link.
        QTest::newRow("list payload") << QByteArray("{" + kIds + R"(,"payload":[1]})") << true << "" << "-" << false;
        QTest::newRow("text payload") << QByteArray("{" + kIds + R"(,"payload":"x","tipo":null})") << true << "" << "-" << false;
        // The payload counts as present because it still holds the deep_link key; just the blank
        // link itself is treated as missing.
        QTest::newRow("blank link") << QByteArray("{" + kIds + R"(,"payload":{"deep_link":"  "}})") << true << "" << "-" << true;
        QTest::newRow("no id_usuario") << QByteArray(R"({"id_notificacion":4,"id_organizacion":9})") << false << "" << "" << false;
        QTest::newRow("id as text") << QByteArray(R"({"id_notificacion":"4","id_organizacion":9,"id_usuario":2})") << false << "" << "" << false;
        QTest::newRow("actor as text") << QByteArray("{" + kIds + R"(,"id_actor":"7"})") << false << "" << "" << false;
    }
    void readItem()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, tipo);
        QFETCH(QString, deepLink);
        QFETCH(bool, payload);
        try {
            const NotificacionItem i = item(json);
            // Reaching this line means parsing succeeded, so a row that expected a DecodeException
            // fails here.
            QVERIFY(ok);
            QCOMPARE(i.idNotificacion, 4);
            QCOMPARE(i.tipo, tipo);
            QCOMPARE(i.deepLink().value_or("-"), deepLink);
            QCOMPARE(!i.payload.isEmpty(), payload);
        } catch (const DecodeException &) {
            QVERIFY(!ok);
        }
    }

    // The module column is what moduleIdFor returns, and opened is what navigation then does. "-"
    // means nothing, and "tab3" means that a pending operations tab was set to 3.
    void moduleAndNavigation_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("opened");
        QTest::newRow("link any case") << QByteArray(R"("payload":{"deep_link":"  GASTOS "})") << "oper_gastos" << "oper_gastos";
        QTest::newRow("link wins over tipo") << QByteArray(R"("tipo":"vencimiento_impuesto","payload":{"deep_link":"empresa_acceso"})")
                                             << "maes_empresa" << "maes_empresa";
        QTest::newRow("tipo exact") << QByteArray(R"("tipo":"actividad_comprobante")") << "fina_comprobantes" << "fina_comprobantes";
        // Unlike the link, which matches in any case, tipo must match exactly: the capital A
        // leaves this item without a module.
        QTest::newRow("tipo with a capital") << QByteArray(R"("tipo":"Actividad_gasto")") << "-" << "-";
        QTest::newRow("unknown") << QByteArray(R"("tipo":"otra","payload":{"deep_link":"nada"})") << "-" << "-";
        // The tab is trimmed and compared without regard to case. It also changes where navigation
        // goes: the module is still oper_gastos, but the operations tab is what opens.
        QTest::newRow("bajas tab") << QByteArray(R"("payload":{"deep_link":"gastos","tab":" BAJAS "})") << "oper_gastos" << "tab3";
        QTest::newRow("bajas link") << QByteArray(R"("payload":{"deep_link":"fact_operaciones_bajas"})") << "fact_operaciones" << "tab3";
        QTest::newRow("operations link") << QByteArray(R"("payload":{"deep_link":"fact_operaciones"})") << "fact_operaciones" << "fact_operaciones";
        QTest::newRow("list payload falls back to tipo") << QByteArray(R"("tipo":"subusuario_registrado","payload":[])")
                                                         << "maes_empresa" << "maes_empresa";
    }
    void moduleAndNavigation()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, module);
        QFETCH(QString, opened);
        const NotificacionItem i = item("{" + kIds + "," + extra + "}");
        QCOMPARE(NotificacionesController::moduleIdFor(i).value_or("-"), module);
        QString seen = QStringLiteral("-");
        // The callback writes to a local variable, so the target must be cleared before this
        // function returns. That is done ahead of the final comparison, which would return early
        // on a mismatch.
        const auto reg = ModuleNavigationBus::setTarget([&seen](const QString &id, const std::optional<QString> &) { seen = id; });
        // Takes away a tab that an earlier row may have left, so that a 3 read after navigateFrom
        // can only come from this item.
        ModuleNavigationBus::takePendingOperacionesTab();
        NotificacionesController::navigateFrom(i);
        if (ModuleNavigationBus::takePendingOperacionesTab() == 3)
            seen = QStringLiteral("tab3");
        ModuleNavigationBus::clearTarget(reg);
        QCOMPARE(seen, opened);
    }

    // A path inside the base URL is replaced, not extended.
    void listQueryAndUrl()
    {
        FakeService s;
        // The answer carries no total. The result then reports 1, the number of items received,
        // while no_leidas is taken as sent.
        s.on("GET", kBase, FakeResponse::json(200, "{\"items\":[{" + kIds + "}],\"no_leidas\":3}"));
        auto api = cliente(s.baseUrl() + "/otra/ruta/");
        const auto out = runTaskOutcome(api->listar(20, true));
        QVERIFY(!out.error);
        QCOMPARE(out.value->items.size(), 1);
        QCOMPARE(out.value->total, 1);
        QCOMPARE(out.value->noLeidas, 3);
        const FakeRequest r = s.requests().first();
        QCOMPARE(r.path, kBase);
        const QUrlQuery q(r.query);
        QCOMPARE(q.queryItemValue("solo_no_leidas"), QStringLiteral("true"));
        // The caller passes just a size and the unread flag, so page 1 is the client's own
        // default.
        QCOMPARE(q.queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(q.queryItemValue("page_size"), QStringLiteral("20"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r.header("X-Organization-Id"), QByteArray("9"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
    }

    // The which column picks the call: 0 marks one item, 1 marks all and 2 lists. An empty error
    // means the call must succeed.
    void calls_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("mark 200") << 0 << FakeResponse::json(200, "{}") << QString();
        // Success means exactly 200 here; a 204 is reported as a failure with its status in the
        // message.
        QTest::newRow("mark 204 fails") << 0 << FakeResponse{204, "", {}} << QString::fromUtf8("Error al marcar notificación (204)");
        // A detail that is not text is shown as compact JSON. A text detail is used as it is, and
        // a body without one gives the general message with the status code.
        QTest::newRow("mark detail list") << 0 << FakeResponse::json(422, R"({"detail":[{"msg":"x"}]})") << R"([{"msg":"x"}])";
        QTest::newRow("all plain text") << 1 << FakeResponse::text(500, "boom") << "Error al marcar todas (500)";
        QTest::newRow("list detail") << 2 << FakeResponse::json(403, R"({"detail":"Sin acceso"})") << "Sin acceso";
        QTest::newRow("list items not a list") << 2 << FakeResponse::json(200, R"({"items":{}})")
                                               << QString::fromUtf8("Error al listar notificaciones: respuesta no válida.");
        // One bad item makes the whole list fail: the first is complete, but the second has no
        // id_organizacion, and no partial result is returned.
        QTest::newRow("list bad item fails all") << 2 << FakeResponse::json(200, "{\"items\":[{" + kIds + R"(},{"id_notificacion":5}]})")
                                                 << QString::fromUtf8("Notificación sin id_organizacion válido.");
        // A total may be missing, as in the query test above, but if present it must be a number.
        QTest::newRow("list total as text") << 2 << FakeResponse::json(200, R"({"items":[],"total":"3"})")
                                            << QString::fromUtf8("Error al listar notificaciones: respuesta no válida.");
    }
    void calls()
    {
        QFETCH(int, which);
        QFETCH(FakeResponse, answer);
        QFETCH(QString, error);
        FakeService s;
        // All three routes give the same answer, so the row decides the reply and which decides
        // the route that is used.
        s.on("POST", kBase + "/41/leer", answer);
        s.on("POST", kBase + "/leer-todas", answer);
        s.on("GET", kBase, answer);
        auto api = cliente(s.baseUrl());
        // One outcome variable serves the three calls, so listar, which returns a value, is
        // wrapped in a coroutine that drops it. The client goes in as a parameter because
        // parameters are copied into the coroutine frame.
        test_support::Outcome<void> out;
        if (which == 0)
            out = runTaskOutcome(api->marcarLeida(41));
        else if (which == 1)
            out = runTaskOutcome(api->marcarTodasLeidas());
        else
            out = runTaskOutcome([](NotificacionesApi *a) -> QCoro::Task<void> { co_await a->listar(50); }(api.get()));
        QCOMPARE(mensaje(out.error), error);
        // A failed call must not be repeated: one request, whatever the answer.
        QCOMPARE(s.requests().size(), 1);
        if (which < 2)
            QVERIFY(s.requests().first().body.isEmpty());
    }

    // Every call has a deadline, worded in Spanish.
    void deadline()
    {
        FakeService s;
        // The route accepts the request and leaves it unanswered, so only the 150 ms limit can end
        // the call.
        s.on("GET", kBase, FakeResponse::never());
        auto api = cliente(s.baseUrl(), 150ms);
        const auto out = runTaskOutcome(api->listar(20, true));
        QVERIFY(out.error);
        QCOMPARE(mensajeErrorAmigable(out.error), QString::fromUtf8("Error al listar notificaciones: el servidor tardó demasiado en responder."));
    }

    void refreshNotifiesAndPassesTheFailureOn()
    {
        FakeService s;
        // The answers are used in order: the first refresh succeeds with an empty list and the
        // second meets a 500.
        s.on("GET", kBase, QList<FakeResponse>{FakeResponse::json(200, R"({"items":[]})"), FakeResponse::text(500, "x")});
        auto api = cliente(s.baseUrl());
        NotificacionesController c(*api);
        QSignalSpy spy(&c, &NotificacionesController::changed);
        QVERIFY(!runTaskOutcome(c.refresh()).error);
        QCOMPARE(QUrlQuery(s.requests().first().query).queryItemValue("page_size"), QStringLiteral("50"));
        QCOMPARE(QUrlQuery(s.requests().first().query).queryItemValue("solo_no_leidas"), QStringLiteral("false"));
        QVERIFY(runTaskOutcome(c.refresh()).error);
        // One signal for each refresh, the failed one included, so listeners hear about a failure
        // even though the caller gets the exception too.
        QCOMPARE(spy.count(), 2);
        // A plain refresh starts no polling, and stopping when nothing is running changes nothing.
        QVERIFY(c.pollSlotEmpty());
        c.stopPolling();
        QVERIFY(c.pollSlotEmpty());
    }
};

} // namespace tst_notificaciones_api

using tst_notificaciones_api::TstNotificacionesApi;
// The using line above brings the class out of its namespace so that the macro can name it
// directly.
KORVAN_TEST_MAIN(TstNotificacionesApi)
#include "tst_notificaciones_api.moc"
