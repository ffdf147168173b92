/*
 * Gathers a payment's voucher files from its own field and its metadata, and builds the metadata
 * list to store back. The other queries rest on pagoVouchersTodosDesdePago, so the yes-or-no tests
 * agree with the list.
 */
#include "features/modules/pagos/models/pago_vouchers.h"

#include "core/api/json_readers.h"

QList<PagoVoucherRef> pagoVouchersAdicionalesDesdeMeta(const std::optional<QJsonObject> &metaPago)
{
    QList<PagoVoucherRef> refs;
    if (!metaPago)
        return refs;
    for (const QJsonValue &v : json::array(metaPago->value(QStringLiteral("vouchers_adicionales")))) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QString id = json::firstTrimmedText(o, {"pago_file_id", "file_id"}).value_or(QString());
        PagoVoucherRef ref{id, json::firstTrimmedText(o, {"nombre_pdf_voucher", "nombre"})};
        // Equality looks at the file id alone, so the first entry for an id keeps its name and
        // later ones are dropped.
        if (id.isEmpty() || refs.contains(ref))
            continue;
        refs.append(std::move(ref));
    }
    return refs;
}

QList<PagoVoucherRef> pagoVouchersTodosDesdePago(const Pago &pago)
{
    QList<PagoVoucherRef> refs;
    const QString propio = pago.pagoFileId.value_or(QString()).trimmed();
    if (!propio.isEmpty())
        refs.append({propio, pago.nombrePdfVoucher});
    // The additional list has no repeats within itself, but it may name the payment's own file
    // again.
    for (PagoVoucherRef &ref : pagoVouchersAdicionalesDesdeMeta(pago.metaJson))
        if (!refs.contains(ref))
            refs.append(std::move(ref));
    return refs;
}

QList<PagoVoucherRef> pagoVoucherRefsDesdeGrupo(const PagoConGastosGrupo &grupo)
{
    return pagoVouchersTodosDesdePago(grupo.pago);
}

bool pagoTieneAlgunVoucher(const Pago &pago)
{
    return !pagoVouchersTodosDesdePago(pago).isEmpty();
}

bool grupoPagoTieneVoucherRef(const PagoConGastosGrupo &grupo)
{
    return pagoTieneAlgunVoucher(grupo.pago);
}

OrderedJsonArray pagoVouchersAdicionalesParaMeta(const QList<PagoVoucherRef> &vouchers)
{
    OrderedJsonArray out;
    // Starts at 1 because the first voucher is stored elsewhere: A, B, C gives entries for B and
    // C.
    for (qsizetype i = 1; i < vouchers.size(); ++i) {
        const PagoVoucherRef &ref = vouchers.at(i);
        OrderedJsonObject o{{QStringLiteral("pago_file_id"), ref.fileId}};
        const QString nombre = ref.nombre.value_or(QString()).trimmed();
        // A blank name leaves the key out, and reading the entry back still works by id.
        if (!nombre.isEmpty())
            o.insert(QStringLiteral("nombre_pdf_voucher"), nombre);
        out.append(o);
    }
    return out;
}
