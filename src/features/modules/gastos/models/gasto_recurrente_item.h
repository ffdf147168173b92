#pragma once

#include "core/formatting/decimal.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// One element of a service's saved recurring assignment, as received.
struct GastoRecurrenteAsignado
{
    QJsonValue valor;
    // `id_economico` was written with a fraction or an exponent (12.0): Qt
    // reads it as 12, but it is no integer id.
    bool idConFraccion = false;
};

// One concept of the assignment a save sends.
struct GastoRecurrenteItem
{
    qint64 idEconomico = 0;
    Decimal monto;
    std::optional<QString> descripcion;
    std::optional<QString> conceptoCompensacion;
};
