/*
 * Draws one month's tax position as a scrolling column: a header with the month button, an error
 * box, a waiting area and the cards. construir() builds the widgets once; reflejar() then rewrites
 * their content and visibility from the controller each time it emits changed, so the figures are
 * not kept here. The flip card is the exception: it is made on demand and dropped when there is
 * nothing to show. User actions go the other way: guardarPeriodo() hands the controller a month,
 * and the projection sheet hands it choices through two callbacks.
 */
#include "features/modules/impuestos/ui/impuestos_screen.h"

#include "core/async/async.h"
#include "features/modules/impuestos/ui/flippable_tax_card.h"
#include "features/modules/impuestos/ui/impuestos_cards.h"
#include "features/modules/impuestos/ui/impuestos_pendientes_sheet.h"
#include "features/modules/impuestos/ui/impuestos_ui_parts.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_screen_parts.h"
#include "widgets/themed_icon_view.h"
#include "widgets/transparent_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace igv_ui;

namespace {

constexpr int kAnchoMaximo = 700;

// The error box: corners of 12 in the theme's error-container colour.
class CajaError : public QWidget
{
public:
    // The label may come without a parent: adding it to this layout makes the box its owner.
    CajaError(QLabel *texto, QWidget *parent) : QWidget(parent)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(14, 12, 14, 12);
        l->addWidget(texto);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Read at each paint, so a theme change needs a repaint and no stored colour.
        p.setBrush(KorvanTheme::of(this).scheme.errorContainer);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// The grey icon-and-title row over a group of cards.
QWidget *tituloSeccion(QWidget *parent, const QString &icono, const QString &titulo)
{
    auto *w = new QWidget(parent);
    auto *fila = new QHBoxLayout(w);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    // Captured by value below, because the style functions run again long after this function has
    // returned.
    const QColor gris = QColor::fromRgba(kGrisTitulo);
    fila->addWidget(new ThemedIconView(icono, 18, [gris](const QWidget *) { return gris; }, w));
    fila->addWidget(etiqueta(w, QStringLiteral("IgvSeccionTitulo"), [gris](const QWidget *c) { return estilo(c, 12, 800, gris); },
                             titulo.toUpper()),
                    1);
    return w;
}

} // namespace

ImpuestosScreen::ImpuestosScreen(ContabilidadRepository &contabilidad, FacturacionRepository &facturacion,
                                 FinanzasPeriodoStore *periodos, ShellVariantNotifier *shellVariant, QWidget *parent)
    : MonthListPage(periodos, ImpuestosController::scope(), parent)
    , m_ctrl(std::make_unique<ImpuestosController>(contabilidad, facturacion, periodos))
{
    setObjectName(QStringLiteral("stag_igv_screen"));
    // The one-month picker of the month-list screens.
    setPeriodoPicker(pickerDeUnMes());
    // Must come before the connection and the first reflejar(), which uses the widgets without
    // checking them for null.
    construir(shellVariant);
    connect(m_ctrl.get(), &ImpuestosController::changed, this, &ImpuestosScreen::reflejar);
    followKorvanTheme(this, [this] { update(); });
    // No signal has arrived yet, so the starting state is drawn by hand.
    reflejar();
    // After the first frame, and only while the screen still exists.
    QTimer::singleShot(0, this, [this] { startDetached(m_ctrl->cargarDatos(), QStringLiteral("impuestos.igv")); });
}

ImpuestosScreen::~ImpuestosScreen() = default;

void ImpuestosScreen::construir(ShellVariantNotifier *shellVariant)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    m_scroll = transparentVerticalScrollArea(this, QStringLiteral("ImpuestosScroll"));
    raiz->addWidget(m_scroll);

