#pragma once

#include "core/io/local_document.h"
#include "features/modules/facturacion/detracciones/models/detraccion_conciliar_resultado.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// One reconciliation over the files the user picked, uploaded one after another.
struct DetraccionConciliacionCorrida
{
    int elegidos = 0;
    QStringList fallidos;
    DetraccionConciliarResultado total;
    int subidos = 0;
};

// Uploads one file's bytes under its name and yields the service's answer.
using DetraccionConciliarSubida = std::function<QCoro::Task<QJsonObject>(QByteArray bytes, QString nombre)>;

inline constexpr std::chrono::seconds kDetraccionConciliarLimite{90};

// Reads and uploads each file in order, each within `limite`. A file that
// cannot be read, fails, runs out of time or answers unreadably is only
// named among the failed; the others go on.
QCoro::Task<DetraccionConciliacionCorrida>
conciliarDetraccionArchivos(QList<PlatformFile> archivos, DetraccionConciliarSubida subir,
                            std::chrono::milliseconds limite = kDetraccionConciliarLimite);
