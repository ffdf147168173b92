/*
 * Paints report rows from pieces laid out beforehand: `pintar` walks a row's list in order, so
 * later pieces land on top of earlier ones, and picks the drawing by each piece's kind. Text
 * pieces get their font from `fuente` and are wrapped or cut by `textoEnLineas`; state, voucher
 * and count cells go through functions that other code can also call alone. No state is kept
 * between calls: theme, colours and chevron progress arrive as arguments. Most steps leave their
 * pen, brush and font on the painter, so each new step has to set what it needs.
 */
#include "features/modules/reportes/ui/reportes_pintura.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_list_card_check.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

// The values are matched to the fields by position: positivo, pendiente, parcial, neutro. All four
// are QColor, so a swapped pair would still compile and only show as wrong colours.
ReportesColoresEstado ReportesColoresEstado::de(const QWidget *context)
{
    return {KorvanTheme::financialTablePositive(context), KorvanTheme::financialTablePending(context),
            KorvanTheme::financialTablePartial(context), KorvanTheme::financialTableNeutral(context)};
}

namespace reportes_pintura {

namespace {

const KorvanTextStyle &estiloDe(const KorvanThemeData &t, ReportesPieza::Fuente f)
{
    // There is no default case, so a compiler that checks switches can point out a new Fuente
    // without a style; the return after it covers values outside the enum.
    switch (f) {
    case ReportesPieza::Fuente::cuerpo:
        return t.text.bodyMedium;
    case ReportesPieza::Fuente::cuerpoChico:
        return t.text.bodySmall;
    case ReportesPieza::Fuente::etiquetaChica:
        return t.text.labelSmall;
    case ReportesPieza::Fuente::tituloTarjeta:
        return t.text.titleSmall;
    case ReportesPieza::Fuente::meta:
        return t.text.labelSmall;
    case ReportesPieza::Fuente::tituloChico:
        return t.text.titleSmall;
    }
    return t.text.bodyMedium;
}

// Up to `lineas` lines in the rectangle, the last one cut with an ellipsis.
void textoEnLineas(QPainter &p, const QRectF &r, const QString &texto, const QFont &f, Qt::Alignment a, int lineas)
{
    const QFontMetricsF fm(f);
    p.setFont(f);
    // Text that fits takes this path even when more lines are allowed. It keeps the vertical part
    // of the alignment, while the wrapped path below centres its block in the rectangle.
    if (lineas <= 1 || fm.horizontalAdvance(texto) <= r.width()) {
        p.drawText(r, int(a) | Qt::TextSingleLine, fm.elidedText(texto, Qt::ElideRight, r.width()));
        return;
    }
    QTextLayout layout(texto, f);
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcion);
    layout.beginLayout();
    QStringList partes;
    for (int i = 0; i < lineas; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's length is read, because this call is what
        // decides where the text breaks.
        line.setLineWidth(r.width());
        // The last allowed line takes all the text still left, not just its wrapped part, so the
        // ellipsis appears exactly when something does not fit. Earlier lines are trimmed of the
        // space left at the break.
        if (i == lineas - 1)
            partes.append(fm.elidedText(texto.mid(line.textStart()), Qt::ElideRight, r.width()));
        else
            partes.append(texto.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Counts the lines really made, not the limit: two lines of 16 px in a 40 px rectangle start
    // (40 - 32) / 2 = 4 px below its top. A block taller than the rectangle spills equally above
    // and below.
    const double alto = fm.height() * partes.size();
    double y = r.top() + (r.height() - alto) / 2;
    for (const QString &linea : partes) {
        p.drawText(QRectF(r.left(), y, r.width(), fm.height()), int(a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, linea);
        y += fm.height();
    }
}

// `giro` counts half turns: 0 leaves the icon as it is, 0.5 turns it 90 degrees and 1 turns it
// 180. The origin moves to the centre so that the icon spins in place, and the restore keeps the
// rotation away from the pieces that follow.
void chevron(QPainter &p, const QRectF &r, const QColor &c, double giro, const QString &icono)
{
    p.save();
    p.translate(r.center());
    p.rotate(180.0 * giro);
    MaterialIcons::paint(&p, QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), icono, c);
    p.restore();
}

} // namespace

QFont fuente(const KorvanThemeData &t, ReportesPieza::Fuente f, int peso, double tamano, bool italica, double espaciado)
{
    // Sizes are the theme's logical pixels, as its own styles give them.
    KorvanTextStyle estilo = estiloDe(t, f).withWeight(peso).withItalic(italica);
    // Zero or less keeps the size of the theme style.
    if (tamano > 0)
        estilo = estilo.withSize(tamano);
    QFont out = estilo.font();
    if (espaciado != 0)
        out.setLetterSpacing(QFont::AbsoluteSpacing, espaciado);
    return out;
}

void pintarCeldaEstado(QPainter &p, const QRectF &r, const reportes_celdas::CeldaEstado &c, const QFont &f,
                       const KorvanThemeData &t, const ReportesColoresEstado &colores, Qt::Alignment alineacion)
{
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    // Only this branch follows `alineacion`; with an icon the content starts at the left edge
    // whatever the caller asks.
    if (c.tono == reportes_celdas::TonoEstado::vacio) {
        p.drawText(r, int(alineacion) | Qt::TextSingleLine, c.texto);
        return;
    }
    // Every tone other than vacio and positivo ends up with the clock and the pending colour.
    const bool positivo = c.tono == reportes_celdas::TonoEstado::positivo;
    const QRectF icono(r.left(), r.center().y() - 8, 16, 16);
    MaterialIcons::paint(&p, icono, positivo ? QStringLiteral("check_circle") : QStringLiteral("schedule"),
                         positivo ? colores.positivo : colores.pendiente);
    // What is left after the icon and gap: a 100 px cell gives 100 - 16 - 4 = 80 px of text. Below
    // 20 px the width stops at 0 instead of going negative.
    const QRectF texto(icono.right() + 4, r.top(), std::max(0.0, r.right() - icono.right() - 4), r.height());
    p.setPen(t.scheme.onSurface);
    p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(c.texto, Qt::ElideRight, texto.width()));
}

void pintarCeldaComprobante(QPainter &p, const QRectF &r, const reportes_celdas::CeldaComprobante &c, const QFont &f,
                            const KorvanThemeData &t, const ReportesColoresEstado &colores)
{
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    using Tipo = reportes_celdas::TipoCeldaComprobante;
    if (c.tipo == Tipo::vacio || c.tipo == Tipo::texto) {
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(f).elidedText(c.texto, Qt::ElideRight, r.width()));
        return;
    }
    const bool con = c.tipo == Tipo::con;
    const QRectF icono(r.left(), r.center().y() - 8, 16, 16);
    // The green is fixed here, while the minus takes its colour from the theme.
    MaterialIcons::paint(&p, icono, con ? QStringLiteral("check_circle") : QStringLiteral("remove_circle_outline"),
                         con ? QColor(0xFF22C55E) : colores.neutro);
    const QRectF texto(icono.right() + 4, r.top(), std::max(0.0, r.right() - icono.right() - 4), r.height());
    p.drawText(texto, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(c.texto, Qt::ElideRight, texto.width()));
}

