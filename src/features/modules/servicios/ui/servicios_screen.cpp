/*
 * Runs the services screen: a searchable, month-filtered list with a KPI row whose donut menus
 * filter it further. Changes to services, months or executing companies go through rebuild(),
 * which makes the month slice, and then applyFiltros(), which derives the figures and the visible
 * rows from it; a KPI choice enters at the second step only. One model feeds both the table and
 * the cards. Loading, sheets and refreshes are coroutines started detached, so they check that the
 * screen is still alive after each wait before touching its members.
 */
#include "features/modules/servicios/ui/servicios_screen.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"
#include "features/modules/servicios/ui/servicios_list_model.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("[ServiciosScreen]");

QColor emptyIconColor(const QWidget *w)
{
    return KorvanModuleViews::moduleEmptyStateIconColor(w);
}

} // namespace

ServiciosScreen::ServiciosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListScreenOver<RegisterController>(providers.get<ServiciosController>(), &providers.get<FinanzasPeriodoStore>(), moduleId, parent)
    , m_providers(providers)
    , m_servicios(providers.get<ServiciosController>())
    , m_clientes(&providers.get<ClientesController>())
    , m_conductores(&providers.get<ConductoresController>())
    , m_ejecutoras(&providers.get<EjecutorasController>())
    , m_vehiculos(&providers.get<VehiculosController>())
    , m_fletes(&providers.get<FletesController>())
{
    setObjectName(QStringLiteral("oper_servicios_screen"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // Without a shell notifier the title is shown.
    const bool showTitle = !shellVariant || shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("local_shipping_outlined"),
                                                                        QStringLiteral("Servicios"), showTitle);
    m_column->addWidget(title);
    followModuleScreenTitle(shellVariant, title);

    // Header: search with the month button, then the KPI row.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(0);
    followKorvanTheme(header, [header, headerLayout] {
        headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(header));
    });
    // The button has to exist before the toolbar, which takes it as an action; setRow() then gives
    // it the toolbar it sits in.
    PeriodoFiltroButton *periodo = createPeriodoButton(
        QStringLiteral("serviciosPeriodoButton"),
        {QStringLiteral("calendar_month_outlined"), PeriodoFiltroButton::IconTone::primary, compactBelowWidth}, header);
    ExpandableSearchToolbarSettings settings;
    settings.hintText = QStringLiteral("Buscar servicio...");
    settings.expandedHintText = QStringLiteral("Buscar servicio, cliente, ruta, expediente...");
    settings.actions = {periodo};
    settings.compactBreakpoint = compactBelowWidth;
    settings.barHeight = 48;
    settings.actionsGap = 10;
    settings.framed = true;
    m_toolbar = createSearchToolbar(std::move(settings), header);
    periodo->setRow(m_toolbar);
    headerLayout->addWidget(m_toolbar);
    // Starts empty. updateKpiRow() puts the row in and replaces it when needed, so the host and
    // its margins outlive any single row.
    m_kpiHost = new QWidget(header);
    auto *kpiLayout = new QVBoxLayout(m_kpiHost);
    // The gap above the row also holds the clear button, which stands out over its top.
    kpiLayout->setContentsMargins(0, FinancialKpiClearFiltersButton::diameter / 2 + 2, 0, 0);
    headerLayout->addWidget(m_kpiHost);
    m_column->addWidget(header);

    // Creates the model and the pages that rebuild() fills, so it must run before the first call
    // at the end of the constructor.
    buildStates();
    m_column->addWidget(listArea(), 1);

    m_fab = KorvanModuleViews::moduleCreateFab(this, QStringLiteral("Nuevo servicio"),
                                               [this] { showServicioSheet(std::nullopt); });
    // The button is not part of the column layout, so it is raised to stay on top of the list area
    // it floats over.
    m_fab->raise();
    setFabs({m_fab});

    connect(&m_servicios, &RegisterController::changed, this, &ServiciosScreen::rebuild);
    connect(periodoStore(), &FinanzasPeriodoStore::changed, this, &ServiciosScreen::rebuild);
    // Company names appear in the cells and KPI figures, so new names need a rebuild even when no
    // service changed.
    connect(m_ejecutoras, &RegisterController::changed, this, &ServiciosScreen::rebuild);
    // The base checks the list on a return to the foreground; the freight rates are asked again too.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Until startUp() has armed the self refresh, a return to the foreground does not ask for
        // rates here.
        if (state == Qt::ApplicationActive && selfRefreshArmed() && m_fletes)
            startDetached(m_fletes->refresh(true), kTag);
    });
    // The metric cards take their colours when they are built, and updateMetricasServicios
    // compares only sizes. The flag forces new cards after a theme change; it stays set if an open
    // menu delays the work.
    followKorvanTheme(this, [this] {
        m_kpiRowRemake = true;
        updateKpiRow();
    });
    // Fills the screen from whatever the controllers already hold, before any load has been
    // started.
    rebuild();
}

