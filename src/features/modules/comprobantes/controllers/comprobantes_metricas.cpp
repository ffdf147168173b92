/*
 * Works out what a listing row shows as paid, justified and still to justify, then adds those
 * figures into group totals and the summary texts. A row is read as either an expense or a
 * voucher, and a voucher is traced back to the payment or expense behind it where one can be
 * found. The three row amounts are computed together and kept in a memo that the small accessors
 * read. Totals walk the rows with a set of dedupe keys, so paid money shared by several rows is
 * added once.
 */
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QJsonDocument>

namespace cj = comprobante_json;

namespace metricas_detalle {

// Comparisons with this are strict, so an amount of exactly 0.01 still counts as nothing and the
// next source is tried.
const Decimal kCentavo = Decimal::fromUnits(100);   // 0.01
// A balance must exceed half a cent to be added, which keeps rounding residue, zero and negative
// balances out of the totals.
const Decimal kMedioCentavo = Decimal::fromUnits(50); // 0.005
const QString kPen = QStringLiteral("PEN");

// A blank currency counts as PEN and the rest is trimmed and uppercased, so " usd " and "USD" land
// in the same total. The PEN filters further down compare with this result, not with the raw
// field.
QString monedaNormalizadaMetrica(const QString &moneda)
{
    const QString m = moneda.trimmed().toUpper();
    return m.isEmpty() ? kPen : m;
}

bool esBorradorMetrica(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower() == QLatin1String("borrador");
}

QString claveUnicaComprobanteMetrica(const QJsonObject &c)
{
    return comprobantes_listado::claveUnicaListadoComprobante(c);
}

// The first amount of a currency creates its entry, because QHash inserts a default Decimal for an
// absent key.
void sumarMetrica(QHash<QString, Decimal> &mapa, const QString &moneda, Decimal monto)
{
    mapa[moneda] += monto;
}

} // namespace metricas_detalle

using namespace metricas_detalle;

QString ComprobantesListadoModel::monedaFila(const ComprobantesListadoItem &item)
{
    if (const GastoPendiente *g = item.gasto())
        return monedaNormalizadaMetrica(g->moneda);
    return monedaNormalizadaMetrica(cj::texto(item.comprobante()->value(QStringLiteral("moneda"))));
}

// Rows with the same key share the same paid money. A voucher takes the key of its linked expense,
// or else of the first expense it names, so it collides on purpose with that expense's own row.
// With neither at hand it is keyed by itself, under a "comp:" prefix.
QString ComprobantesListadoModel::claveDedupeFila(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return claveDedupeSumaFiscalComprobantes(*g, m_pagos);
    const QJsonObject &c = *item.comprobante();
    std::optional<GastoPendiente> e = gastoVinculadoPorComprobante(c);
    if (!e)
        if (const auto id = primerIdGastoDesdeComprobanteCanonico(c))
            e = gastoPendienteLocalParaId(*id);
    if (e)
        return claveDedupeSumaFiscalComprobantes(*e, m_pagos);
    return QStringLiteral("comp:") + claveUnicaComprobanteMetrica(c);
}

// Sources are tried from the widest to the narrowest: the free-grouping group, then the payment
// justified as a whole, then the expense alone. Swapping them would show a part where the row
// stands for the whole.
Decimal ComprobantesListadoModel::pagadoFiscalTablaParaGasto(const GastoPendiente &gasto) const
{
    // The anchor can only come from a free-grouping payment: those are kept
    // apart per load, so no row reads every payment's meta again.
    std::optional<GastoPendiente> ancla;
    // A row that already represents a group is its own anchor; another expense has to find one
    // among the payments.
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        ancla = gasto;
    else
        ancla = anclaGrupoAgrupacionLibreDesdePagos(gasto, m_pagosAgrupacionLibre);
    const Decimal grupo = ancla ? pagadoFiscalGrupoAgrupacionLibre(*ancla, m_pagos) : Decimal();
    if (grupo > kCentavo)
        return grupo;
    // The payment the line was tied to for its vouchers wins over the one derived from the
    // expense.
    const std::optional<qint64> p =
        gasto.idPagoReferenciaComprobantes ? gasto.idPagoReferenciaComprobantes : idPagoOperacionDeGasto(gasto);
    // A payment justified as a whole is paid as a whole on each of its lines.
    if (usaAgregacionFiscalPorPago(gasto) && p.value_or(0) > 0)
        return pagadoFiscalPago(*p);
    return pagadoRendicionFiscalParaGasto(gasto);
}

