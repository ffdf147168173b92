/*
 * Draws the assistant's pill, chip and sheet mark and runs their motion. Pill and chip share a
 * base that turns mouse and key input into a scale animation and a callback, and asks them to
 * paint, to re-read window size and theme, and to stop when hidden. Pill and sheet mark take their
 * turn from a looping time line, round it to one of 32 steps and copy the cached picture of that
 * step. The chip has no cache and repaints its sparkle as it rocks. A stopped time line means the
 * resting picture.
 */
#include "features/korvan_expert/ui/korvan_expert_marks.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/window_resize_watcher.h"

#include <QConicalGradient>
#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeLine>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <vector>

using korvan_color::argb;
using korvan_color::withAlpha;

namespace {

constexpr int kOrbitTurnMs = 4000;
// Doubles as the sign of the still picture: 0.25 is exact in binary, so OrbitFrames can test for
// it with ==. Step 8 of 32 has the same value and shares that picture.
constexpr double kOrbitStill = 0.25;
// A turn of the rim light in 32 steps (8 a second, 11.25 degrees each): the
// light is a sweep whose bright part spans a third of the turn, along a rim
// under two pixels wide, so finer steps show no difference.
constexpr int kOrbitFrames = 32;
constexpr int kSparkleSwingMs = 8000;
// The sparkle rocks a few degrees over 8 s; its tip moves about a pixel in
// all, a seventh of a pixel between two frames at two a second.
constexpr int kSparkleFps = 2;
// 12 degrees, which the painter's factor of 0.5 or 0.65 brings down to 6 or 7.8.
constexpr double kSparkleMax = std::numbers::pi / 15;
constexpr int kPressMs = 120;
constexpr double kPressedScale = 0.91;
constexpr int kLargeWidth = 900;
const QString kSparkle = QStringLiteral("auto_awesome_rounded");

// ---- Motion and sizes

bool korvanExpertOrbitMotionEnabled(const QWidget *)
{
    // The widget plays no part in the answer: unlike the sparkle, the orbit keeps turning in a
    // small window.
    return !korvanExpertAnimationsDisabled();
}

bool korvanExpertReduceMotion(const QWidget *context)
{
    // A window whose shortest side is under the breakpoint counts as reduced motion as well, so
    // the sparkle stands still there even when animations are allowed.
    return korvanExpertAnimationsDisabled()
           || !KorvanTheme::shortestSideAtLeast(context, KorvanBreakpoint::wideChromeShortestSide);
}

double korvanExpertPillResponsiveScale(const QWidget *context)
{
    // Sizing and painting of the pill both use this factor. At 0.85 the pill is 52 * 0.85 = 44.2
    // high, at 0.7 it is 36.4.
    return KorvanTheme::windowWidthAtLeast(context, KorvanBreakpoint::toolbarWidth) ? 0.85 : 0.7;
}

bool korvanExpertFabIsCompact(const QWidget *context)
{
    return !KorvanTheme::windowWidthAtLeast(context, KorvanBreakpoint::toolbarWidth);
}

bool korvanExpertFabIsLargeScreen(const QWidget *context)
{
    return KorvanTheme::windowWidthAtLeast(context, kLargeWidth);
}

// Filled by position in korvanExpertIaChipMetrics, so the field order must match the lists there.
struct IaChipMetrics
{
    double labelSize;
    double gap;
    double paddingX;
    double height;
    double iconSize;
    double letterSpacing;
    double radius;
};

IaChipMetrics korvanExpertIaChipMetrics(bool compact, bool large)
{
    // Compact wins over large and has fixed numbers instead of a factor. Its height of 30.6 lies
    // between the middle size (32 * 0.9 = 28.8) and the large one (32 * 1.098 = 35.136).
    if (compact)
        return {9.0, 3.6, 8.1, 30.6, 12.6, 0.2, 9.0};
    const double f = large ? 0.9 * 1.22 : 0.9;
    return {10.5 * f, 3 * f, 8 * f, 32 * f, 13 * f, 0.8 * f, 9 * f};
}

// Filled by position too: swapping two fields of one type, such as shadowDy and shadowBlur, would
// still compile but mix up their values.
struct ChipStyle
{
    QList<QPair<double, QColor>> gradient;
    QColor border;
    double borderWidth;
    QColor shadow;
    double shadowDy;
    double shadowBlur;
    QColor foreground;
};

// Colour.lerp: each channel, alpha included, moved `t` of the way.
QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // Moving alpha 0.18 towards 0.24 with t = 0.38 gives 0.18 + 0.06 * 0.38 = 0.2028, the opacity
    // of the dark chip's border.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    QColor c;
    c.setRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())), float(mix(a.blueF(), b.blueF())),
              float(mix(a.alphaF(), b.alphaF())));
    return c;
}

