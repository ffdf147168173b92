/*
 * Runs the payments screen: it arranges the title, error banner, filter bar, KPI strip and listing
 * area and keeps them in step with the controller and the screen's own state. The setters write to
 * m_state and call rebuild, and the controller's and the treasury's change signals call it too. A
 * rebuild passes the permitted units to the controller, filters the lists through a cached
 * pipeline, refreshes the header and chooses the page and view to show, then emits reconstruido.
 * Listing views, KPI strip and selection band are handed in through setters and owned by the
 * widget tree. A reload drops the caches before it awaits the controller.
 */
#include "features/modules/pagos/ui/pagos_screen.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/timers.h"
#include "features/finance/ejecutora_scope.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/finanzas/finanzas_id_search.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/ui/pagos_screen_parts.h"
#include "features/modules/pagos/ui/por_pagar_expediente_mes_row.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_screen_parts.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPagosScreenTag = QStringLiteral("[PagosScreen]");

// The round icon of the area's empty state: a check mark, or an error mark.
void pintarIconoVacio(QLabel *icon, bool error)
{
    const KorvanThemeData t = KorvanTheme::of(icon);
    const QColor tono = error ? t.scheme.error : t.scheme.primary;
    // The pixmap has 144 by 144 pixels at a ratio of 2, so the drawing below uses logical
    // coordinates from 0 to 72 and stays sharp on dense displays.
    const int d = 72;
    QPixmap pm(d * 2, d * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(korvan_color::withAlpha(tono, 0.12));
        p.drawEllipse(QRectF(0, 0, d, d));
        // The glyph is centred in the circle: 72 - 36 leaves a side of 36, with a margin of 18 all
        // round.
        MaterialIcons::paint(&p, QRectF(18, 18, d - 36, d - 36),
                             error ? QStringLiteral("error_outline_rounded") : QStringLiteral("check_rounded"), tono);
    }
    icon->setPixmap(pm);
}

// The cut lists, as "primeros N" of each.
QString avisoDeCorte(const PagosController &c)
{
    // Builds one sentence out of at most two parts. The two payment lists share a part because
    // both are described with the same limit. With nothing cut the result is empty, and
    // updateChrome hides the label for it.
    QStringList partes;
    if (c.gastosPosiblementeCortados())
        partes << QStringLiteral("los primeros %1 gastos").arg(PagosController::kLimiteGastos);
    if (c.pagosPosiblementeCortados() || c.pagosAgrupadosPosiblementeCortados())
        partes << QStringLiteral("los primeros %1 pagos").arg(PagosController::kLimitePagos);
    if (partes.isEmpty())
        return {};
    return QStringLiteral("Se muestran %1 del periodo; puede haber más. Elige menos meses para verlos todos.")
        .arg(partes.join(QStringLiteral(" y ")));
}

} // namespace

