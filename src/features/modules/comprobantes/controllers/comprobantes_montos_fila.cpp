/*
 * Provides the amounts, the expense scope and the date grouping that listing rows rely on.
 * Committed and paid are resolved together for a row, with drafts allowed to raise them, and the
 * committed figure of an expense line is memoised. The scope methods decide which expenses a row
 * answers for, and the balance is then summed over those ids. Grouping collects rows by payment,
 * dates each group by its newest row and sorts the groups by that date.
 */
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QTimeZone>

#include <algorithm>

namespace cj = comprobante_json;

namespace montos_fila_detalle {

// Amounts have to be greater than this to count, so a residue of exactly 0.01 is treated as no
// amount.
const Decimal kUnCentavo = Decimal::fromUnits(100); // 0.01

bool esBorradorFila(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower() == QLatin1String("borrador");
}

// Either flag takes the line out of the balance sum, on both the paid and the justified side.
bool cerradaOSinComprobante(const GastoPendiente &g)
{
    return g.comprobanteNoAplica() || g.cierreExcepcionRendicionRegistrado();
}

// Zero and negative ids are treated as no payment, so callers can use a returned id directly.
std::optional<qint64> idPagoPositivoTexto(const QJsonObject &c)
{
    const std::optional<qint64> p = cj::entero(c.value(QStringLiteral("id_pago")));
    return p && *p > 0 ? p : std::nullopt;
}

// Turns a plain date into local midnight so that it can be compared with a voucher's date and
// time.
QDateTime inicioDia(const QDate &d)
{
    return d.startOfDay();
}

} // namespace montos_fila_detalle

using montos_fila_detalle::kUnCentavo;

namespace comprobantes_listado {

// A positive id gives "id:12". Without one the voucher is identified by type, series, number and
// issue date, such as "doc:factura|F001|7|" followed by the date. Just the type is lowercased, so
// a difference of case in the series makes another key.
QString claveUnicaListadoComprobante(const QJsonObject &c)
{
    if (const auto id = cj::entero(c.value(QStringLiteral("id_comprobante"))); id && *id > 0)
        return QStringLiteral("id:%1").arg(*id);
    const auto campo = [&](const char *k) { return cj::texto(c.value(QLatin1String(k))).trimmed(); };
    return QStringLiteral("doc:") + campo("tipo").toLower() + QLatin1Char('|') + campo("serie") + QLatin1Char('|')
           + campo("numero") + QLatin1Char('|') + campo("fecha_emision");
}

// Takes the largest of three figures, so committed does not fall below paid. A total of 80, a
// snapshot of 100 and a payment of 90 give 100.
Decimal comprometidoVistaTablaPorGastoYLista(const QList<QJsonObject> &comprobantes, const GastoPendiente &gasto,
                                             const std::optional<QList<Pago>> &pagosParaAplicaciones)
{
    return std::max({gasto.montoTotal, maxMontoTotalSnapshotParaIdGastoCanonico(comprobantes, gasto.idGasto),
                     pagadoVistaTablaPorGastoYLista(comprobantes, gasto, pagosParaAplicaciones)});
}

// Sums the expense entries stored inside the voucher. A voucher without that list yields the
// struct's starting amounts, which callers read as nothing stored.
MontosSnapshotGastos montosDesdeMetaGastosRelacionados(const QJsonObject &comprobante)
{
    MontosSnapshotGastos m;
    if (const auto lista = gastosRendicionSnapshotList(comprobante))
        for (const QJsonObject &e : cj::mapas(*lista)) {
            m.montoTotal += cj::monto(e.value(QStringLiteral("monto_total")));
            m.aplicado += montoAplicadoDesdeSnapshotMapCanonico(e);
            m.pendiente += cj::monto(e.value(QStringLiteral("pendiente")));
        }
    return m;
}

} // namespace comprobantes_listado

using namespace comprobantes_listado;

// The memo is keyed by line and its values come from the loaded vouchers and payments, so it must
// be emptied whenever either list changes.
Decimal ComprobantesListadoModel::comprometidoVistaTablaParaGasto(const GastoPendiente &gasto) const
{
    const QString clave = claveMontosLinea(gasto);
    if (const auto it = m_memoComprometido.constFind(clave); it != m_memoComprometido.cend())
        return *it;
    const Decimal r = comprometidoVistaTablaPorGastoYLista(m_comprobantes, gasto, m_pagos);
    m_memoComprometido.insert(clave, r);
    return r;
}

