/*
 * Builds and drives a screen with two pages, Recurrente and Eventual, for either the operating or
 * the administrative scope. The screen holds the search text and the KPI filters, and its tab
 * widgets read them through callbacks when they redraw. A change stores its new value and calls
 * rebuild, which redraws the pages first and the figures strip after them. In the operating scope
 * syncRows turns the loaded services into a panel and then into model rows. Sheets and loads run
 * as detached coroutines, and those written here check that the screen still exists after a wait.
 */
#include "features/modules/gastos/ui/gastos_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/controllers/gastos_eventuales_controller.h"
#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"
#include "features/modules/gastos/ui/gasto_admin_presupuesto_sheet.h"
#include "features/modules/gastos/ui/gasto_eventual_sheet.h"
#include "features/modules/gastos/ui/gastos_estado_pages.h"
#include "features/modules/gastos/ui/gastos_kpi_strip.h"
#include "features/modules/gastos/ui/gastos_presupuesto_admin_tab.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"
#include "features/modules/gastos/ui/gasto_recurrente_servicio_sheet.h"
#include "features/modules/gastos/ui/gastos_recurrentes_list_model.h"
#include "features/modules/gastos/ui/gastos_eventuales_tab.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Passed to startDetached with each coroutine launched here.
const QString kGastosTag = QStringLiteral("[GastosScreen]");

// The search field's two placeholders: hint for the normal bar, largo for the expanded one.
struct GastosHints
{
    QString hint;
    QString largo;
};

// Four pairs, picked by tab and scope. The constructor and updateTabChrome both ask here, so the
// first text shown and the one after a tab change agree.
GastosHints gastosHintsPara(int tab, GastosAmbitoModulo ambito)
{
    const bool admin = ambito == GastosAmbitoModulo::administrativo;
    if (tab == GastosScreen::recurrente)
        return admin ? GastosHints{QStringLiteral("Buscar en presupuesto…"), QStringLiteral("Buscar concepto, genérica, específica…")}
                     : GastosHints{QStringLiteral("Buscar servicio..."), QStringLiteral("Buscar servicio, cliente, ruta, gasto...")};
    return admin ? GastosHints{QStringLiteral("Buscar gastos eventuales…"), QStringLiteral("Buscar descripción, clasificación económica…")}
                 : GastosHints{QStringLiteral("Buscar gastos operativos…"),
                               QStringLiteral("Buscar descripción, ejecutora, clasificación económica…")};
}

} // namespace

