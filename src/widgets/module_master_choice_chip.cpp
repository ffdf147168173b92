/*
 * Draws a choice option either as a chip, with the icon beside the label, or as a square tile,
 * with the icon above it, and runs the onTap callback on a click. Paddings and part sizes come
 * from metrics(), colours and font weight from the fields and the theme, and the size hints and
 * the painting read the same helpers, so they agree. The button paints itself, but the loading
 * spinner is a child widget, and applyState() hands it the colour, opacity and place that fit the
 * current state. A click changes no field: the caller answers it with setSelected().
 */
#include "widgets/module_master_choice_chip.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using korvan_color::withAlpha;

namespace {

constexpr double kRadius = 12;
constexpr double kDefaultTileSide = 108;
constexpr double kSmallTileSide = 80;
constexpr double kDisabledAlpha = 0.45;

} // namespace

ModuleMasterChoiceChip::ModuleMasterChoiceChip(ModuleMasterChoiceChipFields fields, QWidget *parent)
    : QAbstractButton(parent)
    , m_fields(std::move(fields))
{
    // The argument was moved into m_fields, so everything from here on reads the member.
    setText(m_fields.label);
    setAccessibleName(m_fields.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const ModuleMasterChoiceChipMetrics m = metrics();
    m_spinner = new CircularProgressIndicator(m.iconSize, 2.0, this);
    // The spinner lies over the icon, and without this it would take the clicks meant for the
    // button.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Disabling sends EnabledChange at once, and changeEvent() then reaches applyState(), so the
    // spinner must exist before this line.
    setEnabled(m_fields.enabled);
    // A tile is fixed to its square for good. A chip keeps its height but may be made narrower
    // than its hint, in which case the label is elided.
    if (m.tile)
        setFixedSize(sizeHint());
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_fields.enabled && m_fields.onTap)
            m_fields.onTap();
    });
    followKorvanTheme(this, [this] { applyState(); });
}

// The label goes from weight 500 to 700 when selected, which changes its width. The layout must
// therefore ask for the size hint again, and applyState() moves the spinner, because the centred
// icon shifts with the label.
void ModuleMasterChoiceChip::setSelected(bool selected)
{
    if (selected == m_fields.selected)
        return;
    m_fields.selected = selected;
    updateGeometry();
    applyState();
}

// Swaps the icon for the spinner in the same slot. The widget stays enabled, so clicks still run
// onTap while it loads.
void ModuleMasterChoiceChip::setLoading(bool loading)
{
    if (loading == m_fields.loading)
        return;
    m_fields.loading = loading;
    applyState();
}

void ModuleMasterChoiceChip::applyState()
{
    m_spinner->setColor(iconColorInUse());
    m_spinner->setOpacity(opacity());
    m_spinner->setGeometry(iconSlot());
    m_spinner->setVisible(m_fields.loading);
    update();
}

// The tile size has no effect on the chip form. A side of 80 still gets the small set (icon 18,
// gap 3, label box 20); 81 gets the large one (24, 8, 28).
ModuleMasterChoiceChipMetrics ModuleMasterChoiceChip::metrics(bool tile, std::optional<double> tileSize)
{
    ModuleMasterChoiceChipMetrics m;
    m.tile = tile;
    if (!tile) {
        m.padding = QMargins(12, 10, 12, 10);
        m.iconSize = 20;
        m.gap = 8;
        return m;
    }
    m.side = tileSize.value_or(kDefaultTileSide);
    m.small = m.side <= kSmallTileSide;
    m.padding = m.small ? QMargins(6, 5, 6, 5) : QMargins(10, 12, 10, 12);
    m.iconSize = m.small ? 18 : 24;
    m.gap = m.small ? 3 : 8;
    m.labelBoxHeight = m.small ? 20 : 28;
    m.labelSize = m.small ? 10.5 : 11.5;
    return m;
}

