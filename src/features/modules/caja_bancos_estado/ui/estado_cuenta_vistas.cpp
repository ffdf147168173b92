/*
 * Draws an account statement in two shapes, a table with a totals row and a narrow list with a
 * totals panel that scrolls with it. Both views get rows and totals through setDatos, which fills
 * the model, stores the totals, lets the view refresh itself and then looks up the scopes the rows
 * still lack. The delegate paints straight from the model's records, while the totals widgets read
 * the view's own totals through a pointer. Scopes arrive later from a coroutine and reach the
 * screen through dataChanged, so rows are first painted without those still pending.
 */
#include "features/modules/caja_bancos_estado/ui/estado_cuenta_vistas.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_theme_data.h"

#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kGuion = QStringLiteral("—");
const QString kMenos = QStringLiteral("− ");
const QString kTag = QStringLiteral("[EstadoCuenta]");
constexpr int kAltoFilaTabla = 64;
constexpr int kAltoEntrada = 108;
// Side inset of the table cells, shared with FilaTotal so the totals line up with the amounts
// above them. The header stylesheet repeats it as "padding: 0 10px" and must change with it.
constexpr int kPad = 10;
// Widths in the model's column order. The 0 belongs to the description, which stretches over what
// the six fixed columns leave: they take 44 + 102 + 148 + 148 + 112 + 156 = 710 pixels.
constexpr std::array<int, EstadoCuentaModel::columnas> kAnchos{44, 102, 0, 148, 148, 112, 156};

QColor conAlfa(QColor c, int alfa)
{
    c.setAlpha(alfa);
    return c;
}

// `color` at `opacidad` over `fondo`.
QColor sobre(const QColor &color, double opacidad, const QColor &fondo)
{
    // Each channel is a weighted mean, so the result is opaque: a channel of 1.0 at opacity 0.28
    // over 0.5 gives 0.28 + 0.36 = 0.64. Unlike an alpha colour, it looks the same whatever lies
    // beneath.
    return QColor::fromRgbF(color.redF() * opacidad + fondo.redF() * (1 - opacidad),
                            color.greenF() * opacidad + fondo.greenF() * (1 - opacidad),
                            color.blueF() * opacidad + fondo.blueF() * (1 - opacidad));
}

QString monto(const Decimal &valor, const QString &moneda)
{
    return formatAppCurrency(valor, moneda);
}

// Only a missing value gives the dash, and then without the prefix; a zero is still written as an
// amount.
QString opcional(const std::optional<Decimal> &valor, const QString &moneda, const QString &prefijo = {})
{
    return valor ? prefijo + monto(*valor, moneda) : kGuion;
}

// The scale multiplies the point size, so it relies on the theme font being sized in points rather
// than pixels.
QFont fuente(const QWidget *ctx, int peso, double escala = 1.0)
{
    QFont f = KorvanTheme::of(ctx).text.bodyMedium.font(ctx);
    f.setWeight(QFont::Weight(peso));
    if (escala != 1.0)
        f.setPointSizeF(f.pointSizeF() * escala);
    return f;
}

// Leaves its font and pen set on the painter, so code that draws afterwards must set its own. Text
// wider than the rectangle ends in an ellipsis instead of running into the next column.
void texto(QPainter *p, const QRectF &r, const QString &t, const QColor &color, const QFont &f,
           Qt::Alignment alin = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(f);
    p->setPen(color);
    const QFontMetricsF fm(f);
    p->drawText(r, int(alin), fm.elidedText(t, Qt::ElideRight, r.width()));
}

void pintarChip(QPainter *p, const QPointF &origen, const QString &ambito, const QWidget *ctx, double anchoMax)
{
    const QColor base = estado_cuenta_colores::ambito(ctx, ambito);
    const QFont f = fuente(ctx, 600, 0.8);
    const QFontMetricsF fm(f);
    // The 30 pixels are the chip's share beside the text: 20 on the left for the icon, 4 on the
    // right and 6 of slack so that texto() doesn't elide a second time. With anchoMax 100 the text
    // gets up to 70. The floor of 20 means that below 50 the chip can be wider than anchoMax.
    const QString t = fm.elidedText(ambito, Qt::ElideRight, std::max(20.0, anchoMax - 30));
    const QRectF r(origen, QSizeF(fm.horizontalAdvance(t) + 30, fm.height() + 4));
    p->setPen(QPen(conAlfa(base, 89), 1));
    p->setBrush(conAlfa(base, 46));
    // The half pixel inset puts the one pixel outline on pixel centres, which keeps it sharp and
    // inside r.
    p->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // Trimmed and lowercased just as in estado_cuenta_colores::ambito. A scope added here needs
    // its colour there too, or it gets an icon with the fallback colour.
    const QString a = ambito.trimmed().toLower();
    const QString icono = a == QLatin1String("administrativo") ? QStringLiteral("apartment")
                          : a == QLatin1String("operativo")    ? QStringLiteral("local_shipping")
                                                               : QStringLiteral("category");
    // The icon shrinks with a small font so that it keeps two pixels free above and below inside
    // the chip.
    const double lado = std::min(12.0, r.height() - 4);
    MaterialIcons::icon(icono, base).paint(p, QRectF(r.left() + 5, r.center().y() - lado / 2, lado, lado).toRect());
    texto(p, r.adjusted(20, 0, -4, 0), t, base, f);
}

} // namespace

