/*
 * Builds a register's list screen as one column (title, toolbar, list area) with a create button
 * floating over it. The constructor makes the widgets and hands the base its state pages, list and
 * model; after that the controller's changed signal drives the rebuilds. The overrides supply what
 * the base needs for a rebuild: the reload, the row sync, the empty texts and the loading flag.
 * Row clicks and the create button both end in openSheet(), which the concrete screen implements,
 * and reloadThenToast() is the way back once a sheet has closed with a result.
 */
#include "features/registers/ui/register_list_screen.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "features/registers/register_controller.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxColumnWidth = 700;
// Window width from which the column is capped and centred. Since it is below kMaxColumnWidth, the
// cap starts to bite later: a screen 650 wide gets min(700, 650) = 650 and no side margins.
constexpr int kCentredFrom = 600;

const QString kRegisterListTag = QStringLiteral("[RegisterListScreen]");
const QString kTryOtherTerms = QStringLiteral("Prueba con otros términos de búsqueda");

} // namespace

// The initialisers run in the order of the members in the class, and m_model reads both *m_source
// and m_texts.moduleId. Keep m_texts and m_source declared before m_model, or the model is built
// from members that do not exist yet.
RegisterListScreen::RegisterListScreen(RegisterController &controller, std::unique_ptr<RegisterListSource> source,
                                       ShellVariantNotifier *shellVariant, RegisterListScreenTexts texts, QWidget *parent)
    : RecordListScreenOver(controller, parent)
    , m_controller(controller)
    , m_shellVariant(shellVariant)
    , m_texts(std::move(texts))
    , m_column(new QWidget(this))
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

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The only item in the row: once placeColumn() caps its width, the layout centres it in the
    // space left over.
    outer->addWidget(m_column, 1);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A screen without a shell notifier shows its title; with one, the notifier decides.
    const bool showTitle = !m_shellVariant || m_shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title = KorvanModuleViews::moduleDataScreenTitle(m_column, m_texts.titleIcon, m_texts.title, showTitle);
    m_titleRow = title;
    column->addWidget(title);
    followModuleScreenTitle(m_shellVariant, title);

    auto *toolbar = new QWidget(m_column);
    auto *toolbarLayout = new QVBoxLayout(toolbar);
    m_searchBar = createSearchBar(m_texts.searchHint, m_texts.searchHintFull, toolbar);
    toolbarLayout->addWidget(m_searchBar);
    // The padding comes from the theme, so it is set in the theme callback instead of once.
    followKorvanTheme(toolbar, [toolbar, toolbarLayout] {
        toolbarLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(toolbar));
    });
    column->addWidget(toolbar);
    m_toolbar = toolbar;
    // The stretch gives the list area all the height that the title and toolbar leave.
    column->addWidget(listArea(), 1);

    // Collects the widgets whose texts and actions belong to the state handling, so every field
    // has to be filled before setStatePages() below.
    StatePages pages;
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
    pages.errorText = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.errorText->setObjectName(QStringLiteral("registerErrorText"));
    // Lets the user select the message and copy it.
    pages.errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(pages.errorText);
    errorLayout->addSpacing(16);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("registerRetryButton"));
    setKorvanStyleVariant(retry, KorvanStyleVariant::filledButton);
    followKorvanTheme(retry, [retry] {
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
    });
    // No click handler is connected here; the button goes to the base together with the error
    // page.
    pages.retry = retry;
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    pages.error = statePage({errorBox}, {});

    // Empty.
    auto *emptyBox = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setSpacing(0);
    emptyLayout->addWidget(KorvanModuleViews::moduleEmptyStateCircularIconForModule(emptyBox, m_texts.moduleId), 0,
                           Qt::AlignHCenter);
    emptyLayout->addSpacing(16);
    pages.emptyTitle = centredThemedLabel(m_texts.emptyTitle, [](const QWidget *w) {
        return KorvanModuleViews::moduleEmptyStateTitleStyle(w);
    });
    pages.emptyTitle->setObjectName(QStringLiteral("registerEmptyTitle"));
    emptyLayout->addWidget(pages.emptyTitle);
    // Only a starting text: emptyState() works out the line for each case.
    pages.emptyBody = centredThemedLabel(kTryOtherTerms, &KorvanModuleViews::moduleEmptyStateBodyStyle);
    // The gap above is part of the label and not a layout spacing, so it goes away whenever the
    // label is hidden.
    pages.emptyBody->setContentsMargins(0, 8, 0, 0);
    emptyLayout->addWidget(pages.emptyBody);
    pages.empty = statePage({emptyBox}, {});
    setStatePages(pages);

    // List: rows painted by the list card delegate, so long lists stay light.
    m_list->setObjectName(QStringLiteral("registerList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ModuleDataMasterListDelegate(m_list, ModuleListCardLayout::defaultMargin(), m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With uniform sizes the view would measure one row and use its height for the rest, which is
    // wrong for rows of one or two lines.
    m_list->setUniformItemSizes(false);
    // Rows of one or two lines: laid out in batches, so a long list never stalls the window.
    m_list->setLayoutMode(QListView::Batched);
    // Rows laid out per pass, with events handled in between: 1000 rows take five passes.
    m_list->setBatchSize(200);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Room above the first row and, under the last, for the create button.
    m_list->setContentsMargins(0, 8, 0, 80);
    // The selector matches the object name set above, so both must change together; it also keeps
    // the rule off the view's child widgets.
    m_list->setStyleSheet(QStringLiteral("QListView#registerList { background: transparent; }"));
    // A view row is not passed on as it is: openSheet() wants an index into the controller's
    // items, which recordIndexAt() looks up.
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { openSheet(m_model->recordIndexAt(index.row())); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &index) { openSheet(m_model->recordIndexAt(index.row())); });
    setListView(m_list, m_model);

    // A child of the screen and in no layout, so it can float over the list; placeColumn() gives
    // it its geometry. It passes no index, which means a new record.
    m_fab = KorvanModuleViews::moduleCreateFab(this, m_texts.createLabel, [this] { openSheet(std::nullopt); });
    m_fab->raise();

    // The view is rebuilt first, so the controller's new state is on screen before another refresh
    // is considered.
    connect(&m_controller, &RegisterController::changed, this, [this] {
        refreshView();
        requestSelfRefresh(false);
    });
}