// roomy is true when the window is not compact. It changes the border width and the shadow, and in
// light mode the border's opacity, while gradient and text colour depend on dark alone.
ChipStyle korvanExpertChipStyle(bool dark, bool roomy, double)
{
    if (dark)
        return {{{0, argb(0xFF3D4F63)}, {0.42, argb(0xFF475569)}, {1, argb(0xFF020617)}},
                lerpColor(withAlpha(argb(0xFFF8FAFC), 0.18), withAlpha(argb(0xFF22D3EE), 0.24), 0.38),
                roomy ? 1.0 : 0.95,
                withAlpha(Qt::black, roomy ? 0.34 : 0.30),
                roomy ? 2.5 : 2.0,
                roomy ? 7.0 : 5.0,
                argb(0xFFF8FAFC)};
    return {{{0, argb(0xFFF8FAFC)}, {0.48, argb(0xFFF1F5F9)}, {1, argb(0xFFCBD5E1)}},
            withAlpha(argb(0xFF334155), roomy ? 0.22 : 0.26),
            roomy ? 0.95 : 1.0,
            withAlpha(argb(0xFF334155), roomy ? 0.12 : 0.14),
            roomy ? 1.5 : 1.0,
            roomy ? 4.0 : 3.5,
            argb(0xFF020617)};
}

// ---- Drawing primitives

// The turning rim light: a sweep of blues around the box's centre, on a box
// 1.5 times as large turned by the angle, cut to the outer rounded rectangle.
void dozuZedozoOrbitRing(QPainter &painter, const QRectF &box, double outerRadius, double angle)
{
    const QPointF c = box.center();
    QPainterPath rim;
    rim.addRoundedRect(box, outerRadius, outerRadius);
    QTransform turn;
    // The last call applies first: centre to origin, enlarge, turn, move back. On the 44-pixel
    // mark half the enlarged side is 33, more than the half diagonal of about 31.1, so the square
    // is covered at every angle. On a wide pill the turned box leaves the far ends uncovered near
    // a quarter turn.
    turn.translate(c.x(), c.y());
    turn.rotateRadians(angle);
    turn.scale(1.5, 1.5);
    turn.translate(-c.x(), -c.y());
    QPainterPath sweptBox;
    sweptBox.addPolygon(turn.map(QPolygonF(box)));
    sweptBox.closeSubpath();

    // Qt's conical gradient runs counter-clockwise: the stops are mirrored so
    // the light trails clockwise, as it turns.
    QConicalGradient sweep(c, -angle * 180.0 / std::numbers::pi);
    // Both ends are transparent, so no seam shows where the sweep closes. The bright stops land at
    // 0.38 and 0.68.
    sweep.setColorAt(0.0, Qt::transparent);
    sweep.setColorAt(1.0 - 0.62, withAlpha(argb(0xFF40C4FF), 0.90));
    sweep.setColorAt(1.0 - 0.32, withAlpha(argb(0xFF448AFF), 0.95));
    sweep.setColorAt(1.0, Qt::transparent);
    painter.fillPath(rim.intersected(sweptBox), sweep);
}

