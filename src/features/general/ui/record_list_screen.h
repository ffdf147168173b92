#pragma once

#include "core/time/refresh_throttle.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class ExpandableSearchToolbar;
struct ExpandableSearchToolbarSettings;
class ModuleDataListSearchBar;
class QAbstractButton;
class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QStackedWidget;

// The base of the screens that list records. It owns the list area (the
// spinner, the error and empty pages a screen gives it, one or two views of
// the rows), chooses its state, wires the search field, and refreshes by
// itself: after the first frame and on a return to the foreground (forced),
// and on the screen's notifications (unforced: only once 5 s, or the interval set, have passed
// since the later of the last automatic reload's start and the last load's
// end). A change counter of another module's (setChangeCounter) and the
// window's activation ask forced checks. Checks run only while the screen is
// the top view. There is no periodic reload.
class RecordListScreen : public QWidget
{
    Q_OBJECT
public:
    enum class ListState { loading, error, empty, list };
    // What a failed load leaves in the list area.
    enum class ErrorRows {
        // The error page in place of the rows; they come back with the next good load.
        replaced,
        // The rows shown stay, under a line with the error and "Reintentar";
        // with no rows, the error page.
        kept,
        // As kept, and with no rows the line stays too, over the error page.
        keptOverErrorPage,
    };

    static constexpr int selfRefreshAfterMs = 5000;

    ListState listState() const { return m_state; }
    // Shown, with no sheet of its own over it and no modal window but its own window.
    bool isTopView() const;

    // The search text; the bar or toolbar made by createSearch… shows and edits it.
    QLineEdit *searchField() const { return m_search; }
    // The state pages, with the error line for kept rows above them; the
    // screen puts it in its layout.
    QWidget *listArea() const { return m_listArea; }
    QStackedWidget *statePages() const { return m_states; }
    QWidget *loadingPage() const { return m_loadingPage; }
    QLabel *errorText() const { return m_pages.errorText; }
    QLabel *emptyTitle() const { return m_pages.emptyTitle; }
    QLabel *emptyBody() const { return m_pages.emptyBody; }
    // The error line over kept rows, and its text.
    QWidget *errorBanner() const { return m_banner; }
    QLabel *errorBannerText() const { return m_bannerText; }

    // The second view (none unless set) and whether the list state shows it.
    QWidget *secondView() const { return m_secondView; }
    bool showingSecondView() const;

    // The list area's bottom margin, so that the floating buttons over the
    // screen's bottom right never cover a row; 0 without buttons.
    void setFloatingButtonRoom(int room);
    int floatingButtonRoom() const;

protected:
    explicit RecordListScreen(QWidget *parent = nullptr);

    // The data the list area follows.
    virtual bool listLoading() const = 0;
    virtual std::optional<QString> listError() const = 0;
    virtual QString listSearch() const = 0;
    virtual void setListSearch(const QString &text) = 0;
    // Starts a reload without waiting for it: forced for the user's retry and
    // refresh key and for forced checks, unforced for the others.
    virtual void reloadList(bool force) = 0;
    // "Reintentar" of the error page and of the error line: by default a forced reload.
    virtual void retryList() { reloadList(true); }
    // The refresh key (the desktop's pull-to-refresh): by default a forced reload.
    virtual void refreshByUser() { reloadList(true); }

    // The empty state: its title and line (none hides the line), or another
    // page of the screen's own (added with addStatePage) in its place.
    struct EmptyState
    {
        QString title;
        std::optional<QString> body;
        QWidget *page = nullptr;
    };
    virtual EmptyState emptyState(bool searching) const = 0;

    // Whether the spinner shows: by default while a load runs.
    virtual bool loadingStateShown() const { return listLoading(); }
    // Brings the rows in line with the data; runs before each state is chosen.
    virtual void syncRows() {}
    // The rows the list state counts: by default those of the list view's model.
    virtual int listRowCount() const;
    // After Enter in the search field and after the search is closed.
    virtual void searchSubmitted() { updateListState(); }
    // Once, after the first frame: by default arms the self-refresh and asks a forced check.
    virtual void afterFirstFrame();

    // The error and empty pages, built in the screen's look; the base sets
    // their texts and makes `retry` reload.
    struct StatePages
    {
        QWidget *error = nullptr;
        QLabel *errorText = nullptr;
        QAbstractButton *retry = nullptr;
        QWidget *empty = nullptr;
        QLabel *emptyTitle = nullptr;
        QLabel *emptyBody = nullptr;
    };
    void setStatePages(StatePages pages);
    // A page of the screen's own, for emptyState().
    void addStatePage(QWidget *page);
    // The list state's view and the model whose rows it shows (counted for the empty state).
    void setListView(QWidget *view, const QAbstractItemModel *rows);
    // A second view of the same rows (cards beside a table, a tree beside a
    // list), built once and kept so each keeps its scroll position.
    void setSecondView(QWidget *view);
    // Which view shows: as set here, or...
    void setShowingSecondView(bool showing);
    // ...the second one while the list area is narrower than `width`.
    void setSecondViewBelowWidth(int width);
    void setErrorRows(ErrorRows rows);
    // The error line over kept rows floats over their top edge (a rounded
    // panel inset by `margins`) instead of pushing them down.
    void setErrorBannerFloating(const QMargins &margins);

