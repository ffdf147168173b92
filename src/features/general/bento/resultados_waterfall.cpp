/*
 * Shows a chain of amounts as chips joined by arrows, inside a titled card.
 * ResultadosBentoWaterfallCard builds the header and hands the nodes to ResultadosWaterfallFlow,
 * which makes two chips per node: a stretchable one for a single row and a fixed square one for a
 * scrolling strip. On each resize the flow shows one set and hides the other, according to its
 * width. A chip paints its own text, and its height is measured with the same helpers that paint
 * it, so fonts, line breaks and widths have to stay the same in both. The height of the row
 * depends on its width, because narrower chips wrap their text onto more lines.
 */
#include "features/general/bento/resultados_waterfall.h"

#include "features/general/bento/resultados_bento.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/financial_kpi_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kChipPad = 8;
constexpr int kFlecha = 16;
constexpr int kFlechaHueco = 3;

// The text broken into at most `maxLineas` lines of `ancho`, the last cut with an ellipsis.
QStringList lineasCortadas(const QString &texto, const QFont &font, int ancho, int maxLineas)
{
    QStringList out;
    // Without room there are no lines, so the text adds nothing to the height and nothing is
    // drawn.
    if (ancho <= 0)
        return out;
    QTextLayout layout(texto, font);
    layout.beginLayout();
    const QFontMetrics fm(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(ancho);
        // The last permitted line takes all the remaining text, not just what the layout put on
        // it, so the ellipsis appears only when the rest does not fit.
        if (int(out.size()) == maxLineas - 1) {
            out << fm.elidedText(texto.mid(line.textStart()), Qt::ElideRight, ancho);
            break;
        }
        // Wrapping happens between words, so a single word wider than `ancho` would stick out;
        // eliding each line cuts it. The trim drops the space left at a break.
        out << fm.elidedText(texto.mid(line.textStart(), line.textLength()).trimmed(), Qt::ElideRight, ancho);
    }
    layout.endLayout();
    return out;
}

struct TextosChip
{
    QFont label;
    QFont monto;
    QFont porcentaje;
    QColor muted;
};

// Both altoPara() and paintEvent() take their fonts from here, which keeps the measured height
// equal to the drawn one. The final node's amount uses a larger style, and the compact form steps
// each amount down a size.
TextosChip textosChip(const QWidget *w, bool final, bool compact)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    const KorvanTextStyle monto = compact ? (final ? t.text.titleMedium : t.text.titleSmall)
                                          : (final ? t.text.titleLarge : t.text.titleMedium);
    return {t.text.labelMedium.withWeight(600).font(w), monto.withWeight(800).font(w),
            t.text.labelSmall.withWeight(600).font(w), t.scheme.onSurfaceVariant};
}

// The amount's font made smaller (down to 55 %) until the text fits one line.
QFont fuenteQueCabe(QFont font, const QString &texto, int ancho)
{
    // The limit is taken from the starting size, not from the shrinking one. A font sized in
    // pixels reports -1 points, so the loop does not start and the font comes back unchanged.
    const qreal completo = font.pointSizeF();
    // The size is tested before each half-point step, so it can end slightly under the limit: from
    // 14 pt the limit is 7.7, 8.0 still passes the test, and the smallest result is 7.5. The 2 px
    // are spare room at the edge.
    while (font.pointSizeF() > completo * 0.55 && QFontMetrics(font).horizontalAdvance(texto) > ancho - 2)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

// The amount's text and font for a chip: one line while it fits (smaller if
// need be), else the symbol and the number may go on two lines.
std::pair<QString, QFont> montoEnChip(QString texto, const QFont &font, int ancho)
{
    const QFont cabe = fuenteQueCabe(font, texto, ancho);
    if (QFontMetrics(cabe).horizontalAdvance(texto) <= ancho - 2)
        return {texto, cabe};
    // Turns the non-breaking spaces from montoTexto() back into plain ones, which lets
    // lineasCortadas() break between symbol and number.
    texto.replace(QChar(0x00A0), QLatin1Char(' '));
    // Only the part after the last space is measured, since it now has a line of its own; the font
    // restarts from full size and may end up larger than in the one-line attempt.
    return {texto, fuenteQueCabe(font, texto.section(QLatin1Char(' '), -1), ancho)};
}

} // namespace

// Formats a percentage that is already computed, with one decimal and no limit: 37.54 gives "37.5%
// del flete" and 1250 gives "1250.0% del flete".
QString resultadosWaterfallPorcentajeTexto(double porcentaje)
{
    return QString::number(porcentaje, 'f', 1) + QStringLiteral("% del flete");
}

