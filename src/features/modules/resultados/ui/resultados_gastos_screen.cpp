/*
 * Builds the expenses page once, then redraws it whole from ResultadosGastosState whenever
 * something it depends on changes. The state, the unit and rights controllers, the period store
 * and the theme feed one deferred request, which ends in reflejar(). That redraw fills the
 * selector, lets the state queue its corrections, picks one page of the stack and, with data at
 * hand, fills the sections. User input travels the other way: the callbacks change the state,
 * whose signal brings the redraw. The KPI strip and the fiscal block are costlier, so they follow
 * the build number and the theme's darkness.
 */
#include "features/modules/resultados/ui/resultados_gastos_screen.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/gastos/ui/gastos_estado_pages.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/resultados/ui/egresos_secciones.h"
#include "features/modules/resultados/ui/resultados_alcance.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/elided_combo_box.h"
#include "widgets/module_screen_parts.h"
#include "widgets/transparent_scroll_area.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Indexes into m_estados, so their order must match the order in which construir() adds the pages:
// spinner, error, content, blank. A page inserted in one place alone would show the wrong state.
enum PaginaEgresos { kEgresosEsperando = 0, kEgresosError, kEgresosContenido, kEgresosNada };

} // namespace

ResultadosGastosScreen::ResultadosGastosScreen(ResultadosGastosState::Fuentes fuentes,
                                               ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(fuentes.periodos, ResultadosGastosState::scope(), parent)
{
    setObjectName(QStringLiteral("resultados_gastos_screen"));
    // Copied out before the sources are moved into the state two lines below; the connections
    // further down still need these two pointers.
    EjecutorasController *ejecutoras = fuentes.ejecutoras;
    const PermissionsNotifier *permisos = fuentes.permisos;
    m_state = std::make_unique<ResultadosGastosState>(std::move(fuentes));
    construir(shellVariant);

    // The redraws of one turn are one.
    const auto pedir = [this] {
        // A unit change that makes both the controller and the state signal in one turn queues a
        // single reflejar(): the second request finds the flag set and leaves.
        if (m_pendiente)
            return;
        m_pendiente = true;
        // The screen is the timer's context, so a redraw still queued when the screen is destroyed
        // is dropped.
        QTimer::singleShot(0, this, [this] {
            // Lowered before the redraw, so that a change signalled while reflejar() runs can
            // queue another one instead of being swallowed.
            m_pendiente = false;
            reflejar();
        });
    };
    connect(m_state.get(), &ResultadosGastosState::changed, this, pedir);
    if (ejecutoras)
        connect(ejecutoras, &RegisterController::changed, this, pedir);
    if (permisos)
        connect(permisos, &PermissionsNotifier::changed, this, pedir);
    if (periodoStore())
        connect(periodoStore(), &FinanzasPeriodoStore::changed, this, [this, pedir] {
            // The button's text changes at once; the rest of the page waits for the queued redraw.
            refreshPeriodoButton();
            pedir();
        });
    // The donuts' colours are the theme's.
    followKorvanTheme(this, pedir);
    reflejar();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { m_state->iniciar(); });
}

ResultadosGastosScreen::~ResultadosGastosScreen() = default;

