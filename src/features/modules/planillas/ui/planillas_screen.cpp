/*
 * Runs the payroll module: a screen with five tabs over one page stack and a shared period and
 * search header, and the panel that shows a month's run on tab 1. The controller and the period
 * actions hold the state; their changed signals lead to reflejar, which rewrites visibility, texts
 * and enabled states from it. User actions start detached coroutines that test an AliveGuard
 * before they touch the widget again. A month picked in the header goes through aplicarPeriodo to
 * the store and then to the loads of lines and declaration.
 */
#include "features/modules/planillas/ui/planillas_screen.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/ui/panel_detalle_tecnico_card.h"
#include "features/modules/planillas/ui/planilla_movimiento_table.h"
#include "features/modules/planillas/ui/planillas_ui_parts.h"
#include "features/modules/planillas/ui/declaracion_periodo_panel.h"
#include "features/modules/planillas/ui/tab_beneficios.h"
#include "features/modules/planillas/ui/tab_conciliacion.h"
#include "features/modules/planillas/ui/tab_trabajadores.h"
#include "features/modules/planillas/ui/trabajador_planilla_sheet.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sliding_pill_selector.h"
#include "widgets/transparent_scroll_area.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace planilla_reglas;

// Drops the first "Exception: " wherever it stands, not only at the start: "a Exception: b"
// becomes "a b".
QString sinPrefijoExcepcion(QString t)
{
    const QString prefijo = QStringLiteral("Exception: ");
    const qsizetype at = t.indexOf(prefijo);
    if (at >= 0)
        t.remove(at, prefijo.size());
    return t;
}

} // namespace