// Builds the fixed layout, then connects the signals, and runs the first rebuild last because that
// touches nearly every widget made here. shellVariant and permisos may be null: without the first
// the title is shown, without the second the user's units are not watched.
PagosScreen::PagosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant,
                         const PermissionsNotifier *permisos, QWidget *parent)
    : RecordListScreen(parent)
    , m_providers(providers)
    , m_controller(providers.get<PagosController>())
    , m_tesoreria(&providers.get<FinanzasTesoreriaSync>())
    , m_shellVariant(shellVariant)
    , m_permisos(permisos)
    , m_expedientesExpandidos(new PagosClavesExpandidas(this))
    , m_subgruposPagoColapsados(new PagosClavesExpandidas(this))
    , m_gruposPagadoExpandidos(new PagosClavesExpandidas(this))
    , m_searchDebounce(appTimers().oneShot())
{
    setObjectName(QStringLiteral("fina_pagos_screen"));
    setSelfRefreshInterval(autoRefreshCada);
    // The first frame's reload runs even over the controller's own first load.
    setForcedRefreshWhileLoading(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("request_quote_outlined"),
                                                       QStringLiteral("Pagos"),
                                                       !shellVariant || shellVariant->showModuleScreenTitle());
    column->addWidget(m_title);

    auto *bannerBox = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(bannerBox);
    bannerLayout->setContentsMargins(16, 8, 16, 0);
    m_errorBanner = new PagosErrorBanner(bannerBox);
    bannerLayout->addWidget(m_errorBanner);
    column->addWidget(bannerBox);

    // The filter bar and metrics.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(8);
    followKorvanTheme(header, [header, headerLayout] {
        headerLayout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(header));
    });
    // The row gets callbacks into the screen's filters and so needs no copy of the choice; a new
    // choice goes through setFiltroExpediente like any other filter change.
    PorPagarNarrowExpedienteMesRow::Enlaces enlaces;
    enlaces.filtro = [this] { return m_state.filtros.expediente; };
    enlaces.setFiltro = [this](const std::optional<QString> &clave) { setFiltroExpediente(clave); };
    m_expedienteMes = new PorPagarNarrowExpedienteMesRow(&m_controller, std::move(enlaces), 48, 8, false, header);
    ExpandableSearchToolbarSettings settings;
    settings.hintText = QStringLiteral("Buscar gastos…");
    settings.expandedHintText = QStringLiteral("Buscar descripción, ejecutora, clasificación, monto…");
    settings.actions = {m_expedienteMes};
    settings.compactBreakpoint = narrowBelowWidth;
    settings.barHeight = 48;
    settings.actionsGap = 10;
    settings.framed = true;
    m_toolbar = createSearchToolbar(std::move(settings), header);
    headerLayout->addWidget(m_toolbar);
    // Every change, the clear button's too, restarts the pause.
    connect(searchField(), &QLineEdit::textChanged, this, &PagosScreen::onSearchPagosChanged);

    m_kpiSlot = new QWidget(header);
    m_kpiSlot->setObjectName(QStringLiteral("pagosKpiSlot"));
    auto *kpiLayout = new QVBoxLayout(m_kpiSlot);
    kpiLayout->setContentsMargins(0, 0, 0, 0);
    m_kpiOverlay = FinancialKpiTheme::kpiRowWithClearOverlay(header, m_kpiSlot, [this] { limpiarFiltrosKpiPagar(); },
                                                             false, 12);
    headerLayout->addWidget(m_kpiOverlay);
    // Hidden until setKpiStrip supplies a strip, so the header leaves no gap for it.
    m_kpiSlot->hide();

    m_vistaModoBar = new PagosVistaModoBar([this](bool porOperacion) { setPagadosPorOperacion(porOperacion); }, header);
    headerLayout->addWidget(m_vistaModoBar);

    m_avisoCorte = new QLabel(header);
    m_avisoCorte->setObjectName(QStringLiteral("pagosAvisoCorte"));
    m_avisoCorte->setWordWrap(true);
    followKorvanTheme(m_avisoCorte, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_avisoCorte);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_avisoCorte);
    });
    headerLayout->addWidget(m_avisoCorte);
    column->addWidget(header);

    // The listing area: one slot per view; the screen shows the one the width and state choose.
    m_vistas = new QStackedWidget;
    m_vistas->setObjectName(QStringLiteral("pagosVistas"));
    // The loop variable is a reference, so this fills m_slots itself. Its positions are the
    // AreaListado values that updateAreaListado and setVistaListado use as indexes.
    for (QWidget *&slot : m_slots) {
        slot = new QWidget;
        auto *l = new QVBoxLayout(slot);
        l->setContentsMargins(0, 0, 0, 0);
        m_vistas->addWidget(slot);
    }
    // The two standard pages stay bare: listError reports no error, and emptyState names one of
    // the two pages added below.
    StatePages pages;
    pages.error = new QWidget;
    pages.empty = new QWidget;
    setStatePages(pages);
    m_emptyPage = buildEmptyPage();
    addStatePage(m_emptyPage);
    m_sinCuentasPage = buildSinCuentasPage();
    addStatePage(m_sinCuentasPage);
    setListView(m_vistas, nullptr);
    column->addWidget(listArea(), 1);
    // The choice between table and compact list depends on this area's own width, so its resizes
    // are watched directly.
    listArea()->installEventFilter(this);

    // The signal can arrive while a rebuild is running, since the rebuild itself calls the
    // controller; rebuild turns that into one more pass.
    connect(&m_controller, &PagosController::changed, this, &PagosScreen::rebuild);
    if (m_tesoreria)
        connect(m_tesoreria, &FinanzasTesoreriaSync::changed, this, &PagosScreen::rebuild);
    followModuleScreenTitle(shellVariant, m_title, [this] { rebuild(); });
    // A move of the treasury counter seen by a build forces its reload.
    setChangeCounter([t = m_tesoreria] { return t ? qint64(t->version()) : 0; });
    // The user's units arriving (or changing) after a load: the build narrows
    // the lists at once and the controller reads them again once.
    if (m_permisos)
        EjecutoraScope::watch(*m_permisos, this, [this] {
            rebuild();
            startDetached(recargarPagosLimpiandoCache(false), kPagosScreenTag);
        });
    // Expanding or collapsing a group changes neither data nor filters, so reconstruido is emitted
    // directly and the pipeline is not run.
    for (PagosClavesExpandidas *set : {m_expedientesExpandidos, m_subgruposPagoColapsados, m_gruposPagadoExpandidos})
        connect(set, &PagosClavesExpandidas::changed, this, &PagosScreen::reconstruido);
    // The slots already exist at this point and the first rebuild is still to come, so whatever
    // these calls connect also hears the signals of that first pass.
    montarVistasListado();
    montarAccionesPago();
    conectarTapsListado();
    rebuild();
}