// Builds the widgets, then the connections, and only then calls updateTabChrome and rebuild,
// because those two touch the toolbar, pages, buttons and strip made before them. The scope
// decides which Recurrente page is built: the services list for the operating one, the budget tab
// for the administrative one.
GastosScreen::GastosScreen(GastosAmbitoModulo ambito, ModulesProviders &providers, ShellVariantNotifier *shellVariant,
                           const PermissionsNotifier *permisos, QWidget *parent)
    : MonthListScreenOver<RegisterController>(providers.get<ServiciosController>(), &providers.get<FinanzasPeriodoStore>(),
                          gastosModuleId(ambito), parent)
    , m_ambito(ambito)
    , m_servicios(providers.get<ServiciosController>())
    , m_economicos(providers.get<EconomicosController>())
    , m_ejecutoras(providers.get<EjecutorasController>())
    , m_api(providers.get<GastosEventualesApi>())
    , m_serviciosApi(providers.get<ServiciosRepository>().api())
    , m_tesoreria(&providers.get<FinanzasTesoreriaSync>())
    , m_permisos(permisos)
    , m_eventuales(new GastosEventualesController(providers.get<GastosEventualesApi>(), this))
{
    const bool admin = ambito == GastosAmbitoModulo::administrativo;
    setObjectName(gastosModuleIdForUi() + QStringLiteral("_screen"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // Without a shell variant to ask, the title is shown.
    const bool showTitle = !shellVariant || shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *title = KorvanModuleViews::moduleDataScreenTitle(
        this, admin ? QStringLiteral("corporate_fare_outlined") : QStringLiteral("money_off_csred_outlined"),
        admin ? QStringLiteral("Gastos administrativos") : QStringLiteral("Gastos operativos"), showTitle);
    m_column->addWidget(title);
    followModuleScreenTitle(shellVariant, title, [this] { rebuild(); });

    // The tab switch, at the right.
    auto *switchBlock = new QWidget(this);
    auto *switchRow = new QHBoxLayout(switchBlock);
    // The margins are set inside the theme callback, not once, so they are worked out again when
    // the theme changes.
    followKorvanTheme(switchBlock, [switchBlock, switchRow] {
        switchRow->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(switchBlock));
    });
    // The selected option's tap changes nothing (setTab ignores the current
    // tab); it stays enabled, as a disabled option is drawn in another font.
    DualPillToggleButton::Options pill;
    m_recurrenteButton = new DualPillToggleButton(QColor::fromRgba(0xFFFF0000), QStringLiteral("repeat"),
                                                  QStringLiteral("Recurrente"), [this] { setTab(recurrente); }, true, pill);
    m_eventualButton = new DualPillToggleButton(QColor::fromRgba(0xFF0EA5E9), QStringLiteral("payments_outlined"),
                                                QStringLiteral("Eventual"), [this] { setTab(eventual); }, false, pill);
    switchRow->addStretch(1);
    switchRow->addWidget(new DualPillToggleShell(m_recurrenteButton, m_eventualButton, switchBlock));
    m_column->addWidget(switchBlock);

    // The search with the month button; one text for both pages.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(0);
    followKorvanTheme(header, [header, headerLayout] {
        headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(header));
    });
    PeriodoFiltroButton *periodo = createPeriodoButton(
        QStringLiteral("gastosPeriodoButton"),
        {QStringLiteral("calendar_month_rounded"), PeriodoFiltroButton::IconTone::onSurfaceVariant, compactBelowWidth},
        header);
    const GastosHints hints = gastosHintsPara(m_tab, m_ambito);
    ExpandableSearchToolbarSettings settings;
    settings.hintText = hints.hint;
    settings.expandedHintText = hints.largo;
    settings.actions = {periodo};
    // The same limit as the month button's above, so the bar and the button turn compact at one
    // width.
    settings.compactBreakpoint = compactBelowWidth;
    settings.barHeight = 48;
    settings.actionsGap = 10;
    settings.framed = true;
    m_toolbar = createSearchToolbar(std::move(settings), header);
    // The button had to exist first, as one of the toolbar's actions, so it can be given its row
    // only now.
    periodo->setRow(m_toolbar);
    headerLayout->addWidget(m_toolbar);
    m_kpi = new GastosKpiStrip([this] { limpiarFiltrosKpi(); }, header);
    headerLayout->addWidget(m_kpi);
    m_column->addWidget(header);

    // Page 0: the base's list area over the services: the operating scope's
    // services table and cards; the budget fills it in the administrative scope.
    StatePages pages;
    const GastosErrorPage error = gastosErrorPage(QStringLiteral("Error cargando servicios"), QStringLiteral("gastosServicios"));
    pages.error = error.page;
    pages.errorText = error.text;
    pages.retry = error.retry;
    // A page without content of its own. It is the base's empty state in the administrative scope;
    // in the operating one buildRecurrentePage puts another page in that place.
    m_recurrentePendiente = new QWidget;
    pages.empty = m_recurrentePendiente;
    if (admin) {
        setStatePages(pages);
        // The base's list area gets a bare widget and no model, since the budget tab shows the
        // lines in this scope.
        setListView(new QWidget, nullptr);
    } else {
        buildRecurrentePage(pages);
    }

    // The tab gets callbacks, not values, for the search, months and filters, so a redraw reads
    // what the screen holds at that moment. Copies captured here would freeze the state of
    // construction.
    m_eventualTab = new GastosEventualesTab(
        {.ambito = m_ambito,
         .gastos = m_eventuales,
         .economicos = &m_economicos,
         .permisos = m_permisos,
         .search = [this] { return m_searchText; },
         .meses = [this] { return mesesFiltro(); },
         .recargar = [this] { loadGastosEventuales(); },
         .abrir = [this](std::optional<GastoEventual> g) { showGastoEventualSheet(std::move(g)); },
         .ejecutoras = &m_ejecutoras,
         .filtros = [this] { return m_filtrosEv; },
         .limpiarFiltros = [this] { limpiarFiltrosKpiEv(); }},
        this);
    m_pages = new QStackedWidget(this);
    if (admin) {
        // This tab reads the same m_filtrosEv as the Eventual page, so a filter picked on one page
        // of the administrative scope applies on the other too.
        m_presupuestoTab = new GastosPresupuestoAdminTab({.api = &m_api,
                                                          .economicos = &m_economicos,
                                                          .search = [this] { return m_searchText; },
                                                          .filtros = [this] { return m_filtrosEv; },
                                                          .limpiarFiltros = [this] { limpiarFiltrosKpiEv(); },
                                                          .abrir = [this] { openPresupuestoAdminSheet(); }},
                                                         this);
        // updateTabChrome uses m_tab as the index into this stack, so in both scopes the
        // Recurrente page must be added first and the Eventual page second.
        m_pages->addWidget(m_presupuestoTab);
        m_pages->addWidget(m_eventualTab);
        // The base's own list area stays unused in this scope.
        m_pages->addWidget(listArea());
    } else {
        m_pages->addWidget(listArea());
        m_pages->addWidget(m_eventualTab);
    }
    m_column->addWidget(m_pages, 1);

    m_fabNuevo = FinanzasSheetTheme::modalSheetFab(this, QStringLiteral("add_rounded"), QStringLiteral("Nuevo gasto"),
                                                   [this] { showGastoEventualSheet(std::nullopt); });
    m_fabPresupuesto = FinanzasSheetTheme::modalSheetFab(this, QStringLiteral("add_rounded"), QStringLiteral("Presupuesto"),
                                                         [this] { openPresupuestoAdminSheet(); });
    m_fabNuevo->setParent(this);
    m_fabPresupuesto->setParent(this);
    setFabs({m_fabNuevo, m_fabPresupuesto});

    // Remembers the starting period, so that onPeriodoChanged can ignore a notice that leaves it
    // as it was.
    m_periodoKey = periodoFiltroStoreKey(mesesFiltro());
    connect(periodoStore(), &FinanzasPeriodoStore::changed, this, &GastosScreen::onPeriodoChanged);
    connect(&m_servicios, &RegisterController::changed, this, &GastosScreen::rebuild);
    connect(m_tesoreria, &FinanzasTesoreriaSync::changed, this, &GastosScreen::rebuild);
    // The pages redraw themselves on these; the strip follows them.
    connect(m_eventuales, &GastosEventualesController::changed, this, &GastosScreen::updateKpiStrip);
    connect(&m_economicos, &RegisterController::changed, this, &GastosScreen::updateKpiStrip);
    // The budget tab is made only in the administrative scope, so this pointer also serves as the
    // test for that scope's extra work in setTab, rebuild and onPeriodoChanged.
    if (m_presupuestoTab)
        connect(m_presupuestoTab, &GastosPresupuestoAdminTab::changed, this, &GastosScreen::updateKpiStrip);
    if (!admin) {
        // The new names go into the model first; the rebuild then works out the panel, whose
        // context uses the same units.
        connect(&m_ejecutoras, &RegisterController::changed, this, [this] {
            m_recModel->setEjecutoras(m_ejecutoras.items());
            rebuild();
        });
        // The rights arriving after the list show the services they allow.
        if (m_permisos)
            EjecutoraScope::watch(*m_permisos, this, [this] { rebuild(); });
    }
    // A move of the treasury counter (another module changed expenses) forces the next check.
    setChangeCounter([tesoreria = m_tesoreria] { return tesoreria ? qint64(tesoreria->version()) : 0; });
    updateTabChrome();
    rebuild();
}

