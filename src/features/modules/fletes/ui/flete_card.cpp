/*
 * Draws a freight rate as a card in a list and shows a tooltip over its rate-type chip.
 * FleteCardTexts::of first turns a rate into finished texts, which the delegate fetches through
 * m_cardAt for the row at hand. geometry() then measures these texts and places the parts of the
 * card. sizeHint, paint and helpEvent all call it anew, so row height, drawing and tooltip area
 * follow the same rules and no stored layout can go stale.
 */
#include "features/modules/fletes/ui/flete_card.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_list_card.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

// Horizontal space between the left column (route and place) and the right one (amount and chip).
constexpr int kColumnsGap = 12;
constexpr int kAboveColumns = 6;
constexpr int kBelowRoute = 2;
constexpr int kBelowAmount = 4;
// The content starts this much further left than the shared layout puts it, and is wider by the
// same amount.
constexpr int kContentShift = 4;
// The compact status chip's measures.
constexpr int kChipPadH = 6;
constexpr int kChipPadV = 4;
constexpr int kChipIcon = 12;
constexpr int kChipGap = 4;
constexpr double kChipRadius = 6;

// The larger of the font's own height and the style's line height, rounded up: 17 and 19.2 give
// 20. This keeps tall glyphs from being cut when the style asks for tight lines.
int lineHeightOf(const KorvanTextStyle &style, const QWidget *context)
{
    return std::max(QFontMetrics(style.font(context)).height(), int(std::ceil(style.lineHeight())));
}

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Parts are trimmed and blank ones skipped with their separator: "A", " ", "C" gives "A · C".
QString joinParts(std::initializer_list<std::optional<QString>> parts)
{
    QStringList kept;
    for (const std::optional<QString> &part : parts) {
        const QString t = trimmedOrEmpty(part);
        if (!t.isEmpty())
            kept << t;
    }
    return kept.join(QStringLiteral(" · "));
}

// The text cut into at most `maxLines` lines of `width`, the last one elided
// when text remains.
QStringList wrapped(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Lets a word longer than the line break inside itself instead of running out of the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, as it decides how many characters
        // the line holds.
        line.setLineWidth(width);
        // With maxLines 2, the first line is stored as wrapped and the second takes all the
        // remaining text, so nothing is dropped without an ellipsis.
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, elided.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // There is at least one entry, so the route keeps the height of one line even without text.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Horizontally 6 + 12 + 4 + label + 6, so 28 plus the label's width. Vertically 8 plus the taller
// of icon and font: a 15 px font gives 23. The colour does not affect the measure, hence the empty
// one.
QSizeF chipSize(const FleteTarifaChip &chip, const QWidget *context)
{
    const QFontMetricsF fm(korvanChipLabelStyle(QColor()).font(context));
    return {kChipPadH * 2 + kChipIcon + kChipGap + fm.horizontalAdvance(chip.label),
            kChipPadV * 2 + std::max<qreal>(kChipIcon, fm.height())};
}

} // namespace

// Unknown codes share the chip of "otro". Only the fixed tone carries a colour; the others leave
// it unset, and color() takes theirs from the theme.
FleteTarifaChip FleteTarifaChip::of(const QString &tipo)
{
    if (tipo == QLatin1String("viaje"))
        return {QStringLiteral("Viaje"), QStringLiteral("local_shipping_outlined"), Tone::fixed, QColor(0x14, 0xB8, 0xA6)};
    if (tipo == QLatin1String("tonelada"))
        return {QStringLiteral("Tonelada"), QStringLiteral("scale_outlined"), Tone::fixed, QColor(0xD9, 0x77, 0x06)};
    if (tipo == QLatin1String("hora"))
        return {QStringLiteral("Hora"), QStringLiteral("schedule_outlined"), Tone::primary, {}};
    if (tipo == QLatin1String("bolsa"))
        return {QStringLiteral("Bolsa"), QStringLiteral("shopping_bag_outlined"), Tone::fixed, QColor(0x8B, 0x5C, 0xF6)};
    return {QStringLiteral("Otro"), QStringLiteral("more_horiz_rounded"), Tone::outline, {}};
}

// Resolved at paint time from the theme passed in, so primary and outline chips follow a theme
// change without new card texts.
QColor FleteTarifaChip::color(const KorvanThemeData &theme) const
{
    switch (tone) {
    case Tone::primary:
        return theme.scheme.primary;
    case Tone::outline:
        return theme.scheme.outline;
    case Tone::fixed:
        break;
    }
    return fixed;
}

