/*
 * Paints and lays out the parts of a finance sheet: clamped text, a decorated box, choice chips,
 * action and busy buttons, two footers and the band shown for a selection. Fonts and colours are
 * asked of KorvanTheme when a widget measures or paints itself, and followKorvanTheme() callbacks
 * make it do so again after a theme change. WindowResizeWatcher callbacks switch labels, footer
 * direction and band metrics between narrow and wide windows. The record footer gets its data
 * through setState(), which picks a page and hands the buttons their busy look and actions.
 * Several widgets place their contents by hand, so the numbers in sizeHint() and in the painting
 * or layout code have to agree.
 */
#include "widgets/finanzas_sheet_views.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/clamped_text.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/painting_helpers.h"
#include "widgets/window_resize_watcher.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using korvan_color::withAlpha;

namespace {

// The number of selected rows in a small rounded badge.
class CountBadge final : public QWidget
{
public:
    // The width test is passed in as a callback and asked again on each measure and paint, so the
    // badge needs no setter when the window crosses the narrow limit. Whoever owns the callback's
    // captures must outlive the badge.
    CountBadge(std::function<bool()> narrow, QWidget *parent)
        : QWidget(parent)
        , m_narrow(std::move(narrow))
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setText(const QString &text)
    {
        m_text = text;
        // With the Fixed size policy the hint decides the width, so going from 9 to 10 rows needs
        // a new layout pass as well as a repaint.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    KorvanTextStyle style() const
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        return t.text.labelSmall.withWeight(800).withSize(m_narrow() ? 9.5 : 10).withHeight(1.05);
    }

    // Width is the rounded-up text advance plus an inset on both sides: an advance of 12.3 in a
    // wide window gives 13 + 2 * 5 = 23. Height is one text line without extra padding, so the
    // rounded background hugs the digits.
    QSize sizeHint() const override
    {
        const KorvanTextStyle s = style();
        const QFont f = s.font(this);
        const int inset = m_narrow() ? 4 : 5;
        const double textHeight = textLineHeight(s, f);
        return {int(std::ceil(QFontMetricsF(f).horizontalAdvance(m_text))) + 2 * inset, int(std::ceil(textHeight))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanTextStyle s = style();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(t.scheme.surfaceContainerHighest, 0.88));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        painter.setFont(s.font(this));
        // A text style may carry no colour. The scheme's onSurface then keeps the number readable
        // on the badge's surface fill.
        painter.setPen(s.color.isValid() ? s.color : t.scheme.onSurface);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    std::function<bool()> m_narrow;
    QString m_text;
};

// The round control that clears a selection.
class CloseControl final : public QAbstractButton
{
public:
    CloseControl(std::function<bool()> narrow, QWidget *parent)
        : QAbstractButton(parent)
        , m_narrow(std::move(narrow))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Quitar selección"));
        setAccessibleName(QStringLiteral("Quitar selección"));
        setAttribute(Qt::WA_Hover);
    }

    // The control grows with its icon: 16 gives a 24 px square and 15 a 23 px one, which leaves 4
    // px around the glyph for the hover circle.
    int iconSize() const { return m_narrow() ? 15 : 16; }
    QSize sizeHint() const override { return {iconSize() + 8, iconSize() + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KorvanColorScheme s = KorvanTheme::of(this).scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(s.onSurfaceVariant, isDown() ? 0.12 : 0.08));
            painter.drawEllipse(QRectF(rect()));
        }
        // Held as a double so that the centring below keeps half pixels when the widget and icon
        // sizes differ by an odd number.
        const double size = iconSize();
        const QRectF icon((width() - size) / 2, (height() - size) / 2, size, size);
        MaterialIcons::paint(&painter, icon, QStringLiteral("close_rounded"), withAlpha(s.onSurfaceVariant, 0.85));
    }

private:
    std::function<bool()> m_narrow;
};

} // namespace

// ---- FinanzasClampedText

FinanzasClampedText::FinanzasClampedText(const QString &text, StyleOf style, int maxLines, Qt::Alignment alignment,
                                         QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style))
    , m_maxLines(std::max(0, maxLines))
    , m_alignment(alignment)
{
    // Without the height-for-width flag a layout would take the height from sizeHint() and ignore
    // that narrower text wraps to more lines.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A theme change can bring other font metrics, so the layout must ask for sizes again before
    // the repaint is of use.
    followKorvanTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void FinanzasClampedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

double FinanzasClampedText::linePitch() const
{
    const KorvanTextStyle style = textStyle();
    return textLinePitch(style, style.font(this));
}

// Runs the clamping for the given width, or for the current contents width when none is passed.
// heightForWidth() relies on passing a width that the widget does not have yet, while paintEvent()
// passes its real one.
QStringList FinanzasClampedText::displayedLines(std::optional<int> width) const
{
    QStringList lines = clampTextToLines(m_text, textStyle().font(this), width.value_or(contentsRect().width()), m_maxLines);
    // At least one line is returned, even for empty text or a line limit of 0. This keeps the (n -
    // 1) * pitch sums from going negative and reserves the height of a blank line.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// Lines are one pitch apart, but the last one needs room for its full glyph height when the pitch
// is tighter than that. With pitch 10, glyph height 12 and 3 lines the result is 2 * 10 + 12 = 32,
// plus the vertical margins. paintEvent() uses the same sum for its total.
int FinanzasClampedText::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const KorvanTextStyle style = textStyle();
    const QFont font = style.font(this);
    const double pitch = textLinePitch(style, font);
    const double glyphs = QFontMetricsF(font).height();
    const qsizetype n = displayedLines(width - m.left() - m.right()).size();
    const double height = (n - 1) * pitch + std::max(pitch, glyphs);
    return int(std::ceil(height)) + m.top() + m.bottom();
}

// The preferred width is that of the longest paragraph as it stands between line breaks, so
// nothing has to wrap at this size. The extra pixel absorbs rounding that could otherwise push the
// last word to a new line.
QSize FinanzasClampedText::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetricsF metrics(textStyle().font(this));
    double width = 0;
    for (const QString &paragraph : m_text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(paragraph));
    const int w = int(std::ceil(width)) + 1 + m.left() + m.right();
    return {w, heightForWidth(w)};
}