PagosScreen::~PagosScreen()
{
    // Drops a pending search so that its callback does not wait on after the screen is gone.
    m_searchDebounce->cancel();
}

// Measures the window and not the screen widget, unlike updateAreaListado, which goes by the width
// of the listing area.
bool PagosScreen::narrow() const
{
    return !KorvanTheme::windowWidthAtLeast(this, narrowBelowWidth);
}

// ---- State

void PagosScreen::setFiltros(const PagosFiltros &filtros)
{
    // Equal filters stop here, so a control that reports back the value it was just given causes
    // no rebuild.
    if (filtros == m_state.filtros)
        return;
    m_state.filtros = filtros;
    rebuild();
}

// Switches the listing. Moving between two views other than "Pagados" keeps the selection, while
// any move into or out of "Pagados" clears it. Choosing the current view again does nothing.
void PagosScreen::setListadoVista(PagosListadoVista vista)
{
    if (vista == m_state.filtros.listado)
        return;
    const bool pagados = vista == PagosListadoVista::pagados;
    // Entering or leaving "Pagados" empties both selections; leaving it goes back to the flat list.
    if (pagados || m_state.filtros.listado == PagosListadoVista::pagados)
        m_state.seleccion.clear();
    if (!pagados)
        m_state.pagadosPorOperacion = false;
    // Written after the checks above, because they need to know which view is being left.
    m_state.filtros.listado = vista;
    rebuild();
}

void PagosScreen::setPagadosPorOperacion(bool porOperacion)
{
    // The choice counts only in "Pagados"; the selection stays.
    if (m_state.filtros.listado != PagosListadoVista::pagados || porOperacion == m_state.pagadosPorOperacion) {
        // The bar may already show the click that was refused here, so it is set back to what the
        // state says.
        updateChrome();
        return;
    }
    m_state.pagadosPorOperacion = porOperacion;
    rebuild();
}

// There is no test for an equal selection: each call rebuilds. The selection is not among the
// pipeline's inputs, so the filtered listing is reused if nothing else changed.
void PagosScreen::setSeleccion(const PagosSeleccion &seleccion)
{
    m_state.seleccion = seleccion;
    rebuild();
}

