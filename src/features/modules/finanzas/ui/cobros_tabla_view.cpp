/*
 * Shows collections as a table in two forms: flat, one row per item, or grouped, with header rows
 * that open onto their collections. The view flattens the host's items or groups into row records,
 * the model works out each cell from its record when asked, and the delegate paints that same cell
 * description. Ticks and expanded groups belong to the host; rows hold only a copy, so a click
 * changes the host first and the rows are then built again. Each form has its own column set,
 * fixed when its model is made, so changing form replaces the model before rows are filled.
 */
#include "features/modules/finanzas/ui/cobros_tabla_view.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/finance/ui/tesoreria_tabla_theme.h"
#include "features/modules/finanzas/ui/cobros_presentacion.h"
#include "features/modules/finanzas/ui/cobros_vista_host.h"
#include "features/modules/finanzas/ui/cobros_vouchers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

using korvan_color::argb;
using korvan_color::withAlpha;
using Col = CobrosTablaColumna;
using Fila = CobrosTablaFila;
using M = CobrosTablaModel;
namespace pres = cobros_presentacion;

const QString kGuion = QStringLiteral("—");
constexpr int kPadding = 12; // half the 24 px column spacing
constexpr int kMargenTabla = 20;
// Room left for the content of the first column once its margins are taken off; see anchoColumna.
constexpr int kLeading = 54;

// Compares what the pointers hold, not just the addresses, so a record loaded again with equal
// content counts as unchanged. Two nulls are equal; a null and a value are not.
bool mismoPtr(const auto &a, const auto &b)
{
    return a == b || (a && b && *a == *b);
}

QString fecha(const std::optional<QDate> &d)
{
    return d ? formatAppDate(*d) : kGuion;
}

// A text that may be cut in its fixed width carries itself as tooltip.
M::Celda texto(const QString &t, int peso = 400, int lineas = 1)
{
    M::Celda c;
    c.texto = t;
    c.peso = peso;
    c.lineas = lineas;
    // The limit counts characters instead of measuring pixels: a one-line cell gets its tooltip
    // from 23 characters on, a two-line cell from 45.
    if (t.size() > 22 * lineas)
        c.tooltip = t;
    return c;
}

// The label is stored as the cell's text too, so the display role returns it and the delegate can
// draw it beside the icon.
M::Celda estado(const TesoreriaChipAspecto &e)
{
    M::Celda c;
    c.texto = e.etiqueta;
    c.tooltip = e.tooltip;
    c.estado = e;
    return c;
}

} // namespace

// Two items are the same when everything they point to has equal content, even if the pointers
// come from different loads.
bool mismoItemCobros(const CobrosListadoItem &a, const CobrosListadoItem &b)
{
    return mismoPtr(a.pendiente, b.pendiente) && mismoPtr(a.cobro, b.cobro)
           && mismoPtr(a.servicioDelCobro, b.servicioDelCobro) && a.cobradoCalculado == b.cobradoCalculado
           && mismoPtr(a.ultimoCobro, b.ultimoCobro) && mismoPtr(a.cobroVoucher, b.cobroVoucher);
}

// Parent and children count as part of a row because its cells are drawn from them: a header takes
// its counter, date and operation from the children, a child its client, route and total from the
// parent. A new field that affects a cell must be added here as well.
bool CobrosTablaFila::operator==(const CobrosTablaFila &o) const
{
    if (tipo != o.tipo || clave != o.clave || expandido != o.expandido || seleccionado != o.seleccionado
        || paraCobro != o.paraCobro || paraConfirmar != o.paraConfirmar
        || desactivadoPagoTotal != o.desactivadoPagoTotal || consulta != o.consulta
        || pendienteAcumulativo != o.pendienteAcumulativo || claveGrupo != o.claveGrupo
        || padre.has_value() != o.padre.has_value() || hijos.size() != o.hijos.size())
        return false;
    // The check above has already matched the presence of a parent and the number of children, so
    // the dereference here and the indexing below stay within bounds.
    if (!mismoItemCobros(item, o.item) || (padre && !mismoItemCobros(*padre, *o.padre)))
        return false;
    for (qsizetype i = 0; i < hijos.size(); ++i)
        if (!mismoItemCobros(hijos.at(i), o.hijos.at(i)))
            return false;
    return true;
}

