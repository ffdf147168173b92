/*
 * Loads the administrative budget lines of one year and shows them as cards, narrowed by the
 * screen's search and KPI filters. load() asks the API and keeps either the lines or an error
 * text, then calls rebuild() and emits changed(). syncRows() turns the lines that match the search
 * into eventual expenses so the shared KPI computation can judge them, and maps the surviving ids
 * back to lines for the model. The constructor starts no load: the owner calls load(), and a retry
 * arrives through reloadList().
 */
#include "features/modules/gastos/ui/gastos_presupuesto_admin_tab.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/finanzas/finanzas_id_search.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/ui/gastos_estado_pages.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

// Rows are matched between updates by idLinea, so it must be unique in the list. There is a single
// column, which is why cellData ignores the column.
GastosPresupuestoAdminListModel::GastosPresupuestoAdminListModel(QObject *parent)
    : RecordSnapshotListModel([](const GastoAdminPresupuestoLinea &l) { return l.idLinea; }, 1, defaultIdRole, parent)
{
}

// The concept's detail wins over the line's own description. Both are trimmed before the test, so
// a text of only spaces counts as missing, and a dash stands in when neither is left.
QString GastosPresupuestoAdminListModel::titulo(const GastoAdminPresupuestoLinea &l)
{
    if (const QString d = l.economicoDetalle.trimmed(); !d.isEmpty())
        return d;
    if (const QString d = l.descripcion.trimmed(); !d.isEmpty())
        return d;
    return QStringLiteral("—");
}

QString GastosPresupuestoAdminListModel::subtitulo(const GastoAdminPresupuestoLinea &l)
{
    const QString grupo = l.economicoGrupo.trimmed();
    return (grupo.isEmpty() ? QStringLiteral("Presupuesto") : grupo) + QStringLiteral(" · ") + l.mesesLabel();
}

QVariant GastosPresupuestoAdminListModel::cellData(const GastoAdminPresupuestoLinea &l, int, int role) const
{
    switch (role) {
    case Qt::DisplayRole: return titulo(l);
    case ModuleDataMasterListDelegate::ModuleIdRole: return QStringLiteral("fina_gastos_admin");
    case ModuleDataMasterListDelegate::BelowTitleRole: return QStringList{subtitulo(l)};
    case ModuleDataMasterListDelegate::BelowTitleTrailingRole: return formatAppCurrency(l.monto, QStringLiteral("PEN"));
    default: return {};
    }
}

