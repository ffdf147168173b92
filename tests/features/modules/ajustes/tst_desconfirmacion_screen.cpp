/*
 * Plays the un-confirmation screen against a fake service, from the first load to the outcome of a
 * send. Confirming a movement asks a question, sends one POST, marks that movement busy and then
 * reads the list again. A clear answer settles the matter at once, but a lost one leaves the row
 * closed until a later list shows whether the movement is still there. The fake service scripts
 * the answers, sometimes holding one back or choosing by how many reads came before, so these
 * tests depend on the order and number of requests. Waits are generous because the screen works
 * asynchronously.
 */
#include "features/modules/ajustes/services/desconfirmacion_envio.h"
#include "features/modules/ajustes/ui/desconfirmacion_screen.h"

#include "ajustes_ui_support.h"
#include "fake_service.h"
#include "snapshot.h"
#include "theme_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QListView>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

namespace tst_desconfirmacion_screen {

using namespace std::chrono_literals;
using namespace ajustes_test;

namespace {

const QString kLista = QStringLiteral("/api/auth/desconfirmacion/movimientos");
const QString kEnvio = QStringLiteral("/api/auth/desconfirmacion/desconfirmar");

// Builds a list answer with one row per id. The title is derived from the id, so id 5 becomes Mov
// 5, which is the name the toast checks look for.
QByteArray filas(const QString &modulo, const QList<int> &ids)
{
    QJsonArray items;
    for (int id : ids)
        items.append(QJsonObject{{"id", id},
                                 {"modulo", modulo},
                                 {"titulo", QStringLiteral("Mov %1").arg(id)},
                                 {"monto", 1250.5},
                                 {"moneda", "PEN"},
                                 {"fecha", "2026-03-02"},
                                 {"subtitulo", "Cliente Andino SAC"}});
    return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

// Reads the filter back out of a request, so a scripted answer can depend on the module asked for.
QString moduloDe(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("modulo"));
}

// Joins a fake service, a toast host and the screen. host is declared after service and therefore
// destroyed before it, so the service is still there while the host goes away. screen is a plain
// pointer to the widget handed to host.
struct Fixture
{
    // The limit becomes the screen's deadline for its calls. Tests with an answer that never comes
    // pass a short one, so the wait ends within the test.
    explicit Fixture(std::chrono::milliseconds limit = 60s)
    {
        AjustesDeps deps;
        deps.serviceBaseUrl = service.baseUrl();
        deps.desconfirmacionLimit = limit;
        screen = host.put(new DesconfirmacionScreen(deps));
        host.resize(1000, 700);
        screen->resize(1000, 700);
    }
    // Kept apart from the constructor so that a test can register the service's answers before the
    // screen is shown and loads its list.
    void show()
    {
        host.show();
        screen->show();
    }
    // Counts the sends that reached the service, including one whose answer is still held back.
    int posts() const { return int(service.requestsTo("POST", kEnvio).size()); }

    Login login;
    FakeService service;
    ToastHost host;
    DesconfirmacionScreen *screen = nullptr;
};

// How the reload after a lost answer goes.
enum class Reload { gone, listed, fails };

} // namespace

class TstDesconfirmacionScreen : public QObject
{
    Q_OBJECT

private slots:
    // A toast left by the previous test or data row could match a text this one waits for, so
    // close it first.
    void init() { MirethFeedback::currentToast() ? MirethFeedback::currentToast()->close() : false; }

    void firstLoadOnceWithCurrentMonth()
    {
        Fixture f;
        f.service.on("GET", kLista, FakeResponse::json(200, filas("cobros", {1, 2})));
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 2, 20000);
        // Showing the screen must load the list once, not once for the window and once for the
        // screen.
        QCOMPARE(f.service.requests().size(), 1);
        const QUrlQuery q(f.service.requests().first().query);
        QCOMPARE(q.queryItemValue("modulo"), QStringLiteral("cobros"));
        // A single month travels as mes. The plural meses belongs to a choice of several months.
        QCOMPARE(q.queryItemValue("mes"), mesActualYyyyMm());
        // No self-refresh: activation asks nothing more.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(f.screen, &activate);
        // A request that should not come cannot be polled for, so give a stray one time to arrive
        // before counting again.
        QTest::qWait(50);
        QCOMPARE(f.service.requests().size(), 1);
        QCOMPARE(f.screen->listState(), RecordListScreen::ListState::list);
        QVERIFY(!f.screen->nota()->isVisible());
        test_support::saveSnapshotsInThemes(&f.host.window, "desconfirmacion_lista");
    }