// The position in this list is the column index in the table. The leading column must stay first,
// since the delegate gives column 0 the outer margin, and the operation column, present only in
// the grouped form, comes last to carry the right one.
QList<CobrosTablaColumna> columnasTablaCobros(bool agrupada)
{
    QList<Col> c{Col::leading, Col::expediente, Col::fecha,      Col::cliente,    Col::ejecutora,
                 Col::ruta,    Col::total,      Col::cobrado,    Col::pendiente,  Col::detraccion,
                 Col::metodo,  Col::resolucion, Col::voucher,    Col::estado};
    if (agrupada)
        c << Col::operacion;
    return c;
}

QString tituloColumnaTablaCobros(CobrosTablaColumna columna)
{
    switch (columna) {
    case Col::leading:
        return {};
    case Col::expediente:
        return QStringLiteral("Expediente");
    case Col::fecha:
        return QStringLiteral("Fecha");
    case Col::cliente:
        return QStringLiteral("Cliente");
    case Col::ejecutora:
        return QStringLiteral("Ejecutora");
    case Col::ruta:
        return QStringLiteral("Ruta");
    case Col::total:
        return QStringLiteral("Total");
    case Col::cobrado:
        return QStringLiteral("Cobrado");
    case Col::pendiente:
        return QStringLiteral("Pendiente");
    case Col::detraccion:
        return QStringLiteral("Detracción");
    case Col::metodo:
        return QStringLiteral("Método");
    case Col::resolucion:
        return QStringLiteral("Resolución");
    case Col::voucher:
        return QStringLiteral("Voucher");
    case Col::estado:
        return QStringLiteral("Estado cobro");
    case Col::operacion:
        return QStringLiteral("Operación");
    }
    return {};
}

// --- model

CobrosTablaModel::CobrosTablaModel(QList<CobrosTablaColumna> columnas, QWidget *context, QObject *parent)
    // Ids are handed out by row key in setFilas, before the rows are synced.
    : RecordSnapshotListModel<CobrosTablaFila>([this](const CobrosTablaFila &f) { return m_ids.value(f.clave); },
                                               int(columnas.size()),
                                               RecordListModelBase::defaultIdRole, parent)
    , m_columnas(std::move(columnas))
    , m_context(context)
{
}

void CobrosTablaModel::setFilas(QList<CobrosTablaFila> filas)
{
    // A key keeps its id for the model's life, so its row survives a rebuild.
    for (const CobrosTablaFila &f : std::as_const(filas))
        if (!m_ids.contains(f.clave))
            m_ids.insert(f.clave, m_siguienteId++);
    setRecords(std::move(filas));
}

// Titles follow the model's own column list, so both forms share this code. Only the voucher title
// is centred, to stand over an icon that the delegate centres.
QVariant CobrosTablaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnas.size())
        return {};
    const Col c = m_columnas.at(section);
    if (role == Qt::DisplayRole)
        return tituloColumnaTablaCobros(c);
    if (role == Qt::TextAlignmentRole)
        return int((c == Col::voucher ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && c == Col::operacion)
        return QStringLiteral("Por definir: círculo con ? y color pendiente como en Comprobantes. Borrador (azul). "
                              "Confirmado en tabla = check verde; en lista compacta, Confirmado en chip.");
    return {};
}

CobrosTablaModel::Celda CobrosTablaModel::celda(const QModelIndex &index) const
{
    return celda(recordAt(index.row()), m_columnas.at(index.column()));
}

// The leading cell depends on the row's flags and is settled first; the other columns go by row
// type. An orphan shares the child's path and, having no parent, falls back on its own item there.
CobrosTablaModel::Celda CobrosTablaModel::celda(const CobrosTablaFila &fila, CobrosTablaColumna columna) const
{
    if (columna == Col::leading)
        return leading(fila);
    switch (fila.tipo) {
    case Fila::Tipo::item:
        return celdaItem(fila, columna);
    case Fila::Tipo::cabecera:
        return celdaCabecera(fila, columna);
    case Fila::Tipo::hijo:
    case Fila::Tipo::huerfano:
        return celdaHijo(fila, columna);
    }
    return {};
}

