#include "features/finance/models/gasto_pendiente.h"

#include "core/api/json_money.h"
#include "features/finance/models/pagos_json.h"

namespace {

// Amounts above this count as paid.
constexpr Decimal kGastoCentavo = Decimal::fromUnits(100);

// A flag as the service writes it: a boolean, a number other than 0, or the
// texts "true", "1", "si" and "sí"; anything else is false.
bool gastoFlag(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("si") ||
               t == QStringLiteral("sí");
    }
    return false;
}

// The paid amount is split into what needed a voucher and what did not.
bool pagoSplitDefinido(const GastoPendiente &g)
{
    const Decimal sujeto = g.montoPagadoSujetoComprobante;
    const Decimal noSujeto = g.montoPagadoNoSujetoComprobante;
    return g.pagado > kGastoCentavo && (sujeto > kGastoCentavo || noSujeto > kGastoCentavo) &&
           sujeto + noSujeto >= g.pagado - kGastoCentavo;
}

} // namespace

bool GastoPendiente::comprobanteNoAplica() const
{
    return estadoComprobante.trimmed().toLower() == QLatin1String("no_aplica");
}

bool GastoPendiente::cierreExcepcionRendicionRegistrado() const
{
    if (cierreExcepcionRendicion)
        return true;
    if (!metaJson)
        return false;
    const QJsonValue registro = metaJson->value(QLatin1String("cierre_excepcion_rendicion"));
    if (registro.isObject())
        return !registro.toObject().isEmpty();
    return !registro.isUndefined() && !registro.isNull();
}

QString GastoPendiente::sustentoComprobanteSegunPagoLabel() const
{
    const QString con = QStringLiteral("Con comprobante");
    const QString sin = QStringLiteral("Sin comprobante");
    if (!requiereComprobanteDefinido)
        return QStringLiteral("Por definir");
    if (comprobanteNoAplica())
        return sin;
    if (pagoSplitDefinido(*this))
        return montoPagadoSujetoComprobante > kGastoCentavo ? con : sin;
    return requiereComprobante ? con : sin;
}

QString GastoPendiente::estadoComprobanteTablaResumido() const
{
    if (!requiereComprobanteDefinido)
        return QStringLiteral("Por definir");
    const bool pagadoSinComprobante = pagoSplitDefinido(*this) && montoPagadoSujetoComprobante <= kGastoCentavo;
    if (comprobanteNoAplica() || !requiereComprobante || pagadoSinComprobante)
        return QStringLiteral("Exento");
    const QString estado = estadoComprobante.trimmed().toLower();
    if (estado != QLatin1String("pendiente") && estado != QLatin1String("exento"))
        return QStringLiteral("Completo");
    if (estado == QLatin1String("exento") && cierreExcepcionRendicionRegistrado())
        return QStringLiteral("Completo");
    return pagado > kGastoCentavo ? QStringLiteral("Falta comprobante") : QStringLiteral("Por rendir");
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
    g.montoAplicadoEnPago = json::decimal(json.value(QStringLiteral("monto_aplicado_en_pago")));
    g.fechaGasto = json::plainDate(json.value(QStringLiteral("fecha_gasto")));
    g.requiereComprobante = gastoFlag(json.value(QStringLiteral("requiere_comprobante")));
    g.requiereComprobanteDefinido = gastoFlag(json.value(QStringLiteral("requiere_comprobante_definido")));
    g.montoPagadoSujetoComprobante = json::decimalOr0(json.value(QStringLiteral("monto_pagado_sujeto_comprobante")));
    g.montoPagadoNoSujetoComprobante = json::decimalOr0(json.value(QStringLiteral("monto_pagado_no_sujeto_comprobante")));
    g.cierreExcepcionRendicion = gastoFlag(json.value(QStringLiteral("cierre_excepcion_rendicion")));
    if (const QJsonValue meta = json.value(QStringLiteral("meta_json")); meta.isObject())
        g.metaJson = meta.toObject();
    return g;
}