namespace estado_cuenta_colores {

QColor positivo(const QWidget *ctx)
{
    return KorvanTheme::financialTablePositive(ctx);
}

QColor saldoPositivo(const QWidget *ctx)
{
    return KorvanTheme::financialSaldoPositivo(ctx);
}

QColor negativo(const QWidget *ctx)
{
    return KorvanTheme::of(ctx).scheme.error;
}

QColor transferencia(const QWidget *ctx)
{
    return KorvanTheme::of(ctx).scheme.primary;
}

QColor itf(const QWidget *ctx)
{
    const KorvanThemeData t = KorvanTheme::of(ctx);
    // The dark theme takes its colour from the scheme, the light one a fixed slate tone that
    // doesn't follow scheme changes.
    return t.dark ? t.scheme.onSurfaceVariant : QColor(0xFF334155);
}

QColor saldo(const QWidget *ctx, Decimal valor)
{
    // A balance of exactly zero counts as positive.
    return valor >= Decimal() ? saldoPositivo(ctx) : negativo(ctx);
}

QColor ambito(const QWidget *ctx, const QString &ambito)
{
    const QString a = ambito.trimmed().toLower();
    if (a == QLatin1String("administrativo"))
        return KorvanTheme::financialTableAdministrativo(ctx);
    if (a == QLatin1String("operativo"))
        return KorvanTheme::financialTablePartial(ctx);
    // Any other name, an empty one included, ends here, matching the "category" icon in
    // pintarChip.
    return KorvanTheme::financialTablePending(ctx);
}

} // namespace estado_cuenta_colores