// ---- ResultadosWaterfallNodeChip

ResultadosWaterfallNodeChip::ResultadosWaterfallNodeChip(ResultadosWaterfallNode node, bool compact, QWidget *parent)
    : QWidget(parent), m_node(std::move(node)), m_compact(compact)
{
    // Read from the member, because `node` has already been moved from. The chip paints its text
    // itself, without child labels, so this name is what assistive tools can read.
    setAccessibleName(m_node.label);
    if (compact)
        setFixedSize(kLado, kLado);
    followKorvanTheme(this, [this] { update(); });
}

QString ResultadosWaterfallNodeChip::montoTexto() const
{
    // The symbol stays with its number when the amount has to break.
    return resultadosBentoMoney(this, m_node.monto).replace(QLatin1Char(' '), QChar(0x00A0));
}

// Height the chip needs at a given width: both paddings, the wrapped lines of label, amount and
// percentage, and the gaps. It repeats the steps of paintEvent(), so a change of text, font or
// line limit there has to be made here too.
int ResultadosWaterfallNodeChip::altoPara(int ancho) const
{
    const TextosChip f = textosChip(this, m_node.esFinal, m_compact);
    const int maxLineas = m_compact ? 4 : 2;
    const int w = ancho - 2 * kChipPad;
    // The 4 is the two gaps of 2 px that paintEvent() leaves between the three blocks of text.
    int alto = 2 * kChipPad + 4;
    const auto [monto, fuente] = montoEnChip(montoTexto(), f.monto, w);
    alto += int(lineasCortadas(m_node.label, f.label, w, maxLineas).size()) * QFontMetrics(f.label).height();
    alto += int(lineasCortadas(monto, fuente, w, maxLineas).size()) * QFontMetrics(fuente).height();
    alto += int(lineasCortadas(porcentajeTexto(), f.porcentaje, w, maxLineas).size()) * QFontMetrics(f.porcentaje).height();
    return alto;
}

QSize ResultadosWaterfallNodeChip::sizeHint() const
{
    if (m_compact)
        return {kLado, kLado};
    return {120, altoPara(120)};
}

QSize ResultadosWaterfallNodeChip::minimumSizeHint() const
{
    return m_compact ? QSize(kLado, kLado) : QSize(48, altoPara(48));
}

