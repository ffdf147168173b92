/*
 * Prepares the item lines of a voucher for its request body and decides whether those lines keep
 * their own expense. A line is cleaned and clamped first, then its gross amount is computed and
 * split, and last the fields are written in a fixed order. The expense decision is separate and
 * looks at ids alone.
 */
#include "features/modules/comprobantes/domain/comprobante_registro_logic.h"

#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"

#include <QRegularExpression>

namespace {

// A blank value leaves the key out; any other is stored untrimmed.
void insertarSiNoBlanco(OrderedJsonObject &item, const QString &key, const std::optional<QString> &valor)
{
    if (valor && !valor->trimmed().isEmpty())
        item.insert(key, *valor);
}

} // namespace

QString normalizarDescripcionItemComprobante(const QString &descripcion)
{
    // Without the Unicode option \s matches ASCII blanks alone, and a non-breaking space would
    // survive.
    static const QRegularExpression blancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = descripcion;
    out.replace(blancos, QStringLiteral(" "));
    return out.trimmed();
}

std::optional<OrderedJsonObject> buildComprobanteDetalleApiItem(const ComprobanteDetalleApiDraft &draft,
                                                                bool llevaIgv)
{
    const QString descripcion = normalizarDescripcionItemComprobante(draft.descripcion);
    // Negatives become zero before the emptiness test, so a line with quantity -3 and nothing else
    // yields no item.
    Decimal cantidad = std::max(draft.cantidad, Decimal());
    const Decimal precio = std::max(draft.precioUnitario, Decimal());
    if (descripcion.isEmpty() && cantidad == Decimal() && precio == Decimal())
        return std::nullopt;
    // This must follow the emptiness test, or a blank line would turn into an item of quantity 1.
    if (cantidad == Decimal())
        cantidad = Decimal::fromInteger(1);

    // cantidad × precio × 10^4 is exact; one rounding to cents.
    const Decimal bruto = normalizarCentimoIgvFiscal(
        (cantidad * precio.units()).dividedBy(Decimal::fromInteger(Decimal::kUnitsPerOne), 2));
    const DesgloseFiscal montos = llevaIgv ? desglosarBrutoFiscal(bruto) : DesgloseFiscal{bruto, Decimal(), bruto};

    OrderedJsonObject item;
    item.insert(QStringLiteral("descripcion"), descripcion.isEmpty() ? QStringLiteral("Item") : descripcion);
    if (draft.idGasto)
        item.insert(QStringLiteral("id_gasto"), *draft.idGasto);
    if (draft.idEconomico)
        item.insert(QStringLiteral("id_economico"), *draft.idEconomico);
    insertarSiNoBlanco(item, QStringLiteral("economico_grupo"), draft.economicoGrupo);
    insertarSiNoBlanco(item, QStringLiteral("economico_generica"), draft.economicoGenerica);
    insertarSiNoBlanco(item, QStringLiteral("economico_especifica"), draft.economicoEspecifica);
    insertarSiNoBlanco(item, QStringLiteral("economico_ambito"), draft.economicoAmbito);
    item.insert(QStringLiteral("cantidad"), cantidad);
    // The gross amount came from the unrounded price, so price times quantity may differ from the
    // total: 3 × 0.3333 rounds to 1.00, while the price is sent as 0.33.
    item.insert(QStringLiteral("precio_unitario"), precio.roundedToCents());
    item.insert(QStringLiteral("subtotal"), montos.base);
    item.insert(QStringLiteral("igv"), montos.igv);
    item.insert(QStringLiteral("total"), montos.bruto);
    return item;
}

// Missing, zero and negative ids are ignored. Lines {7, 7, none} count as one expense: with group
// {7, 9} the answer is true, with {8, 9} false.
bool debePreservarIdGastoMultiLineaConSeleccionUnica(const QList<std::optional<qint64>> &idsGastoLineas,
                                                     const std::optional<QSet<qint64>> &idsGrupo)
{
    QSet<qint64> distintos;
    for (const std::optional<qint64> &id : idsGastoLineas)
        if (id && *id > 0)
            distintos.insert(*id);
    if (distintos.size() > 1)
        return true;
    if (!idsGrupo || idsGrupo->size() < 2)
        return false;
    return distintos.intersects(*idsGrupo);
}