// Paints a disc of 28 pixels across centred on c, with a sign of 9 pixels inside it. The first
// switch picks colours and stroke, the second draws the sign, so a new kind of movement needs a
// case in both.
void pintarTipoMovimiento(QPainter *p, const QPointF &c, TipoMovimiento tipo, const QWidget *ctx)
{
    const KorvanThemeData t = KorvanTheme::of(ctx);
    const QColor superficie = t.scheme.surfaceContainer;
    QColor icono;
    QColor relleno;
    double trazo = 1.6;
    switch (tipo) {
    case TipoMovimiento::ingreso:
        icono = KorvanTheme::financialLedgerIngreso(ctx);
        // Blended over the surface into an opaque fill; the dark theme needs a stronger share for
        // the tint to show.
        relleno = sobre(icono, t.dark ? 0.28 : 0.22, superficie);
        trazo = 2.0;
        break;
    case TipoMovimiento::salida:
        icono = estado_cuenta_colores::negativo(ctx);
        relleno = sobre(icono, t.dark ? 0.20 : 0.16, superficie);
        break;
    case TipoMovimiento::transferencia:
        icono = estado_cuenta_colores::transferencia(ctx);
        relleno = sobre(icono, t.dark ? 0.20 : 0.16, superficie);
        break;
    case TipoMovimiento::saldoInicial:
        icono = t.scheme.onSurfaceVariant;
        // The one translucent fill: int(0.65 * 255) gives an alpha of 165, so the row's background
        // shows through a little.
        relleno = conAlfa(t.scheme.surfaceContainerHighest, int(0.65 * 255));
        break;
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(relleno);
    p->drawEllipse(c, 14, 14);
    QPen pen(icono, trazo);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const double x = c.x();
    const double y = c.y();
    // Draws an open arrow head from a over the tip b to d. The brush must be off by now, or the
    // path would be filled as a triangle.
    const auto cabeza = [p](QPointF a, QPointF b, QPointF d) {
        QPainterPath path(a);
        path.lineTo(b);
        path.lineTo(d);
        p->drawPath(path);
    };
    switch (tipo) {
    case TipoMovimiento::ingreso:
        // Y grows downwards, so with its tip at y + 4.5 the income arrow points down, into the
        // account; the one for salida points up.
        p->drawLine(QPointF(x, y - 4.5), QPointF(x, y + 4.5));
        cabeza({x - 3.5, y + 1}, {x, y + 4.5}, {x + 3.5, y + 1});
        break;
    case TipoMovimiento::salida:
        p->drawLine(QPointF(x, y - 4.5), QPointF(x, y + 4.5));
        cabeza({x - 3.5, y - 1}, {x, y - 4.5}, {x + 3.5, y - 1});
        break;
    case TipoMovimiento::transferencia:
        p->drawLine(QPointF(x - 4.5, y), QPointF(x + 4.5, y));
        cabeza({x + 1.5, y - 3}, {x + 4.5, y}, {x + 1.5, y + 3});
        cabeza({x - 1.5, y - 3}, {x - 4.5, y}, {x - 1.5, y + 3});
        break;
    case TipoMovimiento::saldoInicial:
        p->drawLine(QPointF(x - 4.5, y), QPointF(x + 4.5, y));
        p->drawLine(QPointF(x, y - 4.5), QPointF(x, y + 4.5));
        break;
    }
    p->restore();
}

// Gives day/month/year with two digits for day and month, so 5 March 2024 becomes "05/03/2024". A
// missing or invalid date gives an empty string, not a dash.
QString fechaEstadoCuenta(const std::optional<QDate> &fecha)
{
    if (!fecha || !fecha->isValid())
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(fecha->day(), 2, 10, QLatin1Char('0'))
        .arg(fecha->month(), 2, 10, QLatin1Char('0'))
        .arg(fecha->year());
}

// ---- model

namespace {

qint64 idFila(const MovimientoItem &m)
{
    // The opening balance is no movement of its own and gets a fixed id, so a statement can hold
    // just one such row. It stays apart from the others as long as their parts aren't negative.
    if (m.esSaldoInicial)
        return -1;
    // Packs three parts into one number: reference 5, suborder 1 and type 2 give 80 + 4 + 2 = 86.
    // The parts stay apart only while suborder and type are each between 0 and 3; a suborder of 4
    // would run into the next reference. A missing reference counts as 0.
    return m.idRef.value_or(0) * 16 + m.subOrden * 4 + int(m.tipo());
}

} // namespace

EstadoCuentaModel::EstadoCuentaModel(QObject *parent) : RecordSnapshotListModel<MovimientoItem>(idFila, columnas)
{
    // The base constructor is given only the id function and the column count, so the owner is set
    // here.
    setParent(parent);
}

// Shared by DisplayRole and the table delegate, so both show the same text. An empty string means
// the column doesn't apply to the opening balance; a dash means the movement has no amount there.
// The marker column has no text because the delegate draws it.
QString EstadoCuentaModel::texto(const MovimientoItem &f, int columna)
{
    switch (columna) {
    case fecha:
        return f.esSaldoInicial ? QString() : fechaEstadoCuenta(f.fecha);
    case descripcion:
        return f.descripcion;
    case ingresos:
        return f.esSaldoInicial ? QString() : f.esIngreso ? QStringLiteral("+ ") + monto(f.monto, f.moneda) : kGuion;
    case salidas:
        return f.esSaldoInicial ? QString() : f.esIngreso ? kGuion : kMenos + monto(f.monto, f.moneda);
    case itf:
        return f.esSaldoInicial ? QString() : opcional(f.itf, f.moneda);
    case saldo:
        return opcional(f.saldo, f.moneda);
    default:
        return {};
    }
}

QVariant EstadoCuentaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const QStringList titulos{QString(), QStringLiteral("Fecha"), QStringLiteral("Descripción"),
                                     QStringLiteral("Ingresos"), QStringLiteral("Salidas"), QStringLiteral("ITF"),
                                     QStringLiteral("Saldo")};
    if (role == Qt::DisplayRole && section >= 0 && section < titulos.size())
        return titulos.at(section).toUpper();
    if (role == Qt::ToolTipRole && section == itf)
        return QStringLiteral("Cobrado por el banco · 0.005%");
    // Relies on the column order: from ingresos on the columns hold amounts, so a text column
    // added after it would be right aligned as well.
    if (role == Qt::TextAlignmentRole)
        return int((section >= ingresos ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant EstadoCuentaModel::cellData(const MovimientoItem &f, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return texto(f, column);
    case TipoRole:
        return int(f.tipo());
    case DetalleRole:
        return f.detalle.value_or(QString());
    case AmbitoRole:
        // A scope not known yet leaves the variant invalid. The delegate tells that from a known
        // scope and draws no chip.
        if (m_ambitos)
            if (const std::optional<QString> a = m_ambitos->ambito(f))
                return *a;
        return {};
    default:
        return {};
    }
}

// ---- delegate

EstadoCuentaDelegate::EstadoCuentaDelegate(Forma forma, QAbstractItemView *view)
    : QStyledItemDelegate(view), m_forma(forma), m_view(view)
{
}

QSize EstadoCuentaDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is fixed per shape and ignores the row's content. The list's uniform item sizes
    // depend on this, and the paint methods have to fit their lines into it.
    return QSize(option.rect.width(), m_forma == Forma::tabla ? kAltoFilaTabla : kAltoEntrada);
}

void EstadoCuentaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast needs the view to sit directly on an EstadoCuentaModel. With a proxy in between,
    // both the type and the row number would be wrong.
    const auto *model = static_cast<const EstadoCuentaModel *>(index.model());
    const MovimientoItem &fila = model->records().at(index.row());
    const QVariant a = index.data(EstadoCuentaModel::AmbitoRole);
    const std::optional<QString> ambito = a.isValid() ? std::optional<QString>(a.toString()) : std::nullopt;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QWidget *ctx = m_view;
    // Thin lines between rows, none between columns.
    p->setPen(QPen(KorvanTheme::of(ctx).scheme.outlineVariant, 0.4));
    // QRect::bottom() is the last pixel row inside the rectangle, so adding 0.5 centres the line
    // on it. Reaching to right + 1 joins the pieces of neighbouring cells into one line.
    p->drawLine(QPointF(option.rect.left(), option.rect.bottom() + 0.5), QPointF(option.rect.right() + 1, option.rect.bottom() + 0.5));
    if (m_forma == Forma::tabla)
        pintarCelda(p, option, fila, index.column(), ambito);
    else
        pintarEntrada(p, option, fila, ambito);
    p->restore();
}