void ResultadosWaterfallNodeChip::paintEvent(QPaintEvent *)
{
    const bool dark = KorvanTheme::isDark(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_node.color;
    // The final node gets the strongest tint and a deduction the faintest; when both flags are
    // set, final wins.
    const double tinte = m_node.esFinal ? (dark ? 0.30 : 0.20) : m_node.esDeduccion ? (dark ? 0.10 : 0.06)
                                                                                  : (dark ? 0.18 : 0.12);
    const double borde = m_node.esFinal ? 2.0 : 1.0;
    p.setPen(QPen(korvan_color::withAlpha(c, m_node.esFinal ? 0.75 : 0.32), borde));
    p.setBrush(korvan_color::withAlpha(c, tinte));
    // Half the pen width is taken off each side because the stroke is centred on the outline;
    // otherwise its outer half would be clipped by the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(borde / 2, borde / 2, -borde / 2, -borde / 2), 12, 12);

    const TextosChip f = textosChip(this, m_node.esFinal, m_compact);
    const int maxLineas = m_compact ? 4 : 2;
    const int w = width() - 2 * kChipPad;
    struct Bloque
    {
        QStringList lineas;
        QFont font;
        QColor color;
    };
    // montoEnChip() may change both text and font, so the lines must be cut with the pair it
    // returns, not with f.monto.
    const auto [monto, fuente] = montoEnChip(montoTexto(), f.monto, w);
    const QList<Bloque> bloques{{lineasCortadas(m_node.label, f.label, w, maxLineas), f.label, f.muted},
                                {lineasCortadas(monto, fuente, w, maxLineas), fuente, c},
                                {lineasCortadas(porcentajeTexto(), f.porcentaje, w, maxLineas), f.porcentaje, f.muted}};
    // Height of the text alone, gaps included but without padding, used to centre it vertically.
    int alto = 4;
    for (const Bloque &b : bloques)
        alto += int(b.lineas.size()) * QFontMetrics(b.font).height();
    // Chips in a row share the height of the tallest, so shorter texts are centred. Text too tall
    // for the chip starts at the top padding and runs out at the bottom instead of losing its
    // first line.
    int y = std::max(kChipPad, (height() - alto) / 2);
    const Qt::Alignment alineacion = (m_compact ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    for (int i = 0; i < int(bloques.size()); ++i) {
        const Bloque &b = bloques[i];
        const QFontMetrics fm(b.font);
        p.setFont(b.font);
        p.setPen(b.color);
        for (const QString &linea : b.lineas) {
            p.drawText(QRect(kChipPad, y, w, fm.height()), int(alineacion), linea);
            y += fm.height();
        }
        if (i == 0)
            y += 2;
        if (i == 1)
            y += 2;
    }
}

// ---- ResultadosWaterfallFlow

ResultadosWaterfallFlow::ResultadosWaterfallFlow(QList<ResultadosWaterfallNode> nodes, QWidget *parent)
    : QWidget(parent), m_nodes(std::move(nodes))
{
    setObjectName(QStringLiteral("ResultadosWaterfallFlow"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes a parent layout ask heightForWidth() instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QList<QWidget *> cuadrados;
    for (qsizetype i = 0; i < m_nodes.size(); ++i) {
        m_chips.append(new ResultadosWaterfallNodeChip(m_nodes[i], false, this));
        // Made without a parent and handed to rowHScroll() below, which builds the strip from
        // them.
        cuadrados.append(new ResultadosWaterfallNodeChip(m_nodes[i], true));
        // Arrows go only between nodes, so there is one fewer than chips, and arrow i follows chip
        // i.
        if (i + 1 < m_nodes.size()) {
            auto *flecha = new QLabel(this);
            flecha->setFixedSize(kFlecha, kFlecha);
            followKorvanTheme(flecha, [flecha] {
                flecha->setPixmap(MaterialIcons::pixmap(QStringLiteral("arrow_forward_rounded"), kFlecha,
                                                        KorvanTheme::of(flecha).scheme.onSurfaceVariant,
                                                        flecha->devicePixelRatioF()));
            });
            m_flechas.append(flecha);
        }
    }
    m_tira = FinancialKpiTheme::rowHScroll(cuadrados, this, 8);
    // Kept hidden until disponer() picks the row or the strip at the first resize.
    m_tira->hide();
}

// Height for a given width: 0 without nodes, the strip's own height below kFilaDesde, otherwise
// that of the tallest chip. It needs m_tira, so it can be called only once the constructor has
// built it.
int ResultadosWaterfallFlow::heightForWidth(int width) const
{
    if (m_chips.isEmpty())
        return 0;
    if (width < kFilaDesde)
        return m_tira->sizeHint().height();
    const int n = int(m_chips.size());
    // Each arrow takes 16 px plus 3 px on both sides. In a row 1000 px wide with 5 chips, the 4
    // arrows take 88 px and each chip gets 912 / 5 = 182. disponer() repeats this formula and has
    // to match it.
    const int ancho = (width - (n - 1) * (kFlecha + 2 * kFlechaHueco)) / n;
    int alto = 0;
    for (const ResultadosWaterfallNodeChip *chip : m_chips)
        alto = std::max(alto, chip->altoPara(ancho));
    return alto;
}

QSize ResultadosWaterfallFlow::sizeHint() const
{
    // Asks for at least the width from which the row is used, so the row is the preferred form.
    const int w = std::max(width(), kFilaDesde);
    return {w, heightForWidth(w)};
}

QSize ResultadosWaterfallFlow::minimumSizeHint() const
{
    // A minimum width of 0 lets a parent shrink the flow below kFilaDesde, where the strip takes
    // over.
    return {0, heightForWidth(width() > 0 ? width() : kFilaDesde)};
}

void ResultadosWaterfallFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    disponer(width());
}

// Switches between row and strip and places the children by hand. The visibility of both sets is
// assigned on each call, so the two are not left showing together.
void ResultadosWaterfallFlow::disponer(int width)
{
    const bool enFila = width >= kFilaDesde;
    // The first call counts as a change even if the mode equals the initial m_enFila, so the
    // parent layout is told at least once.
    const bool cambio = !m_dispuesto || enFila != m_enFila;
    m_enFila = enFila;
    m_dispuesto = true;
    for (QWidget *chip : std::as_const(m_chips))
        chip->setVisible(enFila);
    for (QWidget *flecha : std::as_const(m_flechas))
        flecha->setVisible(enFila);
    m_tira->setVisible(!enFila);
    if (!enFila) {
        m_tira->setGeometry(0, 0, width, m_tira->sizeHint().height());
    } else if (!m_chips.isEmpty()) {
        const int n = int(m_chips.size());
        const int ancho = (width - (n - 1) * (kFlecha + 2 * kFlechaHueco)) / n;
        const int alto = heightForWidth(width);
        int x = 0;
        for (int i = 0; i < n; ++i) {
            // With chips of 182 px, the first spans 0 to 182, its arrow sits at 185 and the next
            // chip starts at 204.
            m_chips[i]->setGeometry(x, 0, ancho, alto);
            x += ancho;
            if (i < int(m_flechas.size())) {
                m_flechas[i]->move(x + kFlechaHueco, (alto - kFlecha) / 2);
                x += kFlecha + 2 * kFlechaHueco;
            }
        }
    }
    // Tells the parent layout when the mode changed or the current height is not the one this
    // width needs, as when narrower chips wrap onto more lines. With neither, no new layout pass
    // is requested.
    if (cambio || height() != heightForWidth(width))
        updateGeometry();
}

// ---- ResultadosBentoWaterfallCard

ResultadosBentoWaterfallCard::ResultadosBentoWaterfallCard(const QString &title, const QString &headlineLabel,
                                                           const QString &headlineValue, const QColor &color,
                                                           QList<ResultadosWaterfallNode> nodes, const QString &icon,
                                                           QWidget *parent)
    : QWidget(parent), m_title(title), m_headlineValue(headlineValue), m_color(color)
{
    setObjectName(QStringLiteral("ResultadosBentoWaterfallCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *badge = new QLabel(this);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    followKorvanTheme(badge, [badge, color, icon] {
        badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 15px;")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue())
                                 .arg(KorvanTheme::isDark(badge) ? 0.24 : 0.14));
        badge->setPixmap(MaterialIcons::pixmap(icon, 18, color, badge->devicePixelRatioF()));
    });
    header->addWidget(badge);
    auto *titulo = new QLabel(title, this);
    titulo->setTextFormat(Qt::PlainText);
    // Narrow cards wrap the title rather than push the headline out.
    titulo->setWordWrap(true);
    followKorvanTheme(titulo, [titulo] {
        const KorvanThemeData t = KorvanTheme::of(titulo);
        t.text.titleMedium.withWeight(800).withColor(t.scheme.onSurface).applyTo(titulo);
    });
    // The title takes the spare width, which keeps the headline block against the right edge.
    header->addWidget(titulo, 1);
    auto *cabeza = new QVBoxLayout;
    cabeza->setSpacing(0);
    auto *etiqueta = new QLabel(headlineLabel, this);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setAlignment(Qt::AlignRight);
    followKorvanTheme(etiqueta, [etiqueta] {
        const KorvanThemeData t = KorvanTheme::of(etiqueta);
        t.text.labelSmall.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(etiqueta);
    });
    auto *valor = new QLabel(headlineValue, this);
    valor->setTextFormat(Qt::PlainText);
    valor->setAlignment(Qt::AlignRight);
    followKorvanTheme(valor, [valor, color] {
        KorvanTheme::of(valor).text.titleLarge.withWeight(800).withColor(color).applyTo(valor);
    });
    cabeza->addWidget(etiqueta);
    cabeza->addWidget(valor);
    header->addLayout(cabeza);
    column->addLayout(header);
    m_flow = new ResultadosWaterfallFlow(std::move(nodes), this);
    column->addWidget(m_flow);
    // Extra height goes below the flow, so header and chips stay at the top when the card is
    // stretched.
    column->addStretch(1);
    followKorvanTheme(this, [this] { update(); });
}

void ResultadosBentoWaterfallCard::paintEvent(QPaintEvent *)
{
    // Frosted in the dark theme, white with a soft shadow in the light one.
    const KorvanThemeData t = KorvanTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The light theme leaves 2 px more at the bottom, where the shadow shows.
    const QRectF caja = QRectF(rect()).adjusted(1, 1, -1, t.dark ? -1 : -3);
    if (!t.dark) {
        p.setPen(Qt::NoPen);
        // Three copies shifted down by 3, 2 and 1 px with alpha 18, 12 and 6. The card then covers
        // all but their lower rims, where they overlap more towards the card, so the shadow fades
        // outwards.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 6 * i));
            p.drawRoundedRect(caja.translated(0, i), 20, 20);
        }
    }
    p.setPen(QPen(korvan_color::withAlpha(m_color, 0.45), 1.2));
    p.setBrush(t.dark ? korvan_color::withAlpha(t.scheme.surfaceContainerHigh, 0.82) : QColor(Qt::white));
    p.drawRoundedRect(caja, 20, 20);
}
