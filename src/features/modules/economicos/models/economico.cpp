/*
 * Builds an Economico from one JSON object and composes the texts that display it. Reading is
 * lenient for most fields: missing texts stay none, flags may be booleans, numbers or words, and
 * three fields may come from the top level or from meta_json. The id is strict, and
 * checkReplyText() tests it on the raw reply, before parsing loses how the number was written. The
 * display methods skip blank parts and end in a fallback, so they never return an empty text.
 */
#include "features/modules/economicos/models/economico.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

#include <QStringList>

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The value's text form when it is not blank, else none; untrimmed.
std::optional<QString> nonBlankText(const QJsonValue &value)
{
    std::optional<QString> text = json::optText(value);
    if (isBlank(text))
        return std::nullopt;
    return text;
}

// A number as it is, anything else parsed from its text form; none when unreadable.
std::optional<double> amountOf(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    // Goes through the text form, so an amount sent as a string is parsed too.
    return json::number(QJsonValue(json::text(value)));
}

} // namespace

namespace economico_json {

qint64 idEconomico(const QJsonObject &json)
{
    return register_json::requiredInteger(json, QStringLiteral("id_economico"));
}

// Doubt counts as active: a missing flag, an empty text or an unknown word gives true. " No " is
// trimmed and lowered to "no" and gives false.
bool activeFlag(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return true;
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    static const QStringList falseTexts{QStringLiteral("false"), QStringLiteral("0"), QStringLiteral("no"),
                                        QStringLiteral("f")};
    return !falseTexts.contains(json::text(value).trimmed().toLower());
}

// The opposite default of activeFlag(): a missing flag or an unknown word gives false, so the
// permission has to be stated.
bool yesFlag(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return false;
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    static const QStringList trueTexts{QStringLiteral("true"), QStringLiteral("1"), QStringLiteral("yes"),
                                       QStringLiteral("si"), QStringLiteral("sí")};
    return trueTexts.contains(json::text(value).trimmed().toLower());
}

} // namespace economico_json

Economico Economico::fromJson(const QJsonObject &json)
{
    Economico e;
    e.idEconomico = economico_json::idEconomico(json);
    e.transaccion = json::optText(json.value(QStringLiteral("transaccion")));
    e.grupo = json::optText(json.value(QStringLiteral("grupo")));
    e.generica = json::optText(json.value(QStringLiteral("generica")));
    e.especifica = json::optText(json.value(QStringLiteral("especifica")));

    // A missing area counts as "operativo".
    const QJsonValue ambito = json.value(QStringLiteral("ambito"));
    const QString area = (ambito.isNull() || ambito.isUndefined()) ? QStringLiteral("operativo") : json::text(ambito);
    // " Administrativo" is accepted, since blanks and case are ignored; any other text,
    // "administracion" included, becomes "operativo". This keeps the field to its two values.
    e.ambito = area.trimmed().toLower() == QLatin1String("administrativo") ? QStringLiteral("administrativo")
                                                                           : QStringLiteral("operativo");
    e.esActivo = economico_json::activeFlag(json.value(QStringLiteral("es_activo")));

    // A text holding JSON is not read as the object.
    const QJsonValue metaValue = json.value(QStringLiteral("meta_json"));
    // Without an object the lookups below run on an empty one, find nothing and fall back to the
    // top level.
    const QJsonObject meta = metaValue.isObject() ? metaValue.toObject() : QJsonObject();

    // The value inside meta_json wins for frequency and planned amount …
    e.frecuencia = nonBlankText(meta.value(QStringLiteral("frecuencia")));
    // A blank text inside meta_json counts as missing, so it does not hide a top-level frequency.
    if (!e.frecuencia)
        e.frecuencia = nonBlankText(json.value(QStringLiteral("frecuencia")));
    e.montoProgramado = amountOf(meta.value(QStringLiteral("monto_programado")));
    // Only an absent or unreadable amount falls back: a 0 inside meta_json is a value and wins
    // over a top-level 50.
    if (!e.montoProgramado)
        e.montoProgramado = amountOf(json.value(QStringLiteral("monto_programado")));
    // … the top-level one for the auxiliary detail.
    e.detalleAuxiliar = nonBlankText(json.value(QStringLiteral("detalle_auxiliar")));
    if (!e.detalleAuxiliar)
        e.detalleAuxiliar = nonBlankText(meta.value(QStringLiteral("detalle_auxiliar")));

    e.permitePagoCuentaDetracciones =
        economico_json::yesFlag(json.value(QStringLiteral("permite_pago_cuenta_detracciones")));
    return e;
}

void Economico::checkReplyText(const QByteArray &reply)
{
    // The message quotes the number as it stands in the reply.
    if (const auto written = json_text::nonIntegerNumberOf(reply, u"id_economico"))
        throw DecodeException(QStringLiteral("id_economico no es un número entero: %1").arg(*written));
}

QString Economico::displayName() const
{
    QStringList kept;
    // With the generic " Servicios " and the specific "Luz" this gives "Servicios · Luz"; if one
    // is blank, the other stands alone without a separator.
    for (const std::optional<QString> &part : {generica, especifica})
        if (!isBlank(part))
            kept << part->trimmed();
    if (!kept.isEmpty())
        return kept.join(QStringLiteral(" · "));
    if (!isBlank(grupo))
        return grupo->trimmed();
    if (!isBlank(transaccion))
        return transaccion->trimmed();
    // The id still tells apart concepts that have no text at all.
    return QStringLiteral("Económico %1").arg(idEconomico);
}

QString Economico::displayNameNarrow() const
{
    // Its generic · specific part is displayName()'s first choice, so the two agree.
    return displayName();
}

QString Economico::displayPath() const
{
    QStringList kept;
    // Blank parts are dropped whole, so no empty step appears between two separators. Unlike in
    // displayName(), the parts kept are not trimmed.
    for (const std::optional<QString> &part : {transaccion, frecuencia, grupo, generica, especifica})
        if (!isBlank(part))
            kept << *part;
    if (kept.isEmpty())
        return QStringLiteral("—");
    return kept.join(QStringLiteral(" › "));
}
