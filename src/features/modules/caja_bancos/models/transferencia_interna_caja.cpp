/*
 * Turns one JSON object of the transfer list into a TransferenciaInternaLine. Identifiers and
 * amounts are strict and throw when unreadable, while descriptive texts, the date and the currency
 * tolerate absence.
 */
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"

#include "core/api/api_client.h"
#include "core/api/json_money.h"
#include "core/api/json_readers.h"

namespace {

// A missing key reads as undefined and a JSON null as null; both count as absent. An empty string
// or a 0 counts as present.
bool presente(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

std::optional<QString> texto(const QJsonValue &v)
{
    return presente(v) ? std::optional<QString>(json::text(v)) : std::nullopt;
}

// Being noreturn, it lets callers dereference their optional right after the check. The message
// joins field, expectation and value, as in "monto no es un importe: abc".
[[noreturn]] void fallar(const QString &key, const QJsonValue &v, const QString &que)
{
    throw DecodeException(key + QStringLiteral(" no es ") + que + QStringLiteral(": ") + json::text(v));
}

// Has no result for "absent": a field that may be missing must pass presente() first, as `itf`
// does below.
Decimal importe(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    const std::optional<Decimal> d = json::decimal(v);
    if (!d)
        fallar(key, v, QStringLiteral("un importe"));
    return *d;
}

} // namespace

TransferenciaInternaLine TransferenciaInternaLine::fromJson(const QJsonObject &json)
{
    TransferenciaInternaLine t;
    const QJsonValue idValue = json.value(QStringLiteral("id_transferencia"));
    const std::optional<qint64> id = json::integer(idValue);
    if (!id)
        fallar(QStringLiteral("id_transferencia"), idValue, QStringLiteral("un número entero"));
    t.idTransferencia = *id;
    // Only a JSON number passes, so "12" in quotes is refused. The check comes before the reads
    // because toInteger() answers 0 for a missing or text value, which would look like a real id.
    for (const QString &key : {QStringLiteral("id_instrumento_origen"), QStringLiteral("id_instrumento_destino")})
        if (!json.value(key).isDouble())
            fallar(key, json.value(key), QStringLiteral("un número"));
    t.idInstrumentoOrigen = json.value(QStringLiteral("id_instrumento_origen")).toInteger();
    t.idInstrumentoDestino = json.value(QStringLiteral("id_instrumento_destino")).toInteger();
    // A business date: an unreadable one is no date, so nothing is dated today.
    t.fechaMovimiento = json::plainDate(json.value(QStringLiteral("fecha_movimiento")));
    t.monto = importe(json, QStringLiteral("monto"));
    // Without a currency the field keeps its default, "PEN".
    const QJsonValue moneda = json.value(QStringLiteral("moneda"));
    if (presente(moneda))
        t.moneda = json::text(moneda);
    t.descripcion = texto(json.value(QStringLiteral("descripcion")));
    t.aliasOrigen = texto(json.value(QStringLiteral("alias_origen")));
    t.bancoOrigen = texto(json.value(QStringLiteral("banco_origen")));
    t.aliasDestino = texto(json.value(QStringLiteral("alias_destino")));
    t.bancoDestino = texto(json.value(QStringLiteral("banco_destino")));
    t.esEntradaCuenta = json::isTrue(json.value(QStringLiteral("es_entrada_cuenta")));
    // Absent leaves `itf` empty, which differs from a zero; present but unreadable rejects the
    // entire entry.
    if (presente(json.value(QStringLiteral("itf"))))
        t.itf = importe(json, QStringLiteral("itf"));
    return t;
}