// The operation lookup comes before the voucher's own link, and an empty result means that neither
// found an expense. Callers then fall back on what the voucher itself carries.
std::optional<GastoPendiente> ComprobantesListadoModel::gastoDetrasDeFila(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return *g;
    if (auto e = gastoOperacionDesdeItemListado(item))
        return e;
    return gastoVinculadoPorComprobante(*item.comprobante());
}

// Paid amount of a row, unrounded. A voucher goes through the whole payment, the expense behind
// it, the first expense id it names and finally its stored snapshot; the first source that exists
// decides, even when its amount is zero.
Decimal ComprobantesListadoModel::pagadoFila(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return pagadoFiscalTablaParaGasto(*g);
    const QJsonObject &c = *item.comprobante();
    if (const auto p = idPagoModoParaTodosEstrictoDesdeItem(item))
        return pagadoFiscalPago(*p);
    // In the Rendido table the anchor expense goes first, so the paid figure and the justified one
    // come from the same expense.
    if (estadoKpi == 3)
        if (const auto ancla = gastoAnclaTablaRendidos(item))
            return pagadoFiscalTablaParaGasto(*ancla);
    if (const auto e = gastoDetrasDeFila(item))
        return pagadoFiscalTablaParaGasto(*e);
    // An id without an expense behind it can still be priced from treasury.
    if (const auto id = primerIdGastoDesdeComprobanteCanonico(c))
        return pagadoTesoreriaParaIdGasto(*id);
    // Last resort: the applied amounts stored in the voucher add up, so entries of 30 and 20 give
    // 50. Without a stored list the result stays zero.
    Decimal snapshot;
    if (const auto lista = gastosRendicionSnapshotList(c))
        for (const QJsonObject &e : cj::mapas(*lista))
            snapshot += montoAplicadoDesdeSnapshotMapCanonico(e);
    return snapshot;
}

// Computes the three amounts once per key and returns a reference into the memo. A later insertion
// can move the hash entries, so callers should copy the field they need at once, as the accessors
// below do.
const ComprobantesListadoModel::MontosFila &ComprobantesListadoModel::montosFila(const ComprobantesListadoItem &item) const
{
    // A voucher row is its voucher; the Rendido table reads a voucher's amounts through its anchor.
    QString clave;
    // The prefix keeps the kinds apart: voucher 5 is "r5" in state 3 and "c5" elsewhere, because
    // its amounts are derived differently there.
    if (const GastoPendiente *g = item.gasto())
        clave = QLatin1Char('g') + claveMontosLinea(*g);
    else if (const std::optional<qint64> id = cj::entero(item.comprobante()->value(QStringLiteral("id_comprobante"))))
        clave = QLatin1Char(estadoKpi == 3 ? 'r' : 'c') + QString::number(*id);
    // A row without a key skips the lookup, so the shared scratch entry is overwritten and not
    // read back for another row.
    if (!clave.isEmpty())
        if (const auto it = m_memoMontosFila.constFind(clave); it != m_memoMontosFila.cend())
            return *it;
    // The order matters: the justified amount is squared against the paid one, and the balance
    // takes both.
    MontosFila m;
    m.pagadoTabla = pagadoTablaFilaCalculado(item);
    m.rendidoCapado = rendidoCapadoFilaCalculado(item, m.pagadoTabla);
    m.saldo = saldoPorRendirFilaCalculado(item, m.pagadoTabla, m.rendidoCapado);
    // Rows without an id are rare: they share one scratch entry.
    return *m_memoMontosFila.insert(clave.isEmpty() ? QStringLiteral("-") : clave, m);
}

Decimal ComprobantesListadoModel::pagadoTablaFila(const ComprobantesListadoItem &item) const
{
    return montosFila(item).pagadoTabla;
}

