/*
 * Works out, from payments, pending-expense rows and voucher maps, which amounts belong together
 * when an expense is paid and justified. A payment's meta yields its voucher mode and its snapshot
 * of applied amounts; from these a free group becomes one row carrying the group's markers and
 * amount, and the paid and justified readings then take that row. Screen totals go through a key
 * per unit, so rows that repeat the same group or payment amount add it once. Amounts must exceed
 * one cent to count. No state is kept between calls and the arguments are only read, so results
 * depend on the inputs and, where the first match wins, on list order.
 */
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// One hundred units make the 0.01 threshold. Comparisons against it are strict, so an amount of
// exactly one cent counts as nothing.
const Decimal kCentimoPol = Decimal::fromUnits(100);

bool positivoPol(const std::optional<qint64> &n)
{
    return n && *n > 0;
}

// An empty `b` takes no part in the comparison, so a call with one mode tests that mode alone. An
// absent mode matches nothing.
bool esModo(const std::optional<QString> &modo, QLatin1String a, QLatin1String b = QLatin1String())
{
    return modo && (*modo == a || (!b.isEmpty() && *modo == b));
}

// These are compared with modes already lower-cased and trimmed, so the literals have to stay
// lower-case.
const QLatin1String kPorGasto("por_gasto");
const QLatin1String kCadaGasto("cada_gasto");
const QLatin1String kParaTodos("para_todos");
const QLatin1String kAgrupacionLibre("agrupacion_libre");

// Sums the plan's expenses, each by its first snapshot entry above 0.01.
Decimal sumaPrimerasEntradas(const QList<QJsonObject> &entradas, const QList<qint64> &ids)
{
    Decimal suma;
    for (const qint64 id : ids) {
        for (const QJsonObject &e : entradas) {
            if (comprobante_json::idGastoEntradaAplicacion(e) != id)
                continue;
            if (const Decimal m = comprobante_json::montoEntradaAplicacion(e); m > kCentimoPol)
                suma += m;
            // The first entry of the expense ends its search even when its amount was too small to
            // add: entries of 0 and then 30 for one expense contribute 0.
            // `montoAplicadoGastoEnPago` differs, as it goes on to the 30.
            break;
        }
    }
    return suma;
}

// A context at least as large as the group must hold all its expenses. For the group {1, 2, 3},
// the context {1, 2, 3, 9} passes and {1, 2, 4} does not, while {1, 2} passes unchecked because it
// is smaller. No context, or an empty one, sets no limit.
bool grupoPasaContexto(const ComprobanteGrupoAgrupacion &grupo, const std::optional<QSet<qint64>> &contexto)
{
    if (!contexto || contexto->isEmpty() || contexto->size() < grupo.idsGasto.size())
        return true;
    return std::all_of(grupo.idsGasto.cbegin(), grupo.idsGasto.cend(), [&](qint64 id) { return contexto->contains(id); });
}

Decimal lecturaLinea(const QJsonObject &linea, const QString &key)
{
    return comprobante_json::monto(linea.value(key));
}

} // namespace

