#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A digital wallet (a phone payment platform) linked to one company account.
struct BilleteraDigital
{
    qint64 idBilletera = 0;
    qint64 idCuentaBancaria = 0;
    QString plataforma;
    std::optional<QString> alias;
    bool esActivo = false;
    std::optional<QString> cuentaAlias;
    std::optional<QString> cuentaBanco;

    // Reads the object itself. Throws DecodeException when an id (the
    // organisation's included) is missing or not a number.
    static BilleteraDigital fromJson(const QJsonObject &json);
};