Decimal ComprobantesListadoModel::rendidoCapadoFila(const ComprobantesListadoItem &item) const
{
    return montosFila(item).rendidoCapado;
}

Decimal ComprobantesListadoModel::saldoPorRendirFila(const ComprobantesListadoItem &item) const
{
    return montosFila(item).saldo;
}

// Rounded to two decimals here, so the justified amount and the balance start from the figure the
// table shows.
Decimal ComprobantesListadoModel::pagadoTablaFilaCalculado(const ComprobantesListadoItem &item) const
{
    return montosComprometidoPagadoTablaItem(item).second.rounded(2);
}

// Finds the justified amount by kind of row and state, then squares it with the paid amount in the
// last call. The paid amount must therefore be computed first and passed in.
Decimal ComprobantesListadoModel::rendidoCapadoFilaCalculado(const ComprobantesListadoItem &item, Decimal pagado) const
{
    Decimal rendido;
    if (const GastoPendiente *g = item.gasto()) {
        // A line that needs no voucher, or was closed by exception, counts as justified for what
        // was paid, so it leaves no balance.
        if (g->comprobanteNoAplica() || g->cierreExcepcionRendicionRegistrado())
            rendido = pagadoFiscalTablaParaGasto(*g);
        else
            rendido = rendidoFiscalTablaParaGasto(*g);
    } else {
        const QJsonObject &c = *item.comprobante();
        const Decimal t = totalFiscalDeclaradoEnComprobanteCanonico(c);
        bool resuelto = false;
        // State 3 shows the voucher through the operation it belongs to, so the payment or anchor
        // expense sets the amount and the voucher's own total is just a fallback.
        if (estadoKpi == 3) {
            if (const auto p = idPagoModoParaTodosEstrictoDesdeItem(item)) {
                rendido = montoRendidoFiscalPago(*p);
                resuelto = true;
            } else if (const auto ancla = gastoAnclaTablaRendidos(item)) {
                rendido = rendidoFiscalTablaParaGasto(*ancla);
                resuelto = true;
            } else if (const auto id = primerIdGastoDesdeComprobanteCanonico(c)) {
                // When the expense is loaded its line is used with the application data applied;
                // otherwise the amount is gathered from the loaded vouchers that concern the id.
                if (const auto local = gastoPendienteLocalParaId(*id))
                    rendido = rendidoFiscalTablaParaGasto(gastoConLineaAplicacionFiscal(*local));
                else
                    rendido = comprobantes_listado::montoRendidoFiscalPreferidoParaGasto(m_comprobantes, *id);
                resuelto = true;
            }
        }
        // Outside state 3 a declared total above one cent is the answer, and no expense is looked
        // up.
        if (!resuelto && estadoKpi != 3 && t > kCentavo) {
            rendido = t;
            resuelto = true;
        }
        // Reached in state 3 when no operation was found, and in other states when the declared
        // total is one cent or less. The expense is asked first, then a payment justified as a
        // whole, and the declared total closes the chain.
        if (!resuelto) {
            const std::optional<qint64> p = cj::entero(c.value(QStringLiteral("id_pago")));
            if (const auto e = gastoDetrasDeFila(item))
                rendido = rendidoFiscalTablaParaGasto(*e);
            else if (p && *p > 0 && pagoMetaEsModoParaTodos(pagoDesdeCache(*p)) && montoRendidoFiscalPago(*p) > kCentavo)
                rendido = montoRendidoFiscalPago(*p);
            else
                rendido = t;
        }
    }
    return comprobantes_listado::rendidoFiscalCuadreConPagado(pagado, rendido);
}