// The face over the rim: the fill, then the glass (primary at 14 % to clear, diagonally).
void dozuZedozoGlassInner(QPainter &painter, const QRectF &face, double radius, const QColor &fill,
                          const KorvanColorScheme &scheme)
{
    // The fill is slightly see-through, so the ring beneath still tints the face a little. The
    // ring has to be drawn first, or it would cover the face.
    QPainterPath shape;
    shape.addRoundedRect(face, radius, radius);
    painter.fillPath(shape, fill);
    QLinearGradient glass(face.topLeft(), face.bottomRight());
    glass.setColorAt(0, withAlpha(scheme.primary, 0.14));
    glass.setColorAt(1, Qt::transparent);
    painter.fillPath(shape, glass);
}

// A looping motion on a timer of its own at the frames the mark needs, not
// on the animation clock's 60 a second. Each step asks for a frame.
QTimeLine *makeLoop(QWidget *owner, const QString &name, int loopMs, int framesPerSecond)
{
    auto *loop = new QTimeLine(loopMs, owner);
    loop->setObjectName(name);
    // Zero means repeat until stopped. The curve has to be linear because callers read the value
    // as the plain share of the loop that has passed, and QTimeLine eases in and out by default.
    loop->setLoopCount(0);
    loop->setEasingCurve(QEasingCurve::Linear);
    // In whole milliseconds: 8 frames a second gives 125, 2 gives 500.
    loop->setUpdateInterval(1000 / framesPerSecond);
    return loop;
}

// The orbit: one turn every 4 s, or a still quarter turn.
QTimeLine *makeOrbitController(QWidget *owner)
{
    // 32 * 1000 / 4000 = 8 frames a second, so one tick lasts as long as one step of the turn.
    auto *orbit = makeLoop(owner, QStringLiteral("korvanExpertOrbit"), kOrbitTurnMs, kOrbitFrames * 1000 / kOrbitTurnMs);
    QObject::connect(orbit, &QTimeLine::valueChanged, owner, [owner] { owner->update(); });
    return orbit;
}

bool isRunning(const QTimeLine *loop)
{
    return loop->state() == QTimeLine::Running;
}

// Turns of the orbit, on the step the frame shows.
double orbitValue(const QTimeLine *orbit)
{
    if (!isRunning(orbit))
        return kOrbitStill;
    // 0.3 of the loop gives int(9.6) = 9, shown as 9 / 32 = 0.28125. The modulo folds the end
    // value 1.0, which would be step 32, back to 0.
    const int step = int(orbit->currentValue() * kOrbitFrames) % kOrbitFrames;
    return double(step) / kOrbitFrames;
}

// Marks move only while someone can see them.
bool markOnScreen(const QWidget *mark)
{
    return mark->isVisible() && !mark->window()->isMinimized();
}

void syncOrbitMotion(QTimeLine *orbit, const QWidget *mark)
{
    // Called on show, resize and style changes alike, so it acts only on a difference: start() on
    // a running time line would just print a warning.
    if (korvanExpertOrbitMotionEnabled(mark) && markOnScreen(mark)) {
        if (!isRunning(orbit))
            orbit->start();
    } else if (isRunning(orbit)) {
        orbit->stop();
    }
}

// The frames of a turning mark, each drawn once and then only copied: the
// rim light, the glass and the text cost far more to draw than to copy.
// Kept for one size and pixel ratio; dropped on a theme swap or a resize.
class OrbitFrames
{
public:
    using Paint = std::function<void(QPainter &, double turns)>;

    void clear()
    {
        // The next draw finds the vector empty and fills it with 32 null images, each painted when
        // its step first comes up.
        m_frames.clear();
        m_still = QImage();
    }