GastosScreen::~GastosScreen() = default;

// isVisibleTo asks whether a button would show once the screen does, so the answer also holds
// before the screen is on display. updateTabChrome makes at most one of the two visible, and null
// means that the page has none.
FinanzasModalSheetFab *GastosScreen::fab() const
{
    if (m_fabNuevo->isVisibleTo(this))
        return m_fabNuevo;
    return m_fabPresupuesto->isVisibleTo(this) ? m_fabPresupuesto : nullptr;
}

// Decides which floating button a page has: "Nuevo gasto" for Eventual in both scopes,
// "Presupuesto" for the administrative Recurrente, none for the operating Recurrente.
// updateTabChrome compares these exact texts, so a change of wording has to be made in both
// methods.
std::optional<QString> GastosScreen::fabLabel() const
{
    if (m_tab == eventual)
        return QStringLiteral("Nuevo gasto");
    if (m_ambito == GastosAmbitoModulo::administrativo)
        return QStringLiteral("Presupuesto");
    return std::nullopt;
}

// A repeated or unknown tab number returns early and causes no redraw or load. m_tab is set before
// the other steps because the hints, the button label and the strip are all worked out from it.
void GastosScreen::setTab(int tab)
{
    if (tab == m_tab || (tab != recurrente && tab != eventual))
        return;
    m_tab = tab;
    updateTabChrome();
    rebuild();
    // A hidden screen changes its page without loading. When visible, Eventual fetches its
    // expenses and the administrative Recurrente its budget, while the operating Recurrente just
    // redraws the services already held.
    if (!isVisible())
        return;
    if (m_tab == eventual)
        loadGastosEventuales();
    else if (m_presupuestoTab)
        startDetached(m_presupuestoTab->load(), kGastosTag);
}

