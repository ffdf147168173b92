/*
 * Decides which payment and which voucher mode (`por_gasto`, `para_todos`, `agrupacion_libre`)
 * govern an expense row, and builds the rows and payment metadata that depend on that. The
 * evidence is spread over the row itself, its line inside a payment, sibling rows and the payment
 * list, and these may disagree, so each resolver consults them in a fixed order that determines
 * its answer. The metadata builder writes the `comprobante_modo` key that the expansion at the end
 * reads from each payment. That expansion builds one row per line or group and passes it through
 * the normalizer. Functions work on their arguments and share no mutable state.
 */
#include "features/modules/comprobantes/domain/comprobante_fiscal_context.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QHash>

#include <algorithm>

namespace {

OrderedJsonArray snapshotJson(const QList<ComprobanteAplicacionSnapshot> &snapshot)
{
    OrderedJsonArray out;
    for (const ComprobanteAplicacionSnapshot &s : snapshot)
        out.append(s.toJson());
    return out;
}

} // namespace

OrderedJsonObject ComprobanteAplicacionSnapshot::toJson() const
{
    // `id_economico` is written even when the expense has none, with an empty value, so the entry
    // keeps the same keys.
    return OrderedJsonObject{{QStringLiteral("id_gasto"), idGasto},
                             {QStringLiteral("id_economico"), idEconomico ? OrderedJsonValue(*idEconomico) : OrderedJsonValue()},
                             {QStringLiteral("monto_aplicado"), montoAplicado}};
}

namespace {

// An unreadable id becomes 0 here, which the snapshot step then discards.
QList<ComprobanteAplicacionPedida> pedidasDeItems(const QList<QJsonObject> &items)
{
    QList<ComprobanteAplicacionPedida> out;
    for (const QJsonObject &item : items)
        out.append({json::integer(item.value(QStringLiteral("id_gasto"))).value_or(0),
                    json::decimalOr0(item.value(QStringLiteral("monto_aplicado")))});
    return out;
}

} // namespace

// Keeps the requested amount but takes the economic id from the matching expense. Items with a
// non-positive id or amount, or whose expense is not in `gastos`, are dropped silently; a repeated
// id yields repeated entries, in request order.
QList<ComprobanteAplicacionSnapshot> snapshotComprobanteAplicaciones(const QList<GastoPendiente> &gastos,
                                                                     const QList<ComprobanteAplicacionPedida> &items)
{
    QList<ComprobanteAplicacionSnapshot> out;
    for (const ComprobanteAplicacionPedida &item : items) {
        const qint64 id = item.idGasto;
        if (id <= 0 || item.monto <= Decimal())
            continue;
        const auto gasto =
            std::find_if(gastos.cbegin(), gastos.cend(), [id](const GastoPendiente &g) { return g.idGasto == id; });
        if (gasto == gastos.cend())
            continue;
        out.append({id, gasto->idEconomico, item.monto});
    }
    return out;
}

QList<ComprobanteAplicacionSnapshot> snapshotComprobanteAplicacionesDesdeItems(const QList<GastoPendiente> &gastos,
                                                                               const QList<QJsonObject> &items)
{
    return snapshotComprobanteAplicaciones(gastos, pedidasDeItems(items));
}

std::optional<OrderedJsonObject> buildMetaJsonRegistrarPago(bool unComprobantePorGasto,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QList<ComprobanteGrupoAgrupacion>> &grupos,
                                                            const QList<QJsonObject> &items, bool agrupacionLibre,
                                                            bool unSoloGasto)
{
    return buildMetaJsonRegistrarPago(unComprobantePorGasto, gastos, grupos, pedidasDeItems(items), agrupacionLibre,
                                      unSoloGasto);
}

