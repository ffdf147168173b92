#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The customer of an issued document.
struct ClienteDatos
{
    QString tipoDoc;
    QString numDoc;
    QString razonSocial;
    std::optional<QString> nombreComercial;
    std::optional<QString> direccion;
    std::optional<QString> email;
    std::optional<QString> telefono;

    static ClienteDatos fromJson(const QJsonObject &json);
    OrderedJsonObject toJson() const;
    ClienteDatos copyWith(const std::optional<QString> &nombreComercial) const;

    // The legal name, else the document number.
    QString displayName() const;
    // For tables: the trade name, else the legal name, else the document number, else "—".
    QString displayNameTabla() const;

    friend bool operator==(const ClienteDatos &, const ClienteDatos &) = default;
};
