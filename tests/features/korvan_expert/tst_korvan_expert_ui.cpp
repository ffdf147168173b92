/*
 * Drives the help chat sheet and its button marks as real widgets, with a local fake service
 * answering in place of the server. Chat tests register replies on FakeService, build a client on
 * its address with apiFor(), open the sheet through ChatWindow and read bubbles, error box and log
 * back by object name. Mark tests put the buttons straight into a plain host window and look at
 * sizes and running animations. The screen context is one shared instance and reduced motion is an
 * environment variable, so init() resets both before each test or data row. Answers arrive through
 * the event loop, so a test must wait for the thinking indicator to go before reading a result.
 */
#include "features/korvan_expert/api/korvan_expert_api.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/korvan_expert/ui/korvan_expert_compact_button.h"
#include "features/korvan_expert/ui/korvan_expert_marks.h"
#include "features/korvan_expert/ui/korvan_expert_sheet.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "routes/korvan_expert_routes.h"
#include "theme/korvan_theme.h"
#include "widgets/window_resize_watcher.h"

#include "fake_service.h"
#include "finished_replies.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QTimeLine>
#include <QVariantAnimation>
#include <QTest>

namespace tst_korvan_expert_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The failure test searches each captured log line for this text, so it has to be distinctive
// enough not to turn up in a log line by chance.
const QString kToken = QStringLiteral("tok-secreto-9");

// Puts a theme on the whole application for one scope. Palette and style sheet are global, so the
// old ones are saved in the initialiser list, before the body replaces them, and are put back on
// destruction even when a failed check leaves the test early.
struct AppliedTheme
{
    explicit AppliedTheme(bool dark)
        : previousPalette(QApplication::palette())
        , previousSheet(qApp->styleSheet())
    {
        const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
        QApplication::setPalette(KorvanTheme::palette(theme));
        qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
    }
    ~AppliedTheme()
    {
        qApp->setStyleSheet(previousSheet);
        QApplication::setPalette(previousPalette);
    }
    QPalette previousPalette;
    QString previousSheet;
};

// Collects the debug log while it lives.
struct LogCapture
{
    // Starts with an empty list, because the list is static and would otherwise still hold the
    // lines of an earlier capture. While the capture lives, messages go to the list only and are
    // not passed on to the previous handler.
    LogCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            lines().append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because qInstallMessageHandler takes a plain function pointer: the lambda can capture
    // nothing, so it needs storage it can reach without an object. Two captures alive at once
    // would share this list.
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    QtMessageHandler previous;
};

// Builds a client for the fake service that hands out kToken as its token. The long default limit
// keeps a slow machine from turning an ordinary answer into a time-out; only a test about
// time-outs should pass a short one.
std::shared_ptr<KorvanExpertApi> apiFor(const FakeService &service, std::chrono::milliseconds timeout = 45000ms)
{
    return std::make_shared<KorvanExpertApi>(
        service.baseUrl(),
        []() -> QCoro::Task<QString> {
            QString copy = kToken; // gcc 12 moves out of a non-local named in co_return
            co_return copy;
        }, [] { return QStringLiteral("5"); },
        timeout);
}

// A window with the chat sheet open over it.
struct ChatWindow
{
    // The window has to be on screen before the sheet opens over it, and both waits matter because
    // the helpers below rely on isVisible(), which is false for children of a window that is not
    // shown.
    ChatWindow(std::shared_ptr<KorvanExpertApi> api, QSize size = {900, 760})
    {
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        sheet = KorvanExpertSheet::open(&window, std::move(api));
        (void)QTest::qWaitForWindowExposed(sheet);
    }
    // Runs before the members are destroyed, so the sheet goes while its window still exists. If
    // the sheet was already closed and deleted, the QPointer is null and the delete does nothing.
    ~ChatWindow() { delete sheet.data(); }