    void draw(QPainter &painter, const QWidget *mark, double turns, const Paint &paint)
    {
        const qreal dpr = mark->devicePixelRatioF();
        if (mark->size() != m_size || dpr != m_dpr) {
            clear();
            m_size = mark->size();
            m_dpr = dpr;
        }
        if (m_frames.empty())
            m_frames.resize(kOrbitFrames);
        const bool still = turns == kOrbitStill;
        // turns is a multiple of 1/32, so rounding recovers the step: 0.28125 * 32 = 9.
        QImage &frame = still ? m_still : m_frames[size_t(std::lround(turns * kOrbitFrames)) % kOrbitFrames];
        if (frame.isNull()) {
            // The image holds device pixels, but the ratio set on it lets paint work in the
            // widget's logical coordinates: at ratio 2 a 44 by 44 mark gets 88 by 88 pixels. The
            // ratio must be set before the painter opens, and the fill is needed because a new
            // QImage starts uninitialised.
            frame = QImage(m_size * dpr, QImage::Format_ARGB32_Premultiplied);
            frame.setDevicePixelRatio(dpr);
            frame.fill(Qt::transparent);
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p, turns);
        }
        painter.drawImage(QPointF(0, 0), frame);
    }

private:
    std::vector<QImage> m_frames;
    QImage m_still;
    QSize m_size;
    qreal m_dpr = 0;
};

// ---- Views

// A mark that sits in its own paint pass, shrinks to 91 % while pressed and
// runs its action once per completed press.
class PressableMark : public QWidget
{
public:
    PressableMark(std::function<void()> onPressed, QWidget *parent)
        : QWidget(parent)
        , m_onPressed(std::move(onPressed))
        , m_press(new QVariantAnimation(this))
    {
        setAttribute(Qt::WA_Hover);
        // Reachable with Tab, while a click does not take the focus away from another widget.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setToolTip(korvanExpertButtonTooltip());
        m_press->setObjectName(QStringLiteral("korvanExpertPressScale"));
        m_press->setDuration(kPressMs);
        m_press->setEasingCurve(QEasingCurve::OutCubic);
        m_press->setStartValue(1.0);
        m_press->setEndValue(1.0);
        connect(m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_scale = v.toDouble();
            update();
        });
    }

    bool pressed() const { return m_pressed; }
    double scale() const { return m_scale; }
    // Whether the mark is drawn at its own size (no press in progress).
    bool atRest() const { return m_scale == 1.0; }

protected:
    // Paints the mark unscaled; the base applies the press scale.
    virtual void paintMark(QPainter &painter) = 0;
    // The window size or the platform setting may have changed.
    virtual void syncDependencies() = 0;
    // Hidden marks do not tick.
    virtual void pauseMotion() = 0;

    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        pauseMotion();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaling about the centre shrinks the mark evenly: at 0.91 a width of 100 is drawn 91
        // wide with 4.5 free on each side. The widget keeps its size, so the layout around it does
        // not move.
        const QPointF c = QRectF(rect()).center();
        painter.translate(c);
        painter.scale(m_scale, m_scale);
        painter.translate(-c);
        paintMark(painter);
    }

    void showEvent(QShowEvent *event) override
    {
        // The widget already counts as visible when this event arrives, so the sync below can
        // start its motion.
        QWidget::showEvent(event);
        syncDependencies();
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
            syncDependencies();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The base ignores the event, which hands clicks of other buttons to the parent.
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        setPressed(true);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Without mouse tracking, moves arrive only while a button is held. Leaving the mark
        // cancels the press for good: coming back does not press it again, and the later release
        // runs no action.
        if (m_pressed && !rect().contains(event->position().toPoint()))
            setPressed(false);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
            return QWidget::mouseReleaseEvent(event);
        // The state is reset before the action, so the mark is already on its way back to full
        // size when the action runs. The position is checked again because a release can land
        // outside with no move event before it.
        setPressed(false);
        // Desktop platforms have no haptic impulse to give.
        if (rect().contains(event->position().toPoint()) && m_onPressed)
            m_onPressed();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // These keys act on key down and skip the scale animation. With no action set they go to
        // the base like other keys, which passes them on to the parent.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && m_onPressed) {
            m_onPressed();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void setPressed(bool pressed)
    {
        m_pressed = pressed;
        // The animation starts from the scale shown now, so a quick release does not jump: let go
        // at 0.95, the mark grows from 0.95. It ends on exactly 1.0, the value atRest compares
        // with.
        m_press->stop();
        m_press->setStartValue(m_scale);
        m_press->setEndValue(pressed ? kPressedScale : 1.0);
        m_press->start();
    }

    std::function<void()> m_onPressed;
    QVariantAnimation *m_press;
    bool m_pressed = false;
    double m_scale = 1.0;
};

