/*
 * Builds the request body of a credit or debit note from the document it corrects. Lines begin as
 * drafts made from the origin's items, are changed through copies, and become JSON when
 * NotaDocumentoPayload::build gathers the ones that are kept. A note that fails a check throws, so
 * a partial body is never returned. The motive catalogues are here too, either read from JSON or
 * built in.
 */
#include "features/modules/facturacion/comprobantes/models/nota_documento.h"

#include "core/api/json_readers.h"

namespace {

// This factor and the porcentaje_igv sent by toApiPayload state the same 18 % and have to change
// together.
const Decimal kFactorIgvNota = Decimal::fromUnits(11800); // 1.18

// a / b rounded to ten-thousandths (halves away from zero); b is not 0.
Decimal dividirNota(Decimal a, Decimal b)
{
    // Both operands carry the same scale, which cancels out in a division, so the numerator is
    // scaled up once more to keep four places. The product is made in 128 bits because it can
    // exceed 64.
    const __int128 num = static_cast<__int128>(a.units()) * Decimal::kUnitsPerOne;
    __int128 den = b.units();
    __int128 n = num;
    // With the divisor made positive, the sign of the result rests in n alone, which the rounding
    // step relies on.
    if (den < 0) {
        den = -den;
        n = -n;
    }
    __int128 q = n / den;
    const __int128 r = n % den;
    // Division truncates toward zero and the remainder takes the sign of n, so its size is doubled
    // and compared with den. For 100 / 1.18, 10000000000 / 11800 gives 847457 with remainder 7400;
    // 14800 is at least 11800, so q becomes 847458, that is 84.7458.
    if ((r < 0 ? -r : r) * 2 >= den)
        q += n < 0 ? -1 : 1;
    return Decimal::fromUnits(static_cast<std::int64_t>(q));
}

// The second key is tried only when the first is missing or null; an empty text under the first
// counts as found. With neither, the result is a null QString.
QString textoMotivo(const QJsonObject &o, const char *clave, const char *alterna)
{
    QJsonValue v = o.value(QLatin1String(clave));
    if (v.isUndefined() || v.isNull())
        v = o.value(QLatin1String(alterna));
    if (v.isUndefined() || v.isNull())
        return QString();
    return json::text(v);
}

// The literals are decoded as UTF-8 because the descriptions hold accented letters and dashes.
QList<NotaMotivoCatalogo> listaMotivos(std::initializer_list<std::pair<const char *, const char *>> filas)
{
    QList<NotaMotivoCatalogo> out;
    for (const auto &[codigo, descripcion] : filas)
        out << NotaMotivoCatalogo{QString::fromUtf8(codigo), QString::fromUtf8(descripcion)};
    return out;
}

} // namespace

NotaItemDraft NotaItemDraft::fromDocumentoItem(const DocumentoItem &item)
{
    NotaItemDraft d;
    // A quantity of zero or less becomes 1, and cantidadOriginal takes that corrected value, so
    // putting it back cannot bring the unusable one in again.
    d.cantidad = item.cantidad > Decimal() ? item.cantidad : Decimal::fromInteger(1);
    d.cantidadOriginal = d.cantidad;
    d.precioUnitario = item.precioUnitario;
    // The test is on the item's own quantity, not on the 1 put in above, so a line without one
    // never divides by zero and goes on to the unit value. A total of 118 over 4 gives 29.5.
    if (d.precioUnitario <= Decimal() && item.cantidad > Decimal() && item.total > Decimal())
        d.precioUnitario = dividirNota(item.total, item.cantidad);
    // Reached only while the price is still not positive: a unit value of 100 becomes 118. If this
    // does not apply either, the price stays at zero or below.
    if (d.precioUnitario <= Decimal() && item.valorUnitario > Decimal())
        d.precioUnitario = item.valorUnitario * kFactorIgvNota;
    d.codigo = item.codigo;
    d.descripcion = item.descripcion;
    d.unidad = item.unidad;
    d.tipAfeIgv = item.tipAfeIgv;
    d.incluido = true;
    d.montoAjuste = Decimal();
    return d;
}

// Starts from a whole copy and overwrites just the fields present in cambios, so nullopt means
// keep. The code, unit, price, tax type and original quantity cannot be changed this way, and the
// draft it is called on stays as it was.
NotaItemDraft NotaItemDraft::copyWith(const Cambios &cambios) const
{
    NotaItemDraft d = *this;
    if (cambios.cantidad)
        d.cantidad = *cambios.cantidad;
    if (cambios.descripcion)
        d.descripcion = *cambios.descripcion;
    if (cambios.incluido)
        d.incluido = *cambios.incluido;
    if (cambios.montoAjuste)
        d.montoAjuste = *cambios.montoAjuste;
    return d;
}

Decimal NotaItemDraft::subtotalLinea() const
{
    const Decimal bruto = precioUnitario * cantidad;
    // The tax is divided out of the line's amount, not out of the unit price, so that rounding is
    // not multiplied by the quantity: 2 × 59 = 118, and 118 / 1.18 = 100.
    return tipAfeIgv == QLatin1String("10") ? dividirNota(bruto, kFactorIgvNota) : bruto;
}