// Being disabled comes first, then a colour given in the fields, then the selection. An option
// with its own icon colour therefore keeps it when selected.
QColor ModuleMasterChoiceChip::iconColorInUse() const
{
    const QColor onSurfaceVariant = KorvanTheme::of(this).scheme.onSurfaceVariant;
    if (!m_fields.enabled)
        return withAlpha(m_fields.iconColor.value_or(onSurfaceVariant), kDisabledAlpha);
    if (m_fields.iconColor)
        return *m_fields.iconColor;
    return m_fields.selected ? KorvanTheme::brandIconColor(this) : onSurfaceVariant;
}

QColor ModuleMasterChoiceChip::labelColor() const
{
    const QColor onSurface = KorvanTheme::of(this).scheme.onSurface;
    return m_fields.enabled ? onSurface : withAlpha(onSurface, kDisabledAlpha);
}

QColor ModuleMasterChoiceChip::fillColor() const
{
    return m_fields.selected ? KorvanTheme::choiceChipSelectedBackgroundColor(this)
                             : KorvanTheme::of(this).chip.backgroundColor;
}

QColor ModuleMasterChoiceChip::borderColor() const
{
    return m_fields.selected ? KorvanTheme::choiceChipSelectedBorderColor(this)
                             : KorvanTheme::of(this).scheme.outlineVariant;
}

KorvanTextStyle ModuleMasterChoiceChip::labelStyle() const
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const int weight = m_fields.selected ? 700 : 500;
    if (!m_fields.tile)
        return t.text.labelLarge.withWeight(weight).withColor(labelColor());
    return t.text.labelSmall.withSize(metrics().labelSize).withWeight(weight).withHeight(1.1).withColor(labelColor());
}

// Both the painted icon and the spinner use this rectangle. For a chip 200 wide with a 60 wide
// label, the inner width is 176 and the row 20 + 8 + 60 = 88, so the icon starts at 12 + 44 = 56.
// A label too long for the row is counted at the width left for it, which puts the icon at the
// left padding.
QRect ModuleMasterChoiceChip::iconSlot() const
{
    const ModuleMasterChoiceChipMetrics m = metrics();
    if (!m.tile) {
        // The icon and label row is centred both ways and only as wide as its content.
        const QFontMetricsF fm(labelStyle().font(this));
        const double inner = std::max(0.0, double(width() - m.padding.left() - m.padding.right()));
        const double label = std::min(fm.horizontalAdvance(m_fields.label), std::max(0.0, inner - m.iconSize - m.gap));
        const double row = m.iconSize + m.gap + label;
        const double x = m.padding.left() + std::max(0.0, (inner - row) / 2);
        return QRect(qRound(x), (height() - m.iconSize) / 2, m.iconSize, m.iconSize);
    }
    const double column = m.iconSize + m.gap + m.labelBoxHeight;
    // On the default 108 tile the column is 24 + 8 + 28 = 60 of the 84 inside the padding, so it
    // starts at 12 + 12 = 24. A column higher than that space starts at the top padding.
    const double top = m.padding.top()
        + std::max(0.0, (height() - m.padding.top() - m.padding.bottom() - column) / 2);
    return QRect((width() - m.iconSize) / 2, qRound(top), m.iconSize, m.iconSize);
}

QRectF ModuleMasterChoiceChip::tileLabelBox() const
{
    const ModuleMasterChoiceChipMetrics m = metrics();
    const QRect icon = iconSlot();
    // QRect::bottom() is the last row inside the icon, hence the + 1.
    return QRectF(m.padding.left(), icon.bottom() + 1 + m.gap, width() - m.padding.left() - m.padding.right(),
                  m.labelBoxHeight);
}

double ModuleMasterChoiceChip::tileLabelScale() const
{
    const KorvanTextStyle style = labelStyle();
    const QFont font = style.font(this);
    const QFontMetricsF fm(font);
    const QRectF box = tileLabelBox();
    const double textWidth = fm.horizontalAdvance(m_fields.label);
    const double textHeight = std::max(fm.height(), style.lineHeight());
    // An empty label has no width to divide by.
    if (textWidth <= 0 || textHeight <= 0)
        return 1;
    // In a box 88 wide, a label of 110 gets 0.8, unless its height asks for less.
    return std::min({1.0, box.width() / textWidth, box.height() / textHeight});
}

