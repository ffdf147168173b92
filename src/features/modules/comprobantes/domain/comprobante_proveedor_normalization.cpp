/*
 * Reduces supplier RUCs and names to one spelling, then builds labels and grouping keys from them.
 * A RUC passes through the 11-digit filter and a name through the blank and case folding, so two
 * sources can be compared as plain text. Labels prefer the name and fall back to the RUC, while
 * keys prefer the RUC and fall back to the name. The functions keep no state and can be called in
 * any order.
 */
#include "features/modules/comprobantes/domain/comprobante_proveedor_normalization.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"

#include <QRegularExpression>

namespace {

const QString kSinNombre = QStringLiteral("—");

// Compares against ASCII 0-9 because QChar::isDigit would also let digits of other scripts
// through.
QString soloDigitos(const QString &texto)
{
    QString out;
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}

std::optional<QString> rucDe(const QJsonValue &v)
{
    const QString ruc = normalizarRucPeru11Digits(comprobante_json::texto(v));
    if (ruc.isEmpty())
        return std::nullopt;
    return ruc;
}

} // namespace

// Separators go before the count, so "20-12345678-9" gives "20123456789", while 10 or 12 digits
// give an empty text.
QString normalizarRucPeru11Digits(const QString &texto)
{
    const QString digitos = soloDigitos(texto);
    return digitos.size() == 11 ? digitos : QString();
}

QString normalizarRazonSocialProveedor(const QString &texto)
{
    // Extracted text carries non-breaking spaces: Unicode blanks count.
    static const QRegularExpression blancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString out = texto;
    out.replace(blancos, QStringLiteral(" "));
    return out.trimmed().toUpper();
}

// A key whose text does not hold 11 digits does not end the search; the next source is tried.
std::optional<QString> rucProveedorDesdeComprobanteMap(const QJsonObject &comprobante)
{
    for (const QString &key : {QStringLiteral("tercero_doc_snapshot"), QStringLiteral("match_libro_ruc_proveedor")})
        if (std::optional<QString> ruc = rucDe(comprobante.value(key)))
            return ruc;
    const QJsonValue meta = comprobante.value(QStringLiteral("meta_json"));
    // toObject() of a non-object is an empty object, so this read is harmless before the type
    // check below.
    const QJsonValue matchLibro = meta.toObject().value(QStringLiteral("match_libro"));
    if (meta.isObject() && matchLibro.isObject())
        return rucDe(matchLibro.toObject().value(QStringLiteral("ruc_proveedor")));
    return std::nullopt;
}

// Two texts without a valid RUC do not match, although both normalise to the same empty text.
bool rucLibroSireCoincide(const QString &a, const QString &b)
{
    const QString ruc = normalizarRucPeru11Digits(a);
    return !ruc.isEmpty() && ruc == normalizarRucPeru11Digits(b);
}

QString etiquetaProveedorDesdeFilaLibroSire(const QJsonObject &fila)
{
    const QString nombre =
        normalizarRazonSocialProveedor(comprobante_json::texto(fila.value(QStringLiteral("razon_social_proveedor"))));
    if (!nombre.isEmpty())
        return nombre;
    // The first key that is present decides: if its value is no RUC the label is "—", and the
    // later keys are not read.
    for (const QString &key : {QStringLiteral("ruc_proveedor"), QStringLiteral("ruc"), QStringLiteral("nro_doc")}) {
        const QJsonValue v = fila.value(key);
        if (v.isUndefined() || v.isNull())
            continue;
        return rucDe(v).value_or(kSinNombre);
    }
    return kSinNombre;
}

QString etiquetaProveedorDesdeComprobanteMap(const QJsonObject &comprobante)
{
    const QString nombre = comprobante_json::texto(comprobante.value(QStringLiteral("tercero_nombre_snapshot"))).trimmed();
    if (!nombre.isEmpty()) {
        // The name field may hold a RUC: "RUC 20123456789" is labelled "20123456789".
        const QString digitos = soloDigitos(nombre);
        return digitos.size() == 11 ? digitos : normalizarRazonSocialProveedor(nombre);
    }
    return rucProveedorDesdeComprobanteMap(comprobante).value_or(kSinNombre);
}

// The RUC goes first so that different spellings of one supplier's name share a key. Both prefixes
// are four characters long, which the label lookup relies on when it cuts them off.
QString claveKpiProveedor(const QString &nombre, const QString &ruc)
{
    const QString r = normalizarRucPeru11Digits(ruc);
    if (!r.isEmpty())
        return QStringLiteral("ruc:") + r;
    const QString n = normalizarRazonSocialProveedor(nombre);
    if (!n.isEmpty())
        return QStringLiteral("nom:") + n;
    return QStringLiteral("sin");
}

QString claveKpiProveedorDesdeComprobanteMap(const QJsonObject &comprobante)
{
    const QString nombre = comprobante_json::texto(comprobante.value(QStringLiteral("tercero_nombre_snapshot")));
    const QString ruc = rucProveedorDesdeComprobanteMap(comprobante).value_or(normalizarRucPeru11Digits(nombre));
    return claveKpiProveedor(nombre, ruc);
}

// The two lists are parallel and may repeat a key; the surplus of the longer one is ignored. On
// equal length the earlier label stays.
QString etiquetaKpiProveedorDesdeClave(const QString &clave, const QStringList &claves, const QStringList &etiquetas)
{
    if (clave == QLatin1String("sin"))
        return QStringLiteral("Sin proveedor");
    QString mejor;
    for (qsizetype i = 0; i < claves.size() && i < etiquetas.size(); ++i) {
        if (claves.at(i) != clave)
            continue;
        const QString etiqueta = etiquetas.at(i).trimmed();
        if (!etiqueta.isEmpty() && etiqueta != kSinNombre && etiqueta.size() > mejor.size())
            mejor = etiqueta;
    }
    if (!mejor.isEmpty())
        return mejor;
    if (clave.startsWith(QLatin1String("ruc:")) || clave.startsWith(QLatin1String("nom:")))
        return clave.mid(4);
    return clave;
}