// Builds the blocks once; from then on reflejar only shows, hides and fills them. m_detalle is
// created ahead of the body because the technical card built here works on it.
PlanillaDetallePeriodo::PlanillaDetallePeriodo(PlanillasController &controller, PlanillasAccionesPeriodo &acciones,
                                               QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_acciones(acciones)
    , m_detalle(new PlanillaDetalleLinea(controller, this))
{
    setObjectName(QStringLiteral("PlanillaDetallePeriodo"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 80);
    col->setSpacing(12);
    // Kept outside m_contenido, so that the ring can show while the content is hidden.
    m_progreso = new CircularProgressIndicator(36, 4.0, this);
    col->addWidget(m_progreso, 0, Qt::AlignHCenter);

    m_contenido = new QWidget(this);
    auto *cc = new QVBoxLayout(m_contenido);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(12);

    // No run to show.
    m_bloqueVacio = new QWidget(m_contenido);
    auto *vc = new QVBoxLayout(m_bloqueVacio);
    m_vacio = textoPlanilla(m_bloqueVacio, QStringLiteral("PlanillaVacia"), 14, 500);
    m_vacio->setAlignment(Qt::AlignCenter);
    m_vacio->setWordWrap(true);
    vc->addWidget(m_vacio);
    m_generarVacio = new QPushButton(MaterialIcons::icon(QStringLiteral("calculate"), QPalette::ButtonText),
                                     QStringLiteral("Generar planilla"), m_bloqueVacio);
    m_generarVacio->setObjectName(QStringLiteral("PlanillaGenerar"));
    setKorvanStyleVariant(m_generarVacio, KorvanStyleVariant::filledButton);
    connect(m_generarVacio, &QPushButton::clicked, this, &PlanillaDetallePeriodo::generar);
    vc->addWidget(m_generarVacio, 0, Qt::AlignHCenter);
    cc->addWidget(m_bloqueVacio);

    // The month's figures: two rows.
    m_metricas = new QWidget(m_contenido);
    m_metricas->setObjectName(QStringLiteral("PlanillaMetricas"));
    auto *grid = new QGridLayout(m_metricas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    struct Def
    {
        int fila, columna, ancho;
        QColor acento;
        const char *icono, *etiqueta, *corta, *tip;
    };
    // The order here is the order of valores in reflejar, which fills the cards by index. The
    // first three cards fill the top row of three columns; the last starts at column 1 and spans
    // two.
    const Def defs[] = {
        {0, 0, 1, QColor(0x1565C0), "payments_outlined", "Ingresos Brutos", "Bruto",
         "Suma de remuneraciones, honorarios RH y montos de locación del período."},
        {0, 1, 1, QColor(0xC62828), "money_off_outlined", "Dctos. Trabajador", "Desc.",
         "AFP/ONP, adelantos, retención 4ta (RH) y otros descuentos. Sin doble conteo."},
        {0, 2, 1, QColor(0x2E7D32), "wallet_outlined", "Neto a Pagar", "Neto",
         "Líquido a pagar: planilla, RH y locación (Ingresos − descuentos)."},
        {1, 0, 1, QColor(0xEF6C00), "receipt_outlined", "Aportes Empleador", "Aportes",
         "Aportes patronales (EsSalud). RH y locación no generan aporte empleador."},
        {1, 1, 2, QColor(0x6A1B9A), "business_center_outlined", "COSTO LABORAL TOTAL", "COSTO LABORAL TOTAL",
         "Costo empresa del período: bruto + aportes patronales (PLAME)."},
    };
    for (const Def &d : defs) {
        auto *card = new PlanillaMetricCard(d.acento, QString::fromLatin1(d.icono), QString::fromUtf8(d.etiqueta),
                                            QString::fromUtf8(d.corta), QString::fromUtf8(d.tip), m_metricas);
        grid->addWidget(card, d.fila, d.columna, 1, d.ancho);
        // reflejar casts these entries back to PlanillaMetricCard, so the list must hold nothing
        // else.
        m_cards.append(card);
    }
    cc->addWidget(m_metricas);

    // The per-person block.
    m_bloqueLista = new QWidget(m_contenido);
    auto *lc = new QVBoxLayout(m_bloqueLista);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(10);
    QLabel *titulo = textoPlanilla(m_bloqueLista, QStringLiteral("PlanillaDetalleTitulo"), 14, 600);
    titulo->setText(QStringLiteral("Detalle por trabajador"));
    lc->addWidget(titulo);
    m_sinResultados = textoPlanilla(m_bloqueLista, QStringLiteral("PlanillaSinResultados"), 13, 500);
    m_sinResultados->setAlignment(Qt::AlignCenter);
    lc->addWidget(m_sinResultados);
    m_tabla = new PlanillaMovimientoTable(m_bloqueLista);
    lc->addWidget(m_tabla);
    // The card works on the same m_detalle that the table's abrir signal feeds, which is how a
    // click on a row's edit cell reaches it.
    m_card = new PanelDetalleTecnicoCard(*m_detalle, controller, m_bloqueLista);
    lc->addWidget(m_card);
    lc->addSpacing(10);

    // The period actions.
    m_banner = new QWidget(m_bloqueLista);
    m_banner->setObjectName(QStringLiteral("PlanillaCerradaBanner"));
    auto *bh = new QHBoxLayout(m_banner);
    m_candado = new QLabel(m_banner);
    bh->addWidget(m_candado);
    QLabel *bt = textoPlanilla(m_banner, QStringLiteral("PlanillaCerradaTexto"), 13, 600);
    bt->setText(QStringLiteral("Período cerrado · solo lectura"));
    bh->addWidget(bt, 1);
    lc->addWidget(m_banner);
    m_accionesCaja = new QWidget(m_bloqueLista);
    auto *ah = new QHBoxLayout(m_accionesCaja);
    ah->setContentsMargins(0, 0, 0, 0);
    ah->setSpacing(10);
    // The two buttons, 1 : 2, in the right third.
    ah->addStretch(6);
    m_recalcular = new QPushButton(MaterialIcons::icon(QStringLiteral("sync"), QPalette::ButtonText),
                                   QStringLiteral("Recalcular"), m_accionesCaja);
    m_recalcular->setObjectName(QStringLiteral("PlanillaRecalcular"));
    m_recalcular->setMinimumHeight(48);
    setKorvanStyleVariant(m_recalcular, KorvanStyleVariant::outlinedButton);
    connect(m_recalcular, &QPushButton::clicked, this, &PlanillaDetallePeriodo::generar);
    ah->addWidget(m_recalcular, 1);
    m_cerrar = new QPushButton(MaterialIcons::icon(QStringLiteral("lock_outline"), QPalette::ButtonText),
                               QStringLiteral("Cerrar y pasar a Pagos"), m_accionesCaja);
    m_cerrar->setObjectName(QStringLiteral("PlanillaCerrar"));
    m_cerrar->setMinimumHeight(48);
    // Ignored drops the buttons' own width hints, so the stretch factors share out the row: in
    // wide windows the buttons get 3 of 6 + 1 + 2 = 9 parts. The minimum widths set in reflejar
    // keep room for the labels.
    m_recalcular->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_cerrar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setKorvanStyleVariant(m_cerrar, KorvanStyleVariant::filledButton);
    connect(m_cerrar, &QPushButton::clicked, this, &PlanillaDetallePeriodo::cerrar);
    ah->addWidget(m_cerrar, 2);
    lc->addWidget(m_accionesCaja);
    cc->addWidget(m_bloqueLista);

    // The last outcome that was not a success, and "Comprobar de nuevo" while it is unknown.
    m_aviso = textoPlanilla(m_contenido, QStringLiteral("PlanillaAviso"), 13, 500);
    m_aviso->setWordWrap(true);
    cc->addWidget(m_aviso);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), m_contenido);
    m_comprobar->setObjectName(QStringLiteral("PlanillaComprobar"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::outlinedButton);
    connect(m_comprobar, &QPushButton::clicked, this, &PlanillaDetallePeriodo::comprobar);
    cc->addWidget(m_comprobar, 0, Qt::AlignRight);
    col->addWidget(m_contenido);
    col->addStretch(1);

    // Data changes and action changes both lead to a full reflejar; a change in the open line only
    // touches the card's visibility.
    connect(&controller, &PlanillasController::changed, this, &PlanillaDetallePeriodo::reflejar);
    connect(&acciones, &PlanillasAccionesPeriodo::changed, this, &PlanillaDetallePeriodo::reflejar);
    connect(m_detalle, &PlanillaDetalleLinea::changed, this, &PlanillaDetallePeriodo::reflejarCard);
    connect(m_detalle, &PlanillaDetalleLinea::exito, this, [](const QString &t) { MirethFeedback::success(t); });
    connect(m_tabla, &PlanillaMovimientoTable::abrir, m_detalle, &PlanillaDetalleLinea::abrir);
    followKorvanTheme(this, [this] { reflejar(); });
    reflejar();
}

// Filters the lines already loaded; no request is made. The same text again is ignored, which
// spares a refill of the table.
void PlanillaDetallePeriodo::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    m_busqueda = texto;
    reflejar();
}

void PlanillaDetallePeriodo::reflejarCard()
{
    // The loading state is tested here too, since this also runs from m_detalle's own signal,
    // outside reflejar.
    m_card->setVisible(m_detalle->seleccionada().has_value() && !m_controller.loadingMovimiento());
}

// Reads the whole state again on each call, so callers only change state and then call it; nothing
// depends on what changed.
void PlanillaDetallePeriodo::reflejar()
{
    const PlanillasController &c = m_controller;
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool cargando = c.loadingMovimiento() || c.generandoPlanilla();
    m_progreso->setVisible(cargando);
    // While the month loads only the ring; the open line is kept aside (hidden, not rebuilt).
    m_contenido->setVisible(!cargando && c.periodoSeleccionado().has_value());
    // The rest stays as it was: the table keeps its old rows and the detail its old context until
    // a later call finds a loaded month.
    if (cargando || !c.periodoSeleccionado())
        return;
    // Without a summary the month counts as open.
    const bool cerrado = c.resumen() && c.resumen()->estaCerrado();
    m_detalle->setContexto(*c.periodoSeleccionado(), cerrado);
    const QList<MovimientoPlanilla> &lineas = c.movimientos();
    const bool vacia = liquidacionVacia(c.resumen(), lineas);
    m_bloqueVacio->setVisible(vacia);
    // The error takes the place of the empty-month text inside m_bloqueVacio, so it is seen only
    // while the run counts as empty.
    if (c.error()) {
        m_vacio->setText(sinPrefijoExcepcion(*c.error()));
        m_vacio->setStyleSheet(QStringLiteral("color: %1;").arg(korvan_color::cssColor(t.scheme.error)));
    } else {
        m_vacio->setText(QStringLiteral("No hay liquidación para este mes.\nAsegúrate de tener personas activas con fecha "
                                        "de ingreso en o antes de este período, luego genera la planilla."));
        m_vacio->setStyleSheet(QStringLiteral("color: %1;").arg(korvan_color::cssColor(t.scheme.onSurfaceVariant)));
    }
    m_generarVacio->setVisible(!cerrado);
    m_generarVacio->setEnabled(m_acciones.abierta(PlanillasAccionesPeriodo::Accion::generar));
    m_metricas->setVisible(!vacia && c.resumen());
    if (c.resumen()) {
        const ResumenPeriodo &r = *c.resumen();
        const auto pen = [](Decimal d) { return formatAppCurrency(d, QStringLiteral("PEN")); };
        const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 600);
        for (QWidget *card : m_cards)
            static_cast<PlanillaMetricCard *>(card)->setCompacto(compacto);
        // Same order as defs in the constructor. Discounts are summed from the lines and the rest
        // comes from the summary; the lines are the unfiltered ones, so a search leaves the cards
        // unchanged.
        const QString valores[] = {pen(r.totalIngresos), pen(descuentosDelMes(lineas)), pen(r.totalNeto),
                                   pen(r.totalAporteEmpleador), pen(costoLaboralTotal(r))};
        // The bound is the number of cards, five like valores. A card added in the constructor
        // needs a value above, or this loop reads past the array.
        for (int i = 0; i < m_cards.size(); ++i)
            static_cast<PlanillaMetricCard *>(m_cards[i])->setValor(valores[i]);
    }
    m_bloqueLista->setVisible(!lineas.isEmpty());
    const QList<MovimientoPlanilla> filtradas = filtrarLineas(lineas, m_busqueda);
    // Sits inside m_bloqueLista, which is hidden without lines, so the text appears only when a
    // search leaves none of an existing run.
    m_sinResultados->setVisible(filtradas.isEmpty());
    m_sinResultados->setText(QStringLiteral("Sin resultados para «") + m_busqueda.trimmed() + QStringLiteral("»."));
    m_tabla->setVisible(!filtradas.isEmpty());
    m_tabla->setLineas(filtradas, cerrado);
    // The detail follows the filtered list, the same one the table shows, and the card is
    // refreshed after it because the selection decides whether it is visible.
    m_detalle->lineasNuevas(filtradas);
    reflejarCard();
    m_banner->setVisible(cerrado);
    // Drawn in the theme in force, so the lock stays readable on the dark tint.
    m_candado->setPixmap(MaterialIcons::icon(QStringLiteral("lock"), t.scheme.onSurface).pixmap(18, 18));
    // The banner is tinted with the theme's primary colour at 10 %; the sheet is scoped by object
    // name so that the labels inside do not take the background too.
    QColor tinte = t.scheme.primary;
    tinte.setAlphaF(0.10);
    m_banner->setStyleSheet(QStringLiteral("QWidget#PlanillaCerradaBanner { background: %1; border-radius: 12px; }")
                                .arg(korvan_color::cssColor(tinte)));
    m_accionesCaja->setVisible(!cerrado);
    // Narrow windows give the two buttons the whole row; neither gets less
    // than its label needs, whatever a third of the row is.
    if (auto *fila = qobject_cast<QHBoxLayout *>(m_accionesCaja->layout()))
        fila->setStretch(0, KorvanTheme::windowWidthAtLeast(this, 600) ? 6 : 0);
    m_recalcular->setMinimumWidth(m_recalcular->sizeHint().width());
    m_cerrar->setMinimumWidth(m_cerrar->sizeHint().width());
    m_recalcular->setEnabled(m_acciones.abierta(PlanillasAccionesPeriodo::Accion::generar));
    // Stays off while the question is open, so a second one cannot be started from the button.
    m_cerrar->setEnabled(!m_preguntando && m_acciones.abierta(PlanillasAccionesPeriodo::Accion::cerrar));
    m_aviso->setVisible(m_acciones.aviso().has_value());
    m_aviso->setText(m_acciones.aviso().value_or(QString()));
    // Offered while the actions report an outcome still to be checked, and disabled while they
    // have something running.
    m_comprobar->setVisible(m_acciones.porComprobar());
    m_comprobar->setEnabled(!m_acciones.enCurso());
}