// One mark per row, by precedence: a header shows its arrow; otherwise read-only opening wins over
// the disabled box, and that over a live checkbox. A row with none of these stays blank. alPulsar
// tests the flags in the same order, so mark and click agree.
CobrosTablaModel::Celda CobrosTablaModel::leading(const CobrosTablaFila &fila) const
{
    Celda c;
    if (fila.tipo == Fila::Tipo::cabecera) {
        c.leading = fila.expandido ? Leading::expandido : Leading::colapsado;
        return c;
    }
    // Only children under a header are indented; orphans line up with ordinary rows.
    c.sangria = fila.tipo == Fila::Tipo::hijo ? 6 : 0;
    if (fila.consulta) {
        c.leading = Leading::consulta;
        c.tooltip = QStringLiteral("Ver cobro (solo lectura)");
    } else if (fila.desactivadoPagoTotal) {
        c.leading = Leading::casillaDesactivada;
    } else if (fila.seleccionable()) {
        c.leading = fila.seleccionado ? Leading::casillaMarcada : Leading::casilla;
    }
    return c;
}

// The cells a service row, a group header and a child share: the row's own.
CobrosTablaModel::Celda CobrosTablaModel::celdaComun(const CobrosListadoItem &item, CobrosTablaColumna columna) const
{
    const QString moneda = pres::moneda(item);
    switch (columna) {
    case Col::cliente:
        return texto(item.cliente());
    case Col::ejecutora:
        return texto(item.ejecutora());
    case Col::ruta:
        return texto(item.ruta());
    case Col::total:
        return texto(formatAppCurrency(item.total(), moneda));
    case Col::cobrado:
        return texto(formatAppCurrency(item.cobradoMonto(), moneda));
    case Col::pendiente:
        return texto(formatAppCurrency(item.pendienteMonto(), moneda));
    case Col::detraccion: {
        // The pair holds the currency first and the amount second. The detraction is formatted in
        // its own currency, which need not be the row's.
        const auto d = pres::detraccionMonto(item);
        return texto(d ? formatAppCurrency(d->second, d->first) : kGuion);
    }
    case Col::metodo:
        return texto(item.metodoLabel());
    case Col::resolucion: {
        const auto d = item.detraccionResolucionContexto();
        return d ? estado(pres::detraccionResolucion(d->modo, d->pendienteDeElegir)) : texto(kGuion);
    }
    case Col::voucher: {
        // The cell has no text, so the display role gives an empty string; what the icon means is
        // said only in the tooltip.
        Celda c;
        c.voucher = item.tieneVoucher() ? Voucher::boton : Voucher::sinVoucher;
        c.tooltip = item.tieneVoucher() ? QStringLiteral("Abrir voucher (PDF)") : QStringLiteral("Sin voucher adjunto");
        return c;
    }
    case Col::estado:
        return estado(pres::estadoCobranza(item, false, m_context));
    // Reached by the leading, file, date and operation columns, which callers must handle before
    // coming here; otherwise the cell is blank.
    default:
        return {};
    }
}

CobrosTablaModel::Celda CobrosTablaModel::celdaItem(const CobrosTablaFila &fila, CobrosTablaColumna columna) const
{
    const CobrosListadoItem &item = fila.item;
    if (columna == Col::expediente)
        return texto(item.expediente(), 600, 2);
    if (columna == Col::fecha)
        return texto(fecha(item.fecha()));
    if (columna == Col::operacion)
        return item.cobro ? estado(pres::operacionCeldaTabla(*item.cobro, m_context)) : texto(kGuion);
    return celdaComun(item, columna);
}

// The header shows the service's own amounts, but its date and operation are worked out from all
// its children, which is why a collapsed row still carries them.
CobrosTablaModel::Celda CobrosTablaModel::celdaCabecera(const CobrosTablaFila &fila, CobrosTablaColumna columna) const
{
    const CobrosListadoItem &p = fila.item;
    if (columna == Col::expediente) {
        Celda c = texto(p.expediente(), 700);
        // A count of zero or more is what makes the delegate take the path that draws the counter
        // after the text.
        c.contador = int(fila.hijos.size());
        return c;
    }
    if (columna == Col::fecha)
        return texto(fecha(pres::fechaUltimaGrupo(fila.hijos)));
    if (columna == Col::operacion) {
        const std::shared_ptr<const Cobro> r = pres::representanteOperacionGrupo(fila.hijos);
        return r ? estado(pres::operacionCeldaTabla(*r, m_context)) : texto(kGuion);
    }
    return celdaComun(p, columna);
}

