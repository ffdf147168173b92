#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A payment made from one of the company's instruments.
struct Pago
{
    qint64 idPago = 0;
    QDate fechaPago;
    // The service's stamp; orders payments of one day.
    std::optional<QDateTime> fechaCreacion;
    Decimal monto;
    QString metodo = QStringLiteral("transferencia");
    std::optional<Decimal> itf;
    std::optional<Decimal> comisionBancaria;

    // Throws DecodeException when `id_pago` is not a whole number or
    // `fecha_pago` is not a date; other fields fall back to their defaults.
    static Pago fromJson(const QJsonObject &json);

    bool operator==(const Pago &) const = default;
};
