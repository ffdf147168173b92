/*
 * Keeps one scroll offset in pixels and derives the selected index from it. Drags, the snap
 * animation and setCurrentIndex all end in scrollTo, which clamps the offset, updates the index,
 * emits the change and asks for a repaint. A release, the mouse wheel and the arrow keys go
 * through animateTo, whose animation feeds scrollTo frame by frame, so a new gesture or jump first
 * stops it. A second animation moves the text emphasis to the selected item on its own clock, and
 * painting combines both values.
 */
#include "features/general/ui/periodo_wheel.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// How far a release carries the wheel past the finger, as seconds of its speed.
constexpr double kFlingSeconds = 0.12;

struct ItemLook
{
    double size;
    double opacity;
    int weight;
};

// Selected item bold and largest, its neighbours a little smaller and fainter,
// the rest smaller and fainter still; in between the values blend.
ItemLook lookAt(double distance, bool compact)
{
    // The three entries are for distances 0, 1 and 2 from the emphasis centre. At 0.5 in the wide
    // layout the size is halfway between 19 and 15.5, so 17.25, the opacity is 0.86 and the weight
    // is already 500.
    const double sizes[3] = {compact ? 16.0 : 19.0, compact ? 13.5 : 15.5, compact ? 12.0 : 13.5};
    const double opacities[3] = {1.0, 0.72, 0.42};
    // Capped at 2, where lo and hi are both 2, so the tables are not read past their end.
    const double d = std::min(std::abs(distance), 2.0);
    const int lo = int(std::floor(d));
    const int hi = std::min(lo + 1, 2);
    const double t = d - lo;
    return {sizes[lo] + (sizes[hi] - sizes[lo]) * t, opacities[lo] + (opacities[hi] - opacities[lo]) * t,
            d < 0.5 ? 700 : 500};
}

} // namespace

// With items 40 px high, 95 becomes 40, -95 becomes -40 and 25 stays 25.
double periodoWheelDragStep(double delta, double itemHeight)
{
    if (std::abs(delta) > itemHeight)
        return std::copysign(itemHeight, delta);
    return delta;
}

PeriodoWheel::PeriodoWheel(const QStringList &items, int itemHeight, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
    , m_itemHeight(itemHeight)
    , m_compact(compact)
    , m_snap(new QVariantAnimation(this))
    , m_emphasis(new QVariantAnimation(this))
{
    // The arrow keys arrive only with keyboard focus, which this policy grants on a click as well
    // as on Tab.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_snap->setDuration(snapDurationMs);
    m_snap->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { scrollTo(v.toDouble()); });
    m_emphasis->setDuration(emphasisDurationMs);
    m_emphasis->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_emphasis, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_emphasisCentre = v.toDouble();
        update();
    });
    // paintEvent reads the theme on each paint, so a theme change needs only a repaint.
    followKorvanTheme(this, [this] { update(); });
}

QSize PeriodoWheel::sizeHint() const
{
    return QSize(m_compact ? 110 : 130, m_itemHeight * 4);
}

double PeriodoWheel::maxOffset() const
{
    return std::max(0, count() - 1) * double(m_itemHeight);
}

void PeriodoWheel::setCurrentIndex(int index)
{
    // A snap still running would pull the offset away again at its next frame.
    m_snap->stop();
    const int clamped = std::clamp(index, 0, std::max(0, count() - 1));
    m_emphasis->stop();
    // Placed on the target before scrollTo, so the emphasis that scrollTo starts has no distance
    // to cover and the jump shows at once. currentIndexChanged is still emitted if the index
    // differs.
    m_emphasisCentre = clamped;
    scrollTo(clamped * double(m_itemHeight));
}

void PeriodoWheel::scrollTo(double offset)
{
    m_offset = std::clamp(offset, 0.0, maxOffset());
    // The nearest item wins: with 40 px items an offset of 59 is item 1 and 60 is item 2. An empty
    // wheel stays at offset 0 and index 0.
    const int index = std::clamp(int(std::lround(m_offset / m_itemHeight)), 0, std::max(0, count() - 1));
    if (index != m_current) {
        startEmphasis(m_current, index);
        // Set before the signal, so a slot that calls currentIndex() reads the new index.
        m_current = index;
        emit currentIndexChanged(index);
    }
    update();
}

void PeriodoWheel::startEmphasis(int, int to)
{
    m_emphasis->stop();
    // Starts from where the emphasis is now, not from the previous item, so a change in the middle
    // of a blend doesn't make the texts jump.
    m_emphasis->setStartValue(m_emphasisCentre);
    m_emphasis->setEndValue(double(to));
    m_emphasis->start();
}

void PeriodoWheel::dragBy(double delta)
{
    scrollTo(m_offset + periodoWheelDragStep(delta, m_itemHeight));
}