// A child row mixes two sources. Client, executor, route, total and resolution come from the
// parent, so they match the header; date, amount and operation come from the child's own
// collection. An orphan uses its own item for both.
CobrosTablaModel::Celda CobrosTablaModel::celdaHijo(const CobrosTablaFila &fila, CobrosTablaColumna columna) const
{
    const CobrosListadoItem &i = fila.item;
    const CobrosListadoItem &r = fila.padre ? *fila.padre : i;
    // Stands in when the item has no collection, so the reference below is valid and the cells
    // show the values of an empty one.
    const Cobro vacio;
    const Cobro &k = i.cobro ? *i.cobro : vacio;
    // An item with a service uses the item's currency; without one, the collection's trimmed
    // currency is used, or PEN when that is blank.
    const QString monedaHijo = i.pendiente ? pres::moneda(i) : (k.moneda.trimmed().isEmpty() ? QStringLiteral("PEN")
                                                                                              : k.moneda.trimmed());
    switch (columna) {
    case Col::expediente: {
        // An orphan has no header above to name its file, so it shows the file itself instead of
        // the collection type.
        if (fila.tipo == Fila::Tipo::huerfano)
            return texto(i.expediente(), 600, 2);
        const QString tipo = pres::etiquetaTipo(k);
        Celda c = texto(tipo.isEmpty() ? QStringLiteral("Cobro") : tipo, 400, 2);
        c.barraHijo = true;
        return c;
    }
    case Col::fecha:
        return texto(fecha(k.fechaCobro));
    case Col::cliente:
    case Col::ejecutora:
    case Col::ruta:
        return celdaComun(r, columna);
    case Col::total:
        return texto(formatAppCurrency(r.total(), pres::moneda(r)));
    case Col::cobrado:
        return texto(formatAppCurrency(k.monto, monedaHijo));
    case Col::pendiente:
        // Prefers the balance that filas() looked up for this collection; when there is none, the
        // item's own pending amount is shown.
        return texto(formatAppCurrency(fila.pendienteAcumulativo.value_or(i.pendienteMonto()), monedaHijo));
    // A dash on every child and orphan; within a group the detraction amount is given on the
    // header row.
    case Col::detraccion:
        return texto(kGuion);
    case Col::resolucion:
        return celdaComun(r, columna);
    case Col::operacion:
        return estado(pres::operacionCeldaTabla(k, m_context));
    default:
        return celdaComun(i, columna);
    }
}

// Column kind and row id are answered without building a cell. Display and tooltip each build the
// whole cell and take one field from it, so what celda() does runs often and should stay cheap.
QVariant CobrosTablaModel::cellData(const CobrosTablaFila &fila, int column, int role) const
{
    if (column < 0 || column >= m_columnas.size())
        return {};
    if (role == ColumnaRole)
        return int(m_columnas.at(column));
    if (role == RecordListModelBase::defaultIdRole)
        return m_ids.value(fila.clave);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const Celda c = celda(fila, m_columnas.at(column));
    if (role == Qt::DisplayRole)
        return c.texto;
    // An invalid variant, not an empty string, marks a cell that has no tooltip.
    return c.tooltip.isEmpty() ? QVariant() : QVariant(c.tooltip);
}

// --- delegate

