/*
 * Shows the payables listing as a table with collapsible groups. setDatos() and changes in the
 * expansion holders lead to reconstruir(), which has tablaPagosUnica() work out columns and rows
 * and passes them to the model; the model turns a row and column into a cached cell, and the
 * delegate paints it from the model's roles. Taps end in alPulsar(), which emits a signal or
 * toggles a holder, and the holder's change rebuilds the table. The view does not store the
 * selection: it asks the `marcada` callback, so marcasCambiadas() must be called when the answer
 * changes.
 */
#include "features/modules/pagos/ui/pagos_tabla_view.h"

#include "features/finance/ui/tesoreria_tabla_theme.h"
#include "features/modules/pagos/domain/pagos_claves_expandidas.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_listado_filtros.h"
#include "features/modules/pagos/domain/pagos_operaciones.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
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
using korvan_color::compositeOver;
using korvan_color::withAlpha;
using Col = PagosTablaColumna;
using Fila = PagosTablaFila;

const QString kGuion = QStringLiteral("—");
constexpr int kPadding = 12; // half the 24 px column spacing
// Left inset of the first column. paint() and anchoColumna() both use it and have to agree, or the
// first column's content would be squeezed.
constexpr int kMargenTabla = 20;

// Linear mix per channel, always opaque: t = 0 gives `desde`, t = 1 gives `hacia`, and a channel
// going from 0.2 to 0.6 at t = 0.25 becomes 0.3.
QColor mezcla(const QColor &desde, const QColor &hacia, double t)
{
    return QColor::fromRgbF(desde.redF() + (hacia.redF() - desde.redF()) * t,
                            desde.greenF() + (hacia.greenF() - desde.greenF()) * t,
                            desde.blueF() + (hacia.blueF() - desde.blueF()) * t, 1.0);
}

QString textoMonto(const Decimal &monto, const QString &moneda)
{
    return formatAppCurrency(monto, moneda);
}

// `lineas` is the most lines the delegate may wrap the text into; the last one is cut with an
// ellipsis.
PagosTablaModel::Celda texto(const QString &t, int lineas = 1)
{
    PagosTablaModel::Celda c;
    c.texto = t;
    c.lineas = lineas;
    return c;
}

// Filling c.estado is what makes TonoRole valid, and by that the delegate knows to draw a status
// cell instead of plain text.
PagosTablaModel::Celda estado(const PagosCeldaEstado &e)
{
    PagosTablaModel::Celda c;
    c.texto = e.etiqueta;
    c.tooltip = e.tooltip;
    c.estado = e;
    return c;
}

// Any scope other than "administrativo", an empty one included, gets the second icon and colour.
// The valid chipColor makes the delegate draw a chip.
PagosTablaModel::Celda chipArea(const GastoPendiente &g)
{
    PagosTablaModel::Celda c;
    c.texto = g.economicoAmbitoLabel();
    const bool admin = g.economicoAmbito == QLatin1String("administrativo");
    c.chipIcono = admin ? QStringLiteral("corporate_fare") : QStringLiteral("precision_manufacturing");
    c.chipColor = admin ? argb(0xFF8B5CF6) : argb(0xFF0EA5E9);
    return c;
}

// A null pointer means there is nothing to show and yields a plain dash, without a chip colour.
PagosTablaModel::Celda chipSpot(const GastoPendiente *g)
{
    if (!g)
        return texto(kGuion);
    PagosTablaModel::Celda c;
    c.texto = g->spotChipLabel();
    c.chipIcono = g->spotConstanciaPagada() ? QStringLiteral("verified") : QStringLiteral("account_balance_wallet");
    c.chipColor = argb(0xFF0D9488);
    return c;
}

// The kind rides in VoucherRole: the delegate picks the icon by the window's width.
PagosTablaModel::Celda celdaVoucherTabla(PagosCeldaVoucher v)
{
    PagosTablaModel::Celda c;
    c.voucher = int(v);
    c.tooltip = tooltipCeldaVoucher(v);
    return c;
}

// Packs row id and column into one key for the model's cell store and the delegate's text store.
// Six bits hold the column, so it must stay below 64: id 5, column 3 gives 5 * 64 + 3 = 323, while
// column 64 would collide with column 0 of the next id.
quint64 claveCelda(qint64 id, int columna)
{
    return (quint64(id) << 6) | quint64(columna);
}

// Draws a 22 px high pill, centred vertically and no wider than `rect`. An invalid `textoEtiqueta`
// means the label takes the chip's own colour.
void dibujarChip(QPainter *p, const QFont &f, const QColor &textoEtiqueta, const QRectF &rect, const QString &label,
                 const QString &icono, const QColor &color)
{
    const QFontMetricsF fm(f);
    const double alto = 22;
    // A 60 px label gives a 94 px pill. The text starts 24 px in, after the icon, and 6 px stay
    // free on the right, which leaves 64 px, so an uncapped label is not cut.
    const double ancho = std::min(rect.width(), fm.horizontalAdvance(label) + 34);
    const QRectF pill(rect.left(), rect.center().y() - alto / 2, ancho, alto);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(withAlpha(color, 0.45), 1));
    p->setBrush(withAlpha(color, 0.12));
    // The half pixel inset puts the 1 px outline wholly inside the pill, where antialiasing does
    // not smear it over two pixels.
    p->drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), alto / 2, alto / 2);
    MaterialIcons::paint(p, QRectF(pill.left() + 6, pill.top() + 4, 14, 14), icono, color);
    p->setFont(f);
    p->setPen(textoEtiqueta.isValid() ? textoEtiqueta : color);
    p->drawText(pill.adjusted(24, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(label, Qt::ElideRight, pill.width() - 30));
    p->restore();
}

} // namespace