FleteCardTexts FleteCardTexts::of(const Flete &f, const QHash<qint64, QString> &clientes)
{
    FleteCardTexts card;
    if (!f.idCliente)
        card.cliente = QStringLiteral("Sin cliente asignado");
    else if (const auto it = clientes.constFind(*f.idCliente); it != clientes.cend())
        card.cliente = *it;
    else
        card.cliente = QStringLiteral("Cliente #%1").arg(*f.idCliente);

    const QString origen = joinParts({f.origenDepartamento, f.origenProvincia, f.origenDistrito});
    const QString destino = joinParts({f.destinoDepartamento, f.destinoProvincia, f.destinoDistrito});
    // The lone dash is used only when neither end has any part.
    card.ruta = origen.isEmpty() && destino.isEmpty() ? QStringLiteral("—") : origen + QStringLiteral(" → ") + destino;

    const QString lugarOrigen = trimmedOrEmpty(f.origenLugar ? f.origenLugar : f.lugarOrigenDetalle);
    const QString lugarDestino = trimmedOrEmpty(f.destinoLugar ? f.destinoLugar : f.lugarDestinoDetalle);
    const QString dash = QStringLiteral("—");
    // Unlike the route, each end gets its own dash: no origin and destination "B" reads "— → B".
    card.lugar = (lugarOrigen.isEmpty() ? dash : lugarOrigen) + QStringLiteral(" → ")
        + (lugarDestino.isEmpty() ? dash : lugarDestino);

    // A blank currency is formatted as PEN; any other is passed on as it stands.
    const QString moneda = f.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : f.moneda;
    card.monto = formatAppCurrency(f.montoBase, moneda);
    card.chip = FleteTarifaChip::of(f.tipoTarifa);
    return card;
}

FleteCardDelegate::FleteCardDelegate(QListView *list, CardAt cardAt, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_list(list)
    , m_cardAt(std::move(cardAt))
    , m_margin(ModuleListCardLayout::defaultMargin())
{
}

int FleteCardDelegate::routeLineLimit() const
{
    // The limit affects the row's height, as geometry() counts the wrapped lines.
    return KorvanTheme::shortestSideAtLeast(m_list.data(), 600) ? 4 : 2;
}

// Lays the card out in two passes: the first finds the width, which fixes the route's lines and
// thus the height, and the second places everything for that height. With lines of 20 (title) and
// 18 (subtitle), a route of 2 lines and a chip 23 high, the left column is 36 + 2 + 18 = 56, the
// right one 20 + 4 + 23 = 47, and the content 20 + 6 + 56 = 82.
FleteCardDelegate::Geometry FleteCardDelegate::geometry(const QRect &row, const FleteCardTexts &card) const
{
    const QWidget *context = m_list.data();
    const KorvanTextStyle title = KorvanTheme::cardTitleStyle(context);
    const KorvanTextStyle subtitle = KorvanTheme::cardSubtitleStyle(context);
    const int titleHeight = lineHeightOf(title, context);
    const int subtitleHeight = lineHeightOf(subtitle, context);
    const QSizeF chip = chipSize(card.chip, context);
    // Whole pixels and a little room, so the amount is never cut by rounding.
    const qreal amountWidth = std::ceil(QFontMetricsF(title.font(context)).horizontalAdvance(card.monto)) + 2;
    const qreal rightWidth = std::max(amountWidth, chip.width());
    const qreal rightHeight = titleHeight + kBelowAmount + chip.height();

    // The content's width does not depend on its height: lay out the route first.
    const QSize chevron(ModuleListCardLayout::chevronSize, ModuleListCardLayout::chevronSize);
    const ModuleListCardLayout probe = ModuleListCardLayout::compute(row, m_margin, chevron, 0);
    const qreal contentWidth = probe.content.width() + kContentShift;
    // A probe width of 300 and a right column of 90 leave 304 - 90 - 12 = 202. The minimum of 1
    // keeps the wrapping width positive in a very narrow list.
    const qreal leftWidth = std::max<qreal>(contentWidth - rightWidth - kColumnsGap, 1);
    Geometry g;
    g.rutaLines = wrapped(card.ruta, subtitle.font(context), leftWidth, routeLineLimit());
    const qreal leftHeight = g.rutaLines.size() * subtitleHeight + kBelowRoute + subtitleHeight;
    const int contentHeight = int(std::ceil(titleHeight + kAboveColumns + std::max(leftHeight, rightHeight)));
    g.contentHeight = contentHeight;

    const ModuleListCardLayout layout = ModuleListCardLayout::compute(row, m_margin, chevron, contentHeight);
    g.card = layout.card;
    g.leading = layout.leading;
    g.trailing = layout.trailing;
    // Only the left edge moves, so the width equals the contentWidth that the route was wrapped
    // for.
    const QRectF content = layout.content.adjusted(-kContentShift, 0, 0, 0);
    g.cliente = QRectF(content.left(), content.top(), content.width(), titleHeight);
    const qreal columnsTop = g.cliente.bottom() + kAboveColumns;
    g.ruta = QRectF(content.left(), columnsTop, leftWidth, g.rutaLines.size() * subtitleHeight);
    g.lugar = QRectF(content.left(), g.ruta.bottom() + kBelowRoute, leftWidth, subtitleHeight);
    g.montoText = QRectF(content.right() - rightWidth, columnsTop, rightWidth, titleHeight);
    // The chip ends flush with the amount's right edge, even when it is the narrower of the two.
    g.chip = QRectF(QPointF(content.right() - chip.width(), g.montoText.bottom() + kBelowAmount), chip);
    return g;
}

QSize FleteCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::optional<FleteCardTexts> card = m_cardAt ? m_cardAt(index) : std::nullopt;
    if (!card)
        return QStyledItemDelegate::sizeHint(option, index);
    // The row takes the list's width.
    const int width = m_list ? m_list->viewport()->width() : option.rect.width();
    // The row has no height yet; only contentHeight is read, which depends on the width and the
    // texts.
    const Geometry g = geometry(QRect(0, 0, std::max(width, 1), 0), *card);
    return {0, ModuleListCardLayout::rowHeight(m_margin, g.contentHeight, ModuleListCardLayout::chevronSize)};
}

void FleteCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::optional<FleteCardTexts> card = m_cardAt ? m_cardAt(index) : std::nullopt;
    if (!card)
        return;
    const QWidget *context = m_list.data();
    const KorvanThemeData theme = KorvanTheme::of(context);
    // Wraps the route again for the width of option.rect. The height from sizeHint is sure to fit
    // only if the width measured there was the same.
    const Geometry g = geometry(option.rect, *card);
    const KorvanTextStyle title = KorvanTheme::cardTitleStyle(context);
    const KorvanTextStyle subtitle = KorvanTheme::cardSubtitleStyle(context);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The order is the stacking order: the fill lies under the ink, texts and chip, and the border
    // is drawn last so that nothing covers its edge.
    ModuleListCardPaint::paintCardFill(painter, g.card, theme);
    ModuleListCardPaint::paintInk(painter, g.card, theme, option.state & QStyle::State_MouseOver,
                                  option.state & QStyle::State_Sunken);
    ModuleListCardPaint::paintLeadingTile(painter, g.leading, theme, QStringLiteral("maes_fletes"));

    const QColor titleColor = title.color.isValid() ? title.color : theme.scheme.onSurface;
    const QColor subtitleColor = subtitle.color.isValid() ? subtitle.color : theme.scheme.onSurfaceVariant;
    // Elides with the painter's current font, so setFont must come before each use with a new
    // style.
    const auto oneLine = [painter](const QRectF &rect, const QString &text, Qt::Alignment align) {
        painter->drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, int(rect.width())));
    };
    painter->setFont(title.font(context));
    painter->setPen(titleColor);
    oneLine(g.cliente, card->cliente, Qt::AlignLeft);
    // Not elided, because geometry() made the column at least as wide as the amount.
    painter->drawText(g.montoText, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, card->monto);

    painter->setFont(subtitle.font(context));
    painter->setPen(subtitleColor);
    // Recovers the height of one line from the block: 36 for 2 lines gives 18.
    const qreal lineHeight = g.rutaLines.isEmpty() ? 0 : g.ruta.height() / g.rutaLines.size();
    for (qsizetype i = 0; i < g.rutaLines.size(); ++i)
        oneLine(QRectF(g.ruta.left(), g.ruta.top() + i * lineHeight, g.ruta.width(), lineHeight), g.rutaLines.at(i),
                Qt::AlignLeft);
    oneLine(g.lugar, card->lugar, Qt::AlignLeft);

    // The rate-type chip.
    const QColor chipColor = card->chip.color(theme);
    const KorvanStatusChipColors colors = KorvanPanels::compactStatusChipColors(context, chipColor);
    painter->setPen(QPen(colors.border, 1));
    painter->setBrush(colors.fill);
    // Moved in by half a pixel so that the 1 px border, centred on the path, stays inside the
    // chip's rectangle.
    painter->drawRoundedRect(g.chip.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
    const QRectF icon(g.chip.left() + kChipPadH, g.chip.center().y() - kChipIcon / 2.0, kChipIcon, kChipIcon);
    MaterialIcons::paint(painter, icon, card->chip.icon, chipColor);
    const KorvanTextStyle chipLabel = korvanChipLabelStyle(colors.text);
    painter->setFont(chipLabel.font(context));
    painter->setPen(colors.text);
    // The space left is the label's width plus the right padding of 6, which absorbs small
    // rounding differences.
    painter->drawText(QRectF(icon.right() + kChipGap, g.chip.top(), g.chip.right() - icon.right() - kChipGap, g.chip.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, card->chip.label);

    ModuleListCardPaint::paintChevron(painter, g.trailing, theme);
    ModuleListCardPaint::paintCardBorder(painter, g.card, theme);
    // Restores the font, pen, brush and render hint, since the view uses the same painter for the
    // next rows.
    painter->restore();
}

bool FleteCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    const std::optional<FleteCardTexts> card = m_cardAt ? m_cardAt(index) : std::nullopt;
    // The card is tested first because it is dereferenced further on, and the layout is computed
    // only for tooltip events. Anywhere outside the chip the base class handles the event.
    if (card && event->type() == QEvent::ToolTip && geometry(option.rect, *card).chip.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), card->chip.tooltip(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
