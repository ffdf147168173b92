/*
 * Reads the loosely typed JSON of an extracted voucher into item lines, judges whether those lines
 * fit a known total, and finds which capture belongs to a purchase-register row. Matching reduces
 * type, series, number and RUC on both sides to one form before comparing, so the normalizers
 * decide what counts as equal. No state is kept between calls.
 */
#include "features/modules/comprobantes/domain/captura_comprobante_match.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"

namespace {

// Falls back to `b` when `a` is absent or an explicit null. A value that is present but useless,
// such as an empty string, still wins and hides `b`.
QJsonValue primeroPresente(const QJsonObject &o, const QString &a, const QString &b)
{
    const QJsonValue v = o.value(a);
    return v.isUndefined() || v.isNull() ? o.value(b) : v;
}

bool todoDigitos(const QString &texto)
{
    // Empty text has to fail here: numeroComprobanteNorm relies on it before it looks at the
    // characters.
    if (texto.isEmpty())
        return false;
    for (const QChar c : texto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString txt(const QJsonObject &o, const QString &key)
{
    return comprobante_json::texto(o.value(key));
}

} // namespace

QList<ItemDetalleExtraido> parseItemsDetalleExtraidos(const QJsonValue &items)
{
    QList<ItemDetalleExtraido> out;
    for (const QJsonObject &e : comprobante_json::mapas(items)) {
        ItemDetalleExtraido item;
        item.descripcion = txt(e, QStringLiteral("descripcion")).trimmed();
        item.importe = comprobante_json::monto(primeroPresente(e, QStringLiteral("importe"), QStringLiteral("total")));
        // One bad line is skipped and the rest survive.
        if (item.descripcion.isEmpty() || item.importe <= Decimal())
            continue;
        item.cantidad = comprobante_json::monto(e.value(QStringLiteral("cantidad")));
        // Forcing the quantity above zero here also protects the division below, which uses it as
        // divisor.
        if (item.cantidad <= Decimal())
            item.cantidad = Decimal::fromInteger(1);
        item.precioUnitario =
            comprobante_json::monto(primeroPresente(e, QStringLiteral("unitario"), QStringLiteral("precio_unitario")));
        // An amount of 10 with quantity 4 and no price gives 2.5.
        if (item.precioUnitario <= Decimal())
            item.precioUnitario = item.importe.dividedBy(item.cantidad, 4);
        item.unidad = txt(e, QStringLiteral("unidad")).trimmed();
        out.append(item);
    }
    return out;
}

bool itemsDetalleUsables(const QList<ItemDetalleExtraido> &items, std::optional<Decimal> total)
{
    if (items.isEmpty())
        return false;
    Decimal suma;
    for (const ItemDetalleExtraido &item : items) {
        // Here a single bad line rejects the whole list, unlike the parser, which drops it.
        if (item.descripcion.trimmed().isEmpty() || item.importe <= Decimal())
            return false;
        suma += item.importe;
    }
    // Without a total, or with one at or below this small threshold, the sum is not compared.
    if (!total || *total <= Decimal::fromUnits(100))
        return true;
    const Decimal diferencia = (suma - *total).abs();
    // Both limits must be passed to refuse. Against a total of 100, a sum of 115 passes (gap 15,
    // limit 20) and 125 fails; against 3.00, a sum of 3.90 passes because the gap, though over 20
    // %, stays under 1.00.
    return !(diferencia > (*total * 20).dividedBy(Decimal::fromInteger(100), 4) && diferencia > Decimal::fromInteger(1));
}

QString serieComprobanteNorm(const QString &serie)
{
    return serie.trimmed().toUpper();
}

QString numeroComprobanteNorm(const QString &numero)
{
    const QString n = numero.trimmed();
    if (!todoDigitos(n))
        return n;
    qsizetype i = 0;
    // Stops before the last character, so "000" becomes "0" and not an empty text, which the
    // matcher would take as a missing number.
    while (i < n.size() - 1 && n.at(i) == QLatin1Char('0'))
        ++i;
    return n.mid(i);
}

QString tipoSunatCodigoDesdeRaw(const QString &tipo)
{
    const QString t = tipo.trimmed().toLower();
    if (t.isEmpty())
        return {};
    if (t == QLatin1String("factura"))
        return QStringLiteral("01");
    if (t == QLatin1String("recibo por honorarios"))
        return QStringLiteral("02");
    if (t == QLatin1String("boleta"))
        return QStringLiteral("03");
    // The accented spelling is a QStringLiteral because QLatin1String would read the UTF-8 bytes
    // of the accented letter as two characters.
    if (t == QStringLiteral("nota de crédito") || t == QLatin1String("nota de credito"))
        return QStringLiteral("07");
    if (t == QStringLiteral("nota de débito") || t == QLatin1String("nota de debito"))
        return QStringLiteral("08");
    QString digitos;
    for (const QChar c : t)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitos.append(c);
    if (digitos.isEmpty())
        return {};
    // Digits are gathered from anywhere in the text: "1" gives "01" and "01 - factura" gives "01".
    return digitos.size() == 1 ? QStringLiteral("0") + digitos : digitos.left(2);
}

std::optional<QJsonObject> capturaQueCoincideConFilaSire(const QList<QJsonObject> &capturas, const QJsonObject &fila)
{
    if (capturas.isEmpty())
        return std::nullopt;
    const std::optional<qint64> idRow = comprobante_json::enteroFlexible(fila.value(QStringLiteral("id_row")));
    // A capture bound to the row's id wins at once, whatever its series or number say.
    if (idRow && *idRow > 0)
        for (const QJsonObject &c : capturas)
            if (comprobante_json::enteroFlexible(c.value(QStringLiteral("id_sire_row"))) == idRow)
                return c;

    const QString tipo = tipoSunatCodigoDesdeRaw(txt(fila, QStringLiteral("tipo")));
    const QString serie = serieComprobanteNorm(txt(fila, QStringLiteral("serie")));
    const QString numero = numeroComprobanteNorm(txt(fila, QStringLiteral("numero")));
    const QString ruc = normalizarRucPeru11Digits(txt(fila, QStringLiteral("ruc_proveedor")));
    // Series and number are mandatory, while an empty type or RUC on the row merely loosens the
    // comparison.
    if (serie.isEmpty() || numero.isEmpty())
        return std::nullopt;

    std::optional<QJsonObject> unica;
    for (const QJsonObject &c : capturas) {
        if (!tipo.isEmpty() && tipoSunatCodigoDesdeRaw(txt(c, QStringLiteral("tipo"))) != tipo)
            continue;
        if (serieComprobanteNorm(txt(c, QStringLiteral("serie"))) != serie
            || numeroComprobanteNorm(txt(c, QStringLiteral("numero"))) != numero)
            continue;
        const QString rucEmisor = normalizarRucPeru11Digits(txt(c, QStringLiteral("ruc_emisor")));
        // A RUC missing on either side does not rule the capture out; two different ones do.
        if (!ruc.isEmpty() && !rucEmisor.isEmpty() && rucEmisor != ruc)
            continue;
        // A second match makes the result ambiguous, so none is returned instead of the first.
        if (unica)
            return std::nullopt;
        unica = c;
    }
    return unica;
}
