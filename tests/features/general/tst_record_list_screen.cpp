/*
 * Checks the behaviour a list screen inherits: which page it shows, when it swaps its two views,
 * and when it reloads by itself. A probe subclass answers the base class from plain fields that
 * the tests set, and logs the reloads asked. A reload leaves the probe loading until the test ends
 * it, so a test that shows the screen waits for the first reload and ends it before looking at the
 * rows. The self-refresh test moves time by hand through a manual clock. A last test saves
 * pictures in both themes when a directory is set.
 */
#include "core/time/clock.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "features/general/ui/record_list_screen.h"

#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

namespace tst_record_list_screen {

namespace {

// A list screen over a string list: the test sets the loading mark, the
// error and the search, and sees each reload asked.
class ProbeScreen final : public RecordListScreen
{
public:
    explicit ProbeScreen(ErrorRows onError = ErrorRows::replaced, QWidget *parent = nullptr)
        : RecordListScreen(parent)
    {
        setErrorRows(onError);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(createSearchBar(QStringLiteral("Buscar…"), QStringLiteral("Buscar por nombre…"), this));
        column->addWidget(listArea(), 1);
        StatePages pages;
        pages.errorText = new QLabel;
        pages.retry = new QPushButton(QStringLiteral("Reintentar"));
        pages.error = statePage({pages.errorText, pages.retry}, {8});
        pages.emptyTitle = new QLabel;
        pages.emptyBody = new QLabel;
        pages.empty = statePage({pages.emptyTitle, pages.emptyBody}, {8});
        setStatePages(pages);
        errorPage = pages.error;
        emptyPage = pages.empty;
        list = new QListView;
        list->setModel(&rows);
        setListView(list, &rows);
        cards = new QListView;
        cards->setModel(&rows);
        setSecondView(cards);
    }

    // What a controller's change notification does.
    void notify()
    {
        updateListState();
        requestSelfRefresh(false);
    }
    void endLoad(const QStringList &loaded)
    {
        // Rows and mark change before the notification, so the state worked out from it already
        // sees the finished load.
        rows.setStringList(loaded);
        loading = false;
        notify();
    }

    using RecordListScreen::setCoveredBySheet;
    using RecordListScreen::setSecondViewBelowWidth;
    using RecordListScreen::setShowingSecondView;
    using RecordListScreen::updateListState;

