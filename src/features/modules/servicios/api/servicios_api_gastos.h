#pragma once

// The types of the expense and budget calls of ServiciosApi
// (servicios_api_gastos_admin.cpp).

#include "core/formatting/decimal.h"

#include <QJsonArray>
#include <QList>

// One page of an expense list, the items as the service sent them.
struct ServiciosMapPage
{
    QJsonArray items;
    qint64 total = 0;
};