// Gives the fill and accent colour of one level, read from the theme of `context`. The delegate
// stores the results per level, so this runs when its look is rebuilt and not for each painted
// cell.
PagosTablaJerarquiaPaleta paletaJerarquiaTablaPagos(const QWidget *context, PagosTablaNivel nivel)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    const KorvanColorScheme &s = theme.scheme;
    const bool dark = theme.dark;
    const QColor base = s.surfaceContainer;
    switch (nivel) {
    case PagosTablaNivel::expediente:
        return {base, withAlpha(s.outline, 0.35)};
    case PagosTablaNivel::hijoExpediente:
    case PagosTablaNivel::subgrupoPago: {
        const TesoreriaTablaTheme::JerarquiaColores hijo = TesoreriaTablaTheme::jerarquiaHijo(context);
        return {hijo.fondo, hijo.acento};
    }
    case PagosTablaNivel::hijoSubgrupoPago: {
        // The secondary tint is laid over an opaque surface first and the result is then moved 7
        // or 9 percent towards the base colour, so the fill comes out opaque.
        const QColor sobre = compositeOver(withAlpha(s.secondary, dark ? 0.15 : 0.075),
                                           dark ? s.surfaceContainerLow : s.surfaceContainerLowest);
        return {mezcla(sobre, base, dark ? 0.07 : 0.09), withAlpha(s.secondary, dark ? 0.58 : 0.46)};
    }
    }
    return {base, s.outline};
}

// An empty result means the row keeps the table's own colour, which is the case for top rows that
// are not active. Child rows have a fill in either case, and the active highlight is laid over it.
std::optional<QColor> colorFilaTablaJerarquia(const QWidget *context, std::optional<PagosTablaNivel> nivel, bool activa)
{
    if (!nivel || *nivel == PagosTablaNivel::expediente)
        return activa ? std::optional<QColor>(TesoreriaTablaTheme::filaActiva(context)) : std::nullopt;
    const QColor fondo = paletaJerarquiaTablaPagos(context, *nivel).fondo;
    return activa ? TesoreriaTablaTheme::sobreFondo(context, fondo) : fondo;
}

QColor colorTonoEstado(const QWidget *context, PagosTonoEstado tono)
{
    switch (tono) {
    case PagosTonoEstado::liquidado:
        return argb(0xFF22C55E);
    case PagosTonoEstado::enCurso:
        return argb(0xFF0288D1);
    case PagosTonoEstado::sinIniciar:
        return argb(0xFF64748B);
    case PagosTonoEstado::indefinido:
        return KorvanTheme::statusPendingBase(context);
    case PagosTonoEstado::neutro:
        // Leaves the switch to share the neutral colour below with any value outside the enum.
        break;
    }
    return KorvanTheme::financialTableNeutral(context);
}

// --- model

PagosTablaModel::PagosTablaModel(QList<PagosTablaColumnaDef> columnas, QObject *parent)
    : RecordSnapshotListModel<PagosTablaFila>([](const PagosTablaFila &f) { return f.id; }, int(columnas.size()),
                                              RecordListModelBase::defaultIdRole, parent)
    , m_columnas(std::move(columnas))
{
}

// Call it before setFilas(): the cells depend on the lookup, listing, mode and marks set here. It
// empties the cell store but does not notify the view; the setFilas() call that follows does.
void PagosTablaModel::setContexto(std::shared_ptr<const PagosCtrlLookup> ctrl, PagosListadoVista vista,
                                  bool pagadosPorOperacion, std::function<bool(const GastoPendiente &)> marcada)
{
    m_ctrl = std::move(ctrl);
    m_vista = vista;
    m_porOperacion = pagadosPorOperacion;
    m_marcada = std::move(marcada);
    m_celdas.clear();
}

// Gives each row a number that stays tied to its key. A key seen before gets its old number back,
// even if its row was missing in between: if "a" and "b" got n and n + 1, closing and reopening
// the group of "b" brings n + 1 again. Numbers are not reused within a model.
void PagosTablaModel::setFilas(QList<PagosTablaFila> filas)
{
    for (PagosTablaFila &f : filas) {
        auto it = m_ids.constFind(f.clave);
        if (it == m_ids.cend())
            it = m_ids.insert(f.clave, m_siguienteId++);
        f.id = *it;
    }
    // The ids survive but their data may not, so cells stored under the same ids have to go before
    // the new rows are shown.
    m_celdas.clear();
    setRecords(std::move(filas));
    // Rows kept by key may show other data of the same record (the context changed).
    rowsLookChanged();
}

// The tick state is part of the stored leading cell, so repainting alone would show the old mark;
// the store is emptied first.
void PagosTablaModel::marcasCambiadas()
{
    m_celdas.clear();
    rowsLookChanged();
}