// Normally paid minus justified. Lines that expect no voucher break that rule, so they are looked
// for first, over the whole set of expenses the row answers for.
Decimal ComprobantesListadoModel::saldoPorRendirFilaCalculado(const ComprobantesListadoItem &item, Decimal pagado,
                                                               Decimal rendido) const
{
    if (const GastoPendiente *g = item.gasto())
        if (g->comprobanteNoAplica() || g->cierreExcepcionRendicionRegistrado())
            return Decimal();
    const QList<qint64> ids = idsGastoAlcanceSaldoDesdeItem(item);
    if (!ids.isEmpty()) {
        // One closed expense of the scope makes the scope's own balance the answer.
        for (qint64 id : ids) {
            const std::optional<GastoPendiente> local = gastoPendienteLocalParaId(id);
            // An id that is not loaded cannot be tested for closure and does not stop the search.
            if (!local)
                continue;
            const GastoPendiente linea = gastoConLineaAplicacionFiscal(*local);
            // The scope sum leaves closed lines out. With two lines paid 100 and 50 and the first
            // closed, the balance comes from the 50 alone.
            if (linea.comprobanteNoAplica() || linea.cierreExcepcionRendicionRegistrado())
                return saldoPorRendirIdsGasto(ids);
        }
    } else if (item.comprobante()) {
        // No expense id was found for this voucher, so the closure test falls on the expense that
        // the current state would show for it.
        std::optional<GastoPendiente> e = estadoKpi == 3 ? gastoAnclaTablaRendidos(item) : gastoDetrasDeFila(item);
        if (e && (e->comprobanteNoAplica() || e->cierreExcepcionRendicionRegistrado()))
            return Decimal();
    }
    return comprobantes_listado::diffPagadoMenosRendidoCentavos(pagado, rendido);
}

// Adds up rows by currency. Committed and paid are added for the first row of a key, while the
// declared total of each voucher row is added. An expense paid 100 with vouchers of 60 and 40
// gives 100 paid and 100 justified.
ComprobantesListadoModel::TotalesGrupo
ComprobantesListadoModel::totalesGrupoDeduplicados(const QList<ComprobantesListadoItem> &filas) const
{
    TotalesGrupo t;
    QSet<QString> vistas;
    for (const ComprobantesListadoItem &f : filas) {
        const QString moneda = monedaFila(f);
        const QString clave = claveDedupeFila(f);
        // Must be read before the insertion on the next line, which would make each key look
        // already seen.
        const bool nueva = !vistas.contains(clave);
        vistas.insert(clave);
        if (const QJsonObject *c = f.comprobante()) {
            if (nueva) {
                const auto [comprometido, pagado] = montosComprometidoPagadoTablaItem(f);
                sumarMetrica(t.comprometido, moneda, comprometido);
                sumarMetrica(t.pagado, moneda, pagado);
            }
            // Every voucher of a line justifies part of it.
            sumarMetrica(t.rendido, moneda, totalFiscalDeclaradoEnComprobanteCanonico(*c));
        } else if (nueva) {
            sumarMetrica(t.comprometido, moneda, comprometidoVistaTablaParaGasto(*f.gasto()));
            sumarMetrica(t.pagado, moneda, pagadoFiscalTablaParaGasto(*f.gasto()));
            sumarMetrica(t.rendido, moneda, rendidoCapadoFila(f));
        }
    }
    // The set is emptied so that the first row of each key counts again, now for the balance; left
    // filled, it would skip every row.
    vistas.clear();
    for (const ComprobantesListadoItem &f : filas) {
        const QString clave = claveDedupeFila(f);
        if (vistas.contains(clave))
            continue;
        vistas.insert(clave);
        const Decimal s = saldoPorRendirFila(f);
        if (s > kMedioCentavo)
            sumarMetrica(t.porRendir, monedaFila(f), s);
    }
    return t;
}