std::optional<OrderedJsonObject> buildMetaJsonRegistrarPago(bool unComprobantePorGasto,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QList<ComprobanteGrupoAgrupacion>> &grupos,
                                                            const QList<ComprobanteAplicacionPedida> &items,
                                                            bool agrupacionLibre, bool unSoloGasto)
{
    const QString modo = QStringLiteral("comprobante_modo");
    const QString snapshotKey = QStringLiteral("comprobante_aplicaciones_snapshot");
    // A single expense needs no mode, so this test comes before the flags and overrides them.
    if (unSoloGasto)
        return std::nullopt;
    // This mode carries no snapshot, so it must return before the empty-snapshot test below.
    // `agrupacionLibre` takes precedence when both flags are set.
    if (unComprobantePorGasto && !agrupacionLibre)
        return OrderedJsonObject{{modo, QStringLiteral("por_gasto")}};
    const QList<ComprobanteAplicacionSnapshot> snapshot = snapshotComprobanteAplicaciones(gastos, items);
    if (snapshot.isEmpty())
        return std::nullopt;
    if (agrupacionLibre) {
        // Absent groups yield no metadata, but a present, empty list still produces an object with
        // an empty `comprobante_grupos`.
        if (!grupos)
            return std::nullopt;
        OrderedJsonArray grupoJson;
        for (const ComprobanteGrupoAgrupacion &g : *grupos)
            grupoJson.append(g.toJson());
        return OrderedJsonObject{{modo, QStringLiteral("agrupacion_libre")},
                                 {snapshotKey, snapshotJson(snapshot)},
                                 {QStringLiteral("comprobante_grupos"), grupoJson}};
    }
    return OrderedJsonObject{{modo, QStringLiteral("para_todos")}, {snapshotKey, snapshotJson(snapshot)}};
}

namespace {

// Amount a row without an application id must exceed, besides carrying a payment reference, for
// the normalizer to treat it as a payment line.
const Decimal kCentimoContexto = Decimal::fromUnits(100);

// Absent, zero and negative ids all count as no reference.
bool positivoC(const std::optional<qint64> &n)
{
    return n && *n > 0;
}

// No reference on either side, or the same one.
bool referenciasCompatibles(const std::optional<qint64> &a, const std::optional<qint64> &b)
{
    return !positivoC(a) || !positivoC(b) || *a == *b;
}

// An empty result covers three cases alike: no id, a payment not in the list, and a payment
// without a mode.
std::optional<QString> modoDePagoId(const std::optional<qint64> &idPago, const QList<Pago> &pagos)
{
    if (!idPago)
        return std::nullopt;
    const std::optional<Pago> pago = pagoDesdeLista(*idPago, pagos);
    return pago ? modoComprobanteDePago(&*pago) : std::nullopt;
}

bool esUno(const std::optional<QString> &modo, std::initializer_list<const char *> valores)
{
    if (!modo)
        return false;
    for (const char *v : valores)
        if (*modo == QLatin1String(v))
            return true;
    return false;
}

// The fallback applies when the applied amount is absent; an explicit zero is kept.
Decimal montoDeLinea(const GastoPendiente &linea)
{
    return linea.montoAplicadoEnPago.value_or(linea.pagado);
}

// No set means no filter, whereas an empty set admits nothing. Once a set is given, a row without
// `idEjecutora` is out of scope.
bool enAlcance(const std::optional<QSet<qint64>> &ejecutoras, const GastoPendiente &g)
{
    if (!ejecutoras)
        return true;
    return !ejecutoras->isEmpty() && g.idEjecutora && ejecutoras->contains(*g.idEjecutora);
}

std::optional<GastoPendiente> primeroDeGasto(const QList<GastoPendiente> &gastos, qint64 idGasto)
{
    for (const GastoPendiente &g : gastos)
        if (g.idGasto == idGasto)
            return g;
    return std::nullopt;
}

} // namespace

std::optional<Pago> pagoDesdeLista(qint64 idPago, const QList<Pago> &pagos)
{
    for (const Pago &p : pagos)
        if (p.idPago == idPago)
            return p;
    return std::nullopt;
}

// Finds the payment line behind a row by scanning payments in list order. A row with an
// application id needs that exact id; otherwise its payment reference decides, and with neither
// the first line of the same expense is taken.
std::optional<LineaPagoOperacion> pagoOperacionLineaParaGasto(const GastoPendiente &gasto,
                                                              const QList<PagoConGastosGrupo> &pagosConLineas)
{
    const bool porAplicacion = positivoC(gasto.idAplicacionPago);
    const std::optional<qint64> referencia = idPagoReferenciaDeGasto(gasto);
    for (const PagoConGastosGrupo &pcl : pagosConLineas) {
        for (const GastoPendiente &linea : pcl.gastos) {
            if (linea.idGasto != gasto.idGasto)
                continue;
            if (porAplicacion) {
                // There is no fallback to the reference here. A row with application 7 skips a
                // line with application 8 even if that line sits in the referenced payment, so one
                // expense paid in parts does not mix its lines.
                if (linea.idAplicacionPago == gasto.idAplicacionPago)
                    return LineaPagoOperacion{linea, pcl.pago};
            } else if (!positivoC(referencia) || pcl.pago.idPago == *referencia) {
                return LineaPagoOperacion{linea, pcl.pago};
            }
        }
    }
    return std::nullopt;
}