// No text means no toast; a notice kept by the actions appears in m_aviso instead.
void PlanillaDetallePeriodo::mostrarExito(const std::optional<QString> &texto)
{
    if (texto)
        MirethFeedback::success(*texto);
}

void PlanillaDetallePeriodo::generar()
{
    const std::optional<QString> periodo = m_controller.periodoSeleccionado();
    if (!periodo)
        return;
    const AliveGuard alive(this);
    PlanillasAccionesPeriodo *a = &m_acciones;
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would be gone with the temporary lambda once the coroutine has suspended. The guard
    // must be tested before self is used, because the panel may be destroyed during the wait.
    startDetached(
        [](AliveGuard vivo, PlanillasAccionesPeriodo *acciones, QString p, PlanillaDetallePeriodo *self) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> generando = acciones->generar(p);
            const std::optional<QString> exito = co_await std::move(generando);
            if (vivo)
                self->mostrarExito(exito);
        }(alive, a, *periodo, this),
        QStringLiteral("[Planillas] generar"));
}

void PlanillaDetallePeriodo::cerrar()
{
    // The month is fixed before the question, so the answer applies to the month that was selected
    // then, even if another is selected meanwhile.
    const std::optional<QString> periodo = m_controller.periodoSeleccionado();
    if (!periodo || m_preguntando)
        return;
    const AliveGuard alive(this);
    m_preguntando = true;
    reflejar();
    PlanillasAccionesPeriodo *a = &m_acciones;
    startDetached(
        [](AliveGuard vivo, PlanillasAccionesPeriodo *acciones, QString p, PlanillaDetallePeriodo *self) -> QCoro::Task<void> {
            GlassPanelPregunta q;
            q.objectName = QStringLiteral("PlanillaCerrarPregunta");
            q.icon = QStringLiteral("lock_outline");
            q.title = QStringLiteral("Cerrar y pasar a Pagos");
            q.text = QStringLiteral("Se cerrará la liquidación y se crearán las obligaciones en Pagos → Por pagar. "
                                    "RH/locación deben tener documento adjunto. ¿Continuar?");
            q.confirmLabel = QStringLiteral("Pasar a Pagos");
            QCoro::Task<bool> preguntando = glassPanelPreguntar(self, q);
            const bool si = co_await std::move(preguntando);
            // With the panel gone the close is not started, whatever the answer was.
            if (!vivo)
                co_return;
            // Cleared on both answers. After a no, reflejar turns the button back on here; after a
            // yes it stays off until the next reflejar, which a changed signal brings.
            self->m_preguntando = false;
            if (!si) {
                self->reflejar();
                co_return;
            }
            QCoro::Task<std::optional<QString>> cerrando = acciones->cerrar(p);
            const std::optional<QString> exito = co_await std::move(cerrando);
            if (vivo)
                self->mostrarExito(exito);
        }(alive, a, *periodo, this),
        QStringLiteral("[Planillas] cerrar"));
}

