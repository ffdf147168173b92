#include "features/finance/models/pago.h"

#include "core/api/json_money.h"
#include "features/finance/models/pagos_json.h"

Pago Pago::fromJson(const QJsonObject &json)
{
    Pago p;
    p.idPago = pagos_json::requiredId(json, QStringLiteral("id_pago"));
    const std::optional<QDate> fecha = json::plainDate(json.value(QStringLiteral("fecha_pago")));
    if (!fecha)
        throw DecodeException(QStringLiteral("fecha_pago no es una fecha: ") + json::text(json.value(QStringLiteral("fecha_pago"))));
    p.fechaPago = *fecha;
    p.fechaCreacion = json::dateTime(json.value(QStringLiteral("fecha_creacion")));
    p.monto = json::decimalOr0(json.value(QStringLiteral("monto")));
    p.metodo = pagos_json::textOr(json.value(QStringLiteral("metodo")), QStringLiteral("transferencia"));
    p.itf = json::decimal(json.value(QStringLiteral("itf")));
    p.comisionBancaria = json::decimal(json.value(QStringLiteral("comision_bancaria")));
    return p;
}
