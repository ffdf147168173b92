/*
 * Chooses which page of the list area shows and decides when the list reloads by itself.
 * updateListState is the centre of the first part: it reads the screen's data through virtual
 * methods and picks spinner, error, empty or list page, so it has to run after each change of that
 * data. For reloads, requestSelfRefresh filters the triggers and queues runSelfRefresh, which
 * tests again and calls reloadList. The two parts meet in the throttle and in the mark for an own
 * reload, both kept up to date by updateListState.
 */
#include "features/general/ui/record_list_screen.h"

#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

RecordListScreen::RecordListScreen(QWidget *parent)
    : QWidget(parent)
    , m_throttle(std::chrono::milliseconds(selfRefreshAfterMs), false)
    , m_search(new QLineEdit(this))
    , m_listArea(new QWidget(this))
    , m_states(new QStackedWidget(m_listArea))
    , m_loadingPage(new QWidget)
{
    // Hidden until a search bar takes it.
    m_search->hide();

    auto *area = new QVBoxLayout(m_listArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_banner = buildErrorBanner();
    m_banner->hide();
    area->addWidget(m_banner);
    area->addWidget(m_states, 1);

    auto *spinnerLayout = new QVBoxLayout(m_loadingPage);
    spinnerLayout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    // The first page added becomes the current one, so the spinner stands until a state is chosen.
    m_states->addWidget(m_loadingPage);

    // The desktop's pull-to-refresh.
    auto *reload = new QAction(this);
    reload->setShortcut(QKeySequence::Refresh);
    // The key works only while the focus is in this screen, so another screen in the same window
    // can have its own.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this, [this] { refreshByUser(); });
    addAction(reload);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            requestSelfRefresh(true);
    });
}

QWidget *RecordListScreen::buildErrorBanner()
{
    auto *banner = new QWidget;
    banner->setObjectName(QStringLiteral("recordListErrorBanner"));
    banner->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    auto *icon = new QLabel;
    row->addWidget(icon, 0, Qt::AlignVCenter);
    m_bannerText = new QLabel;
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_bannerText, 1);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("recordListBannerRetry"));
    setKorvanStyleVariant(retry, KorvanStyleVariant::textButton);
    connect(retry, &QPushButton::clicked, this, [this] { retryList(); });
    row->addWidget(retry, 0, Qt::AlignVCenter);
    // styleErrorBanner reads these members, so they are set before the theme is followed.
    m_bannerIcon = icon;
    m_banner = banner;
    followKorvanTheme(banner, [this] { styleErrorBanner(); });
    return banner;
}

// Runs on theme changes and when the banner starts to float, because the corners are rounded by 12
// px only then. The object name in the selector keeps the background off the labels and the button
// inside.
void RecordListScreen::styleErrorBanner()
{
    const KorvanThemeData t = KorvanTheme::of(m_banner);
    m_banner->setStyleSheet(QStringLiteral("QWidget#recordListErrorBanner { background: %1; border-radius: %2px; }")
                                .arg(korvan_color::cssColor(t.scheme.errorContainer))
                                .arg(m_bannerFloating ? 12 : 0));
    m_bannerIcon->setPixmap(
        MaterialIcons::icon(QStringLiteral("error_outline_rounded"), t.scheme.onErrorContainer).pixmap(20, 20));
    t.text.bodyMedium.withColor(t.scheme.onErrorContainer).applyTo(m_bannerText);
}

// Must run before a load can fail or come back empty, since updateListState switches to these two
// pages without a test. The button and the labels may be null.
void RecordListScreen::setStatePages(StatePages pages)
{
    m_pages = pages;
    m_states->addWidget(m_pages.error);
    m_states->addWidget(m_pages.empty);
    if (m_pages.retry)
        connect(m_pages.retry, &QAbstractButton::clicked, this, [this] { retryList(); });
}

void RecordListScreen::addStatePage(QWidget *page)
{
    m_states->addWidget(page);
}

// The model is only read, for its row count, and has to live as long as the screen uses it. Unlike
// setSecondView, this chooses no state.
void RecordListScreen::setListView(QWidget *view, const QAbstractItemModel *rows)
{
    m_listView = view;
    m_rows = rows;
    m_states->addWidget(view);
}

void RecordListScreen::setSecondView(QWidget *view)
{
    m_secondView = view;
    m_states->addWidget(view);
    // Reads the screen's data at once through the virtual methods, so the data, the list view and
    // the state pages have to be in place first.
    updateListState();
}

void RecordListScreen::setShowingSecondView(bool showing)
{
    if (m_showingSecond == showing)
        return;
    m_showingSecond = showing;
    updateListState();
}

// A width above 0 overrides setShowingSecondView; 0 gives the choice back to it. Takes effect the
// next time the state is chosen.
void RecordListScreen::setSecondViewBelowWidth(int width)
{
    m_secondBelowWidth = width;
}

void RecordListScreen::setErrorRows(ErrorRows rows)
{
    m_errorRows = rows;
}