// Indexes outside the list are clamped, so callers may pass current - 1 or a fling's far target.
// The selection can change at items passed on the way, not only at the end.
void PeriodoWheel::animateTo(int index)
{
    const int target = std::clamp(index, 0, std::max(0, count() - 1));
    m_snap->stop();
    m_snap->setStartValue(m_offset);
    m_snap->setEndValue(target * double(m_itemHeight));
    m_snap->start();
}

void PeriodoWheel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Pressing a moving wheel catches it where it is.
    m_snap->stop();
    m_dragging = true;
    m_lastY = event->position().y();
    // A click without a move then has no speed, and the release just snaps to the nearest item.
    m_velocity = 0;
    m_moveClock.start();
    event->accept();
}

void PeriodoWheel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const double y = event->position().y();
    // Moving the finger down brings earlier items to the middle.
    const double delta = periodoWheelDragStep(m_lastY - y, m_itemHeight);
    // Takes the real position even when the step was cut, so the rest of a large jump is dropped
    // instead of carried into the next move.
    m_lastY = y;
    // At least 1 ms, because two moves within the same millisecond would otherwise divide by zero.
    const double seconds = std::max(m_moveClock.restart(), qint64(1)) / 1000.0;
    m_velocity = delta / seconds;
    dragBy(delta);
    event->accept();
}

void PeriodoWheel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // A pause before the release leaves no fling.
    const double velocity = m_moveClock.elapsed() > 100 ? 0 : m_velocity;
    // At offset 100 with 40 px items, a speed of 500 px/s adds 60 px, so the wheel snaps to item
    // 4.
    animateTo(int(std::lround((m_offset + velocity * kFlingSeconds) / m_itemHeight)));
    event->accept();
}

void PeriodoWheel::wheelEvent(QWheelEvent *event)
{
    // Devices with fine steps send less than the 120 of a full notch, so parts are summed. Three
    // deltas of 50 give one step and leave 30 for the next event; negative deltas work the same
    // way.
    m_wheelRemainder += event->angleDelta().y();
    const int steps = m_wheelRemainder / 120;
    if (steps != 0) {
        m_wheelRemainder -= steps * 120;
        // During a snap the count starts from its target, so quick notches add up instead of
        // restarting from an item passed on the way.
        const int base = m_snap->state() == QAbstractAnimation::Running ? int(std::lround(m_snap->endValue().toDouble() / m_itemHeight))
                                                                         : m_current;
        // Turning the wheel away from the user goes back to earlier items.
        animateTo(base - steps);
    }
    event->accept();
}

void PeriodoWheel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        animateTo(m_current - 1);
        break;
    case Qt::Key_Down:
        animateTo(m_current + 1);
        break;
    default:
        // Other keys go to the base class, which leaves them for the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PeriodoWheel::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double h = height();
    const double centreY = h / 2.0;
    // With a height of 160 the radius is 120, and an item 40 px from the middle sits at 40 / 120 =
    // 0.33 radians.
    const double radius = h * diameterRatio / 2.0;
    const QColor base = theme.scheme.onSurface;

    for (int i = 0; i < count(); ++i) {
        const double along = i * double(m_itemHeight) - m_offset;
        const double angle = along / radius;
        // From a quarter turn on, the item is at the back of the cylinder.
        if (std::abs(angle) >= M_PI / 2)
            continue;
        // Items sit on a cylinder seen in perspective: squeezed towards the rims.
        const double depth = radius * (1.0 - std::cos(angle));
        const double scale = 1.0 / (1.0 + perspective * depth);
        const double y = centreY + radius * std::sin(angle) * scale;
        const double squash = std::cos(angle) * scale;
        if (squash <= 0.05)
            continue;

        const ItemLook look = lookAt(i - m_emphasisCentre, m_compact);
        QFont font = theme.text.titleMedium.font(this);
        // Qt needs a pixel size above zero.
        font.setPixelSize(std::max(1, int(std::lround(look.size))));
        font.setWeight(QFont::Weight(look.weight));
        painter.setFont(font);
        // Multiplied by the theme colour's own alpha, so a translucent colour keeps its
        // translucency.
        painter.setPen(korvan_color::withAlpha(base, look.opacity * base.alphaF()));

        // The restore below undoes this item's move and scaling; otherwise they would add up from
        // item to item.
        painter.save();
        painter.translate(width() / 2.0, y);
        painter.scale(scale, squash);
        // Widened by the inverse of the scale, so that after scaling the box spans the full width
        // of the widget.
        const QRectF box(-width() / 2.0 / scale, -m_itemHeight / 2.0, width() / scale, m_itemHeight);
        painter.drawText(box, Qt::AlignCenter, m_items.at(i));
        painter.restore();
    }
}