// Tells the base whether a sheet covers the screen. The flag is lowered before the refresh is
// requested, so the request is made as an uncovered screen.
void PagosScreen::setHojaAbierta(bool abierta)
{
    setCoveredBySheet(abierta);
    if (!abierta)
        requestSelfRefresh(false);
}

void PagosScreen::setFiltroExpediente(const std::optional<QString> &clave)
{
    // The change is made on a copy. Editing m_state.filtros in place would make setFiltros compare
    // equal values and skip the rebuild.
    PagosFiltros f = m_state.filtros;
    f.expediente = clave;
    setFiltros(f);
}

void PagosScreen::limpiarFiltrosKpiPagar()
{
    PagosFiltros f = m_state.filtros;
    f.limpiarSeleccionesKpi();
    setFiltros(f);
}

// ---- Pipeline

PagosBusqueda PagosScreen::busqueda() const
{
    // Reads the field afresh each time. The text goes into q trimmed and in lower case; if it also
    // parses as an id search, idPago is set in addition and q stays filled.
    PagosBusqueda b;
    const QString texto = searchField()->text();
    b.q = texto.trimmed().toLower();
    if (const std::optional<FinanzasIdSearchQuery> id = parseFinanzasIdSearch(texto))
        b.idPago = id->id;
    return b;
}

// Returns the lookup for the controller's present lists and builds a new one when their key, taken
// from the lists and the data revision, has changed. The pointer is shared, so a holder can go on
// using an older lookup after it has been replaced here.
std::shared_ptr<const PagosCtrlLookup> PagosScreen::lookupCtrl()
{
    const PagosListas listas{m_controller.gastos(), m_controller.pagos(), m_controller.pagosAgrupados(),
                             m_controller.revisionDatos()};
    const PagosCtrlLookup::Clave clave = PagosCtrlLookup::claveDe(listas);
    if (m_ctrlLookup && m_ctrlLookupHash == clave)
        return m_ctrlLookup;
    m_ctrlLookupHash = clave;
    m_ctrlLookup = PagosCtrlLookup::from(listas);
    return m_ctrlLookup;
}

// Forces the next runPipeline to compute again even if its inputs are equal. m_listado is left
// alone, so the last result remains readable until then; just the record of what it was computed
// for is dropped.
void PagosScreen::invalidarCachesListadoPagos(bool limpiarMiniaturasVoucher)
{
    m_ctrlLookup.reset();
    m_ctrlLookupHash.reset();
    m_listadoPara.reset();
    emit cachesInvalidados(limpiarMiniaturasVoucher);
}

// Brings the filtered listing up to date: lookup, then source, then result. The three inputs are
// the data key, the filters and the search. If they match those of the last result, it is kept and
// listadoCambiado is not emitted. Typing "Renta " after "renta", for example, gives the same q.
void PagosScreen::runPipeline()
{
    const std::shared_ptr<const PagosCtrlLookup> ctrl = lookupCtrl();
    m_fuente.sincronizar(ctrl, m_state.filtros.listado);
    const Entradas entradas{ctrl->clave(), m_state.filtros, busqueda()};
    if (m_listado && m_listadoPara == entradas)
        return;
    m_listadoPara = entradas;
    m_listado = pagosListadoResultado(m_fuente, m_state.filtros, entradas.busqueda);
    emit listadoCambiado();
}

// Queues one check of the KPI choices against the rows left after the search. Several rebuilds
// before the event loop turns share a single check through the pending flag.
void PagosScreen::scheduleKpiPagarSanity()
{
    if (m_state.kpiPagarSanityPendiente)
        return;
    m_state.kpiPagarSanityPendiente = true;
    // After this frame, never inside a build.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so the rebuild below can queue another check. The chain ends when
        // sanearKpiPagarSelecciones returns false.
        m_state.kpiPagarSanityPendiente = false;
        // A hidden screen, or one without a listing yet, skips the check; the next rebuild queues
        // it again.
        if (!isVisible() || !m_listado)
            return;
        if (sanearKpiPagarSelecciones(m_listado->trasBusqueda, m_state.filtros))
            rebuild();
    });
}

