#pragma once

#include <QtGlobal>

// Thumbnails of service attachments, kept by organisation, service and file
// for the login; never a failed or empty one.
void clearServicioAdjuntoThumbCache();
void dropServicioAdjuntoThumb(qint64 idServicio, qint64 idArchivo);