std::optional<QString> modoComprobantePagoNormalizado(const std::optional<QString> &modo)
{
    const QString t = modo.value_or(QString()).toLower().trimmed();
    // Text made only of spaces becomes absent here, so callers never have to tell an empty mode
    // from a missing one.
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Accepts a null payment, and a payment without meta, as having no mode; the mode tests below pass
// their pointer straight through and rely on it.
std::optional<QString> modoComprobanteDePago(const Pago *pago)
{
    if (!pago || !pago->metaJson)
        return std::nullopt;
    const QJsonValue v = pago->metaJson->value(QStringLiteral("comprobante_modo"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return modoComprobantePagoNormalizado(comprobante_json::texto(v));
}

bool pagoMetaEsModoParaTodos(const Pago *pago)
{
    return esModo(modoComprobanteDePago(pago), kParaTodos);
}

bool pagoMetaEsModoAgrupacionLibre(const Pago *pago)
{
    return esModo(modoComprobanteDePago(pago), kAgrupacionLibre);
}

bool pagoMetaEsModoPorGasto(const Pago *pago)
{
    return esModo(modoComprobanteDePago(pago), kPorGasto, kCadaGasto);
}

// Presence decides, not the value: a stored 0 is returned ahead of the draft payment. Callers that
// need a usable id go through `idPagoFiscalOperacionDesdeGasto` or test for a positive one.
std::optional<qint64> idPagoReferenciaDeGasto(const GastoPendiente &gasto)
{
    return gasto.idPagoReferenciaComprobantes ? gasto.idPagoReferenciaComprobantes : gasto.idPagoBorrador;
}

// An absent result means there is no snapshot list, while an empty list means there is one without
// maps. `montoGrupoPlanAgrupacionLibre` and `pagoIncluyeIdGasto` end early on the former.
std::optional<QList<QJsonObject>> snapshotAplicacionesDePago(const Pago &pago)
{
    if (!pago.metaJson)
        return std::nullopt;
    // Only a list counts, as the para-todos reader of voucher rows has it: a
    // JSON text, well formed or not, is no snapshot.
    const QJsonValue v = pago.metaJson->value(QStringLiteral("comprobante_aplicaciones_snapshot"));
    if (!v.isArray())
        return std::nullopt;
    return comprobante_json::mapas(v);
}

bool pagoIncluyeIdGasto(const Pago &pago, qint64 idGasto)
{
    // Ids of 0 or less stand for no expense or no saved payment, so they never match, whatever the
    // snapshot holds.
    if (idGasto <= 0 || pago.idPago <= 0)
        return false;
    const std::optional<QList<QJsonObject>> entradas = snapshotAplicacionesDePago(pago);
    if (!entradas)
        return false;
    return std::any_of(entradas->cbegin(), entradas->cend(),
                       [idGasto](const QJsonObject &e) { return comprobante_json::idGastoEntradaAplicacion(e) == idGasto; });
}

QList<qint64> idsGastoDesdeSnapshotPago(const Pago &pago)
{
    QList<qint64> ids;
    for (const QJsonObject &e : snapshotAplicacionesDePago(pago).value_or(QList<QJsonObject>()))
        if (const std::optional<qint64> id = comprobante_json::idGastoEntradaAplicacion(e); positivoPol(id) && !ids.contains(*id))
            ids.append(*id);
    // Sorting makes the result independent of the order of the snapshot entries.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The known amount wins without reading the snapshot. Otherwise entries of the expense at or below
// one cent are passed over until one exceeds it, and 0 is returned when none does.
Decimal montoAplicadoGastoEnPago(qint64 idGasto, std::optional<Decimal> conocido, const Pago &pago)
{
    if (conocido && *conocido > kCentimoPol)
        return *conocido;
    for (const QJsonObject &e : snapshotAplicacionesDePago(pago).value_or(QList<QJsonObject>()))
        if (comprobante_json::idGastoEntradaAplicacion(e) == idGasto)
            if (const Decimal m = comprobante_json::montoEntradaAplicacion(e); m > kCentimoPol)
                return m;
    return Decimal();
}

QList<qint64> idsGastoPlanAgrupacionLibre(const GastoPendiente &gasto)
{
    return ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(gasto.metaJson);
}

bool gastoEsFilaGrupoAgrupacionLibre(const GastoPendiente &gasto)
{
    return ComprobanteGrupoAgrupacion::esFilaGrupo(gasto.metaJson);
}

Decimal montoGrupoPlanAgrupacionLibre(const Pago &pago, const ComprobanteGrupoAgrupacion &grupo)
{
    const std::optional<QList<QJsonObject>> entradas = snapshotAplicacionesDePago(pago);
    if (!entradas)
        return Decimal();
    return roundMonedaFiscal(sumaPrimerasEntradas(*entradas, grupo.idsGasto));
}

GastoPendiente gastoAnclaGrupoAgrupacionLibre(const GastoPendiente &base, const Pago &pago,
                                              const ComprobanteGrupoAgrupacion &grupo,
                                              std::optional<Decimal> montoGrupoOverride)
{
    const Decimal monto = montoGrupoOverride.value_or(montoGrupoPlanAgrupacionLibre(pago, grupo));
    QJsonObject meta = base.metaJson.value_or(QJsonObject());
    // The markers go in after the base meta, so they replace keys of the same name. The group
    // readers take the plan and the payment id from this meta, not from the row's fields.
    const QJsonObject marcas = grupo.metaFilaComprobantes(pago.idPago);
    for (auto it = marcas.constBegin(); it != marcas.constEnd(); ++it)
        meta.insert(it.key(), it.value());

    // Starting from the descriptive copy keeps the base expense's own amounts and application link
    // out of the group row, where they would mix with the group's.
    GastoPendiente g = gastoDescriptivoDesde(base);
    g.metaJson = meta;
    g.pagado = monto;
    g.tesoreriaAplicadoTotal = monto;
    g.montoAplicadoEnPago = monto;
    g.montoEnBorrador = Decimal();
    // The whole amount falls on one side, by the base expense's own flag: with 120 paid, the split
    // is 120 and 0 when it requires a voucher, 0 and 120 when it does not.
    g.montoPagadoSujetoComprobante = base.requiereComprobante ? monto : Decimal();
    g.montoPagadoNoSujetoComprobante = monto - g.montoPagadoSujetoComprobante;
    // The payment's voucher file and name take precedence; each falls back to the base separately
    // when the payment lacks it.
    g.pagoVoucherFileId = pago.pagoFileId ? pago.pagoFileId : base.pagoVoucherFileId;
    g.pagoVoucherNombre = pago.nombrePdfVoucher ? pago.nombrePdfVoucher : base.pagoVoucherNombre;
    g.idPagoReferenciaComprobantes = pago.idPago;
    g.pagoComprobanteModo = QString(kAgrupacionLibre);
    // Set whatever the base says, so it must not be used to derive the split above.
    g.requiereComprobante = true;
    return g;
}

// Copies field by field, so a new descriptive field reaches group rows only if it is added here.
// The meta is not copied either; `gastoAnclaGrupoAgrupacionLibre` takes it from the base itself.
GastoPendiente gastoDescriptivoDesde(const GastoPendiente &base)
{
    GastoPendiente g;
    g.idGasto = base.idGasto;
    g.fechaGasto = base.fechaGasto;
    g.descripcion = base.descripcion;
    g.montoTotal = base.montoTotal;
    g.moneda = base.moneda;
    g.tipoGasto = base.tipoGasto;
    g.idServicio = base.idServicio;
    g.idEjecutora = base.idEjecutora;
    g.idEconomico = base.idEconomico;
    g.economicoGenerica = base.economicoGenerica;
    g.economicoEspecifica = base.economicoEspecifica;
    g.economicoGrupo = base.economicoGrupo;
    g.economicoAmbito = base.economicoAmbito;
    g.servicioCodigo = base.servicioCodigo;
    g.estadoComprobante = base.estadoComprobante;
    g.requiereComprobanteDefinido = base.requiereComprobanteDefinido;
    g.ejecutoraNombre = base.ejecutoraNombre;
    g.pendiente = base.pendiente;
    g.idTercero = base.idTercero;
    g.terceroNombre = base.terceroNombre;
    g.terceroRuc = base.terceroRuc;
    g.cierreExcepcionRendicion = base.cierreExcepcionRendicion;
    g.cierreExcepcionTesoreria = base.cierreExcepcionTesoreria;
    g.idPagoBorrador = base.idPagoBorrador;
    return g;
}

std::optional<GastoPendiente> anclaGrupoAgrupacionLibreDesdePagos(const GastoPendiente &gasto, const QList<Pago> &pagos,
                                                                  const std::optional<QSet<qint64>> &idsGastoContexto)
{
    // A row that already stands for a group comes back unchanged, and the context is not applied
    // to it.
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        return gasto;
    const std::optional<qint64> referencia = idPagoReferenciaDeGasto(gasto);
    for (const Pago &pago : pagos) {
        // A positive reference limits the search to that payment. Without one, every free-group
        // payment is a candidate and the first fitting group in list order wins.
        if (!pagoMetaEsModoAgrupacionLibre(&pago) || (positivoPol(referencia) && pago.idPago != *referencia))
            continue;
        for (const ComprobanteGrupoAgrupacion &grupo : ComprobanteGrupoAgrupacion::listaDesdeMetaPago(pago.metaJson))
            if (grupo.idsGasto.contains(gasto.idGasto) && grupoPasaContexto(grupo, idsGastoContexto))
                return gastoAnclaGrupoAgrupacionLibre(gasto, pago, grupo);
    }
    return std::nullopt;
}

// Prefers the amounts already on the row, applied first and then paid. Only when neither exceeds
// one cent is the sum rebuilt from the snapshot of the payment named in the meta, over the plan's
// expenses.
Decimal pagadoFiscalGrupoAgrupacionLibre(const GastoPendiente &gasto, const QList<Pago> &pagos)
{
    if (gasto.montoAplicadoEnPago && *gasto.montoAplicadoEnPago > kCentimoPol)
        return *gasto.montoAplicadoEnPago;
    if (gasto.pagado > kCentimoPol)
        return gasto.pagado;
    const std::optional<qint64> idPago = ComprobanteGrupoAgrupacion::idPagoDesdeMeta(gasto.metaJson);
    const QList<qint64> plan = idsGastoPlanAgrupacionLibre(gasto);
    if (!idPago || plan.isEmpty())
        return Decimal();
    for (const Pago &pago : pagos) {
        if (pago.idPago != *idPago)
            continue;
        const std::optional<QList<QJsonObject>> entradas = snapshotAplicacionesDePago(pago);
        if (!entradas)
            return Decimal();
        if (const Decimal suma = sumaPrimerasEntradas(*entradas, plan); suma > kCentimoPol)
            return suma;
    }
    return Decimal();
}

// For an ordinary row this returns the whole group's amount, not the expense's share: two members
// of a group paid 150 each read 150. Totals over such rows therefore need
// `sumaFiscalDedupeGastos`.
Decimal pagadoFiscalTablaConGrupoInferido(const GastoPendiente &gasto, const QList<Pago> &pagos)
{
    if (gastoEsFilaGrupoAgrupacionLibre(gasto))
        return pagadoFiscalGrupoAgrupacionLibre(gasto, pagos);
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibreDesdePagos(gasto, pagos);
    return ancla ? pagadoFiscalGrupoAgrupacionLibre(*ancla, pagos) : Decimal();
}

Decimal rendidoFiscalGrupoAgrupacionLibre(const GastoPendiente &gasto, const QList<QJsonObject> &comprobantes)
{
    const std::optional<qint64> idPago = ComprobanteGrupoAgrupacion::idPagoDesdeMeta(gasto.metaJson);
    const QList<qint64> plan = idsGastoPlanAgrupacionLibre(gasto);
    if (!idPago || plan.isEmpty())
        return Decimal();
    // Compared as sets, so order does not matter. With a plan of {1, 2}, a voucher naming 2 and 1
    // counts, while one naming only 1, or 1, 2 and 3, does not.
    const QSet<qint64> planSet(plan.cbegin(), plan.cend());
    QSet<qint64> vistos;
    Decimal suma;
    for (const QJsonObject &c : comprobantes) {
        const std::optional<qint64> id = comprobante_json::entero(c.value(QStringLiteral("id_comprobante")));
        if (!id || vistos.contains(*id))
            continue;
        // Marked before the payment and expense checks, so the first row with an id decides for
        // that voucher and a later copy is ignored even if it would have matched.
        vistos.insert(*id);
        // A voucher without a payment id compares as different and is skipped too.
        if (comprobante_json::entero(c.value(QStringLiteral("id_pago"))) != *idPago)
            continue;
        const QList<qint64> ids = idsGastoListaDesdeComprobanteRowCanonico(c);
        if (QSet<qint64>(ids.cbegin(), ids.cend()) != planSet)
            continue;
        suma += totalFiscalDeclaradoEnComprobanteCanonico(c);
    }
    return suma.roundedToCents();
}

std::optional<GastoPendiente> gastoPendientePreferidoEnLista(const QList<GastoPendiente> &gastos, qint64 idGasto,
                                                             std::optional<qint64> idPago,
                                                             std::optional<qint64> idAplicacion)
{
    if (idGasto <= 0)
        return std::nullopt;
    if (positivoPol(idAplicacion)) {
        // The application outranks the payment and is searched from the end, so the last matching
        // row wins; the payment search below takes the first. Neither falls back to a looser
        // match, which would hand the caller a row of another application or payment.
        for (auto it = gastos.crbegin(); it != gastos.crend(); ++it)
            if (it->idGasto == idGasto && it->idAplicacionPago == idAplicacion)
                return *it;
        return std::nullopt;
    }
    if (positivoPol(idPago)) {
        for (const GastoPendiente &g : gastos)
            if (g.idGasto == idGasto && idPagoReferenciaDeGasto(g) == idPago)
                return g;
        return std::nullopt;
    }
    // With neither id given, a row not tied to an application is preferred; the first row tied to
    // one serves only when there is no other.
    std::optional<GastoPendiente> primero;
    for (const GastoPendiente &g : gastos) {
        if (g.idGasto != idGasto)
            continue;
        if (!positivoPol(g.idAplicacionPago))
            return g;
        if (!primero)
            primero = g;
    }
    return primero;
}

std::optional<qint64> idPagoFiscalOperacionDesdeGasto(const GastoPendiente &gasto)
{
    const std::optional<qint64> referencia = idPagoReferenciaDeGasto(gasto);
    return positivoPol(referencia) ? referencia : std::nullopt;
}

bool gastoUsaAgregacionFiscalPorPagoEnPagos(const GastoPendiente &gasto, const QList<Pago> &pagos)
{
    const std::optional<QString> propio = modoComprobantePagoNormalizado(gasto.pagoComprobanteModo);
    if (esModo(propio, kAgrupacionLibre, kPorGasto))
        return false;
    if (esModo(propio, kParaTodos))
        return true;
    const std::optional<qint64> referencia = idPagoFiscalOperacionDesdeGasto(gasto);
    if (!referencia)
        return false;
    for (const Pago &pago : pagos) {
        if (pago.idPago != *referencia)
            continue;
        if (pagoMetaEsModoPorGasto(&pago))
            return false;
        if (pagoMetaEsModoParaTodos(&pago))
            return true;
    }
    return false;
}

QString claveDedupeSumaFiscalComprobantes(const GastoPendiente &gasto, const QList<Pago> &pagos)
{
    if (const std::optional<QString> grupo = ComprobanteGrupoAgrupacion::claveLineaDesdeMeta(gasto.metaJson);
        grupo && gastoEsFilaGrupoAgrupacionLibre(gasto))
        return *grupo;
    const std::optional<qint64> referencia = idPagoFiscalOperacionDesdeGasto(gasto);
    if (referencia) {
        for (const Pago &pago : pagos) {
            if (pago.idPago != *referencia || !pagoMetaEsModoAgrupacionLibre(&pago))
                continue;
            // Ordinary rows of a group's members get one shared key from the payment and the
            // group. Unlike the anchor search, no context is applied here.
            for (const ComprobanteGrupoAgrupacion &g : ComprobanteGrupoAgrupacion::listaDesdeMetaPago(pago.metaJson))
                if (g.idsGasto.contains(gasto.idGasto))
                    return QStringLiteral("gr:%1:%2").arg(*referencia).arg(g.grupo);
        }
        if (gastoUsaAgregacionFiscalPorPagoEnPagos(gasto, pagos))
            return QStringLiteral("pago:%1").arg(*referencia);
    }
    if (positivoPol(gasto.idAplicacionPago))
        return QStringLiteral("ap:%1").arg(*gasto.idAplicacionPago);
    if (positivoPol(gasto.idPagoReferenciaComprobantes) && gasto.montoAplicadoEnPago && *gasto.montoAplicadoEnPago > kCentimoPol)
        return QStringLiteral("gasto:%1:pago:%2").arg(gasto.idGasto).arg(*gasto.idPagoReferenciaComprobantes);
    // Without a usable payment or application, all rows of the same expense collapse into one key.
    return QStringLiteral("g:%1").arg(gasto.idGasto);
}

Decimal sumaFiscalDedupeGastos(const QList<GastoPendiente> &gastos, const QList<Pago> &pagos,
                               const std::function<Decimal(const GastoPendiente &)> &monto)
{
    QSet<QString> vistas;
    Decimal suma;
    for (const GastoPendiente &g : gastos) {
        const QString clave = claveDedupeSumaFiscalComprobantes(g, pagos);
        if (vistas.contains(clave))
            continue;
        // The key is taken before the amount is known, so a first row worth 0 still shuts out
        // later rows of that key. Rows of 100 and 100 under "pago:7" and 30 under "g:5" add up to
        // 130.
        vistas.insert(clave);
        suma += monto(g);
    }
    // Rounded once at the end, so fractions of a cent from separate rows are not lost one by one.
    return suma.roundedToCents();
}

// Expense 5 with payment 7 gives "gasto:5:pago:7", and without a positive payment "gasto:5". The
// latter differs from the "g:5" of the dedupe keys, so the two kinds of key cannot share a set.
QString claveCoberturaFiscalGastoPago(qint64 idGasto, std::optional<qint64> idPago)
{
    if (positivoPol(idPago))
        return QStringLiteral("gasto:%1:pago:%2").arg(idGasto).arg(*idPago);
    return QStringLiteral("gasto:%1").arg(idGasto);
}

QSet<qint64> idsGastoConImporteDesdeDetalleLineas(const QList<QJsonObject> &lineas)
{
    QSet<qint64> ids;
    for (const QJsonObject &l : lineas) {
        const std::optional<qint64> id = comprobante_json::entero(l.value(QStringLiteral("id_gasto")));
        if (!positivoPol(id))
            continue;
        // Each fallback is tried only while the amount so far is one cent or less: the total, then
        // subtotal plus other charges, then quantity times unit price. A line with only quantity 3
        // and price 2.50 gives 7.50 and counts. Lines are judged singly, so two of 0.01 for one
        // expense do not add up to cover it.
        Decimal importe = lecturaLinea(l, QStringLiteral("total"));
        if (importe <= kCentimoPol)
            importe = lecturaLinea(l, QStringLiteral("subtotal")) + lecturaLinea(l, QStringLiteral("otros_cargos"));
        if (importe <= kCentimoPol)
            importe = lecturaLinea(l, QStringLiteral("cantidad")) * lecturaLinea(l, QStringLiteral("precio_unitario"));
        if (importe > kCentimoPol)
            ids.insert(*id);
    }
    return ids;
}

// Equality works both ways: with {1, 2} expected, lines covering only 1 fail, and so do lines
// covering 1, 2 and 3. An empty expectation passes without looking at the lines.
bool detalleCubreGastosEsperadosParaConfirmar(const QList<QJsonObject> &lineas, const QSet<qint64> &esperados)
{
    return esperados.isEmpty() || idsGastoConImporteDesdeDetalleLineas(lineas) == esperados;
}