// Lets a layout squeeze the text down to its margins in width while keeping one line of height.
// The lost width is then handled by clamping.
QSize FinanzasClampedText::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const KorvanTextStyle style = textStyle();
    const QFont font = style.font(this);
    const double one = textLineHeight(style, font);
    return {m.left() + m.right(), int(std::ceil(one)) + m.top() + m.bottom()};
}

void FinanzasClampedText::paintEvent(QPaintEvent *)
{
    const KorvanTextStyle style = textStyle();
    const QFont font = style.font(this);
    const QFontMetricsF metrics(font);
    const QRect area = contentsRect();
    const QStringList lines = displayedLines(area.width());
    const double pitch = textLinePitch(style, font);
    // Covers a pitch smaller than the glyph height. With pitch 10, height 12 and ascent 9, extra
    // is 2 and the first baseline lands at top + 1 - 1 + 9 = top + 9, so the glyphs start exactly
    // at the top edge. With pitch 16 extra is 0 and the line is centred in its pitch, at top + 2 +
    // 9.
    const double extra = std::max(0.0, metrics.height() - pitch);
    const double total = (lines.size() - 1) * pitch + std::max(pitch, metrics.height());
    double top = area.top();
    // When the text is taller than the area the offset turns negative, so centred text overflows
    // equally above and below, and bottom-aligned text overflows upwards.
    if (m_alignment & Qt::AlignVCenter)
        top += (area.height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top += area.height() - total;

    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(style.color.isValid() ? style.color : palette().color(QPalette::WindowText));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double baseline = top + extra / 2 + i * pitch + (pitch - metrics.height()) / 2 + metrics.ascent();
        const double advance = metrics.horizontalAdvance(lines[i]);
        double x = area.left();
        if (m_alignment & Qt::AlignHCenter)
            x += (area.width() - advance) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += area.width() - advance;
        painter.drawText(QPointF(x, baseline), lines[i]);
    }
}

// ---- FinanzasDecoratedBox

FinanzasDecoratedBox::FinanzasDecoratedBox(QWidget *child, const QMargins &padding, DecorationOf decoration,
                                           QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_decoration(std::move(decoration))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    // The child may be null, which leaves an empty box that still paints its decoration. Adding it
    // to the layout also makes this box its parent, and so its owner.
    if (m_child)
        layout->addWidget(m_child);
    followKorvanTheme(this, [this] { update(); });
}