    // Made without a parent; setWidget() at the end hands it to the scroll area, once its layout
    // is filled.
    auto *contenido = new QWidget;
    auto *centro = new QHBoxLayout(contenido);
    centro->setContentsMargins(0, 0, 0, 0);
    m_columna = new QWidget(contenido);
    // Up to 700 the column fills the page; beyond that it stays centred, so a page 1000 wide
    // leaves 150 free on each side.
    m_columna->setMaximumWidth(kAnchoMaximo);
    centro->addWidget(m_columna, 1);
    auto *col = new QVBoxLayout(m_columna);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Header: the module title filling the row, then the month button.
    auto *cab = new QHBoxLayout;
    cab->setContentsMargins(KorvanTheme::moduleScreenTitleWrapPadding(this));
    const bool titulo = shellVariant && shellVariant->showModuleScreenTitle();
    ModuleScreenTitle *t = KorvanModuleViews::moduleDataScreenTitle(m_columna, QStringLiteral("receipt_long_outlined"),
                                                                    QStringLiteral("Impuestos"), titulo);
    followModuleScreenTitle(shellVariant, t);
    cab->addWidget(t, 1);
    m_periodoBoton = createPeriodoButton(QStringLiteral("ImpuestosPeriodoButton"),
                                         PeriodoFiltroButton::Look{QStringLiteral("calendar_month"),
                                                                   PeriodoFiltroButton::IconTone::primary, 600},
                                         m_columna);
    cab->addWidget(m_periodoBoton, 0, Qt::AlignRight | Qt::AlignVCenter);
    col->addLayout(cab);

    // The failed load, in the error colours.
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("ImpuestosError"));
    // Keeps markup inside an error message from being rendered as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_errorCaja = new CajaError(m_error, m_columna);
    auto *errorFila = new QHBoxLayout;
    errorFila->setContentsMargins(20, 8, 20, 0);
    errorFila->addWidget(m_errorCaja);
    col->addLayout(errorFila);

    // The spinner or "Sin datos", centred in the rest of the page.
    m_estado = new QWidget(m_columna);
    m_estado->setMinimumHeight(240);
    m_estado->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *ecol = new QVBoxLayout(m_estado);
    ecol->addStretch(1);
    m_progreso = new CircularProgressIndicator(36, 4.0, m_estado);
    ecol->addWidget(m_progreso, 0, Qt::AlignHCenter);
    m_sinDatos = etiqueta(m_estado, QStringLiteral("ImpuestosSinDatos"),
                          [](const QWidget *w) { return estilo(w, 14, 500, apagado(w)); },
                          QStringLiteral("Sin datos para el período"));
    m_sinDatos->setAlignment(Qt::AlignCenter);
    ecol->addWidget(m_sinDatos);
    ecol->addStretch(1);
    // With stretch 1 against 0 for the stretch at the end, this area takes the free height while
    // it is shown. Hidden, it takes none and the cards move up under the header.
    col->addWidget(m_estado, 1);

    // The cards.
    m_tarjetas = new QWidget(m_columna);
    m_tarjetas->setObjectName(QStringLiteral("ImpuestosTarjetas"));
    m_cardsLayout = new QVBoxLayout(m_tarjetas);
    m_cardsLayout->setContentsMargins(20, 4, 20, 16);
    m_cardsLayout->setSpacing(0);
    m_hero = new ExecutiveHeroCard(m_tarjetas);
    m_cardsLayout->addWidget(m_hero);
    m_cardsLayout->addSpacing(24);
    m_cardsLayout->addWidget(tituloSeccion(m_tarjetas, QStringLiteral("analytics_outlined"), QStringLiteral("Determinación Fiscal")));
    m_cardsLayout->addSpacing(12);
    // The flip card goes here (index 4), made anew after each load.
    m_cardsLayout->addSpacing(24);
    m_cardsLayout->addWidget(tituloSeccion(m_tarjetas, QStringLiteral("lightbulb_outline"), QStringLiteral("Insights del Periodo")));
    m_cardsLayout->addSpacing(12);
    m_insights = new FiscalHealthCards(m_tarjetas);
    connect(m_insights, &FiscalHealthCards::abrirProyeccion, this, &ImpuestosScreen::openPendientesSheet);
    m_cardsLayout->addWidget(m_insights);
    m_cardsLayout->addSpacing(40);
    col->addWidget(m_tarjetas);
    // Height the cards do not need stays below them.
    col->addStretch(0);
    m_scroll->setWidget(contenido);
    // Records the starting side of the 600 limit, so that widthChanged() restyles the labels only
    // on a real crossing.
    m_angosto = !KorvanTheme::windowWidthAtLeast(this, 600);
}

void ImpuestosScreen::crearFlipCard()
{
    m_flip = new FlippableTaxCard(m_tarjetas);
    connect(m_flip, &FlippableTaxCard::abrirProyeccion, this, &ImpuestosScreen::openPendientesSheet);
    // Items 0 to 3 are the hero card, a gap, the section title and a gap, since spacings count as
    // items too. Adding or removing anything above this point in construir() means changing the 4.
    m_cardsLayout->insertWidget(4, m_flip);
}