void RecordListScreen::setErrorBannerFloating(const QMargins &margins)
{
    const bool first = !m_bannerFloating;
    m_bannerFloating = margins;
    if (first) {
        // Out of the layout the banner is still a child of the list area, but it no longer gets a
        // geometry, so the event filter places it on each resize. Later calls only change the
        // margins.
        m_listArea->layout()->removeWidget(m_banner);
        m_listArea->installEventFilter(this);
        // Applies the theme's text style before the font is measured for the height limit below.
        styleErrorBanner();
        // At most two lines of error text.
        const QFontMetrics metrics(m_bannerText->font());
        m_bannerText->setMaximumHeight(2 * metrics.lineSpacing());
    }
    placeFloatingBanner();
}

void RecordListScreen::placeFloatingBanner()
{
    if (!m_bannerFloating)
        return;
    const QMargins &m = *m_bannerFloating;
    // An area 400 px wide with 16 px at each side gives 368; an area narrower than its margins
    // gives 0 instead of a negative width.
    const int width = std::max(0, m_listArea->width() - m.left() - m.right());
    // The text wraps, so the height depends on the width just found.
    const int height = m_banner->hasHeightForWidth() ? m_banner->heightForWidth(width) : m_banner->sizeHint().height();
    m_banner->setGeometry(m.left(), m.top(), width, height);
    // The page stack is a sibling in the same area and could otherwise cover the banner.
    m_banner->raise();
}

bool RecordListScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listArea && event->type() == QEvent::Resize)
        placeFloatingBanner();
    return QWidget::eventFilter(watched, event);
}

void RecordListScreen::setFloatingButtonRoom(int room)
{
    // Changes only the bottom margin and leaves the others as they are.
    QMargins margins = m_listArea->layout()->contentsMargins();
    if (margins.bottom() == room)
        return;
    margins.setBottom(room);
    m_listArea->layout()->setContentsMargins(margins);
}

int RecordListScreen::floatingButtonRoom() const
{
    return m_listArea->layout()->contentsMargins().bottom();
}

bool RecordListScreen::showingSecondView() const
{
    if (m_secondBelowWidth > 0)
        return m_listArea->width() < m_secondBelowWidth;
    return m_showingSecond;
}

ModuleDataListSearchBar *RecordListScreen::createSearchBar(const QString &hint, const QString &expandedHint,
                                                           QWidget *parent)
{
    return new ModuleDataListSearchBar(
        {m_search, [this](const QString &text) { setListSearch(text); }, [this] { searchSubmitted(); }, hint,
         expandedHint},
        parent);
}

ExpandableSearchToolbar *RecordListScreen::createSearchToolbar(ExpandableSearchToolbarSettings settings,
                                                               QWidget *parent)
{
    m_search->setClearButtonEnabled(true);
    // The clear button empties the field without an edit.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty() && !listSearch().isEmpty())
            setListSearch(QString());
    });
    // These three settings replace whatever the caller put there.
    settings.controller = m_search;
    settings.onChanged = [this](const QString &text) { setListSearch(text); };
    settings.onSearchSubmit = [this] { searchSubmitted(); };
    return new ExpandableSearchToolbar(std::move(settings), parent);
}

void RecordListScreen::updateListState()
{
    // Comes first because the row count below decides between list and empty page.
    syncRows();
    const bool loading = listLoading();
    m_throttle.followLoading(loading);
    // Whatever load was running has ended, so the next one is not taken for a check's own reload.
    if (!loading)
        m_ownReloadRunning = false;
    // Only the error branch shows it again, so the other states need not hide it.
    m_banner->hide();

    // Asks loadingStateShown() instead of the loading flag, so a screen can keep its rows visible
    // during a reload.
    if (loadingStateShown()) {
        m_state = ListState::loading;
        m_states->setCurrentWidget(m_loadingPage);
        return;
    }
    const int rows = listRowCount();
    // Tested before the row count, so a failed load without rows is not presented as an empty
    // list.
    if (const std::optional<QString> error = listError()) {
        m_state = ListState::error;
        // With 3 rows, both kept modes show the line over the rows. With 0 rows, kept shows just
        // the error page and keptOverErrorPage shows the line above it. The replaced mode shows
        // the error page even when there are rows.
        const bool banner = (m_errorRows == ErrorRows::kept && rows > 0) || m_errorRows == ErrorRows::keptOverErrorPage;
        if (banner) {
            m_bannerText->setText(*error);
            m_banner->show();
            placeFloatingBanner();
        }
        // The state stays error here although the rows are visible.
        if (banner && rows > 0) {
            showListPage();
            return;
        }
        if (m_pages.errorText)
            m_pages.errorText->setText(*error);
        m_states->setCurrentWidget(m_pages.error);
        return;
    }
    if (rows == 0) {
        m_state = ListState::empty;
        // The flag lets the screen tell a search without matches from a list without records.
        const EmptyState empty = emptyState(!listSearch().isEmpty());
        if (empty.page) {
            m_states->setCurrentWidget(empty.page);
            return;
        }
        if (m_pages.emptyTitle)
            m_pages.emptyTitle->setText(empty.title);
        if (m_pages.emptyBody) {
            if (empty.body)
                m_pages.emptyBody->setText(*empty.body);
            m_pages.emptyBody->setVisible(empty.body.has_value());
        }
        m_states->setCurrentWidget(m_pages.empty);
        return;
    }
    m_state = ListState::list;
    showListPage();
}