ServiciosScreen::~ServiciosScreen() = default;

void ServiciosScreen::buildStates()
{
    StatePages pages;
    pages.errorText = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.errorText->setObjectName(QStringLiteral("serviciosErrorText"));
    pages.errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("serviciosRetryButton"));
    followKorvanTheme(retry, [retry] {
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
    });
    // The button is created here but handed over in `pages`, together with the error label, for
    // the base class to use.
    pages.retry = retry;
    pages.error = statePage({stateIcon(QStringLiteral("error_outline_rounded"),
                                       [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                             centredThemedLabel(QStringLiteral("Error cargando servicios"),
                                                [](const QWidget *w) {
                                                    return KorvanModuleViews::moduleEmptyStateTitleStyle(
                                                        w, KorvanTheme::of(w).scheme.error);
                                                }),
                             pages.errorText, retry},
                            {16, 8, 16});

    const auto title = [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateTitleStyle(w); };
    pages.emptyTitle = centredThemedLabel(QString(), title);
    pages.emptyTitle->setObjectName(QStringLiteral("serviciosEmptyTitle"));
    pages.emptyBody = centredThemedLabel(QString(), &KorvanModuleViews::moduleEmptyStateBodyStyle);
    pages.empty = statePage({stateIcon(QStringLiteral("local_shipping_outlined"), emptyIconColor), pages.emptyTitle,
                             pages.emptyBody},
                            {16, 8});
    setStatePages(pages);

    auto *clear = new QPushButton(QStringLiteral("Limpiar filtros"));
    clear->setObjectName(QStringLiteral("serviciosLimpiarFiltrosButton"));
    setKorvanStyleVariant(clear, KorvanStyleVariant::textButton);
    followKorvanTheme(clear, [clear] {
        clear->setIcon(MaterialIcons::icon(QStringLiteral("filter_alt_off_outlined"), KorvanTheme::of(clear).scheme.primary));
    });
    // Leads to the same action as the clear button over the KPI row.
    connect(clear, &QPushButton::clicked, this, [this] { limpiarFiltrosKpi(); });
    // A page of its own for the case where the months hold services but the KPI filters hide them
    // all. emptyState() selects it and bodyState() recognises it by this pointer.
    m_kpiEmptyPage = statePage({stateIcon(QStringLiteral("filter_alt_off_outlined"), emptyIconColor),
                                centredThemedLabel(QStringLiteral("Ningún servicio coincide con los filtros del resumen"), title),
                                centredThemedLabel(QStringLiteral("Ajusta confirmación, tarifa, ejecutora o cliente, o limpia los filtros."),
                                                   &KorvanModuleViews::moduleEmptyStateBodyStyle),
                                clear},
                               {16, 8, 16});
    addStatePage(m_kpiEmptyPage);

    // Made before the table and the cards, which are both constructed on it.
    m_model = new ServiciosListModel(this, this);
    // Rows of the model and positions in servicios() are the same, so the index leads straight to
    // the record. The record is copied for the sheet, which may stay open while the list is
    // replaced.
    const auto open = [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->servicios().size())
            showServicioSheet(m_model->servicios().at(index.row()));
    };

    // Table: fixed row heights and column widths, so thousands of rows cost nothing until drawn.
    m_table = KorvanTableViews::moduleRecordTable(
        QStringLiteral("serviciosTable"), m_model, ServiciosListModel::Card,
        {44, 120, 100, 200, 150, 200, 120, 90, 110, 120, 130, 120, 130, 120, 130}, 44, 20);
    m_table->setMouseTracking(true);
    // setItemDelegate() does not take ownership, so the parent matters twice: the table deletes
    // the delegate, and its theme changes clear the kept texts.
    m_table->setItemDelegate(new ServiciosTableCellDelegate(m_table));
    connect(m_table, &QTableView::clicked, this, open);
    m_tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(m_tablePage);
    // Room under the frame for the create button.
    // The floating buttons' room below comes from the list area.
    tableLayout->setContentsMargins(16, 8, 16, 8);
    m_tableShell = KorvanTableViews::moduleWideDataTableShell(m_tablePage, m_table);
    tableLayout->addWidget(m_tableShell);
    setListView(m_tablePage, m_model);

    // Cards: the painted list card, one per service, laid out as they scroll in.
    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("serviciosCards"), m_model, ServiciosListModel::Card);
    m_cards->setMouseTracking(true);
    connect(m_cards, &QListView::clicked, this, open);
    connect(m_cards, &QListView::activated, this, open);
    setSecondView(m_cards);
    // Below this width the cards take the table's place; both are views of the same model, so
    // switching needs no new data.
    setSecondViewBelowWidth(tableFromWidth);
}