void FinanzasDecoratedBox::paintEvent(QPaintEvent *)
{
    const FinanzasBoxDecoration d = decoration();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill and border are independent: an invalid colour skips its part, and a border also needs a
    // width above 0.
    const QRectF box = QRectF(rect());
    if (d.fill.isValid())
        painter.fillPath(roundedRectPath(box, d.topLeftRadius, d.topRightRadius, d.bottomRightRadius, d.bottomLeftRadius),
                         d.fill);
    if (d.border.isValid() && d.borderWidth > 0) {
        // A pen is centred on its path, so the path is moved inwards by half the border width to
        // keep the stroke inside the widget. For a width of 2 and a radius of 12 the path is inset
        // by 1 with radius 11, which leaves the outer edge at radius 12. Square corners would get
        // a negative radius, hence the clamp to 0.
        const double h = d.borderWidth / 2;
        const auto less = [h](double r) { return std::max(0.0, r - h); };
        painter.setPen(QPen(d.border, d.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedRectPath(box.adjusted(h, h, -h, -h), less(d.topLeftRadius), less(d.topRightRadius),
                                     less(d.bottomRightRadius), less(d.bottomLeftRadius)));
    }
}

// ---- FinanzasChoiceChip

FinanzasChoiceChip::FinanzasChoiceChip(const QString &icon, const QString &label, std::function<void()> onTap,
                                       bool selected, const FinanzasChoiceChipLook &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_selected(selected)
    , m_look(look)
{
    setText(label);
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // An expanding chip shares out the spare width of its row. Otherwise the hint is the upper
    // limit, and the chip may shrink below it with its label shortened.
    setSizePolicy(m_look.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Connected once and reading m_onTap at click time, so setOnTap() can swap or clear the action
    // without touching the connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    setOnTap(std::move(onTap));
    followKorvanTheme(this, [this] {
        updateGeometry();
        update();
    });
}

// Does not call the tap action. The size is refreshed because a selected label uses weight 700
// instead of 500 and can be wider.
void FinanzasChoiceChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

void FinanzasChoiceChip::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Without an action the chip takes no clicks, whatever it looks like.
    setEnabled(bool(m_onTap));
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QColor FinanzasChoiceChip::fillColor() const
{
    return m_selected ? KorvanTheme::choiceChipSelectedBackgroundColor(this) : KorvanTheme::of(this).chip.backgroundColor;
}

QColor FinanzasChoiceChip::borderColor() const
{
    return m_selected ? KorvanTheme::choiceChipSelectedBorderColor(this) : KorvanTheme::of(this).scheme.outlineVariant;
}

// The dimmed look wins over selection: a selected chip that does not look enabled gets the faded
// neutral colour, not the brand one. labelStyle() fades the text by the same 0.45.
QColor FinanzasChoiceChip::iconColor() const
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    if (!looksEnabled())
        return withAlpha(s.onSurfaceVariant, 0.45);
    return m_selected ? KorvanTheme::brandIconColor(this) : s.onSurfaceVariant;
}

KorvanTextStyle FinanzasChoiceChip::labelStyle() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor color = looksEnabled() ? t.scheme.onSurface : withAlpha(t.scheme.onSurface, 0.45);
    return t.text.labelSmall.withSize(m_look.fontSize).withWeight(m_selected ? 700 : 500).withColor(color);
}

// The position before vertical centring: the icon sits right under the top inset, and paintEvent()
// shifts it together with the label.
QRectF FinanzasChoiceChip::stackedIconRect() const
{
    return QRectF((width() - m_look.iconSize) / 2.0, m_look.insetVertical, m_look.iconSize, m_look.iconSize);
}

// Gives the area left for the label after insets and icon, clamped so that a very small chip
// yields an empty rectangle instead of a negative one. Stacked, the label starts under the icon: a
// vertical inset of 8 and an icon of 18 put it at 8 + 18 + 4 = 30. In a row the icon is later
// placed relative to this rectangle, so its left edge positions both.
QRect FinanzasChoiceChip::labelRect() const
{
    if (m_look.stacked) {
        const int top = m_look.insetVertical + m_look.iconSize + 4;
        return QRect(m_look.insetHorizontal, top, std::max(0, width() - 2 * m_look.insetHorizontal),
                     std::max(0, height() - top - m_look.insetVertical));
    }
    const QFontMetricsF metrics(labelStyle().font(this));
    const int natural = int(std::ceil(metrics.horizontalAdvance(text()))) + 1;
    const int innerLeft = m_look.insetHorizontal;
    const int innerWidth = std::max(0, width() - 2 * m_look.insetHorizontal);
    const int available = std::max(0, innerWidth - iconRoom());
    // An expanding chip gives the label the whole rest of the row, which leaves nothing to centre.
    // Otherwise icon and label move as one group: width 120, inset 10, icon room 24 and a label of
    // 50 give an inner width of 100, a left edge of 10 + (100 - 74) / 2 = 23 and a label starting
    // at 47.
    const int labelWidth = m_look.expand ? available : std::min(natural, available);
    int left = innerLeft;
    if (m_look.centred && !m_look.expand)
        left += (innerWidth - (iconRoom() + labelWidth)) / 2;
    return QRect(left + iconRoom(), 0, labelWidth, height());
}

// Returns the text as painted, shortened with an ellipsis to the width from labelRect(). The font
// must be the one labelRect() measures with, or a label that fits would be cut.
QString FinanzasChoiceChip::displayedLabel() const
{
    if (m_look.stacked)
        return text(); // wrapped, never shortened: the width floor keeps every word whole
    const QFontMetricsF metrics(labelStyle().font(this));
    return metrics.elidedText(text(), Qt::ElideRight, labelRect().width());
}

QSize FinanzasChoiceChip::sizeHint() const
{
    const KorvanTextStyle style = labelStyle();
    const QFont font = style.font(this);
    const QFontMetricsF metrics(font);
    const double textHeight = textLineHeight(style, font);
    if (m_look.stacked) {
        // Two lines of room always, so the segments of a row stand equal.
        double widest = 0;
        // Measured between explicit line breaks, so a label without one asks for its full
        // single-line width even though two lines of height are reserved.
        for (const QString &line : text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int w = 2 * m_look.insetHorizontal + std::max(m_look.iconSize, int(std::ceil(widest)) + 1);
        // The 4 is the gap between icon and label that labelRect() also uses; change both
        // together. An inset of 8, an icon of 18 and a line height of 14 give 16 + 18 + 4 + 28 =
        // 66.
        int h = 2 * m_look.insetVertical + m_look.iconSize + 4 + int(std::ceil(2 * textHeight));
        if (m_look.minHeight)
            h = std::max(h, *m_look.minHeight);
        return {w, h};
    }
    const int w = 2 * m_look.insetHorizontal + iconRoom() + int(std::ceil(metrics.horizontalAdvance(text()))) + 1;
    // The taller of icon and text sets the row height. The optional minimum below can raise the
    // result but does not lower it.
    int h = int(std::ceil(std::max<double>(m_look.iconSize, textHeight))) + 2 * m_look.insetVertical;
    if (m_look.minHeight)
        h = std::max(h, *m_look.minHeight);
    return {w, h};
}

QSize FinanzasChoiceChip::minimumSizeHint() const
{
    const QFontMetricsF metrics(labelStyle().font(this));
    if (m_look.stacked) {
        // The longest word decides: narrower, a word would have to be cut.
        double word = 0;
        for (const QString &w : text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            word = std::max(word, metrics.horizontalAdvance(w));
        return {2 * m_look.insetHorizontal + std::max(m_look.iconSize, int(std::ceil(word)) + 1), sizeHint().height()};
    }
    // In a row the label may shrink to a bare ellipsis next to the icon, as displayedLabel()
    // shortens it. The height stays that of sizeHint(), so only the width gives way.
    const int w = 2 * m_look.insetHorizontal + iconRoom() + int(std::ceil(metrics.horizontalAdvance(QStringLiteral("…"))));
    return {w, sizeHint().height()};
}

void FinanzasChoiceChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // paintEvent() reads underMouse(), so entering must trigger a repaint for the hover shade to
    // appear; leaveEvent() does the same to remove it.
    update();
}

void FinanzasChoiceChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void FinanzasChoiceChip::paintEvent(QPaintEvent *)
{
    constexpr double radius = 10;
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the first drawing call so that it applies to fill, shade, border, icon and label
    // alike.
    painter.setOpacity(opacity());

    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, fillColor());
    // Hover and press shades stand in for the ripple.
    if (hasAction() && (isDown() || underMouse() || hasFocus()))
        painter.fillPath(shape, withAlpha(s.onSurface, isDown() ? 0.12 : 0.08));
    // The border is stroked along a path half its width inside the box, with the radius reduced by
    // the same amount so its outer edge follows the fill. A width of 1 gives an inset of 0.5 and a
    // radius of 9.5.
    const double half = borderWidth() / 2;
    painter.setPen(QPen(borderColor(), borderWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);

    const QRect label = labelRect();
    if (m_look.stacked) {
        // Icon and label stand as one block in the middle, one line or two.
        const KorvanTextStyle style = labelStyle();
        const QFont font = style.font(this);
        // Measures the wrapped text at the real label width, then moves icon and label down by
        // half of the unused height: a label area of 30 with 14 of text shifts both by 8. Text
        // taller than its area keeps a shift of 0, since a negative one would push the icon up
        // over the top inset.
        const int textHeight = QFontMetrics(font).boundingRect(label, stackedTextFlags(), text()).height();
        const double shift = std::max(0.0, (label.height() - textHeight) / 2.0);
        if (!m_icon.isEmpty())
            MaterialIcons::paint(&painter, stackedIconRect().translated(0, shift), m_icon, iconColor());
        painter.setFont(font);
        painter.setPen(style.color);
        painter.drawText(QRectF(label).translated(0, shift), stackedTextFlags(), text());
        return;
    }
    if (!m_icon.isEmpty()) {
        // Placed backwards from the label so that the icon follows the centring done in
        // labelRect().
        const QRectF icon(label.left() - iconRoom(), (height() - m_look.iconSize) / 2.0, m_look.iconSize,
                          m_look.iconSize);
        MaterialIcons::paint(&painter, icon, m_icon, iconColor());
    }
    const KorvanTextStyle style = labelStyle();
    painter.setFont(style.font(this));
    painter.setPen(style.color);
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedLabel());
}

// ---- FinanzasModalSheetFab

namespace {
// These metrics are shared by sizeHint() and paintEvent(), which keeps the measured width and the
// painted positions in step.
constexpr int kSheetFabHeight = 56;
constexpr int kSheetFabInsetSide = 16;
constexpr int kSheetFabIconSize = 24;
constexpr int kSheetFabIconGap = 8;
constexpr double kSheetFabRadius = 16;
} // namespace

FinanzasModalSheetFab::FinanzasModalSheetFab(const QString &icon, const QString &label, std::function<void()> onPressed,
                                             const FinanzasFabOptions &options, QWidget *parent)
    : QPushButton(label, parent)
    , m_icon(icon)
    , m_label(label)
    , m_labelNarrow(options.labelNarrow)
    , m_heroTag(options.heroTag)
{
    // Also published as a dynamic property, so code that holds just a QObject or QWidget pointer
    // can read it.
    setProperty("heroTag", m_heroTag);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_onPressed)
            m_onPressed();
    });
    setOnPressed(std::move(onPressed));
    relabel();
    followKorvanTheme(this, [this] {
        updateGeometry();
        update();
    });
    // The constructor has already chosen a label for the current window; this repeats the choice
    // when the window is resized.
    new WindowResizeWatcher(this, [this] { relabel(); });
}

