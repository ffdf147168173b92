/*
 * Lays out and paints list cards, each with a leading tile, a content column and a trailing mark,
 * in two forms: real widgets, and rows that a delegate draws from model roles. Both forms take
 * their rectangles from ModuleListCardLayout and their looks from ModuleListCardPaint. The
 * delegate gathers all measurements of a row in geometry(), and painting, taps and tooltips read
 * that one result, so a hit matches what is drawn. Row heights come from masterListContentHeight,
 * which must add up the same parts in the same order as geometry(). The widget cards put their
 * border in an overlay that each resize has to refit.
 */
#include "widgets/module_list_card.h"
#include "widgets/module_list_card_check.h"
#include "widgets/module_list_card_chips.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

// ModuleListCard insets its child by a literal 1 px to clear this stroke, so a wider border needs
// a change there too.
constexpr qreal kBorderWidth = 1.0;

// The card border, drawn over whatever the card holds.
class CardBorderOverlay final : public QWidget
{
public:
    // Child widgets paint over their parent, so a border drawn by the card itself could be covered
    // by its content. The overlay lets mouse events through to that content.
    CardBorderOverlay(const QMargins &margin, QWidget *parent)
        : QWidget(parent)
        , m_margin(margin)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // No layout manages the overlay, so the owning card calls this from its resizeEvent. Raising
    // it also covers children added since the last resize.
    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ModuleListCardPaint::paintCardBorder(&painter, QRectF(rect().marginsRemoved(m_margin)), KorvanTheme::of(this));
    }

private:
    QMargins m_margin;
};

class LeadingTile final : public QWidget
{
public:
    LeadingTile(const QString &moduleId, QWidget *parent)
        : QWidget(parent)
        , m_moduleId(moduleId)
    {
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return {ModuleListCardLayout::leadingSize, ModuleListCardLayout::leadingSize}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ModuleListCardPaint::paintLeadingTile(&painter, QRectF(rect()), KorvanTheme::of(this), m_moduleId);
    }

private:
    QString m_moduleId;
};

class TrailingChevron final : public QWidget
{
public:
    explicit TrailingChevron(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(sizeHint());
        // A press on the chevron goes to the card beneath, so the whole card acts as one tap
        // target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {ModuleListCardLayout::chevronSize, ModuleListCardLayout::chevronSize}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ModuleListCardPaint::paintChevron(&painter, QRectF(rect()), KorvanTheme::of(this));
    }
};

// Fill and ink share this outline, so the hover tint ends exactly where the fill does.
QPainterPath cardPath(const QRectF &card)
{
    QPainterPath path;
    path.addRoundedRect(card, ModuleListCardLayout::radius, ModuleListCardLayout::radius);
    return path;
}

int lineHeight(const KorvanTextStyle &style, const QWidget *context)
{
    // The larger of the font's height and the style's line height wins, so glyphs are not
    // squeezed: 17 px of font and a style line of 19.6 give 20.
    return std::max(QFontMetrics(style.font(context)).height(), int(std::ceil(style.lineHeight())));
}

// A note keeps room for its two lines whatever the row's width, so a row's
// height never depends on where its text wraps.
int noteHeight(const QString &, const QWidget *context)
{
    // The text is ignored on purpose. Both the row's height and the note's box in paint() come
    // from here, and they must be equal for the note to end at the bottom of the content.
    return ModuleDataMasterListDelegate::noteMaxLines * lineHeight(KorvanTheme::cardSubtitleStyle(context), context);
}

} // namespace

// ---- layout

ModuleListCardLayout ModuleListCardLayout::compute(const QRect &row, const QMargins &margin, const QSize &trailingSize,
                                                   int contentHeight)
{
    // Tile, content and trailing mark are all centred on the middle of the card's inner area.
    // Content taller than that area is not cut but extends evenly above and below, so the row
    // should get its height from rowHeight().
    ModuleListCardLayout layout;
    layout.card = QRectF(row.marginsRemoved(margin));
    const QRectF inner = layout.card.adjusted(insetHorizontal, insetVertical, -insetHorizontal, -insetVertical);
    const qreal middle = inner.center().y();
    layout.leading = QRectF(inner.left(), middle - leadingSize / 2.0, leadingSize, leadingSize);
    layout.trailing = QRectF(inner.right() - trailingSize.width(), middle - trailingSize.height() / 2.0,
                             trailingSize.width(), trailingSize.height());
    const qreal contentLeft = layout.leading.right() + gap;
    // The only gap lies between tile and content; the content runs right up to the trailing mark.
    // A row too narrow for its fixed parts gets a content width of 0 instead of a negative one.
    layout.content = QRectF(contentLeft, middle - contentHeight / 2.0,
                            std::max<qreal>(0, layout.trailing.left() - contentLeft), contentHeight);
    return layout;
}

// The counterpart of compute(): a row of this height has an inner area exactly as tall as the
// tallest of tile, content and trailing mark.
int ModuleListCardLayout::rowHeight(const QMargins &margin, int contentHeight, int trailingHeight)
{
    return margin.top() + margin.bottom() + 2 * insetVertical
        + std::max({int(leadingSize), contentHeight, trailingHeight});
}

// ---- painting

QColor ModuleListCardPaint::borderColor(const KorvanThemeData &theme)
{
    // The theme colour is a copy, so lowering its alpha here does not affect the theme.
    QColor outline = theme.scheme.outline;
    outline.setAlpha(200);
    return compositeOver(withAlpha(theme.scheme.primary, 0.22), outline);
}

QColor ModuleListCardPaint::fillColor(const KorvanThemeData &theme)
{
    return compositeOver(withAlpha(theme.scheme.primary, 0.045), theme.scheme.surfaceContainer);
}