    QPlainTextEdit *input() const { return sheet->findChild<QPlainTextEdit *>("korvanExpertInput"); }
    QAbstractButton *send() const { return sheet->findChild<QAbstractButton *>("korvanExpertSend"); }
    bool thinking() const { return sheet->findChild<QWidget *>("korvanExpertThinking")->isVisible(); }
    // Gives the text only while the error box is visible. An empty result therefore means that no
    // error is on screen, even if the hidden label still holds an old text.
    QString error() const
    {
        if (!sheet->findChild<QWidget *>("korvanExpertError")->isVisible())
            return {};
        return sheet->findChild<QLabel *>("korvanExpertErrorText")->text();
    }
    // Reads each bubble's accessible name, not its painted text, so a bubble must set that name to
    // its message for these tests to see it.
    QStringList bubbles(const char *name) const
    {
        QStringList texts;
        for (QWidget *w : sheet->findChildren<QWidget *>(name))
            texts << w->accessibleName();
        return texts;
    }
    // Replaces whatever is in the input and clicks the send button. It returns without waiting for
    // the answer, and the input is disabled while one is pending, so wait for thinking() to turn
    // false before asking again.
    void ask(const QString &text)
    {
        input()->setPlainText(text);
        send()->click();
    }

    QWidget window;
    // A QPointer because the sheet deletes itself when closed; tests check isNull() to learn that
    // it has really gone.
    QPointer<QDialog> sheet;
};

// Paints the window first and the sheet over it, both from the top left corner. That gives the
// true picture only because the sheet lies exactly over the window and follows its size.
QImage composite(QWidget &window, QDialog *sheet)
{
    QImage image(window.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, window.grab());
    painter.drawPixmap(0, 0, sheet->grab());
    return image;
}

// saveSnapshot takes a widget, so the finished image is wrapped in a label of the same size.
void saveImage(const QImage &image, const QString &name)
{
    QLabel holder;
    holder.setPixmap(QPixmap::fromImage(image));
    holder.resize(image.size());
    saveSnapshot(&holder, name);
}

QVariantAnimation *animation(QWidget *root, const char *name)
{
    return root->findChild<QVariantAnimation *>(name);
}

// The marks' looping motions run on time lines of their own.
bool running(QWidget *root, const char *name)
{
    // A missing time line counts as not running, so a negative check passes both for a stopped
    // loop and for one that was not created.
    auto *loop = root->findChild<QTimeLine *>(name);
    return loop && loop->state() == QTimeLine::Running;
}

// Delivers the event straight to the widget, even for a point outside it, as happens to a widget
// that holds the mouse during a drag. The left button counts as held for a press and a move, and
// as up for a release.
void sendMouse(QWidget *w, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// Qt Test runs each private slot as a test, except init(), which it calls before every test or
// row, and the _data slots, which supply the rows for the test of the same name.
class TstKorvanExpertUi : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        KorvanExpertContext::resetForTests();
        // Also covers a reduced motion test that stopped at a failed check before its own
        // clean-up, so that later tests still see moving marks.
        qunsetenv(korvanReduceMotionVariable);
    }

    void askSendsCurrentContextAndShowsAnswer();
    void blankQuestionSendsNothing();
    void failuresShowTextKeepQuestionAndLogNoQuestion_data();
    void failuresShowTextKeepQuestionAndLogNoQuestion();
    void closingWhileWaitingDropsTheLateAnswer();
    void closedSheetIgnoresWindowResizes();
    void marksFollowWindowSize_data();
    void marksFollowWindowSize();
    void reducedMotionStopsEveryMark();
    void pressRunsActionOnlyWhenReleasedInside();
    void compactButtonFollowsStylePreference();
    void snapshots_data();
    void snapshots();
};