// Passes no month: what has to be checked is left to the actions, not to this panel.
void PlanillaDetallePeriodo::comprobar()
{
    const AliveGuard alive(this);
    PlanillasAccionesPeriodo *a = &m_acciones;
    startDetached(
        [](AliveGuard vivo, PlanillasAccionesPeriodo *acciones, PlanillaDetallePeriodo *self) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> mirando = acciones->comprobarDeNuevo();
            const std::optional<QString> exito = co_await std::move(mirando);
            if (vivo)
                self->mostrarExito(exito);
        }(alive, a, this),
        QStringLiteral("[Planillas] comprobar"));
}

// The order matters: m_acciones exists before construir, which hands it to the run panel, and
// construir comes before the first reflejar, which uses the widgets without null checks,
// m_conciliacion apart.
PlanillasScreen::PlanillasScreen(PlanillasController &controller, FinanzasPeriodoStore *periodos,
                                 ShellVariantNotifier *shellVariant, PersonalRepository *personal, QWidget *parent)
    : MonthListPage(periodos, scope(), parent)
    , m_controller(controller)
    , m_acciones(std::make_unique<PlanillasAccionesPeriodo>(controller))
{
    setObjectName(QStringLiteral("stag_planillas_screen"));
    setPeriodoPicker(pickerDeUnMes());
    // The module's month always holds one month.
    if (periodos)
        periodos->setMesPara(scope(), periodos->mesYyyyMmRequeridoPara(scope()));
    construir(shellVariant, personal);
    connect(&controller, &PlanillasController::changed, this, &PlanillasScreen::reflejar);
    reflejar();
    // Waits for the event loop, so the first load starts after construction has finished; with
    // this as context the call is dropped if the screen goes first. Only the workers are loaded
    // here.
    QTimer::singleShot(0, this, [this] {
        syncSubpantalla();
        startDetached(m_controller.loadTrabajadores(), QStringLiteral("[Planillas]"));
    });
}