void EstadoCuentaDelegate::pintarCelda(QPainter *p, const QStyleOptionViewItem &option, const MovimientoItem &f,
                                       int columna, const std::optional<QString> &ambito) const
{
    const QWidget *ctx = m_view;
    const KorvanThemeData t = KorvanTheme::of(ctx);
    const QColor muted = t.scheme.onSurfaceVariant;
    const QRectF r = QRectF(option.rect).adjusted(kPad, 6, -kPad, -6);
    const QString txt = EstadoCuentaModel::texto(f, columna);
    const Qt::Alignment derecha = Qt::AlignRight | Qt::AlignVCenter;
    switch (columna) {
    case EstadoCuentaModel::marcador:
        pintarTipoMovimiento(p, QRectF(option.rect).center(), f.tipo(), ctx);
        return;
    case EstadoCuentaModel::fecha:
        // The whole date fits the column with a narrower inset.
        texto(p, QRectF(option.rect).adjusted(6, 0, -4, 0), txt, t.scheme.onSurface, fuente(ctx, 400, 0.95));
        return;
    case EstadoCuentaModel::descripcion: {
        const QFont principal = fuente(ctx, 500);
        const QFont chica = fuente(ctx, 400, 0.9);
        const double alto = QFontMetricsF(principal).height();
        const double altoChico = QFontMetricsF(chica).height();
        const QString detalle = f.detalle.value_or(QString()).trimmed();
        // Height of the whole text block, used to centre it. The extra 6 covers the chip's 2 pixel
        // gap and its 4 pixels of padding.
        const double total = alto + (detalle.isEmpty() ? 0 : altoChico) + (ambito ? altoChico + 6 : 0);
        // A block taller than the cell starts at the top instead of above it. With lines of 18 and
        // 16 pixels, name, detail and chip need 18 + 16 + 22 = 56 of the 52 available, so the
        // offset of -2 becomes 0.
        double y = r.top() + std::max(0.0, (r.height() - total) / 2);
        texto(p, QRectF(r.left(), y, r.width(), alto), f.descripcion, t.scheme.onSurface, principal);
        y += alto;
        if (!detalle.isEmpty()) {
            texto(p, QRectF(r.left(), y, r.width(), altoChico), detalle, muted, chica);
            y += altoChico;
        }
        if (ambito)
            pintarChip(p, QPointF(r.left(), y + 2), *ambito, ctx, r.width());
        return;
    }
    case EstadoCuentaModel::ingresos:
        // The column's own amounts are coloured and heavier, while the dash of a movement in the
        // other direction stays muted.
        texto(p, r, txt, f.esIngreso ? estado_cuenta_colores::positivo(ctx) : muted, fuente(ctx, f.esIngreso ? 500 : 400),
              derecha);
        return;
    case EstadoCuentaModel::salidas:
        texto(p, r, txt, f.esIngreso ? muted : estado_cuenta_colores::negativo(ctx), fuente(ctx, f.esIngreso ? 400 : 500),
              derecha);
        return;
    case EstadoCuentaModel::itf:
        // A tax of zero still counts as present and is written out here, whereas the narrow list
        // leaves it out.
        texto(p, r, txt, f.itf ? estado_cuenta_colores::itf(ctx) : muted, fuente(ctx, f.itf ? 500 : 400), derecha);
        return;
    case EstadoCuentaModel::saldo:
        texto(p, r, txt, t.scheme.onSurface, fuente(ctx, 400), derecha);
        return;
    default:
        return;
    }
}