void TstKorvanExpertUi::askSendsCurrentContextAndShowsAnswer()
{
    FakeService service;
    // The list is used up in order: the first question gets the answer with an accion_ui, the
    // second the plain one.
    service.on("POST", kAyudaConsultar,
               QList<FakeResponse>{FakeResponse::json(200, "{\"mensaje\":\" Abre la pestaña Emitidos. \",\"accion_ui\":"
                                                           "{\"abrir\":\"emitidos\"}}"),
                                   FakeResponse::json(200, "{\"mensaje\":\"Con el botón Reenviar.\"}")});
    // The context translates the module id: fact_ventas goes in and the request below carries
    // fact_facturar with its label and domain. The subpantalla is set after the module, and the
    // request shows both.
    syncKorvanExpertFromModuleId(QStringLiteral("fact_ventas"));
    KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("emitidos"));
    LogCapture log;
    ChatWindow chat(apiFor(service));
    QCOMPARE(chat.bubbles("korvanExpertAssistantBubble"),
             QStringList{"Hola, soy KorvanExpert. Cuéntame tu duda y te guiaré paso a paso."});

    chat.ask(QStringLiteral("  ¿Dónde veo mis facturas?  "));
    // No events are processed between the click and these checks, so the input must be emptied and
    // locked within the click itself, not when the request goes out.
    QCOMPARE(chat.input()->toPlainText(), QString());
    QVERIFY(chat.thinking());
    QVERIFY(!chat.input()->isEnabled());
    QTRY_VERIFY(!chat.thinking());

    const auto sent = service.requestsTo("POST", kAyudaConsultar);
    QCOMPARE(sent.size(), 1);
    // Compares the raw body, so the order of the keys counts as well as their values. The question
    // is trimmed, and historial is empty although the greeting is on screen: the greeting is not
    // part of the conversation that is sent.
    QCOMPARE(QString::fromUtf8(sent[0].body),
             QString("{\"pregunta_usuario\":\"¿Dónde veo mis facturas?\",\"contexto_pantalla\":{"
                     "\"modulo_id\":\"fact_facturar\",\"modulo\":\"fact_facturar\",\"modulo_label\":\"Facturar\","
                     "\"dominio\":\"Facturación\",\"subpantalla\":\"emitidos\",\"pantalla\":\"emitidos\"},"
                     "\"historial\":[]}"));
    QCOMPARE(chat.bubbles("korvanExpertUserBubble"), QStringList{"¿Dónde veo mis facturas?"});
    QCOMPARE(chat.bubbles("korvanExpertAssistantBubble").last(), QStringLiteral("Abre la pestaña Emitidos."));
    QVERIFY(log.lines().contains(QStringLiteral("[KorvanExpert] accion_ui={\"abrir\":\"emitidos\"}")));
    QVERIFY(chat.input()->isEnabled());

    // The next question carries the first turn; Enter in the field sends it too.
    chat.input()->setPlainText(QStringLiteral("¿Y para reenviar?"));
    QTest::keyClick(chat.input(), Qt::Key_Return);
    QTRY_COMPARE(service.requestsTo("POST", kAyudaConsultar).size(), 2);
    QTRY_VERIFY(!chat.thinking());
    // Two entries for one finished turn, the question and then its answer. The new question
    // travels in pregunta_usuario and is not repeated here.
    const QJsonArray historial =
        QJsonDocument::fromJson(service.requests().last().body).object().value("historial").toArray();
    QCOMPARE(historial.size(), 2);
    QCOMPARE(historial[0].toObject().value("role").toString(), QStringLiteral("user"));
    QCOMPARE(historial[1].toObject().value("content").toString(), QStringLiteral("Abre la pestaña Emitidos."));
    // The greeting plus two answers.
    QCOMPARE(chat.bubbles("korvanExpertAssistantBubble").size(), 3);
}

void TstKorvanExpertUi::blankQuestionSendsNothing()
{
    FakeService service;
    service.on("POST", kAyudaConsultar, FakeResponse::json(200, "{\"mensaje\":\"x\"}"));
    ChatWindow chat(apiFor(service));
    chat.ask(QStringLiteral("   \n  "));
    // A request sent by mistake would need some turns of the event loop to reach the service, so
    // the test waits a little before it claims that none came.
    processEventsFor(100);
    QVERIFY(service.requests().isEmpty());
    QVERIFY(chat.bubbles("korvanExpertUserBubble").isEmpty());
    QVERIFY(!chat.thinking());
}

void TstKorvanExpertUi::failuresShowTextKeepQuestionAndLogNoQuestion_data()
{
    QTest::addColumn<int>("status"); // 0: never answers
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    // A 200 status is not enough: an answer without mensaje is handled as a failure, just like an
    // error status.
    QTest::newRow("answer without mensaje") << 200 << QByteArray("{\"accion_ui\":null}")
                                            << "El servidor no devolvió un mensaje"
                                            << "[KorvanExpert] error=Exception: El servidor no devolvió un mensaje";
    QTest::newRow("500") << 500 << QByteArray("{\"error\":\"boom\"}") << "Error HTTP 500"
                         << "[KorvanExpert] error=Exception: Error HTTP 500";
    // Here the two texts differ: the user gets advice on what to check, while the log holds only
    // the kind of error.
    QTest::newRow("time-out") << 0 << QByteArray()
                              << "El servidor tardó demasiado. Verifica Groq o, si usas Ollama, que el servicio esté "
                                 "activo (AI_PROVIDER_FALLBACK=ollama)."
                              << "[KorvanExpert] error=TimeoutException";
}