void RegisterListScreen::reloadList(bool force)
{
    // With autoRefreshAlwaysForced() at its default of true, the argument makes no difference:
    // false || true is still a forced refresh. It counts only in screens that override that method
    // to return false.
    startDetached(m_controller.refresh(force || autoRefreshAlwaysForced()), kRegisterListTag);
}

void RegisterListScreen::syncRows()
{
    // The rows follow the controller in place whatever the state shows.
    m_model->sync();
}

bool RegisterListScreen::loadingStateShown() const
{
    return showingSecondView() ? secondViewShowsLoadingState() : showsLoadingState();
}

RecordListScreen::EmptyState RegisterListScreen::emptyState(bool searching) const
{
    // For the body, emptyBodyText() wins whenever it holds a value, even an empty string.
    // Otherwise a search shows the hint to try other terms, and the register's own emptyBody shows
    // only without a search. With neither a search nor an emptyBody, the body keeps its default.
    EmptyState empty;
    empty.title = searching && !m_texts.emptyTitleSearching.isEmpty() ? m_texts.emptyTitleSearching : m_texts.emptyTitle;
    if (std::optional<QString> body = emptyBodyText())
        empty.body = std::move(body);
    else if (!m_texts.emptyBody.isEmpty())
        empty.body = searching ? kTryOtherTerms : m_texts.emptyBody;
    else if (searching)
        empty.body = kTryOtherTerms;
    return empty;
}

// Call it after construction, since it needs the title row, toolbar and column layout. The header
// becomes a child of the column.
void RegisterListScreen::setHeaderBlock(QWidget *header)
{
    // The block shows its own title: the shell's changes no longer reach this one.
    if (m_shellVariant)
        QObject::disconnect(m_shellVariant, nullptr, m_titleRow, nullptr);
    m_titleRow->hide();
    m_toolbar->hide();
    // The hidden toolbar stays in the layout and serves as the marker for the position. With title
    // 0, toolbar 1 and list 2, the header goes in at 1, directly above the list because hidden
    // widgets take no room. A second header would land below the first.
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    column->insertWidget(column->indexOf(m_toolbar), header);
}

bool RegisterListScreen::showsLoadingState() const
{
    return m_controller.loading();
}

void RegisterListScreen::reloadThenToast(Toast kind, QString message)
{
    // The lambda captures nothing on purpose: it is a temporary that is gone while the coroutine
    // still waits, and captures would go with it. Parameters are copied into the coroutine's frame
    // and survive.
    QCoro::Task<void> task = [](QPointer<RegisterListScreen> screen, RegisterController *controller, Toast kind,
       QString message) -> QCoro::Task<void> {
        QCoro::Task<void> reload = controller->refresh(true);
        co_await std::move(reload);
        // The screen may have been destroyed during the reload. A reload that throws never gets
        // here, so no toast claims a result then.
        if (!screen)
            co_return;
        if (kind == Toast::success)
            MirethFeedback::success(message);
        else
            MirethFeedback::info(message);
    }(QPointer<RegisterListScreen>(this), &m_controller, kind, std::move(message));
    startDetached(std::move(task), kRegisterListTag);
}

void RegisterListScreen::showEvent(QShowEvent *event)
{
    // The width test looks at the window, which may have changed since the last resize of this
    // widget, so the placement is redone on show.
    RecordListScreen::showEvent(event);
    placeColumn();
}

void RegisterListScreen::resizeEvent(QResizeEvent *event)
{
    RecordListScreen::resizeEvent(event);
    placeColumn();
}

void RegisterListScreen::placeColumn()
{
    // The window decides whether to centre, but the sizes below come from the screen's own width,
    // which may be smaller.
    const bool centredColumn = KorvanTheme::windowWidthAtLeast(this, kCentredFrom);
    const int width = centredColumn ? std::min(kMaxColumnWidth, this->width()) : this->width();
    // QWIDGETSIZE_MAX is Qt's value for no maximum, so a narrow window lifts the cap again.
    m_column->setMaximumWidth(centredColumn ? kMaxColumnWidth : QWIDGETSIZE_MAX);
    const QSize fab = m_fab->sizeHint();
    // Repeats the centring done by the outer layout, because the button is outside it. A screen
    // 1000 wide in a wide window gives width 700 and left 150, so the button's right edge sits at
    // 150 + 700 - 16 = 834.
    const int columnLeft = (this->width() - width) / 2;
    m_fab->setGeometry(columnLeft + width - fab.width() - 16, height() - fab.height() - 16, fab.width(), fab.height());
    m_fab->raise();
}