// The month slice stays as it is, because KPI filters never widen it. Calling rebuild() here would
// give the same result with more work.
void ServiciosScreen::setFiltros(servicios_kpi::Filtros filtros)
{
    m_filtros = std::move(filtros);
    applyFiltros();
}

void ServiciosScreen::rebuild()
{
    servicios_kpi::NombresEjecutora nombres;
    if (m_ejecutoras)
        for (const Ejecutora &e : m_ejecutoras->items())
            if (!nombres.contains(e.idEjecutora))
                nombres.insert(e.idEjecutora, e.nombre);
    m_nombres = std::move(nombres);

    // The order counts: the keys are derived from this slice, and applyFiltros() uses both. A
    // slice renewed without its keys would leave the two describing different services.
    m_periodo = serviciosEnMeses(m_servicios.activeFiltered(), mesesFiltro());
    m_claves = servicios_kpi::clavesDe(m_periodo);
    // The names go in before applyFiltros() sets the new rows, so those rows are formatted with
    // the current names.
    m_model->setNombresEjecutora(m_nombres);
    refreshPeriodoButton();
    applyFiltros();
}

void ServiciosScreen::applyFiltros()
{
    // The month slice follows the services, the search and the months, each of
    // which rebuilds it; the KPI filters only narrow it.
    m_panel = servicios_kpi::computePanel(m_periodo, m_claves, m_filtros, m_nombres, serviciosKpiNeutral(this));
    // The rows come from the same panel as the KPI figures, which keeps the count and totals in
    // step with the list.
    m_model->setServicios(m_panel.lista);
    updateKpiRow();
    // Follows the model update, since the page to show depends on whether rows are left.
    updateListState();
    requestSelfRefresh(false);
}