// Lays out one entry in three parts: the marker on the left, the amounts on the right and the
// texts in what remains. The amounts are measured first because the width of the texts depends on
// them.
void EstadoCuentaDelegate::pintarEntrada(QPainter *p, const QStyleOptionViewItem &option, const MovimientoItem &f,
                                         const std::optional<QString> &ambito) const
{
    const QWidget *ctx = m_view;
    const KorvanThemeData t = KorvanTheme::of(ctx);
    const QColor muted = t.scheme.onSurfaceVariant;
    const QRectF r = QRectF(option.rect).adjusted(12, 8, -12, -8);
    // The disc has a radius of 14, so it spans the first 28 pixels of r; the texts start at 40.
    pintarTipoMovimiento(p, QPointF(r.left() + 14, r.top() + 18), f.tipo(), ctx);

    const QFont principal = fuente(ctx, 500);
    const QFont chica = fuente(ctx, 400, 0.9);
    const QFontMetricsF fmP(principal);
    const QFontMetricsF fmC(chica);

    // The amount column takes what its texts need, the texts the rest.
    const QString importe = f.esSaldoInicial ? QString()
                            : f.esIngreso     ? QStringLiteral("+ ") + monto(f.monto, f.moneda)
                                              : kMenos + monto(f.monto, f.moneda);
    const QString saldo = opcional(f.saldo, f.moneda);
    const bool conItf = !f.esSaldoInicial && f.itf && *f.itf > Decimal();
    const QString itf = conItf ? QStringLiteral("ITF ") + monto(*f.itf, f.moneda) : QString();
    const QFont fItf = fuente(ctx, 600, 0.8);
    // Each text is measured in the font it is drawn with. Measuring with another one could make
    // the column too narrow, and texto() would then cut an amount short.
    const double anchoImporte =
        std::max({fmP.horizontalAdvance(importe), fmC.horizontalAdvance(saldo), QFontMetricsF(fItf).horizontalAdvance(itf)});
    const QRectF col(r.right() - anchoImporte, r.top(), anchoImporte, r.height());
    double y = r.top();
    texto(p, QRectF(col.left(), y, col.width(), fmP.height()), importe,
          f.esIngreso ? estado_cuenta_colores::positivo(ctx) : estado_cuenta_colores::negativo(ctx), principal,
          Qt::AlignRight | Qt::AlignVCenter);
    // The opening balance has no amount, but the line is still skipped, so balances sit at the
    // same height in every entry.
    y += fmP.height();
    texto(p, QRectF(col.left(), y, col.width(), fmC.height()), saldo, muted, chica, Qt::AlignRight | Qt::AlignVCenter);
    y += fmC.height();
    if (conItf)
        texto(p, QRectF(col.left(), y, col.width(), fmC.height()), itf, estado_cuenta_colores::itf(ctx), fItf,
              Qt::AlignRight | Qt::AlignVCenter);

    // The 48 is the 40 pixels left of the texts plus a gap of 8 before the amounts. With r 300
    // wide and amounts of 90, the texts get 210 - 48 = 162 and end at 202. The floor of 40 keeps
    // the width positive when amounts take nearly all the room, at the price of overlapping them.
    const QRectF textos(r.left() + 40, r.top(), std::max(40.0, col.left() - r.left() - 48), r.height());
    y = textos.top();
    // The description takes up to two lines.
    p->setFont(principal);
    p->setPen(t.scheme.onSurface);
    const QRectF dos(textos.left(), y, textos.width(), fmP.height() * 2);
    QString desc = f.descripcion;
    const bool cabe = fmP.horizontalAdvance(desc) <= textos.width();
    if (cabe) {
        p->drawText(QRectF(textos.left(), y, textos.width(), fmP.height()), int(Qt::AlignLeft | Qt::AlignVCenter), desc);
        y += fmP.height();
    } else {
        QTextOption op;
        op.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Shortened to two line widths less two average characters, since breaking at a word
        // leaves part of the first line unused. Without that margin the ellipsis could land on a
        // third line.
        const QString corta = fmP.elidedText(desc, Qt::ElideRight, textos.width() * 2 - fmP.averageCharWidth() * 2);
        p->drawText(dos, corta, op);
        y += fmP.height() * 2;
    }
    const QString detalle = f.detalle.value_or(QString()).trimmed();
    if (!detalle.isEmpty()) {
        texto(p, QRectF(textos.left(), y, textos.width(), fmC.height()), detalle, muted, chica);
        y += fmC.height();
    }
    if (!f.esSaldoInicial) {
        texto(p, QRectF(textos.left(), y, textos.width(), fmC.height()), fechaEstadoCuenta(f.fecha), muted, chica);
        y += fmC.height();
    }
    // The chip is dropped when the lines above leave no room. Counted from the entry's top, r ends
    // at 100: with line heights of 22 and 20, a two line description, detail and date reach 8 + 44
    // + 20 + 20 = 92, and 92 + 20 isn't below 104, so no chip is drawn.
    if (ambito && y + fmC.height() < r.bottom() + 4)
        pintarChip(p, QPointF(textos.left(), y + 2), *ambito, ctx, textos.width());
}

