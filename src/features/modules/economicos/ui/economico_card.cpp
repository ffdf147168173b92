/*
 * Lays out and paints one catalogue card for both the list's rows and a standalone widget: tile,
 * clamped title, wrapping labels, optional second line and chevron. Height and painting both go
 * through measure(), so a row has to get the height computed from the same content, width and
 * margin, or its text will not fit the place painted for it. The widget adds hover, press and
 * chevron state and repaints when one changes. The delegate holds no such state: it derives the
 * content from the model index each time and takes hover and press from the style option.
 */
#include "features/modules/economicos/ui/economico_card.h"

#include "features/modules/economicos/ui/economico_clasificacion.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/clamped_text.h"
#include "widgets/module_list_card.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Pixels between two chips of a row; kChipRowGap separates the rows, and kChipPad is added both
// above and below a chip's text.
constexpr int kChipGap = 6;
constexpr int kChipRowGap = 4;
constexpr int kChipPad = 4;
constexpr int kSecondLineGap = 4;
constexpr const char *kModuleId = "maes_economicos";

// Used for measuring in chipRects() and for drawing in paint(). The two must agree, or the
// rectangles no longer fit the text drawn in them.
KorvanTextStyle chipStyle(const QWidget *context)
{
    return KorvanTheme::cardMetaStyle(context).withSize(11).withWeight(600);
}

// Takes the larger of the font's own height and the style's line height rounded up, so a tight
// style cannot cut glyphs. A font 17 px high with a line height of 19.6 gives 20.
int lineHeightOf(const KorvanTextStyle &style, const QWidget *context)
{
    return std::max(QFontMetrics(style.font(context)).height(), int(std::ceil(style.lineHeight())));
}

// The content height goes in as 0 because it is not known yet: the text can only be wrapped once
// this width is known. Only the width of the result is used.
int contentWidthFor(const QRect &row, const QMargins &margin)
{
    const QSize chevron(ModuleListCardLayout::chevronSize, ModuleListCardLayout::chevronSize);
    return int(ModuleListCardLayout::compute(row, margin, chevron, 0).content.width());
}

// The chips laid out in wrapping rows from (0, 0): one rectangle per chip.
QList<QRect> chipRects(const QWidget *context, const QList<EconomicoCardChip> &chips, int width)
{
    const QFontMetrics metrics(chipStyle(context).font(context));
    const int height = metrics.height() + 2 * kChipPad;
    QList<QRect> out;
    int x = 0;
    int y = 0;
    for (const EconomicoCardChip &chip : chips) {
        // A little slack: the painter's metrics may round differently from these.
        const int w = std::min(width, metrics.horizontalAdvance(chip.text) + 2);
        // With a width of 200 and chips of 80, 90 and 60, the first two sit at x 0 and 86; the
        // third would end at 182 + 60 = 242, so it starts a new row. Testing x > 0 keeps a chip as
        // wide as the row from leaving an empty row above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += height + kChipRowGap;
        }
        out.append(QRect(x, y, w, height));
        x += w + kChipGap;
    }
    return out;
}

// The sizes one card needs. `chips` runs parallel to the content's chips, with positions relative
// to the chip block, and `total` covers the content alone, without the card's margins.
struct Measured
{
    QStringList titleLines;
    int titleLineHeight = 0;
    QList<QRect> chips;
    int chipsHeight = 0;
    int secondHeight = 0;
    int total = 0;
};

// Adds the blocks from top to bottom, each gap only when its block exists. Two title lines of 22
// px, one chip row of 24 and a second line of 18 give 44 + belowTitleGap + 24 + 4 + 18. paint()
// walks the same blocks in the same order, so a new block or gap belongs in both.
Measured measure(const QWidget *context, const EconomicoCardContent &content, int width)
{
    Measured m;
    const KorvanTextStyle title = KorvanTheme::cardTitleStyle(context);
    m.titleLineHeight = lineHeightOf(title, context);
    m.titleLines = clampTextToLines(content.title, title.font(context), std::max(1, width), 2);
    // An empty title still takes one line, so the labels keep their place.
    if (m.titleLines.isEmpty())
        m.titleLines << QString();
    m.total = int(m.titleLines.size()) * m.titleLineHeight;
    m.chips = chipRects(context, content.chips, std::max(1, width));
    if (!m.chips.isEmpty()) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a chip at y 28 with
        // height 24 has bottom 51 and the block is 52 high. The last chip is always in the lowest
        // row.
        m.chipsHeight = m.chips.constLast().bottom() + 1;
        m.total += ModuleListCardLayout::belowTitleGap + m.chipsHeight;
    }
    if (!content.secondLine.isEmpty()) {
        m.secondHeight = lineHeightOf(KorvanTheme::cardSubtitleStyle(context), context);
        m.total += kSecondLineGap + m.secondHeight;
    }
    return m;
}

} // namespace