// An empty callback disables the button and also changes its look, because backgroundColor() and
// foregroundColor() test m_onPressed instead of the enabled flag. Calling setEnabled(false) from
// outside therefore leaves the active colours in place.
void FinanzasModalSheetFab::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setEnabled(bool(m_onPressed));
    setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// The short label is used only when one was given and the sheet is not wide; otherwise the full
// label stays. The text is replaced only on a real change, which spares a new layout pass on each
// resize step. The accessible name follows what is shown.
void FinanzasModalSheetFab::relabel()
{
    const bool narrow = !FinanzasSheetStyle::isWide(this);
    const QString shown = m_labelNarrow && narrow ? *m_labelNarrow : m_label;
    if (shown != text()) {
        setText(shown);
        updateGeometry();
    }
    setAccessibleName(shown);
}

QColor FinanzasModalSheetFab::backgroundColor() const
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    return m_onPressed ? s.primary : s.surfaceContainerHigh;
}

QColor FinanzasModalSheetFab::foregroundColor() const
{
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    return m_onPressed ? s.onPrimary : s.onSurfaceVariant;
}

// Sums up the row from left to right: a label 80 px wide gives 16 + 24 + 8 + 80 + 1 + 16 = 145.
// The height is fixed and ignores the font.
QSize FinanzasModalSheetFab::sizeHint() const
{
    const QFontMetricsF metrics(KorvanTheme::of(this).text.labelLarge.font(this));
    const int w = kSheetFabInsetSide + kSheetFabIconSize + kSheetFabIconGap
                + int(std::ceil(metrics.horizontalAdvance(text()))) + 1 + kSheetFabInsetSide;
    return {w, kSheetFabHeight};
}