void ModuleListCardPaint::paintCardFill(QPainter *painter, const QRectF &card, const KorvanThemeData &theme)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(cardPath(card), fillColor(theme));
    painter->restore();
}

void ModuleListCardPaint::paintCardBorder(QPainter *painter, const QRectF &card, const KorvanThemeData &theme)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(borderColor(theme), kBorderWidth));
    painter->setBrush(Qt::NoBrush);
    // Moving the path in by half the stroke and reducing the radius by the same amount puts the
    // stroke's outer edge on the contour of the fill.
    const qreal half = kBorderWidth / 2;
    const qreal r = ModuleListCardLayout::radius - half;
    painter->drawRoundedRect(card.adjusted(half, half, -half, -half), r, r);
    painter->restore();
}

void ModuleListCardPaint::paintInk(QPainter *painter, const QRectF &card, const KorvanThemeData &theme, bool hovered,
                                   bool pressed)
{
    // A pressed card is usually hovered too; the stronger pressed tint is then used alone and the
    // two do not add up. The ink belongs after the fill and before the content, so it tints only
    // the card.
    if (!hovered && !pressed)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(cardPath(card), withAlpha(theme.scheme.onSurface, pressed ? 0.10 : 0.04));
    painter->restore();
}

void ModuleListCardPaint::paintLeadingTile(QPainter *painter, const QRectF &tile, const KorvanThemeData &theme,
                                           const QString &moduleId)
{
    // The module's id is turned into an icon name here, so rows with an icon of their own can
    // share the same tile drawing.
    paintLeadingTileIcon(painter, tile, theme, KorvanTheme::moduleIconOutlined(moduleId));
}

void ModuleListCardPaint::paintLeadingTileIcon(QPainter *painter, const QRectF &tile, const KorvanThemeData &theme,
                                               const QString &iconName)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(theme.scheme.surfaceContainerHighest, 0.8));
    painter->drawRoundedRect(tile, ModuleListCardLayout::leadingRadius, ModuleListCardLayout::leadingRadius);
    const qreal size = ModuleListCardLayout::leadingIconSize;
    const QRectF icon(tile.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    MaterialIcons::paint(painter, icon, iconName, theme.scheme.onSurfaceVariant);
    painter->restore();
}

void ModuleListCardPaint::paintChevron(QPainter *painter, const QRectF &rect, const KorvanThemeData &theme)
{
    MaterialIcons::paint(painter, rect, QStringLiteral("chevron_right"), theme.scheme.onSurfaceVariant);
}

void ModuleListCardPaint::paintCheck(QPainter *painter, const QRectF &rect, const KorvanThemeData &theme, bool checked,
                                     bool enabled)
{
    // Drawn in the theme's colours, so the box reads on either card fill.
    QRectF box(0, 0, 18, 18);
    // The box is always 18 px and centred, so `rect` may have another size, such as the chevron's
    // slot.
    box.moveCenter(rect.center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.38);
    if (checked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.scheme.primary);
        painter->drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        // In the 18 px box the tick runs from 4, 9 down to 7.5, 13.5 and up to 14.5, 5.
        tick.moveTo(box.left() + 4, box.center().y());
        tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
        tick.lineTo(box.right() - 3.5, box.top() + 5);
        painter->setPen(QPen(theme.scheme.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    } else {
        painter->setPen(QPen(theme.scheme.onSurfaceVariant, 2));
        painter->setBrush(Qt::NoBrush);
        // The 2 px stroke reaches 1 px outside its path. With the inset of 1 and radius 2 the
        // empty box has the same outer size and corners as the filled one with radius 3.
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter->restore();
}

double ModuleListCardPaint::microChipWidth(const QFontMetrics &metrics, const QString &label)
{
    // The parts are 6 left padding, 14 icon, 4 gap, the label and 8 right padding, so 32 px plus
    // the text: a 40 px label needs 72. paintMicroChip uses the same offsets, and its text starts
    // at 6 + 14 + 4 = 24.
    return 6 + 14 + 4 + metrics.horizontalAdvance(label) + 8;
}

// Places chips on one line in three stages: labels are shortened from the widest down, then chips
// at the end fall back to their icon, then chips at the end are dropped. Slots keep the order of
// `labels` and only the tail can be missing, so slot i always belongs to label i. Callers rely on
// that to find a chip's colour, icon and tooltip.
QList<ModuleListCardPaint::MicroChipSlot> ModuleListCardPaint::microChipRow(const QFontMetrics &metrics,
                                                                            const QStringList &labels, double left,
                                                                            double top, double width, double height,
                                                                            double gap)
{
    QList<double> widths;
    QList<double> floors;
    for (const QString &label : labels) {
        const double natural = microChipWidth(metrics, label);
        widths.append(natural);
        // A shortened chip keeps at least two letters and an ellipsis. A label as short as "OK" is
        // narrower than that form, so its natural width is the floor.
        floors.append(std::min(natural, microChipWidth(metrics, label.left(2) + QStringLiteral("…"))));
    }
    const auto total = [&] {
        double sum = 0;
        for (double w : widths)
            sum += w;
        // An empty list would otherwise count a gap of minus one.
        return sum + gap * std::max<qsizetype>(0, widths.size() - 1);
    };
    // The widest above its floor gives way until the row fits or all stand at their floors.
    for (double excess = total() - width; excess > 0.5;) {
        int widest = -1;
        for (int i = 0; i < widths.size(); ++i)
            if (widths.at(i) > floors.at(i) + 0.5 && (widest < 0 || widths.at(i) > widths.at(widest)))
                widest = i;
        if (widest < 0)
            break;
        // The widest chip goes down to the next lower width in one step, but not past its own
        // floor, so long rows need few rounds.
        double next = floors.at(widest);
        for (int i = 0; i < widths.size(); ++i)
            if (i != widest && widths.at(i) < widths.at(widest))
                next = std::max(next, widths.at(i));
        // A step is at least 1 px unless less is missing, which keeps the loop moving when two
        // widths differ by a fraction.
        const double step = std::min(excess, std::max(1.0, widths.at(widest) - next));
        widths[widest] -= step;
        excess -= step;
    }
    // Then the last ones keep only their icon, and only then are any left out.
    const double iconOnly = 6 + 14 + 6;
    QList<bool> bare(widths.size(), false);
    // It works from the end, so the first chips keep their labels longest. Three chips at floors
    // of 50 with gap 6 need 162; in 140 px the last one becomes 26 wide, and 138 fits.
    for (qsizetype i = widths.size() - 1; i >= 0 && total() > width + 0.5; --i) {
        bare[i] = widths.at(i) > iconOnly;
        widths[i] = std::min(widths.at(i), iconOnly);
    }
    // Reached only when chips at icon width are still too wide together. An empty result is
    // possible in a very narrow row.
    while (!widths.isEmpty() && total() > width + 0.5)
        widths.removeLast();
    QList<MicroChipSlot> placed;
    // This is the width of a chip without text, 32 px, so a chip of 78 leaves 46 for its label.
    const double chrome = microChipWidth(metrics, QString());
    double x = left;
    for (int i = 0; i < widths.size(); ++i) {
        const QString &label = labels.at(i);
        // The half pixel absorbs rounding from the steps above, so a label that practically fits
        // is not cut.
        const bool whole = widths.at(i) >= microChipWidth(metrics, label) - 0.5;
        placed.append({QRectF(x, top, widths.at(i), height),
                       bare.at(i) ? QString()
                       : whole    ? label
                                  : metrics.elidedText(label, Qt::ElideRight, int(widths.at(i) - chrome))});
        x += widths.at(i) + gap;
    }
    return placed;
}

QColor ModuleListCardPaint::microChipLabelColor(const KorvanThemeData &theme, const QColor &color)
{
    // On a light theme the chip's colour stays with icon, fill and border, while the text takes
    // onSurface for contrast.
    return theme.dark ? color : theme.scheme.onSurface;
}

// The caller sets the font, and it must be the one whose metrics sized the pill, or the label will
// not fit. Pen and brush are left changed, so callers that go on drawing set their own or restore
// the painter.
void ModuleListCardPaint::paintMicroChip(QPainter *painter, const QRectF &pill, const QColor &color,
                                         const QString &icon, const QString &label, const QColor &labelColor)
{
    const double height = pill.height();
    QColor fill = color;
    fill.setAlphaF(0.12);
    QColor border = color;
    border.setAlphaF(0.45);
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill);
    // Half a pixel in, the 1 px border stays inside the pill. Half the height as radius makes the
    // ends round.
    painter->drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), height / 2.0, height / 2.0);
    MaterialIcons::paint(painter, QRectF(pill.left() + 6, pill.top() + (height - 14) / 2, 14, 14), icon, color);
    painter->setPen(labelColor);
    painter->drawText(pill.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
}