// The three labels come in a fixed order, and only the transaction carries a tone of its own. A
// path equal to the name is dropped, which also makes the card one line shorter.
EconomicoCardContent EconomicoCardContent::of(const Economico &e)
{
    using namespace EconomicoClasificacion;
    using Tone = EconomicoCardChip::Tone;
    EconomicoCardContent c;
    c.title = e.displayName();
    const bool ingreso = esIngreso(e);
    c.chips = {{ingreso ? QStringLiteral("Ingreso") : QStringLiteral("Gasto"), ingreso ? Tone::ingreso : Tone::gasto},
               {esEventual(e) ? QStringLiteral("Eventual") : QStringLiteral("Recurrente"), Tone::neutral},
               {ambitoEsAdministrativo(e.ambito) ? QStringLiteral("Admin") : QStringLiteral("Operación"), Tone::neutral}};
    const QString path = e.displayPath();
    if (path != c.title)
        c.secondLine = path;
    return c;
}

QColor EconomicoCardPaint::chipColor(const QWidget *context, EconomicoCardChip::Tone tone)
{
    const KorvanColorScheme scheme = KorvanTheme::of(context).scheme;
    switch (tone) {
    case EconomicoCardChip::Tone::gasto:
        return scheme.onErrorContainer;
    case EconomicoCardChip::Tone::ingreso:
        return scheme.onTertiaryContainer;
    case EconomicoCardChip::Tone::neutral:
        break;
    }
    return scheme.onSurfaceVariant;
}

// The rectangle's height of 100 has no effect on the result, since contentWidthFor() reads only a
// width from the layout.
int EconomicoCardPaint::rowHeight(const QWidget *context, const EconomicoCardContent &content, int rowWidth,
                                  const QMargins &margin)
{
    const int width = contentWidthFor(QRect(0, 0, rowWidth, 100), margin);
    return ModuleListCardLayout::rowHeight(margin, measure(context, content, width).total,
                                           ModuleListCardLayout::chevronSize);
}

// Paints from back to front: fill, hover and press ink, tile, texts, chevron, and the border last
// so that nothing covers it.
void EconomicoCardPaint::paint(QPainter *painter, const QWidget *context, const QRect &row, const QMargins &margin,
                               const EconomicoCardContent &content, bool hovered, bool pressed, qreal chevronTurn,
                               bool chevronOpenTint)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    // Measuring comes before the final layout, because the layout needs the total height to place
    // the content in the row.
    const Measured m = measure(context, content, contentWidthFor(row, margin));
    const QSize chevron(ModuleListCardLayout::chevronSize, ModuleListCardLayout::chevronSize);
    const ModuleListCardLayout layout = ModuleListCardLayout::compute(row, margin, chevron, m.total);

    painter->save();
    ModuleListCardPaint::paintCardFill(painter, layout.card, theme);
    ModuleListCardPaint::paintInk(painter, layout.card, theme, hovered, pressed);
    ModuleListCardPaint::paintLeadingTile(painter, layout.leading, theme, QString::fromLatin1(kModuleId));

    const KorvanTextStyle title = KorvanTheme::cardTitleStyle(context);
    const int width = int(layout.content.width());
    QRectF line(layout.content.left(), layout.content.top(), width, m.titleLineHeight);
    painter->setFont(title.font(context));
    painter->setPen(title.color.isValid() ? title.color : theme.scheme.onSurface);
    for (const QString &text : m.titleLines) {
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        line.translate(0, m.titleLineHeight);
    }
    // The loop leaves `line` just below the last title line: a title starting at 10 with two lines
    // of 22 px gives y = 54.
    qreal y = line.top();
    if (!m.chips.isEmpty()) {
        y += ModuleListCardLayout::belowTitleGap;
        const KorvanTextStyle chip = chipStyle(context);
        painter->setFont(chip.font(context));
        for (int i = 0; i < m.chips.size(); ++i) {
            const QRectF r = QRectF(m.chips.at(i)).translated(layout.content.left(), y);
            painter->setPen(chipColor(context, content.chips.at(i).tone));
            const QString &text = content.chips.at(i).text;
            // The text is shortened only when this painter's metrics exceed the rectangle, which
            // chipRects() made 2 px wider than the text unless the row was too narrow.
            const bool fits = painter->fontMetrics().horizontalAdvance(text) <= r.width();
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                              fits ? text : painter->fontMetrics().elidedText(text, Qt::ElideRight, int(r.width())));
        }
        y += m.chipsHeight;
    }
    if (!content.secondLine.isEmpty()) {
        y += kSecondLineGap;
        const KorvanTextStyle sub = KorvanTheme::cardSubtitleStyle(context);
        painter->setFont(sub.font(context));
        painter->setPen(sub.color.isValid() ? sub.color : theme.scheme.onSurfaceVariant);
        painter->drawText(QRectF(layout.content.left(), y, width, m.secondHeight),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(content.secondLine, Qt::ElideRight, width));
    }

    // The chevron points to the end side and turns down while open.
    const bool rtl = context && context->layoutDirection() == Qt::RightToLeft;
    const QColor tint = chevronOpenTint ? theme.scheme.accent() : theme.scheme.onSurfaceVariant;
    const QPixmap icon = MaterialIcons::icon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), tint)
                             .pixmap(chevron, context ? context->devicePixelRatioF() : 1.0);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(layout.trailing.center());
    // Qt turns clockwise for positive angles, so the right-pointing icon needs +90 degrees to
    // point down and the left-pointing one -90. A turn of 0.5 is 45 degrees.
    painter->rotate((rtl ? -90.0 : 90.0) * chevronTurn);
    // Drawn around the origin, which now lies at the centre of the trailing area, so the icon
    // turns about its own middle.
    painter->drawPixmap(QRectF(-chevron.width() / 2.0, -chevron.height() / 2.0, chevron.width(), chevron.height()),
                        icon, QRectF(icon.rect()));
    painter->resetTransform();
    ModuleListCardPaint::paintCardBorder(painter, layout.card, theme);
    painter->restore();
}