void TstKorvanExpertUi::failuresShowTextKeepQuestionAndLogNoQuestion()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    FakeService service;
    service.on("POST", kAyudaConsultar, status == 0 ? FakeResponse::never() : FakeResponse::json(status, body));
    LogCapture log;
    // Only the time-out row gets a short limit, so slow machines do not time out the others.
    ChatWindow chat(apiFor(service, status == 0 ? 300ms : 45000ms));
    const QString question = QStringLiteral("mi-pregunta-privada");
    chat.ask(question);
    QTRY_VERIFY(!chat.thinking());

    QCOMPARE(chat.error(), shown);
    // The question stays in the conversation after the failure, so the user can still see what was
    // asked.
    QCOMPARE(chat.bubbles("korvanExpertUserBubble"), QStringList{question});
    QCOMPARE(chat.bubbles("korvanExpertAssistantBubble").size(), 1); // the greeting only
    QVERIFY(chat.input()->isEnabled());
    QVERIFY(log.lines().contains(logged));
    // Checks every captured line, not just the error line, since neither the question nor the
    // token may appear anywhere in the log.
    for (const QString &line : log.lines()) {
        QVERIFY2(!line.contains(question), qPrintable(line));
        QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    // The error stays until the next question is sent.
    service.clearRoutes();
    // The 150 ms delay keeps the request open while the next check runs, which shows that the old
    // error is cleared on sending and not by the answer.
    service.on("POST", kAyudaConsultar, FakeResponse::json(200, "{\"mensaje\":\"ok\"}").after(150));
    chat.ask(QStringLiteral("otra"));
    QCOMPARE(chat.error(), QString());
    QTRY_VERIFY(!chat.thinking());
}

void TstKorvanExpertUi::closingWhileWaitingDropsTheLateAnswer()
{
    FakeService service;
    service.on("POST", kAyudaConsultar, FakeResponse::json(200, "{\"mensaje\":\"tarde\"}").heldBack());
    LogCapture log;
    auto chat = std::make_unique<ChatWindow>(apiFor(service));
    chat->ask(QStringLiteral("hola"));
    // Closing only makes sense once the request has reached the service; before that there would
    // be no late answer to drop.
    QTRY_COMPARE(service.heldCount(), 1);
    FinishedReplies replies(kAyudaConsultar);
    chat->sheet->findChild<QToolButton *>("korvanExpertClose")->click();
    QTRY_VERIFY(chat->sheet.isNull());

    // A second sheet over the same window gives a misdirected answer somewhere to show up. It must
    // hold nothing but its own greeting.
    QPointer<QDialog> again = KorvanExpertSheet::open(&chat->window, apiFor(service));
    // The answer comes only now, after the sheet it was for has gone.
    service.releaseHeld();
    // Waits until the request has finished on the client side. Without this the checks could pass
    // simply because the answer had not arrived yet.
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
    processEventsFor(20);
    QVERIFY(again->findChildren<QWidget *>("korvanExpertUserBubble").isEmpty());
    QCOMPARE(again->findChildren<QWidget *>("korvanExpertAssistantBubble").size(), 1);
    // Closing the sheet in mid-request is not a failure, so it must not be logged as one.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("error=")), qPrintable(line));
    delete again.data();
}