CobrosTablaDelegate::CobrosTablaDelegate(QTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

// Fonts and colours are resolved once and kept until the palette's cache key changes, since
// paint() asks for them on every cell. The reference points to the one cached entry, which the
// next refresh overwrites in place.
const CobrosTablaDelegate::Aspecto &CobrosTablaDelegate::aspecto(const QWidget *ctx) const
{
    const qint64 clave = ctx->palette().cacheKey();
    if (clave == m_aspecto.clave)
        return m_aspecto;
    Aspecto &a = m_aspecto;
    a.clave = clave;
    const KorvanThemeData theme = KorvanTheme::of(ctx);
    a.cuerpo = theme.text.bodyMedium.font(ctx);
    // Slots 0, 1 and 2 hold weights 400, 600 and 700; paint() picks the slot from the cell's
    // weight and must keep the same order.
    for (int i = 0; i < 3; ++i) {
        a.pesos[i] = a.cuerpo;
        a.pesos[i].setWeight(QFont::Weight(i == 0 ? 400 : i == 1 ? 600 : 700));
    }
    a.contador = TesoreriaTablaTheme::fuenteContador(a.cuerpo);
    a.onSurface = theme.scheme.onSurface;
    a.onSurfaceVariant = theme.scheme.onSurfaceVariant;
    a.primary = theme.scheme.primary;
    a.tertiary = theme.scheme.tertiary;
    a.filaActiva = TesoreriaTablaTheme::filaActiva(ctx);
    const TesoreriaTablaTheme::JerarquiaColores hijo = TesoreriaTablaTheme::jerarquiaHijo(ctx);
    a.fondoHijo = hijo.fondo;
    a.fondoHijoActivo = TesoreriaTablaTheme::sobreFondo(ctx, hijo.fondo);
    a.acento = hijo.acento;
    return a;
}

namespace {

// `t` in at most `lineas` lines of `ancho`, the last one elided.
void dibujarTexto(QPainter *p, const QRectF &rect, const QString &t, int lineas)
{
    const QFontMetricsF fm(p->font());
    // Text that fits the width is drawn on a single line even if more are allowed, which avoids
    // laying it out on each paint.
    if (lineas <= 1 || fm.horizontalAdvance(t) <= rect.width()) {
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    fm.elidedText(t, Qt::ElideRight, rect.width()));
        return;
    }
    QStringList partes;
    QTextLayout layout(t, p->font());
    layout.beginLayout();
    int inicio = 0;
    for (int i = 0; i < lineas; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // The last permitted line takes all the remaining text and elides it, rather than stopping
        // at the layout's break, so a cut is always visible as an ellipsis.
        if (i == lineas - 1) {
            partes << fm.elidedText(t.mid(inicio), Qt::ElideRight, rect.width());
            break;
        }
        partes << t.mid(line.textStart(), line.textLength()).trimmed();
        inicio = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Centres the block on the lines really produced: with two lines of 16 px, drawing starts 16
    // px above the middle of the cell.
    double y = rect.center().y() - fm.lineSpacing() * partes.size() / 2;
    for (const QString &parte : std::as_const(partes)) {
        p->drawText(QRectF(rect.left(), y, rect.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, parte);
        y += fm.lineSpacing();
    }
}

} // namespace

// Paints the whole cell without calling the base delegate, so Qt's own selection and focus marks
// do not appear; the only highlight is the fill of the active row.
void CobrosTablaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *ctx = m_view ? static_cast<const QWidget *>(m_view) : option.widget;
    const Aspecto &a = aspecto(ctx);
    // The cast is unchecked: the index must come straight from a CobrosTablaModel, so a proxy
    // model cannot be put in between without changing this.
    const auto *model = static_cast<const CobrosTablaModel *>(index.model());
    const CobrosTablaFila &fila = model->fila(index.row());
    const Col columna = model->columnas().at(index.column());
    const M::Celda c = model->celda(fila, columna);
    const bool activa = index.row() == m_filaActiva;

    // Every way out below has to restore the painter, or this cell's font, pen and brush would
    // carry over to the next one.
    p->save();
    // An indented child that is no read-only opening has the hierarchy fill.
    if (fila.tipo == Fila::Tipo::hijo && !fila.consulta)
        p->fillRect(option.rect, activa ? a.fondoHijoActivo : a.fondoHijo);
    else if (activa)
        p->fillRect(option.rect, a.filaActiva);

    // The first column starts after the table's outer margin, the others after half the column
    // spacing.
    const int izquierda = index.column() == 0 ? kMargenTabla : kPadding;
    QRectF r = QRectF(option.rect).adjusted(izquierda, 4, -kPadding, -4);
    p->setFont(a.pesos[c.peso >= 700 ? 2 : c.peso >= 600 ? 1 : 0]);
    p->setPen(a.onSurface);

    if (columna == Col::leading) {
        // An 18 px box, centred in height and moved right by the child's indent. The icons below
        // grow it by 2 px on each side, to 22 px, and keep the same centre.
        const QRectF caja(r.left() + c.sangria, r.center().y() - 9, 18, 18);
        switch (c.leading) {
        case M::Leading::casilla:
        case M::Leading::casillaMarcada:
            TesoreriaTablaTheme::pintarCasilla(p, caja, ctx, c.leading == M::Leading::casillaMarcada);
            break;
        case M::Leading::casillaDesactivada:
            TesoreriaTablaTheme::pintarCasilla(p, caja, ctx, false, false);
            break;
        case M::Leading::colapsado:
        case M::Leading::expandido:
            MaterialIcons::paint(p, caja.adjusted(-2, -2, 2, 2),
                                 c.leading == M::Leading::colapsado ? QStringLiteral("expand_more")
                                                                    : QStringLiteral("expand_less"),
                                 a.onSurfaceVariant);
            break;
        case M::Leading::consulta:
            MaterialIcons::paint(p, caja.adjusted(-2, -2, 2, 2), QStringLiteral("chevron_right"), a.tertiary);
            break;
        case M::Leading::nada:
            break;
        }
        p->restore();
        return;
    }

    if (columna == Col::expediente) {
        if (c.contador >= 0) {
            const QFontMetricsF fm(p->font());
            // Keeps 44 px free for the counter, which is drawn 8 px after the text as cut. The
            // lower bound of zero covers a column narrower than that.
            const QString cortado = fm.elidedText(c.texto, Qt::ElideRight, std::max(0.0, r.width() - 44));
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cortado);
            TesoreriaTablaTheme::pintarContador(p, a.contador, a.primary,
                                                QPointF(r.left() + fm.horizontalAdvance(cortado) + 8, r.center().y()),
                                                c.contador);
        } else {
            if (c.barraHijo) {
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(a.acento);
                // The bar is 3 px wide and begins 8 px in; with 8 px more after it, the text
                // starts 19 px to the right.
                p->drawRoundedRect(QRectF(r.left() + 8, r.center().y() - 12, 3, 24), 1, 1);
                r.setLeft(r.left() + 8 + 3 + 8);
                // The bar was filled with no pen, and text drawn without one would not show.
                p->setPen(a.onSurface);
            }
            dibujarTexto(p, r, c.texto, c.lineas);
        }
        p->restore();
        return;
    }

    // A cell with a state is drawn as icon and label, so this test has to come before the plain
    // text at the end, which would draw the label alone.
    if (c.estado) {
        ModuleInlineStatusCell::paint(p, r.toRect(), ctx, c.estado->color, c.estado->icono, c.texto, a.onSurface);
        p->restore();
        return;
    }
    if (c.voucher != M::Voucher::nada) {
        const bool boton = c.voucher == M::Voucher::boton;
        // Both cases use the same icon in a centred 24 px box; colour alone tells them apart,
        // green with a voucher and faded without.
        const QRectF icono(r.center().x() - 12, r.center().y() - 12, 24, 24);
        MaterialIcons::paint(p, icono, QStringLiteral("picture_as_pdf"),
                             boton ? argb(0xFF22C55E) : withAlpha(a.onSurfaceVariant, 0.72));
        p->restore();
        return;
    }
    dibujarTexto(p, r, c.texto, c.lineas);
    p->restore();
}