void ModuleListCardPaint::paintLeadingAvatar(QPainter *painter, const QRectF &rect, const KorvanColorScheme &scheme,
                                             const QString &icon, const std::optional<QColor> &outline, bool hovered,
                                             bool pressed)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF center = rect.center();
    qreal radius = 20;
    if (outline) {
        // The ring's stroke covers the radii from 18.75 to 20. The disc shrinks to 17.25, which
        // leaves 1.5 px of background showing between the two.
        const qreal ring = 1.25;
        painter->setPen(QPen(*outline, ring));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(center, 20 - ring / 2, 20 - ring / 2);
        radius = 17.25;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(scheme.surfaceContainerHighest);
    painter->drawEllipse(center, radius, radius);
    if (hovered || pressed) {
        painter->setBrush(withAlpha(scheme.onSurface, pressed ? 0.12 : 0.06));
        // The state tint always uses the full radius of 20, so it also covers the ring and the
        // space inside it.
        painter->drawEllipse(center, 20, 20);
    }
    MaterialIcons::paint(painter, QRectF(center - QPointF(10, 10), QSizeF(20, 20)), icon, scheme.onSurfaceVariant);
    painter->restore();
}

// ---- ModuleListCard

ModuleListCard::ModuleListCard(QWidget *child, const QMargins &margin, QWidget *parent)
    : QWidget(parent)
    , m_margin(margin)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    // The extra pixel keeps the child clear of the border line, which is drawn just inside the
    // margin.
    layout->setContentsMargins(margin + QMargins(1, 1, 1, 1));
    if (child)
        layout->addWidget(child);
    // Created after the child, so it is stacked on top from the start. It is deliberately not
    // added to the layout, which would give it a place below the child.
    m_border = new CardBorderOverlay(margin, this);
}

void ModuleListCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ModuleListCardPaint::paintCardFill(&painter, QRectF(rect().marginsRemoved(m_margin)), KorvanTheme::of(this));
}

void ModuleListCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // `m_border` is created as a CardBorderOverlay in the constructor, and the cast depends on
    // that.
    static_cast<CardBorderOverlay *>(m_border)->follow();
}

// ---- ModuleDataMasterListCard

ModuleDataMasterListCard::ModuleDataMasterListCard(const QString &moduleId, std::function<void()> onTap,
                                                   QWidget *title, const QList<QWidget *> &belowTitle,
                                                   const QMargins &margin, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_moduleId(moduleId)
    , m_onTap(std::move(onTap))
    , m_margin(margin)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The card itself has no layout. resizeEvent places this column and the trailing widget from
    // ModuleListCardLayout, and only the widgets inside the column are laid out by Qt.
    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (title)
        column->addWidget(title);
    if (!belowTitle.isEmpty()) {
        column->addSpacing(ModuleListCardLayout::belowTitleGap);
        for (QWidget *view : belowTitle)
            column->addWidget(view);
    }
    m_trailing = trailing ? trailing : new TrailingChevron(this);
    // The card becomes the owner of a trailing widget passed in by the caller.
    m_trailing->setParent(this);
    // Made last, so that it starts above both the column and the trailing widget.
    m_border = new CardBorderOverlay(margin, this);
}

