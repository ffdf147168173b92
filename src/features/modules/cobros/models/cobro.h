#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A collection received into one of the company's instruments.
struct Cobro
{
    qint64 idCobro = 0;
    QDate fechaCobro;
    // The service's stamp; orders collections of one day.
    std::optional<QDateTime> fechaCreacion;
    Decimal monto;
    QString metodo = QStringLiteral("transferencia");
    std::optional<Decimal> itf;

    // Throws DecodeException when `id_cobro` is not a whole number or
    // `fecha_cobro` is not a date; other fields fall back to their defaults.
    static Cobro fromJson(const QJsonObject &json);

    bool operator==(const Cobro &) const = default;
};
