#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>

#include <optional>

// One internal transfer between two company instruments, seen from one of them.
struct TransferenciaInternaLine
{
    qint64 idTransferencia = 0;
    QDate fechaMovimiento;
    Decimal monto;
    // The money comes into this instrument (only when the service says true).
    bool esEntradaCuenta = false;
    std::optional<Decimal> itf;

    // Throws DecodeException when `id_transferencia` is not a whole number or
    // `fecha_movimiento` is not a date.
    static TransferenciaInternaLine fromJson(const QJsonObject &json);

    bool operator==(const TransferenciaInternaLine &) const = default;
};
