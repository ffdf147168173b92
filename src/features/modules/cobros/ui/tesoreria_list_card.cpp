/*
 * Measures and paints the chips and the title row of the treasury cards, and builds the row that
 * holds two chips. The tesoreria_chip functions do the chip work from a plain
 * TesoreriaChipAspecto, so a chip widget and a list that paints by itself get the same drawing.
 * The widgets fix their aspect when constructed, then hand it to tamano for the size hint and to
 * pintar for the paint event. Both steps must use the font from fuente, or the measured width no
 * longer fits the label.
 */
#include "features/modules/cobros/ui/tesoreria_list_card.h"

#include "core/formatting/app_format.h"
#include "features/modules/cobros/models/cobro.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace {

using korvan_color::argb;

// Chip geometry in pixels, shared by tamano and pintar. A value changed in just one of the two
// functions would cut the label or leave a gap.
constexpr double kLadoH = 6;
constexpr double kLadoV = 4;
constexpr double kIcono = 12;
constexpr double kHueco = 4;
constexpr double kRadio = 12;
constexpr int kEntreChips = 8;
constexpr int kEntreTituloMonto = 8;

// Takes the colour by value, so the chip's own opaque colour stays as it was for the icon and the
// text.
QColor conAlfa(QColor c, int alfa)
{
    c.setAlpha(alfa);
    return c;
}

} // namespace

QFont tesoreria_chip::fuente(const QWidget *context)
{
    KorvanTextStyle estilo;
    estilo.size = 10.5;
    estilo.weight = 600;
    estilo.letterSpacing = 0.1;
    return estilo.font(context);
}

// The height follows the taller of icon and text. A label 50 wide in a font 13 high gives 6 + 12 +
// 4 + 50 + 6 = 78 by 4 + 13 + 4 = 21.
QSizeF tesoreria_chip::tamano(const QFont &fuente, const QString &etiqueta)
{
    const QFontMetricsF fm(fuente);
    return {kLadoH + kIcono + kHueco + fm.horizontalAdvance(etiqueta) + kLadoH,
            kLadoV + std::max(kIcono, fm.height()) + kLadoV};
}

// Paints inside any box the caller gives, even one narrower than tamano asks for. The painter's
// state is saved and restored, because a list may go on painting other things with the same
// painter.
void tesoreria_chip::pintar(QPainter *p, const QRectF &caja, const TesoreriaChipAspecto &chip, const QFont &fuente)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(conAlfa(chip.color, 89), 1));
    p->setBrush(conAlfa(chip.color, 46));
    // The half-pixel inset keeps the 1 px frame inside the box: for a box from 0 to 78 the line is
    // centred on 0.5 and 77.5 and so covers 0 to 78.
    p->drawRoundedRect(caja.adjusted(0.5, 0.5, -0.5, -0.5), kRadio, kRadio);
    MaterialIcons::paint(p, QRectF(caja.left() + kLadoH, caja.center().y() - kIcono / 2, kIcono, kIcono), chip.icono,
                         chip.color);
    p->setFont(fuente);
    p->setPen(chip.color);
    // Starts after the left side, the icon and the gap, 22 px in, and stops 6 px before the right
    // edge. A 78 px box leaves 50 px, the label width that tamano counted.
    const QRectF texto = caja.adjusted(kLadoH + kIcono + kHueco, 0, -kLadoH, 0);
    // At the measured width the label fits whole; the ellipsis appears when a layout or a list
    // gives the chip less.
    p->drawText(texto, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetricsF(fuente).elidedText(chip.etiqueta, Qt::ElideRight, texto.width()));
    p->restore();
}

// --- title and amount