// A voucher counts by its total. An expense counts by what treasury applied, then by its paid
// amount, and by zero when neither exceeds one cent.
Decimal ComprobantesListadoModel::montoReferenciaFila(const ComprobantesListadoItem &item) const
{
    if (const QJsonObject *c = item.comprobante())
        return cj::monto(c->value(QStringLiteral("total")));
    const GastoPendiente &g = *item.gasto();
    if (const Decimal a = g.montoAplicadoTesoreria(); a > kUnCentavo)
        return a;
    if (g.pagado > kUnCentavo)
        return g.pagado;
    return Decimal();
}

// Returns committed first and paid second, unrounded; callers unpack by position. The expense
// behind a voucher has priority over the voucher's stored data.
std::pair<Decimal, Decimal> ComprobantesListadoModel::montosComprometidoPagadoTablaItem(const ComprobantesListadoItem &item) const
{
    if (const GastoPendiente *g = item.gasto())
        return {comprometidoVistaTablaParaGasto(*g), pagadoFiscalTablaParaGasto(*g)};
    const QJsonObject &c = *item.comprobante();
    const Decimal t = totalFiscalDeclaradoEnComprobanteCanonico(c);
    // A draft with a real total may raise the figures below, since the expense can still hold less
    // than the draft declares.
    const bool borradorConTotal = montos_fila_detalle::esBorradorFila(c) && t > kUnCentavo;
    if (const std::optional<GastoPendiente> e = gastoDetrasDeFila(item)) {
        Decimal a = comprometidoVistaTablaParaGasto(*e);
        Decimal b = pagadoFila(item);
        if (borradorConTotal) {
            // For a payment justified as a whole the draft raises committed, while paid stays as
            // the payment says.
            if (gastoEsPagoModoParaTodos(*e)) {
                a = std::max(a, t);
            } else if (idsGastoListaDesdeComprobanteRowCanonico(c).size() >= 2) {
                // A draft for several expenses raises each only by its own part.
                const Decimal parte = fiscalAtribuibleComprobanteAGastoCanonico(c, e->idGasto);
                if (parte > kUnCentavo)
                    a = std::max(a, parte);
            } else {
                // With a single expense the draft lifts both sides: 100 committed and 100 paid
                // under a draft of 120 become 120 and 120.
                a = std::max(a, t);
                b = std::max(b, t);
            }
        }
        return {a, b};
    }
    // No expense could be found, so the stored snapshot supplies both figures. When it holds no
    // total, committed falls back on the voucher's own total.
    const MontosSnapshotGastos s = montosDesdeMetaGastosRelacionados(c);
    const Decimal a = s.montoTotal > Decimal() ? s.montoTotal : cj::monto(c.value(QStringLiteral("total")));
    Decimal b = s.aplicado;
    if (borradorConTotal && t > b)
        b = t;
    return {a, b};
}

// Looks for a payment that is justified as a whole. The strict test goes first; after it an
// expense relies on its own mode, and a voucher's payment id is accepted once the cached payment
// confirms the mode.
std::optional<qint64> ComprobantesListadoModel::idPagoParaTodosDesdeItemParaSaldo(const ComprobantesListadoItem &item) const
{
    if (const auto p = idPagoModoParaTodosEstrictoDesdeItem(item); p && *p > 0)
        return p;
    if (const GastoPendiente *g = item.gasto()) {
        if (gastoEsPagoModoParaTodos(*g))
            if (const auto p = idPagoOperacionDeGasto(*g); p && *p > 0)
                return p;
        return std::nullopt;
    }
    if (const auto p = montos_fila_detalle::idPagoPositivoTexto(*item.comprobante()); p && pagoMetaEsModoParaTodos(pagoDesdeCache(*p)))
        return p;
    return std::nullopt;
}

std::optional<GastoPendiente> ComprobantesListadoModel::anclaAgrupacionLibreDesdeItemParaSaldo(const ComprobantesListadoItem &item) const
{
    std::optional<GastoPendiente> e;
    // An expense row starts from itself. A voucher uses the expense behind it and, failing that,
    // its anchor in the Rendido table, whatever the current state is.
    if (const GastoPendiente *g = item.gasto())
        e = *g;
    else if (!(e = gastoDetrasDeFila(item)))
        e = gastoAnclaTablaRendidos(item);
    if (!e)
        return std::nullopt;
    if (gastoEsFilaGrupoAgrupacionLibre(*e))
        return e;
    // Only a free-grouping payment can anchor a group.
    return anclaGrupoAgrupacionLibreDesdePagos(*e, m_pagosAgrupacionLibre);
}