    void filtersAndEmptyTexts()
    {
        Fixture f;
        f.service.on("GET", kLista, FakeResponse::json(200, R"({"items":[]})"));
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requests().size(), 1, 20000);
        f.screen->elegirModulo("gastos");
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requests().size(), 2, 20000);
        // Choosing gastos brings an expense type with it, recurrente unless the user picks
        // another.
        QCOMPARE(QUrlQuery(f.service.requests().last().query).queryItemValue("tipo_gasto"), QStringLiteral("recurrente"));
        f.screen->elegirTipoGasto("eventual");
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requests().size(), 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->listState(), RecordListScreen::ListState::empty, 20000);
        // The empty text names the chosen expense type, so it must follow the filter.
        QCOMPARE(f.screen->emptyTitle()->text(), QStringLiteral("No hay gastos eventuales confirmados con los filtros actuales."));
        f.screen->elegirModulo("pagos");
        f.screen->elegirModulo("gastos");
        // Leaving gastos drops the eventual choice made above; coming back starts at recurrente
        // again.
        QCOMPARE(f.screen->tipoGasto(), QStringLiteral("recurrente"));
        f.screen->elegirMeses(QStringList());
        // Each change of filter asks once, even when two follow each other at once: first load,
        // gastos, eventual, pagos, gastos again and the months make 6.
        QTRY_COMPARE_WITH_TIMEOUT(f.service.requests().size(), 6, 20000);
        const QUrlQuery last(f.service.requests().last().query);
        // An empty choice means no month filter, so neither parameter may be sent.
        QVERIFY(!last.hasQueryItem("mes") && !last.hasQueryItem("meses"));
        QCOMPARE(f.screen->periodoButton()->text(), QStringLiteral("Todos los meses"));
    }

    // A slow answer for the previous filter never replaces the newer one.
    void staleLoadIsDropped()
    {
        Fixture f;
        // Hold back the answer for cobros and let pagos through, so the older request finishes
        // last.
        f.service.on("GET", kLista, [](const FakeRequest &r) {
            if (moduloDe(r) == QLatin1String("cobros"))
                return FakeResponse::json(200, filas("cobros", {1, 2, 3})).heldBack();
            return FakeResponse::json(200, filas("pagos", {7}));
        });
        f.show();
        // Wait until the first request has really reached the service. Changing the filter earlier
        // might leave no older answer to arrive late.
        QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 20000);
        f.screen->elegirModulo("pagos");
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
        QCOMPARE(f.service.releaseHeld(), 1);
        // Give the late answer time to be handled. If it were applied, the single pagos row would
        // turn into three cobros rows.
        QTest::qWait(100);
        QCOMPARE(f.screen->items().size(), 1);
        QCOMPARE(f.screen->items().first().modulo, QStringLiteral("pagos"));
        QCOMPARE(f.screen->listState(), RecordListScreen::ListState::list);
    }

    void failedLoadEmptiesRowsWithRetry()
    {
        Fixture f;
        // The answers are used in order, one per read: a good list, a gateway failure, then the
        // list that the retry gets.
        f.service.on("GET", kLista, QList<FakeResponse>{FakeResponse::json(200, filas("cobros", {1})),
                                                       FakeResponse{502, "<html>Bad gateway</html>", {{"Content-Type", "text/html"}}},
                                                       FakeResponse::json(200, filas("cobros", {1, 2}))});
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
        startDetached(f.screen->cargar(), "test");
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->listState(), RecordListScreen::ListState::error, 20000);
        // The row from the earlier good load must go, so old data is not shown beside an error.
        QVERIFY(f.screen->items().isEmpty());
        // The gateway's HTML is not repeated; the screen shows its own wording.
        QCOMPARE(f.screen->errorText()->text(), QStringLiteral("No se pudieron cargar los movimientos confirmados."));
        test_support::saveSnapshotsInThemes(&f.host.window, "desconfirmacion_error");
        auto *retry = f.screen->findChild<QAbstractButton *>("desconfirmacionReintentar");
        QVERIFY(retry);
        retry->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 2, 20000);
    }

    void twoHundredRowsSayTheListIsCut()
    {
        Fixture f;
        QList<int> ids;
        for (int i = 1; i <= 200; ++i)
            ids << i;
        // 200 rows fill the limit that the list request asks for, so there may be more that the
        // service did not send. The note tells the user so.
        f.service.on("GET", kLista, FakeResponse::json(200, filas("cobros", ids)));
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 200, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->nota()->isVisible(), 20000);
        QVERIFY(f.screen->nota()->text().contains("primeros 200"));
    }

    void tableFromEightHundred()
    {
        Fixture f;
        f.service.on("GET", kLista, FakeResponse::json(200, filas("cobros", {1})));
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->listState(), RecordListScreen::ListState::list, 20000);
        // Checks both sides of the boundary: at 800 the first view is still used, one pixel less
        // switches to the second.
        f.host.resize(800, 600);
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->showingSecondView(), 20000);
        f.host.resize(799, 600);
        QTRY_VERIFY_WITH_TIMEOUT(f.screen->showingSecondView(), 20000);
        test_support::saveSnapshotsInThemes(&f.host.window, "desconfirmacion_tarjetas", {390, 700});
    }

    void cancelSendsNothing()
    {
        Fixture f;
        f.service.on("GET", kLista, FakeResponse::json(200, filas("pagos", {4})));
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
        // Take a copy: a reload replaces the items, and the movement is still needed for the
        // checks after it.
        const MovimientoConfirmado m = f.screen->items().first();
        startDetached(f.screen->confirmarYDesconfirmar(m), "test");
        QVERIFY(answer("desconfirmacionPregunta", false));
        QTest::qWait(50);
        QCOMPARE(f.posts(), 0);
        // Cancelling must leave the row usable, not busy with a send that was never made.
        QVERIFY(!f.screen->ocupado(m));
    }

    // Each movement's button waits for its own call; a busy one sends nothing.
    void busyRowsStayApart()
    {
        Fixture f;
        f.service.on("GET", kLista, FakeResponse::json(200, filas("pagos", {1, 2})));
        f.service.on("POST", kEnvio, [](const FakeRequest &r) {
            // Hold back the answer for movement 1 alone, so it stays busy while movement 2 runs to
            // its end. The text match is enough because the ids here are just 1 and 2.
            if (r.body.contains("\"id\":1"))
                return FakeResponse::json(200, R"({"ok":true})").heldBack();
            return FakeResponse::json(200, R"({"ok":true})");
        });
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 2, 20000);
        const MovimientoConfirmado a = f.screen->items().at(0);
        const MovimientoConfirmado b = f.screen->items().at(1);
        startDetached(f.screen->confirmarYDesconfirmar(a), "test");
        QVERIFY(answer("desconfirmacionPregunta", true));
        QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 20000);
        QVERIFY(f.screen->ocupado(a));
        // A second press of the busy row asks nothing and sends nothing.
        startDetached(f.screen->confirmarYDesconfirmar(a), "test");
        QTest::qWait(50);
        QVERIFY(!question("desconfirmacionPregunta"));
        startDetached(f.screen->confirmarYDesconfirmar(b), "test");
        QVERIFY(answer("desconfirmacionPregunta", true));
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->ocupado(b), 20000);
        // The end of b must not open a, although b has finished its own call in the meantime.
        QVERIFY(f.screen->ocupado(a));
        // Two sends, one for a and one for b. The second press on a would have made it three.
        QCOMPARE(f.posts(), 2);
        f.service.releaseHeld();
        // Once its own answer arrives, a opens as well, and the count below shows that nothing
        // further was sent.
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->ocupado(a), 20000);
        QCOMPARE(f.posts(), 2);
    }

    void lostAnswers_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<int>("reload");
        // Five ways of losing the answer, each crossed with three reloads, give 15 rows. In none
        // of them does the service say whether the write took place.
        const QList<std::pair<const char *, FakeResponse>> lost{
            {"dropped", FakeResponse::drop()},
            {"502", FakeResponse::text(502, "<html>Bad gateway</html>")},
            {"504", FakeResponse::text(504, "Gateway Timeout")},
            {"held past deadline", FakeResponse::never()},
            {"200 not json", FakeResponse::text(200, "<html>ok</html>")},
        };
        for (const auto &[name, a] : lost) {
            QTest::newRow(QByteArray(name).append(", gone").constData()) << a << int(Reload::gone);
            QTest::newRow(QByteArray(name).append(", listed").constData()) << a << int(Reload::listed);
            QTest::newRow(QByteArray(name).append(", reload fails").constData()) << a << int(Reload::fails);
        }
    }
    // A lost answer is never a refusal: the row stays closed until a reload tells.
    void lostAnswers()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(int, reload);
        // The row that is never answered has to run into the deadline; two seconds keep that short
        // and leave the other rows time to answer.
        Fixture f(2s);
        int lecturas = 0;
        bool enviado = false;
        // The list handler is registered before the movement is known, so this stays empty until
        // the first load has delivered it.
        std::optional<MovimientoConfirmado> tocado;
        // What the screen showed while the service was asked again.
        bool cerradoAlReleer = true;
        bool exitoAntes = false;
        f.service.on("GET", kLista, [&](const FakeRequest &) {
            ++lecturas;
            // Until the POST has arrived both movements are listed, whatever the data row says
            // about the reload.
            if (!enviado)
                return FakeResponse::json(200, filas("pagos", {5, 6}));
            // The third read is the look-up after the lost answer.
            if (lecturas == 3) {
                // Record the state here, from inside the handler, because this is the moment
                // between the lost answer and the list that explains it. A check made afterwards
                // would see the settled state.
                cerradoAlReleer = tocado && f.screen->ocupado(*tocado);
                exitoAntes = toastText().contains("volvió a borrador");
            }
            switch (Reload(reload)) {
            case Reload::gone: return FakeResponse::json(200, filas("pagos", {6}));
            case Reload::listed: return FakeResponse::json(200, filas("pagos", {5, 6}));
            case Reload::fails: break;
            }
            // Reached for the failing reload: the look-up itself ends in a 500, so the outcome
            // stays open.
            return FakeResponse::json(500, R"({"error":"x"})");
        });
        f.service.on("POST", kEnvio, [&](const FakeRequest &) {
            enviado = true;
            return answer;
        });
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 2, 20000);
        const MovimientoConfirmado m = f.screen->items().first();
        tocado = m;
        startDetached(f.screen->confirmarYDesconfirmar(m), "test");
        // The qualified name is needed because the local answer from QFETCH hides the helper that
        // replies to the question.
        QVERIFY(ajustes_test::answer("desconfirmacionPregunta", true));
        QTRY_VERIFY_WITH_TIMEOUT(enviado, 20000);
        // The look-up must start by itself after the lost answer, without a click by the user.
        QTRY_VERIFY_WITH_TIMEOUT(lecturas >= 3, 20000);

        switch (Reload(reload)) {
        case Reload::gone:
            // Movement 5 is missing from the new list, which proves that the write went through.
            // Only now may success be told.
            QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Mov 5 volvió a borrador."), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
            QVERIFY(!f.screen->ocupado(m));
            break;
        case Reload::listed:
            // Movement 5 is still listed, so the write did not take effect. The user is told so
            // and the row opens for another try.
            QTRY_COMPARE_WITH_TIMEOUT(toastText(), desconfirmacion::textoSigueConfirmado("Mov 5"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!f.screen->ocupado(m), 20000);
            QCOMPARE(f.screen->items().size(), 2);
            break;
        case Reload::fails:
            QTRY_COMPARE_WITH_TIMEOUT(f.screen->listState(), RecordListScreen::ListState::error, 20000);
            // Nothing is known yet, so the row must stay closed; opening it would invite a second
            // send of the same movement.
            QVERIFY(f.screen->ocupado(m));
            // The error names the movement in doubt and replaces the usual text about a failed
            // load.
            QCOMPARE(f.screen->errorText()->text(), desconfirmacion::textoDesconocido("Mov 5"));
            QVERIFY(!toastText().contains("volvió a borrador"));
            // The data tag becomes part of the file name with its spaces replaced: 502, reload
            // fails gives desconfirmacion_desconocido_502,_reload_fails.
            saveSnapshot(&f.host.window, QStringLiteral("desconfirmacion_desconocido_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
            break;
        }
        // Closed while the service was asked again, and no success before the answer showed it gone.
        QVERIFY(cerradoAlReleer);
        QVERIFY(!exitoAntes);
        QVERIFY(!toastText().contains("Exception"));
        // A raw status such as Error 502 must not reach the user either.
        QVERIFY(!toastText().contains("Error 5"));
        QCOMPARE(f.posts(), 1);
    }

    // After a failed reload, the next good list tells what happened.
    void unknownOutcomeResolvedByRetry()
    {
        Fixture f(2s);
        int lecturas = 0;
        f.service.on("GET", kLista, [&](const FakeRequest &) {
            ++lecturas;
            // Two reads still list the row: the first load and one more before the look-up that
            // follows the lost answer.
            if (lecturas <= 2)
                return FakeResponse::json(200, filas("cobros", {5}));
            // The look-up fails, which leaves the screen in its error state with the outcome
            // unknown.
            if (lecturas == 3)
                return FakeResponse::text(503, "down");
            return FakeResponse::json(200, R"({"items":[]})");
        });
        f.service.on("POST", kEnvio, FakeResponse::drop());
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
        const MovimientoConfirmado m = f.screen->items().first();
        startDetached(f.screen->confirmarYDesconfirmar(m), "test");
        QVERIFY(answer("desconfirmacionPregunta", true));
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->listState(), RecordListScreen::ListState::error, 20000);
        QVERIFY(f.screen->ocupado(m));
        // The retry is an ordinary reload, yet it must also settle the movement still in doubt:
        // the list comes back empty, so 5 is reported as a draft again.
        f.screen->findChild<QAbstractButton *>("desconfirmacionReintentar")->click();
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Mov 5 volvió a borrador."), 20000);
        QVERIFY(!f.screen->ocupado(m));
        // The retry reads the list and does not repeat the send.
        QCOMPARE(f.posts(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("200 ok false") << FakeResponse::json(200, R"({"ok":false,"message":"Periodo cerrado"})") << "Periodo cerrado";
        // A refusal may use estado instead of ok, and detail instead of message.
        QTest::newRow("200 estado false") << FakeResponse::json(200, R"({"estado":false,"detail":"Ya conciliado"})") << "Ya conciliado";
        QTest::newRow("409 plain text") << FakeResponse::text(409, "Tiene pagos asociados") << "Tiene pagos asociados";
        QTest::newRow("400 json") << FakeResponse::json(400, R"({"detail":"Movimiento inexistente"})") << "Movimiento inexistente";
    }
    // A refusal is told with its own words, never as success, and the row opens again.
    void refusals()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, text);
        Fixture f;
        f.service.on("GET", kLista, FakeResponse::json(200, filas("cobros", {8})));
        f.service.on("POST", kEnvio, answer);
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
        const MovimientoConfirmado m = f.screen->items().first();
        startDetached(f.screen->confirmarYDesconfirmar(m), "test");
        QVERIFY(ajustes_test::answer("desconfirmacionPregunta", true));
        // The exact comparison also rules out a status prefix or a success text around the
        // service's words.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), text, 20000);
        // A refusal is a definite answer, so unlike a lost one it frees the row without waiting
        // for a list to explain it.
        QTRY_VERIFY_WITH_TIMEOUT(!f.screen->ocupado(m), 20000);
        QCOMPARE(f.posts(), 1);
        QCOMPARE(f.screen->items().size(), 1);
    }

    void successReloads()
    {
        Fixture f;
        int lecturas = 0;
        f.service.on("GET", kLista, [&](const FakeRequest &) {
            ++lecturas;
            // The row is listed for the first two reads and gone afterwards, so the list can only
            // become empty through a reload that follows them.
            return FakeResponse::json(200, lecturas <= 2 ? filas("cobros", {8}) : QByteArray(R"({"items":[]})"));
        });
        // An empty 204 has no body to read and still counts as success.
        f.service.on("POST", kEnvio, FakeResponse{204, "", {}});
        f.show();
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->items().size(), 1, 20000);
        startDetached(f.screen->confirmarYDesconfirmar(f.screen->items().first()), "test");
        QVERIFY(answer("desconfirmacionPregunta", true));
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), QStringLiteral("Mov 8 volvió a borrador."), 20000);
        // The toast alone is not enough: the list must have been read again and show its empty
        // state.
        QTRY_COMPARE_WITH_TIMEOUT(f.screen->listState(), RecordListScreen::ListState::empty, 20000);
        QCOMPARE(f.posts(), 1);
    }
};

} // namespace tst_desconfirmacion_screen

using tst_desconfirmacion_screen::TstDesconfirmacionScreen;
KORVAN_UI_TEST_MAIN(TstDesconfirmacionScreen)
#include "tst_desconfirmacion_screen.moc"
