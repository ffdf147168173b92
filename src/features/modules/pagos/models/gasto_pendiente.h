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

    bool comprobanteNoAplica() const;

    // Throws DecodeException when `id_gasto` is not a whole number; other
    // fields fall back to their defaults.
    static GastoPendiente fromJson(const QJsonObject &json);

    bool operator==(const GastoPendiente &) const = default;
};