// The column's height can depend on its width, so that width is worked out before compute() is
// called. It must equal the content width that compute() arrives at, or wrapped text would get the
// wrong height.
ModuleListCardLayout ModuleDataMasterListCard::currentLayout() const
{
    const int trailingWidth = m_trailing->sizeHint().width();
    const int columnWidth = width() - m_margin.left() - m_margin.right() - 2 * ModuleListCardLayout::insetHorizontal
        - ModuleListCardLayout::leadingSize - ModuleListCardLayout::gap - trailingWidth;
    const int columnHeight = m_column->hasHeightForWidth() ? m_column->heightForWidth(std::max(columnWidth, 0))
                                                           : m_column->sizeHint().height();
    return ModuleListCardLayout::compute(rect(), m_margin, m_trailing->sizeHint(), columnHeight);
}

int ModuleDataMasterListCard::heightForWidth(int width) const
{
    // The same subtraction as in currentLayout(), for a width the parent is only considering. The
    // two must change together, or the card would be given a height that does not match its
    // layout.
    const int columnWidth = width - m_margin.left() - m_margin.right() - 2 * ModuleListCardLayout::insetHorizontal
        - ModuleListCardLayout::leadingSize - ModuleListCardLayout::gap - m_trailing->sizeHint().width();
    const int columnHeight = m_column->hasHeightForWidth() ? m_column->heightForWidth(std::max(columnWidth, 0))
                                                           : m_column->sizeHint().height();
    return ModuleListCardLayout::rowHeight(m_margin, columnHeight, m_trailing->sizeHint().height());
}

QSize ModuleDataMasterListCard::sizeHint() const
{
    const int width = m_margin.left() + m_margin.right() + 2 * ModuleListCardLayout::insetHorizontal
        + ModuleListCardLayout::leadingSize + ModuleListCardLayout::gap + m_column->sizeHint().width()
        + m_trailing->sizeHint().width();
    return {width, ModuleListCardLayout::rowHeight(m_margin, m_column->sizeHint().height(),
                                                   m_trailing->sizeHint().height())};
}

QSize ModuleDataMasterListCard::minimumSizeHint() const
{
    // With no minimum width a narrow list can squeeze the card, while the height stays that of its
    // content.
    return {0, sizeHint().height()};
}

void ModuleDataMasterListCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const ModuleListCardLayout layout = currentLayout();
    m_column->setGeometry(layout.content.toRect());
    m_trailing->setGeometry(layout.trailing.toRect());
    // Called after the children are placed, so the border covers the new size and lies on top.
    static_cast<CardBorderOverlay *>(m_border)->follow();
}

void ModuleDataMasterListCard::paintEvent(QPaintEvent *)
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    // Worked out from the current size as in resizeEvent, so the tile lines up with the column.
    // Only what lies under the child widgets is painted here; the border comes from the overlay.
    const ModuleListCardLayout layout = currentLayout();
    QPainter painter(this);
    ModuleListCardPaint::paintCardFill(&painter, layout.card, theme);
    ModuleListCardPaint::paintInk(&painter, layout.card, theme, m_hovered, m_pressed);
    ModuleListCardPaint::paintLeadingTile(&painter, layout.leading, theme, m_moduleId);
}

void ModuleDataMasterListCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void ModuleDataMasterListCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    // A tap needs a left press on the card and a release within its rectangle. Dragging out
    // cancels it, and the outer margin does not count. Listeners of tapped() run before the
    // callback.
    if (wasPressed && event->button() == Qt::LeftButton && currentLayout().card.contains(event->position())) {
        emit tapped();
        if (m_onTap)
            m_onTap();
    }
    QWidget::mouseReleaseEvent(event);
}

void ModuleDataMasterListCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ModuleDataMasterListCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- ModuleDataMasterListDelegate

ModuleDataMasterListDelegate::ModuleDataMasterListDelegate(QWidget *context, const QMargins &margin, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(context)
    , m_margin(margin)
{
}

namespace {

// Adds up title line, lines below the title, chip row and note, each with its gap and only when
// its role is filled. With a 24 px title and two lines of 20 the result is 64 plus belowTitleGap.
// Nothing here depends on the row's width, which lets sizeHint() answer before the width is known.
int masterListContentHeight(const QWidget *context, const QModelIndex &index)
{
    using D = ModuleDataMasterListDelegate;
    int height = lineHeight(KorvanTheme::cardTitleStyle(context), context);
    // Title and meta text share one line, so the taller of the two decides and they are not added.
    if (!index.data(D::TitleMetaRole).toString().isEmpty())
        height = std::max(height, lineHeight(KorvanTheme::cardMetaStyle(context), context));
    const QStringList below = index.data(D::BelowTitleRole).toStringList();
    if (!below.isEmpty())
        height += ModuleListCardLayout::belowTitleGap
            + int(below.size()) * lineHeight(KorvanTheme::cardSubtitleStyle(context), context);
    if (!index.data(D::ChipsRole).toList().isEmpty())
        height += D::chipsGap + D::chipHeight;
    const QString note = index.data(D::NoteRole).toString();
    if (!note.isEmpty())
        height += D::noteGap + noteHeight(note, context);
    return height;
}

} // namespace

int ModuleDataMasterListDelegate::contentHeight(const QModelIndex &index) const
{
    return masterListContentHeight(m_context.data(), index);
}

std::optional<int> moduleDataMasterListChipAt(const QWidget *context, const QMargins &margin, const QRect &rect,
                                              const QModelIndex &index, const QPointF &pos)
{
    // The delegate's own geometry, so a tap finds the chip where it is painted.
    const ModuleDataMasterListDelegate delegate(const_cast<QWidget *>(context), margin);
    return delegate.chipAt(rect, index, pos);
}

QSize ModuleDataMasterListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // No width of its own: the row takes the list's width.
    Q_UNUSED(option);
    // The trailing slot counts with the chevron's size even when a check box or nothing is drawn
    // there, as geometry() assumes too.
    return {0, ModuleListCardLayout::rowHeight(m_margin, contentHeight(index), ModuleListCardLayout::chevronSize)};
}