void FinanzasModalSheetFab::paintEvent(QPaintEvent *)
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const QColor fg = foregroundColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor());
    painter.drawRoundedRect(QRectF(rect()), kSheetFabRadius, kSheetFabRadius);
    if (m_onPressed && (isDown() || underMouse() || hasFocus())) {
        painter.setBrush(withAlpha(fg, isDown() ? 0.10 : 0.08));
        painter.drawRoundedRect(QRectF(rect()), kSheetFabRadius, kSheetFabRadius);
    }
    const QRectF icon(kSheetFabInsetSide, (height() - kSheetFabIconSize) / 2.0, kSheetFabIconSize, kSheetFabIconSize);
    MaterialIcons::paint(&painter, icon, m_icon, fg);
    painter.setFont(t.text.labelLarge.font(this));
    painter.setPen(fg);
    const int left = kSheetFabInsetSide + kSheetFabIconSize + kSheetFabIconGap;
    // The extra pixel keeps a button at its hinted width from shortening its own label: at width
    // 145 the label gets 145 - 48 - 16 + 1 = 82 px for 80 px of text. A narrower button ends in an
    // ellipsis.
    const QRect label(left, 0, width() - left - kSheetFabInsetSide + 1, height());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, label.width()));
}

// ---- FinanzasBusyIconButton

FinanzasBusyIconButton::FinanzasBusyIconButton(const QString &icon, ColorOf iconColor, const QString &label,
                                               const QString &busyLabel, QWidget *parent)
    : QPushButton(label, parent)
    , m_icon(icon)
    , m_iconColor(std::move(iconColor))
    , m_label(label)
    , m_busyLabel(busyLabel)
    , m_spinner(new CircularProgressIndicator(22, 2.0, this))
{
    setKorvanStyleVariant(this, KorvanStyleVariant::filledButton);
    applyUploaderButtonStyle(this);
    setIconSize(QSize(20, 20));
    m_spinner->hide();
    followKorvanTheme(this, [this] { refresh(); });
}

// Changes just the text, icon and spinner. The button stays clickable while busy unless the caller
// disables it, as FinanzasRegistroSheetFooter::setState() does.
void FinanzasBusyIconButton::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

// The spinner is a child that is not put into a layout here, so the helper that places it has to
// run again when the button changes size.
void FinanzasBusyIconButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    refresh();
}

// Brings text, icon and ring in line with m_busy and may be called repeatedly. The icon is left
// empty while busy so that it does not show behind the ring, and it is made anew otherwise to pick
// up the current theme colour.
void FinanzasBusyIconButton::refresh()
{
    setText(m_busy ? m_busyLabel : m_label);
    showBusyRingOverIcon(this, m_spinner, m_busy, m_busy ? QIcon() : MaterialIcons::icon(m_icon, m_iconColor(this)), 20,
                         KorvanTheme::of(this).scheme.onSurface);
}

// ---- FinanzasConfirmarYGuardarPie

FinanzasConfirmarYGuardarPie::FinanzasConfirmarYGuardarPie(QWidget *primary, QWidget *secondary, QWidget *parent)
    : QWidget(parent)
    , m_primary(primary)
    , m_secondary(secondary)
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The secondary widget goes in first, so it stands on the left in a row and on top in a
    // column. relayout() counts its indexes in this same order. Either widget may be null.
    if (m_secondary)
        m_layout->addWidget(m_secondary);
    if (m_primary)
        m_layout->addWidget(m_primary);
    // The widgets' own horizontal policies must be saved before the first relayout(), which
    // overwrites them with Ignored in a wide window. Without the copies the column form could not
    // restore them.
    m_primaryPolicy = m_primary ? m_primary->sizePolicy().horizontalPolicy() : QSizePolicy::Preferred;
    m_secondaryPolicy = m_secondary ? m_secondary->sizePolicy().horizontalPolicy() : QSizePolicy::Preferred;
    new WindowResizeWatcher(this, [this] { relayout(); });
    relayout();
}