// While loading, only the spinner shows under the header. Afterwards the cards show if there is a
// summary, and "Sin datos" if not. The error box is independent of both: a failure that leaves a
// summary in the controller shows the box above the cards, and one without a summary shows it
// above "Sin datos".
void ImpuestosScreen::reflejar()
{
    const ImpuestosController &c = *m_ctrl;
    const bool cargando = c.cargando();
    const bool conError = !cargando && c.error().has_value();
    m_error->setText(conError ? *c.error() : QString());
    m_errorCaja->setVisible(conError);
    m_progreso->setVisible(cargando);
    const bool datos = !cargando && c.resumen().has_value();
    m_sinDatos->setVisible(!cargando && !datos);
    m_tarjetas->setVisible(datos);
    m_estado->setVisible(!datos);
    m_periodoBoton->setCargando(cargando);
    refreshPeriodoButton();
    // A load removes the flip card: it comes back on its front.
    if (!datos) {
        if (m_flip)
            m_flip->deleteLater();
        // deleteLater() leaves the object alive until the event loop runs, so the pointer is
        // cleared now and the next pass with data makes a new card.
        m_flip = nullptr;
        return;
    }
    const IgvResumen &r = *c.resumen();
    if (!m_flip)
        crearFlipCard();
    m_hero->setResumen(r);
    m_flip->setResumen(r);
    // The error and the limit flag travel with the count, so a count of 0 after a failed read can
    // be told from an empty list.
    m_insights->setDatos(r, IgvPendientesEstado{int(c.pendientes().size()), c.pendientesError(), c.pendientesEnLimite()});
}

void ImpuestosScreen::openPendientesSheet()
{
    // Without a base in the controller there is nothing to project, and the tap does nothing.
    if (!m_ctrl->base())
        return;
    const ImpuestosController &c = *m_ctrl;
    // The sheet gets copies, so a later load does not alter what it shows while open; its changes
    // come back only through the two callbacks.
    ImpuestosPendientesEntrada entrada;
    entrada.pendientes = c.pendientes();
    entrada.habilitados = c.habilitados();
    entrada.considerarDetraccion = c.incluirDetraccion();
    entrada.detraccionMes = c.detraccionMes();
    entrada.estado = IgvPendientesEstado{int(c.pendientes().size()), c.pendientesError(), c.pendientesEnLimite()};
    // The sheet's task is detached and its callbacks may outlast this screen, which owns the
    // controller. The QPointer turns null when the controller is destroyed, and a late change is
    // then dropped.
    const QPointer<ImpuestosController> ctrl(m_ctrl.get());
    auto habilitados = [ctrl](const QSet<qint64> &ids) {
        if (ctrl)
            ctrl->aplicarHabilitados(ids);
    };
    auto detraccion = [ctrl](bool on) {
        if (ctrl)
            ctrl->aplicarConsiderarDetraccion(on);
    };
    startDetached(showImpuestosPendientesSheet(this, std::move(entrada), habilitados, detraccion),
                  QStringLiteral("impuestos.proyeccion"));
}

// Only the first month counts, as the picker offers one. An absent or empty selection changes
// nothing, and the result is false either way.
bool ImpuestosScreen::guardarPeriodo(const MesesSeleccion &meses)
{
    // The controller checks the month, keeps it in the store and loads it.
    if (meses && !meses->isEmpty())
        m_ctrl->elegirMes(meses->first());
    return false;
}

void ImpuestosScreen::widthChanged()
{
    // The same 600 that fontScale() uses: if the two differed, labels would be restyled at the
    // wrong width and keep their old size.
    const bool angosto = !KorvanTheme::windowWidthAtLeast(this, 600);
    m_cardsLayout->setContentsMargins(20, angosto ? 0 : 4, 20, 16);
    // Margins are cheap and set each time, but restyling visits every label. Going from 700 to 650
    // skips it; going from 610 to 590 shrinks the type to 0.88.
    if (angosto != m_angosto) {
        m_angosto = angosto;
        Etiqueta::reestilarBajo(this);
    }
}

void ImpuestosScreen::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    QColor fondo = t.dark ? t.scheme.surface : t.scheme.surfaceContainerLowest;
    // A colour scheme may leave the chosen tone unset; the plain surface then stands in for it.
    if (!fondo.isValid())
        fondo = t.scheme.surface;
    QPainter(this).fillRect(rect(), fondo);
}