PlanillasScreen::~PlanillasScreen()
{
    if (m_subpantalla)
        KorvanExpertContext::instance().clearSubpantalla(m_subpantalla);
}

void PlanillasScreen::syncSubpantalla()
{
    // The handle is stored because the destructor needs it to withdraw the entry.
    m_subpantalla = KorvanExpertContext::instance().updateSubpantalla(korvanExpertTabSubpantalla(scope(), m_tab));
}

void PlanillasScreen::construir(ShellVariantNotifier *shellVariant, PersonalRepository *personal)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool titulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *t = KorvanModuleViews::moduleDataScreenTitle(this, QStringLiteral("groups"), QStringLiteral("Personal"), titulo);
    followModuleScreenTitle(shellVariant, t);
    auto *tw = new QHBoxLayout;
    tw->setContentsMargins(KorvanTheme::moduleScreenTitleWrapPadding(this));
    tw->addWidget(t);
    col->addLayout(tw);

    // The position in this list is the tab number used throughout: in m_tab, as the page index of
    // m_stack, and in the comparisons of seleccionarTab and reflejar. Reordering means changing
    // all of them.
    const QList<SlidingPillOption> tabs{{QStringLiteral("person_outlined"), QStringLiteral("Personas")},
                                        {QStringLiteral("calendar_month_outlined"), QStringLiteral("Liquidación")},
                                        {QStringLiteral("description_outlined"), QStringLiteral("Declaración")},
                                        {QStringLiteral("compare_arrows_outlined"), QStringLiteral("Conciliación")},
                                        {QStringLiteral("card_giftcard_outlined"), QStringLiteral("Beneficios")}};
    m_tabBar = new ModuleSlidingPillSelector(tabs, [this](int i) { seleccionarTab(i); }, 0, 18, this);
    m_tabBar->setObjectName(QStringLiteral("PlanillasTabs"));
    // The payroll tabs change in 200 ms; narrow, only the selected tab keeps its label.
    m_tabBar->setAnimationDuration(200);
    m_tabBar->setLabelOnlyWhenSelectedBelow(500);
    auto *tb = new QHBoxLayout;
    tb->setContentsMargins(16, 8, 16, 8);
    tb->addWidget(m_tabBar);
    col->addLayout(tb);

    // The period header, on every tab but the first.
    m_cabecera = new QWidget(this);
    auto *ch = new QVBoxLayout(m_cabecera);
    ch->setContentsMargins(16, KorvanTheme::windowWidthAtLeast(this, 720) ? 16 : 4, 16, 8);
    m_periodoBoton = createPeriodoButton(QStringLiteral("PlanillasPeriodoButton"),
                                         PeriodoFiltroButton::Look{QStringLiteral("calendar_month"),
                                                                   PeriodoFiltroButton::IconTone::primary, 720},
                                         m_cabecera);
    ExpandableSearchToolbarSettings s;
    s.hintText = QStringLiteral("Buscar por documento o nombre...");
    s.expandedHintText = QStringLiteral("Buscar trabajador por documento o nombre...");
    s.actions = {m_periodoBoton};
    s.compactBreakpoint = 720;
    s.barHeight = 48;
    s.actionsGap = 12;
    // One search text goes to three panels at once, whichever tab is open, so it still applies
    // after a tab change. The checks matter for m_conciliacion, which is not created without a
    // PersonalRepository.
    s.onChanged = [this](const QString &texto) {
        if (m_detallePeriodo)
            m_detallePeriodo->setBusqueda(texto);
        if (m_declaracion)
            m_declaracion->setBusqueda(texto);
        if (m_conciliacion)
            m_conciliacion->setBusqueda(texto);
    };
    m_busqueda = new ExpandableSearchToolbar(s, m_cabecera);
    m_periodoBoton->setRow(m_busqueda);
    ch->addWidget(m_busqueda);
    col->addWidget(m_cabecera);

    m_stack = new QStackedWidget(this);
    // setWidget makes the scroll area the owner of the view, so views created without a parent get
    // one here. Each call appends a page, so the call order fixes the tab index.
    const auto enScroll = [this](QWidget *vista, const QString &nombre) {
        auto *scroll = transparentVerticalScrollArea(m_stack, nombre);
        scroll->setWidget(vista);
        m_stack->addWidget(scroll);
    };
    m_tabTrabajadores = new TabTrabajadores(
        m_controller, [this](const TrabajadorPlanilla &t) { startDetached(abrirTrabajador(t), QStringLiteral("[Planillas]")); },
        m_stack);
    // Its pages never hold the window taller than the other tabs do: the list scrolls.
    m_tabTrabajadores->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    m_stack->addWidget(m_tabTrabajadores);
    m_detallePeriodo = new PlanillaDetallePeriodo(m_controller, *m_acciones);
    enScroll(m_detallePeriodo, QStringLiteral("PlanillasLiquidacionScroll"));
    m_declaracion = new DeclaracionPeriodoPanel(m_controller);
    enScroll(m_declaracion, QStringLiteral("PlanillasDeclaracionScroll"));
    if (personal) {
        m_conciliacion = new TabConciliacion(*personal);
        enScroll(m_conciliacion, QStringLiteral("PlanillasConciliacionScroll"));
    } else {
        // An empty page holds place 3; without it the benefits would move to index 3 and tab 4
        // would have no page.
        auto *vacio = new QWidget(m_stack);
        vacio->setObjectName(QStringLiteral("PlanillasTab3"));
        m_stack->addWidget(vacio);
    }
    m_beneficios = new TabBeneficios(m_controller);
    enScroll(m_beneficios, QStringLiteral("PlanillasBeneficiosScroll"));
    m_nuevaPersona = KorvanModuleViews::moduleCreateFab(
        this, QStringLiteral("Nueva persona"),
        [this] { startDetached(abrirTrabajador(std::nullopt), QStringLiteral("[Planillas]")); },
        QStringLiteral("person_add_outlined"));
    m_nuevaPersona->setObjectName(QStringLiteral("PlanillasNuevaPersona"));
    setFabs({m_nuevaPersona});
    col->addWidget(m_stack, 1);
}

