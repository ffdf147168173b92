#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

// One internal transfer between two company instruments, seen from one of them.
struct TransferenciaInternaLine
{
    qint64 idTransferencia = 0;
    // The ledger instruments the money left and reached.
    qint64 idInstrumentoOrigen = 0;
    qint64 idInstrumentoDestino = 0;
    // The business day of the movement; none when the service sent none or an
    // unreadable one (never the moment of reading).
    std::optional<QDate> fechaMovimiento;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> descripcion;
    std::optional<QString> aliasOrigen;
    std::optional<QString> bancoOrigen;
    std::optional<QString> aliasDestino;
    std::optional<QString> bancoDestino;
    // The money comes into this instrument (only when the service says true).
    bool esEntradaCuenta = false;
    std::optional<Decimal> itf;

    // Throws DecodeException when `id_transferencia` is not a whole number,
    // `id_instrumento_origen` or `id_instrumento_destino` is no number, or
    // `monto` (or a present `itf`) is no amount: no partial list is built.
    static TransferenciaInternaLine fromJson(const QJsonObject &json);

    bool operator==(const TransferenciaInternaLine &) const = default;
};