// Lists the expenses whose balance the row shows, from the widest scope to the narrowest: whole
// payment, free-grouping plan, voucher for several expenses, single expense. An empty list tells
// the caller that no expense is known.
QList<qint64> ComprobantesListadoModel::idsGastoAlcanceSaldoDesdeItem(const ComprobantesListadoItem &item) const
{
    if (const auto p = idPagoParaTodosDesdeItemParaSaldo(item))
        return idsGastoParaTodosDesdePago(*p);
    if (const auto ancla = anclaAgrupacionLibreDesdeItemParaSaldo(item)) {
        const QList<qint64> plan = idsGastoPlanAgrupacionLibre(*ancla);
        // A plan of one expense is no wider than the single case, so the search goes on.
        if (plan.size() >= 2)
            return plan;
    }
    if (const QJsonObject *c = item.comprobante()) {
        const QList<qint64> ids = idsGastoListaDesdeComprobanteRowCanonico(*c);
        if (ids.size() >= 2)
            return ids;
    }
    const std::optional<GastoPendiente> e =
        item.gasto() ? std::optional(*item.gasto()) : (estadoKpi == 3 ? gastoAnclaTablaRendidos(item) : gastoDetrasDeFila(item));
    if (e && e->idGasto > 0)
        return {e->idGasto};
    return {};
}

// Adds paid and justified over the open lines and subtracts once at the end, so lines offset each
// other: 100 and 50 paid against 120 and 30 justified compares 150 with 150.
Decimal ComprobantesListadoModel::saldoPorRendirIdsGasto(const QList<qint64> &ids) const
{
    Decimal pagado;
    Decimal rendido;
    QSet<qint64> vistos;
    for (qint64 id : ids) {
        // A repeated id would count its money twice, and ids below 1 name no expense.
        if (id <= 0 || vistos.contains(id))
            continue;
        vistos.insert(id);
        const std::optional<GastoPendiente> local = gastoPendienteLocalParaId(id);
        if (!local)
            continue;
        // The application data is applied before the closure test, as in the row balance, so both
        // judge the same line.
        const GastoPendiente linea = gastoConLineaAplicacionFiscal(*local);
        if (montos_fila_detalle::cerradaOSinComprobante(linea))
            continue;
        const MontosFiscalesOperacion m = montosFiscalesLineaScoped(m_comprobantes, idPagoOperacionDeGasto(linea), linea);
        pagado += m.pagado;
        rendido += m.rendido;
    }
    return diffPagadoMenosRendidoCentavos(pagado, rendido);
}

// An expense row is dated by its payment and, without one, by its own date. If no row has a date
// the result is the epoch, which places the group behind those dated later.
QDateTime ComprobantesListadoModel::maxFechaListadoItem(const QList<ComprobantesListadoItem> &filas) const
{
    std::optional<QDateTime> max;
    for (const ComprobantesListadoItem &f : filas) {
        std::optional<QDateTime> d;
        if (const QJsonObject *c = f.comprobante()) {
            d = fechaComprobante(*c);
        } else if (const auto pago = fechaPagoDesdeCacheParaGasto(*f.gasto())) {
            d = montos_fila_detalle::inicioDia(*pago);
        } else if (f.gasto()->fechaGasto) {
            d = montos_fila_detalle::inicioDia(*f.gasto()->fechaGasto);
        }
        if (d && (!max || *d > *max))
            max = d;
    }
    return max.value_or(QDateTime::fromMSecsSinceEpoch(0));
}

namespace {

// Newest first; undated rows after dated ones, equal among themselves.
template<typename Fecha>
void ordenarMasNuevoPrimero(QList<ComprobantesListadoItem> &filas, Fecha fecha)
{
    std::stable_sort(filas.begin(), filas.end(), [&](const ComprobantesListadoItem &a, const ComprobantesListadoItem &b) {
        const std::optional<QDateTime> da = fecha(a);
        const std::optional<QDateTime> db = fecha(b);
        // Two undated rows compare as false both ways, which the sort needs to treat them as
        // equal. The test also protects the dereference that follows.
        if (!da || !db)
            return da.has_value() && !db.has_value();
        return *da > *db;
    });
}

} // namespace

