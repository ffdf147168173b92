/*
 * Shows the eventual expenses of one scope as a table or as cards, with a page for each reason the
 * list can be empty. Controller signals, permission changes and the owning screen all end in
 * rebuild(), which refreshes the list state and then the notice about a cut list. syncRows() takes
 * the records from the controllers through search, scope, permitted units and KPI filters into
 * m_panel, and passes the visible ones to the model both views share. Until the catalogue has
 * loaded, no row goes through, and loading or the catalogue's error takes precedence over the
 * state of the expenses.
 */
#include "features/modules/gastos/ui/gastos_eventuales_tab.h"

#include "core/async/async.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/finanzas/finanzas_id_search.h"
#include "features/modules/gastos/ui/gastos_estado_pages.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"
#include "features/modules/gastos/controllers/gastos_eventuales_controller.h"
#include "features/modules/gastos/ui/gastos_eventuales_list_model.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

// deps is moved first, so everything after reads m_deps; m_busqueda is initialised from it and
// must stay declared after it. The gastos and economicos controllers are required, as they are
// used without a null check. The other members of Deps are tested before use. buildStates() has to
// run before rebuild(), because syncRows() writes to the model created there.
GastosEventualesTab::GastosEventualesTab(Deps deps, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
    , m_busqueda(m_deps.ambito)
{
    setObjectName(QStringLiteral("gastosEventualesTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildStates();
    // Above both layouts (the screen's floating button covers the bottom), so
    // a read stopped at the ceiling is never taken for the whole list.
    m_avisoCorte = new QLabel(this);
    m_avisoCorte->setObjectName(QStringLiteral("gastosEventualesAvisoCorte"));
    m_avisoCorte->setContentsMargins(16, 0, 16, 4);
    m_avisoCorte->setWordWrap(true);
    m_avisoCorte->hide();
    followKorvanTheme(m_avisoCorte, [this] {
        QPalette p = m_avisoCorte->palette();
        p.setColor(QPalette::WindowText, KorvanTheme::of(m_avisoCorte).scheme.onSurfaceVariant);
        m_avisoCorte->setPalette(p);
    });
    column->addWidget(m_avisoCorte);
    column->addWidget(listArea(), 1);

    connect(m_deps.gastos, &GastosEventualesController::changed, this, &GastosEventualesTab::rebuild);
    connect(m_deps.economicos, &RegisterController::changed, this, &GastosEventualesTab::rebuild);
    if (m_deps.permisos)
        EjecutoraScope::watch(*m_deps.permisos, this, [this] { rebuild(); });
    // Gives the page a state at once, before any controller has signalled.
    rebuild();
}

void GastosEventualesTab::buildStates()
{
    StatePages pages;
    const GastosErrorPage error = gastosErrorPage(QStringLiteral("Error al cargar gastos eventuales"), QStringLiteral("gastosEventuales"));
    pages.error = error.page;
    pages.errorText = error.text;
    pages.retry = error.retry;
    // The callback is looked up at the click, so a screen that supplies none leaves the button
    // without effect.
    m_limpiarFiltros = gastosLimpiarFiltrosButton(QStringLiteral("filter_alt_off_rounded"), false, [this] {
        if (m_deps.limpiarFiltros)
            m_deps.limpiarFiltros();
    }, QStringLiteral("gastosEventualesLimpiarFiltros"));
    m_filtrosPage = gastosEmptyPage(QStringLiteral("filter_alt_off_rounded"), QStringLiteral("Ningún gasto coincide con los filtros"),
                                    QStringLiteral("Ajusta los filtros del resumen o limpia para ver la lista completa."),
                                    m_limpiarFiltros);
    m_searchPage = emptyPage(QStringLiteral("search_off_rounded"), QStringLiteral("No se encontraron gastos eventuales"),
                             QStringLiteral("Prueba con otros términos en la búsqueda."));
    // This page is the default empty page. The other four are added below, so that emptyState()
    // can name them.
    pages.empty = m_searchPage;
    setStatePages(pages);

    const bool admin = m_deps.ambito == GastosAmbitoModulo::administrativo;
    m_otroAmbitoPage = admin
        ? emptyPage(QStringLiteral("switch_account_outlined"), QStringLiteral("Ningún gasto administrativo en este periodo"),
                    QStringLiteral("Hay registros con otro ámbito. Ver: Operación › Gastos operativos."))
        : emptyPage(QStringLiteral("switch_account_outlined"), QStringLiteral("Ningún gasto operativo en este periodo"),
                    QStringLiteral("Hay registros con otro ámbito. Ver: Finanzas › Gastos administrativos."));
    const QString icon = admin ? QStringLiteral("corporate_fare_outlined") : QStringLiteral("payments_outlined");
    m_sinMesPage = emptyPage(icon, QStringLiteral("Sin gastos en este mes"),
                             QStringLiteral("No hay gastos eventuales en el periodo seleccionado. Cambia el mes o "
                                            "muestra todos los meses."));
    m_sinGastosPage = admin
        ? emptyPage(icon, QStringLiteral("Gastos administrativos"),
                    QStringLiteral("Sin gastos administrativos aún. Pulsa + y elige un concepto económico de "
                                   "«Administración» en Económicos."))
        : emptyPage(icon, QStringLiteral("Gastos operativos"),
                    QStringLiteral("Sin gastos operativos aún. Pulsa + para registrar un gasto eventual (con ejecutora)."));
    for (QWidget *page : {m_filtrosPage, m_otroAmbitoPage, m_sinMesPage, m_sinGastosPage})
        addStatePage(page);

    m_model = new GastosEventualesListModel(m_deps.ambito, this, this);
    // Shared by both views, which show the same model and so the same row numbers. The row is
    // checked against the current records before it is read, and the callback receives the record
    // rather than the index.
    const auto open = [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->records().size() && m_deps.abrir)
            m_deps.abrir(m_model->recordAt(index.row()));
    };

    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("gastosEventualesTable"), m_model,
                                                  GastosEventualesListModel::Card, {44, 110, 180, 160, 188, 200, 130, 140},
                                                  48, 18);
    m_table->setWordWrap(true);
    // Columns are hidden in the view instead of removed from the model, so the Column numbers hold
    // in both scopes.
    if (admin) {
        m_table->setColumnHidden(GastosEventualesListModel::Ejecutora, true);
        m_table->setColumnHidden(GastosEventualesListModel::Responsable, true);
    }
    connect(m_table, &QTableView::clicked, this, open);
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    // Room under the frame for the floating button.
    // The floating buttons' room below comes from the list area.
    tableLayout->setContentsMargins(16, 8, 16, 8);
    tableLayout->addWidget(KorvanTableViews::moduleWideDataTableShell(tablePage, m_table));
    setListView(tablePage, m_model);

    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("gastosEventualesCards"), m_model,
                                                 GastosEventualesListModel::Card);
    connect(m_cards, &QListView::clicked, this, open);
    connect(m_cards, &QListView::activated, this, open);
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);
}