// ---- Build

void PagosScreen::rebuild()
{
    // A build hands the controller the user's units, which notifies again: one more pass, not a nested one.
    if (m_enRebuild) {
        m_otraVez = true;
        return;
    }
    m_enRebuild = true;
    // Repeats until a pass finishes without a nested request. The calls inside therefore must not
    // keep notifying when nothing has changed, or the loop would not end.
    do {
        m_otraVez = false;
        // Comes before the pipeline, because the permitted units can change the lists that it
        // reads.
        m_controller.syncEjecutorasPermitidas(EjecutoraScope::ejecutorasPermitidasDesde(m_permisos));
        runPipeline();
        updateChrome();
        updateListState();
        updateAreaListado();
    } while (m_otraVez);
    // Lowered before the signal below, so a listener that asks for a rebuild gets a real one. With
    // the flag still up the request would set m_otraVez after the loop that reads it has ended.
    m_enRebuild = false;
    scheduleKpiPagarSanity();
    emit reconstruido();
    requestSelfRefresh(false);
}

// Refreshes everything around the listing from the controller and m_state without running the
// pipeline, so resizes, show events and a refused mode change can call it on its own.
void PagosScreen::updateChrome()
{
    m_errorBanner->setError(m_controller.error());
    const bool esNarrow = narrow();
    m_expedienteMes->setAngosto(esNarrow);
    if (esNarrow) {
        // The wide layout fixes the width, which sets both minimum and maximum; both have to be
        // released for the row to stretch again.
        m_expedienteMes->setMinimumWidth(0);
        m_expedienteMes->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        // Twice the period button and one gap, leaving the search field room on a tight window.
        const int ancho = 2 * KorvanTheme::periodFilterBarButtonWidth(this) + m_expedienteMes->separacion();
        // Example with a wanted width of 400: a screen 1000 px wide leaves 1000 - 32 - 260 = 708,
        // so the row gets 400; at 600 px it gets 308; at 450 px just 158 would be left and the
        // floor of 200 applies.
        m_expedienteMes->setFixedWidth(std::min(ancho, std::max(200, width() - 2 * 16 - 260)));
    }
    m_expedienteMes->sincronizar();
    m_kpiOverlay->setEndInset(esNarrow ? 0 : 12);
    // The clear overlay needs both a strip to lie over and a KPI choice to clear.
    m_kpiOverlay->setActive(m_kpiStrip && m_state.filtros.tieneSeleccionKpi());
    const bool pagados = m_state.filtros.listado == PagosListadoVista::pagados;
    m_vistaModoBar->setVisible(pagados);
    m_vistaModoBar->setPorOperacion(pagados && m_state.pagadosPorOperacion);
    const QString aviso = avisoDeCorte(m_controller);
    m_avisoCorte->setText(aviso);
    m_avisoCorte->setVisible(!aviso.isEmpty());
}

// Chooses the visible slot. The grouped view of "Pagados" wins at any width; otherwise an area
// narrower than tablaFromWidth gets the compact list and a wider one the table. It reads nothing
// but state and width, so a resize can call it without a rebuild.
void PagosScreen::updateAreaListado()
{
    AreaListado area = AreaListado::tabla;
    if (m_state.filtros.listado == PagosListadoVista::pagados && m_state.pagadosPorOperacion)
        area = AreaListado::porOperacion;
    else if (listArea()->width() < tablaFromWidth)
        area = AreaListado::compacta;
    m_area = area;
    m_vistas->setCurrentWidget(m_slots[size_t(area)]);
}

// Puts a view into its slot, and the slot becomes its parent. The previous view is deleted through
// the event loop, since it may be in the middle of handling an event. Passing the same view again
// keeps it, and null leaves the slot empty.
void PagosScreen::setVistaListado(AreaListado area, QWidget *view)
{
    QWidget *slot = m_slots[size_t(area)];
    if (QWidget *old = m_vistasSet[size_t(area)]; old && old != view)
        old->deleteLater();
    m_vistasSet[size_t(area)] = view;
    if (view)
        slot->layout()->addWidget(view);
}