    QStringListModel rows;
    bool loading = false;
    std::optional<QString> error;
    QString search;
    // Each reload asked, forced or not.
    QList<bool> reloads;
    QWidget *errorPage = nullptr;
    QWidget *emptyPage = nullptr;
    QListView *list = nullptr;
    QListView *cards = nullptr;

protected:
    bool listLoading() const override { return loading; }
    std::optional<QString> listError() const override { return error; }
    QString listSearch() const override { return search; }
    void setListSearch(const QString &text) override
    {
        search = text;
        notify();
    }
    // Begins a load that nothing here ends: a test must call endLoad() or clear loading. The mark
    // is set before notify(), which goes back into the base class, so listLoading() already
    // answers true there.
    void reloadList(bool force) override
    {
        reloads << force;
        loading = true;
        error.reset();
        notify();
    }
    // The body is left unset without a search, and states() expects the body label to be hidden
    // then.
    EmptyState emptyState(bool searching) const override
    {
        if (searching)
            return {QStringLiteral("Sin resultados"), QStringLiteral("Prueba con otros términos")};
        return {QStringLiteral("Sin registros"), std::nullopt};
    }
};

// The application clock is a manual one while this lives.
struct ClockFixture
{
    // The application clock points at the member, so the destructor lets go of it before the
    // member dies. Copying is deleted because the end of a copy would clear the clock under the
    // one still living. Declare the fixture before the screen, so that it outlives it.
    ClockFixture() { setAppClock(&clock); }
    ~ClockFixture() { setAppClock(nullptr); }
    ClockFixture(const ClockFixture &) = delete;
    ClockFixture &operator=(const ClockFixture &) = delete;
    ManualClock clock;
};

// The events queued now, the zero-delay check among them.
void processPending()
{
    // One pass may queue more work, such as a zero-delay timer started by a handler, so several
    // passes are made. Five is a fixed bound, not a wait until the queue is empty.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

using test_support::useTheme;

class TstRecordListScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each data row too, so a row starts in the light theme whatever ran
    // before it.
    void init() { useTheme(false); }
    void states_data();
    void states();
    void secondView_data();
    void secondView();
    void selfRefresh_data();
    void selfRefresh();
    void snapshots();
};

void TstRecordListScreen::states_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("keepRows");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("page"); // spinner, error, empty, list
    QTest::addColumn<QString>("text"); // the error or the empty title
    using S = RecordListScreen::ListState;
    const QStringList two{"Alfa", "Beta"};
    QTest::newRow("first load") << QStringList() << true << QString() << QString() << false << int(S::loading)
                                << "spinner" << QString();
    // Loading wins over rows already there: the spinner takes their place.
    QTest::newRow("reload over rows") << two << true << QString() << QString() << false << int(S::loading) << "spinner"
                                      << QString();
    QTest::newRow("error replaces the rows") << two << false << "caído" << QString() << false << int(S::error) << "error"
                                             << "caído";
    // The state is still error although the page is the list: the rows stay and the message moves
    // to the banner.
    QTest::newRow("error over kept rows") << two << false << "caído" << QString() << true << int(S::error) << "list"
                                          << "caído";
    // With nothing to keep, the error takes the whole page even under ErrorRows::kept.
    QTest::newRow("error with no rows to keep") << QStringList() << false << "caído" << QString() << true << int(S::error)
                                                << "error" << "caído";
    QTest::newRow("empty") << QStringList() << false << QString() << QString() << false << int(S::empty) << "empty"
                           << "Sin registros";
    QTest::newRow("empty while searching") << QStringList() << false << QString() << "zzz" << false << int(S::empty)
                                           << "empty" << "Sin resultados";
    // The search text is not trimmed: two blanks count as a search that found nothing.
    QTest::newRow("blanks are a search") << QStringList() << false << QString() << "  " << false << int(S::empty)
                                         << "empty" << "Sin resultados";
    QTest::newRow("list") << two << false << QString() << QString() << false << int(S::list) << "list" << QString();
}

void TstRecordListScreen::states()
{
    QFETCH(QStringList, rows);
    QFETCH(bool, loading);
    QFETCH(QString, error);
    QFETCH(QString, search);
    QFETCH(bool, keepRows);
    QFETCH(int, state);
    QFETCH(QString, page);
    QFETCH(QString, text);
    ProbeScreen screen(keepRows ? RecordListScreen::ErrorRows::kept : RecordListScreen::ErrorRows::replaced);
    screen.resize(390, 600);
    screen.rows.setStringList(rows);
    screen.loading = loading;
    if (!error.isEmpty())
        screen.error = error;
    screen.search = search;
    screen.updateListState();

    QCOMPARE(int(screen.listState()), state);
    const QHash<QString, QWidget *> pages{{"spinner", screen.loadingPage()},
                                          {"error", screen.errorPage},
                                          {"empty", screen.emptyPage},
                                          {"list", screen.list}};
    QCOMPARE(screen.statePages()->currentWidget(), pages.value(page));
    // Kept rows stay in the list with the error above them.
    const bool banner = keepRows && !rows.isEmpty() && !error.isEmpty();
    // The screen is never shown in this test, so isVisible() would be false throughout;
    // isVisibleTo() tells whether the banner would appear along with the screen.
    QCOMPARE(screen.errorBanner()->isVisibleTo(&screen), banner);
    if (banner) {
        QCOMPARE(screen.errorBannerText()->text(), text);
        QCOMPARE(screen.list->model()->rowCount(), rows.size());
    } else if (page == "error") {
        QCOMPARE(screen.errorText()->text(), text);
    } else if (page == "empty") {
        QCOMPARE(screen.emptyTitle()->text(), text);
        QCOMPARE(screen.emptyBody()->isVisibleTo(&screen), !search.isEmpty());
    }

    // The next good load leaves no error behind.
    screen.loading = false;
    screen.error.reset();
    screen.updateListState();
    QCOMPARE(screen.listState(), rows.isEmpty() ? RecordListScreen::ListState::empty : RecordListScreen::ListState::list);
    QVERIFY(!screen.errorBanner()->isVisibleTo(&screen));
}

void TstRecordListScreen::secondView_data()
{
    QTest::addColumn<int>("belowWidth"); // 0: chosen by the screen
    QTest::addColumn<bool>("showSecond");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("second");
    QTest::newRow("first, as chosen") << 0 << false << 390 << false;
    QTest::newRow("second, as chosen") << 0 << true << 1280 << true;
    // The limit itself belongs to the first view: with 800, a width of 799 shows the second view
    // and 800 the first.
    QTest::newRow("narrower than the switch") << 800 << false << 799 << true;
    QTest::newRow("as wide as the switch") << 800 << false << 800 << false;
}

void TstRecordListScreen::secondView()
{
    QFETCH(int, belowWidth);
    QFETCH(bool, showSecond);
    QFETCH(int, width);
    QFETCH(bool, second);
    // The manual clock stands still, so no time passes between the end of the load and the checks.
    // A second reload would set loading again and bring back the spinner.
    ClockFixture time;
    ProbeScreen screen;
    screen.rows.setStringList({"Alfa"});
    if (belowWidth > 0)
        screen.setSecondViewBelowWidth(belowWidth);
    screen.setShowingSecondView(showSecond);
    screen.resize(width, 600);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_COMPARE(screen.listArea()->width(), width);
    // The first load is asked once the screen is shown. It has to end before a view can appear, as
    // loading puts the spinner in its place.
    QTRY_COMPARE(screen.reloads.size(), 1);
    screen.endLoad({"Alfa"});
    QCOMPARE(screen.listState(), RecordListScreen::ListState::list);
    QCOMPARE(screen.showingSecondView(), second);
    QCOMPARE(screen.statePages()->currentWidget(), second ? static_cast<QWidget *>(screen.cards) : screen.list);
    if (belowWidth == 0)
        return;
    // A resize across the switch changes the view without a notification.
    screen.resize(second ? belowWidth : belowWidth - 1, 600);
    // Each row crosses to the other side: 799 grows to 800 and shows the list, 800 shrinks to 799
    // and shows the cards.
    QTRY_COMPARE(screen.statePages()->currentWidget(), second ? static_cast<QWidget *>(screen.list) : screen.cards);
}

void TstRecordListScreen::selfRefresh_data()
{
    QTest::addColumn<int>("loadMs");      // how long the first load takes
    QTest::addColumn<int>("afterEndMs");  // time from its end to the trigger
    QTest::addColumn<QString>("cover");   // none, hidden, modal, window, sheet
    QTest::addColumn<bool>("foreground"); // the trigger: a return to the foreground, else a notification
    QTest::addColumn<QList<bool>>("reloads");
    // The reloads column holds what follows the first load; none means that the trigger asks for
    // nothing.
    const QList<bool> none;
    QTest::newRow("on top, 5 s after the load") << 0 << 5000 << "none" << false << QList<bool>{false};
    QTest::newRow("on top, within 5 s") << 0 << 4999 << "none" << false << none;
    // The load starts at 0 and ends at 6000, and the trigger comes at 8000. That is 2000 ms after
    // the end, so no reload is due, though 8000 ms have passed since the start.
    QTest::newRow("a slow load counts from its end") << 6000 << 2000 << "none" << false << none;
    QTest::newRow("a window over it that is not modal") << 0 << 6000 << "window" << false << QList<bool>{false};
    QTest::newRow("hidden") << 0 << 6000 << "hidden" << false << none;
    QTest::newRow("under a modal dialog") << 0 << 6000 << "modal" << false << none;
    QTest::newRow("under its own sheet") << 0 << 6000 << "sheet" << false << none;
    // A return to the foreground reloads after 1000 ms: the five-second wait does not hold it
    // back, and the reload is forced.
    QTest::newRow("foreground, at once and forced") << 0 << 1000 << "none" << true << QList<bool>{true};
    QTest::newRow("foreground, under a modal dialog") << 0 << 1000 << "modal" << true << none;
    QTest::newRow("foreground, hidden") << 0 << 1000 << "hidden" << true << none;
}

void TstRecordListScreen::selfRefresh()
{
    QFETCH(int, loadMs);
    QFETCH(int, afterEndMs);
    QFETCH(QString, cover);
    QFETCH(bool, foreground);
    QFETCH(QList<bool>, reloads);
    ClockFixture time;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Adding the screen to the window's layout makes it a child, so the window deletes it.
    auto *screen = new ProbeScreen;
    layout->addWidget(screen);
    window.resize(390, 700);
    // Nothing before the first frame.
    QCoreApplication::processEvents();
    QVERIFY(screen->reloads.isEmpty());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // After the first frame, one forced load.
    QTRY_COMPARE(screen->reloads, QList<bool>{true});
    // Time moves while the load is still running and the load ends after that, which makes loadMs
    // the length of the load.
    time.clock.advanceMs(loadMs);
    screen->endLoad({"Alfa"});
    processPending();
    // endLoad() notifies as well, and that notification must not set off a reload right after the
    // load.
    QCOMPARE(screen->reloads.size(), 1);
    time.clock.advanceMs(afterEndMs);

    // Built for every row but shown for the modal and window covers. As a local declared after
    // window it is destroyed first, so its parent does not delete it a second time.
    QDialog dialog(&window);
    if (cover == "hidden") {
        screen->hide();
    } else if (cover == "modal" || cover == "window") {
        dialog.setModal(cover == "modal");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(QGuiApplication::modalWindow() != nullptr, cover == "modal");
    } else if (cover == "sheet") {
        screen->setCoveredBySheet(true);
    }
    // The signal is emitted by hand, with no real change of the application's state.
    if (foreground)
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
    else
        screen->notify();
    processPending();
    // mid(1) skips the first forced load and leaves what the trigger asked.
    QCOMPARE(screen->reloads.mid(1), reloads);
}

void TstRecordListScreen::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots are taken only when KORVAN_SNAPSHOT_DIR is set");
    for (bool dark : {false, true}) {
        useTheme(dark);
        ProbeScreen screen(RecordListScreen::ErrorRows::kept);
        screen.setAutoFillBackground(true);
        screen.resize(390, 400);
        screen.show();
        // reloadList() clears the error, so the first reload must have come before the test sets
        // its own error below.
        QTRY_COMPARE(screen.reloads.size(), 1);
        screen.loading = false;
        screen.rows.setStringList({"Alfa", "Beta", "Gamma"});
        screen.error = QStringLiteral("Exception: Error listando registros (500): el servicio no responde");
        // Calls updateListState() and not notify(), so this step requests no self-refresh that
        // could clear the error again.
        screen.updateListState();
        QCOMPARE(screen.listState(), RecordListScreen::ListState::error);
        QVERIFY(!saveSnapshot(&screen, QStringLiteral("record_list_error_over_rows_%1").arg(dark ? "dark" : "light"))
                     .isEmpty());
    }
}

KORVAN_UI_TEST_MAIN(TstRecordListScreen)

} // namespace tst_record_list_screen

#include "tst_record_list_screen.moc"
