#include "features/modules/cobros/models/cobro.h"

#include "core/api/api_client.h"
#include "core/api/json_money.h"
#include "core/api/json_readers.h"

Cobro Cobro::fromJson(const QJsonObject &json)
{
    Cobro c;
    const std::optional<qint64> id = json::integer(json.value(QStringLiteral("id_cobro")));
    if (!id)
        throw DecodeException(QStringLiteral("id_cobro no es un número entero: ") + json::text(json.value(QStringLiteral("id_cobro"))));
    c.idCobro = *id;
    const std::optional<QDate> fecha = json::plainDate(json.value(QStringLiteral("fecha_cobro")));
    if (!fecha)
        throw DecodeException(QStringLiteral("fecha_cobro no es una fecha: ") + json::text(json.value(QStringLiteral("fecha_cobro"))));
    c.fechaCobro = *fecha;
    c.fechaCreacion = json::dateTime(json.value(QStringLiteral("fecha_creacion")));
    c.monto = json::decimalOr0(json.value(QStringLiteral("monto")));
    const QJsonValue metodo = json.value(QStringLiteral("metodo"));
    if (!metodo.isUndefined() && !metodo.isNull())
        c.metodo = json::text(metodo);
    c.itf = json::decimal(json.value(QStringLiteral("itf")));
    return c;
}
