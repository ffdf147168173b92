/*
 * Exercises the confirmation panel that a service sheet shows for an attached file, and the
 * floating ticket preview such a panel can open. A test builds a panel with in-memory bytes or a
 * path, starts its coroutines through runTask, then calls settle() so that deferred widget
 * insertions and deletions have happened before it checks. The floating window and its host are
 * static state of InlineConfirmPanel, so two panels compete for them, and cleanup() clears them
 * between tests. Tests that need a real sheet take it from Fixture and wait for the detail before
 * adding a panel; the rest use a plain 1280 × 800 window, against which the expected positions are
 * worked out.
 */
#include "features/modules/servicios/ui/servicio_sheet_float_preview.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_extraction_summary.h"
#include "core/async/async_result.h"
#include "sample_files.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tst_servicio_sheet_inline_confirm {

using namespace test_support;
using namespace servicio_sheet_test;

namespace {

// One flat colour fills the whole picture, so a test can tell which file is on show from a single
// pixel. The size is the same unless the caller changes it, which keeps pictures of different
// colours comparable.
QByteArray pngBytes(QColor color, QSize size = QSize(60, 90))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return pngOf(image);
}

// A real one-page drawing rather than a bare header, so the renderer has something to succeed on;
// the rows that must fail pass text that merely starts like a PDF.
QByteArray pdfBytes()
{
    return pdfDrawn([](QPainter &p) {
        p.fillRect(QRect(20, 20, 200, 100), Qt::darkBlue);
        p.drawText(QPoint(40, 200), QStringLiteral("TICKET 123"));
    });
}

// Searches all descendants and drops the hidden ones. To prove that a preview was deleted and not
// just hidden, the tests count findChildren directly instead.
QList<TicketInlineFloatPreview *> visibleFloats(QWidget *window)
{
    QList<TicketInlineFloatPreview *> out;
    for (TicketInlineFloatPreview *f : window->findChildren<TicketInlineFloatPreview *>())
        if (f->isVisible())
            out << f;
    return out;
}

// DeferredDelete events are sent explicitly because processEvents() alone does not deliver them
// when no outer event loop is running. Handling one round may post further events, hence the three
// passes. Call it after a toggle or a close and before looking at the widget tree.
void settle()
{
    // Deferred insertions and deletions.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Plays a whole drag with synchronous events, so the caller can read the new position as soon as
// this returns. The global start point is taken once, before the press: the bar may move under the
// pointer, and recomputing it later would change the distance dragged.
void dragTitleBar(TicketInlineFloatPreview *f, QPoint by)
{
    QWidget *bar = f->titleBar();
    const QPoint local(40, 10);
    const QPoint global = bar->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // A move is caused by no button, so that argument is NoButton, while the held left button goes
    // in the next one. On release it is the reverse: the left button is the cause and none remains
    // held.
    QMouseEvent move(QEvent::MouseMove, local + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + by, global + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

// Leaving out the path gives nullopt, which is not the same as an empty string. Tests pass empty
// bytes with a path to make the panel go to the disk.
InlineFilePreview preview(const QString &name, const QByteArray &bytes, std::optional<QString> path = std::nullopt)
{
    InlineFilePreview p;
    p.fileName = name;
    p.bytes = bytes;
    p.path = path;
    return p;
}

// Counts the run before it suspends, so a test can see that the action has started while the gate
// is still closed. Both parameters are taken by value and therefore live in the coroutine frame
// after the lambda that started it has returned.
QCoro::Task<void> gatedAction(std::shared_ptr<int> runs, AsyncResult<bool> gate)
{
    ++*runs;
    co_await gate;
}

// The co_return is never reached but must stay: it makes this function a coroutine, so the
// exception is kept in the task and surfaces where it is awaited. Without it the throw would leave
// the call itself.
QCoro::Task<void> failingAction()
{
    throw AppException(QStringLiteral("no se pudo"));
    co_return;
}

// Finishes without suspending, so the count has changed by the time the call returns.
QCoro::Task<void> countedAction(std::shared_ptr<int> runs)
{
    ++*runs;
    co_return;
}

// Looks through every widget of the application, not just the sheet's children, so it finds the
// route wherever it is parented. A route that is hidden but not yet deleted counts as closed.
bool pdfRouteOpen()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("pdfPreviewRoute") && w->isVisible())
            return true;
    return false;
}

// A panel inside the sheet, as the stage tabs hold it.
InlineConfirmPanel *panelIn(ServicioSheet *sheet, InlineConfirmMode mode, std::optional<InlineFilePreview> file,
                            QJsonObject extra = {}, std::function<void()> onCancel = {},
                            InlineConfirmPanel::Action onConfirmed = {})
{
    auto *panel = new InlineConfirmPanel(mode, GuiaExtracted(), std::move(extra), std::move(file),
                                         std::move(onCancel), std::move(onConfirmed), sheet);
    panel->setGeometry(sheet->rect());
    panel->setAutoFillBackground(true);
    panel->show();
    panel->raise();
    return panel;
}

} // namespace

