/*
 * Paints a view-mode icon driven by two animations: an endless pulse for its opacity and a short
 * run that cross-fades from the previous icon to the new one. setState() compares the new state
 * with the stored one, remembers the old mode and starts or stops the animations. Their ticks only
 * request repaints; paintEvent() reads the current values and composes the picture. While
 * disabled, the icon is drawn still and in a dimmed colour, with no transition.
 */
#include "widgets/toolbar_vista_modo_icon.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

using korvan_color::withAlpha;

namespace {

// A cycle mode takes precedence over the grouped flag. Without one, grouped is 1 and plain is 0,
// so the same number can mean different icons and has to travel with the cycling flag.
int modeOf(std::optional<int> modoCiclo, bool vistaAgrupada)
{
    if (modoCiclo)
        return *modoCiclo;
    return vistaAgrupada ? 1 : 0;
}

// A fraction of a full turn: -0.12 is -43.2 degrees, the tilt of an icon at the hidden end of its
// transition.
constexpr double kStartTurns = -0.12;

} // namespace

ToolbarVistaModoIcon::ToolbarVistaModoIcon(bool enabled, std::optional<int> modoCiclo, bool vistaAgrupada,
                                           QWidget *parent)
    : QWidget(parent)
    , m_mode(modeOf(modoCiclo, vistaAgrupada))
    , m_cycling(modoCiclo.has_value())
    , m_enabled(enabled)
    , m_pulse(new QVariantAnimation(this))
    , m_change(new QVariantAnimation(this))
{
    setFixedSize(boxSize, boxSize);
    // Mouse events pass through to the button that holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pulse->setDuration(pulseDurationMs);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { QWidget::update(); });
    // Forward then backward, without end.
    connect(m_pulse, &QAbstractAnimation::finished, this, [this] {
        if (!m_enabled)
            return;
        // Each run ends at one extreme and the next starts from there: a backward start begins at
        // 1.0, so the opacity has no jump.
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
        m_pulse->start();
    });

    m_change->setDuration(changeDurationMs);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this] { QWidget::update(); });

    setPulseRunning(m_enabled);
    followKorvanTheme(this, [this] { QWidget::update(); });
}

void ToolbarVistaModoIcon::setState(bool enabled, std::optional<int> modoCiclo, bool vistaAgrupada)
{
    const int mode = modeOf(modoCiclo, vistaAgrupada);
    const bool cycling = modoCiclo.has_value();
    // Mode 1 shows a different icon when cycling than when not, so a change of the flag alone also
    // needs the transition.
    if (mode != m_mode || cycling != m_cycling) {
        m_previousMode = m_mode;
        m_previousCycling = m_cycling;
        m_mode = mode;
        m_cycling = cycling;
        // start() does nothing on a running animation. Stopping first makes a second change within
        // the 280 ms begin again from 0.
        m_change->stop();
        m_change->start();
    }
    if (enabled != m_enabled) {
        m_enabled = enabled;
        setPulseRunning(enabled);
    }
    QWidget::update();
}

void ToolbarVistaModoIcon::setPulseRunning(bool running)
{
    if (running) {
        if (m_pulse->state() != QAbstractAnimation::Running) {
            // The pulse may have been stopped on its way back. Resetting the direction makes it
            // begin again at its faintest.
            m_pulse->setDirection(QAbstractAnimation::Forward);
            m_pulse->start();
        }
    } else {
        m_pulse->stop();
    }
}

QString ToolbarVistaModoIcon::iconNameFor(int mode, bool cycling)
{
    // Out-of-range modes take the nearest icon: -1 counts as 0 and 5 as 2. The stored mode itself
    // is not clamped, so mode() still returns the raw number.
    const int m = qBound(0, mode, 2);
    if (cycling) {
        switch (m) {
        case 1:
            return QStringLiteral("payments_rounded");
        case 2:
            return QStringLiteral("folder_rounded");
        default:
            return QStringLiteral("view_stream_rounded");
        }
    }
    return m == 0 ? QStringLiteral("view_stream_rounded") : QStringLiteral("grid_view_rounded");
}

QString ToolbarVistaModoIcon::iconName() const
{
    return iconNameFor(m_mode, m_cycling);
}

QColor ToolbarVistaModoIcon::colorFor(int mode) const
{
    const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;
    if (!m_enabled)
        return withAlpha(scheme.onSurfaceVariant, 0.42);
    return qBound(0, mode, 2) == 0 ? scheme.primary : scheme.accent();
}

QColor ToolbarVistaModoIcon::iconColor() const
{
    return colorFor(m_mode);
}

double ToolbarVistaModoIcon::iconOpacity() const
{
    if (!m_enabled)
        return 1.0;
    // The pulse moves the opacity between 0.9 and 1.0; halfway it is 0.95.
    return 0.9 + 0.1 * m_pulse->currentValue().toDouble();
}

void ToolbarVistaModoIcon::paintIcon(QPainter *painter, const QString &name, const QColor &color, double opacity,
                                     double turns) const
{
    painter->save();
    // Multiplies with the opacity already set, so the pulse goes on during a transition: 0.95 and
    // 0.5 give 0.475.
    painter->setOpacity(painter->opacity() * opacity);
    // The origin moves to the middle of the box so that the rotation turns the icon about its own
    // centre. The icon is then drawn around that origin.
    painter->translate(boxSize / 2.0, boxSize / 2.0);
    painter->rotate(turns * 360.0);
    MaterialIcons::paint(painter, QRectF(-boxSize / 2.0, -boxSize / 2.0, boxSize, boxSize), name, color);
    painter->restore();
}

void ToolbarVistaModoIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_enabled) {
        paintIcon(&painter, iconName(), iconColor(), 1.0, 0.0);
        return;
    }
    painter.setOpacity(iconOpacity());
    // The previous mode is -1 until the first change, so there is no outgoing icon before then.
    const bool changing = m_change->state() == QAbstractAnimation::Running && m_previousMode >= 0;
    if (!changing) {
        paintIcon(&painter, iconName(), iconColor(), 1.0, 0.0);
        return;
    }
    const double t = m_change->currentValue().toDouble();
    const QEasingCurve outCubic(QEasingCurve::OutCubic);
    // Halfway, at t = 0.5, the outgoing icon has opacity 0.125 and a tilt of about -29 degrees,
    // while the incoming one already has 0.875 and is almost upright. The old icon is drawn first,
    // so the new one covers it.
    const QEasingCurve inCubic(QEasingCurve::InCubic);
    // The outgoing icon runs the same transition backwards on its own curve.
    const double outgoing = inCubic.valueForProgress(1.0 - t);
    paintIcon(&painter, iconNameFor(m_previousMode, m_previousCycling), colorFor(m_previousMode), outgoing,
              kStartTurns * (1.0 - outCubic.valueForProgress(outgoing)));
    const double incoming = outCubic.valueForProgress(t);
    paintIcon(&painter, iconName(), iconColor(), incoming, kStartTurns * (1.0 - outCubic.valueForProgress(incoming)));
}