// Used for measuring and drawing alike, so the text fits the width computed from it. The letter
// spacing does not follow the scale.
KorvanTextStyle pillLabelStyle(double s)
{
    KorvanTextStyle style;
    style.size = 14 * s;
    style.weight = 700;
    style.letterSpacing = 0.5;
    style.height = 1.0;
    return style;
}

class KorvanExpertFabButton final : public PressableMark
{
public:
    KorvanExpertFabButton(std::function<void()> onPressed, QWidget *parent)
        : PressableMark(std::move(onPressed), parent)
        , m_orbit(makeOrbitController(this))
    {
        setObjectName(QStringLiteral("korvanExpertFabButton"));
        setAccessibleName(QStringLiteral("Ayuda IA"));
        followKorvanTheme(this, [this] {
            m_frames.clear();
            update();
        });
        new WindowResizeWatcher(this, [this] { syncDependencies(); });
        resizeToContent();
    }

protected:
    void syncDependencies() override
    {
        // A new window width can change the pill's scale and so outdate the cached pictures. Its
        // fixed size comes from the same scale and is set again below.
        m_frames.clear();
        syncOrbitMotion(m_orbit, this);
        resizeToContent();
        update();
    }

    void pauseMotion() override { m_orbit->stop(); }

    void paintMark(QPainter &painter) override
    {
        const double turns = orbitValue(m_orbit);
        // The cache holds full-size frames. During a press the pill is drawn afresh through the
        // scaled painter, so edges and text stay sharp instead of coming from a resampled image.
        if (!atRest()) {
            paintPill(painter, turns);
            return;
        }
        m_frames.draw(painter, this, turns, [this](QPainter &p, double t) { paintPill(p, t); });
    }

private:
    void paintPill(QPainter &painter, double turns)
    {
        // s = 0.85 gives h = 44.2 and a rim of t = 44.2 / 28, about 1.58. The widget's height is
        // rounded to 44, so the centred box overhangs by 0.1 above and below. resizeToContent
        // repeats these sums, and both must change together.
        const double s = korvanExpertPillResponsiveScale(this);
        const double h = 52 * s;
        const double t = h / 28;
        const QRectF box(QPointF(0, (height() - h) / 2), QSizeF(width(), h));
        const KorvanThemeData theme = KorvanTheme::of(this);
        const bool dark = theme.dark;

        dozuZedozoOrbitRing(painter, box, h / 2, turns * 2 * std::numbers::pi);
        const QRectF face = box.adjusted(t, t, -t, -t);
        dozuZedozoGlassInner(painter, face, (h - 2 * t) / 2, withAlpha(theme.scheme.surface, dark ? 0.94 : 0.97),
                             theme.scheme);

        const QColor fg = dark ? QColor(Qt::white) : theme.scheme.primary;
        const double icon = 19 * s;
        const QRectF content = face.adjusted(20 * s, 0, -20 * s, 0);
        MaterialIcons::paint(&painter, QRectF(content.left(), face.center().y() - icon / 2, icon, icon), kSparkle, fg);
        const QFont font = pillLabelStyle(s).font(this);
        painter.setFont(font);
        painter.setPen(fg);
        const QRectF label(content.left() + icon + 9 * s, face.top(), content.right() - (content.left() + icon + 9 * s),
                           face.height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("Ayuda IA"));
    }