// Brings the switch, the page, the placeholders and the floating buttons in line with m_tab. It
// loads nothing, so the constructor can call it too.
void GastosScreen::updateTabChrome()
{
    m_recurrenteButton->setSelected(m_tab == recurrente);
    m_eventualButton->setSelected(m_tab == eventual);
    m_pages->setCurrentIndex(m_tab);
    const GastosHints hints = gastosHintsPara(m_tab, m_ambito);
    m_toolbar->setHints(hints.hint, hints.largo);
    const std::optional<QString> label = fabLabel();
    m_fabNuevo->setVisible(label && *label == QLatin1String("Nuevo gasto"));
    m_fabPresupuesto->setVisible(label && *label == QLatin1String("Presupuesto"));
    // Placed last, once it is settled which button is visible.
    placeFab();
}

void GastosScreen::setListSearch(const QString &text)
{
    // Stored before the rebuild, because the tabs read this text through their callbacks while
    // they redraw.
    m_searchText = text;
    // The services search filters the operating Recurrente page.
    if (m_ambito == GastosAmbitoModulo::operativo)
        m_servicios.setSearch(text);
    rebuild();
}

// The common redraw after a change of data, search, filter or period. The strip comes last because
// it shows the panels that belong to the pages redrawn before it.
void GastosScreen::rebuild()
{
    refreshPeriodoButton();
    updateListState();
    m_eventualTab->rebuild();
    if (m_presupuestoTab)
        m_presupuestoTab->rebuild();
    updateKpiStrip();
    requestSelfRefresh(false);
}

// The Eventual page and the administrative budget both read this set, so one rebuild brings them
// and the strip up to date.
void GastosScreen::setFiltrosEv(gastos_kpi::FiltrosEv filtros)
{
    m_filtrosEv = std::move(filtros);
    rebuild();
}

// These filters concern the operating Recurrente page alone: syncRows applies them when it works
// out the rows.
void GastosScreen::setFiltrosRec(gastos_kpi::FiltrosRec filtros)
{
    m_filtrosRec = std::move(filtros);
    rebuild();
}

void GastosScreen::limpiarFiltrosKpiEv()
{
    m_filtrosEv.limpiar();
    rebuild();
}

void GastosScreen::limpiarFiltrosKpiRec()
{
    m_filtrosRec.limpiar();
    rebuild();
}

// Clears the set that belongs to the page in view: the services filters for the operating
// Recurrente, the eventual set for the other three combinations of tab and scope. Unlike the two
// methods above it does not call rebuild, so the redraw is left to the caller.
void GastosScreen::resetKpiFilters()
{
    if (m_tab == recurrente && m_ambito == GastosAmbitoModulo::operativo)
        m_filtrosRec.limpiar();
    else
        m_filtrosEv.limpiar();
}