// Brings the KPI row up to date by the cheapest way that works: wait while a menu is open, set new
// values in the existing cards, or build a new row. A new row is needed when there is none yet,
// after a theme change, or when the end inset or the card sizes differ.
void ServiciosScreen::updateKpiRow()
{
    if (!m_kpiHost || !m_model)
        return;
    // A card's menu belongs to its card: changing the row under an open menu
    // (an automatic reload) would take the choice from the user's hands.
    if (m_kpiMenu && m_kpiMenu->isVisible()) {
        // Only the need for an update is noted. followKpiMenu() runs it after the menu has closed,
        // with the panel as it is by then, so several changes in between cost one update.
        m_kpiRowStale = true;
        return;
    }
    m_kpiRowStale = false;
    const auto onFiltros = [this](servicios_kpi::Filtros next) { setFiltros(std::move(next)); };
    const bool compact = !KorvanTheme::windowWidthAtLeast(this, compactBelowWidth);
    // The inset is fixed when the overlay is made, so crossing the compact width asks for a new
    // row even if the card sizes stay equal.
    const int endInset = compact ? 0 : 12;
    // The same cards at the same sizes keep their widgets (and the row its
    // scroll position); they only take the new figures and filters.
    if (m_kpiRow && !m_kpiRowRemake && m_kpiRow->endInset() == endInset
        && updateMetricasServicios(m_kpiCards, m_kpiHost, m_panel, m_filtros, onFiltros)) {
        // The in-place update covers the cards only; the overlay with the clear button has to be
        // told separately whether any filter is active.
        m_kpiRow->setActive(m_filtros.hayActivos());
        return;
    }
    m_kpiRowRemake = false;
    // The row keeps where it was scrolled to.
    int scrolled = 0;
    if (m_kpiRow) {
        // Read before the old row is let go, and given to the new row's scroll bar at the end.
        if (auto *row = qobject_cast<QAbstractScrollArea *>(m_kpiRow->row()))
            scrolled = row->horizontalScrollBar()->value();
        // A choice in a card or a press on the clear button can lead here from within a signal of
        // the old row. Deleting it at once would destroy the sender during its own call, so it is
        // hidden now and deleted from the event loop.
        m_kpiRow->hide();
        m_kpiRow->deleteLater();
    }
    // Replaces every pointer to the old cards, so that later updates do not reach widgets awaiting
    // deletion.
    m_kpiCards = buildMetricasServicios(m_kpiHost, m_panel, m_filtros, onFiltros);
    FinancialKpiRow *row = m_kpiCards.row;
    m_kpiRow = FinancialKpiTheme::kpiRowWithClearOverlay(m_kpiHost, row, [this] { limpiarFiltrosKpi(); },
                                                         m_filtros.hayActivos(), endInset);
    m_kpiHost->layout()->addWidget(m_kpiRow);
    m_kpiRow->show();
    row->horizontalScrollBar()->setValue(scrolled);
    // Connected only when cards are made. Cards updated in place keep their connection, so a menu
    // opening is reported once.
    for (FinancialKpiDonutFilterCard *card : m_kpiCards.filtros)
        connect(card, &FinancialKpiDonutFilterCard::menuOpened, this, &ServiciosScreen::followKpiMenu);
}

void ServiciosScreen::followKpiMenu(QMenu *menu)
{
    // The menu is remembered so that updateKpiRow() can see whether it is open.
    m_kpiMenu = menu;
    // A choice hides the menu before it reaches the screen, so a rebuild it
    // causes is not held back; one that waited runs once the menu is gone.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // aboutToHide comes before the menu is actually hidden, so a direct call would still find
        // it visible and be put off again. The zero timer runs once control is back in the event
        // loop, and having the screen as its context cancels it if the screen is gone.
        QTimer::singleShot(0, this, [this] {
            if (m_kpiRowStale)
                updateKpiRow();
        });
    });
}

// The argument makes no difference: the services are requested with true in either case.
void ServiciosScreen::reloadList(bool)
{
    startDetached(m_servicios.refresh(true), kTag);
}

// Applies only while there is nothing to show. A reload with services already held keeps them on
// screen.
bool ServiciosScreen::loadingStateShown() const
{
    return m_servicios.loading() && m_servicios.items().isEmpty();
}

// Called for an empty list, and the order of the tests decides the message. A slice with services
// in it can only be empty on screen because of the KPI filters, so that comes first; then a
// search, then a month selection, and last the case of no services at all.
RecordListScreen::EmptyState ServiciosScreen::emptyState(bool searching) const
{
    // Services of the months that the KPI filters all leave out.
    if (!m_periodo.isEmpty())
        return {.page = m_kpiEmptyPage};
    const MesesSeleccion meses = mesesFiltro();
    // The raw text: blanks only count as a search.
    if (searching)
        return {QStringLiteral("No se encontraron servicios"), QStringLiteral("Prueba con otros términos")};
    // A missing selection and an empty one both count as all months, and so fall through to the
    // general message.
    if (periodoStore() && meses && !meses->isEmpty())
        return {QStringLiteral("No hay servicios en este mes"), QStringLiteral("Elige otro mes o muestra todos los meses")};
    return {QStringLiteral("No hay servicios registrados"), QStringLiteral("Registra tu primer servicio para comenzar")};
}