// ---- views

EstadoCuentaVistaBase::EstadoCuentaVistaBase(bool nombresDeTransferencias, QWidget *parent)
    : QWidget(parent), m_model(new EstadoCuentaModel(this)), m_nombresDeTransferencias(nombresDeTransferencias)
{
    // The model only points at the view's scopes, so what adoptar() adds later is visible to it
    // without another call; it still takes a dataChanged to repaint.
    m_model->setAmbitos(&m_ambitos);
}

// The order matters. totalesCambiados() measures and repaints from the new rows and totals, so
// both must be in place, and buscarAmbitos() asks for scopes by the model's current records.
void EstadoCuentaVistaBase::setDatos(QList<MovimientoItem> filas, EstadoCuentaTotales totales)
{
    m_model->setRecords(std::move(filas));
    m_totales = std::move(totales);
    totalesCambiados();
    buscarAmbitos();
}

// Asks only for what m_ambitos reports as pending, and does nothing without a repository; the rows
// then stay without newly fetched scopes.
void EstadoCuentaVistaBase::buscarAmbitos()
{
    if (!m_economicos)
        return;
    const AmbitosEconomicos::Pendientes pendientes = m_ambitos.pedir(m_model->records(), m_nombresDeTransferencias);
    if (pendientes.vacio())
        return;
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would be gone with the temporary lambda at the first
    // suspension.
    startDetached(
        [](EstadoCuentaVistaBase *self, EconomicosRepository *economicos,
           AmbitosEconomicos::Pendientes pedidos) -> QCoro::Task<void> {
            // The view can be destroyed while the search is under way. The guard is created before
            // the wait and checked after it, before self is touched again.
            const AliveGuard alive(self);
            const AmbitosEconomicos::Hallazgos h = co_await AmbitosEconomicos::buscar(*economicos, pedidos);
            if (!alive)
                co_return;
            // Adopted before the signal, because the repaint it causes reads the scopes. The rows
            // may have been replaced during the wait, so the signal covers those the model holds
            // now; an empty model has no valid index to report.
            self->m_ambitos.adoptar(pedidos, h);
            if (!self->m_model->records().isEmpty())
                emit self->m_model->dataChanged(self->m_model->index(0, 0),
                                               self->m_model->index(self->m_model->rowCount() - 1,
                                                                    EstadoCuentaModel::columnas - 1));
        }(this, m_economicos, pendientes),
        kTag);
}

