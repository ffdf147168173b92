/*
 * Builds the dashboard of vouchers issued in the chosen months and of their state at SUNAT, as one
 * stack of pages: loading, error, empty or content. The controller holds the figures and the
 * running loads; the tab asks it to load and redraws when it signals a change or when the window
 * is resized. A redraw picks the page from the controller's state and makes new content only if
 * the values it is drawn from differ from last time. The accordion sections get their bodies from
 * callbacks, which read the voucher rows out of a copy of the figures. Opened sections are
 * remembered in the tab, because the content that shows them is thrown away at each rebuild. A
 * screen widget adds the title above the tab.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_dashboard_tab.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/general/bento/resultados_bento.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_dashboard_reglas.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"
#include "widgets/window_resize_watcher.h"
#include "widgets/transparent_scroll_area.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Passed along with each detached load started by this tab.
const QString kEtiquetaDashboard = QStringLiteral("[Dashboard]");
// Window width from which the period button has a fixed size at the right; below it the button
// fills the row. The rebuild signature tests the same bound, so both must go on using this
// constant.
constexpr int kDashboardAnchoDesde = 720;

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop. A literal
// therefore needs its top byte: 0xFF7C3AED is opaque, while 0x007C3AED would be invisible.
QColor dashboardArgb(facets::Argb c)
{
    return QColor::fromRgba(c);
}

// Works on a copy and replaces the alpha instead of multiplying it: 0.06 gives about 15 of 255
// whatever the colour had before.
QColor dashboardAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Plain text is forced because numbers, customer names and rejection reasons come from data: a
// "<b>" in one of them is shown as typed instead of being read as rich text.
QLabel *dashboardLabel(const QString &text, const KorvanTextStyle &style, QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    style.applyTo(label);
    return label;
}

// A rounded box in one colour's tints; the content is made anew on a theme swap.
QFrame *dashboardCaja(QWidget *parent, const QColor &relleno, const QColor &borde, int radio, const QString &nombre)
{
    // The selector names this one box. A bare QFrame rule would also reach the labels inside,
    // since QLabel derives from QFrame, and draw a border around each of them. The first arg call
    // fills %1 to %3 together, and the second puts the radius in %4.
    auto *caja = new QFrame(parent);
    caja->setObjectName(nombre);
    caja->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(nombre, korvan_color::cssColor(relleno), korvan_color::cssColor(borde))
                            .arg(radio));
    return caja;
}

// The value ninguno matches neither branch and does nothing. Tab 1 is the same target as the
// button under the rejected vouchers.
void dashboardIr(DashboardDestino destino)
{
    if (destino == DashboardDestino::emitidos)
        ModuleNavigationBus::goToFacturarEmitidos();
    else if (destino == DashboardDestino::reenvios)
        ModuleNavigationBus::goToOperacionesTab(1);
}

// Turns a display label back into its type key by trying the label of each known type; the first
// match wins. Returns an empty string when no type carries that label.
QString dashboardClaveDeLabel(const QString &label)
{
    for (const QString &clave : OperacionesKpis::tiposDocumento())
        if (OperacionesKpis::labelSunatTipo(clave) == label)
            return clave;
    return {};
}

} // namespace

OperacionesDashboardTab::OperacionesDashboardTab(OperacionesController &controller, FinanzasPeriodoStore &periodos,
                                                 QWidget *parent)
    : QWidget(parent)
    , MonthListChrome(this, &periodos, kScope)
    , m_ctrl(controller)
{
    setObjectName(QStringLiteral("OperacionesDashboardTab"));
    // The default picker. The chrome is given a wrapper that reads m_picker at the time of the
    // call, so a later assignment to m_picker takes effect without registering anything again.
    m_picker = [](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
        showKorvanPeriodoPickerMultiDialog(anchor->window(), anchor, meses, std::move(elegido));
    };
    // Nothing opens before the content made the button.
    MonthListChrome::setPeriodoPicker(
        [this](QWidget *anchor, const MesesSeleccion &meses, std::function<void(const MesesSeleccion &)> elegido) {
            if (m_periodoButton && m_picker)
                m_picker(anchor, meses, std::move(elegido));
        });
    // Taken before the store's signal is connected, so the first signal is compared with the
    // period the tab started with.
    m_periodoKey = periodoFiltroStoreKey(mesesFiltro());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_paginas = new QStackedWidget(this);
    layout->addWidget(m_paginas);

    m_estado = std::make_unique<OperacionesPaginasEstado>(m_paginas);

    m_paginaVacia = new ResultadosBentoEmptyState(
        QStringLiteral("Sin comprobantes emitidos"),
        QStringLiteral("Cuando emitas facturas o boletas verás aquí su estado en SUNAT."),
        QStringLiteral("cloud_sync_outlined"), m_paginas);
    m_paginas->addWidget(m_paginaVacia);

    m_scroll = transparentVerticalScrollArea(m_paginas, QStringLiteral("OperacionesDashboardScroll"));
    m_paginas->addWidget(m_scroll);

    // The desktop's pull to refresh.
    auto *actualizar = new QAction(QStringLiteral("Actualizar"), this);
    // With this context the shortcut works while the focus is in the tab or in one of its
    // children. It also needs the addAction call below, because a shortcut is tied to the widgets
    // its action was added to.
    actualizar->setShortcut(QKeySequence::Refresh);
    actualizar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actualizar, &QAction::triggered, this, [this] { startDetached(refrescar(), kEtiquetaDashboard); });
    addAction(actualizar);

    // Loads do not draw their results themselves: they end in this signal, and the redraw reads
    // the new state from the controller.
    connect(&m_ctrl, &OperacionesController::changed, this, [this] { reconstruir(); });
    connect(periodoStore(), &FinanzasPeriodoStore::changed, this, [this] { onPeriodoChanged(); });
    // Resizes are cheap: the width enters the signature as one yes or no, so going from 800 to 900
    // keeps the content, while going from 700 to 800 crosses 720 and rebuilds it.
    new WindowResizeWatcher(this, [this] { reconstruir(); });
    // Draws at once what the controller already holds, which may be a panel from an earlier tab.
    // The load waits for the next turn of the event loop, when construction is over, and is
    // dropped if the tab is destroyed before that.
    reconstruir();
    QTimer::singleShot(0, this, [this] { cargarDashboard(false); });
}

// Falls back to the current month when the store gives none for this scope, so a load is not sent
// with a blank reference month.
QString OperacionesDashboardTab::mesReferencia() const
{
    const QString mes = periodoStore()->mesYyyyMmRequeridoPara(kScope);
    return mes.isEmpty() ? mesActualYyyyMm() : mes;
}

// The first showing passes false and can be served from the cache; a period change and the retry
// button pass true.
void OperacionesDashboardTab::cargarDashboard(bool force)
{
    // The controller outlives the tab; it shares a running load and keeps the panel cached per period.
    startDetached(m_ctrl.refreshDashboard(force, mesApiUnicoDesdeMeses(mesesFiltro()), mesReferencia()),
                  kEtiquetaDashboard);
}

// Runs the two loads one after the other, both forced. The voucher rows are read out of the
// figures, so the figures have to be renewed first.
QCoro::Task<void> OperacionesDashboardTab::refrescar()
{
    // The tab can be destroyed while the first load is awaited. The guard tells this after the
    // resume, and no member may be touched before it has been checked; the controller is reached
    // through a local pointer for the same reason.
    const AliveGuard alive(this);
    OperacionesController *ctrl = &m_ctrl;
    QCoro::Task<void> cargando = ctrl->refreshDashboard(true, mesApiUnicoDesdeMeses(mesesFiltro()), mesReferencia());
    co_await std::move(cargando);
    if (!alive)
        co_return;
    QCoro::Task<void> detalle = ctrl->cargarDetalleComprobantesDashboard(true);
    co_await std::move(detalle);
}

// Not forced, unlike the second half of a refresh, since this runs from the accordions' callbacks
// and can be called again and again. It takes no type: one request serves whichever section asked.
void OperacionesDashboardTab::cargarDetalle()
{
    startDetached(m_ctrl.cargarDetalleComprobantesDashboard(false), kEtiquetaDashboard);
}

// The store's signal does not say what changed, so the key of the selected months is compared with
// the last one and an equal key ends here. Otherwise the new key is stored before the load starts,
// so that a repeated signal does not start a second one. Drawing is left to the controller's own
// signal.
void OperacionesDashboardTab::onPeriodoChanged()
{
    const QString key = periodoFiltroStoreKey(mesesFiltro());
    if (key == m_periodoKey)
        return;
    m_periodoKey = key;
    cargarDashboard(true);
}

// The order of the checks is the priority of the pages: a running load hides an old error, and an
// error hides old figures. The loading and error pages leave the built content and its signature
// alone, so a reload that brings equal figures shows the same widgets again instead of making new
// ones.
void OperacionesDashboardTab::reconstruir()
{
    if (m_ctrl.loadingDashboard()) {
        m_vista = Vista::cargando;
        m_estado->mostrarCarga();
        return;
    }
    if (const std::optional<QString> &error = m_ctrl.errorDashboard()) {
        mostrarError(*error);
        return;
    }
    m_estado->olvidarError();
    const std::optional<OperacionesKpis> &kpis = m_ctrl.kpis();
    if (!kpis) {
        m_vista = Vista::vacio;
        m_paginas->setCurrentWidget(m_paginaVacia);
        return;
    }
    m_vista = Vista::contenido;
    // Holds what the content is drawn from: the figures, the state of the detail rows, the period,
    // the width class and the theme. Anything more that the content comes to depend on must be
    // added here, or a change in it would leave the old widgets on show.
    Firma firma{*kpis,
                m_ctrl.loadingDetalleDashboard(),
                m_ctrl.tiposDetalleFallidos(),
                m_ctrl.tiposDetalleCortados(),
                periodoFiltroStoreKey(mesesFiltro()),
                KorvanTheme::windowWidthAtLeast(this, kDashboardAnchoDesde),
                KorvanTheme::isDark(this)};
    // The second test covers the first run, when there is no content to keep.
    if (m_firma != firma || !m_contenido) {
        m_firma = std::move(firma);
        construirContenido(*kpis);
    }
    m_paginas->setCurrentWidget(m_scroll);
}

void OperacionesDashboardTab::mostrarError(const QString &error)
{
    m_vista = Vista::error;
    FacturacionListadoEstadoPanel::Campos c;
    c.titulo = QStringLiteral("No se pudo cargar el dashboard");
    // Forced, so that retrying asks for a new load instead of accepting a kept result.
    c.onReintentar = [this] { cargarDashboard(true); };
    c.moduloId = QStringLiteral("fact_dashboard");
    m_estado->mostrarError(error, std::move(c));
}

void OperacionesDashboardTab::construirContenido(const OperacionesKpis &kpis)
{
    // The old content may hold the tile or header whose tap led here.
    if (m_contenido) {
        m_contenido->hide();
        m_contenido->deleteLater();
        // Must come before the setWidget call below: QScrollArea deletes its current widget at
        // once when it is given another. Taking the widget out first leaves its end to
        // deleteLater, after the click handler that is still running inside it has returned.
        m_scroll->takeWidget();
    }
    // For now this points at the column itself; at the end of the method it is moved to the frame
    // around it.
    m_contenido = new QWidget;
    m_contenido->setObjectName(QStringLiteral("OperacionesDashboardContenido"));
    auto *column = new QVBoxLayout(m_contenido);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(16);

    column->addWidget(periodoToolbar(m_contenido));

    const KorvanThemeData t = KorvanTheme::of(this);
    // With no document validated by SUNAT the state tiles show a dash, so that "nothing known yet"
    // is not read as a count of zero. The states section below uses the same limit for its notice.
    const bool conSunat = kpis.totalDocumentos >= 1;
    const qint64 emitidos = dashboardTotalEmitidos(kpis);
    QList<ResultadosBentoKpiTile> tiles;
    tiles.append({QStringLiteral("Emitidos"), dashboardConteo(emitidos), QStringLiteral("receipt_long_outlined"),
                  dashboardArgb(0xFF7C3AED), {}});
    tiles.append({QStringLiteral("Aceptados"), conSunat ? QString::number(kpis.aceptados) : QStringLiteral("—"),
                  QStringLiteral("verified_outlined"), colorEstadoSunat(this, QStringLiteral("aceptado")), {}});
    // Sent vouchers still wait for an answer and count as pending: 3 pending and 2 sent show 5.
    // The states section adds the same two figures, and the sums must stay alike for the tile and
    // the row to agree.
    const qint64 pendientes = kpis.pendientes + kpis.enviados;
    // With no destination the tile gets an empty function, not one that does nothing. Otherwise
    // the callback copies the destination, since the reference to the figures does not outlive
    // this call.
    const DashboardDestino destinoPendientes = dashboardDestinoPendientes(kpis);
    tiles.append({QStringLiteral("Pendientes"), conSunat ? QString::number(pendientes) : QStringLiteral("—"),
                  QStringLiteral("schedule_outlined"), colorEstadoSunat(this, QStringLiteral("pendiente")),
                  destinoPendientes == DashboardDestino::ninguno ? std::function<void()>()
                                                                 : [destinoPendientes] { dashboardIr(destinoPendientes); }});
    const DashboardDestino destinoRechazados = dashboardDestinoRechazados(kpis);
    tiles.append({QStringLiteral("Rechazados"), conSunat ? QString::number(kpis.rechazados) : QStringLiteral("—"),
                  QStringLiteral("error_outline"), t.scheme.error,
                  destinoRechazados == DashboardDestino::ninguno ? std::function<void()>()
                                                                 : [destinoRechazados] { dashboardIr(destinoRechazados); }});
    m_grid = new ResultadosBentoKpiGrid(tiles, m_contenido);
    column->addWidget(m_grid);

    const QList<OperacionesRechazoReciente> atencion = dashboardRechazosAtencion(kpis);
    // The old card is already due for deletion, so the member is cleared first and stays null when
    // no voucher needs attention. The accordion members are reset in the same way before they are
    // made anew.
    m_rechazos = nullptr;
    if (!atencion.isEmpty()) {
        m_rechazos = new ResultadosBentoSectionCard(QStringLiteral("warning_amber_rounded"),
                                                    QStringLiteral("Requiere atención"),
                                                    seccionRechazos(atencion, nullptr), m_contenido);
        m_rechazos->setObjectName(QStringLiteral("DashboardRechazosAtencion"));
        column->addWidget(m_rechazos);
    }
    column->addWidget(new ResultadosBentoSectionCard(QStringLiteral("cloud_done_outlined"),
                                                     QStringLiteral("Cómo llegaron a SUNAT"),
                                                     seccionEstados(kpis, nullptr), m_contenido));
    m_tipos = nullptr;
    if (!kpis.comprobantesPorTipo().isEmpty())
        column->addWidget(new ResultadosBentoSectionCard(QStringLiteral("category_outlined"),
                                                         QStringLiteral("Emitidos por tipo"), seccionTipos(kpis, nullptr),
                                                         m_contenido));
    else
        column->addSpacing(24);
    // Takes up the spare height, so that a short period keeps its cards at the top with their
    // spacing unchanged.
    column->addStretch(1);

    // Centred at the top, at most 1400 wide.
    auto *marco = new QWidget;
    auto *fila = new QHBoxLayout(marco);
    fila->setContentsMargins(0, 0, 0, 0);
    // The column grows to 1400 and the two outer stretches share what is left: in a view 1600
    // wide, 100 px fall on each side.
    m_contenido->setMaximumWidth(1400);
    m_contenido->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretches, not an alignment: an aligned widget would keep its hint's width.
    fila->addStretch(0);
    fila->addWidget(m_contenido, 1);
    fila->addStretch(0);
    m_scroll->setWidget(marco);
    // From here on the member is the outer frame, which owns the column. The next rebuild then
    // takes and deletes the whole tree; still pointing at the column, it would leave the frame
    // behind.
    m_contenido = marco;
}

// Rebuilt with the content, so the label and the layout follow the period and the width class
// without any update code: both are part of the signature.
QWidget *OperacionesDashboardTab::periodoToolbar(QWidget *parent)
{
    auto *barra = new QWidget(parent);
    auto *fila = new QHBoxLayout(barra);
    fila->setContentsMargins(0, 0, 0, 0);
    m_periodoButton = new QPushButton(periodoFiltroLabel(mesesFiltro()), barra);
    m_periodoButton->setObjectName(QStringLiteral("DashboardPeriodoButton"));
    setKorvanStyleVariant(m_periodoButton, KorvanStyleVariant::outlinedButton);
    m_periodoButton->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month_rounded"), KorvanTheme::of(this).scheme.primary));
    m_periodoButton->setCursor(Qt::PointingHandCursor);
    connect(m_periodoButton, &QPushButton::clicked, this, [this] { abrirPeriodo(); });
    if (KorvanTheme::windowWidthAtLeast(this, kDashboardAnchoDesde)) {
        m_periodoButton->setFixedSize(KorvanTheme::periodSelectorWidth(this), 48);
        fila->addStretch(1);
        fila->addWidget(m_periodoButton);
    } else {
        m_periodoButton->setFixedHeight(52);
        fila->addWidget(m_periodoButton, 1);
    }
    return barra;
}

// One tile for each rejected voucher, then a single button that leads to the resending tab for
// them all.
QWidget *OperacionesDashboardTab::seccionRechazos(const QList<OperacionesRechazoReciente> &rechazos, QWidget *parent)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(dashboardLabel(QStringLiteral("Comprobantes rechazados que todavía se pueden corregir o reenviar."),
                                     t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant), panel));
    for (const OperacionesRechazoReciente &r : rechazos) {
        QFrame *caja = dashboardCaja(panel, dashboardAlpha(t.scheme.error, 0.06), dashboardAlpha(t.scheme.error, 0.18), 14,
                                     QStringLiteral("DashboardRechazoTile"));
        auto *fila = new QHBoxLayout(caja);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(10);
        auto *icono = new QLabel(caja);
        icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 22, t.scheme.error, devicePixelRatioF()));
        fila->addWidget(icono, 0, Qt::AlignTop);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(3);
        const QString numero = r.numeroDisplay();
        // Without a number the type stands in as the title, so the tile is not left nameless; the
        // type is then repeated in the line below.
        textos->addWidget(dashboardLabel(numero.isEmpty() ? r.tipo : numero,
                                         KorvanTheme::cardTitleStyle(this).withSize(15).withWeight(800), caja));
        // Type and date are joined only when present: with one of them there is no separator, and
        // with neither the line is left out.
        QStringList meta;
        if (!r.tipo.trimmed().isEmpty())
            meta << r.tipo.trimmed();
        if (r.fecha && !r.fecha->trimmed().isEmpty())
            meta << r.fecha->trimmed();
        if (!meta.isEmpty())
            textos->addWidget(dashboardLabel(meta.join(QStringLiteral(" · ")), KorvanTheme::cardMetaStyle(this), caja));
        // A missing code and a blank one are treated alike: both come out empty after trimming and
        // add no row. The reason below follows the same rule.
        const QString codigo = r.codigoSunat.value_or(QString()).trimmed();
        if (!codigo.isEmpty())
            textos->addWidget(new ResultadosBentoDetailRow(QStringLiteral("Código SUNAT"), codigo, t.scheme.error, caja));
        const QString motivo = r.motivo.value_or(QString()).trimmed();
        if (!motivo.isEmpty()) {
            QLabel *m = dashboardLabel(motivo, t.text.bodySmall.withColor(t.scheme.onSurfaceVariant), caja);
            // Limits a long reason to the height of two lines: with a line spacing of 16 px the
            // label gets at most 34. The metrics are read after the style was applied, because
            // they depend on its font.
            m->setMaximumHeight(m->fontMetrics().lineSpacing() * 2 + 2);
            textos->addWidget(m);
        }
        fila->addLayout(textos, 1);
        column->addWidget(caja);
    }
    auto *ir = new QPushButton(QStringLiteral("Ir a reenvíos"), panel);
    ir->setObjectName(QStringLiteral("DashboardIrReenvios"));
    setKorvanStyleVariant(ir, KorvanStyleVariant::filledButton);
    ir->setIcon(MaterialIcons::icon(QStringLiteral("send_outlined"), t.scheme.onPrimary));
    // The panel is the context, so the connection ends with it when the content is rebuilt; the
    // lambda needs nothing from the tab.
    connect(ir, &QPushButton::clicked, panel, [] { ModuleNavigationBus::goToOperacionesTab(1); });
    column->addWidget(ir, 0, Qt::AlignRight);
    return panel;
}

// A headline chip with the acceptance rate, then one accordion section for each state that has
// vouchers.
QWidget *OperacionesDashboardTab::seccionEstados(const OperacionesKpis &kpis, QWidget *parent)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Cleared before the early return, so that a period without validation does not leave a
    // pointer to the previous accordion.
    m_estados = nullptr;
    if (kpis.totalDocumentos < 1) {
        column->addWidget(dashboardLabel(QStringLiteral("Aún no hay validación SUNAT en este periodo. Emite comprobantes "
                                                        "para ver aceptados, pendientes y rechazos."),
                                         t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant), panel));
        return panel;
    }
    // The same state gives the chip its text and the rate its colour, which keeps the two in step.
    const QString titular = dashboardEstadoTitular(kpis);
    auto *cabecera = new QHBoxLayout;
    auto *chip = new FacturacionSunatEstadoActual(titular, false, true, false, panel);
    chip->setObjectName(QStringLiteral("DashboardEstadoTitular"));
    cabecera->addWidget(chip, 0, Qt::AlignVCenter);
    cabecera->addStretch(1);
    // The rate is left out when it is zero. It is printed as it stands, with no factor of 100, so
    // the figure must already be a percentage: 97.5 reads "97.5%".
    if (kpis.tasaAceptacion > Decimal()) {
        auto *tasa = new QVBoxLayout;
        tasa->setSpacing(0);
        QLabel *valor = dashboardLabel(kpis.tasaAceptacion.toString(1) + QStringLiteral("%"),
                                       KorvanTheme::cardTitleStyle(this).withSize(22).withColor(colorEstadoSunat(this, titular)),
                                       panel, false);
        valor->setObjectName(QStringLiteral("DashboardTasaAceptacion"));
        valor->setAlignment(Qt::AlignRight);
        tasa->addWidget(valor);
        QLabel *caption = dashboardLabel(QStringLiteral("aceptación"), KorvanTheme::cardMetaStyle(this), panel, false);
        caption->setAlignment(Qt::AlignRight);
        tasa->addWidget(caption);
        cabecera->addLayout(tasa);
    }
    column->addLayout(cabecera);

    // One candidate row of the accordion. An empty estado marks a row that has no breakdown by
    // type and shows a sentence instead.
    struct Seccion
    {
        bool mostrar;
        QString titulo, icono, subtitulo, estado;
        qint64 conteo;
        QColor color;
    };
    // The list order is the order on screen. The accepted row stays even with a count of zero, so
    // the accordion has at least one section; the others need a count above zero.
    const QList<Seccion> filas{
        {true, QStringLiteral("Aceptados"), QStringLiteral("verified_outlined"), QStringLiteral("Validados por SUNAT"),
         QStringLiteral("aceptado"), kpis.aceptados, colorEstadoSunat(this, QStringLiteral("aceptado"))},
        {kpis.pendientes + kpis.enviados > 0, QStringLiteral("Pendientes"), QStringLiteral("schedule_outlined"),
         QStringLiteral("En cola o enviados a SUNAT"), QStringLiteral("pendiente"), kpis.pendientes + kpis.enviados,
         colorEstadoSunat(this, QStringLiteral("pendiente"))},
        {kpis.rechazados > 0, QStringLiteral("Rechazados"), QStringLiteral("error_outline"),
         QStringLiteral("Requieren corrección o reenvío"), QStringLiteral("rechazado"), kpis.rechazados, t.scheme.error},
        {kpis.anulados > 0, QStringLiteral("Anulados"), QStringLiteral("cancel_outlined"),
         QStringLiteral("Baja o anulación comunicada"), QStringLiteral("anulado"), kpis.anulados, t.scheme.onSurfaceVariant},
        {kpis.observados > 0, QStringLiteral("Observados"), QStringLiteral("info_outline"),
         QStringLiteral("Aceptados con código de observación"), QString(), kpis.observados, dashboardArgb(0xFFF59E0B)},
    };
    QList<ResultadosBentoAccordionSection> secciones;
    // The section callbacks belong to the accordion and may be called after this method has
    // returned. They hold a guarded pointer, and give no widget once the tab is gone.
    QPointer<OperacionesDashboardTab> self(this);
    for (const Seccion &s : filas) {
        if (!s.mostrar)
            continue;
        ResultadosBentoAccordionSection sec;
        sec.icon = s.icono;
        sec.title = s.titulo;
        sec.subtitle = s.subtitulo;
        sec.amountText = QString::number(s.conteo);
        sec.accent = s.color;
        // Copied out because s refers to a list local to this method. The callback takes its own
        // copies of these and of the figures, so it depends on nothing that ends here.
        const QString estado = s.estado;
        const QColor color = s.color;
        sec.body = [self, kpis, estado, color]() -> QWidget * {
            if (!self)
                return nullptr;
            if (estado.isEmpty()) {
                const KorvanThemeData th = KorvanTheme::of(self);
                return dashboardLabel(QStringLiteral("Comprobantes aceptados con código SUNAT distinto de cero."),
                                      th.text.bodySmall.withColor(th.scheme.onSurfaceVariant), nullptr);
            }
            return self->desglose(kpis, estado, color, nullptr);
        };
        secciones.append(std::move(sec));
    }
    // The callback ignores which section it was called for, as the detail load covers them all.
    // The last arguments give back the sections that were open before the rebuild.
    m_estados = new ResultadosBentoAccordionPanel(
        secciones, QString::number(kpis.totalDocumentos), QStringLiteral("TOTAL"),
        QStringLiteral("Comprobantes con estado SUNAT"), [this](int) { cargarDetalle(); }, m_abiertosEstados, panel);
    m_estados->setObjectName(QStringLiteral("DashboardEstadosAcordeon"));
    // Opening a section can start the detail load, which changes the signature and replaces this
    // very accordion. Without this copy in the tab, the section just opened would come back
    // closed.
    connect(m_estados, &ResultadosBentoAccordionPanel::openChanged, this,
            [this](const QSet<int> &abiertos) { m_abiertosEstados = abiertos; });
    column->addWidget(m_estados);
    return panel;
}

// Picks the text for an empty list. With a count of 0 it says there are no vouchers, even if the
// type's load failed; with a count of 3 and no rows it says that the load failed or that the
// detail is not there yet.
QString OperacionesDashboardTab::textoVacioTipo(const QString &tipoClave, qint64 count) const
{
    if (count >= 1 && m_ctrl.tiposDetalleFallidos().contains(tipoClave))
        return QStringLiteral("No se pudo cargar el detalle de este tipo.");
    return count >= 1 ? QStringLiteral("Sin detalle cargado para este tipo.") : QStringLiteral("Sin comprobantes en este estado.");
}

// Splits one state by voucher type. The icon takes a tint from the group's position, while the
// count keeps the colour of the state, so that it matches the section header.
QWidget *OperacionesDashboardTab::desglose(const OperacionesKpis &kpis, const QString &estado, const QColor &color,
                                           QWidget *parent)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    auto *panel = new QWidget(parent);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    const QList<OperacionesSunatTipoConteo> grupos = kpis.sunatTiposEnEstadoGrupo(estado);
    if (grupos.isEmpty()) {
        column->addWidget(dashboardLabel(QStringLiteral("Sin desglose por tipo en este estado."),
                                         KorvanTheme::cardMetaStyle(this), panel));
        return panel;
    }
    for (int i = 0; i < int(grupos.size()); ++i) {
        const OperacionesSunatTipoConteo &g = grupos[i];
        const QColor tinte = dashboardArgb(dashboardTintForIndex(i));
        auto *grupo = new QWidget(panel);
        grupo->setObjectName(QStringLiteral("DashboardSunatTipoGrupo"));
        auto *gcol = new QVBoxLayout(grupo);
        gcol->setContentsMargins(0, 0, 0, 0);
        gcol->setSpacing(4);
        auto *cab = new QHBoxLayout;
        cab->setSpacing(6);
        auto *icono = new QLabel(grupo);
        icono->setPixmap(MaterialIcons::pixmap(dashboardIconForTipoLabel(g.label), 15, tinte, devicePixelRatioF()));
        cab->addWidget(icono);
        cab->addWidget(dashboardLabel(g.label, t.text.labelLarge.withWeight(700).withColor(dashboardAlpha(t.scheme.onSurface, 0.88)),
                                      grupo, false),
                       1);
        cab->addWidget(dashboardLabel(QString::number(g.count), t.text.labelLarge.withWeight(700).withColor(color), grupo, false));
        gcol->addLayout(cab);
        // Rows are looked up by label, but failures by the type key; the group carries both, so no
        // translation is needed here as it is in the section by type.
        const QList<OperacionesComprobanteFila> docs = kpis.detalleSunatPorTipoEnEstado(g.label, estado);
        // The spinner needs all three: a load running, no rows yet, and a count that promises
        // some. A group of 4 with no rows spins; rows already held stay visible during a reload.
        const bool cargando = m_ctrl.loadingDetalleDashboard() && docs.isEmpty() && g.count >= 1;
        gcol->addWidget(listaComprobantes(docs, cargando, textoVacioTipo(g.tipo, g.count), grupo));
        column->addWidget(grupo);
    }
    return panel;
}

// The accordion is itself the whole section, so it is returned directly, and its total comes from
// the counts by type, not from the documents with a SUNAT state.
QWidget *OperacionesDashboardTab::seccionTipos(const OperacionesKpis &kpis, QWidget *parent)
{
    const QList<OperacionesTipoEtiquetado> tipos = kpis.comprobantesPorTipo();
    QList<ResultadosBentoAccordionSection> secciones;
    QPointer<OperacionesDashboardTab> self(this);
    for (int i = 0; i < int(tipos.size()); ++i) {
        const OperacionesTipoEtiquetado &tipo = tipos[i];
        ResultadosBentoAccordionSection sec;
        sec.icon = dashboardIconForTipoLabel(tipo.label);
        sec.title = tipo.label;
        sec.subtitle = dashboardEsTipoGuia(tipo.label) ? QStringLiteral("Guía electrónica")
                                                       : QStringLiteral("Comprobante electrónico");
        sec.amountText = QString::number(tipo.resumen.count);
        sec.accent = dashboardArgb(dashboardTintForIndex(i));
        // Copies for the callback, since tipo refers to the list local to this method.
        const QString label = tipo.label;
        const qint64 count = tipo.resumen.count;
        sec.body = [self, kpis, label, count]() -> QWidget * {
            if (!self)
                return nullptr;
            const QList<OperacionesComprobanteFila> docs = kpis.detalleComprobantes(label);
            const bool cargando = self->m_ctrl.loadingDetalleDashboard() && docs.isEmpty() && count >= 1;
            // The rows are found by label, but the controller's sets of failed and cut types hold
            // keys, so the label has to be turned back first.
            const QString clave = dashboardClaveDeLabel(label);
            const QString vacio = self->m_ctrl.tiposDetalleFallidos().contains(clave)
                                      ? QStringLiteral("No se pudo cargar el detalle de este tipo.")
                                      : QStringLiteral("Sin detalle cargado para este tipo.");
            QWidget *lista = self->listaComprobantes(docs, cargando, vacio, nullptr);
            // A cut type has more vouchers than were loaded. With 100 rows of 240 the note reads
            // "Se muestran los primeros 100 de 240."; with no rows the empty text already says
            // enough.
            if (!docs.isEmpty() && self->m_ctrl.tiposDetalleCortados().contains(clave)) {
                auto *con = new QWidget;
                auto *col = new QVBoxLayout(con);
                col->setContentsMargins(0, 0, 0, 0);
                col->addWidget(lista);
                col->addWidget(dashboardLabel(QStringLiteral("Se muestran los primeros %1 de %2.")
                                                  .arg(docs.size())
                                                  .arg(count),
                                              KorvanTheme::cardMetaStyle(self), con));
                return con;
            }
            return lista;
        };
        secciones.append(std::move(sec));
    }
    m_tipos = new ResultadosBentoAccordionPanel(secciones, QString::number(kpis.totalComprobantesPorTipo()),
                                                QStringLiteral("TOTAL"), QStringLiteral("Emitidos en el periodo"),
                                                [this](int) { cargarDetalle(); }, m_abiertosTipos, parent);
    m_tipos->setObjectName(QStringLiteral("DashboardTiposAcordeon"));
    // Kept apart from the open states: both accordions number their sections on their own, and one
    // shared set would mix them up.
    connect(m_tipos, &ResultadosBentoAccordionPanel::openChanged, this,
            [this](const QSet<int> &abiertos) { m_abiertosTipos = abiertos; });
    return m_tipos;
}

// Gives one of three bodies: the rows when there are any, else a spinner while loading, else the
// text in vacio. Both accordions use it, so their lists look the same.
QWidget *OperacionesDashboardTab::listaComprobantes(const QList<OperacionesComprobanteFila> &documentos, bool cargando,
                                                    const QString &vacio, QWidget *parent)
{
    auto *lista = new QWidget(parent);
    lista->setObjectName(QStringLiteral("DashboardListaComprobantes"));
    auto *column = new QVBoxLayout(lista);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    if (documentos.isEmpty()) {
        if (cargando) {
            column->addWidget(new CircularProgressIndicator(22, 3.0, lista), 0, Qt::AlignHCenter);
        } else {
            QLabel *texto = dashboardLabel(vacio, KorvanTheme::cardMetaStyle(this), lista);
            texto->setObjectName(QStringLiteral("DashboardListaVacia"));
            column->addWidget(texto);
        }
        return lista;
    }
    const KorvanThemeData t = KorvanTheme::of(this);
    for (const OperacionesComprobanteFila &doc : documentos) {
        // The tint is stronger on a dark theme, 0.08 against 0.03, because so faint a layer would
        // hardly show on a dark background.
        QFrame *caja = dashboardCaja(lista, dashboardAlpha(t.scheme.primary, t.dark ? 0.08 : 0.03),
                                     dashboardAlpha(t.scheme.outlineVariant, 0.7), 12,
                                     QStringLiteral("DashboardComprobanteTile"));
        auto *fila = new QHBoxLayout(caja);
        fila->setContentsMargins(12, 8, 12, 8);
        fila->setSpacing(12);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(dashboardLabel(doc.numero, KorvanTheme::cardTitleStyle(this).withSize(14).withWeight(700), caja, false));
        const QString cliente = doc.cliente.value_or(QString()).trimmed();
        if (!cliente.isEmpty()) {
            QLabel *c = dashboardLabel(cliente, KorvanTheme::cardMetaStyle(this), caja);
            // The same two-line limit as for a rejection reason, so that a long customer name
            // cannot stretch the tile.
            c->setMaximumHeight(c->fontMetrics().lineSpacing() * 2 + 2);
            textos->addWidget(c);
        }
        fila->addLayout(textos, 1);
        // The label decides whether there is a chip and what it says; the raw state picks its
        // colour and icon.
        const QString etiqueta = doc.estadoLabel();
        if (!etiqueta.isEmpty()) {
            const QString estado = doc.estado.value_or(QString());
            fila->addWidget(KorvanPanels::serviciosCompactStatusChip(caja, colorEstadoSunat(this, estado),
                                                                    iconoEstadoSunat(estado), etiqueta));
        }
        column->addWidget(caja);
    }
    return lista;
}

// ---- DashboardScreen

DashboardScreen::DashboardScreen(OperacionesController &controller, FinanzasPeriodoStore &periodos, QWidget *parent)
    : QWidget(parent)
{
    // The title section and the tab share one centred block of at most 1400 px, the same limit the
    // tab sets for its own column, so their edges line up on wide windows.
    setObjectName(QStringLiteral("DashboardScreen"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *centro = new QWidget(this);
    centro->setMaximumWidth(1400);
    centro->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(centro);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(KorvanModuleViews::moduleScreenTitleSection(centro, QStringLiteral("dashboard_outlined"),
                                                                  QStringLiteral("Dashboard"), true));
    m_tab = new OperacionesDashboardTab(controller, periodos, centro);
    // The stretch gives the tab all the height below the title, and its own scroll area then
    // handles what does not fit.
    column->addWidget(m_tab, 1);
    // Centred once it reaches its widest; below that it takes the whole width
    // (an aligned widget would keep its hint's width).
    outer->addStretch(0);
    outer->addWidget(centro, 1);
    outer->addStretch(0);
    // Reports the open subscreen on the next turn of the event loop. The screen is the timer's
    // context, so nothing is reported if it is destroyed before then.
    QTimer::singleShot(0, this, [] {
        KorvanExpertContext::instance().updateSubpantalla(QStringLiteral("dashboard"));
    });
}
