#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The light concept of the per-context list, also built by host forms from
// their own data to pre-select or show a concept. Texts untrimmed, never null.
struct EconomicoItem
{
    qint64 idEconomico = 0;
    QString generica;
    QString especifica;
    QString grupo;

    // Throws DecodeException when `id_economico` is no integer.
    static EconomicoItem fromJson(const QJsonObject &json);

    bool operator==(const EconomicoItem &) const = default;
};