// The figure follows the table on screen. In state 3, views 2 and 3 read their own listings and
// ignore the rows passed in; the other cases use those rows.
Decimal ComprobantesListadoModel::totalRendidoPenKpi(const QList<ComprobantesListadoItem> &filas) const
{
    Decimal suma;
    if (estadoKpi == 3) {
        const int modo = vistaModo();
        if (modo == 2) {
            QSet<QString> vistas;
            for (const ComprobantesListadoItem &f : listadoDocumentosFiscalesRendidosFiltrado()) {
                if (monedaFila(f) != kPen || !f.comprobante())
                    continue;
                // The same voucher may appear in several rows, and its amount is added for the
                // first one.
                const QString clave = claveUnicaComprobanteMetrica(*f.comprobante());
                if (vistas.contains(clave))
                    continue;
                vistas.insert(clave);
                suma += rendidoCapadoFila(f);
            }
            return suma.rounded(2);
        }
        // Each payment group is totalled on its own, so dedupe keys do not carry over from one
        // group to the next.
        if (modo == 3) {
            for (const auto &grupo : gruposComprobantesFiscalesPorPagoOrdenados())
                suma += totalesGrupoDeduplicados(grupo.second).rendido.value(kPen);
            return suma.rounded(2);
        }
        for (const ComprobantesListadoItem &f : filas)
            if (monedaFila(f) == kPen)
                suma += rendidoCapadoFila(f);
        return suma.rounded(2);
    }
    for (const ComprobantesListadoItem &f : filas) {
        if (monedaFila(f) != kPen)
            continue;
        // A line counts only with a voucher on it, by what treasury applied.
        if (f.comprobante() || comprobanteVinculadoGastoLinea(*f.gasto()))
            suma += montoReferenciaFila(f);
    }
    return suma.rounded(2);
}

// Voucher rows are skipped: the balance belongs to the expense. Two expense rows with one dedupe
// key count once, with the balance of the first.
Decimal ComprobantesListadoModel::totalPorRendirPenKpi(const QList<ComprobantesListadoItem> &filas) const
{
    Decimal suma;
    QSet<QString> vistas;
    for (const ComprobantesListadoItem &f : filas) {
        const GastoPendiente *g = f.gasto();
        if (!g || monedaFila(f) != kPen)
            continue;
        const QString clave = claveDedupeSumaFiscalComprobantes(*g, m_pagos);
        if (vistas.contains(clave))
            continue;
        vistas.insert(clave);
        const Decimal s = saldoPorRendirFila(f);
        if (s > kMedioCentavo)
            suma += s;
    }
    return suma.rounded(2);
}

// The count is filled in before the error test, so it is present even when the expenses failed to
// load; the amounts are then left as the struct starts them.
ComprobantesListadoModel::MetricasKpi ComprobantesListadoModel::metricasKpi() const
{
    const QList<ComprobantesListadoItem> base = listadoComprobantesSinFiltroPago();
    MetricasKpi m;
    m.registros = int(base.size());
    if (m_errorGastos)
        return m;
    m.pagado = totalesGrupoDeduplicados(base).pagado.value(kPen).rounded(2);
    m.rendido = totalRendidoPenKpi(base);
    m.porRendir = totalPorRendirPenKpi(base);
    return m;
}

// Names each list that reached its load limit, joined by a dot. The result is empty when none was
// cut.
QString ComprobantesListadoModel::notaListasCortadas() const
{
    QStringList partes;
    if (m_comprobantesCortados)
        partes << QStringLiteral("primeros %1 comprobantes").arg(kLimiteComprobantes);
    if (m_gastosCortados)
        partes << QStringLiteral("primeros %1 gastos").arg(kLimiteGastos);
    if (m_pagosCortados)
        partes << QStringLiteral("primeros %1 pagos").arg(kLimitePagos);
    return partes.join(QStringLiteral(" · "));
}

QList<ComprobantesListadoModel::TextoMetrica> ComprobantesListadoModel::textosMetricas() const
{
    const MetricasKpi m = metricasKpi();
    const QString nota = notaListasCortadas();
    // An unset, zero or negative amount becomes a dash, so no figure reads as 0.00.
    const auto importe = [](const std::optional<Decimal> &v) {
        return v && *v > Decimal() ? formatAppCurrency(*v, kPen) : QStringLiteral("—");
    };
    return {
        // Without the expenses the count is of a listing cut short, not a figure.
        {QStringLiteral("Registros"), m_errorGastos ? QStringLiteral("—") : QString::number(m.registros), nota},
        {QStringLiteral("Pagado"), m.registros > 0 ? importe(m.pagado) : QStringLiteral("—"), nota},
        {QStringLiteral("Rendido"), importe(m.rendido), nota},
        {QStringLiteral("Por rendir"), importe(m.porRendir), nota},
    };
}