// The sheet follows the window while open; after it closed, a resize reaches
// nothing of it and no watcher of it stays on the window.
void TstKorvanExpertUi::closedSheetIgnoresWindowResizes()
{
    FakeService service;
    QWidget window;
    window.resize(900, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Counted before any sheet exists, so watchers the window may have for other reasons do not
    // disturb the final comparison.
    const qsizetype watchersBefore = window.findChildren<WindowResizeWatcher *>().size();
    for (int round = 0; round < 2; ++round) {
        QPointer<QDialog> sheet = KorvanExpertSheet::open(&window, apiFor(service));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Each round uses another width, 800 and then 820, and the window is at 700 when the
        // second sheet opens, so the width check can only pass if the sheet followed this resize.
        window.resize(800 + 20 * round, 700);
        QTRY_COMPARE(sheet->width(), 800 + 20 * round);
        sheet->findChild<QToolButton *>("korvanExpertClose")->click();
        QTRY_VERIFY(sheet.isNull());
        window.resize(700, 600 + 20 * round);
        QCoreApplication::processEvents();
    }
    QCOMPARE(window.findChildren<WindowResizeWatcher *>().size(), watchersBefore);
}

void TstKorvanExpertUi::marksFollowWindowSize_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("pillHeight");
    QTest::addColumn<int>("chipHeight");
    QTest::addColumn<bool>("sparkleRocks");
    // Heights are the computed values rounded to whole pixels: 32 × 0.9 × 1.22 = 35.136 gives 35,
    // 28.8 gives 29 and 30.6 gives 31. Across the rows the sparkle rocks only where the window is
    // both wide and tall enough: 1000x700 fails on height, 600x800 on width.
    QTest::newRow("1000x800 large") << QSize(1000, 800) << 44 << 35 << true;     // 44.2, 32 × 0.9 × 1.22
    QTest::newRow("1000x700 large, short") << QSize(1000, 700) << 44 << 35 << false;
    QTest::newRow("800x800 regular") << QSize(800, 800) << 44 << 29 << true;      // 28.8
    QTest::newRow("600x800 compact") << QSize(600, 800) << 36 << 31 << false;     // 36.4, 30.6
}

void TstKorvanExpertUi::marksFollowWindowSize()
{
    QFETCH(QSize, window);
    QFETCH(int, pillHeight);
    QFETCH(int, chipHeight);
    QFETCH(bool, sparkleRocks);
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    QWidget *pill = createKorvanExpertFabButton({}, &host);
    QWidget *chip = createKorvanExpertIaChip({}, &host);
    row->addWidget(pill);
    row->addWidget(chip);
    host.resize(window);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QCOMPARE(pill->height(), pillHeight);
    QCOMPARE(chip->height(), chipHeight);
    QVERIFY(pill->width() > pill->height() * 2);
    QCOMPARE(pill->toolTip(), QStringLiteral("Ayuda IA — KorvanExpert"));
    QVERIFY(running(pill, "korvanExpertOrbit"));
    QCOMPARE(running(chip, "korvanExpertSparkle"), sparkleRocks);

    // Narrowing the window past 720 shrinks the pill without rebuilding it.
    host.resize(700, 900);
    QTRY_COMPARE(pill->height(), 36);
}

void TstKorvanExpertUi::reducedMotionStopsEveryMark()
{
    // Set before the marks are built. The window below has the size at which
    // marksFollowWindowSize() expects both the orbit and the sparkle to run, so their standing
    // still is due to this variable.
    qputenv(korvanReduceMotionVariable, "1");
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    QWidget *pill = createKorvanExpertFabButton({}, &host);
    QWidget *chip = createKorvanExpertIaChip({}, &host);
    QWidget *brand = createKorvanExpertSheetBrandIcon(&host);
    row->addWidget(pill);
    row->addWidget(chip);
    row->addWidget(brand);
    host.resize(1000, 800);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(!running(pill, "korvanExpertOrbit"));
    QVERIFY(!running(brand, "korvanExpertOrbit"));
    QVERIFY(!running(chip, "korvanExpertSparkle"));
    qunsetenv(korvanReduceMotionVariable);
}

void TstKorvanExpertUi::pressRunsActionOnlyWhenReleasedInside()
{
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    int presses = 0;
    QWidget *pill = createKorvanExpertFabButton([&presses] { ++presses; }, &host);
    QWidget *chip = createKorvanExpertIaChip([&presses] { ++presses; }, &host);
    row->addWidget(pill);
    row->addWidget(chip);
    host.resize(900, 800);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    for (QWidget *mark : {pill, chip}) {
        presses = 0;
        // The checks read the end value, which is the target of the animation and changes at once,
        // so they need not wait for the motion to play: 0.91 while pressed, 1.0 as soon as the
        // pointer leaves.
        QVariantAnimation *scale = animation(mark, "korvanExpertPressScale");
        const QPoint inside = mark->rect().center();
        sendMouse(mark, QEvent::MouseButtonPress, inside);
        QCOMPARE(scale->endValue().toDouble(), 0.91);
        // 200 pixels below the centre is well outside a mark that is at most 44 pixels high at
        // these sizes.
        sendMouse(mark, QEvent::MouseMove, inside + QPoint(0, 200));
        QCOMPARE(scale->endValue().toDouble(), 1.0);
        sendMouse(mark, QEvent::MouseButtonRelease, inside + QPoint(0, 200));
        QCOMPARE(presses, 0);

        QTest::mouseClick(mark, Qt::LeftButton, {}, inside);
        QCOMPARE(presses, 1);
        // Lets the mark come back to full size, this time by its actual value, before the next one
        // is tried.
        QTRY_COMPARE(scale->currentValue().toDouble(), 1.0);
    }
}