    void resizeToContent()
    {
        const double s = korvanExpertPillResponsiveScale(this);
        const double h = 52 * s;
        const double t = h / 28;
        const double text = QFontMetricsF(pillLabelStyle(s).font(this)).horizontalAdvance(QStringLiteral("Ayuda IA"));
        // Rim, side padding, icon, gap and text, as paintPill lays them out. At s = 0.85 that is
        // 3.16 + 34 + 16.15 + 7.65 = 60.96 plus the text, and rounding the width up leaves room
        // for the last letter.
        const double w = 2 * t + 2 * 20 * s + 19 * s + 9 * s + text;
        setFixedSize(int(std::ceil(w)), int(std::lround(h)));
    }

    QTimeLine *m_orbit;
    OrbitFrames m_frames;
};

class KorvanExpertIaChip final : public PressableMark
{
public:
    KorvanExpertIaChip(std::function<void()> onPressed, QWidget *parent)
        : PressableMark(std::move(onPressed), parent)
    {
        setObjectName(QStringLiteral("korvan_expert_ia_chip_compact"));
        setAccessibleName(QStringLiteral("Ayuda IA"));
        ensure();
        // The shadow must exist before syncDependencies runs, which sets its colour, offset and
        // blur without a null test. The widget owns the effect once it is set.
        m_shadow = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(m_shadow);
        followKorvanTheme(this, [this] { syncDependencies(); });
        new WindowResizeWatcher(this, [this] { syncDependencies(); });
        syncDependencies();
    }

    ~KorvanExpertIaChip() override { dispose(); }

protected:
    void syncDependencies() override
    {
        syncMotion();
        const bool compact = korvanExpertFabIsCompact(this);
        const ChipStyle style = korvanExpertChipStyle(KorvanTheme::isDark(this), !compact, metrics().radius);
        m_shadow->setColor(style.shadow);
        m_shadow->setOffset(0, style.shadowDy);
        m_shadow->setBlurRadius(style.shadowBlur);
        resizeToContent();
        update();
    }

    void pauseMotion() override
    {
        if (m_controller)
            m_controller->stop();
        // Clearing the flags makes the next syncMotion decide afresh when the chip is shown again.
        m_motionOn = false;
        m_motionSynced = false;
    }