QWidget *PagosScreen::vistaListado(AreaListado area) const
{
    return m_vistasSet[size_t(area)];
}

void PagosScreen::setKpiStrip(QWidget *strip)
{
    if (m_kpiStrip && m_kpiStrip != strip)
        m_kpiStrip->deleteLater();
    m_kpiStrip = strip;
    if (strip)
        m_kpiSlot->layout()->addWidget(strip);
    m_kpiSlot->setVisible(strip != nullptr);
    // The overlay's active state depends on whether a strip exists, so the header is refreshed at
    // once.
    updateChrome();
}

// The band floats over the screen outside any layout, so placeBanda positions it by hand. A change
// of parent hides a widget; the filter catches the later show event and places the band then.
void PagosScreen::setBandaSeleccion(QWidget *banda)
{
    m_banda = banda;
    if (banda) {
        banda->setParent(this);
        banda->installEventFilter(this);
    }
    placeBanda();
}

void PagosScreen::placeBanda()
{
    if (!m_banda)
        return;
    // Right-aligned over the bottom edge, never wider than the screen.
    const QSize hint = m_banda->sizeHint();
    // On a screen 1000 wide a band hinting 600 keeps its width and starts at x = 384. On one 400
    // wide it is cut to 368 and starts at x = 16, so a margin of 16 remains on both sides.
    const int w = std::min(hint.width(), width() - 32);
    m_banda->setGeometry(width() - w - 16, height() - hint.height() - 16, w, hint.height());
    m_banda->raise();
}

// Reacts to two watched widgets and still passes each event to the base, so nothing is swallowed.
// A layout request from the band means its content, and with it the size hint, may have changed.
bool PagosScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == listArea() && event->type() == QEvent::Resize)
        updateAreaListado();
    if (watched == m_banda && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        placeBanda();
    return RecordListScreen::eventFilter(watched, event);
}

// The width of the period row and the band's position depend on the screen's size. The listing
// area needs no call here, as its own resize is watched.
void PagosScreen::resizeEvent(QResizeEvent *event)
{
    RecordListScreen::resizeEvent(event);
    updateChrome();
    placeBanda();
}

void PagosScreen::showEvent(QShowEvent *event)
{
    RecordListScreen::showEvent(event);
    // The window's width decides the narrow layout, and it may differ from what was measured
    // before the screen was placed in its window.
    updateChrome();
    placeBanda();
}

// ---- The record list base

bool PagosScreen::listLoading() const
{
    return m_controller.cargando();
}

std::optional<QString> PagosScreen::listError() const
{
    // The banner above the area shows the error; the area keeps the lists, and
    // its empty state says when nothing could be read.
    return std::nullopt;
}

QString PagosScreen::listSearch() const
{
    return searchField()->text();
}

void PagosScreen::setListSearch(const QString &)
{
    // The field's own change signal restarts the pause.
}

void PagosScreen::onSearchPagosChanged()
{
    // The callback belongs to the timer, not to the screen, so a guarded pointer tells it whether
    // the screen still exists. A hidden screen ignores the search; the text stays in the field and
    // the next rebuild reads it.
    QPointer<PagosScreen> self(this);
    m_searchDebounce->start(searchDebounce, [self] {
        if (self && self->isVisible())
            self->rebuild();
    });
}

// Without accounts the loading state lasts until they have been read, after which the no-account
// text takes over. With accounts it needs a running load and both lists empty, so a reload keeps
// the rows on screen.
bool PagosScreen::loadingStateShown() const
{
    const PagosController &c = m_controller;
    if (c.cuentas().isEmpty())
        return !c.cuentasCargadas();
    return c.cargando() && c.gastos().isEmpty() && c.pagosAgrupados().isEmpty();
}