TesoreriaListCardTitleAmountRow::TesoreriaListCardTitleAmountRow(QString titulo, Decimal monto, QString moneda,
                                                                 QColor colorMonto, QWidget *parent)
    : QWidget(parent)
    , m_titulo(std::move(titulo))
    , m_monto(monto)
    , m_moneda(std::move(moneda))
    , m_color(std::move(colorMonto))
{
    // Takes the width the layout can give but keeps the height of one text line.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString TesoreriaListCardTitleAmountRow::montoTexto() const
{
    return formatAppCurrency(m_monto, m_moneda);
}

QSize TesoreriaListCardTitleAmountRow::sizeHint() const
{
    const QFontMetrics fm(KorvanTheme::cardTitleStyle(this).font(this));
    return {fm.horizontalAdvance(m_titulo) + kEntreTituloMonto + fm.horizontalAdvance(montoTexto()), fm.height()};
}

// The narrowest useful row holds the whole amount, the gap and a lone ellipsis, so a layout that
// respects it squeezes the title and not the amount.
QSize TesoreriaListCardTitleAmountRow::minimumSizeHint() const
{
    const QFontMetrics fm(KorvanTheme::cardTitleStyle(this).font(this));
    return {fm.horizontalAdvance(montoTexto()) + kEntreTituloMonto + fm.horizontalAdvance(QStringLiteral("…")),
            fm.height()};
}

void TesoreriaListCardTitleAmountRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const KorvanTextStyle estilo = KorvanTheme::cardTitleStyle(this);
    const QFont f = estilo.font(this);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QString monto = montoTexto();
    // Measured first because the title gets the remainder: in a row 200 wide an amount of 60
    // leaves 200 - 60 - 8 = 132. When the amount and the gap exceed the row, the title's width is
    // clamped to 0 instead of going negative.
    const double anchoMonto = fm.horizontalAdvance(monto);
    const QRectF r = rect();
    // The amount keeps its width; the title takes what is left.
    const QRectF titulo(r.left(), r.top(), std::max(0.0, r.width() - anchoMonto - kEntreTituloMonto), r.height());
    // The card title style may carry no colour of its own; the theme's onSurface then stands in.
    p.setPen(estilo.color.isValid() ? estilo.color : KorvanTheme::of(this).scheme.onSurface);
    p.drawText(titulo, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(m_titulo, Qt::ElideRight, titulo.width()));
    p.setPen(m_color);
    p.drawText(QRectF(r.right() - anchoMonto, r.top(), anchoMonto + 1, r.height()),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, monto);
}

// --- method chip

TesoreriaChipAspecto TesoreriaMetodoPagoChip::aspecto(const QString &metodo, const QString &tooltip)
{
    // The tooltip is trimmed here, which lets the constructor treat one made of spaces as empty.
    // The method goes into the label as given.
    return {metodo, QStringLiteral("payments"), argb(0xFF0EA5E9), tooltip.trimmed()};
}

TesoreriaMetodoPagoChip::TesoreriaMetodoPagoChip(QString metodo, QString tooltip, QWidget *parent)
    : QWidget(parent)
    , m_aspecto(aspecto(metodo, tooltip))
{
    // A blank tooltip gives none.
    if (!m_aspecto.tooltip.isEmpty())
        setToolTip(m_aspecto.tooltip);
    // Maximum makes the size hint an upper limit: the chip does not grow with the row but may
    // shrink, and pintar then shortens the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize TesoreriaMetodoPagoChip::sizeHint() const
{
    // toSize rounds to the nearest integer and can lose up to half a pixel, enough to bring on an
    // ellipsis. The extra pixel covers it: 78.4 rounds to 78 and becomes 79.
    return tesoreria_chip::tamano(tesoreria_chip::fuente(this), m_aspecto.etiqueta).toSize() + QSize(1, 1);
}

void TesoreriaMetodoPagoChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    tesoreria_chip::pintar(&p, rect(), m_aspecto, tesoreria_chip::fuente(this));
}

// --- operation chip