    void paintMark(QPainter &painter) override
    {
        const IaChipMetrics m = metrics();
        const bool compact = korvanExpertFabIsCompact(this);
        const ChipStyle style = korvanExpertChipStyle(KorvanTheme::isDark(this), !compact, m.radius);
        const QRectF box = chipBox(m);

        QPainterPath shape;
        shape.addRoundedRect(box, m.radius, m.radius);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        for (const auto &[at, color] : style.gradient)
            fill.setColorAt(at, color);
        painter.fillPath(shape, fill);
        // A pen straddles its path, so the border moves in by half its width to stay inside the
        // filled shape: 0.95 wide means 0.475 in, with the radius reduced to match.
        const double half = style.borderWidth / 2;
        painter.setPen(QPen(style.border, style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), m.radius - half, m.radius - half);

        const QRectF icon = iconBox(m, box);
        korvanExpertSparkleIcon(painter, m_motionOn, style.foreground, sparkleValue(), compact ? 0.65 : 0.5, icon);
        painter.setFont(labelStyle(m).font(this));
        painter.setPen(style.foreground);
        const double labelLeft = icon.right() + m.gap;
        painter.drawText(QRectF(labelLeft, box.top(), box.right() - m.paddingX - labelLeft + 1, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QStringLiteral("IA"));
    }

private:
    QRectF chipBox(const IaChipMetrics &m) const
    {
        return {QPointF(0, (height() - m.height) / 2), QSizeF(width(), m.height)};
    }

    static QRectF iconBox(const IaChipMetrics &m, const QRectF &box)
    {
        return {box.left() + m.paddingX, box.center().y() - m.iconSize / 2, m.iconSize, m.iconSize};
    }

    // The sparkle's square with room for its few degrees of turn.
    QRectF sparkleRect() const
    {
        const IaChipMetrics m = metrics();
        // An icon of 12.6 gets 3.15 more on each side. The largest turn, 7.8 degrees, pushes its
        // corners out by about 0.8, so the old and the new position both lie inside the repainted
        // square.
        const double room = m.iconSize * 0.25;
        return iconBox(m, chipBox(m)).adjusted(-room, -room, room, room);
    }

    IaChipMetrics metrics() const
    {
        return korvanExpertIaChipMetrics(korvanExpertFabIsCompact(this), korvanExpertFabIsLargeScreen(this));
    }

    static KorvanTextStyle labelStyle(const IaChipMetrics &m)
    {
        KorvanTextStyle style;
        style.size = m.labelSize;
        style.weight = 700;
        style.letterSpacing = m.letterSpacing;
        style.height = 1.0;
        return style;
    }

    void resizeToContent()
    {
        // Compact gives 16.2 + 12.6 + 3.6 = 32.4 plus the text, rounded up. The height of 30.6
        // becomes 31, and chipBox centres the exact height in it.
        const IaChipMetrics m = metrics();
        const double text = QFontMetricsF(labelStyle(m).font(this)).horizontalAdvance(QStringLiteral("IA"));
        setFixedSize(int(std::ceil(2 * m.paddingX + m.iconSize + m.gap + text)), int(std::lround(m.height)));
    }

    // The sparkle's rock: created once, turned on unless motion is reduced.
    void ensure()
    {
        if (m_controller)
            return;
        // One forward and one backward swing of 8 s each.
        m_controller = makeLoop(this, QStringLiteral("korvanExpertSparkle"), 2 * kSparkleSwingMs, kSparkleFps);
        // Only the sparkle moves: its own square is drawn again, not the chip.
        connect(m_controller, &QTimeLine::valueChanged, this, [this] { update(sparkleRect().toAlignedRect()); });
    }

    void syncMotion()
    {
        ensure();
        const bool on = !korvanExpertReduceMotion(this);
        const bool shown = markOnScreen(this);
        // Nothing to do when the motion setting is unchanged and the time line already matches the
        // chip's visibility.
        if (m_motionSynced && on == m_motionOn && shown == isRunning(m_controller))
            return;
        m_motionSynced = true;
        m_motionOn = on;
        if (on && shown) {
            if (!isRunning(m_controller))
                m_controller->start();
        } else {
            m_controller->stop();
        }
    }

    void dispose()
    {
        // The time line is also a child of the chip. Deleting it here takes it off the child list,
        // so QObject does not delete it a second time.
        delete m_controller;
        m_controller = nullptr;
        m_motionOn = false;
        m_motionSynced = false;
    }

    // −π/15 … +π/15 on an ease-in-out curve, there and back.
    double sparkleValue() const
    {
        if (!m_controller || !isRunning(m_controller))
            return 0;
        // t is the share of the 16 s loop: 0 gives -12 degrees, 0.25 gives swing 0.5 and so 0
        // degrees, 0.5 gives +12, and 0.75 is back at 0. Folding at the middle lets the end of the
        // loop meet its start without a jump.
        const double t = m_controller->currentValue();
        const double swing = t < 0.5 ? 2 * t : 2 - 2 * t;
        const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(swing);
        return -kSparkleMax + 2 * kSparkleMax * eased;
    }

    static void korvanExpertSparkleIcon(QPainter &painter, bool animate, const QColor &color, double value,
                                        double factor, const QRectF &box)
    {
        // Save and restore keep the turn from reaching the label, which is drawn next with the
        // same painter. value is in radians, while rotate() takes degrees.
        painter.save();
        if (animate) {
            const QPointF c = box.center();
            painter.translate(c);
            painter.rotate(value * factor * 180.0 / std::numbers::pi);
            painter.translate(-c);
        }
        MaterialIcons::paint(&painter, box, kSparkle, color);
        painter.restore();
    }

    QTimeLine *m_controller = nullptr;
    bool m_motionOn = false;
    bool m_motionSynced = false;
    QGraphicsDropShadowEffect *m_shadow = nullptr;
};

class KorvanExpertSheetBrandIcon final : public QWidget
{
public:
    explicit KorvanExpertSheetBrandIcon(QWidget *parent)
        : QWidget(parent)
        , m_orbit(makeOrbitController(this))
    {
        setObjectName(QStringLiteral("korvanExpertSheetBrandIcon"));
        setFixedSize(kSize, kSize);
        // Clicks pass through to the widget behind, as this mark has no action of its own.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followKorvanTheme(this, [this] {
            m_frames.clear();
            update();
        });
        // The mark's size is fixed, so a window resize leaves its frames valid and only the motion
        // is checked again.
        new WindowResizeWatcher(this, [this] { syncOrbitMotion(m_orbit, this); });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        syncOrbitMotion(m_orbit, this);
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::StyleChange)
            syncOrbitMotion(m_orbit, this);
    }

    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        m_orbit->stop();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_frames.draw(painter, this, orbitValue(m_orbit), [this](QPainter &p, double turns) { paintIcon(p, turns); });
    }

