/*
 * Shows a SUNAT status as an animated chip, with an optional progress ring, and as an icon with a
 * label in table cells. Labels, icons, phases and progress come from the status vocabulary
 * functions; colours are resolved here against the theme. In the widget, setEstado records the old
 * look, restarts the animations and updates the size, and paintEvent derives the frame from their
 * current values. Visible spinning chips register with one shared ticker, which must be told when
 * they hide, change state or are destroyed.
 */
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"

#include "core/time/clock.h"
#include "core/time/timers.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Chip measures shared by chipSize and paintChip; a change applied in only one of them would cut
// or misplace the label.
constexpr double kSunatChipPadX = 6;
constexpr double kSunatChipPadY = 4;
constexpr double kSunatChipLead = 12;
constexpr double kSunatChipGap = 4;
constexpr double kSunatChipRadius = 6;
// The 24 px ring is centred in a 40 px slot, 8 px free at each side, and the gap parts the slot
// from the chip.
constexpr double kSunatRingSlot = 40;
constexpr double kSunatRingGap = 8;
constexpr double kSunatRingSide = 24;
// Room around the chip for the painted glow (the widget cannot paint outside itself).
constexpr double kSunatGlowRoom = 4;

// One ticker for every spinning chip, running only while one is shown.
class SunatSpinnerCompartido
{
public:
    static SunatSpinnerCompartido &instancia()
    {
        static SunatSpinnerCompartido s;
        return s;
    }
    // Can be called again for a chip already listed: it is added once, and a running ticker is not
    // restarted.
    void alta(QWidget *w)
    {
        if (!m_chips.contains(w))
            m_chips.append(w);
        if (!m_ticker)
            m_ticker = appTimers().ticker();
        if (!m_ticker->active())
            m_ticker->start(std::chrono::milliseconds(16), [this] { tick(); });
    }
    // Harmless for a chip that was never added. The last one to leave stops the ticker, so nothing
    // wakes the program while no chip spins.
    void baja(QWidget *w)
    {
        m_chips.removeAll(w);
        if (m_chips.isEmpty() && m_ticker) {
            m_ticker->stop();
            // The timer source may be a test's that goes away with it.
            m_ticker.reset();
        }
    }
    bool activo() const { return m_ticker && m_ticker->active(); }
    // One turn takes 1200 ms, so 300 ms into it gives 0.25. Read from the clock and not counted in
    // ticks, it keeps the chips in step, and a late tick does not slow the turn.
    static double fase() { return double(appClock().nowUtc().toMSecsSinceEpoch() % 1200) / 1200.0; }

private:
    // Goes over a copy, so that the list may change meanwhile, and skips entries whose widget is
    // gone.
    void tick()
    {
        const QList<QPointer<QWidget>> chips = m_chips;
        for (const QPointer<QWidget> &c : chips)
            if (c)
                c->update();
    }
    QList<QPointer<QWidget>> m_chips;
    std::unique_ptr<Ticker> m_ticker;
};

// Only the input is clamped. A curve such as OutBack still passes 1 on its way, which the chip's
// scale relies on for its small bounce.
double sunatEase(QEasingCurve::Type type, double t)
{
    return QEasingCurve(type).valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Only the font of the label style is used here; the black is a filler for its colour argument.
QFont sunatChipFont(const QWidget *context)
{
    return korvanChipLabelStyle(Qt::black).font(context);
}

// `desde` and `barrido` are fractions of a turn, clockwise from the top. Qt counts sixteenths of a
// degree anticlockwise from three o'clock, hence the 90 and the minus sign: 0 and 0.25 give 1440
// and -1440, an arc from the top to three o'clock.
void paintSunatArc(QPainter &p, const QRectF &box, double stroke, const QColor &color, const QColor &track,
                   double desde, double barrido)
{
    // A pen straddles its line, so half the stroke is taken off each side to keep the ring inside
    // the box.
    const QRectF r = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, stroke));
    p.drawEllipse(r);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(r, int((90 - desde * 360) * 16), int(-barrido * 360 * 16));
}

} // namespace

// A `fijo` role carries its own ARGB value and looks the same in every theme; the others are read
// from the context's theme. `primario` leaves the switch for the last return.
QColor colorEstadoSunat(const QWidget *context, const QString &estado)
{
    const ColorEstadoSunat c = colorRolEstadoSunat(estado);
    switch (c.rol) {
    case ColorEstadoSunatRol::fijo:
        return QColor::fromRgba(c.argb);
    case ColorEstadoSunatRol::error:
        return KorvanTheme::of(context).scheme.error;
    case ColorEstadoSunatRol::pendiente:
        return KorvanTheme::statusPendingBase(context);
    case ColorEstadoSunatRol::primario:
        break;
    }
    return KorvanTheme::of(context).scheme.primary;
}