// The starting year is that of the local date, not of UTC: at 03:00 UTC on 1 January, a machine
// five hours behind still asks for the year that is ending.
GastosPresupuestoAdminTab::GastosPresupuestoAdminTab(Deps deps, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
    , m_anio(appClock().nowUtc().toLocalTime().date().year())
{
    setObjectName(QStringLiteral("gastosPresupuestoAdminTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    StatePages pages;
    const GastosErrorPage error = gastosErrorPage(QStringLiteral("Error al cargar el presupuesto"), QStringLiteral("gastosPresupuesto"));
    pages.error = error.page;
    pages.errorText = error.text;
    pages.retry = error.retry;
    m_retry = error.retry;
    m_sinLineasPage = gastosEmptyPage(QStringLiteral("account_balance_wallet_outlined"), QStringLiteral("Presupuesto recurrente"),
                                      QStringLiteral("Pulsa + para armar el listado con conceptos administrativos "
                                                     "recurrentes del maestro Económicos."));
    pages.empty = m_sinLineasPage;
    setStatePages(pages);
    m_searchPage = gastosEmptyPage(QStringLiteral("search_off_rounded"), QStringLiteral("No hay resultados"),
                                   QStringLiteral("Intenta con otra búsqueda."));
    m_limpiarFiltros = gastosLimpiarFiltrosButton(QStringLiteral("filter_alt_off"), true, [this] {
        if (m_deps.limpiarFiltros)
            m_deps.limpiarFiltros();
    }, QStringLiteral("gastosPresupuestoLimpiarFiltros"));
    m_filtrosPage = gastosEmptyPage(QStringLiteral("filter_alt_off_outlined"), QStringLiteral("Sin resultados con estos filtros"),
                                    QStringLiteral("Prueba otro filtro KPI o limpia los filtros activos."), m_limpiarFiltros);
    addStatePage(m_searchPage);
    addStatePage(m_filtrosPage);

    m_model = new GastosPresupuestoAdminListModel(this);
    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("gastosPresupuestoCards"), m_model, 0);
    // The callback takes no argument, so every valid card opens the same thing; the index only
    // serves to ignore clicks outside a card.
    const auto open = [this](const QModelIndex &index) {
        if (index.isValid() && m_deps.abrir)
            m_deps.abrir();
    };
    connect(m_cards, &QListView::clicked, this, open);
    connect(m_cards, &QListView::activated, this, open);
    setListView(m_cards, m_model);
    column->addWidget(listArea(), 1);
    // The KPI computation uses the catalogue, so its changes recompute the rows without a new
    // load. The controller is optional here.
    if (m_deps.economicos)
        connect(m_deps.economicos, &RegisterController::changed, this, &GastosPresupuestoAdminTab::rebuild);
    rebuild();
}

QCoro::Task<void> GastosPresupuestoAdminTab::load()
{
    // Created before the wait, because the widget may be destroyed during it. After the co_await
    // no member may be touched until this has been tested.
    const AliveGuard alive(this);
    // Each call takes the next number. If load 1 answers after load 2 has begun, 1 differs from
    // the current 2 and it returns, leaving m_cargando true for load 2 to clear.
    const int carga = ++m_carga;
    m_cargando = true;
    // The old error is dropped before the rebuild, so a retry shows loading and not the previous
    // message.
    m_error.reset();
    rebuild();
    emit changed();
    std::exception_ptr failure;
    QList<GastoAdminPresupuestoLinea> lineas;
    try {
        // The call is inside the try as well as the wait, so both kinds of failure end in the same
        // place.
        QCoro::Task<QList<GastoAdminPresupuestoLinea>> reading = m_deps.api->listPresupuestoGastosAdmin(m_anio);
        lineas = co_await std::move(reading);
    } catch (...) {
        // Only stored here, so that the check below still comes before any member is changed.
        failure = std::current_exception();
    }
    // A newer load decides; the older answer changes nothing.
    if (!alive || carga != m_carga)
        co_return;
    m_cargando = false;
    if (failure) {
        QString text = describeException(failure);
        // "Exception: " has 11 characters, the number removed: "Exception: sin red" becomes "sin
        // red". A text without it is kept whole.
        if (const qsizetype at = text.indexOf(QLatin1String("Exception: ")); at >= 0)
            text.remove(at, 11);
        m_error = text;
    } else {
        // Reached only on success, so a failed reload leaves the earlier lines in place.
        m_lineas = std::move(lineas);
        // The year of the lines received is used for the next load. An empty answer has no first
        // line and leaves the year as it was.
        if (!m_lineas.isEmpty())
            m_anio = m_lineas.first().anio;
    }
    rebuild();
    emit changed();
}

std::optional<QString> GastosPresupuestoAdminTab::listError() const
{
    // With lines on screen a failed reload keeps them and shows nothing.
    return m_lineas.isEmpty() ? m_error : std::nullopt;
}

QString GastosPresupuestoAdminTab::listSearch() const
{
    return m_deps.search ? m_deps.search() : QString();
}

// Runs detached, since this override cannot wait. load() keeps a failed read in m_error, so the
// page can show it.
void GastosPresupuestoAdminTab::reloadList(bool)
{
    startDetached(load(), QStringLiteral("[GastosPresupuestoAdminTab]"));
}

QList<GastoAdminPresupuestoLinea> GastosPresupuestoAdminTab::trasBusqueda() const
{
    const QString q = listSearch().trimmed().toLower();
    if (q.isEmpty())
        return m_lineas;
    QList<GastoAdminPresupuestoLinea> out;
    if (const std::optional<FinanzasIdSearchQuery> id = parseFinanzasIdSearch(q)) {
        for (const GastoAdminPresupuestoLinea &l : m_lineas)
            if (l.idLinea == id->id || l.idEconomico == id->id)
                out.append(l);
        return out;
    }
    // q is already in lower case, so each text is lowered too. A match anywhere in one of the four
    // texts is enough.
    for (const GastoAdminPresupuestoLinea &l : m_lineas)
        if (l.descripcion.toLower().contains(q) || l.economicoDetalle.toLower().contains(q)
            || l.economicoGenerica.toLower().contains(q) || l.economicoEspecifica.toLower().contains(q))
            out.append(l);
    return out;
}

void GastosPresupuestoAdminTab::syncRows()
{
    const QList<GastoAdminPresupuestoLinea> buscadas = trasBusqueda();
    QList<GastoEventual> base;
    base.reserve(buscadas.size());
    // The converted record must carry the line's id as idGasto, because that is how the result is
    // matched back below.
    for (const GastoAdminPresupuestoLinea &l : buscadas)
        base.append(gastos_kpi::gastoEventualDesdePresupuestoAdmin(l));
    // A local that must outlive the computation, as the context keeps its address. Without a
    // controller the index is empty. No units are passed for this scope.
    const EconomicosPorId catalogo(m_deps.economicos ? m_deps.economicos->items() : QList<Economico>());
    const gastos_kpi::Contexto ctx{GastosAmbitoModulo::administrativo, &catalogo, nullptr, serviciosKpiNeutral(this)};
    m_panel = gastos_kpi::computePanelEv(base, m_deps.filtros ? m_deps.filtros() : gastos_kpi::FiltrosEv(), ctx);
    QSet<qint64> ids;
    for (const GastoEventual &g : std::as_const(m_panel.visibles))
        ids.insert(g.idGasto);
    QList<GastoAdminPresupuestoLinea> visibles;
    for (const GastoAdminPresupuestoLinea &l : buscadas)
        if (ids.contains(l.idLinea))
            visibles.append(l);
    m_model->setRecords(std::move(visibles));
}

// No lines at all comes before the other reasons. With lines loaded, active KPI filters take
// precedence over the search, even when both are in use.
RecordListScreen::EmptyState GastosPresupuestoAdminTab::emptyState(bool) const
{
    if (m_lineas.isEmpty())
        return {.page = m_sinLineasPage};
    const bool filtros = m_deps.filtros && m_deps.filtros().hayActivos(GastosAmbitoModulo::administrativo);
    return {.page = filtros ? m_filtrosPage : m_searchPage};
}

// Derived from the page on display, so it agrees with what emptyState() chose. An empty page that
// is neither of the two compared here counts as sinLineas.
GastosPresupuestoAdminTab::BodyState GastosPresupuestoAdminTab::bodyState() const
{
    switch (listState()) {
    case ListState::loading: return BodyState::loading;
    case ListState::error: return BodyState::error;
    case ListState::empty: {
        const QWidget *page = statePages()->currentWidget();
        if (page == m_filtrosPage)
            return BodyState::filtrosEmpty;
        return page == m_searchPage ? BodyState::searchEmpty : BodyState::sinLineas;
    }
    case ListState::list: break;
    }
    return BodyState::list;
}

// Only the first figure depends on the layout, 0.82 for the phone and 0.78 otherwise; the second
// is 400 in both.
std::pair<double, int> gastoAdminMasterSheetMetrics(const QWidget *context)
{
    return KorvanTheme::moduleMasterSheetIsPhoneLayout(context) ? std::pair{0.82, 400} : std::pair{0.78, 400};
}