// Measures everything a row shows, from the top down, with `bottom` marking where the last part
// ended. It is computed afresh on each call, so it always reflects the current data, fonts and row
// size. A new part has to be added here, in masterListContentHeight and in paint().
ModuleDataMasterListDelegate::Geometry ModuleDataMasterListDelegate::geometry(const QRect &row,
                                                                              const QModelIndex &index) const
{
    const QWidget *context = m_context.data();
    const QSize chevron(ModuleListCardLayout::chevronSize, ModuleListCardLayout::chevronSize);
    Geometry g;
    g.layout = ModuleListCardLayout::compute(row, m_margin, chevron, contentHeight(index));
    const QRectF &content = g.layout.content;
    const int width = int(content.width());

    const KorvanTextStyle titleStyle = KorvanTheme::cardTitleStyle(context);
    g.titleHeight = lineHeight(titleStyle, context);
    if (!index.data(TitleMetaRole).toString().isEmpty())
        g.titleHeight = std::max(g.titleHeight, lineHeight(KorvanTheme::cardMetaStyle(context), context));
    double bottom = content.top() + g.titleHeight;

    const QStringList below = index.data(BelowTitleRole).toStringList();
    // Without a shared trailing text the lines have the full content width.
    g.belowWidth = width;
    if (!below.isEmpty()) {
        g.belowTop = bottom + ModuleListCardLayout::belowTitleGap;
        g.belowLine = lineHeight(KorvanTheme::cardSubtitleStyle(context), context);
        const QString trailing = index.data(BelowTitleTrailingRole).toString();
        if (!trailing.isEmpty()) {
            // At most 40 % of the row; the lines take what is left.
            const int natural = QFontMetrics(titleStyle.withWeight(800).font(context)).horizontalAdvance(trailing);
            // In a 300 px row the text gets at most 120. If it would need 150 it is cut to 120,
            // and the lines keep 180 less titleMetaGap.
            const int trailingWidth = std::min(natural, width * 2 / 5);
            g.belowWidth = std::max(0, width - trailingWidth - titleMetaGap);
            // The rectangle spans all lines below the title, so the text is centred against the
            // whole block.
            g.belowTrailing = QRectF(content.left() + width - trailingWidth, g.belowTop, trailingWidth,
                                     g.belowLine * below.size());
        }
        const QVariantList lineTrailing = index.data(BelowTitleLineTrailingRole).toList();
        for (int i = 0; i < below.size(); ++i) {
            // The list of line ends may be shorter than the list of lines; a missing entry acts as
            // an empty one.
            const QVariantMap end = i < lineTrailing.size() ? lineTrailing.at(i).toMap() : QVariantMap();
            const QString endText = end.value(QStringLiteral("text")).toString();
            LineEnd lineEnd;
            lineEnd.lineWidth = g.belowWidth;
            if (!endText.isEmpty()) {
                // At most 45 % of the line; its text takes what is left.
                const int natural = QFontMetrics(lineEndStyle(end).font(context)).horizontalAdvance(endText);
                // Measured on the width already reduced by the shared trailing text, so a line's
                // end sits to the left of that text. With 200 px left the cap is 90.
                const int endWidth = std::min(natural, g.belowWidth * 9 / 20);
                lineEnd.lineWidth = std::max(0, g.belowWidth - endWidth - titleMetaGap);
                lineEnd.rect = QRectF(content.left() + g.belowWidth - endWidth, g.belowTop + i * g.belowLine, endWidth,
                                      g.belowLine);
            }
            // Appended for lines without an end as well, so that paint() can use the line's number
            // as the index.
            g.lineEnds.append(lineEnd);
        }
        bottom = g.belowTop + g.belowLine * below.size();
    }

    const QVariantList chips = index.data(ChipsRole).toList();
    if (!chips.isEmpty()) {
        g.chipsClip = QRectF(content.left(), bottom + chipsGap, width, chipHeight);
        QStringList labels;
        for (const QVariant &entry : chips)
            labels.append(entry.toMap().value(QStringLiteral("label")).toString());
        // A narrow row can yield fewer slots than there are chips. The missing ones are at the
        // end, so the position in `g.chips` still equals the position in ChipsRole.
        for (const ModuleListCardPaint::MicroChipSlot &slot :
             ModuleListCardPaint::microChipRow(QFontMetrics(chipLabelStyle().font(context)), labels, g.chipsClip.left(),
                                               g.chipsClip.top(), width, chipHeight, chipsGap)) {
            g.chips.append(slot.pill);
            g.chipLabels.append(slot.label);
        }
    }

    // The meta text keeps its width (at most half the row) and the title
    // takes what is left; a kept end of the title is cut last.
    g.titleWidth = width;
    const QString meta = index.data(TitleMetaRole).toString();
    if (!meta.isEmpty()) {
        const QFontMetrics metrics(KorvanTheme::cardMetaStyle(context).font(context));
        const int natural = metrics.horizontalAdvance(meta);
        // In a 300 px row the meta text gets at most 150, and the title receives the remainder
        // less titleMetaGap.
        const int metaWidth = std::min(natural, width / 2);
        g.titleWidth = std::max(0, width - metaWidth - titleMetaGap);
        g.metaRect = QRectF(content.left() + width - metaWidth, content.top(), metaWidth, g.titleHeight);
        // Cut only what does not fit (eliding a text that fits can still cut it by a pixel).
        g.meta = natural <= metaWidth ? meta : metrics.elidedText(meta, Qt::ElideRight, metaWidth);
    }
    const QFontMetrics titleMetrics(titleStyle.font(context));
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString kept = index.data(TitleKeptEndRole).toString();
    g.title = titleMetrics.elidedText(title, Qt::ElideRight, g.titleWidth);
    // The kept end matters only when the title was cut and really ends with it. For "Long project
    // name (3)" with "(3)" kept, the front part is shortened and "(3)" follows the ellipsis. If
    // the kept end alone is too wide, the ordinary cut stays.
    if (g.title != title && !kept.isEmpty() && title.endsWith(kept)) {
        const int keptWidth = titleMetrics.horizontalAdvance(kept);
        if (keptWidth <= g.titleWidth) {
            const QString head = titleMetrics.elidedText(title.chopped(kept.size()), Qt::ElideRight,
                                                         g.titleWidth - keptWidth);
            g.title = head + kept;
        }
    }
    return g;
}

