#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>

// The eventual expenses charged to one service: the `monto` (numbers only)
// of the rows whose `id_servicio` is that service, excluded rows skipped.
Decimal eventualesAtribuidosAlServicio(qint64 idServicio, const QList<QJsonObject> &rows);

#include "features/modules/personal/models/personal_compensacion.h"

#include <QMap>

// The labour compensation charged to each service: the committed amounts
// above 0 of labour concepts whose service id is 1 or more.
QMap<qint64, Decimal> laborAtribuidoPorServicio(const QList<CompensacionPeriodoItem> &items);