private:
    void paintIcon(QPainter &painter, double turns)
    {
        const KorvanThemeData theme = KorvanTheme::of(this);
        const QRectF box(0, 0, kSize, kSize);
        dozuZedozoOrbitRing(painter, box, kSize / 2.0, turns * 2 * std::numbers::pi);
        // 44 / 28 is about 1.57, the same share of the height as the pill's rim. The face's radius
        // becomes (44 - 3.14) / 2 = 20.43, half its side, which keeps it a circle.
        const double inset = kSize / 28.0;
        dozuZedozoGlassInner(painter, box.adjusted(inset, inset, -inset, -inset), (kSize - 2 * inset) / 2,
                             withAlpha(theme.scheme.surface, theme.dark ? 0.96 : 0.98), theme.scheme);
        const QColor fg = theme.dark ? QColor(Qt::white) : theme.scheme.primary;
        MaterialIcons::paint(&painter, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)), kSparkle, fg);
    }

    static constexpr int kSize = 44;
    QTimeLine *m_orbit;
    OrbitFrames m_frames;
};

} // namespace

bool korvanExpertAnimationsDisabled()
{
    // Read from the environment on each call and trimmed, so a 1 with spaces around it counts,
    // while 0, true or an unset variable leave animations on. A mark already moving takes notice
    // at its next sync.
    return qEnvironmentVariable(korvanReduceMotionVariable).trimmed() == QLatin1String("1");
}

QString korvanExpertButtonTooltip()
{
    return QStringLiteral("Ayuda IA — KorvanExpert");
}

QWidget *createKorvanExpertFabButton(std::function<void()> onPressed, QWidget *parent)
{
    // The class is private to this source, so callers get a plain QWidget. It belongs to parent,
    // or to the caller when parent is null.
    return new KorvanExpertFabButton(std::move(onPressed), parent);
}

QWidget *createKorvanExpertIaChip(std::function<void()> onPressed, QWidget *parent)
{
    return new KorvanExpertIaChip(std::move(onPressed), parent);
}

QWidget *createKorvanExpertSheetBrandIcon(QWidget *parent)
{
    return new KorvanExpertSheetBrandIcon(parent);
}