int RecordListScreen::listRowCount() const
{
    return m_rows ? m_rows->rowCount() : 0;
}

void RecordListScreen::showListPage()
{
    // Falls back to the first view while no second one has been set.
    m_states->setCurrentWidget(showingSecondView() && m_secondView ? m_secondView : m_listView);
}

bool RecordListScreen::isTopView() const
{
    if (!isVisible() || m_coveredBySheet)
        return false;
    const QWindow *modal = QGuiApplication::modalWindow();
    // A screen inside the modal window itself still counts as on top.
    return !modal || modal == window()->windowHandle();
}

void RecordListScreen::armSelfRefresh()
{
    // Until this is set, requestSelfRefresh queues nothing.
    m_armed = true;
}

void RecordListScreen::setChangeCounter(std::function<qint64()> read)
{
    m_changeCounter = std::move(read);
    // The present count is the starting point, so changes made before this call don't count as a
    // move.
    m_lastChangeCount = m_changeCounter ? m_changeCounter() : 0;
}

void RecordListScreen::setSelfRefreshInterval(std::chrono::milliseconds after)
{
    m_throttle.setInterval(after);
}

void RecordListScreen::requestSelfRefresh(bool force)
{
    bool moved = false;
    // Read before the tests below, so a move is noted even if the check is then dropped. It is not
    // reported again later.
    if (m_changeCounter) {
        const qint64 count = m_changeCounter();
        if (count != m_lastChangeCount) {
            m_lastChangeCount = count;
            force = true;
            moved = true;
        }
    }
    if (m_counterOnly && !moved)
        return;
    if (!m_armed || !isTopView())
        return;
    // A forced check is queued even when one is pending, because the pending one may be unforced
    // and stopped by the throttle.
    if (!force && m_checkPending)
        return;
    m_checkPending = true;
    // Runs once the current event is done, and not at all if the screen is destroyed before that.
    QTimer::singleShot(0, this, [this, force] { runSelfRefresh(force); });
}

void RecordListScreen::runSelfRefresh(bool force)
{
    m_checkPending = false;
    // Tested again because a sheet or dialog may have opened since the check was queued.
    if (!isTopView())
        return;
    // A running load stops the check, with one exception: a forced check, on a screen that allows
    // it, over a load that no check started.
    if (listLoading() && !(force && m_forcedWhileLoading && !m_ownReloadRunning))
        return;
    // Asked last, so the throttle grants only reloads that really start.
    if (!m_throttle.take(force))
        return;
    // Set before the call, because reloadList may reach updateListState before it returns.
    m_ownReloadRunning = true;
    reloadList(force);
    // Covers a reload that finished at once or never began; otherwise updateListState clears the
    // mark when the load ends.
    if (!listLoading())
        m_ownReloadRunning = false;
}

void RecordListScreen::afterFirstFrame()
{
    // Armed first, or the request on the next line would be dropped.
    armSelfRefresh();
    requestSelfRefresh(true);
}

void RecordListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Done at the first show and not in the constructor, where the screen's overrides can't be
    // called yet. Later shows do nothing here.
    updateListState();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void RecordListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without a width limit the size has no say in the page, so nothing is chosen anew.
    if (m_secondBelowWidth > 0)
        updateListState();
}

bool RecordListScreen::event(QEvent *event)
{
    // The window coming back to the front: the list may have changed meanwhile.
    if (event->type() == QEvent::WindowActivate)
        requestSelfRefresh(true);
    return QWidget::event(event);
}

QWidget *RecordListScreen::statePage(const QList<QWidget *> &items, const QList<int> &gapsAfter)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height, which centres the items
    // vertically.
    column->addStretch(1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Wrapped texts take the column's width (their own alignment centres them).
        auto *label = qobject_cast<QLabel *>(items[i]);
        if (label && label->wordWrap())
            column->addWidget(label);
        else
            column->addWidget(items[i], 0, Qt::AlignHCenter);
        // The list of gaps may be shorter than the items: gaps of 16 and 8 for three items leave
        // none after the third.
        if (i < gapsAfter.size())
            column->addSpacing(gapsAfter[i]);
    }
    column->addStretch(1);
    return page;
}

QLabel *RecordListScreen::stateIcon(const QString &icon, std::function<QColor(const QWidget *)> color)
{
    auto *view = new QLabel;
    view->setAlignment(Qt::AlignCenter);
    // The colour function is called again on each theme change, so it has to read the theme from
    // the widget it is given and not return a stored colour.
    followKorvanTheme(view, [view, icon, color = std::move(color)] {
        view->setPixmap(MaterialIcons::icon(icon, color(view)).pixmap(64, 64));
    });
    return view;
}