// The colour is resolved when this is called, so the map has to be built again after a change of
// theme.
QVariantMap facturacionSunatChipDatos(const QWidget *context, const QString &estado)
{
    return {{QStringLiteral("label"), etiquetaEstadoSunat(estado)},
            {QStringLiteral("icon"), iconoEstadoSunat(estado)},
            {QStringLiteral("color"), colorEstadoSunat(context, estado)}};
}

FacturacionSunatEstadoActual::FacturacionSunatEstadoActual(const QString &estado, bool compacto, bool mostrarProgreso,
                                                           bool estatico, QWidget *parent,
                                                           FacturacionSunatEstadoDuraciones duraciones)
    : QWidget(parent)
    , m_estado(estado)
    , m_compacto(compacto)
    , m_mostrarProgreso(mostrarProgreso)
    , m_estatico(estatico)
    , m_duraciones(duraciones)
    , m_ultimaClave(claveEstadoSunat(estado))
    , m_desde(progresoEstadoSunat(estado))
    , m_hasta(m_desde)
    , m_transicion(animacion(this, duraciones.transicion))
    , m_pulso(animacion(this, duraciones.pulso))
    , m_cambio(animacion(this, duraciones.cambio))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Created settled: the ring complete, no glow, no swap.
    m_transicion->setCurrentTime(m_transicion->duration());
    // Puts the value at 1 without running. m_pulso needs no such step, since brillando asks for a
    // running animation.
    m_cambio->setCurrentTime(m_cambio->duration());
    // The outgoing look is kept only for the length of the swap.
    connect(m_cambio, &QVariantAnimation::finished, this, [this] {
        m_saliente.reset();
        update();
    });
    setToolTip(QString());
}

// Needed for a chip deleted while visible: by the time the base destructor hides the widget, this
// class's hideEvent can no longer be called.
FacturacionSunatEstadoActual::~FacturacionSunatEstadoActual()
{
    SunatSpinnerCompartido::instancia().baja(this);
}

// Runs evenly from 0 to 1; the curves are applied where the value is read, so that one animation
// can drive several of them, as m_cambio does in paintEvent.
QVariantAnimation *FacturacionSunatEstadoActual::animacion(QWidget *owner, std::chrono::milliseconds d)
{
    auto *a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(int(d.count()));
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return a;
}

QString FacturacionSunatEstadoActual::etiqueta() const
{
    return etiquetaEstadoSunat(m_estado);
}

