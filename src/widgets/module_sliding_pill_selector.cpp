/*
 * Draws a row of tappable options over a rounded track, with a gradient pill that slides behind
 * the selected one. A tap travels from an option button through `clicked` to `m_onSelect` and
 * moves nothing by itself; the caller answers with `setSelectedIndex`, which starts the pill's
 * slide and the fades of the two buttons that change. Buttons and pill both take their horizontal
 * places from `optionWidths`, so they line up. The selector paints the track and the pill, and the
 * buttons, child widgets that fill no background, paint icon and label on top.
 */
#include "widgets/module_sliding_pill_selector.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

using korvan_color::withAlpha;

namespace {

// A label of spaces alone counts as blank. Widths, painting and the size hint all ask here, so
// they agree on which options are icon-only.
bool isIconOnly(const SlidingPillOption &option)
{
    return option.label.trimmed().isEmpty();
}

// Gives `a` at t = 0 and `b` at t = 1, alpha included. `t` is not clamped, so callers keep it
// within 0 to 1.
QColor lerp(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// A soft shadow of a rounded rectangle: layered rings approximate the blur.
void paintShadow(QPainter *painter, const QRectF &rect, double radius, const QColor &color, const QPointF &offset,
                 double blur)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    // At least one step, so a blur of 0 does not divide by zero below.
    const int steps = qMax(1, int(std::ceil(blur)));
    const double baseAlpha = color.alphaF();
    for (int i = steps; i >= 1; --i) {
        // With blur 6 there are 6 layers, spreading from 3.0 down to 0.5 pixels. Each is a full
        // fill, so they pile up towards the middle and thin out at the edge.
        const double spread = blur * i / steps / 2.0;
        QColor layer = color;
        layer.setAlphaF(float(baseAlpha / steps * 1.6));
        painter->setBrush(layer);
        const QRectF r = rect.translated(offset).adjusted(-spread, -spread, spread, spread);
        painter->drawRoundedRect(r, radius + spread, radius + spread);
    }
    painter->restore();
}

// The tap area of one option: its icon, and its label unless icon-only.
class SlidingPillOptionButton final : public QAbstractButton
{
public:
    SlidingPillOptionButton(const SlidingPillOption &option, bool selected, int iconOnlyIconSize, QWidget *parent)
        : QAbstractButton(parent)
        , m_option(option)
        , m_iconOnlyIconSize(iconOnlyIconSize)
        , m_amount(selected ? 1.0 : 0.0)
        , m_animation(new QVariantAnimation(this))
    {
        setCheckable(true);
        setChecked(selected);
        // `paintEvent` draws from `m_option`, not from this text; the icon string stands in so
        // that an icon-only button has a text too.
        setText(option.label.trimmed().isEmpty() ? option.icon : option.label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        m_animation->setDuration(ModuleSlidingPillSelector::optionDurationMs);
        m_animation->setEasingCurve(QEasingCurve::Linear);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_amount = value.toDouble();
            update();
        });
    }

    void setIconOnlyWhenOff(bool on)
    {
        if (on == m_iconOnlyWhenOff)
            return;
        m_iconOnlyWhenOff = on;
        update();
    }
    void setDuration(int ms) { m_animation->setDuration(ms); }

