#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One bank account: the company's own, or a supplier's (the supplier id
// travels in the path, the record has no link back).
struct CuentaBancaria
{
    qint64 idCuenta = 0;
    QString banco;
    QString tipoCuenta = QStringLiteral("corriente");
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> numeroCuenta;
    std::optional<QString> cci;
    std::optional<QString> titular;
    bool esActivo = true;
    Decimal saldoInicial;
    // The ledger instrument; the account's own id when the service gives none.
    std::optional<qint64> idInstrumento;

    // Reads the object under `data` when there is one, else the object itself.
    // Throws DecodeException for a `data` that is not an object or a number
    // key (`id_cuenta`, `id_instrumento`) of another type.
    static CuentaBancaria fromJson(const QJsonObject &json);

    bool operator==(const CuentaBancaria &) const = default;
};
