/*
 * Reads voucher rows whose expense links may sit in columns, lists, snapshots or detail lines, and
 * works out which expenses each voucher justifies and for how much. Small readers feed two central
 * results, the strict list of linked expenses and the amount attributable to one expense. The link
 * tests, the set of covered expenses and the attachment search are built on those two. Nothing is
 * stored between calls, and input rows are not modified; the merge works on copies.
 */
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include "features/finance/models/pago.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

// 100 units are 0.01, at 10^4 units to one. Comparisons with it are strict, so an amount of
// exactly one cent still counts as nothing.
const Decimal kCentimoFila = Decimal::fromUnits(100);
// 5000 units are 0.50; an attributed amount must exceed this to link a voucher by amount.
const Decimal kUmbralVinculo = Decimal::fromUnits(5000);

Decimal montoDe(const QJsonObject &o, const QString &key)
{
    return comprobante_json::monto(o.value(key));
}

// Tells a field that is missing or null from one that holds zero.
bool presente(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<qint64> enteroDe(const QJsonObject &o, const QString &key)
{
    return comprobante_json::entero(o.value(key));
}

// Keeps order and duplicates; a value that is not an array gives an empty list.
QList<qint64> positivos(const QJsonValue &lista)
{
    QList<qint64> out;
    for (const QJsonValue &v : lista.toArray())
        if (const std::optional<qint64> id = comprobante_json::entero(v); id && *id > 0)
            out.append(*id);
    return out;
}

// Entries that are not objects are skipped, so this list can be shorter than the raw snapshot.
QList<QJsonObject> entradasSnapshot(const QJsonObject &comprobante)
{
    QList<QJsonObject> out;
    if (const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(comprobante))
        for (const QJsonValue &v : *snapshot)
            if (v.isObject())
                out.append(v.toObject());
    return out;
}

bool esBorrador(const QJsonObject &comprobante)
{
    return comprobante_json::texto(comprobante.value(QStringLiteral("estado"))).trimmed().toLower() == QLatin1String("borrador");
}

// A row without `sentido` counts as a purchase; an empty or different text does not.
bool esCompra(const QJsonObject &comprobante)
{
    const QJsonValue sentido = comprobante.value(QStringLiteral("sentido"));
    if (sentido.isUndefined() || sentido.isNull())
        return true;
    return comprobante_json::texto(sentido).trimmed().toLower() == QLatin1String("compra");
}

bool objetoNoVacio(const QJsonValue &v)
{
    return v.isObject() && !v.toObject().isEmpty();
}

// Wraps a single amount as a one-entry list, under a dummy id 0, to reuse the per-expense
// alignment with the header. When the total is a cent or less the sum itself is the target, so a
// missing total does not pull the amount towards zero.
Decimal alinearUno(Decimal suma, Decimal subtotal, Decimal total)
{
    const ImportesPorGasto alineado =
        alinearImportesPorGastoAlTotalCabecera({{0, suma}}, subtotal, total > kCentimoFila ? total : suma);
    return alineado.first().importe;
}

Decimal sumaBrutaDeLineas(const QJsonObject &comprobante, const QString &key)
{
    Decimal suma;
    for (const QJsonObject &linea : comprobante_json::mapas(comprobante.value(key)))
        suma += importeBrutoFiscalDesdeLinea(linea, comprobante);
    return suma.roundedToCents();
}

// Takes the largest reading, not the sum, because several vouchers can carry a snapshot entry of
// the same expense. The result starts at zero, which is also the answer when no entry names the
// expense.
Decimal maxSnapshot(const QList<QJsonObject> &comprobantes, qint64 idGasto,
                    const std::function<Decimal(const QJsonObject &)> &lectura)
{
    Decimal mayor;
    for (const QJsonObject &c : comprobantes)
        for (const QJsonObject &e : entradasSnapshot(c))
            if (enteroDe(e, QStringLiteral("id_gasto")) == idGasto)
                mayor = std::max(mayor, lectura(e));
    return mayor;
}

// Lower ranks come first: draft with file 0, draft without 1, other voucher with file 2, without
// 3.
int rangoAdjunto(const QJsonObject &comprobante)
{
    const bool conArchivo = idArchivoDesdeComprobanteMapCanonico(comprobante).has_value();
    if (esBorrador(comprobante))
        return conArchivo ? 0 : 1;
    return conArchivo ? 2 : 3;
}

} // namespace