// Fills the strip from the panel of the page in view and computes nothing itself beyond counting
// the visible records. The operating Recurrente gives three figures and three donuts from
// m_panelRec. The other pages give two figures and three donuts, or four when the panel has a unit
// card.
void GastosScreen::updateKpiStrip()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QList<GastosKpiStrip::Metrica> metricas;
    QList<GastosKpiStrip::Donut> donuts;
    if (m_tab == recurrente && m_ambito == GastosAmbitoModulo::operativo) {
        const gastos_kpi::PanelRec &p = m_panelRec;
        metricas = {{QStringLiteral("local_shipping_outlined"), t.scheme.primary, QStringLiteral("Servicios"),
                     QString::number(p.visibles.size())},
                    {QStringLiteral("account_balance_wallet_outlined"), QColor::fromRgba(0xFF0EA5E9),
                     QStringLiteral("Total asignado"), p.totalAsignado},
                    {QStringLiteral("trending_up_rounded"), QColor::fromRgba(0xFF10B981),
                     QStringLiteral("Total Uti. operativa"), p.totalUtilidad}};
        // Each callback keeps its own copy of the key, because these pointers lead into
        // m_panelRec, which syncRows overwrites. A pick is applied to the filters held at that
        // moment, and setFiltrosRec then redraws the page and this strip.
        for (const gastos_kpi::Card *card : {&p.confirmacion, &p.ejecutora, &p.cliente})
            donuts.append({*card, [this, key = card->key](const QVariant &v) {
                               setFiltrosRec(gastos_kpi::conValorDeMenu(m_filtrosRec, key, v));
                           }});
        m_kpi->mostrar(GastosKpiStrip::recurrente, metricas, donuts, m_filtrosRec.hayActivos());
        return;
    }
    const bool admin = m_ambito == GastosAmbitoModulo::administrativo;
    // The scope is tested before m_presupuestoTab is used, as the operating scope has no such tab.
    // The operating Recurrente has already returned above, so what remains is the budget's panel
    // or the Eventual one.
    const gastos_kpi::PanelEv &p = admin && m_tab == recurrente ? m_presupuestoTab->panel() : m_eventualTab->panel();
    metricas = {{QStringLiteral("receipt_long_outlined"), t.scheme.primary, QStringLiteral("Registros"),
                 QString::number(p.visibles.size())},
                {QStringLiteral("payments_outlined"), QColor::fromRgba(0xFF0EA5E9),
                 admin ? QStringLiteral("Total") : QStringLiteral("Total eventual"), p.total}};
    QList<const gastos_kpi::Card *> cards{&p.estado};
    // The unit card is optional. When present it takes second place, between estado and generica.
    if (p.ejecutora)
        cards.append(&*p.ejecutora);
    cards << &p.generica << &p.especifica;
    for (const gastos_kpi::Card *card : cards)
        donuts.append({*card, [this, key = card->key](const QVariant &v) {
                           setFiltrosEv(gastos_kpi::conValorDeMenu(m_filtrosEv, key, v));
                       }});
    m_kpi->mostrar(GastosKpiStrip::eventual, metricas, donuts, m_filtrosEv.hayActivos(m_ambito));
}

void GastosScreen::onPeriodoChanged()
{
    const QString key = periodoFiltroStoreKey(mesesFiltro());
    // A notification about another module's period or another setting.
    if (key == m_periodoKey)
        return;
    // Saved even while the screen is hidden, so the key keeps up with the store; the redraw and
    // the load below are for a visible screen.
    m_periodoKey = key;
    if (!isVisible())
        return;
    rebuild();
    if (m_tab == eventual)
        loadGastosEventuales();
    else if (m_presupuestoTab)
        startDetached(m_presupuestoTab->load(), kGastosTag);
}

// Does not compare the key as onPeriodoChanged does: a call on the Eventual tab fetches the
// expenses even for the same months.
void GastosScreen::periodoElegido(const MesesSeleccion &)
{
    if (m_tab == eventual)
        loadGastosEventuales();
}

// The months are read at the moment of the call, so a new period has to be in place before it.
void GastosScreen::loadGastosEventuales()
{
    startDetached(m_eventuales->load(mesesFiltro()), kGastosTag);
}

// The argument is ignored: the services controller is asked with true whatever the caller passes.
void GastosScreen::reloadList(bool)
{
    startDetached(m_servicios.refresh(true), kGastosTag);
}

// A refresh with services already held keeps the list in view, as the first test needs an empty
// item list. The wait for the rights applies to the operating scope only, and without a
// permissions object there is nothing to wait for.
bool GastosScreen::loadingStateShown() const
{
    if (m_servicios.loading() && m_servicios.items().isEmpty())
        return true;
    // No unit is open until the rights are read: the services wait for them.
    return m_ambito == GastosAmbitoModulo::operativo && m_permisos && !m_permisos->permissions().loaded;
}

