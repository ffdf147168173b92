/*
 * Turns one JSON expense into a GastoPendiente and tests its voucher state. The id is read first,
 * so a bad one throws before the other fields are touched.
 */
#include "features/modules/pagos/models/gasto_pendiente.h"

#include "core/api/json_money.h"
#include "features/modules/pagos/models/pagos_json.h"

bool GastoPendiente::comprobanteNoAplica() const
{
    // Spaces and letter case are ignored, so " No_Aplica " also counts; the field itself stays as
    // it is.
    return estadoComprobante.trimmed().toLower() == QLatin1String("no_aplica");
}

GastoPendiente GastoPendiente::fromJson(const QJsonObject &json)
{
    GastoPendiente g;
    g.idGasto = pagos_json::requiredId(json, QStringLiteral("id_gasto"));
    g.descripcion = json::optText(json.value(QStringLiteral("descripcion")));
    g.economicoEspecifica = json::optText(json.value(QStringLiteral("economico_especifica")));
    g.moneda = pagos_json::textOr(json.value(QStringLiteral("moneda")), QStringLiteral("PEN"));
    g.pagado = json::decimalOr0(json.value(QStringLiteral("pagado")));
    g.estadoComprobante = pagos_json::textOr(json.value(QStringLiteral("estado_comprobante")), QStringLiteral("pendiente"));
    g.idEjecutora = json::integer(json.value(QStringLiteral("id_ejecutora")));
    g.economicoAmbito = pagos_json::textOr(json.value(QStringLiteral("economico_ambito")), QStringLiteral("operativo"));
    // Optional, unlike pagado, so an expense without an applied amount stays distinct from one
    // with 0 applied.
    g.montoAplicadoEnPago = json::decimal(json.value(QStringLiteral("monto_aplicado_en_pago")));
    g.fechaGasto = json::plainDate(json.value(QStringLiteral("fecha_gasto")));
    return g;
}
