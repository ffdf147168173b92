/*
 * Compares what was paid for the selected expenses with what the receipt under edit and the other
 * receipts justify. Paid amounts come from a chain of sources, where the first amount accepted by
 * montoCuenta wins, and justified amounts are read from the receipt lists with the draft being
 * edited left out. Line amounts are then matched to expenses by id, by rank or by closeness. The
 * two checks at the end join these figures and answer whether the breakdown agrees with the
 * payment within a few cents. All the methods are const or static and read the selection, payments
 * and lines held by the sheet state.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

namespace cj = comprobante_json;
using namespace nuevo_comprobante_numeros;
using nuevo_comprobante_ids::exentoDeRendir;

// Decimal units are ten-thousandths, so 1000 units are 0.10 and the 1500 below are 0.15.
constexpr Decimal kDiezCentimos = Decimal::fromUnits(1000);
constexpr Decimal kQuinceCentimos = Decimal::fromUnits(1500);



// Adds first and rounds once. Rounding each amount would drift: 0.004 + 0.004 gives 0.01 here, but
// 0.00 if both were rounded before adding.
Decimal sumaACentimos(const QList<Decimal> &montos)
{
    return std::accumulate(montos.cbegin(), montos.cend(), Decimal{}).roundedToCents();
}


} // namespace

// Looks for the payment in order of closeness to the receipt: the receipt the sheet was opened
// with, then the draft being edited, then the payment picked in the sheet. An id that is not
// positive does not stop the search, and without a usable id the result is empty.
std::optional<qint64> NuevoComprobanteSheetState::idPagoVinculadoComprobante() const
{
    if (m_entrada.comprobanteInicial) {
        if (const auto p = comprobantes_listado::idPagoDesdeComprobante(*m_entrada.comprobanteInicial); nuevo_comprobante_ids::positivo(p))
            return p;
    }
    if (const auto borrador = mapComprobanteBorradorEnEdicion()) {
        if (const auto p = comprobantes_listado::idPagoDesdeComprobante(*borrador); nuevo_comprobante_ids::positivo(p))
            return p;
    }
    if (m_pagoSel && m_pagoSel->idPago >= 1)
        return m_pagoSel->idPago;
    return std::nullopt;
}

// Tries the amount applied on the expense row, then the snapshot of the linked payment, then the
// amount seen through the receipt lists, and last the row's own paid figure. An amount that
// montoCuenta rejects passes the turn to the next source, so zero means that none of them had one.
Decimal NuevoComprobanteSheetState::pagadoEfectivoGastoParaCuadre(const GastoPendiente &g) const
{
    if (g.montoAplicadoEnPago && montoCuenta(*g.montoAplicadoEnPago))
        return *g.montoAplicadoEnPago;
    // A for-all payment carries what it applied to each expense in its snapshot.
    if (const std::optional<qint64> p = idPagoVinculadoComprobante()) {
        for (const Pago &pago : m_pagos) {
            if (pago.idPago != *p || !pago.metaJson)
                continue;
            for (const QJsonObject &e : cj::mapas(pago.metaJson->value(QStringLiteral("comprobante_aplicaciones_snapshot")))) {
                if (cj::entero(e.value(QStringLiteral("id_gasto"))) != g.idGasto)
                    continue;
                // An entry for this expense without a usable amount does not end the search; a
                // later entry may still carry one.
                if (const Decimal m = cj::montoEntradaAplicacion(e); montoCuenta(m))
                    return m;
            }
        }
    }
    if (const Decimal vista = pagadoVistaSheetParaGasto(g); montoCuenta(vista))
        return vista;
    if (montoCuenta(g.pagado))
        return g.pagado;
    return {};
}

// Takes the larger of the two figures and not their sum, because the same receipt can be in both
// lists and would count twice.
Decimal NuevoComprobanteSheetState::pagadoVistaSheetParaGasto(const GastoPendiente &g) const
{
    return std::max(comprobantes_listado::pagadoVistaTablaPorGastoYLista(m_comprobantesExistentes, g, m_pagos),
                    comprobantes_listado::pagadoVistaTablaPorGastoYLista(m_entrada.comprobantes, g, m_pagos));
}

// The payment's own amount wins, first from the selected payment and then from the loaded list.
// Without it the total is rebuilt from the selected expenses whose row points to this payment, so
// expenses outside the selection add nothing.
Decimal NuevoComprobanteSheetState::pagadoTotalOperacionPago(qint64 idPago) const
{
    if (m_pagoSel && m_pagoSel->idPago == idPago && montoCuenta(m_pagoSel->monto))
        return m_pagoSel->monto.roundedToCents();
    for (const Pago &p : m_pagos) {
        if (p.idPago == idPago && montoCuenta(p.monto))
            return p.monto.roundedToCents();
    }
    Decimal total;
    for (const GastoPendiente &g : gastosSeleccionados()) {
        if (nuevo_comprobante_ids::pagoDeFila(g) == idPago)
            total += pagadoVistaSheetParaGasto(g);
    }
    return total.roundedToCents();
}

// Chooses the scope in which paid and justified amounts are read. An expense covered by a free
// grouping takes the figures of the group's anchor row, one under a for-all payment takes those of
// the whole payment, and the rest take those of their own line. The draft's id is passed on in the
// three cases as the receipt to exclude.
MontosFiscalesOperacion NuevoComprobanteSheetState::montosFiscalesReferencia(const GastoPendiente &g) const
{
    const std::optional<qint64> excluir = m_entrada.comprobanteBorradorId;
    const QList<QJsonObject> union_ = comprobantesUnion();
    // A row that is itself a group row serves as its own anchor; other rows use the anchor of the
    // current operation, if there is one.
    const std::optional<GastoPendiente> r = gastoEsFilaGrupoAgrupacionLibre(g) ? std::optional(g) : anclaGrupoAgrupacionLibre();
    if (r && (r->idGasto == g.idGasto || idsGastoPlanAgrupacionLibre(*r).contains(g.idGasto)))
        return montosFiscalesParaFila(union_, filaRendicionDesdeGasto(*r, m_pagos), gastosSeleccionados(), m_pagos,
                                      excluir);
    const FilaRendicionFiscal fila = filaRendicionDesdeGasto(g, m_pagos);
    if (fila.modo() != ComprobanteFiscalFlowMode::paraTodos || !nuevo_comprobante_ids::positivo(fila.idPago())) {
        OpcionesMontosLinea opciones;
        opciones.excluirIdComprobante = excluir;
        return montosFiscalesLineaScoped(union_, fila.idPago(), g, opciones);
    }
    return montosFiscalesParaFila(union_, fila, gastosSeleccionados(), m_pagos, excluir);
}

// Falls back when the fiscal figures hold no paid amount: to the whole payment if the expense is
// aggregated by payment, otherwise to what the receipt lists show for this expense alone.
Decimal NuevoComprobanteSheetState::pagadoFiscalReferencia(const GastoPendiente &g) const
{
    if (const Decimal pagado = montosFiscalesReferencia(g).pagado; montoCuenta(pagado))
        return pagado;
    if (const auto p = nuevo_comprobante_ids::pagoDeFila(g); p && gastoUsaAgregacionFiscalPorPagoEnPagos(g, m_pagos))
        return pagadoTotalOperacionPago(*p);
    return pagadoVistaSheetParaGasto(g);
}

Decimal NuevoComprobanteSheetState::rendidoFiscalReferencia(const GastoPendiente &g) const
{
    return montosFiscalesReferencia(g).rendido;
}

// The callback gives the amount of one expense; sumaFiscalDedupeGastos receives the selection and
// the payments to decide which amounts enter the sum. Rounding comes after the sum.
Decimal NuevoComprobanteSheetState::sumaFiscalDedupeSeleccion(
    const std::function<Decimal(const GastoPendiente &)> &monto) const
{
    return sumaFiscalDedupeGastos(gastosSeleccionados(), m_pagos, monto).roundedToCents();
}

// For-all operations must yield the payment total once, so their three sources are tried before
// the sum over expenses, which is the path for ordinary selections and the last resort for the
// others.
Decimal NuevoComprobanteSheetState::pagadoSeleccionado() const
{
    if (const auto ancla = montoPagoParaTodosAncla(); ancla && montoCuenta(*ancla))
        return *ancla;
    const std::optional<Pago> pagoAncla = pagoAnclaOperacion();
    if (pagoMetaEsParaTodos(pagoAncla) && montoCuenta(pagoAncla->monto))
        return pagoAncla->monto.roundedToCents();
    if (operacionFiscalEsParaTodos()) {
        if (const auto id = idPagoAnclaOperacion(); nuevo_comprobante_ids::positivo(id)) {
            if (const Decimal total = pagadoTotalOperacionPago(*id); montoCuenta(total))
                return total;
        }
    }
    return sumaFiscalDedupeSeleccion([this](const GastoPendiente &g) { return pagadoFiscalReferencia(g); });
}

// Walks both receipt lists as one and counts a receipt id once, using the first copy found.
// Receipts without an id are skipped, since they could not be told apart from their copies.
Decimal NuevoComprobanteSheetState::rendidoFiscalOtrosSinBorradorEnEdicion(qint64 idGasto) const
{
    QSet<qint64> vistos;
    Decimal total;
    for (const QJsonObject &c : m_entrada.comprobantes + m_comprobantesExistentes) {
        const std::optional<qint64> id = comprobantes_listado::idComprobanteDesdeMap(c);
        if (!id || vistos.contains(*id))
            continue;
        vistos.insert(*id);
        // The draft's stored amount is left out because the sheet holds its current one; counting
        // it would lower what this same draft may still justify.
        if (id == m_entrada.comprobanteBorradorId)
            continue;
        total += fiscalAtribuibleComprobanteAGastoCanonico(c, idGasto);
    }
    return total.roundedToCents();
}

// Paid minus what the other receipts justify, as calcPorRendir computes it. Exempt expenses owe
// nothing, whatever was paid.
Decimal NuevoComprobanteSheetState::porRendirGasto(const GastoPendiente &g) const
{
    if (exentoDeRendir(g))
        return {};
    return GastoPendiente::calcPorRendir(pagadoEfectivoGastoParaCuadre(g), rendidoFiscalOtrosSinBorradorEnEdicion(g.idGasto));
}

// Without any applied amount the answer is false, even if the row says it is paid. After that, one
// sign is enough: paid status, no net balance left, a draft amount that covers the pending sum, or
// a draft payment id.
bool NuevoComprobanteSheetState::gastoSinMasPagosPorAplicar(const GastoPendiente &g) const
{
    const Decimal a = std::max(pagadoEfectivoGastoParaCuadre(g), g.montoAplicadoTesoreria());
    if (!montoCuenta(a))
        return false;
    if (g.estadoPagoTesoreriaPagado() || !montoCuenta(g.saldoPorPagarNeto()))
        return true;
    // One cent of slack: with 100.00 pending, 99.99 applied is enough.
    if (montoCuenta(g.montoEnBorrador) && a >= g.pendiente - kCentimo)
        return true;
    return nuevo_comprobante_ids::positivo(g.idPagoBorrador);
}

// The effective amount of the line goes in together with the withholding, subtotal and total of
// the whole receipt, so changing any of these can change the result for a line whose own text
// stayed the same.
Decimal NuevoComprobanteSheetState::importeBrutoLineaParaRendicionFiscal(int indice) const
{
    if (indice < 0 || indice >= m_detalle.size())
        return {};
    return importeRendicionFiscalLinea(m_aplicaRetencionRh, m_tipo, importeItemEfectivoLinea(indice).roundedToCents(),
                                       retencionRhCalculada(), subtotalCalculado(), totalComprobante());
}

// Lines without a usable amount are dropped, so positions here need not match those in m_detalle,
// and callers must compare sizes before pairing.
QList<Decimal> NuevoComprobanteSheetState::importesBrutosLineasDetalle() const
{
    QList<Decimal> out;
    for (int i = 0; i < m_detalle.size(); ++i) {
        if (const Decimal m = importeBrutoLineaParaRendicionFiscal(i).roundedToCents(); montoCuenta(m))
            out.append(m);
    }
    return out;
}

// A line that names the expense wins. Otherwise a line is inferred, and that needs at least two
// selected expenses and as many lines as expenses.
std::optional<int> NuevoComprobanteSheetState::indiceLineaDetalleParaGasto(qint64 idGasto) const
{
    for (int i = 0; i < m_detalle.size(); ++i) {
        if (m_detalle[i].idGasto == idGasto)
            return i;
    }
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (sel.size() < 2 || m_detalle.size() != sel.size())
        return std::nullopt;
    QList<Decimal> pagados;
    for (const GastoPendiente &g : sel)
        pagados.append(pagadoEfectivoGastoParaCuadre(g));
    QList<Decimal> lineas;
    for (int i = 0; i < m_detalle.size(); ++i)
        lineas.append(importeBrutoLineaParaRendicionFiscal(i));
    const auto posicion = std::find_if(sel.cbegin(), sel.cend(), [&](const GastoPendiente &g) { return g.idGasto == idGasto; });
    if (std::all_of(pagados.cbegin(), pagados.cend(), montoCuenta)) {
        // Pair by rank: the k-th largest payment gets the k-th largest line.
        if (posicion == sel.cend())
            return std::nullopt;
        const QList<int> ordenGastos = ordenDescendenteEstable(pagados);
        const QList<int> ordenLineas = ordenDescendenteEstable(lineas);
        const int k = ordenGastos.indexOf(int(posicion - sel.cbegin()));
        return ordenLineas[k];
    }
    if (posicion == sel.cend() || lineas.isEmpty())
        return std::nullopt;
    // Some expense has no paid amount, so ranks would mean little and the line closest in amount
    // is taken. The strict comparison below keeps the earlier line on a tie.
    const Decimal c = pagados[int(posicion - sel.cbegin())];
    int mejor = 0;
    for (int i = 1; i < lineas.size(); ++i) {
        if ((lineas[i] - c).abs() < (lineas[mejor] - c).abs())
            mejor = i;
    }
    return mejor;
}

// Adds the lines that name the expense; if there are none it takes the inferred line. A single
// selected expense may also claim the lines that name no expense.
Decimal NuevoComprobanteSheetState::sumaImporteLineasDetalleParaGasto(qint64 idGasto) const
{
    Decimal propias;
    bool hay = false;
    for (int i = 0; i < m_detalle.size(); ++i) {
        if (m_detalle[i].idGasto == idGasto) {
            propias += importeBrutoLineaParaRendicionFiscal(i);
            hay = true;
        }
    }
    if (hay)
        return propias.roundedToCents();
    if (const auto i = indiceLineaDetalleParaGasto(idGasto))
        return importeBrutoLineaParaRendicionFiscal(*i);
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (sel.size() == 1 && sel.first().idGasto == idGasto) {
        Decimal libres;
        for (int i = 0; i < m_detalle.size(); ++i) {
            if (!m_detalle[i].idGasto)
                libres += importeBrutoLineaParaRendicionFiscal(i);
        }
        return libres.roundedToCents();
    }
    return {};
}

// Compares amounts regardless of order, by sorting both lists and allowing ten cents per pair.
// {10.00, 20.05} matches {20.00, 10.00}, while two empty lists do not match.
bool NuevoComprobanteSheetState::multisetMontosCoincideCentavos(const QList<Decimal> &a, const QList<Decimal> &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    const auto centimos = [](const QList<Decimal> &montos) {
        QList<Decimal> out;
        for (Decimal m : montos)
            out.append(m.roundedToCents());
        std::sort(out.begin(), out.end());
        return out;
    };
    const QList<Decimal> ca = centimos(a);
    const QList<Decimal> cb = centimos(b);
    for (int i = 0; i < ca.size(); ++i) {
        if ((ca[i] - cb[i]).abs() > kDiezCentimos)
            return false;
    }
    return true;
}

// Needs as many usable lines as selected expenses, with the lines and the payments each within ten
// cents of the receipt total.
bool NuevoComprobanteSheetState::cuadreMultiGastoLineasConPagos() const
{
    const QList<GastoPendiente> sel = gastosSeleccionados();
    const Decimal total = totalComprobante();
    if (sel.size() < 2 || !montoCuenta(total) || m_detalle.size() != sel.size())
        return false;
    const QList<Decimal> lineas = importesBrutosLineasDetalle();
    if (lineas.isEmpty() || lineas.size() != sel.size())
        return false;
    const Decimal sumaLineas = sumaACentimos(lineas);
    if ((sumaLineas - total).abs() > kDiezCentimos)
        return false;
    QList<Decimal> pagados;
    for (const GastoPendiente &g : sel)
        pagados.append(pagadoEfectivoGastoParaCuadre(g).roundedToCents());
    // The payments cannot be compared if one is missing, so the answer rests on the lines against
    // the total.
    if (!std::all_of(pagados.cbegin(), pagados.cend(), montoCuenta))
        return cuadraCorrectamente();
    const Decimal sumaPagados = sumaACentimos(pagados);
    if ((sumaPagados - total).abs() > kDiezCentimos)
        return false;
    // Both sums may be ten cents off in opposite directions. For a total of 100.00, lines of 49.95
    // twice and payments of 50.05 twice differ by 0.20; this test fails, but the pairs differ by
    // 0.10 and the next one accepts them.
    if ((sumaPagados - sumaLineas).abs() <= kQuinceCentimos)
        return true;
    return multisetMontosCoincideCentavos(pagados, lineas);
}

// The lines must first agree with the receipt total. Ordinary selections are then checked expense
// by expense, while for-all payments and free groupings are checked as one amount.
bool NuevoComprobanteSheetState::desgloseReconciliableConTotalPago() const
{
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (!cuadraCorrectamente() || sel.isEmpty())
        return false;
    const Decimal justifica = totalParaCuadrePago();
    if (!operacionFiscalEsParaTodos() && !anclaGrupoAgrupacionLibre()) {
        if (cuadreMultiGastoLineasConPagos())
            return true;
        if ((pagadoSeleccionado() - justifica).abs() > kDiezCentimos)
            return false;
        Decimal lineas;
        Decimal porRendir;
        for (const GastoPendiente &g : sel) {
            if (exentoDeRendir(g))
                continue;
            const Decimal s = sumaImporteLineasDetalleParaGasto(g.idGasto);
            // An expense that still has to be justified needs a line amount of at least one cent;
            // one without it fails the whole breakdown, however well the sums agree.
            if (s < kCentimo)
                return false;
            lineas += s;
            porRendir += porRendirGasto(g);
        }
        // The lines may fall up to 50 cents short of what is still to justify.
        return lineas.roundedToCents() + kCincuentaCentimos >= porRendir.roundedToCents();
    }
    const std::optional<Decimal> ancla = montoPagoParaTodosAncla();
    const Decimal v = ancla && montoCuenta(*ancla) ? *ancla : pagadoSeleccionado();
    if ((v - justifica).abs() > kDiezCentimos)
        return false;
    const Decimal rendido = sumaFiscalDedupeSeleccion([this](const GastoPendiente &g) { return rendidoFiscalReferencia(g); });
    // Held at zero when other receipts justify more than was paid. With 100.00 paid and 99.60
    // justified, 0.40 remains and passes as rounding.
    const Decimal g = std::max(Decimal{}, v - rendido).roundedToCents();
    if (g <= kCincuentaCentimos)
        return true;
    return justifica.roundedToCents() + kCincuentaCentimos >= g;
}