// The order of the tests picks the message. Say the months hold 5 services and the KPI filters
// leave 0: m_periodoRec still has 5, so the filters page is shown. When m_periodoRec is itself
// empty, a search text wins over the months, and the plain page without services is left for no
// search and no chosen month.
RecordListScreen::EmptyState GastosScreen::emptyState(bool) const
{
    if (m_ambito == GastosAmbitoModulo::administrativo)
        return {.page = m_recurrentePendiente};
    // Services of the months that the KPI filters all leave out.
    if (!m_periodoRec.isEmpty())
        return {.page = m_recFiltros};
    if (!m_servicios.search().trimmed().isEmpty())
        return {.page = m_recBusqueda};
    const MesesSeleccion meses = mesesFiltro();
    // A missing selection and an empty one are treated alike, as no month chosen.
    return {.page = meses && !meses->isEmpty() ? m_recSinMes : m_recSinServicios};
}

// Feeds the operating Recurrente page in two stages. The active services, narrowed by months and
// permitted units, give m_periodoRec; the KPI filters then give m_panelRec, whose visible services
// become the rows. The first stage is kept in a member so that emptyState can tell whether the
// filters or something earlier emptied the list.
void GastosScreen::syncRows()
{
    if (m_ambito != GastosAmbitoModulo::operativo)
        return;
    m_periodoRec = gastos_recurrentes_vista::serviciosEnPeriodo(m_servicios.activeFiltered(), mesesFiltro(),
                                                                EjecutoraScope::ejecutorasPermitidasDesde(m_permisos));
    // The context below holds a pointer to this local lookup, so it must stay in scope until
    // computePanelRec returns.
    const gastos_recurrentes_vista::EjecutorasPorId ejecutoras(m_ejecutoras.items());
    const gastos_kpi::Contexto ctx{m_ambito, nullptr, &ejecutoras, serviciosKpiNeutral(this)};
    m_panelRec = gastos_kpi::computePanelRec(m_periodoRec, m_filtrosRec, ctx);
    m_recModel->setServicios(m_panelRec.visibles);
}

const QList<Servicio> &GastosScreen::serviciosRecurrentes() const
{
    // The administrative scope builds no services model, and a returned reference needs a list
    // that outlives the call, hence the static empty one.
    static const QList<Servicio> ninguno;
    return m_recModel ? m_recModel->records() : ninguno;
}

// Sets up the operating scope's services list: its empty pages, then one model with two views on
// it, a table and cards. The pages are kept in members because emptyState returns one of them by
// pointer.
void GastosScreen::buildRecurrentePage(StatePages &pages)
{
    m_recSinServicios = recurrenteEmptyPage(QStringLiteral("No hay servicios para registrar gastos"),
                                            QStringLiteral("Los servicios se listan igual que en el módulo de "
                                                           "Servicios. Regístralos allí primero."));
    m_recBusqueda = recurrenteEmptyPage(QStringLiteral("No se encontraron servicios"),
                                        QStringLiteral("Prueba con otros términos"));
    m_recSinMes = recurrenteEmptyPage(QStringLiteral("No hay servicios en este mes"),
                                      QStringLiteral("Elige otro mes o muestra todos los meses"));
    m_recLimpiar = gastosLimpiarFiltrosButton(QStringLiteral("filter_alt_off_rounded"), false,
                                              [this] { limpiarFiltrosKpiRec(); },
                                              QStringLiteral("gastosRecurrentesLimpiarFiltros"));
    m_recFiltros = gastosEmptyPage(QStringLiteral("filter_alt_off_rounded"), QStringLiteral("Ningún servicio coincide con los filtros"),
                                   QStringLiteral("Prueba a quitar filtros desde el resumen o pulsa limpiar."), m_recLimpiar);
    // Takes the place of the blank page set by the constructor. The pages for the other causes,
    // and the blank one itself, are added separately below.
    pages.empty = m_recSinServicios;
    setStatePages(pages);
    addStatePage(m_recurrentePendiente);
    for (QWidget *page : {m_recBusqueda, m_recSinMes, m_recFiltros})
        addStatePage(page);

    m_recModel = new GastosRecurrentesListModel(this, this);
    // Units loaded before this screen existed send no further signal, so the names already held
    // are passed in now.
    m_recModel->setEjecutoras(m_ejecutoras.items());
    // Shared by the table and the cards. The row is checked against the current records before
    // recordAt reads it, so an index past the end opens nothing.
    const auto open = [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_recModel->records().size())
            showGastosRecurrentesSheet(m_recModel->recordAt(index.row()));
    };

    // The twelve entries in the braces match the twelve columns from Abrir to Detraccion, so a
    // column added to the enum needs its own entry. Card is the number right after them.
    m_recTable = KorvanTableViews::moduleRecordTable(QStringLiteral("gastosRecurrentesTable"), m_recModel,
                                                     GastosRecurrentesListModel::Card,
                                                     {44, 120, 104, 200, 160, 200, 120, 120, 120, 130, 130, 130}, 48, 18);
    // This delegate draws the column from the status icon and colour roles that cellData fills for
    // Detraccion.
    m_recTable->setItemDelegateForColumn(GastosRecurrentesListModel::Detraccion,
                                         new ModuleInlineStatusCellDelegate(this, m_recTable));
    connect(m_recTable, &QTableView::clicked, this, open);
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    // Room under the frame for the floating button.
    // The floating buttons' room below comes from the list area.
    tableLayout->setContentsMargins(16, 8, 16, 8);
    tableLayout->addWidget(KorvanTableViews::moduleWideDataTableShell(tablePage, m_recTable));
    setListView(tablePage, m_recModel);

    m_recCards = KorvanListViews::moduleRecordCards(QStringLiteral("gastosRecurrentesCards"), m_recModel,
                                                    GastosRecurrentesListModel::Card);
    connect(m_recCards, &QListView::clicked, this, open);
    // Where the platform activates an item on a single click, both signals arrive for one tap. The
    // flag in showGastosRecurrentesSheet drops the second.
    connect(m_recCards, &QListView::activated, this, open);
    setSecondView(m_recCards);
    // Below this width the cards take over from the table. Both read m_recModel, so the swap needs
    // no load and no second set of rows.
    setSecondViewBelowWidth(tableFromWidth);
}