QWidget *GastosEventualesTab::emptyPage(const QString &icon, const QString &title, const QString &body)
{
    return gastosEmptyPage(icon, title, body);
}

// The filters are asked for at each call, so the answer follows the screen's current choice.
// Without a filters callback the answer is false.
bool GastosEventualesTab::hayFiltrosKpi() const
{
    return m_deps.filtros && m_deps.filtros().hayActivos(m_deps.ambito);
}

// Counts loads instead of looking at the items, so a catalogue that loaded with no concepts still
// counts as loaded.
bool GastosEventualesTab::catalogoCargado() const
{
    return m_deps.economicos->loadCount() > 0;
}

void GastosEventualesTab::rebuild()
{
    // Comes first because the notice below depends on listState(), which this call brings up to
    // date.
    updateListState();
    const GastosEventualesController &g = *m_deps.gastos;
    // A cut list is announced only while rows are shown; over a loading, error or empty page the
    // label is hidden and keeps its old text.
    const bool corte = g.cortada() && listState() == ListState::list;
    m_avisoCorte->setVisible(corte);
    if (!corte)
        return;
    // With 1000 read of 1200 the text says "1000 de 1200". When the service's total is not above
    // what was read, no total can be quoted and only the 1000 is named.
    if (g.totalServicio() > g.leidos())
        m_avisoCorte->setText(QStringLiteral("%1 de %2 gastos eventuales: el servicio envió solo una parte de la lista.")
                                  .arg(g.leidos())
                                  .arg(g.totalServicio()));
    else
        m_avisoCorte->setText(QStringLiteral("Se muestran los primeros %1 gastos eventuales que envió el servicio.")
                                  .arg(g.leidos()));
}

