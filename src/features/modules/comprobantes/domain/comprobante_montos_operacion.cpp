/*
 * Sets what was paid for an expense row against what vouchers justify, and decides which vouchers
 * count towards it. montosFiscalesLineaScoped answers for one application line,
 * montosFiscalesParaFila for a row that may stand for a whole payment or a free group; both return
 * a paid and a justified amount, from which porRendir takes the pending rest. The paid side tries
 * its sources in turn, passing over amounts up to 0.01. The justified side is summed by
 * sumarComprobantes, with a test of which vouchers belong. Nothing is stored between calls.
 */
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"

#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <algorithm>

namespace {

const Decimal kCentimoMontos = Decimal::fromUnits(100);

bool positivoMontos(const std::optional<qint64> &n)
{
    return n && *n > 0;
}

std::optional<qint64> enteroMontos(const QJsonObject &o, const char *key)
{
    return comprobante_json::entero(o.value(QLatin1String(key)));
}

// A line's paid amount: applied in the payment, else paid, each above 0.01.
Decimal pagadoComoLinea(const GastoPendiente &g)
{
    // Exactly 0.01 counts as no amount, so an applied amount that small gives way to pagado.
    if (g.montoAplicadoEnPago && *g.montoAplicadoEnPago > kCentimoMontos)
        return g.montoAplicadoEnPago->roundedToCents();
    if (g.pagado > kCentimoMontos)
        return g.pagado.roundedToCents();
    return Decimal();
}

bool compraConSustento(const QJsonObject &c)
{
    const QJsonValue sentido = c.value(QStringLiteral("sentido"));
    // A voucher that does not state its sentido counts as a purchase.
    const bool compra = sentido.isUndefined() || sentido.isNull()
        || comprobante_json::texto(sentido).trimmed().toLower() == QLatin1String("compra");
    return compra && comprobanteBorradorTieneSustentoFiscal(c);
}

QSet<qint64> gastosDe(const QJsonObject &c)
{
    // As a set, so that order and repeats in the voucher's list do not affect the comparison with
    // a plan.
    const QList<qint64> ids = idsGastoListaDesdeComprobanteRowCanonico(c);
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

// Walks the vouchers once each by id, leaving out the excluded one.
Decimal sumarComprobantes(const QList<QJsonObject> &comprobantes, std::optional<qint64> excluir,
                          const std::function<Decimal(const QJsonObject &)> &aporte)
{
    QSet<qint64> vistos;
    Decimal suma;
    for (const QJsonObject &c : comprobantes) {
        // Only a voucher with a readable id can be recognised as repeated or excluded; those
        // without one are all added.
        if (const std::optional<qint64> id = enteroMontos(c, "id_comprobante")) {
            if (vistos.contains(*id))
                continue;
            vistos.insert(*id);
            if (excluir && *id == *excluir)
                continue;
        }
        suma += aporte(c);
    }
    return suma.roundedToCents();
}

Decimal montoParaTodos(const FilaRendicionFiscal &fila, const QList<GastoPendiente> &gastos, const QList<Pago> &pagos)
{
    const std::optional<qint64> idPago = fila.idPago();
    if (!positivoMontos(idPago))
        return Decimal();
    // The payment's own amount wins. Its rows, and after them its snapshot, are summed only when
    // that amount is 0.01 or less or the payment is not in the list.
    for (const Pago &p : pagos)
        if (p.idPago == *idPago && p.monto > kCentimoMontos)
            return roundMonedaFiscal(p.monto);
    Decimal suma;
    QSet<QString> claves;
    for (const GastoPendiente &g : gastos) {
        if (idPagoReferenciaDeGasto(g) != idPago || !g.requiereComprobante)
            continue;
        // Rows that repeat one application count once, and the prefixes keep application 5 and
        // expense 5 from sharing a key.
        const QString clave = positivoMontos(g.idAplicacionPago) ? QStringLiteral("ap:%1").arg(*g.idAplicacionPago)
                                                           : QStringLiteral("g:%1").arg(g.idGasto);
        if (claves.contains(clave))
            continue;
        claves.insert(clave);
        suma += pagadoComoLinea(g);
    }
    // The rows gave no usable amount. The reset makes a leftover of 0.01 end as 0 when the
    // snapshot gives nothing either.
    if (suma <= kCentimoMontos) {
        suma = Decimal();
        for (const Pago &p : pagos) {
            if (p.idPago != *idPago)
                continue;
            const std::optional<QList<QJsonObject>> entradas = snapshotAplicacionesDePago(p);
            if (!entradas)
                return Decimal();
            Decimal delPago;
            for (const QJsonObject &e : *entradas)
                if (const Decimal m = comprobante_json::montoEntradaAplicacion(e); m > kCentimoMontos)
                    delPago += m;
            if (delPago > kCentimoMontos) {
                suma = delPago;
                break;
            }
        }
    }
    return roundMonedaFiscal(suma);
}

Decimal montoGrupoLibre(const FilaRendicionFiscal &fila, const QList<GastoPendiente> &gastos, const QList<Pago> &pagos)
{
    const std::optional<qint64> idPago = fila.idPago();
    std::optional<GastoPendiente> propia = gastoPendientePreferidoEnLista(gastos, fila.idGasto(), idPago);
    // Without a preferred row, the first listed member of the group under the same payment speaks
    // for it.
    if (!propia)
        for (const GastoPendiente &g : gastos)
            if (fila.idsGasto().contains(g.idGasto) && idPagoReferenciaDeGasto(g) == idPago) {
                propia = g;
                break;
            }
    if (propia && gastoEsFilaGrupoAgrupacionLibre(*propia))
        return pagadoFiscalGrupoAgrupacionLibre(*propia, pagos);
    if (!positivoMontos(idPago) || fila.idsGasto().isEmpty())
        return Decimal();
    for (const Pago &p : pagos) {
        if (p.idPago != *idPago)
            continue;
        const std::optional<QList<QJsonObject>> entradas = snapshotAplicacionesDePago(p);
        if (!entradas)
            return Decimal();
        Decimal suma;
        // Each expense of the plan takes only its first entry in the snapshot, even when that
        // amount is too small to add, so a repeated entry is not counted twice. With plan {1, 2}
        // and entries of 30 for 1, 20 for 2 and 30 for 1 again, the sum is 50.
        for (const qint64 id : fila.idsGasto())
            for (const QJsonObject &e : *entradas)
                if (comprobante_json::idGastoEntradaAplicacion(e) == id) {
                    if (const Decimal m = comprobante_json::montoEntradaAplicacion(e); m > kCentimoMontos)
                        suma += m;
                    break;
                }
        if (suma > kCentimoMontos)
            return roundMonedaFiscal(suma);
        // The payment's whole amount stands in only when the group's entries add up to 0.01 or
        // less.
        if (p.monto > kCentimoMontos)
            return roundMonedaFiscal(p.monto);
    }
    return Decimal();
}

} // namespace

Decimal MontosFiscalesOperacion::porRendir() const
{
    // Counted in whole cents, 100 units each. A difference of one cent or less, negatives
    // included, leaves nothing pending: 118.00 paid and 117.99 justified give 0, while 117.98
    // gives 0.02.
    const std::int64_t pagadoCentimos = pagado.roundedToCents().units() / 100;
    const std::int64_t rendidoCentimos = rendido.roundedToCents().units() / 100;
    const std::int64_t diferencia = pagadoCentimos - rendidoCentimos;
    if (diferencia <= 1)
        return Decimal();
    return Decimal::fromUnits(diferencia * 100);
}

MontosFiscalesOperacion montosFiscalesLineaScoped(const QList<QJsonObject> &comprobantes, std::optional<qint64> idPago,
                                                  const GastoPendiente &gasto, const OpcionesMontosLinea &opciones)
{
    if (!idPago)
        idPago = idPagoReferenciaDeGasto(gasto);

    Decimal pagado;
    // The override comes first, then the line's own amounts, then the lookup over the whole list,
    // then each payment with this id. opciones.pagos may be null, in which case the search ends
    // with the line's amounts.
    if (opciones.pagadoOverride && *opciones.pagadoOverride > kCentimoMontos) {
        pagado = opciones.pagadoOverride->roundedToCents();
    } else {
        pagado = pagadoComoLinea(gasto);
        if (pagado <= kCentimoMontos && opciones.pagos && !opciones.pagos->isEmpty()) {
            const Decimal paraTodos = montoAplicadoEnPagoDesdePagosListCanonico(*opciones.pagos, gasto.idGasto, idPago);
            if (paraTodos > kCentimoMontos)
                pagado = paraTodos.roundedToCents();
        }
        if (pagado <= kCentimoMontos && positivoMontos(idPago) && opciones.pagos) {
            for (const Pago &p : *opciones.pagos) {
                if (p.idPago != *idPago)
                    continue;
                if (const Decimal m = montoAplicadoGastoEnPago(gasto.idGasto, gasto.montoAplicadoEnPago, p); m > kCentimoMontos) {
                    pagado = m.roundedToCents();
                    break;
                }
            }
        }
    }

    const Decimal rendido = sumarComprobantes(comprobantes, opciones.excluirIdComprobante, [&](const QJsonObject &c) {
        if (!comprobanteLigaLineaAplicacionCanonico(c, gasto.idAplicacionPago, gasto.idGasto, idPago))
            return Decimal();
        const Decimal atribuible = fiscalAtribuibleComprobanteAGastoCanonico(c, gasto.idGasto);
        if (atribuible > kCentimoMontos)
            return atribuible;
        // The full declared total replaces a missing attribution only when the voucher names at
        // most one expense. With several, it would credit this expense with the amounts of the
        // others.
        return idsGastoListaDesdeComprobanteRowCanonico(c).size() <= 1 ? totalFiscalDeclaradoEnComprobanteCanonico(c)
                                                                       : atribuible;
    });
    return {pagado, rendido};
}

MontosFiscalesOperacion montosFiscalesParaFila(const QList<QJsonObject> &comprobantes, const FilaRendicionFiscal &fila,
                                               const QList<GastoPendiente> &gastos, const QList<Pago> &pagos,
                                               std::optional<qint64> excluirIdComprobante)
{
    // Rows that stand for a payment or a group take each voucher's full total, to match a paid
    // side that is also the whole amount. Other rows ask first for the share of their own expense.
    const bool porPago = fila.agrupada() || fila.modo() == ComprobanteFiscalFlowMode::paraTodos;
    Decimal pagado;
    // Grouping is tested before the mode both here and in cpePerteneceAFila. The two must keep the
    // same order, or the paid and justified amounts would cover different sets of expenses.
    if (fila.agrupada()) {
        pagado = montoGrupoLibre(fila, gastos, pagos);
    } else if (fila.modo() == ComprobanteFiscalFlowMode::paraTodos) {
        pagado = montoParaTodos(fila, gastos, pagos);
    } else if (const std::optional<GastoPendiente> g =
                   gastoPendientePreferidoEnLista(gastos, fila.idGasto(), fila.idPago(), fila.idAplicacion())) {
        pagado = pagadoComoLinea(*g);
    }
    const Decimal rendido = sumarComprobantes(comprobantes, excluirIdComprobante, [&](const QJsonObject &c) {
        if (!cpePerteneceAFila(c, fila))
            return Decimal();
        if (porPago)
            return totalFiscalDeclaradoEnComprobanteCanonico(c);
        const Decimal atribuible = fiscalAtribuibleComprobanteAGastoCanonico(c, fila.idGasto());
        return atribuible > kCentimoMontos ? atribuible : totalFiscalDeclaradoEnComprobanteCanonico(c);
    });
    return {pagado, rendido};
}

bool cpePerteneceAFila(const QJsonObject &comprobante, const FilaRendicionFiscal &fila)
{
    if (!compraConSustento(comprobante))
        return false;
    const std::optional<qint64> idPago = fila.idPago();
    if (fila.agrupada()) {
        const QSet<qint64> plan(fila.idsGasto().cbegin(), fila.idsGasto().cend());
        return positivoMontos(idPago) && cpeLigaPlanAgrupacionLibreExacto(comprobante, *idPago, plan);
    }
    if (fila.modo() == ComprobanteFiscalFlowMode::paraTodos)
        return positivoMontos(idPago) && enteroMontos(comprobante, "id_pago") == idPago;
    return comprobanteLigaLineaAplicacionCanonico(comprobante, fila.idAplicacion(), fila.idGasto(), idPago);
}

// Adds partial drafts to the vouchers that belong to the row. They are visible but not summed, as
// montosFiscalesParaFila asks cpePerteneceAFila: a draft for {1} under plan {1, 2} leaves the
// justified amount unchanged.
bool cpeVisibleEnFilaAgrupacionLibre(const QJsonObject &comprobante, const FilaRendicionFiscal &fila)
{
    if (cpePerteneceAFila(comprobante, fila))
        return true;
    const QSet<qint64> plan(fila.idsGasto().cbegin(), fila.idsGasto().cend());
    return fila.agrupada() && positivoMontos(fila.idPago()) && compraConSustento(comprobante)
        && cpeEsBorradorParcialDePlanAgrupacionLibre(comprobante, *fila.idPago(), plan);
}

bool cpeLigaPlanAgrupacionLibreExacto(const QJsonObject &comprobante, qint64 idPago, const QSet<qint64> &plan)
{
    if (idPago <= 0 || plan.isEmpty())
        return false;
    // An absent or unreadable id_pago is none, which equals no payment.
    return enteroMontos(comprobante, "id_pago") == idPago && gastosDe(comprobante) == plan;
}

bool cpeEsBorradorParcialDePlanAgrupacionLibre(const QJsonObject &comprobante, qint64 idPago, const QSet<qint64> &plan)
{
    if (idPago <= 0 || plan.isEmpty())
        return false;
    if (comprobante_json::texto(comprobante.value(QStringLiteral("estado"))).trimmed().toLower() != QLatin1String("borrador"))
        return false;
    if (enteroMontos(comprobante, "id_pago") != idPago)
        return false;
    const QSet<qint64> ids = gastosDe(comprobante);
    // A strict, non-empty subset: for plan {1, 2, 3}, a draft with {1, 2} passes, while {1, 4},
    // the full plan and a draft without expenses do not.
    return !ids.isEmpty() && ids != plan && plan.contains(ids);
}

bool cpeAsignableAPlanAgrupacionLibre(const QJsonObject &comprobante, qint64 idPago, const QSet<qint64> &plan)
{
    return cpeLigaPlanAgrupacionLibreExacto(comprobante, idPago, plan)
        || cpeEsBorradorParcialDePlanAgrupacionLibre(comprobante, idPago, plan);
}

std::optional<QJsonObject> mejorCpeAsignablePlanAgrupacionLibre(const QList<QJsonObject> &comprobantes, qint64 idPago,
                                                                const QSet<qint64> &plan,
                                                                const std::function<int(const QJsonObject &)> &rango)
{
    // Keeps the voucher with the lowest rango among those that pass; on a tie the earlier one in
    // the list stays, because the comparison is strict. The starting value of mejorRango has no
    // effect, as the first match is taken whatever its rank.
    const auto mejor = [&](const auto &pasa) -> std::optional<QJsonObject> {
        std::optional<QJsonObject> elegido;
        int mejorRango = 0;
        for (const QJsonObject &c : comprobantes) {
            if (!pasa(c))
                continue;
            const int r = rango(c);
            if (!elegido || r < mejorRango) {
                elegido = c;
                mejorRango = r;
            }
        }
        return elegido;
    };
    // An exact match wins over a partial draft whatever their ranks; drafts are tried only when no
    // voucher covers the whole plan.
    if (auto exacto = mejor([&](const QJsonObject &c) { return cpeLigaPlanAgrupacionLibreExacto(c, idPago, plan); }))
        return exacto;
    return mejor([&](const QJsonObject &c) { return cpeEsBorradorParcialDePlanAgrupacionLibre(c, idPago, plan); });
}

FilaRendicionFiscal filaRendicionDesdeGasto(const GastoPendiente &gasto, const QList<Pago> &pagos)
{
    const std::optional<qint64> idPago = idPagoReferenciaDeGasto(gasto);
    std::optional<QString> modo = gasto.pagoComprobanteModo;
    // The row's own mode comes first, and the payment's meta_json is consulted only when the row
    // has none. The search stops at the first payment with the id, even if that one states no
    // mode, and comprobanteFiscalFlowModeFromRaw then receives none.
    if (!modo && positivoMontos(idPago))
        for (const Pago &p : pagos)
            if (p.idPago == *idPago) {
                if (p.metaJson)
                    if (const QJsonValue v = p.metaJson->value(QStringLiteral("comprobante_modo")); !v.isUndefined() && !v.isNull())
                        modo = comprobante_json::texto(v);
                break;
            }
    return FilaRendicionFiscal::fromResolved(gasto, idPago, comprobanteFiscalFlowModeFromRaw(modo));
}
