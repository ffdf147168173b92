#pragma once

#include <QJsonObject>

// The productivity windows of a month's services, as the results service
// answers them. Held as decoded; the productivity screens read its fields.
struct VentanasProductividadResponse
{
    QJsonObject json;

    static VentanasProductividadResponse fromJson(const QJsonObject &json) { return VentanasProductividadResponse{json}; }
    bool operator==(const VentanasProductividadResponse &) const = default;
};