OrderedJsonObject NotaItemDraft::toApiPayload() const
{
    OrderedJsonObject o;
    // A blank code drops its key, a blank unit is sent as "NIU", and the description is sent even
    // when empty.
    if (!codigo.trimmed().isEmpty())
        o.insert(QStringLiteral("codigo"), codigo.trimmed());
    o.insert(QStringLiteral("descripcion"), descripcion.trimmed());
    const QString unidadLimpia = unidad.trimmed();
    o.insert(QStringLiteral("unidad"), unidadLimpia.isEmpty() ? QStringLiteral("NIU") : unidadLimpia);
    o.insert(QStringLiteral("cantidad"), cantidad);
    // The Decimal holds four places already: the price goes out rounded to them.
    o.insert(QStringLiteral("precio_unitario"), precioUnitario.rounded(4));
    o.insert(QStringLiteral("tip_afe_igv"), tipAfeIgv);
    if (tipAfeIgv == QLatin1String("10"))
        o.insert(QStringLiteral("porcentaje_igv"), 18);
    return o;
}

OrderedJsonObject NotaDocumentoPayload::build(const QString &codigoMotivo, const QString &descripcionMotivo,
                                              const QString &fechaEmision, const QList<NotaItemDraft> &lineas,
                                              const std::optional<QString> &observacion,
                                              const SunatDocumento &origen, const QString &serie)
{
    OrderedJsonArray items;
    for (const NotaItemDraft &linea : lineas) {
        // Lines that are left out or have no positive quantity are dropped silently; the note
        // fails only when none remains.
        if (linea.incluido && linea.cantidad > Decimal())
            items.append(linea.toApiPayload());
    }
    if (items.size() == 0)
        throw NotaDocumentoInvalidaException(
            QStringLiteral("La nota debe incluir al menos una línea con cantidad mayor a cero."));
    const QString serieLimpia = serie.trimmed();
    if (serieLimpia.size() != 4)
        throw NotaDocumentoInvalidaException(QStringLiteral("La serie debe tener 4 caracteres."));
    const QString codigo = codigoMotivo.trimmed();
    const QString descripcion = descripcionMotivo.trimmed();
    if (codigo.isEmpty() || descripcion.isEmpty())
        throw NotaDocumentoInvalidaException(QStringLiteral("El motivo SUNAT es obligatorio."));

    const ClienteDatos &c = origen.cliente;
    // A blank document type becomes "6". The number and name are sent even when blank, while the
    // address, email and phone are added below only if they hold text.
    OrderedJsonObject cliente{
        {QStringLiteral("tipo_doc"), c.tipoDoc.trimmed().isEmpty() ? QStringLiteral("6") : c.tipoDoc},
        {QStringLiteral("num_doc"), c.numDoc.trimmed()},
        {QStringLiteral("razon_social"), c.razonSocial.trimmed()},
    };
    const auto opcional = [&cliente](const char *clave, const std::optional<QString> &valor) {
        if (valor && !valor->trimmed().isEmpty())
            cliente.insert(QString::fromLatin1(clave), valor->trimmed());
    };
    opcional("direccion", c.direccion);
    opcional("email", c.email);
    opcional("telefono", c.telefono);

    // A blank currency becomes "PEN" and an origin without a type counts as "01". The doc_afectado
    // keys tie the note to the document it corrects; the date goes out exactly as given.
    OrderedJsonObject body{
        {QStringLiteral("serie"), serieLimpia},
        {QStringLiteral("fecha_emision"), fechaEmision},
        {QStringLiteral("tipo_moneda"), origen.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : origen.moneda},
        {QStringLiteral("cliente"), cliente},
        {QStringLiteral("doc_afectado_tipo"),
         origen.tipoDocumento ? origen.tipoDocumento->codigoSunat() : QStringLiteral("01")},
        {QStringLiteral("doc_afectado_serie"), origen.serie.trimmed()},
        {QStringLiteral("doc_afectado_correlativo"), origen.correlativo.trimmed()},
        {QStringLiteral("cod_motivo"), codigo},
        {QStringLiteral("des_motivo"), descripcion},
        {QStringLiteral("items"), items},
        {QStringLiteral("enviar_automatico"), true},
    };
    if (observacion && !observacion->trimmed().isEmpty())
        body.insert(QStringLiteral("observacion"), observacion->trimmed());
    return body;
}

NotaMotivoCatalogo NotaMotivoCatalogo::fromJson(const QJsonObject &json)
{
    // Each field falls back to its English key on its own, and one found under neither key is left
    // empty instead of failing.
    return NotaMotivoCatalogo{textoMotivo(json, "codigo", "code"), textoMotivo(json, "descripcion", "description")};
}

QList<NotaMotivoCatalogo> NotaMotivoCatalogo::motivosCredito()
{
    // The codes jump from 11 to 13, so a row's position cannot stand for its code.
    return listaMotivos({
        {"01", "Anulación de la operación"},
        {"02", "Anulación por error en el RUC"},
        {"03", "Corrección por error en la descripción"},
        {"04", "Descuento global"},
        {"05", "Descuento por ítem"},
        {"06", "Devolución total"},
        {"07", "Devolución por ítem"},
        {"08", "Bonificación"},
        {"09", "Disminución en el valor"},
        {"10", "Otros conceptos"},
        {"11", "Ajustes de operaciones de exportación"},
        {"13", "Ajustes – montos y/o fechas de pago"},
    });
}

QList<NotaMotivoCatalogo> NotaMotivoCatalogo::motivosDebito()
{
    // These codes repeat those of the credit list with other meanings, so a code says nothing
    // without the kind of note.
    return listaMotivos({
        {"01", "Intereses por mora"},
        {"02", "Aumento en el valor"},
        {"03", "Penalidades / otros conceptos"},
    });
}