// Groups rows by payment and gives a voucher without a payment a group of its own. Groups are
// gathered in listing order and sorted at the end, so equal dates keep that order.
ComprobantesListadoModel::GruposFilas ComprobantesListadoModel::gruposComprobantesFiscalesPorPagoOrdenados() const
{
    GruposFilas grupos;
    // Holds the index of each key in the group list. The indexes are valid while groups are just
    // appended, so the sort has to come after this loop.
    QHash<QString, qsizetype> posicion;
    // Numbers the loose rows that have neither id nor uid. The shift puts the first at 4294967296,
    // away from uids below that value.
    qsizetype suelto = 0;
    for (const ComprobantesListadoItem &f : listadoDocumentosFiscalesRendidosFiltrado()) {
        QString clave;
        if (const auto p = idPagoOperacionDesdeItemListado(f); p && *p > 0) {
            clave = QStringLiteral("pago:%1").arg(*p);
        } else {
            const QJsonObject *c = f.comprobante();
            const std::optional<qint64> id = c ? cj::entero(c->value(QStringLiteral("id_comprobante"))) : std::nullopt;
            // A loose voucher without an id is a group of its own, by the row it was loaded as.
            clave = id ? QStringLiteral("comp_suelto:%1").arg(*id)
                       : QStringLiteral("comp_suelto:u%1").arg(f.uid() ? f.uid() : quint64(++suelto) << 32);
        }
        const auto it = posicion.constFind(clave);
        if (it == posicion.cend()) {
            posicion.insert(clave, grupos.size());
            grupos.append({clave, {f}});
        } else {
            grupos[*it].second.append(f);
        }
    }
    // Rows are ordered by the current copy of the voucher. If that copy exists but has no date,
    // the row counts as undated and its older date is not used.
    const auto fechaVigente = [this](const ComprobantesListadoItem &f) -> std::optional<QDateTime> {
        const std::optional<QJsonObject> v = comprobanteMapVigenteParaFila(f);
        if (v)
            return fechaComprobante(*v);
        return f.comprobante() ? fechaComprobante(*f.comprobante()) : std::nullopt;
    };
    // The newest date is worked out once per group, so the comparisons below just look it up.
    QHash<QString, QDateTime> ultima;
    for (auto &g : grupos) {
        ordenarMasNuevoPrimero(g.second, fechaVigente);
        ultima.insert(g.first, maxFechaListadoItem(g.second));
    }
    std::stable_sort(grupos.begin(), grupos.end(),
                     [&](const auto &a, const auto &b) { return ultima.value(a.first) > ultima.value(b.first); });
    return grupos;
}

// Splits rows into payment groups and a remainder without payment. Rows keep their incoming order
// in both; the groups alone are sorted, newest first.
std::pair<ComprobantesListadoModel::GruposFilas, QList<ComprobantesListadoItem>>
ComprobantesListadoModel::particionHijosExpedientePorPago(const QList<ComprobantesListadoItem> &filas) const
{
    GruposFilas grupos;
    QList<ComprobantesListadoItem> sinPago;
    QHash<QString, qsizetype> posicion;
    for (const ComprobantesListadoItem &f : filas) {
        const std::optional<qint64> p = idPagoOperacionDesdeItemListado(f);
        if (!p || *p < 1) {
            sinPago.append(f);
            continue;
        }
        const QString clave = QStringLiteral("pago:%1").arg(*p);
        const auto it = posicion.constFind(clave);
        if (it == posicion.cend()) {
            posicion.insert(clave, grupos.size());
            grupos.append({clave, {f}});
        } else {
            grupos[*it].second.append(f);
        }
    }
    QHash<QString, QDateTime> ultima;
    for (const auto &g : grupos)
        ultima.insert(g.first, maxFechaListadoItem(g.second));
    std::stable_sort(grupos.begin(), grupos.end(),
                     [&](const auto &a, const auto &b) { return ultima.value(a.first) > ultima.value(b.first); });
    return {grupos, sinPago};
}

// Tests whether a filter is set, not what it holds. A new filter has to be added here and to the
// reset below, or it would stay active unnoticed.
bool ComprobantesListadoModel::hayFiltroKpi() const
{
    return kpiProveedorKey || kpiTipoGasto || kpiAmbito || kpiGenericaKey || kpiEspecificaKey || kpiGrupoKey
           || kpiIdEjecutora || kpiOperacionFiscal;
}

// The signal goes out after the last reset, so listeners do not see a half-cleared set of filters.
// It is sent even if no filter was set.
void ComprobantesListadoModel::limpiarFiltrosKpi()
{
    kpiProveedorKey.reset();
    kpiTipoGasto.reset();
    kpiAmbito.reset();
    kpiGenericaKey.reset();
    kpiEspecificaKey.reset();
    kpiGrupoKey.reset();
    kpiIdEjecutora.reset();
    kpiOperacionFiscal.reset();
    emit changed();
}
