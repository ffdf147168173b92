/*
 * Reads strictly for the payment and leniently for its expenses: a bad payment ends the whole
 * read, while a bad expense drops only itself.
 */
#include "features/finance/models/pago_con_gastos_grupo.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <QJsonArray>

PagoConGastosGrupo PagoConGastosGrupo::fromJson(const QJsonObject &json)
{
    const QJsonValue pago = json.value(QStringLiteral("pago"));
    // A missing key reads as undefined, so an absent, null or non-object payment ends in this same
    // throw.
    if (!pago.isObject())
        throw DecodeException(QStringLiteral("pago_con_gastos_grupo: falta pago"));
    PagoConGastosGrupo grupo;
    grupo.pago = Pago::fromJson(pago.toObject());
    const QJsonArray gastos = json::array(json.value(QStringLiteral("gastos")));
    for (const QJsonValue &g : gastos) {
        if (!g.isObject())
            continue;
        try {
            grupo.gastos.append(GastoPendiente::fromJson(g.toObject()));
        } catch (const DecodeException &) {
            // One unreadable expense does not hide the payment's others.
        }
    }
    return grupo;
}