// The snapshot may be an array or JSON text holding one. No value means nothing readable, while an
// empty array is returned as such, so callers have to test for both.
std::optional<QJsonArray> gastosRendicionSnapshotList(const QJsonObject &comprobante)
{
    const QJsonValue v = comprobante.value(QStringLiteral("gastos_rendicion_snapshot"));
    if (v.isArray())
        return v.toArray();
    if (!v.isString() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().trimmed().toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    return doc.array();
}

// Takes the first integer found, in the order column, list, snapshot. Only the first element of
// the list and of the snapshot is looked at, and the sign is not checked, so the id may be zero or
// negative.
std::optional<qint64> primerIdGastoDesdeComprobanteCanonico(const QJsonObject &comprobante)
{
    if (const std::optional<qint64> id = enteroDe(comprobante, QStringLiteral("id_gasto")))
        return id;
    const QJsonArray ids = comprobante.value(QStringLiteral("ids_gasto")).toArray();
    if (!ids.isEmpty())
        if (const std::optional<qint64> id = comprobante_json::entero(ids.first()))
            return id;
    const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(comprobante);
    if (snapshot && !snapshot->isEmpty() && snapshot->first().isObject())
        return enteroDe(snapshot->first().toObject(), QStringLiteral("id_gasto"));
    return std::nullopt;
}

// With `id_gasto` 5, `ids_gasto` [7, 5] and a snapshot naming 9 the result is 5, 7, 9: first
// appearance sets the order, and ids below 1 are dropped.
QList<qint64> idsGastoListaDesdeComprobanteRowCanonico(const QJsonObject &comprobante)
{
    QList<qint64> candidatos;
    if (const std::optional<qint64> id = enteroDe(comprobante, QStringLiteral("id_gasto")))
        candidatos.append(*id);
    candidatos += positivos(comprobante.value(QStringLiteral("ids_gasto")));
    for (const QJsonObject &e : entradasSnapshot(comprobante))
        if (const std::optional<qint64> id = enteroDe(e, QStringLiteral("id_gasto")))
            candidatos.append(*id);
    QList<qint64> out;
    for (qint64 id : candidatos)
        if (id > 0 && !out.contains(id))
            out.append(id);
    return out;
}

// The second spelling is read when the first gives no integer. Zero and negative ids pass through,
// so the link tests check the sign themselves.
std::optional<qint64> idAplicacionColumnaComprobanteCanonico(const QJsonObject &comprobante)
{
    if (const std::optional<qint64> id = comprobante_json::enteroFlexible(comprobante.value(QStringLiteral("id_aplicacion"))))
        return id;
    return comprobante_json::enteroFlexible(comprobante.value(QStringLiteral("idAplicacion")));
}

// An id below 1 in the column does not count as a file and lets `meta_json` be tried.
std::optional<qint64> idArchivoDesdeComprobanteMapCanonico(const QJsonObject &comprobante)
{
    if (const std::optional<qint64> id = enteroDe(comprobante, QStringLiteral("id_archivo")); id && *id >= 1)
        return id;
    const QJsonValue meta = comprobante.value(QStringLiteral("meta_json"));
    if (meta.isObject())
        if (const std::optional<qint64> id = enteroDe(meta.toObject(), QStringLiteral("id_archivo")); id && *id > 0)
            return id;
    return std::nullopt;
}

bool comprobanteTieneCierreExcepcionRendicion(const QJsonObject &comprobante)
{
    const QString key = QStringLiteral("cierre_excepcion_rendicion");
    if (objetoNoVacio(comprobante.value(key)))
        return true;
    const QJsonValue meta = comprobante.value(QStringLiteral("meta_json"));
    return meta.isObject() && objetoNoVacio(meta.toObject().value(key));
}

// Rows without `id_comprobante` are dropped. A later row replaces the held one whole, except that
// its empty expense links (snapshot, id list, id) are filled from the held row, so a leaner copy
// does not lose them. Positions follow first appearance.
QList<QJsonObject> mergeComprobantesPorIdPreferirSegundoCanonico(const QList<QJsonObject> &primero,
                                                                 const QList<QJsonObject> &segundo)
{
    QList<qint64> orden;
    QHash<qint64, QJsonObject> porId;
    const QString kSnapshot = QStringLiteral("gastos_rendicion_snapshot");
    const QString kIds = QStringLiteral("ids_gasto");
    const QString kId = QStringLiteral("id_gasto");
    // The hash has no order of its own, so `orden` records an id the first time it is seen, and a
    // replacement keeps its place.
    auto guardar = [&](qint64 id, const QJsonObject &fila) {
        if (!porId.contains(id))
            orden.append(id);
        porId.insert(id, fila);
    };
    for (const QJsonObject &fila : primero)
        if (const std::optional<qint64> id = enteroDe(fila, QStringLiteral("id_comprobante")))
            guardar(*id, fila);
    for (QJsonObject fila : segundo) {
        const std::optional<qint64> id = enteroDe(fila, QStringLiteral("id_comprobante"));
        if (!id)
            continue;
        // `held` points into `porId`, so it has to be used up before `guardar` inserts into that
        // hash.
        if (const auto held = porId.constFind(*id); held != porId.constEnd()) {
            const std::optional<QJsonArray> propio = gastosRendicionSnapshotList(fila);
            const std::optional<QJsonArray> previo = gastosRendicionSnapshotList(*held);
            // The held value is copied as it was stored, whether array or text.
            if ((!propio || propio->isEmpty()) && previo && !previo->isEmpty())
                fila.insert(kSnapshot, held->value(kSnapshot));
            const QJsonValue ids = fila.value(kIds);
            const QJsonValue idsPrevios = held->value(kIds);
            const bool idsVacios = ids.isUndefined() || ids.isNull() || (ids.isArray() && ids.toArray().isEmpty());
            const bool previosVacios = idsPrevios.isUndefined() || idsPrevios.isNull()
                                       || (idsPrevios.isArray() && idsPrevios.toArray().isEmpty());
            if (idsVacios && !previosVacios)
                fila.insert(kIds, idsPrevios);
            if (comprobante_json::texto(fila.value(kId)).trimmed().isEmpty() && !comprobante_json::texto(held->value(kId)).trimmed().isEmpty())
                fila.insert(kId, held->value(kId));
        }
        guardar(*id, fila);
    }
    QList<QJsonObject> out;
    for (qint64 id : orden)
        out.append(porId.value(id));
    return out;
}

// The first amount above one cent wins; the last field is returned whatever it holds. Readings of
// 0, 80 and 120 give 80.
Decimal montoAplicadoDesdeSnapshotMapCanonico(const QJsonObject &entrada)
{
    const Decimal enPago = montoDe(entrada, QStringLiteral("monto_aplicado_en_pago"));
    if (enPago > kCentimoFila)
        return enPago;
    const Decimal pagado = montoDe(entrada, QStringLiteral("pagado"));
    if (pagado > kCentimoFila)
        return pagado;
    return montoDe(entrada, QStringLiteral("monto_aplicado"));
}

Decimal maxMontoAplicadoSnapshotParaIdGastoCanonico(const QList<QJsonObject> &comprobantes, qint64 idGasto)
{
    return maxSnapshot(comprobantes, idGasto, montoAplicadoDesdeSnapshotMapCanonico);
}

Decimal maxMontoTotalSnapshotParaIdGastoCanonico(const QList<QJsonObject> &comprobantes, qint64 idGasto)
{
    return maxSnapshot(comprobantes, idGasto, [](const QJsonObject &e) { return montoDe(e, QStringLiteral("monto_total")); });
}

// With a payment id the first matching payment that has an amount answers. Without one, an amount
// is given only if exactly one payment has it: payments of 30 and 50 for the same expense are
// ambiguous and give zero.
Decimal montoAplicadoEnPagoDesdePagosListCanonico(const QList<Pago> &pagos, qint64 idGasto, std::optional<qint64> idPago)
{
    const bool conPago = idPago && *idPago > 0;
    QList<Decimal> montos;
    for (const Pago &pago : pagos) {
        if (conPago && pago.idPago != *idPago)
            continue;
        if (!pago.metaJson)
            continue;
        const QJsonObject &meta = *pago.metaJson;
        const QJsonValue snapshot = meta.value(QStringLiteral("comprobante_aplicaciones_snapshot"));
        if (comprobante_json::texto(meta.value(QStringLiteral("comprobante_modo"))).trimmed().toLower() != QLatin1String("para_todos")
            || !snapshot.isArray())
            continue;
        for (const QJsonObject &e : comprobante_json::mapas(snapshot)) {
            if (comprobante_json::idGastoEntradaAplicacion(e) != idGasto)
                continue;
            const Decimal monto = comprobante_json::montoEntradaAplicacion(e);
            if (monto > kCentimoFila) {
                montos.append(monto);
                // At most one amount per payment, so the size of `montos` counts payments and the
                // uniqueness test at the end holds.
                break;
            }
        }
    }
    if (conPago)
        return montos.isEmpty() ? Decimal() : montos.first();
    return montos.size() == 1 ? montos.first() : Decimal();
}

// Any integer id counts here, even zero; the functions that read amounts then ask for an id of at
// least 1.
bool comprobanteDetalleLineasDeclaranIdGasto(const QJsonObject &comprobante)
{
    const QList<QJsonObject> lineas = comprobante_json::mapas(comprobante.value(QStringLiteral("detalle_lineas")));
    return std::any_of(lineas.begin(), lineas.end(),
                       [](const QJsonObject &l) { return enteroDe(l, QStringLiteral("id_gasto")).has_value(); });
}

// Adds up the lines of each expense and aligns the result with the header's subtotal and total.
// Lines without a positive id or worth a cent or less are left out, so an expense may be missing
// from the result even though a line names it.
ImportesPorGasto importesFiscalOperativosPorIdGastoDesdeDetalle(const QJsonObject &comprobante)
{
    ImportesPorGasto porGasto;
    for (const QJsonObject &linea : comprobante_json::mapas(comprobante.value(QStringLiteral("detalle_lineas")))) {
        const std::optional<qint64> id = enteroDe(linea, QStringLiteral("id_gasto"));
        if (!id || *id < 1)
            continue;
        const Decimal monto = importeBrutoFiscalDesdeLinea(linea, comprobante);
        if (monto <= kCentimoFila)
            continue;
        // A linear search in a list, rather than a map, keeps the expenses in the order of their
        // lines.
        const auto it = std::find_if(porGasto.begin(), porGasto.end(),
                                     [&](const ImportePorGasto &i) { return i.idGasto == *id; });
        if (it == porGasto.end())
            porGasto.append({*id, monto.roundedToCents()});
        else
            it->importe = (it->importe + monto).roundedToCents();
    }
    // With no amounts there is nothing to spread the header total over, so the alignment is
    // skipped.
    if (porGasto.isEmpty())
        return porGasto;
    return alinearImportesPorGastoAlTotalCabecera(porGasto, montoDe(comprobante, QStringLiteral("subtotal")),
                                                  montoDe(comprobante, QStringLiteral("total")));
}

Decimal fiscalDesdeDetalleLineasComprobantePorGasto(const QJsonObject &comprobante, qint64 idGasto)
{
    for (const ImportePorGasto &i : importesFiscalOperativosPorIdGastoDesdeDetalle(comprobante))
        if (i.idGasto == idGasto)
            return i.importe;
    return {};
}

// Sources by priority: `total_fiscal_sire`, the sum of the detail lines, the sum of the items, the
// header total. A source worth a cent or less gives way to the next, and a sum of lines is aligned
// with the header before it is returned.
Decimal totalFiscalDeclaradoEnComprobanteCanonico(const QJsonObject &comprobante)
{
    const Decimal sire = montoDe(comprobante, QStringLiteral("total_fiscal_sire"));
    if (sire > kCentimoFila)
        return sire.roundedToCents();
    const Decimal total = montoDe(comprobante, QStringLiteral("total")).roundedToCents();
    const Decimal subtotal = montoDe(comprobante, QStringLiteral("subtotal")).roundedToCents();
    for (const QString &key : {QStringLiteral("detalle_lineas"), QStringLiteral("items")}) {
        if (comprobante.value(key).toArray().isEmpty())
            continue;
        const Decimal suma = sumaBrutaDeLineas(comprobante, key);
        if (suma > kCentimoFila)
            return alinearUno(suma, subtotal, total);
    }
    return total;
}

// Detail lines with an amount outrank the columns, since they say what each expense received. The
// column, the list and the snapshot are consulted when no line names an expense with an amount.
QList<qint64> idsGastoVinculoRendicionEstrictoCanonico(const QJsonObject &comprobante)
{
    if (comprobanteDetalleLineasDeclaranIdGasto(comprobante)) {
        const ImportesPorGasto importes = importesFiscalOperativosPorIdGastoDesdeDetalle(comprobante);
        QList<qint64> out;
        for (const QJsonObject &linea : comprobante_json::mapas(comprobante.value(QStringLiteral("detalle_lineas")))) {
            const std::optional<qint64> id = enteroDe(linea, QStringLiteral("id_gasto"));
            if (!id || *id < 1 || out.contains(*id))
                continue;
            const bool conMonto = std::any_of(importes.begin(), importes.end(), [&](const ImportePorGasto &i) {
                return i.idGasto == *id && i.importe > kCentimoFila;
            });
            if (conMonto)
                out.append(*id);
        }
        if (!out.isEmpty())
            return out;
    }
    const std::optional<qint64> g = enteroDe(comprobante, QStringLiteral("id_gasto"));
    const QList<qint64> l = positivos(comprobante.value(QStringLiteral("ids_gasto")));
    const std::optional<QJsonArray> p = gastosRendicionSnapshotList(comprobante);
    // Counts raw entries, including any that are not objects, because the size is compared with
    // the id list below.
    const qsizetype entradas = p ? p->size() : 0;
    // Without a usable `id_gasto` the whole id list is taken; a snapshot helps only when its
    // single entry leaves no doubt about the expense.
    if (!g || *g < 1) {
        if (!l.isEmpty())
            return l;
        if (entradas == 1 && p->first().isObject())
            if (const std::optional<qint64> id = enteroDe(p->first().toObject(), QStringLiteral("id_gasto")); id && *id > 0)
                return {*id};
        return {};
    }
    // The list is believed only when the snapshot has as many entries and the list contains
    // `id_gasto`. With `id_gasto` 5 and `ids_gasto` [5, 8], two snapshot entries give [5, 8], but
    // one entry gives [5].
    if (l.size() >= 2 && entradas >= 2 && entradas == l.size() && l.contains(*g))
        return l;
    return {*g};
}

// An expense outside a non-empty strict list gets zero at once. Otherwise the amount comes from
// the header or the snapshot when the lines name no expense, and from the lines when they do.
Decimal fiscalAtribuibleComprobanteAGastoCanonico(const QJsonObject &comprobante, qint64 idGasto)
{
    const QList<qint64> estricto = idsGastoVinculoRendicionEstrictoCanonico(comprobante);
    if (!estricto.isEmpty() && !estricto.contains(idGasto))
        return {};
    const QList<qint64> l = positivos(comprobante.value(QStringLiteral("ids_gasto")));

    if (!comprobanteDetalleLineasDeclaranIdGasto(comprobante)) {
        const std::optional<qint64> g = enteroDe(comprobante, QStringLiteral("id_gasto"));
        // A voucher with at most one listed expense belongs to it entirely, so the full declared
        // total is returned.
        if (l.size() <= 1 && (g == idGasto || l.contains(idGasto)))
            return totalFiscalDeclaradoEnComprobanteCanonico(comprobante);
        for (const QJsonObject &e : entradasSnapshot(comprobante)) {
            if (enteroDe(e, QStringLiteral("id_gasto")) != idGasto)
                continue;
            // The snapshot entry is read as if it were a detail line; if that gives no amount, its
            // concept is tried.
            const Decimal comoLinea = importeBrutoFiscalDesdeLinea(e, comprobante);
            if (comoLinea > kCentimoFila)
                return comoLinea;
            const std::optional<qint64> economico = enteroDe(e, QStringLiteral("id_economico"));
            if (economico && *economico >= 1) {
                // Passes the concept id alone, so no other field of the entry can affect this
                // second reading.
                const Decimal porConcepto = importeBrutoFiscalDesdeLinea(
                    QJsonObject{{QStringLiteral("id_economico"), e.value(QStringLiteral("id_economico"))}}, comprobante);
                if (porConcepto > kCentimoFila)
                    return porConcepto;
            }
        }
        return {};
    }

    const Decimal f = fiscalDesdeDetalleLineasComprobantePorGasto(comprobante, idGasto);
    const Decimal declarado = totalFiscalDeclaradoEnComprobanteCanonico(comprobante);
    QSet<qint64> conMonto;
    for (const ImportePorGasto &i : importesFiscalOperativosPorIdGastoDesdeDetalle(comprobante))
        if (i.importe > kCentimoFila)
            conMonto.insert(i.idGasto);
    // With several expenses listed but lines that give an amount to this one alone, the declared
    // total wins once it exceeds the lines by more than 0.02. For `ids_gasto` [5, 8], lines of 40
    // for expense 5 and a declared 100, expense 5 gets 100.
    if (l.size() >= 2 && f > kCentimoFila && declarado > f + Decimal::fromUnits(200) && conMonto == QSet<qint64>{idGasto})
        return declarado;
    return f;
}

// A voucher that is not a draft passes at once. A draft needs both series and number, or a file,
// or a line with an amount, so that an empty draft does not count as justifying an expense.
bool comprobanteBorradorTieneSustentoFiscal(const QJsonObject &comprobante)
{
    if (!esBorrador(comprobante))
        return true;
    if (!comprobante_json::texto(comprobante.value(QStringLiteral("serie"))).trimmed().isEmpty()
        && !comprobante_json::texto(comprobante.value(QStringLiteral("numero"))).trimmed().isEmpty())
        return true;
    if (idArchivoDesdeComprobanteMapCanonico(comprobante))
        return true;
    const bool declaran = comprobanteDetalleLineasDeclaranIdGasto(comprobante);
    for (const QJsonObject &linea : comprobante_json::mapas(comprobante.value(QStringLiteral("detalle_lineas")))) {
        Decimal monto;
        // The first field present decides, even if it holds zero; the following ones are not read.
        for (const QString &key :
             {QStringLiteral("subtotal"), QStringLiteral("total"), QStringLiteral("importe"), QStringLiteral("monto")})
            if (presente(linea, key)) {
                monto = montoDe(linea, key);
                break;
            }
        if (monto <= kCentimoFila)
            continue;
        // Once some line names an expense, a line without a positive id no longer supports the
        // draft.
        if (!declaran)
            return true;
        if (const std::optional<qint64> id = enteroDe(linea, QStringLiteral("id_gasto")); id && *id > 0)
            return true;
    }
    return false;
}

// Either proof is enough: an amount above 0.50, or a place in the strict list. A voucher naming
// the expense therefore links even when its attributed amount is zero.
bool comprobanteLigaIdGastoCanonico(const QJsonObject &comprobante, qint64 idGasto)
{
    if (!comprobanteBorradorTieneSustentoFiscal(comprobante))
        return false;
    if (fiscalAtribuibleComprobanteAGastoCanonico(comprobante, idGasto) > kUmbralVinculo)
        return true;
    return idsGastoVinculoRendicionEstrictoCanonico(comprobante).contains(idGasto);
}

bool comprobanteLigaIdAplicacionCanonico(const QJsonObject &comprobante, qint64 idAplicacion)
{
    return idAplicacion > 0 && comprobanteBorradorTieneSustentoFiscal(comprobante)
           && idAplicacionColumnaComprobanteCanonico(comprobante) == idAplicacion;
}

// A match on the application settles it; otherwise the expense must link and, when a payment is
// given, the voucher must carry that same payment. A voucher without a payment id does not match a
// given payment.
bool comprobanteLigaLineaAplicacionCanonico(const QJsonObject &comprobante, std::optional<qint64> idAplicacion,
                                            qint64 idGasto, std::optional<qint64> idPago)
{
    if (idAplicacion && *idAplicacion > 0 && comprobanteLigaIdAplicacionCanonico(comprobante, *idAplicacion))
        return true;
    const std::optional<qint64> propia = idAplicacionColumnaComprobanteCanonico(comprobante);
    // The application is the same, yet the test above failed, so this is a draft without support;
    // trying the expense could not change that.
    if (propia && *propia > 0 && propia == idAplicacion)
        return false;
    if (!comprobanteLigaIdGastoCanonico(comprobante, idGasto))
        return false;
    if (!idPago || *idPago <= 0)
        return true;
    const std::optional<qint64> pago = enteroDe(comprobante, QStringLiteral("id_pago"));
    return pago && *pago > 0 && *pago == *idPago;
}

QList<qint64> idsGastoRendicionEfectivosDesdeComprobanteCanonico(const QJsonObject &comprobante)
{
    QList<qint64> out;
    for (qint64 id : idsGastoVinculoRendicionEstrictoCanonico(comprobante))
        if (fiscalAtribuibleComprobanteAGastoCanonico(comprobante, id) > kUmbralVinculo)
            out.append(id);
    return out;
}

// When no amount passes 0.50 the strict list is used instead, so a purchase voucher with small or
// unreadable amounts still covers the expenses it names.
QSet<qint64> idsGastoCubiertosPorComprobantesFromMapsCanonico(const QList<QJsonObject> &comprobantes)
{
    QSet<qint64> out;
    for (const QJsonObject &c : comprobantes) {
        if (!esCompra(c))
            continue;
        QList<qint64> ids = idsGastoRendicionEfectivosDesdeComprobanteCanonico(c);
        if (ids.isEmpty())
            ids = idsGastoVinculoRendicionEstrictoCanonico(c);
        for (qint64 id : ids)
            out.insert(id);
    }
    return out;
}

// Collects the voucher itself, then those linked to any of its expenses, then the purchase
// vouchers of the same payment. The final sort goes by rank, so the voucher itself need not come
// first in the result.
QList<QJsonObject> comprobantesVinculadosParaAdjuntoFiscalCanonico(const QJsonObject &comprobante,
                                                                   const QList<QJsonObject> &comprobantes)
{
    const std::optional<qint64> idPago = enteroDe(comprobante, QStringLiteral("id_pago"));
    const std::optional<qint64> idAplicacion = enteroDe(comprobante, QStringLiteral("id_aplicacion"));

    QList<QJsonObject> out;
    QSet<qint64> vistos;
    auto agregar = [&](const QJsonObject &c) {
        const std::optional<qint64> id = enteroDe(c, QStringLiteral("id_comprobante"));
        // Only rows with a positive id can be recognised as repeats; others are appended each time
        // they are offered.
        if (id && *id > 0) {
            if (vistos.contains(*id))
                return;
            vistos.insert(*id);
        }
        out.append(c);
    };
    agregar(comprobante);
    for (qint64 idGasto : idsGastoListaDesdeComprobanteRowCanonico(comprobante))
        for (const QJsonObject &c : comprobantes)
            if (comprobanteLigaLineaAplicacionCanonico(c, idAplicacion, idGasto, idPago))
                agregar(c);
    if (idPago && *idPago > 0)
        for (const QJsonObject &c : comprobantes)
            if (esCompra(c) && enteroDe(c, QStringLiteral("id_pago")) == idPago)
                agregar(c);
    // The sort must be stable: within a rank the order of collection remains, which puts the
    // voucher itself ahead of its equals.
    std::stable_sort(out.begin(), out.end(),
                     [](const QJsonObject &a, const QJsonObject &b) { return rangoAdjunto(a) < rangoAdjunto(b); });
    return out;
}

// The order is one of preference, inherited from the ranking: files of drafts precede those of
// other vouchers, and a file shared by several vouchers keeps its best position.
QList<qint64> idsArchivoAdjuntoCandidatosDesdeComprobante(const QJsonObject &comprobante,
                                                          const QList<QJsonObject> &comprobantes)
{
    QList<qint64> ids;
    for (const QJsonObject &c : comprobantesVinculadosParaAdjuntoFiscalCanonico(comprobante, comprobantes)) {
        const std::optional<qint64> id = idArchivoDesdeComprobanteMapCanonico(c);
        if (id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

std::optional<qint64> idArchivoAdjuntoPreferidoDesdeComprobanteCanonico(const QJsonObject &comprobante,
                                                                        const QList<QJsonObject> &comprobantes)
{
    const QList<qint64> ids = idsArchivoAdjuntoCandidatosDesdeComprobante(comprobante, comprobantes);
    return ids.isEmpty() ? std::nullopt : std::optional<qint64>(ids.first());
}