ServiciosScreen::BodyState ServiciosScreen::bodyState() const
{
    switch (listState()) {
    case ListState::loading:
        return BodyState::loading;
    case ListState::error:
        return BodyState::error;
    case ListState::empty:
        // Both empty cases share one list state; the page on display tells them apart.
        return statePages()->currentWidget() == m_kpiEmptyPage ? BodyState::kpiEmpty : BodyState::empty;
    case ListState::list:
        break;
    }
    // Table and cards are told apart by the page on display too, so the answer follows the width
    // rule set in buildStates().
    return statePages()->currentWidget() == secondView() ? BodyState::cards : BodyState::table;
}

void ServiciosScreen::refreshMasterData(bool onlyEmpty)
{
    // A generic lambda because each controller has its own type. With `onlyEmpty`, a controller
    // that already holds items is skipped, and one that no longer exists is skipped in either
    // case.
    const auto refresh = [onlyEmpty](auto *controller) {
        if (controller && (!onlyEmpty || controller->items().isEmpty()))
            startDetached(controller->refresh(true), kTag);
    };
    refresh(m_clientes.data());
    refresh(m_conductores.data());
    refresh(m_ejecutoras.data());
    refresh(m_vehiculos.data());
    // The rates are requested whatever `onlyEmpty` says.
    if (m_fletes)
        startDetached(m_fletes->refresh(true), kTag);
}

QCoro::Task<void> ServiciosScreen::startUp()
{
    const AliveGuard alive(this);
    QCoro::Task<void> first = m_servicios.refresh(false);
    co_await std::move(first);
    // The screen may have been destroyed or hidden during the wait. In both cases it stops before
    // arming, so no refresh is started for a screen nobody sees.
    if (!alive || !isVisible())
        co_return;
    armSelfRefresh();
    requestSelfRefresh(false);
    // The first start asks only for lists that are still empty, apart from the rates.
    refreshMasterData(true);
}

void ServiciosScreen::showServicioSheet(std::optional<Servicio> servicio)
{
    startDetached(runSheet(std::move(servicio)), kTag);
}

// Takes the record by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has returned and the sheet is still open.
QCoro::Task<void> ServiciosScreen::runSheet(std::optional<Servicio> servicio)
{
    const AliveGuard alive(this);
    // Not waited for: the sheet opens at once and the rates arrive when they do.
    if (m_fletes)
        startDetached(m_fletes->refresh(true), kTag);
    if (!m_opener) {
        qDebug().noquote() << kTag << "the service sheet is not available";
        co_return;
    }
    // Noted before the record is moved into the opener; it chooses between the two success
    // messages at the end.
    const bool nuevo = !servicio;
    setCoveredBySheet(true);
    // A local copy keeps the callable alive while the sheet runs, even if the member is replaced
    // or the screen is destroyed meanwhile.
    const ServicioSheetOpener opener = m_opener;
    std::optional<ServicioSheetOutcome> outcome;
    try {
        QCoro::Task<std::optional<ServicioSheetOutcome>> sheet = opener(this, m_providers, std::move(servicio));
        outcome = co_await std::move(sheet);
    } catch (...) {
        // Undoes the covered state on failure as well, or the screen would go on behaving as if a
        // sheet lay over it. The exception then passes on to the detached task.
        if (alive)
            setCoveredBySheet(false);
        throw;
    }
    // The sheet can outlast the screen, so no member may be touched before this check.
    if (!alive)
        co_return;
    setCoveredBySheet(false);
    // No outcome means nothing was reported as saved or deleted, so there is neither a message nor
    // a reload.
    if (!outcome)
        co_return;
    if (*outcome == ServicioSheetOutcome::deleted)
        MirethFeedback::success(QStringLiteral("Servicio enviado a papelera. Se quitaron los gastos recurrentes vinculados."));
    else
        MirethFeedback::success(nuevo ? QStringLiteral("Servicio creado") : QStringLiteral("Servicio actualizado"));
    // The list is not edited here; rows reach it through rebuild(), which is connected to the
    // controller's changed signal.
    startDetached(m_servicios.refresh(true), kTag);
}

void ServiciosScreen::afterFirstFrame()
{
    // The first load goes by the controller's own interval; checks follow it.
    if (isVisible())
        startDetached(startUp(), kTag);
}