// Runs once, after m_state exists, since the callbacks handed out here go through it. The widgets
// get their parents here and are deleted with the screen; later redraws only fill them.
void ResultadosGastosScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    col->addWidget(resultadosTitulo(this, shellVariant, QStringLiteral("money_off_csred_outlined"), QStringLiteral("Egresos")));

    auto *barra = new QWidget(this);
    m_selector = new ElidedComboBox(barra);
    m_selector->setObjectName(QStringLiteral("EgresosEjecutoraSelector"));
    m_periodoBoton = createPeriodoButton(QStringLiteral("EgresosPeriodoButton"), resultadosPeriodoLook(), barra);
    const ResultadosBarra filtros = resultadosBarra(
        barra, m_selector, m_periodoBoton, QStringLiteral("Buscar operativo, administrativo, gasto o concepto..."),
        [this](const QString &texto) { m_state->setBusqueda(texto); },
        [this](std::optional<qint64> id) { m_state->seleccionarEjecutora(id); });
    // Kept because llenarSelector() passes it on with the selector at each refill.
    m_acciones = filtros.acciones;
    m_toolbar = filtros.toolbar;
    QVBoxLayout *bl = filtros.columna;
    // Dismissing the banner selects no unit, the same path as the selector's own choice. It stays
    // hidden until a built view carries a unit label.
    m_banner = new FiltroEjecutoraBanner([this] { m_state->seleccionarEjecutora(std::nullopt); }, barra);
    m_banner->hide();
    bl->addWidget(m_banner);
    col->addWidget(barra);

    // F5 loads again, as a pull would on a touch screen.
    auto *actualizar = new QAction(QStringLiteral("Actualizar"), this);
    actualizar->setShortcut(QKeySequence::Refresh);
    // The shortcut answers only while the focus is in this page or its children, so another page
    // of the window can bind F5 too.
    actualizar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actualizar, &QAction::triggered, this,
            [this] { startDetached(m_state->cargar(), QStringLiteral("egresos.actualizar")); });
    addAction(actualizar);

    m_estados = new QStackedWidget(this);
    m_estados->setObjectName(QStringLiteral("EgresosEstados"));

    auto *espera = new QWidget(m_estados);
    auto *el = new QVBoxLayout(espera);
    el->addStretch();
    el->addWidget(new CircularProgressIndicator(36, 4.0, espera), 0, Qt::AlignHCenter);
    el->addStretch();
    // Page kEgresosEsperando: the first one added has index 0.
    m_estados->addWidget(espera);

    GastosErrorPage error = gastosErrorPage(QStringLiteral("No se pudieron cargar los egresos"), QStringLiteral("Egresos"));
    m_errorTexto = error.text;
    connect(error.retry, &QPushButton::clicked, this,
            [this] { startDetached(m_state->cargar(), QStringLiteral("egresos.reintentar")); });
    m_estados->addWidget(error.page);

    QScrollArea *scroll = transparentVerticalScrollArea(m_estados, QStringLiteral("EgresosScroll"));
    auto *contenido = new QWidget(scroll);
    contenido->setObjectName(QStringLiteral("EgresosContenido"));
    auto *cl = new QVBoxLayout(contenido);
    cl->setContentsMargins(16, 4, 16, 16);
    cl->setSpacing(14);
    m_nota = new QLabel(contenido);
    m_nota->setObjectName(QStringLiteral("EgresosNota"));
    m_nota->setTextFormat(Qt::PlainText);
    m_nota->setWordWrap(true);
    // The error colour belongs to the theme, so the style is applied again when the theme changes;
    // setText() in reflejar() leaves it alone.
    followKorvanTheme(m_nota, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_nota);
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.error).applyTo(m_nota);
    });
    cl->addWidget(m_nota);
    m_kpi = new FacetKpiStrip(QStringLiteral("egresosKpi"), [this] { limpiarFiltrosKpi(); }, contenido);
    cl->addWidget(m_kpi);
    m_destino = new EgresosDestinoDineroCard(contenido);
    cl->addWidget(m_destino);
    m_acordeon = new GastosTripleNivelSection(contenido);
    cl->addWidget(m_acordeon);
    m_fiscal = new EgresosFiscalSection(contenido);
    cl->addWidget(m_fiscal);
    // Takes the spare height, so short content stays at the top instead of spreading its cards
    // over the viewport.
    cl->addStretch(1);
    scroll->setWidget(contenido);
    m_estados->addWidget(scroll);

    // Page kEgresosNada, an empty widget for the time when there is no load, no error and no
    // record.
    m_estados->addWidget(new QWidget(m_estados));
    col->addWidget(m_estados, 1);
}

// Offers the units held in m_items and marks the one the state has selected. It works from the
// stored list, so a resize can call it without filtering the catalogue again.
void ResultadosGastosScreen::llenarSelector()
{
    QList<QPair<qint64, QString>> unidades;
    for (const EjecutoraItem &i : std::as_const(m_items))
        unidades.append({i.id, i.label});
    llenarSelectorResultados(m_selector, m_acciones, unidades, m_state->idEjecutora());
    // Read after the fill, so a height given to the selector there is the one the button copies
    // and both stay level.
    m_periodoBoton->setMinimumHeight(m_selector->minimumHeight());
}

// Needs the raw record and the view built from it: the amounts come from the view, the donuts from
// both. Without either it returns and leaves the strip as it was.
void ResultadosGastosScreen::mostrarKpi()
{
    const std::shared_ptr<const GastosRawCache> &raw = m_state->rawCache();
    const std::optional<GastosData> &data = m_state->vista();
    if (!raw || !data)
        return;
    const KorvanThemeData t = KorvanTheme::of(this);
    QColor gris = t.scheme.outline;
    // A quarter of the outline's opacity. The palette holds plain ARGB values, hence rgba() here
    // and QColor::fromRgba() below.
    gris.setAlphaF(0.25f);
    const EgresosKpiColores c = EgresosKpiColores::para(KorvanTheme::isDark(this), gris.rgba());
    // The state caches the donuts per palette, so this reference holds until the next build or a
    // request with other colours; it is used up within this call.
    const EgresosKpiDonuts &donuts = m_state->kpiDonuts(c);
    const auto money = [](Decimal d) { return formatAppCurrency(d, QStringLiteral("PEN")); };
    QList<FacetKpiStrip::Metrica> metricas{
        {QStringLiteral("assignment_outlined"), QColor::fromRgba(c.comprometido), QStringLiteral("Comprometido"),
         money(data->comprometido), true, {}},
        {QStringLiteral("payments_outlined"), QColor::fromRgba(c.pagado), QStringLiteral("Pagado"), money(data->pagado),
         false, {}},
        {QStringLiteral("receipt_long_outlined"), QColor::fromRgba(c.iconoDevengado), QStringLiteral("Devengado"),
         money(data->devengado), false, {}},
    };
    // The strip keeps these callbacks beyond this call; one that fires once the screen is gone
    // finds a null pointer and does nothing.
    const QPointer<ResultadosGastosScreen> self(this);
    QList<FacetKpiStrip::Donut> lista{
        {donuts.ambito,
         [self](const QVariant &v) {
             if (self)
                 self->m_state->setFiltroAmbito(filtroAmbitoDesdeMenu(v.toInt()));
         },
         true},
        {donuts.tipo,
         [self](const QVariant &v) {
             if (self)
                 self->m_state->setFiltroTipo(filtroTipoDesdeMenu(v.toInt()));
         },
         true},
    };
    const bool activos =
        m_state->filtroTipo() != FiltroTipoGasto::todo || m_state->filtroAmbito() != FiltroAmbitoEgreso::todo;
    m_kpi->mostrar(0, std::move(metricas), std::move(lista), activos);
}

