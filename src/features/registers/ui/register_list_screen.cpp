#include "features/registers/ui/register_list_screen.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "core/async/alive_guard.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/registers/register_controller.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kMaxColumnWidth = 700;
constexpr int kCentredFrom = 600;

QWidget *centred(QWidget *content)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace

RegisterListScreen::RegisterListScreen(RegisterController &controller, std::unique_ptr<RegisterListSource> source,
                                       ShellVariantNotifier *shellVariant, RegisterListScreenTexts texts, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_shellVariant(shellVariant)
    , m_texts(std::move(texts))
    , m_throttle(std::chrono::milliseconds(autoRefreshAfterMs), controller.loading())
    , m_column(new QWidget(this))
    , m_search(new QLineEdit(this))
    , m_states(new QStackedWidget)
    , m_errorText(nullptr)
    , m_emptyHint(nullptr)
    , m_list(new QListView)
    , m_source(std::move(source))
    , m_model(new RegisterListModel(*m_source, m_texts.moduleId,
                                    {.lines = ModuleDataMasterListDelegate::BelowTitleRole,
                                     .moduleId = ModuleDataMasterListDelegate::ModuleIdRole,
                                     .titleMeta = ModuleDataMasterListDelegate::TitleMetaRole},
                                    this))
    , m_fab(nullptr)
{
    setObjectName(m_texts.moduleId + QStringLiteral("_screen"));
    // The search text lives in this field; the bar shows and edits it.
    m_search->hide();

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_column, 1);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool showTitle = !m_shellVariant || m_shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title = KorvanModuleViews::moduleDataScreenTitle(m_column, m_texts.titleIcon, m_texts.title, showTitle);
    m_titleRow = title;
    column->addWidget(title);
    if (m_shellVariant)
        connect(m_shellVariant, &ShellVariantNotifier::changed, title,
                [this, title] { title->setShowModuleScreenTitle(m_shellVariant->showModuleScreenTitle()); });

    auto *toolbar = new QWidget(m_column);
    auto *toolbarLayout = new QVBoxLayout(toolbar);
    m_searchBar = new ModuleDataListSearchBar(
        {m_search, [this](const QString &text) { m_controller.setSearch(text); }, [this] { refreshView(); },
         m_texts.searchHint, m_texts.searchHintFull},
        toolbar);
    toolbarLayout->addWidget(m_searchBar);
    followKorvanTheme(toolbar, [toolbar, toolbarLayout] {
        toolbarLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(toolbar));
    });
    column->addWidget(toolbar);
    m_toolbar = toolbar;
    column->addWidget(m_states, 1);

    // Loading.
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    m_states->addWidget(spinnerBox);

    // Error.
    auto *errorBox = new QWidget;
    auto *errorLayout = new QVBoxLayout(errorBox);
    errorLayout->setSpacing(0);
    auto *errorIcon = new QLabel;
    errorIcon->setAlignment(Qt::AlignCenter);
    followKorvanTheme(errorIcon, [errorIcon] {
        errorIcon->setPixmap(
            MaterialIcons::icon(QStringLiteral("error_outline_rounded"), KorvanTheme::of(errorIcon).scheme.error).pixmap(64, 64));
    });
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorLayout->addSpacing(16);
    errorLayout->addWidget(centredThemedLabel(m_texts.errorTitle, [](const QWidget *w) {
        return KorvanModuleViews::moduleEmptyStateTitleStyle(w, KorvanTheme::of(w).scheme.error);
    }));
    errorLayout->addSpacing(8);
    m_errorText = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    m_errorText->setObjectName(QStringLiteral("registerErrorText"));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(m_errorText);
    errorLayout->addSpacing(16);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("registerRetryButton"));
    setKorvanStyleVariant(retry, KorvanStyleVariant::filledButton);
    followKorvanTheme(retry, [retry] {
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
    });
    connect(retry, &QPushButton::clicked, this,
            [this] { startDetached(m_controller.refresh(true), QStringLiteral("[RegisterListScreen]")); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    m_states->addWidget(centred(errorBox));

    // Empty.
    auto *emptyBox = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setSpacing(0);
    emptyLayout->addWidget(KorvanModuleViews::moduleEmptyStateCircularIconForModule(emptyBox, m_texts.moduleId), 0,
                           Qt::AlignHCenter);
    emptyLayout->addSpacing(16);
    m_emptyTitle = centredThemedLabel(m_texts.emptyTitle, [](const QWidget *w) {
        return KorvanModuleViews::moduleEmptyStateTitleStyle(w);
    });
    m_emptyTitle->setObjectName(QStringLiteral("registerEmptyTitle"));
    emptyLayout->addWidget(m_emptyTitle);
    m_emptyHint = centredThemedLabel(QStringLiteral("Prueba con otros términos de búsqueda"),
                              &KorvanModuleViews::moduleEmptyStateBodyStyle);
    m_emptyHint->setContentsMargins(0, 8, 0, 0);
    emptyLayout->addWidget(m_emptyHint);
    m_states->addWidget(centred(emptyBox));

    // List: rows painted by the list card delegate, so long lists stay light.
    m_list->setObjectName(QStringLiteral("registerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ModuleDataMasterListDelegate(m_list, ModuleListCardLayout::defaultMargin(), m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    // Rows of one or two lines: laid out in batches, so a long list never stalls the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Room above the first row and, under the last, for the create button.
    m_list->setContentsMargins(0, 8, 0, 80);
    m_list->setStyleSheet(QStringLiteral("QListView#registerList { background: transparent; }"));
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { openSheet(m_model->recordIndexAt(index.row())); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &index) { openSheet(m_model->recordIndexAt(index.row())); });
    m_states->addWidget(m_list);

    m_fab = KorvanModuleViews::moduleCreateFab(this, m_texts.createLabel, [this] { openSheet(std::nullopt); });
    m_fab->raise();

    // The desktop's pull-to-refresh.
    auto *reload = new QAction(this);
    reload->setShortcut(QKeySequence::Refresh);
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this,
            [this] { startDetached(m_controller.refresh(true), QStringLiteral("[RegisterListScreen]")); });
    addAction(reload);

    connect(&m_controller, &RegisterController::changed, this, [this] {
        refreshView();
        requestAutoRefresh(false);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            requestAutoRefresh(true);
    });
}

void RegisterListScreen::refreshView()
{
    m_throttle.followLoading(m_controller.loading());
    // The rows follow the controller in place whatever the state shows.
    m_model->sync();

    if (m_showingSecond ? secondViewShowsLoadingState() : showsLoadingState()) {
        m_state = ListState::loading;
        m_states->setCurrentIndex(0);
        return;
    }
    if (m_controller.error()) {
        m_state = ListState::error;
        m_errorText->setText(*m_controller.error());
        m_states->setCurrentIndex(1);
        return;
    }
    if (m_model->rowCount() == 0) {
        m_state = ListState::empty;
        const bool searching = !m_controller.search().isEmpty();
        if (!m_texts.emptyTitleSearching.isEmpty())
            m_emptyTitle->setText(searching ? m_texts.emptyTitleSearching : m_texts.emptyTitle);
        if (const std::optional<QString> body = emptyBodyText()) {
            m_emptyHint->setText(*body);
            m_emptyHint->setVisible(true);
        } else if (!m_texts.emptyBody.isEmpty()) {
            m_emptyHint->setText(searching ? QStringLiteral("Prueba con otros términos de búsqueda") : m_texts.emptyBody);
            m_emptyHint->setVisible(true);
        } else {
            m_emptyHint->setVisible(searching);
        }
        m_states->setCurrentIndex(2);
        return;
    }
    m_state = ListState::list;
    m_states->setCurrentIndex(m_showingSecond && m_secondView ? 4 : 3);
}

void RegisterListScreen::setHeaderBlock(QWidget *header)
{
    // The block shows its own title: the shell's changes no longer reach this one.
    if (m_shellVariant)
        QObject::disconnect(m_shellVariant, nullptr, m_titleRow, nullptr);
    m_titleRow->hide();
    m_toolbar->hide();
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    column->insertWidget(column->indexOf(m_toolbar), header);
}

void RegisterListScreen::setSecondView(QWidget *view)
{
    m_secondView = view;
    m_states->addWidget(view);
    refreshView();
}

void RegisterListScreen::setShowingSecondView(bool showing)
{
    if (m_showingSecond == showing)
        return;
    m_showingSecond = showing;
    refreshView();
}

bool RegisterListScreen::showsLoadingState() const
{
    return m_controller.loading();
}

bool RegisterListScreen::isTopView() const
{
    if (!isVisible())
        return false;
    const QWindow *modal = QGuiApplication::modalWindow();
    return !modal || modal == window()->windowHandle();
}

void RegisterListScreen::reloadThenToast(Toast kind, QString message)
{
    QCoro::Task<void> task = [](QPointer<RegisterListScreen> screen, RegisterController *controller, Toast kind,
       QString message) -> QCoro::Task<void> {
        QCoro::Task<void> reload = controller->refresh(true);
        co_await std::move(reload);
        if (!screen)
            co_return;
        if (kind == Toast::success)
            MirethFeedback::success(message);
        else
            MirethFeedback::info(message);
    }(QPointer<RegisterListScreen>(this), &m_controller, kind, std::move(message));
    startDetached(std::move(task), QStringLiteral("[RegisterListScreen]"));
}

void RegisterListScreen::requestAutoRefresh(bool force)
{
    if (!isTopView())
        return;
    if (!force && m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, [this, force] { runAutoRefresh(force); });
}

void RegisterListScreen::runAutoRefresh(bool force)
{
    m_checkPending = false;
    if (!isTopView() || m_controller.loading())
        return;
    if (!m_throttle.take(force))
        return;
    startDetached(m_controller.refresh(force || autoRefreshAlwaysForced()), QStringLiteral("[RegisterListScreen]"));
}

void RegisterListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeColumn();
    if (m_started)
        return;
    m_started = true;
    refreshView();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { requestAutoRefresh(true); });
}

void RegisterListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

void RegisterListScreen::placeColumn()
{
    const bool centredColumn = KorvanTheme::windowWidthAtLeast(this, kCentredFrom);
    const int width = centredColumn ? std::min(kMaxColumnWidth, this->width()) : this->width();
    m_column->setMaximumWidth(centredColumn ? kMaxColumnWidth : QWIDGETSIZE_MAX);
    const QSize fab = m_fab->sizeHint();
    const int columnLeft = (this->width() - width) / 2;
    m_fab->setGeometry(columnLeft + width - fab.width() - 16, height() - fab.height() - 16, fab.width(), fab.height());
    m_fab->raise();
}