void FinanzasConfirmarYGuardarPie::relayout()
{
    const bool row = FinanzasSheetStyle::isWide(this);
    m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(row ? 12 : 10);
    int index = 0;
    // The index advances for existing widgets only, because null ones were not added to the
    // layout. With no secondary widget the primary is item 0 and still gets its own weight.
    const auto place = [&](QWidget *w, int stretch, QSizePolicy::Policy own) {
        if (!w)
            return;
        // Ignored widths split the row exactly by the weights.
        w->setSizePolicy(row ? QSizePolicy::Ignored : own, w->sizePolicy().verticalPolicy());
        m_layout->setStretch(index, row ? stretch : 0);
        // In a row the widgets keep their own height and line up at the top, in case one is taller
        // than the other. Clearing the alignment lets them fill the column's width again.
        m_layout->setAlignment(w, row ? Qt::AlignTop : Qt::Alignment());
        ++index;
    };
    // With weights 1 and 2 a row of 312 px loses 12 to spacing and splits the other 300 into 100
    // for the secondary and 200 for the primary widget.
    place(m_secondary, 1, m_secondaryPolicy);
    place(m_primary, 2, m_primaryPolicy);
}

// ---- FinanzasRegistroSheetFooter

FinanzasRegistroSheetFooter::FinanzasRegistroSheetFooter(const FinanzasRegistroFooterState &state,
                                                         std::function<void()> onCancel, std::function<void()> onConfirm,
                                                         std::function<void()> onSave, QWidget *columnaConfirmarOverride,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onCancel(std::move(onCancel))
    , m_onConfirm(std::move(onConfirm))
    , m_onSave(std::move(onSave))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A confirmed record can no longer change: one disabled button says so.
    m_confirmedButton = moduleMasterSheetSaveButton(this, false, nullptr, QStringLiteral("lock_outline"),
                                                    QStringLiteral("Confirmado"));
    m_confirmedPage = m_confirmedButton;

    // A column supplied by the caller takes the place of the built-in confirm button. setState()
    // then shows or hides it with the draft page but leaves its busy look and enabling to the
    // caller.
    if (columnaConfirmarOverride) {
        m_confirmColumn = columnaConfirmarOverride;
    } else {
        m_confirmButton = new FinanzasBusyIconButton(
            QStringLiteral("check_circle_outline"), [](const QWidget *) { return FinanzasSheetStyle::confirmedGreen(); },
            QStringLiteral("Confirmar"), QStringLiteral("Confirmando…"), this);
        // The state is checked at click time as well, so a click that arrives while an operation
        // is running does not start a second one.
        connect(m_confirmButton, &QPushButton::clicked, this, [this] {
            if (!m_state.busy() && m_onConfirm)
                m_onConfirm();
        });
        m_confirmColumn = m_confirmButton;
    }
    // Both save buttons start without an action. setState() at the end of the constructor hands
    // them one if saving is allowed.
    m_draftSave = moduleMasterSheetSaveButton(this, false, nullptr, QStringLiteral("save_rounded"),
                                              QStringLiteral("Guardar"), QStringLiteral("Guardando…"));
    m_draftPage = new FinanzasConfirmarYGuardarPie(m_draftSave, m_confirmColumn, this);

    m_newSave = moduleMasterSheetSaveButton(this, false, nullptr, QStringLiteral("save_rounded"),
                                            QStringLiteral("Guardar borrador"), QStringLiteral("Guardando…"));
    m_newPage = sheetFooterCancelPrimaryRow(
        [this] {
            if (!m_state.busy() && m_onCancel)
                m_onCancel();
        },
        m_newSave, QStringLiteral("Cancelar"), std::nullopt, this);
    // The row helper does not return its cancel button, so it is looked up by object name. If that
    // name changes the lookup gives null, and setState() no longer enables or disables the button.
    m_cancel = m_newPage->findChild<QPushButton *>(QStringLiteral("sheetFooterCancel"));

    column->addWidget(m_confirmedPage);
    column->addWidget(m_draftPage);
    column->addWidget(m_newPage);
    // Comes last because it touches the three pages and their buttons, and it hides the two pages
    // that do not apply.
    setState(state);
}