// --- view

int CobrosTablaView::anchoColumna(CobrosTablaColumna columna, bool agrupada)
{
    const int espacio = 2 * kPadding;
    switch (columna) {
    case Col::leading:
        // The widths here undo what the delegate takes off: 54 + 20 - 12 + 24 gives 86, and after
        // its 20 px on the left and 12 px on the right, 54 px are left for the content.
        return kLeading + kMargenTabla - kPadding + espacio;
    case Col::expediente:
        return (agrupada ? 200 : 180) + espacio;
    case Col::fecha:
        return 96 + espacio;
    case Col::cliente:
        return 200 + espacio;
    case Col::ejecutora:
        return 170 + espacio;
    case Col::ruta:
        return 200 + espacio;
    case Col::total:
    case Col::cobrado:
    case Col::pendiente:
        return 120 + espacio;
    case Col::detraccion:
        return 110 + espacio;
    case Col::metodo:
        return 120 + espacio;
    case Col::resolucion:
        return 120 + espacio;
    case Col::voucher:
        return 64 + espacio;
    case Col::estado:
        return 130 + espacio;
    case Col::operacion:
        // As the last column of the grouped form it also holds the table's right margin: 124 + 24
        // + 20 - 12 gives 156.
        return 124 + espacio + kMargenTabla - kPadding;
    }
    return 120 + espacio;
}

