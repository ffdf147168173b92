#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// An expense as treasury sees it.
struct GastoPendiente
{
    qint64 idGasto = 0;
    std::optional<QString> descripcion;
    std::optional<QString> economicoEspecifica;
    QString moneda = QStringLiteral("PEN");
    // The amount already paid.
    Decimal pagado;
    // "pendiente", "adjunto", "exento", "no_aplica" and others.
    QString estadoComprobante = QStringLiteral("pendiente");
    std::optional<qint64> idEjecutora;
    QString economicoAmbito = QStringLiteral("operativo");
    // The part of one payment applied to this expense (in a payment's group).
    std::optional<Decimal> montoAplicadoEnPago;
    std::optional<QDate> fechaGasto;

    // The voucher requirement: undecided while `requiereComprobanteDefinido` is false.
    bool requiereComprobante = false;
    bool requiereComprobanteDefinido = false;
    // How the paid amount splits into what needs a voucher and what does not.
    Decimal montoPagadoSujetoComprobante;
    Decimal montoPagadoNoSujetoComprobante;
    // Closed without voucher by a rendering exception; the record may also
    // sit in the metadata under "cierre_excepcion_rendicion".
    bool cierreExcepcionRendicion = false;
    std::optional<QJsonObject> metaJson;

    bool comprobanteNoAplica() const;
    bool cierreExcepcionRendicionRegistrado() const;
    // "Por definir", "Con comprobante" or "Sin comprobante", from the payment.
    QString sustentoComprobanteSegunPagoLabel() const;
    // "Por definir", "Exento", "Completo", "Falta comprobante" or "Por rendir".
    QString estadoComprobanteTablaResumido() const;

    // Throws DecodeException when `id_gasto` is not a whole number; other
    // fields fall back to their defaults.
    static GastoPendiente fromJson(const QJsonObject &json);

    bool operator==(const GastoPendiente &) const = default;
};
