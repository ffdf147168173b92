#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>

// The eventual expenses charged to one service: the `monto` (numbers only)
// of the rows whose `id_servicio` is that service, excluded rows skipped.
Decimal eventualesAtribuidosAlServicio(qint64 idServicio, const QList<QJsonObject> &rows);