namespace {

// The table's last row: the period's totals under their columns.
class FilaTotal : public QWidget
{
public:
    // Keeps a pointer to the view's totals, not a copy, so a plain update() shows new figures. The
    // totals and the table must outlive this widget's painting.
    FilaTotal(QTableView *table, const EstadoCuentaTotales *totales, QWidget *parent)
        : QWidget(parent), m_table(table), m_totales(totales)
    {
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        p.fillRect(rect(), t.scheme.surfaceContainerHigh);
        p.setPen(QPen(t.scheme.outlineVariant, 1));
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        const QHeaderView *h = m_table->horizontalHeader();
        // Takes position and width from the live header, so the totals follow the stretched
        // column. This works because table and totals row share the same left edge in one layout
        // and the vertical header is hidden.
        const auto celda = [&](int col) {
            return QRectF(h->sectionViewportPosition(col) + kPad, 0, h->sectionSize(col) - 2 * kPad, height());
        };
        const QFont f = fuente(this, 600);
        const QString &mon = m_totales->moneda;
        const Qt::Alignment der = Qt::AlignRight | Qt::AlignVCenter;
        texto(&p, celda(EstadoCuentaModel::descripcion), QStringLiteral("Total del periodo"), t.scheme.onSurface, f);
        texto(&p, celda(EstadoCuentaModel::ingresos), opcional(m_totales->ingresos, mon, QStringLiteral("+ ")),
              estado_cuenta_colores::positivo(this), f, der);
        texto(&p, celda(EstadoCuentaModel::salidas), opcional(m_totales->salidas, mon, kMenos),
              estado_cuenta_colores::negativo(this), f, der);
        texto(&p, celda(EstadoCuentaModel::itf), opcional(m_totales->itf, mon), estado_cuenta_colores::itf(this), f, der);
        texto(&p, celda(EstadoCuentaModel::saldo), opcional(m_totales->saldo, mon),
              m_totales->saldo ? estado_cuenta_colores::saldo(this, *m_totales->saldo) : t.scheme.onSurfaceVariant, f, der);
    }

private:
    QTableView *m_table;
    const EstadoCuentaTotales *m_totales;
};

// The narrow list's totals panel.
class PanelTotales : public QWidget
{
public:
    explicit PanelTotales(const EstadoCuentaTotales *totales, QWidget *parent) : QWidget(parent), m_totales(totales)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Must agree with paintEvent, which draws at fixed steps: 14 of margins, 30 for the title, 24
    // per line, 14 around the rule, 30 for the balance and 14 of margins. That is 150 with two
    // lines and 174 with the tax line.
    QSize sizeHint() const override
    {
        const bool conItf = m_totales->itf && *m_totales->itf > Decimal();
        return QSize(300, 24 + 26 + 24 * (conItf ? 3 : 2) + 14 + 30 + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        const QRectF marco = QRectF(rect()).adjusted(8, 4, -8, -4);
        p.setPen(QPen(conAlfa(t.scheme.primary, 70), 1));
        p.setBrush(sobre(t.scheme.primary, t.dark ? 0.12 : 0.07, t.scheme.surfaceContainerLow));
        p.drawRoundedRect(marco, 14, 14);
        const QRectF r = marco.adjusted(14, 10, -14, -10);
        const QString &mon = m_totales->moneda;
        double y = r.top();
        texto(&p, QRectF(r.left(), y, r.width(), 26), QStringLiteral("Total del periodo"), t.scheme.onSurface, fuente(this, 600));
        y += 30;
        // Captures y by reference and moves it on, so the calls stack in the order they are made.
        const auto linea = [&](const QString &etiqueta, const QString &valor, const QColor &color) {
            texto(&p, QRectF(r.left(), y, r.width() / 2, 24), etiqueta, t.scheme.onSurfaceVariant, fuente(this, 400, 0.9));
            // The value starts at a third of the width, not at half, to leave long amounts more
            // room. At a width of 300 it spans 100 to 300 and the label 0 to 150, which works
            // while the labels are short.
            texto(&p, QRectF(r.left() + r.width() / 3, y, r.width() * 2 / 3, 24), valor, color, fuente(this, 500),
                  Qt::AlignRight | Qt::AlignVCenter);
            y += 24;
        };
        linea(QStringLiteral("Ingresos"), opcional(m_totales->ingresos, mon, QStringLiteral("+ ")),
              estado_cuenta_colores::positivo(this));
        linea(QStringLiteral("Salidas"), opcional(m_totales->salidas, mon, kMenos), estado_cuenta_colores::negativo(this));
        // The same condition as in sizeHint(); if they differed, the balance would be cut off or
        // leave a gap below.
        if (m_totales->itf && *m_totales->itf > Decimal())
            linea(QStringLiteral("ITF"), opcional(m_totales->itf, mon), estado_cuenta_colores::itf(this));
        y += 6;
        p.setPen(QPen(t.scheme.outlineVariant, 1));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        y += 8;
        texto(&p, QRectF(r.left(), y, r.width() / 2, 30), QStringLiteral("Saldo"), t.scheme.onSurfaceVariant, fuente(this, 600));
        texto(&p, QRectF(r.left() + r.width() / 3, y, r.width() * 2 / 3, 30), opcional(m_totales->saldo, mon),
              m_totales->saldo ? estado_cuenta_colores::saldo(this, *m_totales->saldo) : t.scheme.onSurfaceVariant,
              fuente(this, 600, 1.2), Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    const EstadoCuentaTotales *m_totales;
};

} // namespace

EstadoCuentaListaConPie::EstadoCuentaListaConPie(QWidget *parent) : QListView(parent) {}

// Takes a non-null widget and makes the viewport its parent, so it is clipped with the entries and
// deleted with the list. A change of parent hides a widget, hence the show().
void EstadoCuentaListaConPie::setPie(QWidget *pie)
{
    m_pie = pie;
    m_pie->setParent(viewport());
    m_pie->show();
    updateGeometries();
}

// An empty or missing model counts as height 0, which puts the panel at the top.
int EstadoCuentaListaConPie::altoEntradas() const
{
    return model() && model()->rowCount() > 0 ? contentsSize().height() : 0;
}

void EstadoCuentaListaConPie::colocarPie()
{
    if (!m_pie)
        return;
    const int alto = m_pie->sizeHint().height();
    // Works out an absolute position, so repeated calls do no harm. Ten entries of 108 end at
    // 1080; scrolled by 300, the panel sits at 780.
    m_pie->setGeometry(0, altoEntradas() - verticalOffset(), viewport()->width(), alto);
}

void EstadoCuentaListaConPie::updateGeometries()
{
    // The base class runs first because it sets a range for the entries alone, which is then
    // replaced.
    QListView::updateGeometries();
    if (!m_pie)
        return;
    // The panel scrolls with the entries: the range reaches past the last one.
    const int alto = m_pie->sizeHint().height();
    QScrollBar *barra = verticalScrollBar();
    // With entries of 1080, a panel of 150 and a viewport of 600 the range ends at 630, where the
    // panel's lower edge meets the viewport's. Without the panel's height it could not be scrolled
    // fully into view.
    barra->setRange(0, std::max(0, altoEntradas() + alto - viewport()->height()));
    // Entries wrap, so a bar that narrows the room can make itself needless:
    // once needed it stays until new rows come, or it would come and go for ever.
    if (barra->maximum() > 0 && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    colocarPie();
}

// Lifts the scroll bar policy that updateGeometries() may have latched, so a shorter statement can
// lose its bar. It has to run after the model has its new rows, since the height is measured at
// once.
void EstadoCuentaListaConPie::filasNuevas()
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updateGeometries();
}

void EstadoCuentaListaConPie::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Placed again from the new offset, so the panel stays attached to the last entry while
    // scrolling.
    colocarPie();
}

void EstadoCuentaListaConPie::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The panel isn't in a layout, so its width has to be set again by hand when the viewport
    // changes.
    colocarPie();
}

EstadoCuentaTabla::EstadoCuentaTabla(QWidget *parent) : EstadoCuentaVistaBase(false, parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The outer area scrolls only sideways, for widths below anchoMinimo, and the table only up
    // and down. Header, rows and totals thus move sideways together, while the totals row stays
    // visible below the scrolling rows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto *marco = new QFrame;
    marco->setObjectName(QStringLiteral("estadoCuentaMarco"));
    marco->setMinimumSize(anchoMinimo, 200);
    auto *lay = new QVBoxLayout(marco);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    m_table = new QTableView(marco);
    m_table->setModel(m_model);
    // The view passed here is the delegate's owner as well as the widget it reads theme and fonts
    // from.
    m_table->setItemDelegate(new EstadoCuentaDelegate(EstadoCuentaDelegate::Forma::tabla, m_table));
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // Fixed row heights come from the header's default size rather than from the delegate, so both
    // use kAltoFilaTabla.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kAltoFilaTabla);
    QHeaderView *h = m_table->horizontalHeader();
    h->setHighlightSections(false);
    h->setMinimumSectionSize(40);
    for (int c = 0; c < EstadoCuentaModel::columnas; ++c) {
        if (c == EstadoCuentaModel::descripcion) {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, kAnchos[size_t(c)]);
        }
    }
    lay->addWidget(m_table, 1);
    m_total = new FilaTotal(m_table, &m_totales, marco);
    lay->addWidget(m_total);
    m_scroll->setWidget(marco);