// Builds a row that describes the expense through `base` but carries the amounts and voucher data
// of one payment line. The mode comes from the line, then from the payment, and finally defaults
// to `por_gasto` if the line requires a voucher.
GastoPendiente gastoFilaLineaAplicacionComprobantes(const GastoPendiente &base, const GastoPendiente &linea,
                                                    const Pago &pago)
{
    const Decimal monto = montoDeLinea(linea);
    std::optional<QString> modo = modoComprobantePagoNormalizado(linea.pagoComprobanteModo);
    if (!modo)
        modo = modoComprobanteDePago(&pago);
    if (!modo && linea.requiereComprobante)
        modo = QStringLiteral("por_gasto");

    GastoPendiente g = gastoDescriptivoDesde(base);
    g.metaJson = base.metaJson;
    // The three totals are set to this line's amount, so the row stands for one application and
    // not for everything paid on the expense.
    g.pagado = monto;
    g.tesoreriaAplicadoTotal = monto;
    g.montoAplicadoEnPago = monto;
    g.montoEnBorrador = Decimal();
    // The whole amount falls on one side: a line of 50 gives 50 and 0 if it requires a voucher,
    // otherwise 0 and 50. The two parts add up to `monto`.
    g.montoPagadoSujetoComprobante = linea.requiereComprobante ? monto : Decimal();
    g.montoPagadoNoSujetoComprobante = monto - g.montoPagadoSujetoComprobante;
    g.pagoVoucherFileId = linea.pagoVoucherFileId ? linea.pagoVoucherFileId : base.pagoVoucherFileId;
    g.pagoVoucherNombre = linea.pagoVoucherNombre ? linea.pagoVoucherNombre : base.pagoVoucherNombre;
    // Taken from the line with no fallback to `base`, because pagoOperacionLineaParaGasto matches
    // on this id and another line's id would lead to the wrong payment.
    g.idAplicacionPago = linea.idAplicacionPago;
    g.requiereComprobante = linea.requiereComprobante;
    // Falling back to the payment's own id leaves the row with a reference, which later mode
    // lookups need.
    g.idPagoReferenciaComprobantes =
        linea.idPagoReferenciaComprobantes ? linea.idPagoReferenciaComprobantes : std::optional<qint64>(pago.idPago);
    g.pagoComprobanteModo = modo;
    return g;
}

GastoPendiente normalizarGastoPagoComprobanteDesdeFuentes(const GastoPendiente &gasto, const QList<GastoPendiente> &todos,
                                                         const QList<Pago> &pagos)
{
    const std::optional<qint64> referencia = idPagoReferenciaDeGasto(gasto);
    const bool esLinea = positivoC(gasto.idAplicacionPago)
        || (gasto.montoAplicadoEnPago && *gasto.montoAplicadoEnPago > kCentimoContexto && gasto.idPagoReferenciaComprobantes);
    // A line returns here without consulting siblings, since another line of the same expense may
    // belong to a payment with a different mode.
    if (esLinea) {
        std::optional<QString> modo = modoComprobantePagoNormalizado(gasto.pagoComprobanteModo);
        if (!modo && positivoC(referencia))
            modo = modoDePagoId(referencia, pagos);
        if (!modo && gasto.requiereComprobante)
            modo = QStringLiteral("por_gasto");
        return gasto.copyWith({.pagoComprobanteModo = modo});
    }

    std::optional<GastoPendiente> hermano;
    for (const GastoPendiente &s : todos)
        if (s.idGasto == gasto.idGasto && referenciasCompatibles(referencia, idPagoReferenciaDeGasto(s))) {
            hermano = s;
            break;
        }

    std::optional<QString> modo = modoComprobantePagoNormalizado(gasto.pagoComprobanteModo);
    std::optional<qint64> f = gasto.idPagoReferenciaComprobantes;
    if (hermano) {
        // The sibling's mode replaces the row's own, but its reference just fills a gap.
        if (const std::optional<QString> delHermano = modoComprobantePagoNormalizado(hermano->pagoComprobanteModo)) {
            modo = delHermano;
            if (!f)
                f = hermano->idPagoReferenciaComprobantes;
        }
    }
    if (!modo && positivoC(f))
        modo = modoDePagoId(f, pagos);
    // The draft payment is the last source, tried when neither the row, the sibling nor the
    // referenced payment gave a mode.
    if (!modo && positivoC(gasto.idPagoBorrador)) {
        modo = modoDePagoId(gasto.idPagoBorrador, pagos);
        if (!f)
            f = gasto.idPagoBorrador;
    }
    // Reconciles a mode with a reference that points to a payment of another mode. The mode is
    // kept and the reference moves: with `para_todos` and reference 5, where payment 5 is
    // `por_gasto`, the first `para_todos` payment that includes the expense, say 9, becomes the
    // reference. If there is none, 5 stays.
    if (esUno(modo, {"por_gasto", "para_todos"}) && positivoC(f)) {
        const std::optional<QString> modoDeF = modoDePagoId(f, pagos);
        // A referenced payment with no known mode is not a conflict.
        if (modoDeF && *modoDeF != *modo) {
            for (const Pago &p : pagos)
                if (modoComprobanteDePago(&p) == modo && pagoIncluyeIdGasto(p, gasto.idGasto)) {
                    f = p.idPago;
                    break;
                }
        }
    }
    // A mode or payment not found leaves the row's own.
    return gasto.copyWith({.pagoComprobanteModo = modo, .idPagoReferenciaComprobantes = f});
}