// Exactly one page is visible after this call. Confirmed wins over the rest: with confirmed and
// editingDraft both true the locked page shows. A draft being edited gets confirm and save,
// anything else gets cancel and save.
void FinanzasRegistroSheetFooter::setState(const FinanzasRegistroFooterState &state)
{
    m_state = state;
    const bool busy = state.busy();
    m_confirmedPage->setVisible(state.confirmed);
    m_draftPage->setVisible(!state.confirmed && state.editingDraft);
    m_newPage->setVisible(!state.confirmed && !state.editingDraft);

    // Captures this instead of a copy of m_onSave, so the callback is looked up when the button is
    // pressed.
    const auto save = [this] {
        if (m_onSave)
            m_onSave();
    };
    if (m_confirmButton) {
        m_confirmButton->setBusy(state.confirming);
        m_confirmButton->setEnabled(!busy && state.canConfirm && bool(m_onConfirm));
    }
    // Saving needs an idle footer, permission and a callback; otherwise the buttons get an empty
    // action. Both save buttons are updated, including the one on the hidden page, so they stay
    // correct whichever page the next state shows.
    const bool saveOpen = !busy && state.canSave && bool(m_onSave);
    m_draftSave->setBusy(state.saving);
    m_draftSave->setAction(saveOpen ? save : std::function<void()>());
    m_newSave->setBusy(state.saving);
    m_newSave->setAction(saveOpen ? save : std::function<void()>());
    if (m_cancel)
        m_cancel->setEnabled(!busy && bool(m_onCancel));
}

// ---- FinanzasSelectionGlassFabRow