// An equal text does nothing. A different text with the same key updates the chip without starting
// an animation. A new key starts the ring and the swap, and a later process phase starts the pulse
// as well.
void FacturacionSunatEstadoActual::setEstado(const QString &estado)
{
    if (estado == m_estado)
        return;
    const QString anterior = m_estado;
    m_estado = estado;
    const QString clave = claveEstadoSunat(estado);
    // Must come before m_hasta and m_transicion change, as it reads both. Halfway from 0.2 to 0.6
    // the eased value is 0.875, so the ring shows 0.55 and the next run starts there.
    m_desde = progresoMostrado();
    m_hasta = progresoEstadoSunat(estado);
    if (clave == m_ultimaClave) {
        // With both ends equal, the progress is the same whatever m_transicion's value.
        m_desde = m_hasta;
    } else {
        // Set before m_cambio restarts. Stopping an unfinished run does not emit finished, so the
        // new outgoing look is not cleared.
        m_saliente = aspectoDe(anterior);
        ++m_cambios;
        m_transicion->stop();
        m_transicion->start();
        m_cambio->stop();
        m_cambio->start();
        if (faseProcesoSunat(anterior) < faseProcesoSunat(estado)) {
            ++m_pulsos;
            m_pulso->stop();
            m_pulso->start();
        }
        m_ultimaClave = clave;
    }
    syncSpinner();
    // The new label may have another width, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

double FacturacionSunatEstadoActual::progresoMostrado() const
{
    const double t = sunatEase(QEasingCurve::OutCubic, m_transicion->currentValue().toDouble());
    return m_desde + (m_hasta - m_desde) * t;
}

// The pulse runs after any advance in phase, but the glow shows only on an accepted status and not
// on a static chip.
bool FacturacionSunatEstadoActual::brillando() const
{
    return !m_estatico && estadoSunatEsAceptado(m_estado) && m_pulso->state() == QAbstractAnimation::Running;
}

bool FacturacionSunatEstadoActual::spinnerCompartidoActivo()
{
    return SunatSpinnerCompartido::instancia().activo();
}

FacturacionSunatEstadoActual::Aspecto FacturacionSunatEstadoActual::aspectoDe(const QString &estado) const
{
    return {estado, etiquetaEstadoSunat(estado), colorEstadoSunat(this, estado)};
}

// For a label 50 wide in a font 14 high: 6 + 12 + 4 + 50 + 6 = 78 wide and 14 + 8 = 22 high.
QSizeF FacturacionSunatEstadoActual::chipSize(const Aspecto &a) const
{
    const QFontMetricsF fm(sunatChipFont(this));
    const double h = std::max(kSunatChipLead, fm.height()) + 2 * kSunatChipPadY;
    return {2 * kSunatChipPadX + kSunatChipLead + kSunatChipGap + fm.horizontalAdvance(a.etiqueta), h};
}

// Adds the glow's room on both sides, so a 78 by 22 chip asks for 86 by 30, or 134 by 30 with the
// ring. Fractions are rounded up so as not to cut the label.
QSize FacturacionSunatEstadoActual::sizeHint() const
{
    const QSizeF chip = chipSize(aspectoDe(m_estado));
    double w = chip.width() + 2 * kSunatGlowRoom;
    double h = chip.height() + 2 * kSunatGlowRoom;
    if (muestraAnillo()) {
        w += kSunatRingSlot + kSunatRingGap;
        h = std::max(h, kSunatRingSide);
    }
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void FacturacionSunatEstadoActual::paintChip(QPainter &p, const QRectF &box, const Aspecto &a) const
{
    const KorvanStatusChipColors c = KorvanPanels::compactStatusChipColors(this, a.color);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.fill);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kSunatChipRadius, kSunatChipRadius);
    const QRectF lead(box.left() + kSunatChipPadX, box.center().y() - kSunatChipLead / 2, kSunatChipLead,
                      kSunatChipLead);
    const QColor track = [&] {
        QColor t = KorvanTheme::of(this).scheme.outlineVariant;
        t.setAlphaF(0.38);
        return t;
    }();
    // The look's own status decides, not m_estado, so an outgoing chip keeps its kind of lead
    // during the swap: a turning arc, a still progress arc or an icon.
    if (estadoSunatChipSpinnerGirando(a.estado)) {
        paintSunatArc(p, lead, 2, a.color, track, SunatSpinnerCompartido::fase(), 0.3);
    } else if (estadoSunatChipSpinnerEstatico(a.estado)) {
        paintSunatArc(p, lead, 2, a.color, track, 0, std::clamp(progresoMostrado(), 0.08, 1.0));
    } else {
        MaterialIcons::paint(&p, lead, iconoEstadoSunat(a.estado), a.color);
    }
    p.setFont(sunatChipFont(this));
    p.setPen(c.text);
    // What is left after the lead and the paddings is exactly the label's width: in a 78 px box,
    // 78 - 6 - 18 - 4 = 50.
    const QRectF texto(lead.right() + kSunatChipGap, box.top(), box.right() - kSunatChipPadX - lead.right() - kSunatChipGap,
                       box.height());
    p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter, a.etiqueta);
}