// The header month without its dash: "2024-05" becomes "202405". Without a store the result is
// empty.
QString PlanillasScreen::periodoRequerido() const
{
    FinanzasPeriodoStore *store = periodoStore();
    if (!store)
        return QString();
    return store->mesYyyyMmRequeridoPara(scope()).remove(QLatin1Char('-'));
}

void PlanillasScreen::seleccionarTab(int index)
{
    // Ignores the open tab and numbers outside 0 to 4. m_tab is set before the selector is told,
    // so a callback with the same index would stop here.
    if (index == m_tab || index < 0 || index > 4)
        return;
    m_tab = index;
    m_tabBar->setSelectedIndex(index);
    m_stack->setCurrentIndex(index);
    syncSubpantalla();
    // Each visit loads again, for the header's month rather than the one the controller last had.
    // Workers and reconciliation start no load here.
    if (index == 1)
        startDetached(m_controller.loadMovimientoPeriodo(periodoRequerido()), QStringLiteral("[Planillas]"));
    else if (index == 2)
        startDetached(m_controller.loadDeclaracion(periodoRequerido()), QStringLiteral("[Planillas]"));
    else if (index == 4)
        startDetached(m_controller.loadBeneficios(), QStringLiteral("[Planillas]"));
    reflejar();
}

void PlanillasScreen::aplicarPeriodo(const QString &periodo)
{
    // Expects six characters, as in "202405"; other lengths, the empty string included, are
    // ignored.
    if (periodo.size() != 6)
        return;
    // The store changes first, so a tab opened during the loads already gets the new month from
    // periodoRequerido.
    if (FinanzasPeriodoStore *store = periodoStore())
        store->setMesPara(scope(), periodoAMes(periodo));
    const AliveGuard alive(this);
    PlanillasController *c = &m_controller;
    startDetached(
        [](AliveGuard vivo, PlanillasController *ctrl, QString p) -> QCoro::Task<void> {
            // Both loads run one after the other for the same month; the declaration is skipped if
            // the screen has closed in between.
            QCoro::Task<void> lineas = ctrl->loadMovimientoPeriodo(p);
            co_await std::move(lineas);
            if (!vivo)
                co_return;
            QCoro::Task<void> declaracion = ctrl->loadDeclaracion(p);
            co_await std::move(declaracion);
        }(alive, c, periodo),
        QStringLiteral("[Planillas] periodo"));
}