int PagosScreen::listRowCount() const
{
    // Without accounts the listing gives way to the no-account text.
    if (m_controller.cuentas().isEmpty())
        return 0;
    // Counts the controller's lists before the screen's filters, so 0 expenses and 3 grouped
    // payments give 3. A search that matches nothing therefore does not bring up the empty page.
    return int(m_controller.gastos().size() + m_controller.pagosAgrupados().size());
}

// Missing accounts come before any error. The error and the plain empty state share one page, so
// icon, title and text are all rewritten on each call.
RecordListScreen::EmptyState PagosScreen::emptyState(bool) const
{
    if (m_controller.cuentas().isEmpty())
        return {.page = m_sinCuentasPage};
    const bool error = m_controller.error().has_value();
    pintarIconoVacio(m_emptyIcon, error);
    m_emptyTitle->setText(error ? QStringLiteral("No se pudieron cargar los gastos") : QStringLiteral("Sin gastos"));
    m_emptyText->setText(error ? QStringLiteral("Revisa la conexión y el servidor. Si el mensaje de arriba indica "
                                                "permisos o 401, vuelve a iniciar sesión.")
                               : QStringLiteral("No hay filas en este periodo (prueba «Todos los meses» en el filtro "
                                                "de fecha) o aún no registras gastos en el módulo Gastos."));
    return {.page = m_emptyPage};
}

// Creates the labels without texts, which emptyState fills in before the page is used.
QWidget *PagosScreen::buildEmptyPage()
{
    m_emptyIcon = new QLabel;
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel;
    m_emptyTitle->setObjectName(QStringLiteral("pagosEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("pagosEmptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    // One handler restyles the three widgets. The icon is a finished pixmap and has to be painted
    // again to take the new colours.
    followKorvanTheme(m_emptyTitle, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_emptyTitle);
        t.text.titleMedium.withColor(t.scheme.onSurface).applyTo(m_emptyTitle);
        t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant).applyTo(m_emptyText);
        pintarIconoVacio(m_emptyIcon, m_controller.error().has_value());
    });
    QWidget *content = statePage({m_emptyIcon, m_emptyTitle, m_emptyText}, {16, 8});
    // Scrollable, and at least as tall as the area.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pagosEmptyPage"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

QWidget *PagosScreen::buildSinCuentasPage()
{
    auto *text = new QLabel(QStringLiteral("Configura al menos una cuenta en Empresa para registrar pagos."));
    text->setObjectName(QStringLiteral("pagosSinCuentasText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    followKorvanTheme(text, [text] {
        const KorvanThemeData t = KorvanTheme::of(text);
        t.text.bodyLarge.withColor(t.scheme.onSurfaceVariant).applyTo(text);
    });
    QWidget *page = statePage({text}, {});
    page->setObjectName(QStringLiteral("pagosSinCuentasPage"));
    return page;
}

// ---- Reloads

void PagosScreen::reloadList(bool)
{
    // The argument is ignored: each reload asked for by the base drops the listing caches and
    // keeps the thumbnails.
    startDetached(recargarPagosLimpiandoCache(false), kPagosScreenTag);
}

// The user's refresh also drops the voucher thumbnails, good ones included;
// the automatic reloads keep them.
void PagosScreen::refreshByUser()
{
    startDetached(recargarPagosLimpiandoCache(true), kPagosScreenTag);
}

// Drops the caches, reloads through the controller and emits recargaConPurga once the load has
// succeeded. The caches go first, so a rebuild that happens during the load already works without
// them.
QCoro::Task<void> PagosScreen::recargarPagosLimpiandoCache(bool limpiarMiniaturasVoucher)
{
    const AliveGuard alive(this);
    invalidarCachesListadoPagos(limpiarMiniaturasVoucher);
    // A failed reload throws past the purge.
    QCoro::Task<void> carga = m_controller.recargarDatos();
    co_await std::move(carga);
    // The screen may have been destroyed during the wait. The guard lives in the coroutine and is
    // tested first, before isVisible touches the object. A screen hidden meanwhile emits no purge
    // signal.
    if (!alive || !isVisible())
        co_return;
    emit recargaConPurga();
}