// Starts in the flat form with no rows; they arrive through setPorCobrar or setCobrado.
CobrosTablaView::CobrosTablaView(CobrosVistaHost *host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("cobrosTablaView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 4, 16, 80);
    layout->setSpacing(0);
    m_model = new CobrosTablaModel(columnasTablaCobros(false), this, this);
    QList<int> anchos;
    for (const Col c : m_model->columnas())
        anchos << anchoColumna(c, false);
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("cobrosTabla"), m_model, -1, anchos, altoFila, 18);
    m_table->setMouseTracking(true);
    // A table's mouse events go to its viewport, so the filter that follows the active row has to
    // sit there. Mouse tracking, set above, delivers moves with no button pressed.
    m_table->viewport()->installEventFilter(this);
    m_table->setShowGrid(false);
    m_delegate = new CobrosTablaDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_shell = KorvanTableViews::moduleWideDataTableShell(this, m_table);
    layout->addWidget(m_shell, 1);
    connect(m_table, &QTableView::clicked, this, &CobrosTablaView::alPulsar);
}

// Does nothing when the form is unchanged, so the model and its row ids survive ordinary reloads.
// On a change the new model starts empty and numbers its rows afresh, and the caller must fill it
// with reconstruir().
void CobrosTablaView::usarForma(bool agrupada)
{
    if (agrupada == m_agrupada)
        return;
    m_agrupada = agrupada;
    CobrosTablaModel *viejo = m_model;
    m_model = new CobrosTablaModel(columnasTablaCobros(agrupada), this, this);
    // The table moves to the new model before the old one is released, and the widths are set
    // again because both the columns and some widths differ between forms.
    m_table->setModel(m_model);
    for (int c = 0; c < m_model->columnas().size(); ++c)
        m_table->setColumnWidth(c, anchoColumna(m_model->columnas().at(c), agrupada));
    viejo->deleteLater();
}

// The form is set first because filas() reads it to choose between items and groups. The list of
// the other form is emptied, as only one is in use at a time.
void CobrosTablaView::setPorCobrar(QList<CobrosListadoItem> items)
{
    usarForma(false);
    m_items = std::move(items);
    m_grupos.clear();
    reconstruir();
}

void CobrosTablaView::setCobrado(QList<CobrosGrupoExpediente> grupos)
{
    usarForma(true);
    m_grupos = std::move(grupos);
    m_items.clear();
    reconstruir();
}

CobrosTablaFila CobrosTablaView::filaItem(CobrosTablaFila::Tipo tipo, const CobrosListadoItem &item) const
{
    CobrosTablaFila f;
    f.tipo = tipo;
    f.item = item;
    // Flat rows are keyed by service, children and orphans by collection, since several
    // collections can belong to one service: collections 7 and 9 of service 3 give c:7 and c:9,
    // while the flat row gives s:3. The prefixes keep equal numbers of different kinds apart.
    f.clave = item.cobro && tipo != Fila::Tipo::item ? QStringLiteral("c:%1").arg(item.cobro->idCobro)
              : item.pendiente                       ? QStringLiteral("s:%1").arg(item.pendiente->idServicio)
              : item.cobro                           ? QStringLiteral("c:%1").arg(item.cobro->idCobro)
                                                     : QStringLiteral("?");
    f.paraConfirmar = m_host->itemPuedeSeleccionarseParaConfirmar(item);
    f.paraCobro = m_host->itemPuedeSeleccionarseParaCobro(item);
    f.desactivadoPagoTotal = m_host->itemMuestraCheckboxDesactivadoPagoTotal(item);
    // Only the grouped form opens collections read-only; a flat row never gets this flag.
    f.consulta = tipo != Fila::Tipo::item && cobros_presentacion::esConsultaSoloLectura(item);
    // Asked once the row's flags are filled in; a row that cannot be selected is never shown as
    // ticked.
    f.seleccionado = f.seleccionable() && m_host->itemEstaSeleccionado(item);
    return f;
}

