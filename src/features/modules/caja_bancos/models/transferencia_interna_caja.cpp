#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"

#include "core/api/api_client.h"
#include "core/api/json_money.h"
#include "core/api/json_readers.h"

TransferenciaInternaLine TransferenciaInternaLine::fromJson(const QJsonObject &json)
{
    TransferenciaInternaLine t;
    const QJsonValue idValue = json.value(QStringLiteral("id_transferencia"));
    const std::optional<qint64> id = json::integer(idValue);
    if (!id)
        throw DecodeException(QStringLiteral("id_transferencia no es un número entero: ") + json::text(idValue));
    t.idTransferencia = *id;
    const std::optional<QDate> fecha = json::plainDate(json.value(QStringLiteral("fecha_movimiento")));
    if (!fecha)
        throw DecodeException(QStringLiteral("fecha_movimiento no es una fecha: ")
                              + json::text(json.value(QStringLiteral("fecha_movimiento"))));
    t.fechaMovimiento = *fecha;
    t.monto = json::decimalOr0(json.value(QStringLiteral("monto")));
    t.esEntradaCuenta = json::isTrue(json.value(QStringLiteral("es_entrada_cuenta")));
    t.itf = json::decimal(json.value(QStringLiteral("itf")));
    return t;
}