KorvanTextStyle ModuleDataMasterListDelegate::lineEndStyle(const QVariantMap &end) const
{
    // Measuring in geometry() and drawing in paint() both ask for the style here, since the
    // heavier weight makes the same text wider.
    return end.value(QStringLiteral("strong")).toBool() ? KorvanTheme::cardTitleStyle(m_context.data()).withWeight(800)
                                                         : KorvanTheme::cardMetaStyle(m_context.data());
}

KorvanTextStyle ModuleDataMasterListDelegate::chipLabelStyle() const
{
    // The chip widths are computed with this font, so paint() has to select it before the labels
    // are drawn.
    return KorvanTheme::cardMetaStyle(m_context.data()).withWeight(700);
}

void ModuleDataMasterListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const QWidget *context = m_context.data();
    const KorvanThemeData theme = KorvanTheme::of(context);
    // The rectangles and the shortened title, meta and chip texts come ready from geometry(); the
    // line texts and trailing texts are cut below, while drawing.
    const Geometry g = geometry(option.rect, index);
    const ModuleListCardLayout &layout = g.layout;

    painter->save();
    // Order matters from here on: fill, then hover or press tint, then the content, and the border
    // at the very end.
    ModuleListCardPaint::paintCardFill(painter, layout.card, theme);
    ModuleListCardPaint::paintInk(painter, layout.card, theme, option.state & QStyle::State_MouseOver,
                                  option.state & QStyle::State_Sunken);
    const QString leadingIcon = index.data(LeadingIconRole).toString();
    // An icon given by the row itself takes precedence over the one that belongs to its module.
    if (leadingIcon.isEmpty())
        ModuleListCardPaint::paintLeadingTile(painter, layout.leading, theme, index.data(ModuleIdRole).toString());
    else
        ModuleListCardPaint::paintLeadingTileIcon(painter, layout.leading, theme, leadingIcon);

    const KorvanTextStyle titleStyle = KorvanTheme::cardTitleStyle(context);
    const KorvanTextStyle belowStyle = KorvanTheme::cardSubtitleStyle(context);
    const int width = int(layout.content.width());
    if (!g.meta.isEmpty()) {
        const KorvanTextStyle metaStyle = KorvanTheme::cardMetaStyle(context);
        painter->setFont(metaStyle.font(context));
        // A text style may leave its colour unset; the theme's colour for that kind of text then
        // steps in.
        painter->setPen(metaStyle.color.isValid() ? metaStyle.color : theme.scheme.onSurfaceVariant);
        painter->drawText(g.metaRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, g.meta);
    }
    painter->setFont(titleStyle.font(context));
    painter->setPen(titleStyle.color.isValid() ? titleStyle.color : theme.scheme.onSurface);
    painter->drawText(QRectF(layout.content.left(), layout.content.top(), g.titleWidth, g.titleHeight),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.title);
    const QStringList below = index.data(BelowTitleRole).toStringList();
    if (!below.isEmpty()) {
        const QString trailing = index.data(BelowTitleTrailingRole).toString();
        if (!trailing.isEmpty()) {
            painter->setFont(titleStyle.withWeight(800).font(context));
            const int trailingWidth = int(g.belowTrailing.width());
            // Text is shortened only when it is really too wide, because eliding a text that just
            // fits can still cut it.
            const bool fits = painter->fontMetrics().horizontalAdvance(trailing) <= trailingWidth;
            painter->setPen(theme.scheme.onSurface);
            painter->drawText(g.belowTrailing, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                              fits ? trailing : painter->fontMetrics().elidedText(trailing, Qt::ElideRight, trailingWidth));
        }
        // Set after the shared trailing text, which uses the bold title font. The loop below both
        // measures and draws its lines with the painter's current font.
        painter->setFont(belowStyle.font(context));
        painter->setPen(belowStyle.color.isValid() ? belowStyle.color : theme.scheme.onSurfaceVariant);
        const QVariantList lineTrailing = index.data(BelowTitleLineTrailingRole).toList();
        for (int i = 0; i < below.size(); ++i) {
            const LineEnd &end = g.lineEnds.at(i);
            const double top = g.belowTop + i * g.belowLine;
            if (!end.rect.isEmpty()) {
                // A non-empty rectangle exists only where geometry() found text in this same
                // entry, so the index is within the list.
                const QVariantMap data = lineTrailing.at(i).toMap();
                const QString endText = data.value(QStringLiteral("text")).toString();
                const bool strong = data.value(QStringLiteral("strong")).toBool();
                // The line's own text is drawn after its end and needs the subtitle font and
                // colour back.
                painter->save();
                painter->setFont(lineEndStyle(data).font(context));
                const int endWidth = int(end.rect.width());
                const bool fits = painter->fontMetrics().horizontalAdvance(endText) <= endWidth;
                const QColor color = data.value(QStringLiteral("color")).value<QColor>();
                // The entry's own colour comes first; without one, a strong end is drawn like the
                // title and a plain one in the quieter tone.
                painter->setPen(color.isValid() ? color
                                                : (strong ? theme.scheme.onSurface : theme.scheme.onSurfaceVariant));
                painter->drawText(end.rect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                                  fits ? endText : painter->fontMetrics().elidedText(endText, Qt::ElideRight, endWidth));
                painter->restore();
            }
            painter->drawText(QRectF(layout.content.left(), top, end.lineWidth, g.belowLine),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              painter->fontMetrics().elidedText(below.at(i), Qt::ElideRight, end.lineWidth));
        }
    }
    const QVariantList chips = index.data(ChipsRole).toList();
    if (!chips.isEmpty()) {
        painter->setFont(chipLabelStyle().font(context));
        painter->save();
        // The clip ends with the restore below, so the note and the trailing mark are not limited
        // to the chip row.
        painter->setClipRect(g.chipsClip);
        for (int i = 0; i < g.chips.size(); ++i) {
            const QVariantMap chip = chips.at(i).toMap();
            const QColor color = chip.value(QStringLiteral("color")).value<QColor>();
            ModuleListCardPaint::paintMicroChip(painter, g.chips.at(i), color, chip.value(QStringLiteral("icon")).toString(),
                                                g.chipLabels.at(i), ModuleListCardPaint::microChipLabelColor(theme, color));
        }
        painter->restore();
    }
    const QString note = index.data(NoteRole).toString();
    if (!note.isEmpty()) {
        const KorvanTextStyle noteStyle = KorvanTheme::cardSubtitleStyle(context);
        painter->setFont(noteStyle.font(context));
        painter->setPen(theme.scheme.error);
        const QFontMetrics metrics = painter->fontMetrics();
        // The note ends the content.
        const int height = noteHeight(note, context);
        // The box is measured up from the bottom of the content, which works because the note is
        // the last part that masterListContentHeight adds.
        const QRectF box(layout.content.left(), layout.content.bottom() - height, width, height);
        // Two lines at most: whatever the second cannot hold ends in an ellipsis.
        QString shown = note;
        // The tall test rectangle lets the text wrap freely at the row's width. A note that fits
        // the reserved lines is drawn unchanged and wraps by itself.
        if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, note).height() > box.height()) {
            // The first line ends at the last word break that fits, else at the last character that does.
            int breakAt = 0;
            // Tries one space after another and keeps the last one whose preceding text still
            // fits. A leading space is no break, as the loop ends at index 0, and -1 means no
            // space is left.
            for (int i = int(note.indexOf(QLatin1Char(' '))); i > 0; i = int(note.indexOf(QLatin1Char(' '), i + 1))) {
                if (metrics.horizontalAdvance(note.left(i)) > width)
                    break;
                breakAt = i;
            }
            // The first word alone is wider than the row, or there is no space at all, so the line
            // is filled one character at a time.
            if (breakAt == 0)
                while (breakAt < note.size() && metrics.horizontalAdvance(note.left(breakAt + 1)) <= width)
                    ++breakAt;
            // The explicit line break fixes where the first line ends. Trimming removes the space
            // at the break, and eliding keeps the rest on a single line.
            shown = note.left(breakAt) + QLatin1Char('\n')
                + metrics.elidedText(note.mid(breakAt).trimmed(), Qt::ElideRight, width);
        }
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shown);
    }
    const QVariant check = index.data(TrailingCheckRole);
    // A valid check value replaces the chevron, whatever NoTrailingRole says. The slot keeps its
    // width in each case, so the text does not move between rows with and without a mark.
    if (check.isValid()) {
        const QVariant enabled = index.data(TrailingCheckEnabledRole);
        // A row that says nothing about enabling counts as enabled.
        ModuleListCardPaint::paintCheck(painter, layout.trailing, theme, check.toInt() == Qt::Checked,
                                        !enabled.isValid() || enabled.toBool());
    } else if (!index.data(NoTrailingRole).toBool()) {
        ModuleListCardPaint::paintChevron(painter, layout.trailing, theme);
    }
    // Drawn last so that nothing in the card covers the line, the role the overlay has for the
    // widget cards.
    ModuleListCardPaint::paintCardBorder(painter, layout.card, theme);
    painter->restore();
}

