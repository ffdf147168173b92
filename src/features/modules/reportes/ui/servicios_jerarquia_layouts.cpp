/*
 * Turns one service into a ReportesFilaLayout: a list of pieces to draw and a list of tap areas,
 * each with the key it toggles. The flat row, the hierarchical row and the card each start a
 * Lienzo, move a y cursor downwards as they append pieces, and finish by storing the height and
 * width they reached. Whether a level is open is read from the keys in the context, so a toggle
 * shows only once the layout is built again. The two header functions paint directly and must step
 * through the columns exactly as the matching rows do.
 */
#include "features/modules/reportes/ui/servicios_jerarquia_layouts.h"

#include "features/modules/reportes/domain/reportes_celdas.h"
#include "theme/korvan_color_scheme.h"
#include "widgets/module_list_card.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

using namespace reportes_servicios_vista;
namespace ex = reportes_expandidos;
namespace servicios_pintura {

using Pieza = ReportesPieza;
using Fuente = ReportesPieza::Fuente;

namespace {

// Each accent marks a level: orange for expenses, purple for payments and teal for purchase
// vouchers. Purple appears only in the cards, since the table shows payments in the same row as
// the expense.
const QColor kNaranja(0xFFE65100);
const QColor kMorado(0xFF9333EA);
const QColor kTurquesa(0xFF0D9488);
// Also serves as a marker: state cells whose text equals this dash are drawn as plain text and not
// as a state.
const QString kSinTexto = QStringLiteral("—");
constexpr double kPad = 8; // inside each table cell

QColor alfa(const QColor &c, double a)
{
    return korvan_color::withAlpha(c, a);
}

// Collects the pieces and tap targets of one row.
struct Lienzo
{
    // Only a reference, so the context must outlive the Lienzo. The layout functions return a copy
    // of l and never the Lienzo itself.
    const Contexto &c;
    ReportesFilaLayout l;