void TstKorvanExpertUi::compactButtonFollowsStylePreference()
{
    TempPreferences prefs;
    // Declared before the host so that it is destroyed after it: the buttons belong to the host
    // through the layout and hold a pointer to this notifier.
    ShellVariantNotifier navigation;
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    auto *first = new KorvanExpertCompactButton(&navigation);
    auto *second = new KorvanExpertCompactButton(&navigation);
    row->addWidget(first);
    row->addWidget(second);
    QCOMPARE(first->currentButton()->objectName(), QStringLiteral("korvanExpertFabButton"));

    runTask(navigation.setKorvanExpertButtonStyle(KorvanExpertButtonStyle::compact));
    QCOMPARE(first->currentButton()->objectName(), QStringLiteral("korvan_expert_ia_chip_compact"));
    QCOMPARE(second->currentButton()->objectName(), QStringLiteral("korvan_expert_ia_chip_compact"));
    // The old look must be deleted, not just hidden, or the buttons would pile up with each change
    // of style.
    QCOMPARE(first->findChildren<QWidget *>("korvanExpertFabButton").size(), 0);

    runTask(navigation.setKorvanExpertButtonStyle(KorvanExpertButtonStyle::pill));
    QCOMPARE(second->currentButton()->objectName(), QStringLiteral("korvanExpertFabButton"));
}

void TstKorvanExpertUi::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("window");
    // The widths lie on both sides of the 720 limit, so the pictures show the compact and the
    // large marks.
    QTest::newRow("light_narrow") << false << QSize(600, 760);
    QTest::newRow("light_wide") << false << QSize(1100, 800);
    QTest::newRow("dark_narrow") << true << QSize(600, 760);
    QTest::newRow("dark_wide") << true << QSize(1100, 800);
}

void TstKorvanExpertUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(QSize, window);
    // Comes before all widgets in the test, so the old theme returns only after they are gone.
    AppliedTheme theme(dark);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    // The two button looks side by side.
    {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->addWidget(createKorvanExpertFabButton({}, &host));
        row->addSpacing(24);
        row->addWidget(createKorvanExpertIaChip({}, &host));
        row->addStretch(1);
        host.resize(window.width(), 90);
        host.setMinimumSize(window.width(), 90);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        saveSnapshot(&host, QStringLiteral("korvan_expert_buttons_") + tag);
    }

    // The chat after an answer and a failed question.
    FakeService service;
    service.on("POST", kAyudaConsultar,
               QList<FakeResponse>{
                   FakeResponse::json(200, "{\"mensaje\":\"En Facturar, pestaña Emitidos, elige el comprobante y "
                                           "pulsa Descargar. Si no aparece, revisa el filtro del mes.\"}"),
                   FakeResponse::json(503, "{}")});
    syncKorvanExpertFromModuleId(QStringLiteral("fact_facturar"));
    ChatWindow chat(apiFor(service), window);
    chat.ask(QStringLiteral("¿Cómo descargo el PDF de una factura?"));
    QTRY_VERIFY(!chat.thinking());
    chat.ask(QStringLiteral("¿Y el XML?"));
    QTRY_VERIFY(!chat.thinking());
    // A draft in the input does not remove the error of the failed question, so the picture shows
    // both.
    chat.input()->setPlainText(QStringLiteral("Una duda más"));
    processEventsFor(350);
    // Guards the picture: without the error on screen it would not show the state it is meant for.
    QVERIFY(!chat.error().isEmpty());
    saveImage(composite(chat.window, chat.sheet), QStringLiteral("korvan_expert_sheet_") + tag);
}

KORVAN_UI_TEST_MAIN(TstKorvanExpertUi)

} // namespace tst_korvan_expert_ui

#include "tst_korvan_expert_ui.moc"