QString ModuleDataMasterListDelegate::shownTitle(const QRect &row, const QModelIndex &index) const
{
    return geometry(row, index).title;
}

// The texts are those drawn after shortening: a chip reduced to its icon has an empty one, and
// chips left out for lack of room are absent.
QList<std::pair<QRectF, QString>> ModuleDataMasterListDelegate::shownChips(const QRect &row,
                                                                          const QModelIndex &index) const
{
    const Geometry g = geometry(row, index);
    QList<std::pair<QRectF, QString>> out;
    for (int i = 0; i < g.chips.size(); ++i)
        out.append({g.chips.at(i), g.chipLabels.at(i)});
    return out;
}

bool ModuleDataMasterListDelegate::trailingAt(const QRect &row, const QModelIndex &index, const QPointF &pos) const
{
    // The tap target reaches a little past the drawn box.
    return geometry(row, index).layout.trailing.adjusted(-10, -10, 10, 10).contains(pos);
}

bool ModuleDataMasterListDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString tip = partTooltipAt(option.rect, index, event->pos());
        // An empty answer, from a part without a tooltip or a spot between parts, falls through to
        // the base class and the item's own tooltip.
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QString ModuleDataMasterListDelegate::partTooltipAt(const QRect &row, const QModelIndex &index, const QPoint &pos) const
{
    const Geometry g = geometry(row, index);
    const QVariantList ends = index.data(BelowTitleLineTrailingRole).toList();
    // Line ends are looked at before chips. The second bound is needed because a line may have no
    // entry in the list of ends, although it has a place in `lineEnds`.
    for (int i = 0; i < g.lineEnds.size() && i < ends.size(); ++i)
        if (g.lineEnds.at(i).rect.contains(pos))
            return ends.at(i).toMap().value(QStringLiteral("tooltip")).toString();
    const QVariantList chips = index.data(ChipsRole).toList();
    for (int i = 0; i < g.chips.size() && i < chips.size(); ++i)
        if (g.chips.at(i).contains(pos) && g.chipsClip.contains(pos))
            return chips.at(i).toMap().value(QStringLiteral("tooltip")).toString();
    return {};
}

