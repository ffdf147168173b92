#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <optional>

class ServiciosController;

// Thumbnails of service attachments, kept by organisation, service and file
// for the login; never a failed or empty one.
void clearServicioAdjuntoThumbCache();
void dropServicioAdjuntoThumb(qint64 idServicio, qint64 idArchivo);

// The thumbnail of (service, file): the kept one, or one made from the
// controller's (memoised) download. Callers asking while it is made share it.
// None when the download gives nothing or the bytes are neither a PDF nor a
// picture; such a result is not kept, so the next caller tries again.
QCoro::Task<std::optional<QByteArray>> obtenerThumbnailBytes(ServiciosController &servicios, qint64 idServicio,
                                                             qint64 idArchivo, std::optional<QString> mimeType);
// A PDF's first page fitted into 180 × 240 (PNG), the picture's own bytes
// for a JPEG, PNG or WebP, else none.
QCoro::Task<std::optional<QByteArray>> thumbnailBytesFromLocalFile(QByteArray bytes, std::optional<QString> mimeType);
// Keeps the thumbnail of bytes the program already has (an upload), replacing any entry.
void seedAdjuntoThumbnailCache(qint64 idServicio, qint64 idArchivo, QByteArray bytes, std::optional<QString> mimeType);
int servicioAdjuntoThumbCacheSize();