// Resolves the mode in this order: the row, its payment line, its siblings, then the candidate
// payments. Unlike the normalizer, it lets the row's own mode win over a sibling's.
std::optional<QString> modoComprobanteEfectivoDeGasto(const GastoPendiente &gasto, const QList<GastoPendiente> &hermanos,
                                                      const QList<Pago> &pagos,
                                                      const QList<PagoConGastosGrupo> &pagosConLineas)
{
    if (const std::optional<QString> propio = modoComprobantePagoNormalizado(gasto.pagoComprobanteModo))
        return propio;
    const std::optional<LineaPagoOperacion> linea = pagoOperacionLineaParaGasto(gasto, pagosConLineas);
    if (linea) {
        // A line that has a mode, even an unrecognized one, blocks its payment's mode at this
        // point. That payment can still answer later, as the last of the row's own candidates.
        if (linea->linea.pagoComprobanteModo) {
            if (const std::optional<QString> m = modoComprobantePagoNormalizado(linea->linea.pagoComprobanteModo))
                return m;
        } else if (const std::optional<QString> m = modoComprobanteDePago(&linea->pago)) {
            return m;
        }
    }

    QList<qint64> candidatos;
    // Insertion order is priority, because the lookup loop below returns the first payment that
    // has a mode. Ids that are not positive or are already listed are ignored.
    const auto agregar = [&candidatos](const std::optional<qint64> &id) {
        if (positivoC(id) && !candidatos.contains(*id))
            candidatos.append(*id);
    };
    agregar(gasto.idPagoReferenciaComprobantes);
    agregar(gasto.idPagoBorrador);
    if (linea)
        agregar(linea->pago.idPago);

    const std::optional<qint64> referencia = idPagoReferenciaDeGasto(gasto);
    for (const GastoPendiente &s : hermanos) {
        // The application id must be compatible too, so two separate lines of one expense do not
        // lend each other a mode.
        if (s.idGasto != gasto.idGasto || !referenciasCompatibles(referencia, idPagoReferenciaDeGasto(s))
            || !referenciasCompatibles(gasto.idAplicacionPago, s.idAplicacionPago))
            continue;
        // A sibling's mode returns before any candidate payment is looked up; siblings without one
        // contribute their payments instead.
        if (const std::optional<QString> m = modoComprobantePagoNormalizado(s.pagoComprobanteModo))
            return m;
        agregar(s.idPagoReferenciaComprobantes);
        agregar(s.idPagoBorrador);
    }
    for (const qint64 id : std::as_const(candidatos))
        if (const std::optional<QString> m = modoDePagoId(id, pagos))
            return m;
    // The default needs some payment to hang on. A row that requires a voucher but has no
    // candidate payment stays without a mode.
    if (gasto.requiereComprobante && !candidatos.isEmpty())
        return QStringLiteral("por_gasto");
    return std::nullopt;
}