    // The stylesheets hold the colours as plain text and must be built anew for another theme,
    // unlike the painted parts, which read the theme each time they paint.
    followKorvanTheme(this, [this, marco, h] {
        const KorvanThemeData t = KorvanTheme::of(this);
        marco->setStyleSheet(QStringLiteral("#estadoCuentaMarco { border: 1px solid %1; border-radius: 12px; }")
                                 .arg(t.scheme.outlineVariant.name()));
        h->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; border: none; padding: 0 10px; "
                                        "font-size: 11px; font-weight: 600; }")
                             .arg(t.scheme.surfaceContainerHigh.name(), t.scheme.onSurfaceVariant.name()));
    });
    // The totals row reads its column positions while painting, so it needs a repaint whenever a
    // section changes width.
    connect(h, &QHeaderView::sectionResized, m_total, qOverload<>(&QWidget::update));
}

void EstadoCuentaTabla::totalesCambiados()
{
    // A repaint is enough: the row has a fixed height and reads the totals through its pointer.
    m_total->update();
}

EstadoCuentaListaAngosta::EstadoCuentaListaAngosta(QWidget *parent) : EstadoCuentaVistaBase(true, parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_list = new EstadoCuentaListaConPie(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EstadoCuentaDelegate(EstadoCuentaDelegate::Forma::lista, m_list));
    // Lets the list measure one entry for all of them, which holds because the delegate gives each
    // the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lay->addWidget(m_list, 1);
    m_panel = new PanelTotales(&m_totales, this);
    // Moves the panel from this widget into the list's viewport, so the list, not the layout,
    // places it from here on.
    m_list->setPie(m_panel);
}

void EstadoCuentaListaAngosta::totalesCambiados()
{
    m_panel->updateGeometry();
    m_panel->update();
    // The tax line can appear or vanish with the new totals and change the panel's height. No
    // layout manages the panel, so the list has to work out its range and the panel's position
    // again.
    m_list->filasNuevas();
}