void FacturacionSunatEstadoActual::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Aspecto actual = aspectoDe(m_estado);
    double x = kSunatGlowRoom;
    if (muestraAnillo()) {
        const QRectF ring(x + (kSunatRingSlot - kSunatRingSide) / 2, (height() - kSunatRingSide) / 2.0, kSunatRingSide,
                          kSunatRingSide);
        QColor track = KorvanTheme::of(this).scheme.outlineVariant;
        track.setAlphaF(0.38);
        // At least 0.08 of a turn is drawn, so that a status with little or no progress still
        // shows an arc.
        paintSunatArc(p, ring, 2.8, actual.color, track, 0, std::clamp(progresoMostrado(), 0.08, 1.0));
        x += kSunatRingSlot + kSunatRingGap;
    }
    const QSizeF size = chipSize(actual);
    const QRectF box(QPointF(x, (height() - size.height()) / 2.0), size);

    // Painted before the chips, so that the glow lies behind them. It is strongest as the pulse
    // starts and fades out as q falls from 1 to 0.
    if (brillando()) {
        const double q = 1.0 - m_pulso->currentValue().toDouble();
        const double spread = 1.5 * q;
        const double blur = std::min(10 + 14 * q, kSunatGlowRoom + spread);
        // A soft shadow drawn as rings fading outwards.
        const int pasos = 6;
        // From the largest and faintest outline to the smallest: at q 1 the alpha goes from about
        // 0.023 to 0.14. The layers add up, so the glow is densest next to the chip.
        for (int i = pasos; i >= 1; --i) {
            const double d = spread + blur * i / pasos;
            QColor g = actual.color;
            g.setAlphaF(q * 0.28 * (1.0 - double(i - 1) / pasos) / 2.0);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(box.adjusted(-d, -d, d, d), kSunatChipRadius + d, kSunatChipRadius + d);
        }
    }

    const double t = m_cambio->currentValue().toDouble();
    const bool cambiando = m_saliente && m_cambio->state() == QAbstractAnimation::Running;
    if (cambiando) {
        const QSizeF sal = chipSize(*m_saliente);
        p.save();
        // Leaves slowly at first while the new chip comes in fast: at t 0.5 both are at 0.875, so
        // the place never looks empty.
        p.setOpacity(1.0 - sunatEase(QEasingCurve::InCubic, t));
        paintChip(p, QRectF(QPointF(x, (height() - sal.height()) / 2.0), sal), *m_saliente);
        p.restore();
    }
    p.save();
    if (cambiando) {
        const double entrada = sunatEase(QEasingCurve::OutCubic, t);
        const double escala = 0.92 + 0.08 * sunatEase(QEasingCurve::OutBack, t);
        p.setOpacity(entrada);
        // The new chip starts a quarter of its height lower, 5.5 px for a 22 px chip, and rises
        // into place. Moving the origin to its centre and back makes it scale about that centre.
        p.translate(box.center() + QPointF(0, (1.0 - entrada) * box.height() / 4));
        p.scale(escala, escala);
        p.translate(-box.center());
    }
    paintChip(p, box, actual);
    p.restore();
}

// A hidden chip is not registered, even when its status spins; showEvent calls this again to pick
// it up.
void FacturacionSunatEstadoActual::syncSpinner()
{
    if (isVisible() && estadoSunatChipSpinnerGirando(m_estado))
        SunatSpinnerCompartido::instancia().alta(this);
    else
        SunatSpinnerCompartido::instancia().baja(this);
}

void FacturacionSunatEstadoActual::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncSpinner();
}

void FacturacionSunatEstadoActual::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    SunatSpinnerCompartido::instancia().baja(this);
}

// ---- table cell

FacturacionSunatEstadoTablaDelegate::FacturacionSunatEstadoTablaDelegate(QWidget *context, int rol, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(context)
    , m_rol(rol)
{
}

void FacturacionSunatEstadoTablaDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    // The row's background and selection only; the text is ours.
    QStyleOptionViewItem base = option;
    // Fills in the cell's data and state, so the text and icon have to be cleared after it, or the
    // style would draw them under ours.
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
    const QString estado = index.data(m_rol).toString();
    // Colours fall back to the view's theme once the context widget is gone.
    const QWidget *ctx = m_context ? m_context.data() : option.widget;
    const QColor color = colorEstadoSunat(ctx, estado);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(8, 0, -8, 0);
    const QRectF icono(r.left(), r.center().y() - 10, 20, 20);
    MaterialIcons::paint(painter, icono, iconoEstadoSunatTabla(estado), color);
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // In a cell 200 px wide starting at 0, the icon spans 8 to 28 and the text 34 to 192, which
    // leaves 158 px before the label is elided.
    const QRectF texto(icono.right() + 6, r.top(), r.right() - icono.right() - 6, r.height());
    painter->drawText(texto, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(etiquetaEstadoSunat(estado), Qt::ElideRight, int(texto.width())));
    painter->restore();
}

// Must match the spacing in paint: two 8 px margins, the 20 px icon and a 6 px gap. The height is
// at least 28, which leaves room for the icon.
QSize FacturacionSunatEstadoTablaDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString label = etiquetaEstadoSunat(index.data(m_rol).toString());
    // Rounded up, so that a cell at its preferred width never elides its label.
    const int text = int(std::ceil(QFontMetricsF(option.font).horizontalAdvance(label))) + 1;
    return {16 + 20 + 6 + text, std::max(28, option.fontMetrics.height() + 8)};
}

// Shows the full label, which a narrow column may have elided. Other events, and places without an
// item, go to the base class.
bool FacturacionSunatEstadoTablaDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        QToolTip::showText(event->globalPos(), etiquetaEstadoSunat(index.data(m_rol).toString()), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