// Tells whether each expense of the payment takes its own voucher. The payment line is asked
// before the row's own mode, the reverse of modoComprobanteEfectivoDeGasto, so the two can differ
// for one row.
bool pagoOperacionEsPorGasto(const GastoPendiente &gasto, const QList<Pago> &pagos,
                             const QList<PagoConGastosGrupo> &pagosConLineas)
{
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        return false;
    if (const std::optional<LineaPagoOperacion> linea = pagoOperacionLineaParaGasto(gasto, pagosConLineas)) {
        const std::optional<QString> modoPago = modoComprobanteDePago(&linea->pago);
        // A mode on the line hides the payment's even if it normalizes to nothing; `modoPago` is
        // kept aside for the test further down.
        const std::optional<QString> modo = linea->linea.pagoComprobanteModo
            ? modoComprobantePagoNormalizado(linea->linea.pagoComprobanteModo)
            : modoPago;
        if (esUno(modo, {"para_todos", "agrupacion_libre"}))
            return false;
        if (esUno(modo, {"por_gasto", "cada_gasto"}))
            return true;
        // Catches a freely grouped payment whose line mode was not recognized, before the count
        // below could take it for `por_gasto`.
        if (esUno(modoPago, {"agrupacion_libre"}))
            return false;
        for (const PagoConGastosGrupo &pcl : pagosConLineas) {
            if (pcl.pago.idPago != linea->pago.idPago)
                continue;
            const auto requieren = std::count_if(pcl.gastos.cbegin(), pcl.gastos.cend(),
                                                 [](const GastoPendiente &l) { return l.requiereComprobante; });
            // With no conclusive mode, two or more lines requiring vouchers in the same payment
            // are read as one voucher each. One or none proves nothing, and the row's own mode is
            // tried next.
            if (requieren >= 2)
                return true;
            break;
        }
    }
    const std::optional<QString> propio = modoComprobantePagoNormalizado(gasto.pagoComprobanteModo);
    if (esUno(propio, {"para_todos", "agrupacion_libre"}))
        return false;
    if (esUno(propio, {"por_gasto", "cada_gasto"}))
        return true;
    const std::optional<qint64> referencia = idPagoReferenciaDeGasto(gasto);
    const std::optional<QString> modoReferencia = positivoC(referencia) ? modoDePagoId(referencia, pagos) : std::nullopt;
    // The two endings treat an unknown mode in opposite ways. Without an application id the
    // payment must say `por_gasto` or `cada_gasto`, so unknown gives false; with one, anything but
    // a shared mode is accepted, so unknown gives true.
    if (!positivoC(gasto.idAplicacionPago))
        return esUno(modoReferencia, {"por_gasto", "cada_gasto"});
    return !esUno(modoReferencia, {"para_todos", "agrupacion_libre"});
}

bool gastoEsPagoModoParaTodos(const GastoPendiente &gasto, const QList<GastoPendiente> &hermanos,
                              const QList<Pago> &pagos, const QList<PagoConGastosGrupo> &pagosConLineas)
{
    // Both tests are needed because they rank their sources differently: a row marked `para_todos`
    // whose payment line says `por_gasto` must not be aggregated.
    return !pagoOperacionEsPorGasto(gasto, pagos, pagosConLineas)
        && modoComprobanteEfectivoDeGasto(gasto, hermanos, pagos, pagosConLineas) == QStringLiteral("para_todos");
}

// Gathers the separate resolutions into one context. The payment id comes from the row's
// reference, then its draft payment, then the line found in `pagosConLineas`.
ComprobanteFiscalContext resolveComprobanteFiscalContext(const GastoPendiente &gasto,
                                                         const QList<GastoPendiente> &hermanos, const QList<Pago> &pagos,
                                                         const QList<PagoConGastosGrupo> &pagosConLineas)
{
    const std::optional<LineaPagoOperacion> linea = pagoOperacionLineaParaGasto(gasto, pagosConLineas);
    const bool porGasto = pagoOperacionEsPorGasto(gasto, pagos, pagosConLineas);
    const std::optional<QString> modo = modoComprobanteEfectivoDeGasto(gasto, hermanos, pagos, pagosConLineas);
    std::optional<qint64> idPago = gasto.idPagoReferenciaComprobantes;
    if (!idPago)
        idPago = gasto.idPagoBorrador;
    if (!idPago && linea)
        idPago = linea->pago.idPago;
    const bool agregacion = !porGasto && gastoEsPagoModoParaTodos(gasto, hermanos, pagos, pagosConLineas);
    return ComprobanteFiscalContext{idPago, agregacion,
                                    FilaRendicionFiscal::fromResolved(gasto, idPago, comprobanteFiscalFlowModeFromRaw(modo))};
}

