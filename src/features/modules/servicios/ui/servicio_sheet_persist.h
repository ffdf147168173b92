#pragma once

#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_inputs.h"

#include <QDate>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class ServiciosController;

// What the service sheet shows for a failure: the text without its technical
// prefixes, and the duplicate ticket-number refusals in plain words.
QString servicioFriendlyErrorText(const QString &error);

// A failure's own message (an AppException's without its "Exception: " form).
QString servicioErrorMessage(const std::exception_ptr &error);

// The service as stored after a change that already succeeded; none when the
// read fails, so the sheet keeps what it has rather than reporting an error.
QCoro::Task<std::optional<Servicio>> servicioReleido(ServiciosController &servicios, qint64 id);