TesoreriaChipAspecto TesoreriaOperacionTesoreriaChip::aspectoDeCobro(const Cobro &cobro)
{
    // Case and outer spaces do not count, so " BORRADOR " matches the draft state. A state that is
    // neither draft nor annulled, the empty one included, reaches the last return and shows as
    // confirmed.
    const QString estado = cobro.estado.trimmed().toLower();
    if (estado == QLatin1String("borrador"))
        return {QStringLiteral("Borrador"), QStringLiteral("edit_note"), argb(0xFF3B82F6),
                QStringLiteral("Ingreso en borrador: selecciónalo y confirma desde el botón inferior.")};
    if (estado == QLatin1String("anulado"))
        return {QStringLiteral("Anulado"), QStringLiteral("block"), argb(0xFF94A3B8),
                QStringLiteral("Este Ingreso está anulado en tesorería.")};
    return {QStringLiteral("Confirmado"), QStringLiteral("check_circle"), argb(0xFF22C55E),
            QStringLiteral("Ingreso confirmado en tesorería (ya no editable).")};
}

TesoreriaOperacionTesoreriaChip::TesoreriaOperacionTesoreriaChip(QString etiqueta, QString icono, QColor color,
                                                                 QString tooltip, QWidget *parent)
    : QWidget(parent)
    , m_aspecto{std::move(etiqueta), std::move(icono), std::move(color), std::move(tooltip)}
{
    setToolTip(m_aspecto.tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The new chip belongs to `parent`; without one it is the caller's until a layout or another
// widget adopts it, as the method and operation row does.
TesoreriaOperacionTesoreriaChip *TesoreriaOperacionTesoreriaChip::fromCobro(const Cobro &cobro, QWidget *parent)
{
    const TesoreriaChipAspecto a = aspectoDeCobro(cobro);
    return new TesoreriaOperacionTesoreriaChip(a.etiqueta, a.icono, a.color, a.tooltip, parent);
}

QSize TesoreriaOperacionTesoreriaChip::sizeHint() const
{
    // No line limit: the label is never cut.
    return tesoreria_chip::tamano(tesoreria_chip::fuente(this), m_aspecto.etiqueta).toSize() + QSize(1, 1);
}

void TesoreriaOperacionTesoreriaChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    tesoreria_chip::pintar(&p, rect(), m_aspecto, tesoreria_chip::fuente(this));
}

// --- method and operation row

TesoreriaListCardMetodoYOperacionRow::TesoreriaListCardMetodoYOperacionRow(std::optional<QString> metodo,
                                                                           QString tooltipMetodo,
                                                                           TesoreriaOperacionTesoreriaChip *operacion,
                                                                           QWidget *parent)
    : QWidget(parent)
    , m_operacion(operacion)
{
    // `operacion` must not be null, since both branches add it and the second also asks for its
    // size. Adding it to an installed layout makes the widget under that layout its parent.
    auto *fuera = new QHBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    const QString m = metodo.value_or(QString()).trimmed();
    // A missing method and one of spaces are the same case: no method chip and no scroll area, so
    // metodoChip() stays null and desplazable() stays false.
    if (m.isEmpty()) {
        fuera->addWidget(operacion, 0, Qt::AlignLeft);
        fuera->addStretch(1);
        return;
    }
    m_desplazable = true;
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // deletes it.
    auto *fila = new QWidget;
    auto *dentro = new QHBoxLayout(fila);
    dentro->setContentsMargins(0, 0, 0, 0);
    dentro->setSpacing(kEntreChips);
    m_metodo = new TesoreriaMetodoPagoChip(m, tooltipMetodo, fila);
    dentro->addWidget(m_metodo);
    dentro->addWidget(operacion);
    // Takes the spare width, so the chips stay together at the left when the row is wider than
    // they are.
    dentro->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tesoreriaChipsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The policies hide the bars but leave their ranges in place, so the row can still be moved
    // sideways without a bar covering the chips.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the area widen `fila` to the viewport; otherwise it would keep its own size and the
    // stretch would have no room to fill.
    scroll->setWidgetResizable(true);
    scroll->setWidget(fila);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this property on. With viewport and row both
    // unfilled, the card's background shows behind the chips.
    fila->setAutoFillBackground(false);
    // A scroll area does not take its height from one line of chips, so it is fixed to the taller
    // one: hints of 22 and 23 give 23.
    scroll->setFixedHeight(std::max(m_metodo->sizeHint().height(), operacion->sizeHint().height()));
    scroll->setMinimumWidth(0);
    fuera->addWidget(scroll);
}