    // The selector calls this on every button; the early return leaves alone those whose state
    // stays the same, so only the old and the new selection fade.
    void setSelected(bool selected)
    {
        if (isChecked() == selected)
            return;
        setChecked(selected);
        m_animation->stop();
        // Starting from the current amount keeps an interrupted fade from jumping: a button
        // deselected at 0.4 runs from 0.4 to 0.
        m_animation->setStartValue(m_amount);
        m_animation->setEndValue(selected ? 1.0 : 0.0);
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData theme = KorvanTheme::of(this);
        const QColor off = theme.scheme.onSurfaceVariant;
        const QColor on = theme.scheme.onPrimary;
        const QRectF area(rect());

        if (hasFocus() && m_keyboardFocus) {
            // The ring changes colour halfway through the fade, because the background behind it
            // turns from the track to the primary-coloured pill.
            painter.setPen(QPen(withAlpha(m_amount > 0.5 ? on : theme.scheme.primary, 0.7), 1.0, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(area.adjusted(6, 6, -6, -6), 8, 8);
        }

        // This tests the checked state, not the fade, so under `m_iconOnlyWhenOff` the label comes
        // or goes at once while the colours still blend.
        if (isIconOnly(m_option) || (m_iconOnlyWhenOff && !isChecked())) {
            const double size = m_iconOnlyIconSize;
            paintIcon(&painter, QRectF(area.center().x() - size / 2, area.center().y() - size / 2, size, size), off, on);
            return;
        }

        KorvanTextStyle style = theme.text.labelMedium;
        // The weight runs from 500 to 700 with the fade. The label is measured in this same
        // blended font, so eliding and centring stay right in mid-animation.
        style.weight = int(std::lround(500 + 200 * m_amount));
        style.letterSpacing = 0.15 * m_amount;
        QFont font = style.font(this);
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
        const QFontMetrics metrics(font);
        const double iconSize = ModuleSlidingPillSelector::labelledIconSize;
        const double gap = ModuleSlidingPillSelector::labelledIconGap;
        // A button 120 wide leaves 120 - 8 - 15 - 5 = 92 pixels for the label; one too narrow gets
        // 0 rather than a negative width.
        const int labelRoom = qMax(0, int(area.width() - 2 * ModuleSlidingPillSelector::pillInset - iconSize - gap));
        const QString shown = metrics.elidedText(m_option.label, Qt::ElideRight, labelRoom);
        const double labelWidth = metrics.horizontalAdvance(shown);
        // Centres icon, gap and label as one group: at width 120 a 60-pixel label puts the icon at
        // 20. A group that does not fit starts at the left edge.
        const double left = area.left() + qMax(0.0, (area.width() - iconSize - gap - labelWidth) / 2);
        paintIcon(&painter, QRectF(left, area.center().y() - iconSize / 2, iconSize, iconSize), off, on);
        painter.setFont(font);
        painter.setPen(lerp(off, on, m_amount));
        // The extra pixel gives the text some slack, as drawText clips to its rectangle and the
        // measured advance is a whole number.
        painter.drawText(QRectF(left + iconSize + gap, area.top(), labelWidth + 1, area.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Accepting the key keeps Return from travelling on to a parent, such as a dialog that
        // would press its default button.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            event->accept();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    // The base class would toggle the checked state on a click. `setSelected` would then find the
    // state already changed and return before starting the fade.
    void nextCheckState() override
    {
        // The selector's caller decides the selection.
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Only focus that arrives by Tab or Backtab shows the ring; a mouse click or a call to
        // setFocus does not.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }

private:
    // The icon cross-fades between its two colours.
    void paintIcon(QPainter *painter, const QRectF &box, const QColor &off, const QColor &on) const
    {
        // The save and restore pair keeps the icon's opacity from leaking into the label drawn
        // afterwards.
        painter->save();
        painter->setOpacity(1.0 - m_amount);
        MaterialIcons::paint(painter, box, m_option.icon, off);
        painter->setOpacity(m_amount);
        MaterialIcons::paint(painter, box, m_option.icon, on);
        painter->restore();
    }

    SlidingPillOption m_option;
    int m_iconOnlyIconSize;
    // 0 is the unselected look and 1 the selected one; colours, weight and letter spacing all
    // derive from it.
    double m_amount;
    QVariantAnimation *m_animation;
    bool m_keyboardFocus = false;
    bool m_iconOnlyWhenOff = false;
};

} // namespace

// The starting index is clamped, so 5 among three options selects 2. The buttons get their
// geometry later, from `layoutOptions`.
ModuleSlidingPillSelector::ModuleSlidingPillSelector(const QList<SlidingPillOption> &options,
                                                     std::function<void(int)> onSelect, int selectedIndex,
                                                     int iconOnlyIconSize, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_onSelect(std::move(onSelect))
    , m_selected(options.isEmpty() ? 0 : qBound(0, selectedIndex, int(options.size()) - 1))
    , m_iconOnlyIconSize(iconOnlyIconSize)
    , m_pillAnimation(new QVariantAnimation(this))
{
    Q_ASSERT(!options.isEmpty());
    setFixedHeight(trackHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < m_options.size(); ++i) {
        auto *button = new SlidingPillOptionButton(m_options.at(i), i == m_selected, m_iconOnlyIconSize, this);
        // `i` is captured by value and matches the button's place in `m_optionWidgets`. A tap on
        // the option already selected is reported as well.
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            if (m_onSelect)
                m_onSelect(i);
        });
        m_optionWidgets.append(button);
    }
    m_pillAnimation->setDuration(pillDurationMs);
    m_pillAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // The animation carries progress from 0 to 1, not a rectangle, so `currentPillRect` can work
    // out the target from the present width on every frame.
    m_pillAnimation->setStartValue(0.0);
    m_pillAnimation->setEndValue(1.0);
    connect(m_pillAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    followKorvanTheme(this, [this] { update(); });
}

// Clamps the index and does not call `m_onSelect`, so a caller may use it inside that callback
// without a loop.
void ModuleSlidingPillSelector::setSelectedIndex(int index)
{
    const int clamped = qBound(0, index, int(m_options.size()) - 1);
    if (clamped == m_selected)
        return;
    // Must come before the stop and the new `m_selected`, since `currentPillRect` depends on both;
    // a slide cut short then continues from where the pill is seen.
    m_pillFrom = currentPillRect();
    m_pillAnimation->stop();
    m_selected = clamped;
    for (int i = 0; i < m_optionWidgets.size(); ++i)
        static_cast<SlidingPillOptionButton *>(m_optionWidgets.at(i))->setSelected(i == m_selected);
    m_pillAnimation->start();
    update();
}

void ModuleSlidingPillSelector::setAnimationDuration(int ms)
{
    m_pillAnimation->setDuration(ms);
    for (QWidget *w : std::as_const(m_optionWidgets))
        static_cast<SlidingPillOptionButton *>(w)->setDuration(ms);
}

void ModuleSlidingPillSelector::setLabelOnlyWhenSelectedBelow(int windowWidth)
{
    m_labelOnlyWhenSelectedBelow = windowWidth;
    layoutOptions();
}

// Icon-only options take 50 each and the labelled ones share the rest: one icon-only and two
// labelled at width 350 give 50, 150 and 150. On a track too narrow the labelled widths fall to 0
// while the icon-only ones keep 50.
QList<double> ModuleSlidingPillSelector::optionWidths(const QList<SlidingPillOption> &options, double width)
{
    int iconOnly = 0;
    for (const SlidingPillOption &option : options)
        iconOnly += isIconOnly(option) ? 1 : 0;
    const int labelled = int(options.size()) - iconOnly;
    const double labelledWidth =
        labelled == 0 ? 0.0 : std::clamp(width - iconOnlyWidth * iconOnly, 0.0, qMax(0.0, width)) / labelled;
    QList<double> widths;
    for (const SlidingPillOption &option : options)
        widths.append(isIconOnly(option) ? double(iconOnlyWidth) : labelledWidth);
    return widths;
}

QRectF ModuleSlidingPillSelector::pillRect(const QList<SlidingPillOption> &options, int selected, double width)
{
    if (options.isEmpty())
        return {};
    const QList<double> widths = optionWidths(options, width);
    const int s = qBound(0, selected, int(options.size()) - 1);
    double left = 0;
    for (int i = 0; i < s; ++i)
        left += widths.at(i);
    // For widths 150, 150 and 50 with index 1 selected, the pill starts at 154 and is 142 wide. An
    // option narrower than both insets gives width 0, which `paintEvent` skips.
    const double pillWidth = std::clamp(widths.at(s) - 2 * pillInset, 0.0, qMax(0.0, width));
    return {left + pillInset, double(pillInset), pillWidth, double(trackHeight - 2 * pillInset)};
}

QRectF ModuleSlidingPillSelector::currentPillRect() const
{
    const QRectF target = pillRect(m_options, m_selected, width());
    // Outside a slide `m_pillFrom` is stale or still unset, so it must not be used.
    if (m_pillAnimation->state() != QAbstractAnimation::Running)
        return target;
    const double t = m_pillAnimation->currentValue().toDouble();
    // Only left edge and width move: from 4 to 154, progress 0.5 gives 79. A resize during the
    // slide still ends on the right spot, as the target is recomputed.
    return {m_pillFrom.left() + (target.left() - m_pillFrom.left()) * t, target.top(),
            m_pillFrom.width() + (target.width() - m_pillFrom.width()) * t, target.height()};
}

QWidget *ModuleSlidingPillSelector::optionWidget(int index) const
{
    // An index out of range gives nullptr.
    return m_optionWidgets.value(index, nullptr);
}

QSize ModuleSlidingPillSelector::sizeHint() const
{
    int iconOnly = 0;
    for (const SlidingPillOption &option : m_options)
        iconOnly += isIconOnly(option) ? 1 : 0;
    return {iconOnly * iconOnlyWidth + (int(m_options.size()) - iconOnly) * 120, trackHeight};
}

void ModuleSlidingPillSelector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutOptions();
}

void ModuleSlidingPillSelector::layoutOptions()
{
    const QList<double> widths = optionWidths(m_options, width());
    const bool selectedLabelOnly =
        m_labelOnlyWhenSelectedBelow > 0 && !KorvanTheme::windowWidthAtLeast(this, m_labelOnlyWhenSelectedBelow);
    double left = 0;
    for (int i = 0; i < m_optionWidgets.size(); ++i) {
        // Rounding the running edge instead of each width leaves no gaps or overlaps: three
        // options of 33.33 get edges 0, 33, 67 and 100.
        const int x = int(std::lround(left));
        left += widths.at(i);
        m_optionWidgets.at(i)->setGeometry(x, 0, int(std::lround(left)) - x, trackHeight);
        static_cast<SlidingPillOptionButton *>(m_optionWidgets.at(i))->setIconOnlyWhenOff(selectedLabelOnly);
    }
}

void ModuleSlidingPillSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KorvanColorScheme scheme = KorvanTheme::of(this).scheme;

    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintShadow(&painter, track, trackRadius, withAlpha(scheme.shadow, 0.06), {0, 2}, 6);
    painter.setPen(QPen(withAlpha(scheme.outlineVariant, 0.7), 1.0));
    painter.setBrush(withAlpha(scheme.surfaceContainerHighest, 0.6));
    painter.drawRoundedRect(track, trackRadius, trackRadius);

    const QRectF pill = currentPillRect();
    if (pill.width() <= 0)
        return;
    paintShadow(&painter, pill, pillRadius, withAlpha(scheme.primary, 0.38), {0, 3}, 10);
    QLinearGradient gradient(pill.topLeft(), pill.bottomRight());
    gradient.setColorAt(0, scheme.primary);
    gradient.setColorAt(1, lerp(scheme.primary, scheme.secondary, 0.4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(pill, pillRadius, pillRadius);
}