double anchoPillConteo(int n)
{
    // An estimate by character count, not a measurement: one digit gives 19 and is raised to 22,
    // two give 26, three give 33. It goes with the font size used in `pintarPillConteo`, so change
    // both together.
    return std::max(22.0, 12.0 + 7.0 * QString::number(n).size());
}

void pintarPillConteo(QPainter &p, const QRectF &r, int n, const KorvanThemeData &t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(korvan_color::withAlpha(t.scheme.primary, 0.22), 0.8));
    p.setBrush(korvan_color::withAlpha(t.scheme.primary, 0.10));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(t.text.labelSmall.withSize(10).withWeight(700).font());
    p.setPen(korvan_color::withAlpha(t.scheme.primary, 0.80));
    p.drawText(r, Qt::AlignCenter, QString::number(n));
    p.restore();
}

void pintar(QPainter &p, const ReportesFilaLayout &l, const KorvanThemeData &t, const ReportesColoresEstado &colores,
            const std::optional<std::pair<QString, double>> &animacion)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Qt gives an empty rectangle when the painter has no clip; it becomes a null one here, which
    // turns the skipping off and draws every piece.
    const QRectF visible = p.clipBoundingRect().isEmpty() ? QRectF() : p.clipBoundingRect();
    for (const ReportesPieza &pz : l.piezas) {
        // Bars skip this test. For the other kinds, `intersects` is false when the rectangle has
        // no width or height, so such a piece is not drawn under a clip.
        if (!visible.isNull() && !pz.r.intersects(visible) && pz.tipo != ReportesPieza::Tipo::barra)
            continue;
        switch (pz.tipo) {
        case ReportesPieza::Tipo::relleno:
            p.fillRect(pz.r, pz.color);
            break;
        case ReportesPieza::Tipo::caja:
            p.setPen(pz.borde.isValid() ? QPen(pz.borde, 1) : Qt::NoPen);
            p.setBrush(pz.color.isValid() ? QBrush(pz.color) : Qt::NoBrush);
            // The half-pixel inset puts the 1 px outline on whole pixels; on the bare edge
            // antialiasing would smear it over two.
            if (pz.radio > 0)
                p.drawRoundedRect(pz.r.adjusted(0.5, 0.5, -0.5, -0.5), pz.radio, pz.radio);
            else
                p.drawRect(pz.r.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case ReportesPieza::Tipo::barra:
            p.fillRect(pz.r, pz.color);
            break;
        case ReportesPieza::Tipo::texto: {
            p.setPen(pz.color.isValid() ? pz.color : t.scheme.onSurface);
            textoEnLineas(p, pz.r, pz.texto, fuente(t, pz.fuente, pz.peso, pz.tamano, pz.italica, pz.espaciado),
                          pz.alineacion, pz.lineas);
            break;
        }
        case ReportesPieza::Tipo::icono:
            MaterialIcons::paint(&p, pz.r, pz.icono, pz.color);
            break;
        case ReportesPieza::Tipo::chevron: {
            // The layout already holds the final state and the animation runs towards it: at
            // progress 0.25 an opening chevron stands at 0.25 and a closing one at 0.75. Chevrons
            // with another key stay at rest.
            double giro = pz.abierto ? 1 : 0;
            if (animacion && animacion->first == pz.clave)
                giro = pz.abierto ? animacion->second : 1 - animacion->second;
            chevron(p, pz.r, pz.color, giro, pz.icono.isEmpty() ? QStringLiteral("keyboard_arrow_down") : pz.icono);
            break;
        }
        case ReportesPieza::Tipo::estado:
            // The piece carries only the raw text; its tone and wording are worked out at each
            // paint. The piece's `espaciado` is not applied to these cells.
            pintarCeldaEstado(p, pz.r, reportes_celdas::estadoCell(pz.texto),
                              fuente(t, pz.fuente, pz.peso, pz.tamano, pz.italica, 0), t, colores, pz.alineacion);
            break;
        case ReportesPieza::Tipo::comprobante:
            pintarCeldaComprobante(p, pz.r, reportes_celdas::comprobanteCell(pz.texto),
                                   fuente(t, pz.fuente, pz.peso, pz.tamano, pz.italica, 0), t, colores);
            break;
        case ReportesPieza::Tipo::pill:
            // Text that is not a whole number is drawn as 0.
            pintarPillConteo(p, pz.r, pz.texto.toInt(), t);
            break;
        case ReportesPieza::Tipo::chip: {
            const QFont f = t.text.labelSmall.withSize(10.5).withWeight(600).font();
            const QFontMetrics fm(f);
            const auto huecos = ModuleListCardPaint::microChipRow(fm, pz.textos, pz.r.left(), pz.r.top(), pz.r.width(),
                                                                 pz.r.height(), 6);
            p.setFont(f);
            // Stops at the shorter of slots and colours, so a chip without a colour is not drawn.
            // A short icon list is fine, since `value` gives an empty name past its end.
            for (qsizetype i = 0; i < huecos.size() && i < pz.colores.size(); ++i)
                ModuleListCardPaint::paintMicroChip(&p, huecos.at(i).pill, pz.colores.at(i), pz.iconos.value(i),
                                                    huecos.at(i).label,
                                                    ModuleListCardPaint::microChipLabelColor(t, pz.colores.at(i)));
            break;
        }
        }
    }
}

} // namespace reportes_pintura