QVariant PagosTablaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnas.size())
        return {};
    const PagosTablaColumnaDef &c = m_columnas.at(section);
    switch (role) {
    case Qt::DisplayRole:
        return c.titulo;
    case Qt::TextAlignmentRole:
        return int((c.centrado ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (c.columna == Col::operacion)
            return QStringLiteral("Borrador (azul, nota con lápiz): pago aún editable. Confirmado (check verde): "
                                  "pago firme. Por definir (círculo con ? en color pendiente): aún sin operación "
                                  "de tesorería.");
        return {};
    default:
        return {};
    }
}

// Works the cell out afresh, without the store. cellData() keeps its result for painting, while
// the tap handler calls it directly and so decides on the current tick state.
PagosTablaModel::Celda PagosTablaModel::celda(const PagosTablaFila &fila, PagosTablaColumna columna) const
{
    return fila.esCabecera() ? celdaGrupo(fila, columna) : celdaLinea(fila, columna);
}

PagosTablaModel::Celda PagosTablaModel::celdaLinea(const PagosTablaFila &fila, PagosTablaColumna columna) const
{
    const GastoPendiente &g = fila.linea();
    const Pago *pago = fila.pago.get();
    switch (columna) {
    case Col::leading: {
        Celda c;
        // Read-only consultation wins over selection, in the same order alPulsar() checks them. A
        // row with neither keeps the default leading value, and without a `marcada` callback the
        // box is drawn unticked.
        if (fila.consulta) {
            c.leading = Leading::consulta;
            c.tooltip = QStringLiteral("Ver pago (solo lectura)");
        } else if (fila.seleccionable) {
            c.leading = m_marcada && m_marcada(g) ? Leading::casillaMarcada : Leading::casilla;
        }
        return c;
    }
    case Col::expediente: {
        Celda c = texto(textoExpedienteGasto(g), 2);
        // Lines under a payment subgroup are indented 20 px, lines of the other levels 8 px; a row
        // without a level keeps the default.
        if (fila.nivel)
            c.sangria = *fila.nivel == PagosTablaNivel::hijoSubgrupoPago ? 20 : 8;
        return c;
    }
    case Col::fecha: {
        // Without a lookup the expense's own date stands in, and a missing date becomes a dash.
        const std::optional<QDate> f = m_ctrl ? fechaColumnaPagosEfectivaCached(*m_ctrl, g) : g.fechaGasto;
        return texto(f ? fmtDate(*f) : kGuion);
    }
    case Col::area:
        return chipArea(g);
    case Col::tipo:
        return texto(g.tipoGastoLabel());
    case Col::ejecutora:
        return texto(ejecutoraDeLinea(g));
    case Col::grupoEconomico:
        return texto(textoOGuion(g.economicoGrupo), 2);
    case Col::generica:
        return texto(textoOGuion(g.economicoGenerica), 2);
    case Col::especifica:
        return texto(textoOGuion(g.economicoEspecifica), 2);
    case Col::refGastos:
        return texto(textoRefGastosTabla(g), 2);
    case Col::comprometido:
        return texto(textoMonto(g.montoTotal, g.moneda));
    case Col::pagado:
        // The amount depends on the listing and on the per-operation mode, one reason why a
        // context change empties the cell store.
        return texto(textoMonto(montoColumnaPagado(g, m_vista, m_porOperacion), g.moneda));
    case Col::porPagar:
        return texto(textoMonto(g.saldoPorPagarNeto(), g.moneda));
    case Col::voucher:
        return celdaVoucherTabla(celdaVoucherTablaPagos(g));
    case Col::estadoPago:
        return estado(celdaEstadoPagoGasto(g));
    case Col::spot:
        return chipSpot(g.esDetraccionSpot() ? &g : nullptr);
    case Col::operacion:
        // A line that carries a payment shows that payment's state; otherwise the state is derived
        // from the expense.
        return estado(pago ? celdaOperacionPago(*pago) : celdaOperacionTesoreriaGasto(g));
    case Col::comprobante:
        return estado(celdaEstadoComprobanteGasto(g));
    }
    return {};
}

// Summarises the lines of a header row. The row must stand for at least one line, because the area
// column takes the first one with front(), which is undefined on an empty list.
PagosTablaModel::Celda PagosTablaModel::celdaGrupo(const PagosTablaFila &fila, PagosTablaColumna columna) const
{
    const QList<GastoPendiente> L = fila.lineasDeFila();
    const Pago *pago = fila.pago.get();
    switch (columna) {
    case Col::leading: {
        Celda c;
        c.leading = fila.expandido ? Leading::expandido : Leading::colapsado;
        return c;
    }
    case Col::expediente: {
        Celda c;
        // Setting the counter is also a switch: from 0 upwards the delegate draws the title on one
        // line with a badge beside it, instead of a wrapped text with an accent bar.
        c.contador = int(L.size());
        if (fila.tipo == Fila::Tipo::expediente) {
            c.texto = fila.etiqueta;
            c.peso = 700;
        } else if (fila.tipo == Fila::Tipo::subgrupoPago) {
            c.texto = tituloSubgrupoPagoEnTabla(fila.idPago);
            c.peso = 600;
            c.sangria = 20;
        } else {
            c.texto = codigoPago(fila.idPago);
            c.peso = 700;
        }
        return c;
    }
    case Col::fecha:
        // Payment headers show the payment's own date. A dossier header can cover lines of
        // different dates, so it falls through to the group summary, as does a payment without a
        // date.
        if (fila.tipo != Fila::Tipo::expediente && pago && pago->fechaPago)
            return texto(fmtDate(*pago->fechaPago));
        return texto(m_ctrl ? fechaResumenGrupo(*m_ctrl, L) : kGuion);
    case Col::area:
        return areaVariasEnGrupo(L) ? texto(QStringLiteral("Varias")) : chipArea(L.front());
    case Col::tipo:
        return texto(textoTipoGrupoSoloEtiqueta(L));
    case Col::ejecutora:
        return texto(celdaEjecutoraResumenGrupo(L), 2);
    case Col::grupoEconomico:
        return texto(celdaCampoEconomicoGrupo(L, [](const GastoPendiente &g) { return g.economicoGrupo; }), 2);
    case Col::generica:
        return texto(celdaCampoEconomicoGrupo(L, [](const GastoPendiente &g) { return g.economicoGenerica; }), 2);
    case Col::especifica:
        return texto(celdaCampoEconomicoGrupo(L, [](const GastoPendiente &g) { return g.economicoEspecifica; }), 2);
    case Col::refGastos:
        return texto(textoRefGastosResumenGrupo(L), 2);
    case Col::comprometido:
        return texto(fmtSumaMontosGrupo(L, [](const GastoPendiente &g) { return g.montoTotal; }), 2);
    case Col::pagado:
        // A paid group shows the amount of the payment itself; the other headers add up their
        // lines.
        if (fila.tipo == Fila::Tipo::grupoPagado && pago)
            return texto(textoMonto(pago->monto, pago->moneda), 2);
        return texto(fmtSumaMontosGrupo(L,
                                        [this](const GastoPendiente &g) {
                                            return montoColumnaPagado(g, m_vista, m_porOperacion);
                                        }),
                     2);
    case Col::porPagar:
        return texto(fmtSumaMontoPorPagarSeleccion(L), 2);
    case Col::voucher:
        return celdaVoucherTabla(celdaVoucherResumenGrupo(L));
    case Col::estadoPago:
        // The columns for payment state, operation and receipt take their status from one line
        // chosen to represent the group, and the choice is made separately for each of them.
        return estado(celdaEstadoPagoGasto(gastoRepresentanteEstadoPagoGrupo(L)));
    case Col::spot:
        return chipSpot(gastoSpotResumenGrupo(L));
    case Col::operacion:
        if (fila.tipo != Fila::Tipo::expediente && pago)
            return estado(celdaOperacionPago(*pago));
        return estado(celdaOperacionTesoreriaGasto(gastoRepresentanteOperacionTesoreriaGrupo(L)));
    case Col::comprobante:
        return estado(celdaEstadoComprobanteGasto(gastoRepresentanteComprobanteGrupo(L)));
    }
    return {};
}

// Roles that come from the row or the column definition are answered first, without building a
// cell. The rest read one stored cell: painting asks for several roles per cell, and the text and
// sums are worked out once for all of them.
QVariant PagosTablaModel::cellData(const PagosTablaFila &fila, int column, int role) const
{
    if (column < 0 || column >= m_columnas.size())
        return {};
    const PagosTablaColumnaDef &def = m_columnas.at(column);
    if (role == ColumnaRole)
        return int(def.columna);
    if (role == NivelRole)
        return fila.nivel ? int(*fila.nivel) : -1;
    if (role == TipoFilaRole)
        return int(fila.tipo);
    if (role == Qt::TextAlignmentRole)
        return int((def.centrado ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    // The key uses the column's position, not its kind, which holds because a model's columns are
    // set when it is created.
    const quint64 k = claveCelda(fila.id, column);
    auto it = m_celdas.constFind(k);
    if (it == m_celdas.cend())
        it = m_celdas.insert(k, celda(fila, def.columna));
    const Celda &c = *it;
    switch (role) {
    case Qt::DisplayRole:
        return c.texto;
    case Qt::ToolTipRole:
        return c.tooltip.isEmpty() ? QVariant() : QVariant(c.tooltip);
    // An invalid variant here tells the delegate that this is no status cell; ChipColorRole works
    // the same way for chips.
    case TonoRole:
        return c.estado ? QVariant(int(c.estado->tono)) : QVariant();
    case IconoRole:
        return c.estado ? QVariant(c.estado->icono) : (c.chipIcono.isEmpty() ? QVariant() : QVariant(c.chipIcono));
    case ChipColorRole:
        return c.chipColor.isValid() ? QVariant(c.chipColor) : QVariant();
    case LeadingRole:
        return int(c.leading);
    case ContadorRole:
        return c.contador;
    case PesoRole:
        return c.peso;
    case LineasRole:
        return c.lineas;
    case VoucherRole:
        return c.voucher;
    case SangriaRole:
        return c.sangria;
    default:
        return {};
    }
}

// --- delegate

PagosTablaDelegate::PagosTablaDelegate(QTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

// Collects fonts and colours once per palette, since paint() runs for each visible cell. The
// palette's cache key is the only sign checked, so a theme change is picked up when it alters the
// widget's palette.
const PagosTablaDelegate::Aspecto &PagosTablaDelegate::aspecto(const QWidget *ctx) const
{
    const qint64 clave = ctx->palette().cacheKey();
    if (clave == m_aspecto.clave)
        return m_aspecto;
    Aspecto &a = m_aspecto;
    a.clave = clave;
    const KorvanThemeData theme = KorvanTheme::of(ctx);
    a.scheme = theme.scheme;
    a.cuerpo = theme.text.bodyMedium.font(ctx);
    for (std::size_t i = 0; i < a.pesos.size(); ++i) {
        a.pesos[i] = a.cuerpo;
        // Slots 0, 1 and 2 hold weights 400, 600 and 700; fuente() relies on this order.
        a.pesos[i].setWeight(QFont::Weight(i == 0 ? 400 : i == 1 ? 600 : 700));
    }
    // Chips and pills are measured from the plain body font.
    a.chip = a.cuerpo;
    // Chips use 85 percent of the body size: 10 pt becomes 8.5 pt.
    a.chip.setPointSizeF(a.cuerpo.pointSizeF() * 0.85);
    a.chip.setWeight(QFont::DemiBold);
    a.contador = TesoreriaTablaTheme::fuenteContador(a.cuerpo);
    // The stored text cuts were measured with the old fonts and may no longer fit.
    m_cortes.clear();
    a.filaActiva = TesoreriaTablaTheme::filaActiva(ctx);
    // Dark mode leaves the colour invalid, which dibujarChip() reads as "use the chip's own
    // colour".
    a.textoChip = theme.dark ? QColor() : theme.scheme.onSurface;
    // Levels and tones are stored by their enum value and paint() indexes them the same way, so a
    // new level or tone needs a larger bound here as well.
    for (int n = 0; n < 4; ++n) {
        const PagosTablaJerarquiaPaleta paleta = paletaJerarquiaTablaPagos(ctx, PagosTablaNivel(n));
        a.fondo[n] = paleta.fondo;
        a.acento[n] = paleta.acento;
        a.fondoActivo[n] = TesoreriaTablaTheme::sobreFondo(ctx, paleta.fondo);
    }
    for (int t = 0; t < 5; ++t)
        a.tonos[t] = colorTonoEstado(ctx, PagosTonoEstado(t));
    return a;
}

// Reads the stored look without refreshing it, so aspecto() must have run before, as at the top of
// paint(). Weights between the steps round down: 650 gives the 600 font.
const QFont &PagosTablaDelegate::fuente(int peso) const
{
    return m_aspecto.pesos[peso >= 700 ? 2 : peso >= 600 ? 1 : 0];
}

// Returns the text cut for one cell, measured again when width, weight, line count or text differ
// from the stored ones. The reference points into m_cortes, which a later call may clear or grow,
// so use it before asking for another cut.
const PagosTablaDelegate::Corte &PagosTablaDelegate::corte(const QModelIndex &index, const QString &texto, double ancho,
                                                           int peso, int lineas) const
{
    // Visible cells are a few hundred; a long scroll starts the store again.
    if (m_cortes.size() > 4096)
        m_cortes.clear();
    const quint64 k = claveCelda(index.data(RecordListModelBase::defaultIdRole).toLongLong(), index.column());
    Corte &c = m_cortes[k];
    // The key names just the row and column, so these four values decide whether the entry still
    // applies; a resized column fails on the width.
    if (c.ancho == ancho && c.peso == peso && c.lineas == lineas && c.texto == texto)
        return c;
    c = Corte{texto, ancho, peso, lineas, true, {}};
    const QFontMetricsF fm(fuente(peso));
    // `texto` in at most `lineas` lines, the last one cut with an ellipsis.
    if (lineas <= 1 || fm.horizontalAdvance(texto) <= ancho) {
        // One line is enough when a single one is allowed or the whole text fits; eliding leaves a
        // fitting text unchanged.
        c.partes << fm.elidedText(texto, Qt::ElideRight, ancho);
        return c;
    }
    c.unaLinea = false;
    QTextLayout layout(texto, fuente(peso));
    layout.beginLayout();
    int inicio = 0;
    for (int i = 0; i < lineas; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(ancho);
        // The last permitted line takes all the remaining text, not just the words the layout
        // would break off, so the ellipsis falls at the edge of the cell. With two lines, the
        // first is a normal word break and the second holds the rest.
        if (i == lineas - 1) {
            c.partes << fm.elidedText(texto.mid(inicio), Qt::ElideRight, ancho);
            break;
        }
        // Trimming removes the space at the break. The next start below is counted from the
        // untrimmed length, so no character is skipped or repeated.
        c.partes << texto.mid(line.textStart(), line.textLength()).trimmed();
        inicio = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return c;
}

// Uses the painter's current font, which has to be the one the cut was measured with. Several
// lines are centred as a block: with 18 px spacing, two lines take 36 px and start 18 px above the
// middle.
void PagosTablaDelegate::dibujarTexto(QPainter *p, const QRectF &rect, const Corte &corte) const
{
    if (corte.unaLinea) {
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, corte.partes.value(0));
        return;
    }
    const QFontMetricsF fm(p->font());
    const double alto = fm.lineSpacing() * corte.partes.size();
    double y = rect.center().y() - alto / 2;
    for (const QString &parte : corte.partes) {
        p->drawText(QRectF(rect.left(), y, rect.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, parte);
        y += fm.lineSpacing();
    }
}

// Paints the row fill, then picks one way to draw the content by testing in order: leading column,
// dossier column, status, chip, voucher, plain text. Each branch restores the painter before it
// returns, so a new branch has to do the same to balance the save().
void PagosTablaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using M = PagosTablaModel;
    const QWidget *ctx = m_view ? static_cast<const QWidget *>(m_view) : option.widget;
    // Has to come before fuente() and corte(), which read the fonts it prepares.
    const Aspecto &a = aspecto(ctx);
    const KorvanColorScheme &s = a.scheme;
    const int nivel = index.data(M::NivelRole).toInt();
    const bool activa = index.row() == m_filaActiva;
    p->save();
    // A top row keeps the table's colour; a child row its level's fill.
    if (nivel > int(PagosTablaNivel::expediente))
        p->fillRect(option.rect, activa ? a.fondoActivo[nivel] : a.fondo[nivel]);
    else if (activa)
        p->fillRect(option.rect, a.filaActiva);

    const auto columna = PagosTablaColumna(index.data(M::ColumnaRole).toInt());
    // The first column starts 20 px in, the others 12 px; anchoColumna() widens the leading column
    // to match.
    const int izquierda = index.column() == 0 ? kMargenTabla : kPadding;
    QRectF r = QRectF(option.rect).adjusted(izquierda, 4, -kPadding, -4);
    const int peso = index.data(M::PesoRole).toInt();
    const QFont &font = fuente(peso);
    p->setFont(font);
    p->setPen(s.onSurface);

    if (columna == PagosTablaColumna::leading) {
        const auto leading = M::Leading(index.data(M::LeadingRole).toInt());
        const QRectF caja(r.left(), r.center().y() - 11, 22, 22);
        switch (leading) {
        case M::Leading::casilla:
        case M::Leading::casillaMarcada:
            TesoreriaTablaTheme::pintarCasilla(p, caja, ctx, leading == M::Leading::casillaMarcada);
            break;
        case M::Leading::colapsado:
        case M::Leading::expandido:
            MaterialIcons::paint(p, caja,
                                 leading == M::Leading::colapsado ? QStringLiteral("expand_more")
                                                                  : QStringLiteral("expand_less"),
                                 s.onSurfaceVariant);
            break;
        case M::Leading::consulta:
            MaterialIcons::paint(p, caja, QStringLiteral("chevron_right"), s.tertiary);
            break;
        case M::Leading::nada:
            break;
        }
        p->restore();
        return;
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (columna == PagosTablaColumna::expediente) {
        r.setLeft(r.left() + index.data(M::SangriaRole).toInt());
        const int contador = index.data(M::ContadorRole).toInt();
        if (contador >= 0) {
            const QFontMetricsF fm(font);
            // 40 px are held back for the gap and the counter badge. The badge is placed from the
            // width of the shortened text, so it sits 8 px after the visible end and not after the
            // full title.
            const QString cortado = fm.elidedText(text, Qt::ElideRight, std::max(0.0, r.width() - 40));
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cortado);
            TesoreriaTablaTheme::pintarContador(p, a.contador, s.primary, QPointF(r.left() + fm.horizontalAdvance(cortado) + 8, r.center().y()),
                            contador);
        } else {
            if (nivel >= 0) {
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(a.acento[nivel]);
                p->drawRoundedRect(QRectF(r.left(), r.center().y() - 12, 3, 24), 1, 1);
                // The accent bar is 3 px wide with an 8 px gap, so the text moves 11 px; a 200 px
                // cell leaves 189 px for wrapping.
                r.setLeft(r.left() + 3 + 8);
                // The bar was drawn without a pen, and text drawn with no pen would be invisible.
                p->setPen(s.onSurface);
            }
            dibujarTexto(p, r, corte(index, text, r.width(), peso, index.data(M::LineasRole).toInt()));
        }
        p->restore();
        return;
    }

    const QVariant tono = index.data(M::TonoRole);
    if (tono.isValid()) {
        ModuleInlineStatusCell::paint(p, r.toRect(), ctx, a.tonos[tono.toInt()], index.data(M::IconoRole).toString(),
                                      text, s.onSurface);
        p->restore();
        return;
    }
    const QVariant chip = index.data(M::ChipColorRole);
    if (chip.isValid()) {
        dibujarChip(p, a.chip, a.textoChip, r, text, index.data(M::IconoRole).toString(), chip.value<QColor>());
        p->restore();
        return;
    }
    const int voucher = index.data(M::VoucherRole).toInt();
    if (voucher >= 0) {
        const auto celda = PagosCeldaVoucher(voucher);
        // Green marks an icon that opens something. alPulsar() uses the same test, so colour and
        // behaviour go together.
        const QColor color = celdaVoucherPulsable(celda) ? argb(0xFF22C55E) : withAlpha(s.onSurfaceVariant, 0.72);
        // A line's button is compact; a group's icon is 24.
        const qreal lado = celda == PagosCeldaVoucher::grupo || celda == PagosCeldaVoucher::grupoSinVoucher ? 24 : 22;
        // The window's width is read at paint time because the stored cell knows just the voucher
        // kind; resizing the window then needs no change in the model.
        const bool ancha = KorvanTheme::windowWidthAtLeast(ctx, PagosTablaView::ventanaAnchaDesde);
        MaterialIcons::paint(p, QRectF(r.center().x() - lado / 2, r.center().y() - lado / 2, lado, lado),
                             iconoCeldaVoucher(celda, ancha), color);
        p->restore();
        return;
    }
    dibujarTexto(p, r, corte(index, text, r.width(), peso, index.data(M::LineasRole).toInt()));
    p->restore();
}

// --- view

int PagosTablaView::anchoColumna(const PagosTablaColumnaDef &c)
{
    // Cells are inset by 12 px on both sides, so 24 px are added to the content width: a date
    // column of 104 becomes 128.
    const int espacio = 2 * kPadding;
    // Checked before the general fixed width because the first column has the wider left inset: a
    // fixed width of 40 gives 40 + 20 - 12 + 24 = 72.
    if (c.columna == Col::leading)
        return c.anchoFijo + kMargenTabla - kPadding + espacio;
    // A width set in the column definition takes precedence over the widths by kind below.
    if (c.anchoFijo > 0)
        return c.anchoFijo + espacio;
    switch (c.columna) {
    case Col::fecha:
        return 104 + espacio;
    case Col::area:
        return 150 + espacio;
    case Col::tipo:
        return 110 + espacio;
    case Col::ejecutora:
    case Col::grupoEconomico:
        return 150 + espacio;
    case Col::refGastos:
        return 110 + espacio;
    case Col::comprometido:
    case Col::pagado:
    case Col::porPagar:
        return 130 + espacio;
    case Col::voucher:
        return 64 + espacio;
    case Col::estadoPago:
    case Col::operacion:
        return 120 + espacio;
    case Col::spot:
        return 140 + espacio;
    case Col::comprobante:
        return 160 + espacio;
    default:
        return 120 + espacio;
    }
}

PagosTablaView::PagosTablaView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pagosTablaView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 4, 16, 80);
    layout->setSpacing(0);

    // A starting set of columns, so that the table has a model from the outset; reconstruir()
    // replaces it when the listing needs other columns.
    m_model = new PagosTablaModel(columnasTablaPagosAgrupadaAncha(PagosListadoVista::porPagar, false), this);
    QList<int> anchos;
    for (const PagosTablaColumnaDef &c : m_model->columnas())
        anchos << anchoColumna(c);
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("pagosTabla"), m_model, -1, anchos, altoFila, 18);
    // With tracking on, mouse moves arrive without a pressed button, and the event filter on the
    // viewport can follow the row under the pointer.
    m_table->setMouseTracking(true);
    m_table->viewport()->installEventFilter(this);
    m_table->setShowGrid(false);
    m_delegate = new PagosTablaDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_shell = KorvanTableViews::moduleWideDataTableShell(this, m_table);
    layout->addWidget(m_shell, 1);

    m_cajaVacio = new QWidget(this);
    m_cajaVacio->setObjectName(QStringLiteral("pagosTablaSinResultados"));
    m_cajaVacio->setFixedHeight(320);
    // The layout stays empty until setVistaSinResultados() adds a view to it, and it has to exist
    // by then.
    new QVBoxLayout(m_cajaVacio);
    m_cajaVacio->hide();
    layout->addWidget(m_cajaVacio);
    layout->addStretch(0);

    connect(m_table, &QTableView::clicked, this, &PagosTablaView::alPulsar);
    // Splits go to the table's own store until setCaches() names a shared one.
    m_reuso.particiones = &m_cachesPropias;

}

// The holders are borrowed and each may be null. A unique connection keeps a repeated call from
// rebuilding twice per change. The table is not rebuilt here; the keys are read at the next
// rebuild.
void PagosTablaView::setExpansion(PagosClavesExpandidas *expedientes, PagosClavesExpandidas *subgruposColapsados,
                                  PagosClavesExpandidas *pagadosExpandidos)
{
    for (PagosClavesExpandidas *h : {expedientes, subgruposColapsados, pagadosExpandidos})
        if (h)
            connect(h, &PagosClavesExpandidas::changed, this, &PagosTablaView::reconstruir, Qt::UniqueConnection);
    m_expedientes = expedientes;
    m_subgrupos = subgruposColapsados;
    m_pagados = pagadosExpandidos;
}

void PagosTablaView::setDatos(std::shared_ptr<const PagosCtrlLookup> ctrl, PagosTablaEntrada entrada,
                              QList<GastoPendiente> lineas, std::function<bool(const GastoPendiente &)> marcada)
{
    // The screen's listing caches hand over the same list while nothing changed it.
    const bool mismas = lineas.constData() == m_lineas.constData() && lineas.size() == m_lineas.size()
                        && ctrl == m_ctrl;
    // The lists count as the same when they share storage, so no lines are compared. m_lineas and
    // m_ctrl still hold the old data at this point, so a different list cannot have taken over its
    // address; hence the check comes before the moves below. Other lines or another lookup drop
    // the stored order and groups.
    if (!mismas) {
        m_reuso.ordenFlat.reset();
        m_reuso.grupos.reset();
    }
    // Splits are kept by revision; the table's own go with the lookup they were made from.
    if (ctrl != m_ctrl && m_reuso.particiones == &m_cachesPropias)
        m_cachesPropias.invalidar();
    m_ctrl = std::move(ctrl);
    m_entrada = std::move(entrada);
    m_lineas = std::move(lineas);
    m_marcada = std::move(marcada);
    reconstruir();
}

// `caches` is borrowed, and null returns to the table's own store. A shared store is not cleared
// by setDatos(); whoever owns it has to invalidate it.
void PagosTablaView::setCaches(PagosListadoCaches *caches)
{
    m_reuso.particiones = caches ? caches : &m_cachesPropias;
}

// Takes over `vista` through the layout and schedules the previous view for deletion. Null removes
// the old view and leaves the box empty.
void PagosTablaView::setVistaSinResultados(QWidget *vista)
{
    if (m_vacio)
        m_vacio->deleteLater();
    m_vacio = vista;
    if (vista)
        m_cajaVacio->layout()->addWidget(vista);
}

void PagosTablaView::marcasCambiadas()
{
    m_model->marcasCambiadas();
}

void PagosTablaView::usarModelo(PagosTablaModel *model)
{
    PagosTablaModel *viejo = m_model;
    m_model = model;
    // A model with other columns needs its widths set again, which the loop below does from the
    // new definitions.
    m_table->setModel(model);
    for (int c = 0; c < model->columnas().size(); ++c)
        m_table->setColumnWidth(c, anchoColumna(model->columnas().at(c)));
    // Deletion is deferred because a rebuild can start inside a click on a row of the old model,
    // while that model is still in use further up the call.
    viejo->deleteLater();
}

// Works on a copy of m_entrada and fills in the current lookup and expansion keys, so opening or
// closing a group can rebuild without new data from the screen. m_reuso lets it reuse the order
// and grouping kept since the last setDatos().
void PagosTablaView::reconstruir()
{
    PagosTablaEntrada e = m_entrada;
    e.ctrl = m_ctrl;
    if (m_expedientes)
        e.expedientesExpandidos = m_expedientes->claves();
    if (m_subgrupos)
        e.subgruposPagoColapsados = m_subgrupos->claves();
    if (m_pagados)
        e.gruposPagadoExpandidos = m_pagados->claves();
    PagosTabla tabla = tablaPagosUnica(e, m_lineas, &m_reuso);

    const bool vacio = m_lineas.isEmpty();
    m_shell->setVisible(!vacio);
    m_cajaVacio->setVisible(vacio);

    // The model is kept while kind, order and fixed width of the columns match. With it stay the
    // row ids, by which unchanged rows are recognised; a new model starts numbering again.
    bool iguales = tabla.columnas.size() == m_model->columnas().size();
    for (int i = 0; iguales && i < tabla.columnas.size(); ++i)
        iguales = tabla.columnas.at(i).columna == m_model->columnas().at(i).columna
                  && tabla.columnas.at(i).anchoFijo == m_model->columnas().at(i).anchoFijo;
    if (!iguales)
        usarModelo(new PagosTablaModel(tabla.columnas, this));
    // The context goes first, so that the rows are shown with the new listing, lookup and marks.
    m_model->setContexto(m_ctrl, e.vista, e.pagadosPorOperacion, m_marcada);
    m_model->setFilas(std::move(tabla.filas));
}

// Decides what a tap means, in this order: a voucher icon that opens something, a group header, a
// read-only row, a selectable row. A row that fits none of these ignores it.
void PagosTablaView::alPulsar(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // A copy on purpose of lifetime: toggling a holder or emitting a signal can rebuild the model
    // and replace its rows while this method still uses the row and the line inside it.
    const PagosTablaFila fila = m_model->recordAt(index.row());
    const auto columna = m_model->columnas().at(index.column()).columna;
    const PagosTablaModel::Celda celda = m_model->celda(fila, columna);
    // A voucher icon that opens nothing is no button: the tap is the row's.
    if (columna == Col::voucher && celda.voucher >= 0 && celdaVoucherPulsable(PagosCeldaVoucher(celda.voucher))) {
        if (fila.esCabecera())
            emit vouchersPedidos(fila.lineasDeFila());
        else
            emit voucherPedido(fila.linea());
        return;
    }
    if (fila.esCabecera()) {
        // Dossiers, payment subgroups and paid groups keep their keys in separate holders.
        // Toggling one emits its change signal, which brings in the rebuild, so nothing is
        // refreshed here; without a holder the tap has no effect.
        PagosClavesExpandidas *holder = fila.tipo == Fila::Tipo::expediente     ? m_expedientes.data()
                                        : fila.tipo == Fila::Tipo::subgrupoPago ? m_subgrupos.data()
                                                                                : m_pagados.data();
        if (holder)
            holder->alternar(fila.grupo);
        return;
    }
    const GastoPendiente &linea = fila.linea();
    // Comes before the selectable check, matching the chevron that celdaLinea() shows for such a
    // row. The payment is copied into the signal, or left empty if the row has none.
    if (fila.consulta) {
        emit consultaPedida(linea, fila.pago ? std::optional<Pago>(*fila.pago) : std::nullopt);
        return;
    }
    if (!fila.seleccionable)
        return;
    // The tick box toggles; a tap on the rest of the row only marks (rows are never shown selected).
    if (columna == Col::leading)
        emit seleccionPedida(linea, celda.leading != PagosTablaModel::Leading::casillaMarcada);
    else
        emit seleccionPedida(linea, true);
}

// Watches the viewport to follow the active row. On a change the delegate gets the new row and the
// whole viewport is repainted, so the highlight leaves the old row as well. The event is passed
// on, and clicks still reach the table.
bool PagosTablaView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && TesoreriaTablaTheme::seguirFilaActiva(m_table, event, m_filaActiva)) {
        m_delegate->setFilaActiva(m_filaActiva);
        m_table->viewport()->update();
    }
    return QWidget::eventFilter(watched, event);
}
