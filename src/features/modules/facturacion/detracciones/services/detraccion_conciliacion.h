#pragma once

#include "core/io/local_document.h"
#include "features/modules/facturacion/detracciones/models/detraccion_conciliar_resultado.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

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

// Downloads a constancia PDF; yields none when the service refused it.
using DetraccionConstanciaDescarga = std::function<QCoro::Task<std::optional<QByteArray>>()>;

inline const QString kConstanciaNoDescargada = QStringLiteral("No se pudo descargar la constancia");

// The constancia's bytes for the PDF preview; fails with
// kConstanciaNoDescargada when the download gave none or no bytes.
QCoro::Task<QByteArray> cargarConstanciaDetraccion(DetraccionConstanciaDescarga descargar);