// ---- EconomicoCard

EconomicoCard::EconomicoCard(EconomicoCardContent content, std::function<void()> onTap, const QMargins &margin,
                             QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_onTap(std::move(onTap))
    , m_margin(margin)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_content.title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tells layouts to ask heightForWidth(), as the title and the chips wrap differently at each
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_turning.setDuration(220);
    m_turning.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_turning, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_turn = v.toReal();
        update();
    });
}

void EconomicoCard::setOpen(bool open, bool animate)
{
    m_open = open;
    const qreal target = open ? 1.0 : 0.0;
    // Stopped before m_turn is written, or a running animation would overwrite the value on its
    // next step.
    m_turning.stop();
    if (!animate) {
        m_turn = target;
        update();
        return;
    }
    // An animated turn runs the whole way from the opposite end: 0 to 1 when opening, 1 to 0 when
    // closing.
    m_turning.setStartValue(1.0 - target);
    m_turning.setEndValue(target);
    m_turning.start();
}

// Mouse and keyboard both end here; a card without an action ignores the tap.
void EconomicoCard::tap()
{
    if (m_onTap)
        m_onTap();
}

int EconomicoCard::heightForWidth(int width) const
{
    return EconomicoCardPaint::rowHeight(this, m_content, width, m_margin);
}

QSize EconomicoCard::sizeHint() const
{
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void EconomicoCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    EconomicoCardPaint::paint(&painter, this, rect(), m_margin, m_content, m_hovered, m_pressed, m_turn, m_open);
}

// The base handler is not called, so the press stays accepted and the matching release comes back
// to this card.
void EconomicoCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void EconomicoCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the flag is cleared. A tap needs a left press on the card and a left release
    // inside it, margins excluded, so dragging off cancels. tap() comes last, so nothing here
    // touches the card after the action has run.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().marginsRemoved(m_margin).contains(event->pos()))
        tap();
}

void EconomicoCard::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void EconomicoCard::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void EconomicoCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- EconomicoListDelegate

EconomicoListDelegate::EconomicoListDelegate(QWidget *context, EconomicoOf economicoOf, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_context(context)
    , m_economicoOf(std::move(economicoOf))
{
}

// `m_economicoOf` must be callable, but it may return null for a row without a concept; that row
// then shows its display text as a title alone.
EconomicoCardContent EconomicoListDelegate::contentOf(const QModelIndex &index) const
{
    if (const Economico *e = m_economicoOf(index))
        return EconomicoCardContent::of(*e);
    return {index.data(Qt::DisplayRole).toString(), {}, {}};
}

QSize EconomicoListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option may arrive without a width, and then the viewport's width is used, with 200 as
    // the least. Only the height of the hint carries information; its width is 0.
    int width = option.rect.width();
    if (width <= 0)
        if (auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            width = view->viewport()->width();
    return {0, EconomicoCardPaint::rowHeight(m_context.data(), contentOf(index), std::max(width, 200),
                                             ModuleListCardLayout::defaultMargin())};
}

// The chevron arguments keep their defaults, so a list row's chevron stays unturned and untinted.
void EconomicoListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    EconomicoCardPaint::paint(painter, m_context.data(), option.rect, ModuleListCardLayout::defaultMargin(),
                              contentOf(index), option.state & QStyle::State_MouseOver,
                              option.state & QStyle::State_Sunken);
}