FinanzasSelectionGlassFabRow::FinanzasSelectionGlassFabRow(const QString &amountText, QWidget *actionButton,
                                                           std::function<void()> onClear, int n,
                                                           const FinanzasSelectionBandOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_amountSubtitle(options.amountSubtitle)
    , m_widenToAmount(options.widenToAmount)
    , m_action(actionButton)
{
    if (!options.key.isEmpty())
        setObjectName(options.key);
    // Handed to the badge and the close control, which ask it whenever they measure or paint. Both
    // are children of this band, so the captured pointer stays valid for as long as they use it.
    const auto narrow = [this] { return isNarrow(); };

    m_content = new QWidget;
    auto *holder = new QVBoxLayout(m_content);
    holder->setContentsMargins(0, 0, 0, 0);
    // An inner widget at its natural size is centred in m_content, whose width relayout() fixes.
    // The text lines thus stay together in the middle when the card is wider than they need.
    auto *lines = new QWidget(m_content);
    auto *column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    m_caption = new FinanzasClampedText(
        options.selectionCaption,
        [this](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.labelSmall.withColor(t.scheme.onSurfaceVariant).withWeight(600).withSize(isNarrow() ? 9.25 : 9.5).withHeight(1.0);
        },
        1, Qt::AlignHCenter | Qt::AlignVCenter, lines);
    m_caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_badge = new CountBadge(narrow, lines);
    // Equal stretches on both sides keep caption and badge centred as a pair, however many digits
    // the count has.
    captionRow->addStretch(1);
    captionRow->addWidget(m_caption, 0, Qt::AlignVCenter);
    captionRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    captionRow->addStretch(1);
    // Must remain the first item of the column: relayout() fetches item 0 to set the spacing
    // between caption and badge.
    column->addLayout(captionRow);
    column->addSpacing(2);

    m_amount = new FinanzasClampedText(
        amountText,
        [this](const QWidget *w) {
            KorvanTextStyle s = KorvanTheme::of(w).text.titleSmall.withWeight(800).withColor(FinanzasSheetStyle::selectionAccent())
                                    .withSize(isNarrow() ? 13.5 : 15.5).withHeight(1.0);
            s.letterSpacing = -0.35;
            return s;
        },
        1, Qt::AlignHCenter, lines);
    column->addWidget(m_amount);
    m_subtitle = new FinanzasClampedText(
        m_amountSubtitle.trimmed(),
        [this](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.labelSmall.withColor(t.scheme.onSurfaceVariant).withWeight(600).withSize(isNarrow() ? 8.25 : 8.5).withHeight(1.0);
        },
        1, Qt::AlignHCenter, lines);
    column->addSpacing(1);
    column->addWidget(m_subtitle);
    holder->addWidget(lines, 0, Qt::AlignCenter);

    // These margins are just a start value. relayout() replaces them through the card's layout
    // according to the window width, so the card has to come with a layout.
    m_card = KorvanPanels::serviciosGlassCard(this, m_content, QMargins(7, 6, 20, 4), 16, false, FinanzasSheetStyle::selectionAccent());
    m_remove = new CloseControl(narrow, this);
    // The clear callback moves into the connection itself, so it is fixed for the life of the
    // band. An empty one turns the click into a no-op.
    connect(m_remove, &QAbstractButton::clicked, this, [onClear = std::move(onClear)] {
        if (onClear)
            onClear();
    });
    // The action button becomes a child of the band, which owns it from here on. Qt hides a widget
    // whose parent is changed, which is why relayout() calls show() after placing it.
    if (m_action)
        m_action->setParent(this);
    // The control overlaps the card's corner, so it has to be above the card both to be visible
    // there and to receive the clicks.
    m_remove->raise();

    setSelection(n, amountText, m_amountSubtitle);
    watchParent();
    new WindowResizeWatcher(this, [this] {
        // Checked again here because the band may have been given a new parent since; the filter
        // then moves to it before the widths are worked out.
        watchParent();
        relayout();
    });
    followKorvanTheme(this, [this] { relayout(); });
}

// Needs the child widgets to exist, so the constructor calls it after building them. The cast
// holds because m_badge is created as a CountBadge. The subtitle is kept as given but shown
// trimmed, and one made of blanks alone is hidden by relayout().
void FinanzasSelectionGlassFabRow::setSelection(int n, const QString &amountText, const QString &amountSubtitle)
{
    static_cast<CountBadge *>(m_badge)->setText(QString::number(n));
    m_amount->setText(amountText);
    m_amountSubtitle = amountSubtitle;
    m_subtitle->setText(amountSubtitle.trimmed());
    relayout();
}

// Uses the room inside the parent rather than the band's own width, which itself results from this
// value. Without a parent the window's width stands in.
int FinanzasSelectionGlassFabRow::offeredWidth() const
{
    if (const QWidget *parent = parentWidget())
        return parent->contentsRect().width();
    return KorvanTheme::windowSize(this).width();
}

// The card width follows the offered width unless widening is on and the amount needs more. With a
// base of 120 and an amount 150.2 px wide the result is 151 + 4 = 155; with a base of 160 it stays
// 160.
int FinanzasSelectionGlassFabRow::contentWidth() const
{
    const int base = FinanzasSheetStyle::selectionGlassCardMaxWidthForScreenWidth(offeredWidth());
    if (!m_widenToAmount || !m_amount)
        return base;
    const QFontMetricsF metrics(m_amount->textStyle().font(m_amount));
    return std::max(base, int(std::ceil(metrics.horizontalAdvance(m_amount->text()))) + 4);
}

// Keeps the resize filter on the current parent only. The early return makes repeated calls cheap,
// and the old parent loses the filter so that its resizes no longer reach this band.
void FinanzasSelectionGlassFabRow::watchParent()
{
    QWidget *parent = parentWidget();
    if (parent == m_watchedParent)
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parent;
    if (parent)
        parent->installEventFilter(this);
}

// A parent can change size without the window doing so, and contentWidth() depends on it. The
// event is passed on and not swallowed, so the parent still handles its own resize.
bool FinanzasSelectionGlassFabRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

// Has to mirror relayout(): the same margins and the same 10 px gap before the action. In a wide
// window a content width of 120 and an action of 50 give 120 + 27 + 10 + 50 = 207, which is where
// the action ends when placed at 147 + 10.
QSize FinanzasSelectionGlassFabRow::sizeHint() const
{
    const QMargins pad = isNarrow() ? QMargins(6, 5, 18, 3) : QMargins(7, 6, 20, 4);
    const int actionWidth = m_action ? m_action->sizeHint().width() : 0;
    return {contentWidth() + pad.left() + pad.right() + 10 + actionWidth, bandHeight()};
}

void FinanzasSelectionGlassFabRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Positions the card, the close control and the action by hand, since the control must overlap the
// card and a box layout would not allow that. It runs after changes of selection, theme, window,
// parent size or own size, and computes everything afresh from the current state.
void FinanzasSelectionGlassFabRow::relayout()
{
    const bool narrow = isNarrow();
    const QMargins pad = narrow ? QMargins(6, 5, 18, 3) : QMargins(7, 6, 20, 4);
    const int height = bandHeight();
    // The remove control sits 2 px beyond the card's top right corner; the card
    // starts 2 px down so the control is not cut by the band's edge.
    constexpr int overhang = 2;
    m_subtitle->setVisible(!m_amountSubtitle.trimmed().isEmpty());
    if (auto *column = m_caption->parentWidget()->layout()) {
        if (auto *row = qobject_cast<QHBoxLayout *>(column->itemAt(0)->layout()))
            row->setSpacing(narrow ? 3 : 4);
    }
    m_card->layout()->setContentsMargins(pad);
    const int contentW = contentWidth();
    m_content->setFixedWidth(contentW);
    // What is left for the text after the overhang and the vertical margins: a band of 50 in a
    // wide window leaves 50 - 2 - 6 - 4 = 38. Clamped because a maximum height cannot be negative.
    m_content->setMaximumHeight(std::max(0, height - overhang - pad.top() - pad.bottom()));
    const int cardW = contentW + pad.left() + pad.right();
    m_card->setGeometry(0, overhang, cardW, height - overhang);
    const QSize removeSize = m_remove->sizeHint();
    // Aligned by its right edge: a card of 147 and a control of 24 give x = 147 + 2 - 24 = 125, so
    // the control ends at 149, 2 px past the card.
    m_remove->setGeometry(cardW + overhang - removeSize.width(), 0, removeSize.width(), removeSize.height());
    if (m_action) {
        const QSize a = m_action->sizeHint();
        m_action->setGeometry(cardW + 10, (height - a.height()) / 2, a.width(), a.height());
        m_action->show();
    }
    // The sizes of these children depend on the narrow test inside their callbacks, which changes
    // without any setter being called. Layouts cache size hints, so they must be told to ask
    // again.
    m_badge->updateGeometry();
    m_caption->updateGeometry();
    m_amount->updateGeometry();
    m_subtitle->updateGeometry();
    // The height is pinned to the one used for the positions above, so an outer layout cannot
    // stretch the band and leave its parts out of place. The width stays open, and
    // updateGeometry() announces the new hint for it.
    setFixedHeight(height);
    updateGeometry();
}
