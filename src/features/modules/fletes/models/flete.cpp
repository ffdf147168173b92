/*
 * Turns the service's JSON into a rate and derives the texts it is named and searched by. fromJson
 * reads the fields through small helpers that leave missing optional values null and throw on
 * malformed numbers. The text methods then choose among the optional fields, and flete_tarifas
 * translates the rate type's code for them. The same list of codes decides which types a new rate
 * may have, whereas a loaded rate keeps whatever code it came with.
 */
#include "features/modules/fletes/models/flete.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

#include <QStringList>

namespace {

std::optional<QString> optText(const QJsonObject &json, const QString &key)
{
    return json::optText(json.value(key));
}

// Null when absent or null; any other value must be an integer text.
std::optional<qint64> optInteger(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return register_json::requiredInteger(json, key);
}

// Absent or null gives a default Decimal, a JSON number is converted, and other values are parsed
// from their text.
Decimal amount(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isNull() || value.isUndefined())
        return {};
    // A JSON number passes through a double and has no more than its precision; an amount sent as
    // text, such as "120.50", is parsed as a decimal directly.
    if (value.isDouble())
        return Decimal::fromDouble(value.toDouble());
    const QString text = json::text(value);
    const std::optional<Decimal> read = Decimal::fromString(text);
    if (!read)
        throw DecodeException(QStringLiteral("%1 no es un número: %2").arg(key, text));
    return *read;
}

// Text made only of blanks counts as non-empty here, since nothing is trimmed.
bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Takes pointers to avoid copying the texts; none may be null. Empty parts are dropped together
// with their separator: "A", null, "C" with " - " gives "A - C".
QString joinedParts(std::initializer_list<const std::optional<QString> *> parts, const QString &separator)
{
    QStringList kept;
    for (const std::optional<QString> *part : parts)
        if (nonEmpty(*part))
            kept << **part;
    return kept.join(separator);
}

} // namespace

Flete Flete::fromJson(const QJsonObject &json)
{
    Flete f;
    // The one field without which the whole rate is refused, as the list finds and merges rates by
    // it.
    f.idFlete = register_json::requiredInteger(json, QStringLiteral("id_flete"));
    f.idCliente = optInteger(json, QStringLiteral("id_cliente"));
    f.clienteRazonSocial = optText(json, QStringLiteral("cliente_razon_social"));
    f.idUbigeoOrigen = optInteger(json, QStringLiteral("id_ubigeo_origen"));
    f.idUbigeoDestino = optInteger(json, QStringLiteral("id_ubigeo_destino"));
    f.origenDepartamento = optText(json, QStringLiteral("origen_departamento"));
    f.origenProvincia = optText(json, QStringLiteral("origen_provincia"));
    f.origenDistrito = optText(json, QStringLiteral("origen_distrito"));
    f.destinoDepartamento = optText(json, QStringLiteral("destino_departamento"));
    f.destinoProvincia = optText(json, QStringLiteral("destino_provincia"));
    f.destinoDistrito = optText(json, QStringLiteral("destino_distrito"));
    f.lugarOrigenDetalle = optText(json, QStringLiteral("lugar_origen_detalle"));
    f.lugarDestinoDetalle = optText(json, QStringLiteral("lugar_destino_detalle"));
    f.origenLugar = optText(json, QStringLiteral("origen_lugar"));
    f.destinoLugar = optText(json, QStringLiteral("destino_lugar"));
    f.descripcionRuta = optText(json, QStringLiteral("descripcion_ruta"));
    // The default applies only when no text was read; an unknown code is kept as it is, and
    // display() and searchWord() cope with it.
    f.tipoTarifa = optText(json, QStringLiteral("tipo_tarifa")).value_or(QStringLiteral("viaje"));
    f.montoBase = amount(json, QStringLiteral("monto_base"));
    f.moneda = optText(json, QStringLiteral("moneda")).value_or(QStringLiteral("PEN"));
    f.esActivo = json::isTrue(json.value(QStringLiteral("es_activo")));
    return f;
}

QString Flete::displayName() const
{
    if (nonEmpty(descripcionRuta))
        return *descripcionRuta;
    const QString sep = QStringLiteral(" - ");
    const QString origen = joinedParts({&origenDepartamento, &origenProvincia, &origenDistrito}, sep);
    const QString destino = joinedParts({&destinoDepartamento, &destinoProvincia, &destinoDistrito}, sep);
    // Both ends need at least one part. A rate that has only an origin is named by its id, such as
    // "Flete 12".
    if (!origen.isEmpty() && !destino.isEmpty())
        return origen + QStringLiteral(" → ") + destino;
    return QStringLiteral("Flete %1").arg(idFlete);
}

QString Flete::tipoTarifaDisplay() const
{
    return flete_tarifas::display(tipoTarifa);
}

QString Flete::tipoTarifaSearchText() const
{
    // An unknown code "km" gives "km km Otro", because display() falls back to the code and
    // searchWord() to "Otro".
    return tipoTarifa + QLatin1Char(' ') + tipoTarifaDisplay() + QLatin1Char(' ') + flete_tarifas::searchWord(tipoTarifa);
}

QString Flete::clienteDisplay() const
{
    return nonEmpty(clienteRazonSocial) ? *clienteRazonSocial : QStringLiteral("Sin cliente asignado");
}

QString Flete::routeSearchText() const
{
    QStringList parts;
    // Both place texts of each end go in, so a rate is also found by the one that its card does
    // not show.
    for (const std::optional<QString> *part :
         {&descripcionRuta, &origenDepartamento, &origenProvincia, &origenDistrito, &origenLugar, &lugarOrigenDetalle,
          &destinoDepartamento, &destinoProvincia, &destinoDistrito, &destinoLugar, &lugarDestinoDetalle})
        if (*part)
            parts << **part;
    return parts.join(QLatin1Char(' '));
}

namespace flete_tarifas {

const QStringList &codes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList all{QStringLiteral("viaje"), QStringLiteral("tonelada"), QStringLiteral("hora"),
                                 QStringLiteral("bolsa"), QStringLiteral("otro")};
    return all;
}

bool isKnown(const QString &code)
{
    // Case matters: "Viaje" is not known, "viaje" is.
    return codes().contains(code);
}

// A new rate type has to be added here, in codes(), in searchWord() and in FleteTarifaChip::of. If
// it is left out here, the raw code is shown.
QString display(const QString &code)
{
    if (code == QLatin1String("viaje"))
        return QStringLiteral("Por viaje");
    if (code == QLatin1String("tonelada"))
        return QStringLiteral("Por tonelada");
    if (code == QLatin1String("hora"))
        return QStringLiteral("Por hora");
    if (code == QLatin1String("bolsa"))
        return QStringLiteral("Por bolsa");
    if (code == QLatin1String("otro"))
        return QStringLiteral("Otro");
    return code;
}

QString searchWord(const QString &code)
{
    if (code == QLatin1String("viaje"))
        return QStringLiteral("Viaje");
    if (code == QLatin1String("tonelada"))
        return QStringLiteral("Tonelada");
    if (code == QLatin1String("hora"))
        return QStringLiteral("Hora");
    if (code == QLatin1String("bolsa"))
        return QStringLiteral("Bolsa");
    // "otro" has no branch of its own and shares this result with unknown codes.
    return QStringLiteral("Otro");
}

} // namespace flete_tarifas