    void relleno(const QRectF &r, const QColor &color) { agregar({Pieza::Tipo::relleno, r, color}); }
    void barra(const QRectF &r, const QColor &color) { agregar({Pieza::Tipo::barra, r, color}); }
    void caja(const QRectF &r, const QColor &fondo, const QColor &borde, double radio)
    {
        Pieza p{Pieza::Tipo::caja, r, fondo, borde};
        p.radio = radio;
        agregar(p);
    }
    // The returned piece lets the caller set the less common properties, such as size, spacing or
    // italics, in the same statement.
    Pieza &texto(const QRectF &r, const QString &t, Fuente f, int peso, const QColor &color,
                 Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, int lineas = 1)
    {
        Pieza p{Pieza::Tipo::texto, r, color};
        p.texto = t;
        p.fuente = f;
        p.peso = peso;
        p.alineacion = a;
        p.lineas = lineas;
        return agregar(p);
    }
    void icono(const QRectF &r, const QString &nombre, const QColor &color)
    {
        Pieza p{Pieza::Tipo::icono, r, color};
        p.icono = nombre;
        agregar(p);
    }
    void chevron(const QRectF &r, bool abierto, const QString &clave, const QColor &color,
                 const QString &icono = QString())
    {
        Pieza p{Pieza::Tipo::chevron, r, color};
        p.abierto = abierto;
        p.clave = clave;
        p.icono = icono;
        agregar(p);
    }
    Pieza &celda(Pieza::Tipo tipo, const QRectF &r, const QString &t, Fuente f, int peso, Qt::Alignment a)
    {
        Pieza p{tipo, r};
        p.texto = t;
        p.fuente = f;
        p.peso = peso;
        p.alineacion = a;
        return agregar(p);
    }
    void pill(const QRectF &r, int n)
    {
        Pieza p{Pieza::Tipo::pill, r};
        p.texto = QString::number(n);
        agregar(p);
    }
    void chips(const QRectF &r, const QStringList &textos, const QStringList &iconos, const QList<QColor> &colores)
    {
        Pieza p{Pieza::Tipo::chip, r};
        p.textos = textos;
        p.iconos = iconos;
        p.colores = colores;
        agregar(p);
    }
    void toque(const QRectF &r, const QString &clave) { l.toques.append({r, clave}); }
    // The reference points into the list and holds only until the next append, which may move the
    // storage. Set what is needed at once; to reach a piece later, keep its index instead.
    Pieza &agregar(const Pieza &p)
    {
        l.piezas.append(p);
        return l.piezas.last();
    }
    bool abierto(const QString &clave) const { return c.expandidos.contains(clave); }
    QFontMetricsF metricas(Fuente f, int peso, double tamano = 0) const
    {
        return QFontMetricsF(reportes_pintura::fuente(c.t, f, peso, tamano, false, 0));
    }
};

// Centres the 18 pixel pill on centroY: in a 36 pixel row starting at y, a centre of y + 18 puts
// its top at y + 9.
QRectF pillEn(double x, double centroY, int n)
{
    return {x, centroY - 9, reportes_pintura::anchoPillConteo(n), 18};
}

// The width function is a parameter so that the totals use the same widths as the cells, for
// expense and voucher columns alike.
int sumaAnchos(const ReportesCampos &cols, int (*ancho)(const QString &))
{
    int total = 0;
    for (const auto &col : cols)
        total += ancho(col.first);
    return total;
}

// ---- Hierarchical table: the levels under an open service ----

struct Medidas
{
    ReportesCampos gastos;
    ReportesCampos cpes;
    int anchoGastos = 0;
    int anchoCpes = 0; // the vouchers box, borders included
    int anchoSeccion = 0;
};

// Sets the widths before anything is placed, because header, rows and backgrounds must all span
// the same section.
Medidas medir(const Contexto &c)
{
    Medidas m;
    m.gastos = columnasGastosPagos(c.e);
    m.cpes = columnasCpe(c.e);
    m.anchoGastos = (c.e.verComprobantes ? 40 : 0) + sumaAnchos(m.gastos, &anchoColumnaGastoPago);
    // Adds the 40 pixel gutter at the left and one pixel of border on each side; panelCpes takes
    // those two pixels off again.
    m.anchoCpes = 40 + sumaAnchos(m.cpes, &anchoColumnaCpe) + 2;
    // The widest of three needs wins: the expense columns, the voucher box with 10 pixels on each
    // side, and the visible block. The 30 matches what filaJerarquica adds around the section, 14
    // + 2 + 14, so with a block of 1000 and few columns the section is 970 and the row comes out
    // at exactly 1000.
    m.anchoSeccion = std::max({m.anchoGastos, c.e.verComprobantes ? 10 + m.anchoCpes + 10 : 0, c.anchoBloque - 30});
    return m;
}

// The column key decides how the cell is drawn: the voucher requirement and real states get their
// own piece type, and everything else is text of up to two lines.
void celdaGastoPago(Lienzo &z, const QRectF &r, const GastoTrazabilidad &g, const QString &clave, bool apagado)
{
    const QString texto = textoGastoPago(g, z.c.e, clave);
    const QRectF dentro = r.adjusted(kPad, 0, -kPad, 0);
    if (clave == QLatin1String("pagos.requiere_comprobante")) {
        z.celda(Pieza::Tipo::comprobante, dentro, texto, Fuente::cuerpo, 400, Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    const QString t = texto.trimmed();
    // The trimmed copy is used only for this test. A blank state, a dash or "Sin pago" falls
    // through to plain text, where it can take the muted style.
    if (clave.endsWith(QLatin1String(".estado")) && !t.isEmpty() && t != kSinTexto && t != QLatin1String("Sin pago")) {
        z.celda(Pieza::Tipo::estado, dentro, texto, Fuente::cuerpo, 400, Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    const Qt::Alignment a = (clave.endsWith(QLatin1String(".monto")) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    Pieza &p = z.texto(dentro, texto, Fuente::cuerpo, 400,
                       apagado ? z.c.t.scheme.onSurfaceVariant : z.c.t.scheme.onSurface, a, 2);
    p.italica = apagado;
}

// Lays out the header and one line per entry of filasCpe, and returns the y below the last one.
// The caller passes an x already inside the box border. With no entries only the 30 pixel header
// is added.
double panelCpes(Lienzo &z, const Medidas &m, const GastoTrazabilidad &g, double x, double y)
{
    const KorvanThemeData &t = z.c.t;
    z.relleno({x, y, double(m.anchoCpes - 2), 30}, t.scheme.surfaceContainerHigh);
    double cx = x + 40;
    for (const auto &[clave, etiqueta] : m.cpes) {
        const int w = anchoColumnaCpe(clave);
        const bool linea = clave.startsWith(QLatin1String("item."));
        // Amounts and quantities align right. The same test is repeated for the cells below, and
        // the two must agree or the figures would not sit under their titles.
        const bool derecha = esColumnaMonto(clave) || clave == QLatin1String("item.cantidad");
        Pieza &p = z.texto({cx + kPad, y, w - 2 * kPad, 30}, etiqueta, Fuente::etiquetaChica, 700,
                           linea ? alfa(kTurquesa, 0.9) : t.scheme.onSurface,
                           (derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        p.espaciado = 0.2;
        cx += w;
    }
    y += 30;
    const auto filas = filasCpe(g);
    for (qsizetype i = 0; i < filas.size(); ++i) {
        cx = x + 40;
        for (const auto &col : m.cpes) {
            const QString &clave = col.first;
            const int w = anchoColumnaCpe(clave);
            const QString texto = textoCpe(*filas.at(i).first, filas.at(i).second, clave);
            const QRectF r(cx + kPad, y, w - 2 * kPad, 34);
            const bool linea = clave.startsWith(QLatin1String("item."));
            if (clave == QLatin1String("comprobantes_compra.estado") && texto != kSinTexto) {
                z.celda(Pieza::Tipo::estado, r, texto, Fuente::cuerpo, 400, Qt::AlignLeft | Qt::AlignVCenter).tamano = 13;
            } else {
                const bool derecha = esColumnaMonto(clave) || clave == QLatin1String("item.cantidad");
                z.texto(r, texto, Fuente::cuerpo, linea ? 400 : 500, linea ? t.scheme.onSurfaceVariant : t.scheme.onSurface,
                        (derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter)
                    .tamano = 13;
            }
            cx += w;
        }
        y += 34;
        // The separator goes between rows and not after the last one: three rows take 3 × 34 + 2 =
        // 104 pixels below the header.
        if (i + 1 < filas.size()) {
            z.relleno({x + 40, y, double(m.anchoCpes - 2 - 40), 1}, alfa(t.scheme.outline, 0.10));
            y += 1;
        }
    }
    return y;
}

// Draws the orange level row and, when its key is open, the expense table with the voucher boxes
// nested in it. Returns the y at which the section ends, which the caller needs to size the panel
// around it.
double seccionGastosPagos(Lienzo &z, const Medidas &m, const ServicioTrazabilidad &s, double x, double y)
{
    const KorvanThemeData &t = z.c.t;
    const double inicio = y;
    const QString claveGp = ex::gastosPagos(s.idServicio);
    const bool abierta = z.abierto(claveGp);
    const int n = int(s.gastosRecurrentes.size());
    // Level row.
    z.relleno({x, y, double(m.anchoSeccion), 36}, alfa(kNaranja, 0.08));
    z.chevron({x + 10, y + 8, 20, 20}, abierta, claveGp, kNaranja);
    const QString titulo = z.c.e.verPagos ? QStringLiteral("GASTOS Y PAGOS") : QStringLiteral("GASTOS");
    const QFontMetricsF fm = z.metricas(Fuente::etiquetaChica, 800);
    // The measured width leaves out the letter spacing drawn with the title, so 0.7 per character
    // is added, plus 2 to spare. "GASTOS" has 6 characters and gets 4.2 + 2 more; without this the
    // pill would sit too close or the title would be cut.
    const double anchoTitulo = fm.horizontalAdvance(titulo) + titulo.size() * 0.7 + 2;
    z.texto({x + 40, y, anchoTitulo, 36}, titulo, Fuente::etiquetaChica, 800, kNaranja).espaciado = 0.7;
    double px = x + 40 + anchoTitulo + 8;
    z.pill(pillEn(px, y + 18, n), n);
    px += reportes_pintura::anchoPillConteo(n);
    const int conPago = gastosConPago(s);
    if (z.c.e.verPagos && conPago > 0)
        z.texto({px + 10, y, 160, 36}, QString::number(conPago) + QStringLiteral(" con pago"), Fuente::cuerpoChico, 500,
                t.scheme.onSurfaceVariant);
    // The whole level row reacts to a tap, not just the chevron, and both carry the same key.
    z.toque({x, y, double(m.anchoSeccion), 36}, claveGp);
    y += 36;
    if (abierta) {
        // Expenses header.
        z.relleno({x, y, double(m.anchoSeccion), 32}, t.scheme.surfaceContainerHigh);
        // The gutter exists only when vouchers are shown, since it holds the chevrons that open
        // them. medir counts it under the same condition.
        double cx = x + (z.c.e.verComprobantes ? 40 : 0);
        for (const auto &[clave, etiqueta] : m.gastos) {
            const int w = anchoColumnaGastoPago(clave);
            z.texto({cx + kPad, y, w - 2 * kPad, 32}, etiqueta, Fuente::etiquetaChica, 700, t.scheme.onSurface,
                    (clave.endsWith(QLatin1String(".monto")) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter)
                .espaciado = 0.2;
            cx += w;
        }
        y += 32;
        if (s.gastosRecurrentes.isEmpty()) {
            Pieza &p = z.texto({x + 12, y + 10, double(m.anchoSeccion - 24), 18}, QStringLiteral("Sin gastos en este servicio"),
                               Fuente::cuerpo, 400, t.scheme.onSurfaceVariant);
            p.italica = true;
            // The empty message takes 10 + 18 + 12 = 40 pixels, the height of one expense row.
            y += 10 + 18 + 12;
        }
        for (const GastoTrazabilidad &g : s.gastosRecurrentes) {
            const bool apagado = sinPago(g, z.c.e);
            const bool conCpes = muestraCpes(g, z.c.e);
            const QString claveG = ex::gastoCpes(g.idGasto);
            z.relleno({x, y, double(m.anchoSeccion), 40}, t.scheme.surface);
            cx = x;
            if (z.c.e.verComprobantes) {
                // An expense without vouchers to show gets neither chevron nor tap area, but it
                // still skips the gutter so that its cells stay under their headers.
                if (conCpes)
                    z.chevron({x + 11, y + 11, 18, 18}, z.abierto(claveG), claveG, t.scheme.onSurfaceVariant);
                cx += 40;
            }
            for (const auto &col : m.gastos) {
                const int w = anchoColumnaGastoPago(col.first);
                celdaGastoPago(z, {cx, y, double(w), 40}, g, col.first, apagado);
                cx += w;
            }
            if (conCpes)
                z.toque({x, y, double(m.anchoSeccion), 40}, claveG);
            y += 40;
            if (conCpes && z.abierto(claveG)) {
                // Vouchers section.
                const QString claveC = ex::panelCpes(g.idGasto);
                const double bx = x + 10;
                const double top = y + 4;
                double by = top;
                // The box is added with no height so that it comes before its contents in the
                // list. Its index is kept, not a reference, because the appends that follow may
                // move the pieces.
                z.caja({bx, by, double(m.anchoCpes), 0}, alfa(kTurquesa, 0.04), alfa(kTurquesa, 0.28), 8);
                const qsizetype caja = z.l.piezas.size() - 1;
                by += 1;
                z.relleno({bx + 1, by, double(m.anchoCpes - 2), 36}, alfa(kTurquesa, 0.08));
                z.chevron({bx + 11, by + 8, 20, 20}, z.abierto(claveC), claveC, kTurquesa);
                const QString cpesTitulo = QStringLiteral("COMPROBANTES");
                const double wt = fm.horizontalAdvance(cpesTitulo) + cpesTitulo.size() * 0.7 + 2;
                z.texto({bx + 41, by, wt, 36}, cpesTitulo, Fuente::etiquetaChica, 800, kTurquesa).espaciado = 0.7;
                const int nc = int(g.comprobantes.size());
                z.pill(pillEn(bx + 41 + wt + 8, by + 18, nc), nc);
                z.toque({bx, by, double(m.anchoCpes), 36}, claveC);
                by += 36;
                // Expense and voucher panel have separate keys: opening the expense shows the box
                // with its title bar, and the voucher rows need the second key as well.
                if (z.abierto(claveC))
                    by = panelCpes(z, m, g, bx + 1, by);
                by += 1;
                // Now the content height is known. With the panel closed the box is 1 + 36 + 1 =
                // 38 pixels high, and with the 4 above and 8 below it the expense grows by 50.
                z.l.piezas[caja].r.setHeight(by - top);
                z.barra({bx + 1, top + 1, 3, by - top - 2}, kTurquesa);
                y = by + 8;
            }
            z.relleno({x, y, double(m.anchoSeccion), 1}, alfa(t.scheme.outline, 0.12));
            y += 1;
        }
    }
    // The side bar is added last because it runs the full length of the section, which is only
    // known here.
    z.barra({x, inicio, 3, y - inicio}, kNaranja);
    return y;
}

// ---- Cards ----

void dosColumnas(Lienzo &z, const QList<ParCampo> &pares, double x, double &y, double ancho)
{
    const KorvanThemeData &t = z.c.t;
    // The columns are separated by 8 pixels: a width of 208 gives two of 100, the second starting
    // at x + 108.
    const double mitad = (ancho - 8) / 2;
    const QFontMetricsF fm = z.metricas(Fuente::meta, 600, 11);
    for (qsizetype i = 0; i < pares.size(); ++i) {
        if (i % 2 == 0 && i > 0)
            y += 15 + 2;
        const double cx = x + (i % 2) * (mitad + 8);
        const QString etiqueta = pares.at(i).etiqueta + QStringLiteral(": ");
        // A long label is capped at its half and the value gets what remains, possibly nothing, so
        // a pair cannot run into its neighbour.
        const double we = std::min(mitad, fm.horizontalAdvance(etiqueta) + 1);
        z.texto({cx, y, we, 15}, etiqueta, Fuente::meta, 600, t.scheme.onSurface).tamano = 11;
        z.texto({cx + we, y, std::max(0.0, mitad - we), 15}, pares.at(i).texto, Fuente::cuerpoChico, 400,
                t.scheme.onSurfaceVariant)
            .tamano = 11;
    }
    if (!pares.isEmpty())
        y += 15;
}

// Draws a closed or open heading of fixed height and does not advance the cursor; callers add the
// 30 pixels themselves before placing the contents.
void acordeon(Lienzo &z, const QString &clave, const QColor &color, const QString &icono, const QString &titulo,
              double x, double y, double ancho)
{
    z.caja({x, y, ancho, 30}, alfa(color, 0.08), alfa(color, 0.28), 10);
    z.icono({x + 10, y + 7, 16, 16}, icono, color);
    Pieza &p = z.texto({x + 32, y, ancho - 32 - 30, 30}, titulo, Fuente::meta, 700, color);
    p.espaciado = 0.2;
    z.chevron({x + ancho - 26, y + 6, 18, 18}, z.abierto(clave), clave, color);
    z.toque({x, y, ancho, 30}, clave);
}

// Unlike acordeon, this moves the caller's y, by 20 pixels.
void vacioHijo(Lienzo &z, const QString &texto, double x, double &y, double ancho)
{
    z.texto({x + 12, y + 4, ancho - 12, 16}, texto, Fuente::cuerpoChico, 400, z.c.t.scheme.onSurfaceVariant);
    y += 4 + 16;
}

// Completes a background made by reservarFondo once the card's final rectangle is known. The
// optional side bar is shortened by 6 pixels at each end to stay clear of the rounded corners.
void fondoTarjeta(Lienzo &z, qsizetype indice, const QRectF &r, const std::optional<QColor> &bordeIzquierdo)
{
    Pieza &p = z.l.piezas[indice];
    p.r = r;
    if (bordeIzquierdo)
        z.barra({r.left(), r.top() + 6, 3, r.height() - 12}, alfa(*bordeIzquierdo, 0.55));
}

// Appends a background with no size yet, ahead of the card's contents, and returns its index. The
// index stays right because pieces are only ever added at the end. Each call needs a later
// fondoTarjeta, or the card is left with an empty rectangle.
qsizetype reservarFondo(Lienzo &z, double radio)
{
    z.caja({}, ModuleListCardPaint::fillColor(z.c.t), ModuleListCardPaint::borderColor(z.c.t), radio);
    return z.l.piezas.size() - 1;
}

void insignia(Lienzo &z, const QRectF &r, const QString &icono, const std::optional<QColor> &aro)
{
    // A radius of half the width makes the square a circle, and the icon takes half the side: a 40
    // pixel badge has a radius of 20 and a centred icon of 20. Without a ring the border colour is
    // an invalid QColor.
    z.caja(r, z.c.t.scheme.surfaceContainerHigh, aro.value_or(QColor()), r.width() / 2);
    const double lado = r.width() * 0.5;
    z.icono({r.center().x() - lado / 2, r.center().y() - lado / 2, lado, lado}, icono, z.c.t.scheme.primary);
}

// Draws one purchase voucher and returns the y for the next card, 6 pixels below this one. The y
// it receives is the card's top, not its content.
double tarjetaCpe(Lienzo &z, const ComprobanteTrazabilidad &cpe, double x, double y, double ancho)
{
    const KorvanThemeData &t = z.c.t;
    const ContenidoCardCpe c = contenidoCardCpe(cpe, z.c.e.tokens);
    const qsizetype fondo = reservarFondo(z, 12);
    const double top = y;
    y += 10;
    const double ix = x + 12;
    insignia(z, {ix, y, 32, 32}, QStringLiteral("receipt_long"), alfa(kTurquesa, 0.55));
    const double tx = ix + 32 + 10;
    const double anchoMonto = c.monto ? 110 : 0;
    // The title gives way to the amount's column only when there is an amount. The floor of zero
    // prevents a negative width on narrow, deeply nested cards.
    const double tw = std::max(0.0, x + ancho - 12 - anchoMonto - tx);
    z.texto({tx, y, tw, 20}, c.titulo, Fuente::tituloTarjeta, 700, t.scheme.onSurface);
    if (c.monto)
        z.texto({x + ancho - 12 - anchoMonto, y, anchoMonto, 20}, *c.monto, Fuente::tituloTarjeta, 800, t.scheme.onSurface,
                Qt::AlignRight | Qt::AlignVCenter);
    double ty = y + 20;
    if (!c.subtitulo.isEmpty()) {
        z.texto({tx, ty + 4, tw, 16}, c.subtitulo, Fuente::cuerpoChico, 400, t.scheme.onSurfaceVariant);
        ty += 4 + 16;
    }
    if (c.fecha) {
        z.texto({tx, ty + 4, tw, 16}, *c.fecha, Fuente::etiquetaChica, 600, t.scheme.onSurfaceVariant);
        ty += 4 + 16;
    }
    // The badge and the text run side by side, so the taller one sets the height: a title alone
    // reaches 20 and the badge's 32 wins, while title, subtitle and date reach 60.
    y = std::max(y + 32, ty);
    if (c.estado) {
        z.chips({tx, y + 8, tw, 22}, {*c.estado}, {QStringLiteral("flag")}, {z.c.colores.parcial});
        y += 8 + 22;
    }
    y += 10;
    fondoTarjeta(z, fondo, {x, top, ancho, y - top}, kTurquesa);
    return y + 6;
}

double tarjetaPago(Lienzo &z, const PagoTrazabilidad &p, int posicion, double x, double y, double ancho)
{
    const KorvanThemeData &t = z.c.t;
    const qsizetype fondo = reservarFondo(z, 12);
    const double top = y;
    y += 10;
    const double ix = x + 12;
    // The amount is shown only if its level is selected, and the title gives up 120 pixels for it
    // in that case. The position is counted from zero, so the first payment reads "Pago 1".
    const bool conMonto = z.c.e.tokens.contains(QStringLiteral("pagos.monto"));
    z.texto({ix, y, ancho - 24 - (conMonto ? 120 : 0), 20}, QStringLiteral("Pago ") + QString::number(posicion + 1),
            Fuente::tituloTarjeta, 700, t.scheme.onSurface);
    if (conMonto)
        z.texto({x + ancho - 12 - 120, y, 120, 20}, reportes_celdas::dinero(p.montoAplicado, p.moneda),
                Fuente::tituloTarjeta, 700, kMorado, Qt::AlignRight | Qt::AlignVCenter);
    y += 20;
    QList<ParCampo> pares;
    // The amount already stands in the card's heading, so it is left out of the pairs. The test
    // compares the label's text; if that label changed in camposCardPago, the amount would show
    // twice.
    for (const ParCampo &par : camposCardPago(p, z.c.e.tokens))
        if (par.etiqueta != QLatin1String("Monto"))
            pares.append(par);
    if (!pares.isEmpty()) {
        y += 4;
        dosColumnas(z, pares, ix, y, ancho - 24);
    }
    y += 10;
    fondoTarjeta(z, fondo, {x, top, ancho, y - top}, kMorado);
    return y + 6;
}

// Draws an expense with its payments and vouchers nested inside, and returns the y for the next
// card. Each nested list has its own key, so opening the card shows the headings first and the
// lists only when they are opened too.
double tarjetaGasto(Lienzo &z, const GastoTrazabilidad &g, double x, double y, double ancho)
{
    const KorvanThemeData &t = z.c.t;
    const ServiciosJerarquiaEntrada &e = z.c.e;
    const ContenidoCardGasto c = contenidoCardGasto(g, e.tokens);
    const bool conCpes = e.verComprobantes && conteoHijosGasto(g, e) > 0;
    // An expense opens only if there is something inside to see. These are the same three
    // conditions tested under abierta below, so a leftover open key on a card with no content adds
    // nothing.
    const bool puedeAbrir = !c.pares.isEmpty() || conCpes || e.verPagos;
    const QString clave = ex::tarjetaGasto(g.idGasto);
    const bool abierta = z.abierto(clave);
    const qsizetype fondo = reservarFondo(z, 14);
    const double top = y;
    y += 12;
    const double ix = x + 12;
    const double iw = ancho - 24;
    insignia(z, {ix, y, 36, 36}, QStringLiteral("money_off"), alfa(kNaranja, 0.55));
    const double columna = 110;
    const double tx = ix + 36 + 10;
    const double tw = std::max(0.0, ix + iw - columna - 8 - tx);
    z.texto({tx, y, tw, 20}, c.titulo, Fuente::tituloTarjeta, 700, t.scheme.onSurface);
    if (c.subtitulo)
        z.texto({tx, y + 22, tw, 16}, *c.subtitulo, Fuente::cuerpoChico, 400, t.scheme.onSurfaceVariant);
    const double cx = ix + iw - columna;
    if (c.monto)
        z.texto({cx, y, columna - (puedeAbrir ? 24 : 0), 20}, *c.monto, Fuente::tituloTarjeta, 700, t.scheme.onSurface,
                Qt::AlignRight | Qt::AlignVCenter)
            .tamano = 14;
    if (puedeAbrir) {
        z.chevron({ix + iw - 20, y, 20, 20}, abierta, clave, t.scheme.onSurfaceVariant);
        // The tap area covers the 12 pixels of padding and the 40 of the heading. It stops there
        // so that the accordions further down keep their own taps.
        z.toque({x, top, ancho, 12 + 40.0}, clave);
    }
    y += 40;
    if (c.estado) {
        z.chips({ix, y + 8, iw, 22}, {*c.estado}, {QStringLiteral("flag")}, {z.c.colores.parcial});
        y += 8 + 22;
    }
    if (abierta) {
        if (!c.pares.isEmpty()) {
            y += 8;
            dosColumnas(z, c.pares, ix, y, iw);
        }
        if (e.verPagos) {
            y += 6;
            const QString claveP = ex::pagosGasto(g.idGasto);
            acordeon(z, claveP, kMorado, QStringLiteral("payments"),
                     QStringLiteral("Pagos · ") + QString::number(g.pagos.size()), ix, y, iw);
            y += 30;
            if (z.abierto(claveP)) {
                y += 6;
                if (g.pagos.isEmpty())
                    vacioHijo(z, QStringLiteral("Sin pago"), ix, y, iw);
                for (qsizetype i = 0; i < g.pagos.size(); ++i)
                    y = tarjetaPago(z, g.pagos.at(i), int(i), ix + 8, y, iw - 8);
            }
        }
        if (conCpes) {
            y += 6;
            // The table row of the same expense uses this key as well, so in both layouts it
            // stands for the voucher level of that expense.
            const QString claveG = ex::gastoCpes(g.idGasto);
            acordeon(z, claveG, kTurquesa, QStringLiteral("receipt_long"),
                     QStringLiteral("Comprobantes · ") + QString::number(g.comprobantes.size()), ix, y, iw);
            y += 30;
            if (z.abierto(claveG)) {
                y += 6;
                // Vouchers are listed in the order of the payments they belong to; those tied to
                // no payment follow in a group of their own.
                for (const PagoTrazabilidad &p : g.pagos)
                    for (const ComprobanteTrazabilidad *cpe : cpesDePago(g, p))
                        y = tarjetaCpe(z, *cpe, ix + 24, y, iw - 24);
                const auto huerfanos = cpesSinPago(g);
                if (!huerfanos.isEmpty()) {
                    const QString claveH = ex::cpesSinPago(g.idGasto);
                    const bool abiertoH = z.abierto(claveH);
                    const double gx = ix + 24;
                    const double gw = iw - 24;
                    const qsizetype f = reservarFondo(z, 12);
                    Pieza &titulo = z.texto({gx + 12, y, gw - 24 - 60, 40}, QStringLiteral("Sin pago vinculado"),
                                            Fuente::tituloChico, 600, t.scheme.onSurface);
                    titulo.italica = true;
                    const int n = int(huerfanos.size());
                    // The pill follows the title's measured width, capped at the space the title
                    // was given, so on a narrow card it stays clear of the arrow at the right.
                    const double anchoTexto = std::min(gw - 24 - 60, z.metricas(Fuente::tituloChico, 600).horizontalAdvance(
                                                                         QStringLiteral("Sin pago vinculado")) + 4);
                    z.pill(pillEn(gx + 12 + anchoTexto + 6, y + 20, n), n);
                    z.icono({gx + gw - 12 - 20, y + 10, 20, 20},
                            abiertoH ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                            t.scheme.onSurfaceVariant);
                    z.toque({gx, y, gw, 40}, claveH);
                    // This background covers only the 40 pixel heading. The vouchers of the group
                    // are separate cards below it, indented 12 pixels more than those with a
                    // payment.
                    fondoTarjeta(z, f, {gx, y, gw, 40}, std::nullopt);
                    y += 40 + 6;
                    if (abiertoH)
                        for (const ComprobanteTrazabilidad *cpe : huerfanos)
                            y = tarjetaCpe(z, *cpe, ix + 36, y, iw - 36);
                }
            }
        }
    }
    y += 12;
    fondoTarjeta(z, fondo, {x, top, ancho, y - top}, kNaranja);
    return y + 6;
}

} // namespace

// Has to add up to the steps filaPlana takes: 20 + 54 at the left, 24 before each column and 20 at
// the right. Two columns of 100 and 150 give 94 + 124 + 174 = 392.
int anchoTablaPlana(const ReportesCampos &columnas)
{
    int total = 20 + 54 + 20;
    for (const auto &col : columnas)
        total += 24 + anchoColumnaServicio(col.first);
    return total;
}

// The height is fixed and nothing opens, so this row has no tap areas and ignores the open keys.
ReportesFilaLayout filaPlana(const Contexto &c, const ServicioTrazabilidad &s)
{
    Lienzo z{c, {}};
    const KorvanThemeData &t = c.t;
    constexpr int alto = kAltoFilaPlana;
    const double ancho = c.anchoBloque;
    z.relleno({0, 0, ancho, double(alto)}, t.scheme.surfaceContainer);
    const QColor borde = alfa(t.scheme.outline, 220.0 / 255);
    z.relleno({0, 0, 1, double(alto)}, borde);
    z.relleno({ancho - 1, 0, 1, double(alto)}, borde);
    double x = 20 + 54;
    for (const ValorServicio &v : valoresServicio(s, c.columnas)) {
        x += 24;
        const int w = anchoColumnaServicio(v.clave);
        // A blank value becomes the dash before the state test, so an empty state is drawn as text
        // and not as an empty badge.
        const QString texto = v.texto.trimmed().isEmpty() ? kSinTexto : v.texto;
        const QRectF r(x, 0, w, alto);
        const Qt::Alignment a = (esColumnaNumericaPlana(v.clave) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        if (v.clave.endsWith(QLatin1String(".estado")) && texto != kSinTexto)
            z.celda(Pieza::Tipo::estado, r, texto, Fuente::cuerpo, 600, a);
        else
            z.texto(r, texto, Fuente::cuerpo, 600, t.scheme.onSurface, a, 2);
        x += w;
    }
    z.l.alto = alto;
    z.l.ancho = int(ancho);
    return z.l;
}

// Draws the 48 pixel service row and, when open, the panel of expenses beneath it. A closed row is
// 49 high with its separator line.
ReportesFilaLayout filaJerarquica(const Contexto &c, const ServicioTrazabilidad &s)
{
    Lienzo z{c, {}};
    const KorvanThemeData &t = c.t;
    const QString clave = ex::servicio(s.idServicio);
    const bool abierta = z.abierto(clave);
    const double ancho = c.anchoBloque;
    z.relleno({0, 0, ancho, 48}, abierta ? alfa(t.scheme.primary, 0.07) : t.scheme.surface);
    z.chevron({10, 14, 20, 20}, abierta, clave, abierta ? t.scheme.primary : t.scheme.onSurfaceVariant);
    const int n = int(s.gastosRecurrentes.size());
    const QString primera = c.columnas.isEmpty() ? QString() : c.columnas.first().first;
    double x = 40;
    for (const ValorServicio &v : valoresServicio(s, c.columnas)) {
        const int w = anchoColumnaServicio(v.clave);
        const QRectF celda(x + kPad, 0, w - 2 * kPad, 48);
        // The expense count sits in the first column, whichever one the selection puts there, and
        // a service without expenses shows no pill.
        const bool conPill = v.clave == primera && n >= 1;
        const double anchoPill = conPill ? reportes_pintura::anchoPillConteo(n) : 0;
        const bool expediente = v.clave == QLatin1String("identificacion_servicio.expediente");
        if (v.clave.endsWith(QLatin1String(".estado")) && v.texto != kSinTexto) {
            const reportes_celdas::CeldaEstado e = reportes_celdas::estadoCell(v.texto);
            const QRectF r = celda.adjusted(0, 0, conPill ? -(6 + anchoPill) : 0, 0);
            z.celda(Pieza::Tipo::estado, r, v.texto, Fuente::cuerpo, 400, Qt::AlignLeft | Qt::AlignVCenter);
            if (conPill) {
                // The pill follows the state's visible content, 20 fixed pixels plus its text,
                // limited to the cell's width. Since r was already narrowed by 6 plus the pill's
                // width, the pill always ends within the column.
                const double usado = std::min(r.width(), 16 + 4 + z.metricas(Fuente::cuerpo, 400).horizontalAdvance(e.texto));
                z.pill(pillEn(r.left() + usado + 6, 24, n), n);
            }
        } else {
            const int peso = v.clave == primera || expediente ? 600 : 400;
            const QRectF r = celda.adjusted(0, 0, conPill ? -(4 + anchoPill) : 0, 0);
            Pieza &p = z.texto(r, v.texto, Fuente::cuerpo, peso, t.scheme.onSurface);
            // The file number always offers its full text as a tooltip; client and executing unit
            // do so only when they have a value. The cell that carries the pill gets none.
            const bool conTip = expediente || ((v.clave == QLatin1String("identificacion_servicio.cliente")
                                                || v.clave == QLatin1String("identificacion_servicio.ejecutora"))
                                               && v.texto != kSinTexto);
            if (!conPill && conTip)
                p.tooltip = v.texto;
            if (conPill)
                z.pill(pillEn(r.right() + 4, 24, n), n);
        }
        x += w;
    }
    z.toque({0, 0, ancho, 48}, clave);
    double y = 48;
    int anchoFila = int(ancho);
    if (abierta) {
        const Medidas m = medir(c);
        const double panelX = 14;
        const double panelW = m.anchoSeccion + 2;
        z.caja({panelX, y, panelW, 0}, t.scheme.surfaceContainerLowest, alfa(t.scheme.outline, 0.22), 10);
        const qsizetype caja = z.l.piezas.size() - 1;
        y = seccionGastosPagos(z, m, s, panelX + 1, y + 1) + 1;
        // The panel starts at 48, right under the row, so its height is y less that; it was
        // appended empty to stay ahead of the section's pieces.
        z.l.piezas[caja].r.setHeight(y - 48);
        y += 10;
        // An open service can be wider than the block when its columns need it; the reported width
        // then grows so that the section is not cut at the right.
        anchoFila = std::max(anchoFila, int(panelX + panelW + 14));
    }
    z.barra({0, 0, 3, y}, abierta ? alfa(t.scheme.primary, 0.85) : alfa(t.scheme.outline, 0.18));
    z.relleno({0, y, double(anchoFila), 1}, alfa(t.scheme.outline, 0.16));
    z.l.alto = int(y) + 1;
    z.l.ancho = anchoFila;
    return z.l;
}

// Builds the service's card for the given width, with 16 pixels free at each side and 4 above and
// below. Closed, it measures 4 + 14 + 42 + 30 + 14 + 4 = 108 pixels.
ReportesFilaLayout tarjetaServicio(const Contexto &c, const ServicioTrazabilidad &s, int ancho)
{
    Lienzo z{c, {}};
    const KorvanThemeData &t = c.t;
    const ServiciosJerarquiaEntrada &e = c.e;
    const ContenidoCardServicio cont = contenidoCardServicio(valoresServicio(s, c.columnas));
    const bool puedeAbrir = !cont.pares.isEmpty() || e.verGastos || cont.monto.has_value();
    const QString clave = ex::tarjetaServicio(s.idServicio);
    const bool abierta = z.abierto(clave);
    const double x = 16;
    // Below a width of 152 the card stops shrinking and stays at 120, so the positions inside
    // remain workable.
    const double w = std::max(120, ancho - 32);
    const double top = 4;
    const qsizetype fondo = reservarFondo(z, 18);
    double y = top + 14;
    const double ix = x + 16;
    const double iw = w - 32;
    insignia(z, {ix, y, 40, 40}, abierta ? QStringLiteral("folder_open") : QStringLiteral("folder_copy"),
             puedeAbrir ? std::optional<QColor>(alfa(t.scheme.primary, 0.45)) : std::nullopt);
    const double tx = ix + 40 + 12;
    const double tw = std::max(0.0, ix + iw - 96 - 8 - tx);
    z.texto({tx, y, tw, 20}, cont.titulo, Fuente::tituloTarjeta, 700, t.scheme.onSurface);
    if (cont.cliente)
        z.texto({tx, y + 22, tw, 16}, *cont.cliente, Fuente::cuerpoChico, 400, t.scheme.onSurfaceVariant);
    const double cx = ix + iw - 96;
    if (cont.monto)
        z.texto({cx, y, 96, 20}, *cont.monto, Fuente::tituloTarjeta, 700, t.scheme.onSurface,
                Qt::AlignRight | Qt::AlignVCenter)
            .tamano = 14;
    if (puedeAbrir) {
        z.chevron({ix + iw - 20, y + 22, 20, 20}, abierta, clave, t.scheme.onSurfaceVariant);
        z.toque({x, top, w, 14 + 42.0}, clave);
    }
    y += 42;
    // Chips: state and executing unit always; the counts with their levels.
    QStringList textos;
    // The three lists run in parallel: a chip is the text, icon and colour at the same position,
    // so each branch must append to all of them.
    QStringList iconos;
    QList<QColor> colores;
    const QString estado = s.estado.value_or(QString()).trimmed();
    if (!estado.isEmpty()) {
        textos << estado;
        iconos << QStringLiteral("flag");
        colores << c.colores.parcial;
    }
    const QString ejecutora = s.ejecutoraNombre.value_or(QString()).trimmed();
    // The executing unit's chip is always present, in the neutral colour when none is assigned,
    // which also means the row of chips is never empty.
    textos << (ejecutora.isEmpty() ? QStringLiteral("Sin asignar") : ejecutora);
    iconos << QStringLiteral("badge");
    colores << (ejecutora.isEmpty() ? c.colores.neutro : c.colores.parcial);
    int pagos = 0;
    for (const GastoTrazabilidad &g : s.gastosRecurrentes)
        pagos += int(g.pagos.size());
    if (e.verGastos) {
        textos << QStringLiteral("Gastos ") + QString::number(s.gastosRecurrentes.size());
        iconos << QStringLiteral("money_off");
        colores << kNaranja;
    }
    if (e.verPagos) {
        textos << QStringLiteral("Pagos ") + QString::number(pagos);
        iconos << QStringLiteral("payments");
        colores << kMorado;
    }
    z.chips({ix, y + 8, iw, 22}, textos, iconos, colores);
    y += 8 + 22;
    if (abierta) {
        if (!cont.pares.isEmpty()) {
            y += 8;
            dosColumnas(z, cont.pares, ix, y, iw);
        }
        if (e.verGastos) {
            y += 6;
            // This second key is the one filaJerarquica uses for the whole service, while the card
            // itself has its own. Opening the card therefore shows only the heading of the
            // expenses until this key is open too.
            const QString claveS = ex::servicio(s.idServicio);
            const QString n = QString::number(s.gastosRecurrentes.size());
            acordeon(z, claveS, kNaranja, QStringLiteral("money_off"),
                     (e.verPagos ? QStringLiteral("Gastos y pagos · ") : QStringLiteral("Gastos · ")) + n, ix, y, iw);
            y += 30;
            if (z.abierto(claveS)) {
                y += 6;
                if (s.gastosRecurrentes.isEmpty())
                    vacioHijo(z, e.verPagos ? QStringLiteral("Sin gastos ni pagos") : QStringLiteral("Sin gastos"), ix, y,
                              iw);
                for (const GastoTrazabilidad &g : s.gastosRecurrentes)
                    y = tarjetaGasto(z, g, ix + 12, y, iw - 12);
            }
        }
    }
    y += 14;
    fondoTarjeta(z, fondo, {x, top, w, y - top}, std::nullopt);
    // The 4 pixels match the top margin, so consecutive cards end up 8 apart.
    z.l.alto = int(y + 4);
    z.l.ancho = ancho;
    return z.l;
}

void pintarCabeceraPlana(QPainter &p, const Contexto &c, int alto)
{
    const KorvanThemeData &t = c.t;
    const double ancho = c.anchoBloque;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(alfa(t.scheme.outline, 220.0 / 255), 1));
    p.setBrush(t.scheme.surfaceContainerHigh);
    // The shape reaches well past the header: its lower corners begin to curve at alto + 6.5, so
    // within the header's height only the top corners look rounded and the sides run straight down
    // to the rows. The half pixel offsets centre the 1 pixel pen on whole pixels.
    p.drawRoundedRect(QRectF(0.5, 4.5, ancho - 1, alto + 20), 18, 18);
    const QFont f = reportes_pintura::fuente(t, Fuente::etiquetaChica, 700, 0, false, 0.3);
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    // Start, gap and widths repeat those of filaPlana; a change in one without the other would
    // shift the titles off their columns.
    double x = 20 + 54;
    for (const auto &[clave, etiqueta] : c.columnas) {
        x += 24;
        const int w = anchoColumnaServicio(clave);
        const Qt::Alignment a = (esColumnaNumericaPlana(clave) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.drawText(QRectF(x, 4, w, alto - 4), int(a), QFontMetricsF(f).elidedText(etiqueta, Qt::ElideRight, w));
        x += w;
    }
}

void pintarCabeceraJerarquica(QPainter &p, const Contexto &c, int alto)
{
    const KorvanThemeData &t = c.t;
    const double ancho = c.anchoBloque;
    // The last pixel of the height is left for the dividing line, so fill and text both stop at
    // alto - 1.
    p.fillRect(QRectF(0, 0, ancho, alto - 1), t.scheme.surfaceContainerHigh);
    p.fillRect(QRectF(0, alto - 1, ancho, 1), alfa(t.scheme.outline, 0.28));
    const QFont f = reportes_pintura::fuente(t, Fuente::etiquetaChica, 700, 0, false, 0.3);
    p.setFont(f);
    p.setPen(t.scheme.onSurface);
    // Starts after the 40 pixels that hold the chevron in filaJerarquica and uses the same cell
    // padding. Titles too long for their column are elided, not wrapped.
    double x = 40;
    for (const auto &[clave, etiqueta] : c.columnas) {
        const int w = anchoColumnaServicio(clave);
        p.drawText(QRectF(x + kPad, 0, w - 2 * kPad, alto - 1), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(etiqueta, Qt::ElideRight, w - 2 * kPad));
        x += w;
    }
}

} // namespace servicios_pintura