void GastosEventualesTab::syncRows()
{
    // The search index is refilled only when the load count has moved, so typing a search or
    // changing a filter does not index the same records again. m_indexedLoad starts at -1, so the
    // first pass fills it even with a count of 0.
    if (m_deps.gastos->loadCount() != m_indexedLoad) {
        m_indexedLoad = m_deps.gastos->loadCount();
        m_busqueda.setItems(m_deps.gastos->items());
    }
    // The same scheme for the catalogue; it also spares the repaint of every row that
    // setCatalogo() causes.
    if (m_deps.economicos->loadCount() != m_catalogoVisto) {
        m_catalogoVisto = m_deps.economicos->loadCount();
        m_model->setCatalogo(m_deps.economicos->items());
    }
    // Stays empty until the catalogue has loaded. The panel is then computed over no rows and the
    // model is emptied, instead of showing rows whose scope is not settled.
    QList<GastoEventual> base;
    const EconomicosPorId catalogo(m_deps.economicos->items());
    if (catalogoCargado())
        base = m_busqueda.trasBusqueda(listSearch(), catalogo, EjecutoraScope::ejecutorasPermitidasDesde(m_deps.permisos));
    const gastos_recurrentes_vista::EjecutorasPorId ejecutoras(m_deps.ejecutoras ? m_deps.ejecutoras->items()
                                                                                : QList<Ejecutora>());
    // The context holds the addresses of the two local indexes, so both must live until
    // computePanelEv() has returned.
    const gastos_kpi::Contexto ctx{m_deps.ambito, &catalogo, &ejecutoras, serviciosKpiNeutral(this)};
    // Tells the panel that the search is for an id, in which case the KPI filters must not hide
    // the row found.
    const bool porId = parseFinanzasIdSearch(listSearch()).has_value();
    m_panel = gastos_kpi::computePanelEv(base, m_deps.filtros ? m_deps.filtros() : gastos_kpi::FiltrosEv(), ctx, porId);
    m_model->setGastos(m_panel.visibles);
}

bool GastosEventualesTab::listLoading() const
{
    return m_deps.gastos->loading();
}

// While the catalogue has not loaded, this is true even if the expenses are already there, and
// only a catalogue error ends it. Afterwards loading is shown only with no expenses held, so a
// reload leaves the current rows on screen.
bool GastosEventualesTab::loadingStateShown() const
{
    if (!catalogoCargado())
        return !m_deps.economicos->error();
    return m_deps.gastos->loading() && m_deps.gastos->items().isEmpty();
}

// The catalogue's error comes first, since without the catalogue no expense can be listed.
std::optional<QString> GastosEventualesTab::listError() const
{
    if (!catalogoCargado())
        return m_deps.economicos->error();
    // With rows loaded a failed reload keeps them and shows nothing.
    if (!m_deps.gastos->items().isEmpty())
        return std::nullopt;
    return m_deps.gastos->error();
}

QString GastosEventualesTab::listSearch() const
{
    return m_deps.search ? m_deps.search() : QString();
}

void GastosEventualesTab::reloadList(bool)
{
    // The catalogue's error page retries the catalogue.
    if (!catalogoCargado() && m_deps.economicos->error()) {
        // Only the catalogue is requested here; its changed signal leads back to rebuild(). The
        // task runs detached because this override cannot wait for it.
        startDetached(m_deps.economicos->refresh(true), QStringLiteral("[GastosEventualesTab]"));
        return;
    }
    if (m_deps.recargar)
        m_deps.recargar();
}

// Finds the reason in order of precedence. With expenses loaded, active KPI filters come first,
// unless the search is for an id, which the filters do not affect; then any non-blank search. With
// neither, as when 40 records are loaded and none is listed, the page pointing to the other scope
// is chosen.
RecordListScreen::EmptyState GastosEventualesTab::emptyState(bool) const
{
    if (!m_deps.gastos->items().isEmpty()) {
        if (hayFiltrosKpi() && !parseFinanzasIdSearch(listSearch()))
            return {.page = m_filtrosPage};
        if (!listSearch().trimmed().isEmpty())
            return {.page = m_searchPage};
        return {.page = m_otroAmbitoPage};
    }
    // With nothing loaded, the chosen months decide: at least one month gives the page for an
    // empty month. An absent or empty selection means all months, so the page for a scope without
    // expenses is used.
    const MesesSeleccion meses = m_deps.meses ? m_deps.meses() : std::nullopt;
    return {.page = meses && !meses->isEmpty() ? m_sinMesPage : m_sinGastosPage};
}

// Reads the state back from the page on display, comparing pointers, instead of working out the
// reasons again. sinGastos is the remainder: a new empty page needs its own comparison here, or it
// will be reported as that one.
GastosEventualesTab::BodyState GastosEventualesTab::bodyState() const
{
    switch (listState()) {
    case ListState::loading: return BodyState::loading;
    case ListState::error: return BodyState::error;
    case ListState::empty: {
        const QWidget *page = statePages()->currentWidget();
        if (page == m_filtrosPage)
            return BodyState::filtrosEmpty;
        if (page == m_searchPage)
            return BodyState::searchEmpty;
        if (page == m_otroAmbitoPage)
            return BodyState::otroAmbito;
        return page == m_sinMesPage ? BodyState::sinMes : BodyState::sinGastos;
    }
    case ListState::list: break;
    }
    return statePages()->currentWidget() == secondView() ? BodyState::cards : BodyState::table;
}