// Draws the whole page from the state's present values, so it can be called at any moment and a
// lost intermediate change does no harm. The checks run in order of precedence: loading, error, no
// data, content.
void ResultadosGastosScreen::reflejar()
{
    // Refreshed before llenarSelector(), which reads this list and not the state's.
    m_items = m_state->ejecutorasItems();
    llenarSelector();
    refreshPeriodoButton();
    // Only queues its corrections for a later turn, so the values read below stay the same through
    // this redraw.
    m_state->corregirTrasConstruir();

    const std::optional<GastosData> &data = m_state->vista();
    const std::shared_ptr<const GastosRawCache> &raw = m_state->rawCache();
    // The label comes from the built view, not from the selection: while another unit loads, the
    // banner still names the one whose figures are held.
    const bool conUnidad = data && data->ejecutoraLabel;
    m_banner->setVisible(conUnidad);
    if (conUnidad)
        m_banner->setLabel(*data->ejecutoraLabel);

    // Tested first because cargar() keeps the previous view during a load; testing the data first
    // would show the old figures as current.
    if (m_state->loading()) {
        m_estados->setCurrentIndex(kEgresosEsperando);
        return;
    }
    if (m_state->error()) {
        m_errorTexto->setText(*m_state->error());
        m_estados->setCurrentIndex(kEgresosError);
        return;
    }
    if (!data || !raw) {
        m_estados->setCurrentIndex(kEgresosNada);
        return;
    }
    const QString nota = notaEgresosIncompletos(*raw);
    m_nota->setText(nota);
    m_nota->setVisible(!nota.isEmpty());
    const bool empresa = !data->idEjecutora;
    // A keystroke changes only the groups: the strip and the taxes block are redrawn per build.
    const bool nuevaVista = m_generacionMostrada != m_state->vistaGeneracion() || m_oscuroMostrado != KorvanTheme::isDark(this);
    // Stored on this path alone. A build or theme change that arrives behind the spinner or the
    // error page is therefore still seen as new when the content returns.
    m_generacionMostrada = m_state->vistaGeneracion();
    m_oscuroMostrado = KorvanTheme::isDark(this);
    if (nuevaVista)
        mostrarKpi();
    // This card and the accordion draw the groups left by the search, so they are filled at every
    // redraw, even when the build number is the same.
    m_destino->mostrar(egresosDestino(m_state->ambitosVisibles(), *raw, empresa));
    m_acordeon->mostrar(m_state->ambitosVisibles());
    if (nuevaVista) {
        // A view without a unit gets the block for taxes and charges; one with a unit gets the
        // block for labour charges alone, with its own title and empty text.
        const EgresosFiscalVista fiscal =
            egresosFiscalVista(*raw, empresa, empresa, data->gruposLabor, data->laborDesglose, data->cargasLaborales);
        if (empresa)
            m_fiscal->mostrar(QStringLiteral("IMPUESTOS Y CARGAS"),
                              QStringLiteral("Sin datos de impuestos para este período."), fiscal, *raw, true, true,
                              data->cargasLaborales);
        else
            m_fiscal->mostrar(QStringLiteral("CARGAS LABORALES"),
                              QStringLiteral("Sin datos de gastos laborales para este período."), fiscal, *raw, false,
                              false, data->cargasLaborales);
    }
    // Switched last, so the content page appears with its sections already filled.
    m_estados->setCurrentIndex(kEgresosContenido);
}

// The selector is filled again from the stored units for the new width; nothing is loaded.
void ResultadosGastosScreen::widthChanged()
{
    llenarSelector();
}

void ResultadosGastosScreen::resetKpiFilters()
{
    // The state rebuilds its view and signals, and the queued redraw then updates the strip.
    m_state->limpiarFiltros();
}