// Builds the rows from scratch in display order, asking the host about each one, so the result
// reflects its selection and expanded groups at this moment.
QList<CobrosTablaFila> CobrosTablaView::filas() const
{
    QList<CobrosTablaFila> out;
    if (!m_agrupada) {
        out.reserve(m_items.size());
        for (const CobrosListadoItem &item : m_items)
            out << filaItem(Fila::Tipo::item, item);
        return out;
    }
    const QSet<QString> &expandidos = m_host->gruposCobradoExpandidos();
    for (const CobrosGrupoExpediente &g : m_grupos) {
        // A group without a header cannot be collapsed: its collections are listed directly as
        // orphans.
        if (!g.cabecera) {
            for (const CobrosListadoItem &h : g.hijos)
                out << filaItem(Fila::Tipo::huerfano, h);
            continue;
        }
        CobrosTablaFila cab;
        cab.tipo = Fila::Tipo::cabecera;
        cab.clave = QStringLiteral("g:") + g.clave;
        cab.claveGrupo = g.clave;
        cab.item = *g.cabecera;
        cab.hijos = g.hijos;
        cab.expandido = expandidos.contains(g.clave);
        out << cab;
        if (!cab.expandido)
            continue;
        // Worked out only for expanded groups, as collapsed ones show no child rows to use it.
        const QHash<qint64, Decimal> saldo = CobrosListado::pendienteAcumulativoPorCobroId(*g.cabecera, g.hijos);
        for (const CobrosListadoItem &h : g.hijos) {
            CobrosTablaFila f = filaItem(Fila::Tipo::hijo, h);
            f.padre = *g.cabecera;
            // A collection missing from the balances leaves the field unset, which makes the cell
            // fall back on the item's own pending amount.
            if (h.cobro && saldo.contains(h.cobro->idCobro))
                f.pendienteAcumulativo = saldo.value(h.cobro->idCobro);
            out << f;
        }
    }
    return out;
}

// Must follow any change in the host's ticks or expanded groups, because the rows keep their own
// copy of both.
void CobrosTablaView::reconstruir()
{
    m_model->setFilas(filas());
}

// Returns an empty rectangle when the current form lacks the column, as with the operation column
// in the flat form.
QRect CobrosTablaView::rectCelda(int fila, CobrosTablaColumna columna) const
{
    const int c = int(m_model->columnas().indexOf(columna));
    return c < 0 ? QRect() : m_table->visualRect(m_model->index(fila, c));
}

void CobrosTablaView::alPulsar(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Copies: the host's answer may rebuild the rows.
    const CobrosTablaFila fila = m_model->fila(index.row());
    const Col columna = m_model->columnas().at(index.column());
    // The voucher button takes the tap; the row does not react.
    if (columna == Col::voucher && fila.item.tieneVoucher()) {
        // The tap ends here even when no collection stands for the row. Without a voucher this
        // column behaves like the rest of the row.
        if (const std::shared_ptr<const Cobro> c = cobros_presentacion::cobroRepresentante(fila.item))
            startDetached(cobros_vouchers::abrirVoucherPreview(this, m_host, *c),
                          QStringLiteral("[Cobros] voucher de la tabla"));
        return;
    }
    // A tap anywhere else on a header opens or closes its group; headers are never selected.
    if (fila.tipo == Fila::Tipo::cabecera) {
        m_host->toggleGrupoCobradoExpandido(fila.claveGrupo);
        reconstruir();
        return;
    }
    if (fila.consulta) {
        // The host may answer with an empty function, and then the tap has no effect.
        if (const std::function<void()> abrir = m_host->onTapAbrirConsultaCobroConfirmadoDesdeItem(fila.item))
            abrir();
        return;
    }
    // A row drawn with the disabled box ignores the tap even if it would otherwise be selectable.
    if (!fila.seleccionable() || fila.desactivadoPagoTotal)
        return;
    // Asks for the opposite of what the row shows, then reads the selection back from the host, so
    // a tick it did not accept does not appear.
    m_host->toggleSeleccionItemCobrosTabla(fila.item, !fila.seleccionado);
    reconstruir();
}

// Watches the viewport to follow the active row and passes the event on, so clicks and scrolling
// work as usual.
bool CobrosTablaView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && TesoreriaTablaTheme::seguirFilaActiva(m_table, event, m_filaActiva)) {
        // The delegate keeps its own copy of the active row, and the repaint covers the whole
        // viewport because both the row left and the row entered change their fill.
        m_delegate->setFilaActiva(m_filaActiva);
        m_table->viewport()->update();
    }
    return QWidget::eventFilter(watched, event);
}