QWidget *GastosScreen::recurrenteEmptyPage(const QString &title, const QString &body)
{
    return gastosEmptyPage(QStringLiteral("money_off_csred_outlined"), title, body);
}

void GastosScreen::openPresupuestoAdminSheet()
{
    // The budget is the administrative scope's alone; a second tap while it is open does nothing.
    if (!m_presupuestoTab || m_abriendoPresupuesto)
        return;
    // Set before the coroutine starts and cleared by it after the sheet closes, so the flag covers
    // the whole time the sheet is open.
    m_abriendoPresupuesto = true;
    startDetached(runPresupuestoAdminSheet(), kGastosTag);
}

// Waits for the budget sheet and then updates the screen if it still exists. An answer with a year
// reloads the budget and marks the expenses as updated; an empty answer does neither. A failure is
// held in an exception_ptr so that the cover and the flag are reset before it is rethrown.
QCoro::Task<void> GastosScreen::runPresupuestoAdminSheet()
{
    // The screen can be destroyed while the sheet is awaited, so after the wait its members are
    // touched only when this guard still holds.
    const AliveGuard alive(this);
    setCoveredBySheet(true);
    std::exception_ptr failure;
    std::optional<int> anio;
    try {
        QCoro::Task<std::optional<int>> sheet = abrirGastoAdminPresupuestoSheet(
            this, m_economicos, m_api, m_presupuestoTab->lineas(), m_presupuestoTab->anio());
        anio = co_await std::move(sheet);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        setCoveredBySheet(false);
        m_abriendoPresupuesto = false;
        if (anio) {
            // The year is set first because load fetches the budget of the year the tab holds.
            // With the tab on 2024 and an answer of 2025, the load asks for 2025.
            m_presupuestoTab->setAnio(*anio);
            startDetached(m_presupuestoTab->load(), kGastosTag);
            if (m_tesoreria)
                m_tesoreria->marcarGastosActualizados();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// One sheet at a time: further taps are dropped until runGastosRecurrentesSheet has finished, its
// reload of the services included.
void GastosScreen::showGastosRecurrentesSheet(const Servicio &servicio)
{
    if (m_abriendoSheetRecurrente)
        return;
    m_abriendoSheetRecurrente = true;
    startDetached(runGastosRecurrentesSheet(servicio), kGastosTag);
}

// The service is taken by value. The caller's reference leads into the model's records, which a
// refresh can replace while this coroutine is suspended.
QCoro::Task<void> GastosScreen::runGastosRecurrentesSheet(Servicio servicio)
{
    const AliveGuard alive(this);
    setCoveredBySheet(true);
    std::exception_ptr failure;
    bool guardado = false;
    try {
        QCoro::Task<std::optional<bool>> sheet = abrirGastoRecurrenteServicioSheet(
            this, m_economicos, m_ejecutoras, m_api, m_serviciosApi, std::move(servicio));
        const std::optional<bool> result = co_await std::move(sheet);
        // Only an answer of true counts as saved; an empty answer or false skips the refresh and
        // the treasury notice.
        guardado = result && *result;
        // The cover is lifted before the refresh, so the screen does not stay covered while the
        // services load. The call after the catch block serves the path where the sheet itself
        // failed.
        if (alive)
            setCoveredBySheet(false);
        if (alive && guardado) {
            // Awaited, not detached, so the treasury is told once the services have been
            // refreshed. If the refresh throws, the notice is skipped and the flag is still
            // cleared below.
            QCoro::Task<void> reload = m_servicios.refresh(true);
            co_await std::move(reload);
            if (alive && m_tesoreria)
                m_tesoreria->marcarGastosActualizados();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        setCoveredBySheet(false);
        m_abriendoSheetRecurrente = false;
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The services are awaited first. If the screen is gone or hidden by then, neither the self
// refresh nor the other loads start. Those loads are launched side by side without waiting for one
// another. The operating scope fetches no expenses here; setTab does that when the Eventual tab is
// opened.
QCoro::Task<void> GastosScreen::startUp()
{
    const AliveGuard alive(this);
    QCoro::Task<void> first = m_servicios.refresh(false);
    co_await std::move(first);
    if (!alive || !isVisible())
        co_return;
    armSelfRefresh();
    requestSelfRefresh(false);
    // The catalogue decides the scope of every expense.
    startDetached(m_economicos.refresh(true), kGastosTag);
    // The units are fetched only when none are held and no load is running, which avoids a
    // repeated request.
    if (!m_ejecutoras.loading() && m_ejecutoras.items().isEmpty())
        startDetached(m_ejecutoras.refresh(true), kGastosTag);
    // Both pages of this scope get their data at once, whichever tab is in view. The budget tab
    // was made under the same scope test, so the pointer is set here.
    if (m_ambito == GastosAmbitoModulo::administrativo) {
        loadGastosEventuales();
        startDetached(m_presupuestoTab->load(), kGastosTag);
    }
}

// The first loads start from here and not from the constructor. A screen already hidden at this
// point starts none.
void GastosScreen::afterFirstFrame()
{
    if (isVisible())
        startDetached(startUp(), kGastosTag);
}

// A value opens the sheet on that expense; std::nullopt, as the "Nuevo gasto" button passes, opens
// it without one.
void GastosScreen::showGastoEventualSheet(std::optional<GastoEventual> gasto)
{
    startDetached(runGastoEventualSheet(std::move(gasto)), kGastosTag);
}

// The reload hangs on the onMutado callback and not on the sheet's answer, which is dropped here,
// so a change can reach the list before the sheet closes.
QCoro::Task<void> GastosScreen::runGastoEventualSheet(std::optional<GastoEventual> gasto)
{
    const AliveGuard alive(this);
    GastoEventualSheetInputs inputs;
    inputs.ambito = m_ambito;
    inputs.gasto = std::move(gasto);
    // The callback is handed over to the sheet and can be called once the screen is gone. The
    // QPointer then reads null and nothing happens, where a plain captured this would dangle.
    const QPointer<GastosScreen> self(this);
    inputs.onMutado = [self] {
        if (self)
            self->onGastosEventualesMutados();
    };
    inputs.permisos = m_permisos;
    setCoveredBySheet(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<bool>> sheet =
            abrirGastoEventualSheet(this, m_economicos, m_ejecutoras, m_api, std::move(inputs));
        co_await std::move(sheet);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and on failure alike, so the cover is removed before a failure is
    // rethrown.
    if (alive)
        setCoveredBySheet(false);
    if (failure)
        std::rethrow_exception(failure);
}

// Fetches the expenses again for the current months and marks them as updated in the treasury
// object. The fetch is detached, so the mark does not wait for its result.
void GastosScreen::onGastosEventualesMutados()
{
    loadGastosEventuales();
    if (m_tesoreria)
        m_tesoreria->marcarGastosActualizados();
}