bool PlanillasScreen::guardarPeriodo(const MesesSeleccion &meses)
{
    // Only the first month of the selection counts, and one that mesAPeriodo cannot convert
    // changes nothing. The button is refreshed in each case.
    if (meses && !meses->isEmpty()) {
        if (const std::optional<QString> p = mesAPeriodo(meses->first()))
            aplicarPeriodo(*p);
    }
    refreshPeriodoButton();
    return false;
}

void PlanillasScreen::widthChanged()
{
    reflejar();
    if (m_detallePeriodo)
        m_detallePeriodo->seguirAncho();
    if (m_declaracion)
        m_declaracion->seguirAncho();
}

QString PlanillasScreen::periodoDeTabs() const
{
    const QString actual = m_controller.periodoSeleccionado().value_or(QString());
    // The controller's month wins while it has one; until then the header's month stands in, so
    // the panels get a month before any lines are loaded.
    return actual.isEmpty() ? periodoRequerido() : actual;
}

QCoro::Task<void> PlanillasScreen::abrirTrabajador(std::optional<TrabajadorPlanilla> trabajador)
{
    const AliveGuard alive(this);
    // Must be read before the move below, after which the contents of trabajador can no longer be
    // relied on.
    const bool nuevo = !trabajador;
    QCoro::Task<std::optional<bool>> abriendo = showTrabajadorPlanillaSheet(this, m_controller, std::move(trabajador));
    const std::optional<bool> guardado = co_await std::move(abriendo);
    // No value and false both end here; only an explicit true leads to the toast and to the reload
    // that brings the saved worker into the list.
    if (!alive || guardado != true)
        co_return;
    MirethFeedback::success(nuevo ? QStringLiteral("Trabajador creado") : QStringLiteral("Trabajador actualizado"));
    QCoro::Task<void> cargando = m_controller.loadTrabajadores(true);
    co_await std::move(cargando);
}