// Lists the rows that need a voucher, within the given `ejecutoras`. Freely grouped payments give
// one row per group, and other payments one row per line that requires a voucher.
QList<GastoPendiente> expandirLineasAplicacionRequierenComprobante(const std::optional<QSet<qint64>> &ejecutoras,
                                                                  const BuscarGastoBase &buscarBase,
                                                                  const QList<GastoPendiente> &pendientes,
                                                                  const QList<GastoPendiente> &todos,
                                                                  const QList<Pago> &pagos,
                                                                  const QList<PagoConGastosGrupo> &pagosConLineas)
{
    QList<GastoPendiente> out;
    // With no payment lines to expand, the pending rows themselves are filtered and returned
    // unchanged.
    if (pagosConLineas.isEmpty()) {
        for (const GastoPendiente &g : pendientes)
            if (g.requiereComprobante && enAlcance(ejecutoras, g))
                out.append(g);
        return out;
    }
    // The lookup is optional; without one, each search simply finds nothing.
    const auto buscar = [&buscarBase](qint64 id) { return buscarBase ? buscarBase(id) : std::nullopt; };
    QSet<qint64> pagosAgrupados;
    QSet<qint64> aplicacionesHechas;
    for (const PagoConGastosGrupo &pcl : pagosConLineas) {
        const Pago &pago = pcl.pago;
        // Compared as exact text, without normalizing, so another spelling of the mode goes
        // through the per-line branch.
        const QString modoExacto =
            pago.metaJson ? comprobante_json::texto(pago.metaJson->value(QStringLiteral("comprobante_modo"))) : QString();
        if (modoExacto == QLatin1String("agrupacion_libre")) {
            // A payment may appear more than once in the list, and its groups already cover it
            // whole, so it is expanded once.
            if (pagosAgrupados.contains(pago.idPago))
                continue;
            pagosAgrupados.insert(pago.idPago);
            const QList<ComprobanteGrupoAgrupacion> grupos = ComprobanteGrupoAgrupacion::listaDesdeMetaPago(pago.metaJson);
            QHash<qint64, Decimal> montos;
            for (const GastoPendiente &l : pcl.gastos)
                montos.insert(l.idGasto, montoDeLinea(l));
            for (const ComprobanteGrupoAgrupacion &grupo : grupos) {
                std::optional<GastoPendiente> ancla;
                // A line of this payment is preferred as anchor, and the last one found wins: for
                // ids 4, 5 and 6 with lines for 5 and 6, the anchor is 6. The lookup serves while
                // no anchor has been found, and a later line replaces its result.
                for (const qint64 id : grupo.idsGasto) {
                    if (const std::optional<GastoPendiente> l = primeroDeGasto(pcl.gastos, id))
                        ancla = l;
                    else if (!ancla)
                        ancla = buscar(id);
                }
                if (!ancla || !enAlcance(ejecutoras, *ancla))
                    continue;
                Decimal monto;
                // An id with no line in this payment adds a default Decimal, so it leaves the sum
                // unchanged.
                for (const qint64 id : grupo.idsGasto)
                    monto += montos.value(id);
                const GastoPendiente fila = gastoAnclaGrupoAgrupacionLibre(*ancla, pago, grupo, monto.roundedToCents());
                // A group with no positive amount in this payment gives no row.
                if (fila.montoAplicadoEnPago.value_or(Decimal()) > Decimal())
                    out.append(normalizarGastoPagoComprobanteDesdeFuentes(fila, todos, pagos));
            }
            // Skips the per-line branch even when the payment lists no groups; otherwise its
            // expenses could appear both grouped and singly.
            continue;
        }
        for (const GastoPendiente &l : pcl.gastos) {
            if (!l.requiereComprobante || !enAlcance(ejecutoras, l))
                continue;
            // An application repeated across payment groups gives a single row. Lines without an
            // application id have nothing to be recognized by, so they are not deduplicated.
            if (positivoC(l.idAplicacionPago)) {
                if (aplicacionesHechas.contains(*l.idAplicacionPago))
                    continue;
                aplicacionesHechas.insert(*l.idAplicacionPago);
            }
            std::optional<GastoPendiente> base = primeroDeGasto(todos, l.idGasto);
            if (!base)
                base = buscar(l.idGasto);
            if (!base)
                base = primeroDeGasto(pendientes, l.idGasto);
            const GastoPendiente fila = gastoFilaLineaAplicacionComprobantes(base.value_or(l), l, pago);
            // The row must be built first: it then carries the line's application id and a payment
            // reference, and with a positive application id the normalizer treats it as a line and
            // leaves siblings aside.
            out.append(normalizarGastoPagoComprobanteDesdeFuentes(fila, todos, pagos));
        }
    }
    return out;
}