QSize ModuleMasterChoiceChip::sizeHint() const
{
    const ModuleMasterChoiceChipMetrics m = metrics();
    if (m.tile) {
        const int side = qRound(m.side);
        return {side, side};
    }
    const KorvanTextStyle style = labelStyle();
    const QFontMetricsF fm(style.font(this));
    const double labelHeight = std::max(fm.height(), style.lineHeight());
    // The spare pixel takes up the rounding of the icon's place. With a label 60 wide the hint is
    // 113, the icon starts at 12.5, rounded to 13, and 60 remain for the label.
    const int w = m.padding.left() + m.iconSize + m.gap + int(std::ceil(fm.horizontalAdvance(m_fields.label)))
        + m.padding.right() + 1;
    const int h = m.padding.top() + int(std::ceil(std::max<double>(m.iconSize, labelHeight))) + m.padding.bottom();
    return {w, h};
}

QSize ModuleMasterChoiceChip::minimumSizeHint() const
{
    const ModuleMasterChoiceChipMetrics m = metrics();
    if (m.tile)
        return sizeHint();
    // The chip can shrink to 12 + 20 + 12 = 44, where no room is left for the label.
    return {m.padding.left() + m.iconSize + m.padding.right(), sizeHint().height()};
}

void ModuleMasterChoiceChip::paintEvent(QPaintEvent *)
{
    const ModuleMasterChoiceChipMetrics m = metrics();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // This comes on top of the paler disabled colours: an opaque label at 0.45 ends up at about
    // 0.32.
    painter.setOpacity(opacity());

    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, fillColor());
    if (m_fields.enabled && (m_hovered || isDown()))
        painter.fillPath(shape, withAlpha(KorvanTheme::of(this).scheme.onSurface, isDown() ? 0.10 : 0.04));
    // A stroke is centred on its path, so the path moves in by half the width to keep the border
    // inside the widget: 0.75 for the selected 1.5, with the radius reduced to match.
    const double half = borderWidth() / 2;
    painter.setPen(QPen(borderColor(), borderWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), kRadius - half, kRadius - half);
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(KorvanTheme::of(this).accent(), 0.6), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    const QRect slot = iconSlot();
    if (!m_fields.loading)
        MaterialIcons::paint(&painter, QRectF(slot), m_fields.icon, iconColorInUse());

    const KorvanTextStyle style = labelStyle();
    const QFont font = style.font(this);
    painter.setFont(font);
    painter.setPen(style.color);
    if (!m.tile) {
        const double left = slot.right() + 1 + m.gap;
        const double available = std::max(0.0, width() - m.padding.right() - left);
        const QString text = QFontMetricsF(font).elidedText(m_fields.label, Qt::ElideRight, available);
        painter.drawText(QRectF(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         text);
        return;
    }
    // Scaled down about the box's centre to fit, never up.
    const QRectF labelBox = tileLabelBox();
    const double scale = tileLabelScale();
    painter.save();
    painter.translate(labelBox.center());
    painter.scale(scale, scale);
    // The rectangle is enlarged by what the scaling takes away, so it lands exactly on the label
    // box. At 0.8, a box of 88 × 28 becomes 110 × 35 here.
    const QRectF unscaled(-labelBox.width() / (2 * scale), -labelBox.height() / (2 * scale), labelBox.width() / scale,
                          labelBox.height() / scale);
    painter.drawText(unscaled, Qt::AlignCenter | Qt::TextSingleLine, m_fields.label);
    painter.restore();
}

void ModuleMasterChoiceChip::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The icon is centred, so its slot moves with the size.
    m_spinner->setGeometry(iconSlot());
}

void ModuleMasterChoiceChip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ModuleMasterChoiceChip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ModuleMasterChoiceChip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The event also comes when a parent is enabled or disabled, so the field follows the
        // effective state and not just the value given at construction.
        m_fields.enabled = isEnabled();
        applyState();
    }
    QAbstractButton::changeEvent(event);
}