void PlanillasScreen::reflejar()
{
    // Tab 0 is the list of people: it has the button for a new person but no period or search
    // header.
    m_cabecera->setVisible(m_tab != 0);
    m_nuevaPersona->setVisible(m_tab == 0);
    const QString periodoTabs = periodoDeTabs();
    if (m_conciliacion)
        m_conciliacion->setPeriodo(periodoTabs);
    m_beneficios->setPeriodo(periodoTabs);
    // The last branch also covers tabs 0 and 4; on tab 0 the header with the field is hidden.
    if (m_tab == 1)
        m_busqueda->setHints(QStringLiteral("Buscar por documento o nombre..."),
                             QStringLiteral("Buscar trabajador por documento o nombre..."));
    else if (m_tab == 3)
        m_busqueda->setHints(QStringLiteral("Buscar compensación..."),
                             QStringLiteral("Buscar por trabajador, documento o concepto..."));
    else
        m_busqueda->setHints(QStringLiteral("Buscar en declaración..."),
                             QStringLiteral("Buscar en declaración por documento o nombre..."));
    // Keeps the actions on the controller's month; the run panel's buttons ask them what may
    // start.
    m_acciones->setPeriodo(m_controller.periodoSeleccionado());
    m_periodoBoton->setCargando(m_controller.loadingMovimiento());
    refreshPeriodoButton();
}