// Slots ending in _data fill the rows for the slot of the same name, which then runs once per row.
// Q_OBJECT in a .cpp file is why the generated .moc file is included at the end.
class TstServicioSheetInlineConfirm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also when a check has
    // failed and returned early. A preview left open would otherwise still be registered as the
    // current one when the next test starts.
    void cleanup()
    {
        InlineConfirmPanel::dismissTicketFloatOverlay();
        settle();
    }

    // The limits follow from the rows: on 1280 × 800 the largest x is 932, which is 1280 - 348,
    // and the largest y is 392, which is 800 - 408. The smallest value on either axis is 8.
    void clampKeepsTheWindowInside_data()
    {
        QTest::addColumn<QPoint>("asked");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize desk(1280, 800);
        // The default spot lies inside the limits, 924 against 932, so clamping must return it
        // unchanged.
        QTest::newRow("default spot") << ticket_float::defaultPosition(desk) << desk << QPoint(924, 72);
        QTest::newRow("far right") << QPoint(5000, 100) << desk << QPoint(932, 100);
        QTest::newRow("far down") << QPoint(100, 5000) << desk << QPoint(100, 392);
        QTest::newRow("above and left") << QPoint(-50, -20) << desk << QPoint(8, 8);
        // Here the largest x would be 350 - 348 = 2, below the minimum of 8. The minimum wins, so
        // the left edge stays reachable and the right side may run off the screen; y = 50 is
        // within its range and is kept.
        QTest::newRow("narrower than 356") << QPoint(200, 50) << QSize(350, 800) << QPoint(8, 50);
        QTest::newRow("too small") << QPoint(100, 100) << QSize(200, 200) << QPoint(8, 8);
    }
    void clampKeepsTheWindowInside()
    {
        QFETCH(QPoint, asked);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(ticket_float::clampPosition(asked, screen), expected);
    }

    // Each step is 0.5 from a start of 1.0, so click n gives 1.0 + 0.5 n and the 14th, index 13,
    // reaches 8.0. The two further clicks must leave it there.
    void zoomStepsBetweenHalfAndEight()
    {
        QWidget host;
        host.resize(600, 600);
        // The scale lives outside the preview, which only receives a pointer, so this object must
        // be declared before the preview and outlive it.
        TicketFloatTransform transform;
        TicketInlineFloatPreview f(pngBytes(Qt::red), std::nullopt, &transform, {}, {}, &host);
        QList<double> seen;
        for (int i = 0; i < 16; ++i) {
            f.button(QStringLiteral("Ampliar"))->click();
            seen << transform.scale();
        }
        QCOMPARE(seen.first(), 1.5);
        QCOMPARE(seen.at(1), 2.0);
        QCOMPARE(seen.at(13), 8.0);
        QCOMPARE(seen.last(), 8.0);
        // The stored scale and the matrix that the view really applies are separate values; this
        // checks that the second follows the first.
        QCOMPARE(f.view()->transform().m11(), 8.0);
        // Going from 8.0 down to 0.5 takes 15 clicks, so the last five press against the lower
        // limit.
        for (int i = 0; i < 20; ++i)
            f.button(QStringLiteral("Reducir"))->click();
        QCOMPARE(transform.scale(), 0.5);
        f.button(QStringLiteral("Ajustar"))->click();
        QCOMPARE(transform.scale(), 1.0);
        QCOMPARE(f.bodyState(), QStringLiteral("imagen"));
    }

    void onePreviewInTheProgram()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        // The panels are declared after their parent window, so they are destroyed first and leave
        // its child list. In the opposite order the window would try to delete objects that live
        // on the stack.
        InlineConfirmPanel a(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("a.png", pngBytes(Qt::red)), {},
                             {}, &window);
        InlineConfirmPanel b(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("b.png", pngBytes(Qt::blue)), {},
                             {}, &window);
        runTask(a.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QCOMPARE(visibleFloats(&window).size(), 1);
        QCOMPARE(InlineConfirmPanel::ticketFloatHost(), &a);
        // Closed sheet's panel: the window opens at its default spot on 1280 × 800.
        QCOMPARE(visibleFloats(&window).first()->pos(), QPoint(924, 72));

        runTask(b.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QCOMPARE(visibleFloats(&window).size(), 1);
        // Counts hidden previews as well, which shows that opening the one for b deleted the one
        // for a rather than covering or hiding it.
        QCOMPARE(window.findChildren<TicketInlineFloatPreview *>().size(), 1);
        QCOMPARE(InlineConfirmPanel::ticketFloatHost(), &b);

        // The call is static and names no panel, yet b must also learn that its preview is closed,
        // so its own open flag is checked besides the shared host and entry.
        InlineConfirmPanel::dismissTicketFloatOverlay();
        settle();
        QVERIFY(visibleFloats(&window).isEmpty());
        QVERIFY(!b.ticketFloatOpen());
        QVERIFY(!InlineConfirmPanel::ticketFloatHost());
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
    }

    void quickOpenCloseLeavesNone()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.png", pngBytes(Qt::red)),
                                 {}, {}, &window);
        // Two taps before the next frame: the pending insertion is cancelled.
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        // Both taps are counted although no window ever appeared. A request that finds nothing to
        // show leaves the counter at 0, as the test with the missing path checks.
        QCOMPARE(panel.ticketFloatSeq(), 2);
        settle();
        QVERIFY(window.findChildren<TicketInlineFloatPreview *>().isEmpty());
        QVERIFY(!panel.ticketFloatOpen());
        QVERIFY(!InlineConfirmPanel::ticketFloatHost());
    }

    void dragIsClampedAndReopeningResetsZoom()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.png", pngBytes(Qt::red)),
                                 {}, {}, &window);
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        TicketInlineFloatPreview *f = InlineConfirmPanel::ticketFloatEntry();
        QVERIFY(f);
        // Starting from (924, 72), the drag asks for x = 2924 and is held at 932. The next one
        // starts from that clamped place, asks for y = 2072 and is held at 392.
        dragTitleBar(f, QPoint(2000, 0));
        QCOMPARE(f->pos(), QPoint(932, 72));
        dragTitleBar(f, QPoint(0, 2000));
        QCOMPARE(f->pos(), QPoint(932, 392));
        // The panel keeps the position itself and must hold the clamped value, not the one the
        // pointer asked for.
        QCOMPARE(panel.ticketFloatPosition(), QPoint(932, 392));

        f->zoomIn();
        QCOMPARE(panel.ticketFloatTransform()->scale(), 1.5);
        // Closing deletes the preview once events are processed, so f must not be used after the
        // settle() below. The transform belongs to the panel and can still be read.
        f->button(QStringLiteral("Cerrar"))->click();
        settle();
        QVERIFY(!panel.ticketFloatOpen());
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QCOMPARE(panel.ticketFloatTransform()->scale(), 1.0);
    }

    void pdfTicketRendersOncePerOpening_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("error");
        QTest::newRow("renders") << pdfBytes() << "pdf" << QString();
        QTest::newRow("cannot render") << QByteArray("%PDF-1.4 not really a pdf") << "error"
                                       << "No se pudo renderizar el PDF.";
    }
    void pdfTicketRendersOncePerOpening()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, state);
        QFETCH(QString, error);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.pdf", bytes), {}, {},
                                 &window);
        runTask(panel.toggleTicketFloatPreview(std::nullopt, true));
        settle();
        TicketInlineFloatPreview *f = InlineConfirmPanel::ticketFloatEntry();
        QVERIFY(f);
        // Rendering may already have ended during settle(), in which case waiting for the signal
        // would run into the timeout. No events are processed between this check and the creation
        // of the spy, so a render still under way cannot finish unnoticed.
        if (f->loadingPdf()) {
            QCOMPARE(f->bodyState(), QStringLiteral("cargando"));
            QSignalSpy done(f, &TicketInlineFloatPreview::pdfRenderFinished);
            QVERIFY(done.wait(10000));
        }
        QCOMPARE(f->bodyState(), state);
        QCOMPARE(f->pdfError().value_or(QString()), error);
        // A drag rebuilds the entry, not the page.
        QSignalSpy again(f, &TicketInlineFloatPreview::pdfRenderFinished);
        // A small drag that stays within the limits, from (924, 72) to (894, 82). The same entry
        // pointer, the same state and no second finished signal together show that moving the
        // window does not start another render.
        dragTitleBar(f, QPoint(-30, 10));
        QCOMPARE(InlineConfirmPanel::ticketFloatEntry(), f);
        QCOMPARE(f->bodyState(), state);
        QCOMPARE(again.count(), 0);
        if (state == QLatin1String("pdf"))
            saveSnapshot(&window, QStringLiteral("servicio_ticket_float_preview_pdf"));
    }

    void imageKnownOnlyByAMissingPathOpensNothing()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {},
                                 preview("t.png", {}, QStringLiteral("/nonexistent/dir/t.png")), {}, {}, &window);
        settle();
        QVERIFY(!panel.resolvedTicketImagePreviewBytes());
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QVERIFY(!panel.ticketFloatOpen());
        // Refused before anything is scheduled: with no readable bytes the toggle does not even
        // advance the counter.
        QCOMPARE(panel.ticketFloatSeq(), 0);
        QVERIFY(window.findChildren<TicketInlineFloatPreview *>().isEmpty());
    }

    void anotherFileOfTheSameLengthRefreshesThePreview()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        const QByteArray red = pngBytes(Qt::red);
        const QByteArray blue = pngBytes(Qt::blue);
        // A precondition of the test, not a check of the panel: with equal lengths and different
        // contents, a comparison by size alone would miss the change and leave the red picture on
        // screen.
        QCOMPARE(red.size(), blue.size());
        QVERIFY(red != blue);
        InlineConfirmPanel panel(InlineConfirmMode::ticket, GuiaExtracted(), {}, preview("t.png", red), {}, {},
                                 &window);
        runTask(panel.toggleTicketFloatPreview(std::nullopt, false));
        settle();
        // The file is swapped while the window is open and nothing is settled afterwards, so the
        // new bytes must reach the preview within this call.
        panel.setFilePreview(preview("t.png", blue));
        QCOMPARE(panel.ticketImageBytes().value_or(QByteArray()), blue);
        TicketInlineFloatPreview *f = InlineConfirmPanel::ticketFloatEntry();
        QVERIFY(f);
        const QImage shown = f->grab().toImage();
        // Samples slightly below the middle of the window, inside the picture. The colour limits
        // are loose, so smoothing or scaling does not fail the check, while red cannot pass as
        // blue.
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2 + 20);
        QVERIFY2(centre.blue() > 200 && centre.red() < 50, qPrintable(centre.name()));
        // The very same bytes again change nothing.
        panel.setFilePreview(preview("t.png", blue));
        QCOMPARE(panel.ticketImageBytes().value_or(QByteArray()), blue);
        saveSnapshot(&window, QStringLiteral("servicio_ticket_float_preview_image"));
    }

    void continuarRunsTheFormsActionOnce()
    {
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        // The counters are shared pointers copied into the callbacks, so they stay valid whenever
        // the panel or a suspended coroutine lets go of them.
        auto confirmed = std::make_shared<int>(0);
        auto runs = std::make_shared<int>(0);
        AsyncResult<bool> gate;
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::ticket, preview("t.png", pngBytes(Qt::red)), {},
                                            {}, [confirmed] { return countedAction(confirmed); });
        // The builder supplies the two things that confirming needs, the permission and the
        // action. Its lambda holds a copy of the gate, and setting the test's own copy later
        // releases the action, so the copies stand for one result.
        panel->setFormBuilder([runs, gate](InlineConfirmPanel &p, QWidget *) {
            p.setPuedeConfirmar(true);
            p.setAccionConfirmar([runs, gate] { return gatedAction(runs, gate); });
        });
        runTask(panel->toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QVERIFY(InlineConfirmPanel::ticketFloatEntry());
        panel->continuarButton()->click();
        QVERIFY(panel->confirmando());
        QVERIFY(!panel->continuarButton()->isEnabled());
        // A second request made while the first is waiting at the gate. It must return at once
        // without starting the action again, so the count stays at 1.
        runTask(panel->continuar());
        QCOMPARE(*runs, 1);
        // The spy has to exist before the gate opens, or the signal could be emitted with nobody
        // counting it.
        QSignalSpy finished(panel, &InlineConfirmPanel::confirmFinished);
        gate.setValue(true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(*runs, 1);
        // The panel's own callback runs after the form's action has succeeded, and once only; with
        // a failing action it is not called at all.
        QCOMPARE(*confirmed, 1);
        QVERIFY(!panel->confirmando());
        QVERIFY(panel->continuarButton()->isEnabled());
        settle();
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
        QVERIFY(!panel->ticketFloatOpen());
    }

    void continuarWithAnIncompleteFormRunsNothing()
    {
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        auto confirmed = std::make_shared<int>(0);
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::remitente, std::nullopt, {}, {},
                                            [confirmed] { return countedAction(confirmed); });
        // Until the forms come, the slot sets nothing: "Continuar" only asks for the required fields.
        QVERIFY(!panel->mostrarRequeridos());
        runTask(panel->continuar());
        QVERIFY(panel->mostrarRequeridos());
        QCOMPARE(*confirmed, 0);
        QVERIFY(!panel->confirmando());
        // A build resets the contract: an action set once does not survive the next build.
        auto runs = std::make_shared<int>(0);
        panel->setAccionConfirmar([runs] { return countedAction(runs); });
        panel->setPuedeConfirmar(true);
        // With no form builder set, nothing supplies the permission or the action again after
        // this, so continuar() has nothing to run.
        panel->rebuild();
        runTask(panel->continuar());
        QCOMPARE(*runs, 0);
        // A panel built without a file has no thumbnail and returns null here, so code that
        // handles both cases must test the pointer before using it.
        QVERIFY(!panel->thumbnail());
    }

    void aFailingActionLeavesTheButtonUsable()
    {
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        auto confirmed = std::make_shared<int>(0);
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::ticket, preview("t.png", pngBytes(Qt::red)), {},
                                            {}, [confirmed] { return countedAction(confirmed); });
        panel->setFormBuilder([](InlineConfirmPanel &p, QWidget *) {
            p.setPuedeConfirmar(true);
            p.setAccionConfirmar([] { return failingAction(); });
        });
        runTask(panel->toggleTicketFloatPreview(std::nullopt, false));
        settle();
        runTask(panel->continuar());
        QCOMPARE(*confirmed, 0);
        QVERIFY(!panel->confirmando());
        QVERIFY(panel->continuarButton()->isEnabled());
        settle();
        // The preview is closed although the action failed, and the failure is not stored as an
        // error of the sheet, as the next check shows.
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
        QVERIFY(!sheet->error());
    }

    void cancelClosesTheFloatingPreviewFirst()
    {
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        auto seen = std::make_shared<QStringList>();
        // The cancel callback records whether a preview is still registered at the moment it is
        // called. Checking afterwards could not tell whether the preview was closed before or
        // after the callback.
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::ticket, preview("t.png", pngBytes(Qt::red)), {},
                                            [seen] {
                                                seen->append(InlineConfirmPanel::ticketFloatHost()
                                                                 ? QStringLiteral("abierta")
                                                                 : QStringLiteral("cerrada"));
                                            });
        runTask(panel->toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QVERIFY(panel->ticketFloatOpen());
        auto *quitar = panel->thumbnail()->findChild<QToolButton *>(QStringLiteral("quitarAdjunto"));
        QVERIFY(quitar);
        QCOMPARE(quitar->toolTip(), QStringLiteral("Quitar adjunto"));
        quitar->click();
        QTRY_COMPARE_WITH_TIMEOUT(seen->size(), 1, 5000);
        QCOMPARE(seen->first(), QStringLiteral("cerrada"));
        QVERIFY(!panel->ticketFloatOpen());
    }

    void tabChangeRemovesTheFloatingWindow()
    {
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::ticket, preview("t.png", pngBytes(Qt::red)));
        runTask(panel->toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QVERIFY(InlineConfirmPanel::ticketFloatEntry());
        // Picks whichever of the first two tabs is not current, so the call is a real change
        // whatever tab the sheet opened on. The panel is a direct child of the sheet and can still
        // be asked for its state afterwards.
        sheet->goToTab(sheet->currentTab() == 0 ? 1 : 0);
        settle();
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
        QVERIFY(!panel->ticketFloatOpen());
    }

    void leavingTheTreeTakesTheWindowAway()
    {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        auto *panel = new InlineConfirmPanel(InlineConfirmMode::ticket, GuiaExtracted(), {},
                                             preview("t.png", pngBytes(Qt::red)), {}, {}, &window);
        runTask(panel->toggleTicketFloatPreview(std::nullopt, false));
        settle();
        QVERIFY(InlineConfirmPanel::ticketFloatEntry());
        // Taking the parent away also ends the window's ownership, which is why the panel was made
        // with new and is deleted by hand below.
        panel->setParent(nullptr);
        settle();
        QVERIFY(!panel->ticketFloatOpen());
        QVERIFY(window.findChildren<TicketInlineFloatPreview *>().isEmpty());
        delete panel;
        // Dismissing after the host has been deleted must be harmless, so the static host pointer
        // may not still refer to the dead panel.
        InlineConfirmPanel::dismissTicketFloatOverlay();
        QVERIFY(!InlineConfirmPanel::ticketFloatHost());
    }

    // A ticket counts as read if at least one value is usable: \" 77 \" has text once trimmed, and
    // the number 40 is enough without a ticket number. Blanks and null count as missing, so the
    // last row asks the user to fill in the data. The mode travels as an int and is cast back in
    // the test.
    void headerTitleFollowsTheDocument_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("title");
        QTest::newRow("shipper") << int(InlineConfirmMode::remitente) << QByteArray("{}") << "Confirmar datos";
        QTest::newRow("carrier") << int(InlineConfirmMode::transportista) << QByteArray("{}")
                                 << "Datos extraídos de la guía";
        QTest::newRow("ticket with number") << int(InlineConfirmMode::ticket)
                                            << QByteArray("{\"numero_ticket_peso\":\" 77 \"}")
                                            << "Datos extraídos del ticket";
        QTest::newRow("ticket with bags only") << int(InlineConfirmMode::ticket)
                                               << QByteArray("{\"cantidad_bolsas_ticket\":40}")
                                               << "Datos extraídos del ticket";
        QTest::newRow("ticket blank") << int(InlineConfirmMode::ticket)
                                      << QByteArray("{\"numero_ticket_peso\":\"  \",\"peso_ticket\":null}")
                                      << "Completa los datos del ticket";
    }
    void headerTitleFollowsTheDocument()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, extra);
        QFETCH(QString, title);
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        // A new service has no ticket date, so only the extraction decides.
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode(mode), std::nullopt,
                                            QJsonDocument::fromJson(extra).object());
        QCOMPARE(panel->headerTitle(), title);
    }

    void thumbnailShowsWhatTheFileIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("content");
        QTest::newRow("image") << "g.png" << pngBytes(Qt::green) << QString() << "imagen";
        QTest::newRow("image by missing path") << "g.jpg" << QByteArray() << "/nonexistent/g.jpg" << "cargando";
        const QString onDisk = QDir::temp().filePath(QStringLiteral("korvan_inline_confirm_guia.png"));
        // The file is written while the rows are being built, before the first of them runs, and
        // closed at once so that its content is on disk when the panel reads it. Later runs
        // overwrite it.
        QFile file(onDisk);
        if (file.open(QIODevice::WriteOnly))
            file.write(pngBytes(Qt::yellow));
        file.close();
        QTest::newRow("image by path") << "g.png" << QByteArray() << onDisk << "imagen";
        QTest::newRow("pdf") << "g.pdf" << pdfBytes() << QString() << "pdf";
        QTest::newRow("pdf that cannot render") << "g.pdf" << QByteArray("%PDF-1.4 roto") << QString() << "pdf_icono";
        QTest::newRow("other") << "g.txt" << QByteArray("hola") << QString() << "archivo";
    }
    void thumbnailShowsWhatTheFileIs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, path);
        QFETCH(QString, content);
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        // The table uses an empty string for no path; it is turned into nullopt here so the panel
        // does not take it for a file name.
        InlineConfirmPanel *panel = panelIn(
            sheet, InlineConfirmMode::remitente,
            preview(name, bytes, path.isEmpty() ? std::nullopt : std::optional<QString>(path)));
        QCOMPARE(panel->thumbnail()->size(), QSize(120, 160));
        // A PDF thumbnail is rendered in the background and its content is final only when this is
        // no longer pending. For a PDF that cannot be rendered, the final content is the icon.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->pdfThumbPending(), 10000);
        settle();
        QTRY_COMPARE_WITH_TIMEOUT(panel->thumbnailContent(), content, 10000);
        // A guide whose file is neither a readable picture nor a PDF opens nothing.
        if (content == QLatin1String("cargando") || content == QLatin1String("archivo")) {
            QTest::mouseClick(panel->thumbnail(), Qt::LeftButton);
            settle();
            QCOMPARE(sheet->inlinePreviewDialogsAbiertos(), 0);
        }
    }

    void guidePdfOpensTheCountedDialog()
    {
        // The theme is set before the sheet is built, so the snapshot does not depend on what an
        // earlier test left active.
        useTheme(false);
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::transportista, preview("g.pdf", pdfBytes()));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->pdfThumbPending(), 10000);
        QVERIFY(panel->summarySlot()->findChild<ServicioExtractedSummaryView *>());
        saveSnapshot(panel, QStringLiteral("servicio_inline_confirm_guia"));
        QTest::mouseClick(panel->thumbnail(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->inlinePreviewDialogsAbiertos(), 1, 5000);
        QVERIFY(!InlineConfirmPanel::ticketFloatEntry());
        // The count drops to 0 at once, while the dialog itself may take longer to disappear. When
        // it does end, its own closing must not subtract a second time.
        sheet->popInlinePreviewDialogIfOpen();
        QCOMPARE(sheet->inlinePreviewDialogsAbiertos(), 0);
        settle();
        // The dialog's own end does not take the count below 0.
        QTRY_VERIFY_WITH_TIMEOUT(!pdfRouteOpen(), 5000);
        QCOMPARE(sheet->inlinePreviewDialogsAbiertos(), 0);
        // Null dialogs are counted too, which makes the upper limit easy to reach: 120 calls from
        // 0 stop at 99.
        for (int i = 0; i < 120; ++i)
            sheet->trackInlinePreviewDialog(nullptr);
        QCOMPARE(sheet->inlinePreviewDialogsAbiertos(), 99);
    }

    void guideImageOpensTheImageDialog()
    {
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::remitente, preview("g.png", pngBytes(Qt::red)));
        QTest::mouseClick(panel->thumbnail(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->inlinePreviewDialogsAbiertos(), 1, 5000);
        auto *dialog = sheet->window()->findChild<ImagePreviewDialog *>();
        QVERIFY(dialog);
        // The dialog may be deleted while it closes, so a guarded pointer is used: both a null
        // pointer and a hidden dialog mean that it is gone.
        const QPointer<ImagePreviewDialog> guard(dialog);
        // Cancelling the panel also takes down the open image dialog, and the count is back at 0
        // before the dialog has finished closing.
        panel->handleInlineCancel();
        QCOMPARE(sheet->inlinePreviewDialogsAbiertos(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull() || !guard->isVisible(), 5000);
        settle();
        QCOMPARE(sheet->inlinePreviewDialogsAbiertos(), 0);
    }

    void ticketPanelSnapshot()
    {
        useTheme(false);
        Fixture f;
        ServicioSheet *sheet = f.open(std::nullopt);
        f.waitDetail();
        InlineConfirmPanel *panel = panelIn(sheet, InlineConfirmMode::ticket, preview("t.png", pngBytes(Qt::darkCyan)),
                                            QJsonDocument::fromJson("{\"numero_ticket_peso\":\"55\"}").object());
        // Tickets get a larger thumbnail than guides, 165 × 220 against 120 × 160, both in the
        // ratio 3:4.
        QCOMPARE(panel->thumbnail()->size(), QSize(165, 220));
        runTask(panel->toggleTicketFloatPreview(std::nullopt, false));
        settle();
        // Captures the whole window instead of the panel, because the floating preview is placed
        // in the window's area and would be missing from a picture of the panel alone.
        saveSnapshot(sheet->window(), QStringLiteral("servicio_inline_confirm_ticket"));
        QVERIFY(InlineConfirmPanel::ticketFloatEntry());
    }
};

KORVAN_UI_TEST_MAIN(TstServicioSheetInlineConfirm)

} // namespace tst_servicio_sheet_inline_confirm

#include "tst_servicio_sheet_inline_confirm.moc"