    // The search row, wired to searchField(), setListSearch() and searchSubmitted().
    ModuleDataListSearchBar *createSearchBar(const QString &hint, const QString &expandedHint, QWidget *parent);
    // The toolbar takes the field with its clear button, whose clearing
    // empties the search too. Its controller and callbacks are set here.
    ExpandableSearchToolbar *createSearchToolbar(ExpandableSearchToolbarSettings settings, QWidget *parent);

    // Chooses the state from the data and shows its page.
    void updateListState();

    // From now on notifications and returns to the foreground ask checks.
    void armSelfRefresh();
    bool selfRefreshArmed() const { return m_armed; }
    // Asks a check for after this event; unforced ones asked meanwhile make one.
    void requestSelfRefresh(bool force);
    // A sheet of the screen's own is open over it (one that is not a modal window).
    void setCoveredBySheet(bool covered) { m_coveredBySheet = covered; }
    // A counter that others move when this list's data changed elsewhere:
    // each check asked sees whether it moved since the last one, and is then
    // forced. A move seen while covered is remembered, not acted on.
    void setChangeCounter(std::function<qint64()> read);
    // Only a move of the change counter reloads: the first frame, a return to
    // the foreground and unforced notifications ask nothing by themselves.
    void setCounterOnlyRefresh(bool on) { m_counterOnly = on; }
    // The unforced checks' interval (selfRefreshAfterMs unless set).
    void setSelfRefreshInterval(std::chrono::milliseconds after);
    // Forced checks reload even over a load that this screen's own checks did
    // not start (the controller keeps the latest answer); by default no check
    // starts a reload over a running one.
    void setForcedRefreshWhileLoading(bool enabled) { m_forcedWhileLoading = enabled; }

    // A state page: the items centred in a column with 32 px around it, the
    // gaps after them; wrapped texts take the column's width.
    static QWidget *statePage(const QList<QWidget *> &items, const QList<int> &gapsAfter);
    // A 64 px state icon in a colour that follows the theme.
    static QLabel *stateIcon(const QString &icon, std::function<QColor(const QWidget *)> color);

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeFloatingBanner();
    void styleErrorBanner();
    void runSelfRefresh(bool force);
    void showListPage();
    QWidget *buildErrorBanner();

    ListState m_state = ListState::loading;
    ErrorRows m_errorRows = ErrorRows::replaced;
    RefreshThrottle m_throttle;
    bool m_shown = false;
    bool m_armed = false;
    bool m_checkPending = false;
    bool m_coveredBySheet = false;
    bool m_forcedWhileLoading = false;
    bool m_counterOnly = false;
    // A reload started by a check is running.
    bool m_ownReloadRunning = false;
    std::function<qint64()> m_changeCounter;
    qint64 m_lastChangeCount = 0;

    QLineEdit *m_search;
    QWidget *m_listArea;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QLabel *m_bannerIcon = nullptr;
    std::optional<QMargins> m_bannerFloating;
    QStackedWidget *m_states;
    QWidget *m_loadingPage;
    StatePages m_pages;
    QWidget *m_listView = nullptr;
    const QAbstractItemModel *m_rows = nullptr;
    QWidget *m_secondView = nullptr;
    bool m_showingSecond = false;
    int m_secondBelowWidth = 0;
};

// The base with its data read from a controller that has loading(), error(),
// search() and setSearch(text); the screen still says how it reloads and
// what its empty state says. `Base` is RecordListScreen or a screen base
// grown from it; the arguments after the controller are Base's.
template<typename Controller, typename Base = RecordListScreen>
class RecordListScreenOver : public Base
{
    static_assert(std::is_base_of_v<RecordListScreen, Base>);

protected:
    template<typename... BaseArgs>
    explicit RecordListScreenOver(Controller &controller, BaseArgs &&...baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...)
        , m_listController(controller)
    {
    }

    bool listLoading() const override { return m_listController.loading(); }
    std::optional<QString> listError() const override { return m_listController.error(); }
    QString listSearch() const override { return m_listController.search(); }
    void setListSearch(const QString &text) override { m_listController.setSearch(text); }

private:
    Controller &m_listController;
};