std::optional<int> ModuleDataMasterListDelegate::chipAt(const QRect &row, const QModelIndex &index,
                                                       const QPointF &pos) const
{
    const Geometry g = geometry(row, index);
    // The answer is an index into ChipsRole. Chips dropped from a narrow row have no rectangle and
    // cannot be hit.
    for (int i = 0; i < g.chips.size(); ++i)
        if (g.chips.at(i).contains(pos) && g.chipsClip.contains(pos))
            return i;
    return std::nullopt;
}

// ---- ModuleLeadingAvatar

ModuleLeadingAvatar::ModuleLeadingAvatar(const QString &icon, std::function<void()> onTap,
                                         std::optional<QColor> outlineColor, const QString &tooltip, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
    , m_outline(outlineColor)
{
    // Matches the radius of 20 that paintLeadingAvatar draws with and the release test below.
    setFixedSize(40, 40);
    const QString trimmed = tooltip.trimmed();
    if (!trimmed.isEmpty())
        setToolTip(trimmed);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void ModuleLeadingAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Without a callback the avatar is only a picture and shows neither hover nor press. While it
    // is pressed the hover flag is off, so one state applies at a time.
    ModuleListCardPaint::paintLeadingAvatar(&painter, QRectF(rect()), KorvanTheme::of(this).scheme, m_icon, m_outline,
                                            m_onTap && underMouse() && !m_pressed, m_onTap && m_pressed);
}

void ModuleLeadingAvatar::mousePressEvent(QMouseEvent *event)
{
    // Events the avatar has no use for go to the base class, which ignores them, so a card around
    // it can still react. A press it does handle stops here and does not also reach that card.
    if (!m_onTap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void ModuleLeadingAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    const QPointF offset = event->position() - QRectF(rect()).center();
    // Only the disc counts, not the square widget. A release at 2, 2 is about 25 px from the
    // centre at 20, 20 and does nothing.
    if (std::hypot(offset.x(), offset.y()) <= 20)
        m_onTap();
}

// ---- KorvanListViews

ModuleListCard *KorvanListViews::moduleListCard(QWidget *parent, QWidget *child, const QMargins &margin)
{
    return new ModuleListCard(child, margin, parent);
}

ModuleDataMasterListCard *KorvanListViews::moduleDataMasterListCard(QWidget *parent, const QString &moduleId,
                                                                    std::function<void()> onTap, QWidget *title,
                                                                    const QList<QWidget *> &belowTitle,
                                                                    const QMargins &margin, QWidget *trailing)
{
    return new ModuleDataMasterListCard(moduleId, std::move(onTap), title, belowTitle, margin, trailing, parent);
}

QWidget *KorvanListViews::moduleListItemLeadingForModule(QWidget *parent, const QString &moduleId)
{
    return new LeadingTile(moduleId, parent);
}

ModuleLeadingAvatar *KorvanListViews::moduleLeadingAvatar(QWidget *parent, const QString &icon,
                                                          std::function<void()> onTap,
                                                          std::optional<QColor> outlineColor, const QString &tooltip)
{
    return new ModuleLeadingAvatar(icon, std::move(onTap), outlineColor, tooltip, parent);
}

ModuleLeadingAvatar *KorvanListViews::moduleLeadingAvatarForModule(QWidget *parent, const QString &moduleId)
{
    return moduleLeadingAvatar(parent, KorvanTheme::moduleIconOutlined(moduleId));
}

QWidget *KorvanListViews::moduleTrailingChevron(QWidget *parent)
{
    return new TrailingChevron(parent);
}

QListView *KorvanListViews::moduleRecordCards(const QString &objectName, QAbstractItemModel *model, int cardColumn)
{
    // The list has no parent yet and belongs to the caller until it gets one.
    auto *cards = new QListView;
    cards->setObjectName(objectName);
    cards->setModel(model);
    // The delegate reads all its roles from this column of the model.
    cards->setModelColumn(cardColumn);
    // A view does not take ownership of its delegate, so the list is passed as its parent too.
    // Margins of 2 above and below leave 4 px between neighbouring cards.
    cards->setItemDelegate(new ModuleDataMasterListDelegate(cards, QMargins(16, 2, 16, 2), cards));
    cards->setFrameShape(QFrame::NoFrame);
    cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view then assumes one size for all rows instead of asking for each. A row's height
    // depends on which roles are filled, so the rows of one model should fill the same parts.
    cards->setUniformItemSizes(true);
    cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cards->setContentsMargins(0, 8, 0, 80);
    // The selector names this one list, so its style does not spread to child widgets. It needs
    // the object name set above.
    cards->setStyleSheet(QStringLiteral("QListView#%1 { background: transparent; }").arg(objectName));
    return cards;
}
