#pragma once

#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>

// Default sentence for an empty error.
inline const QString kMensajeErrorVacio = QStringLiteral("Ocurrió un error. Intentá de nuevo.");

// Turns an error's text into one short Spanish sentence for the user.
QString mensajeErrorAmigable(const QString &errorText, const QString &vacio = kMensajeErrorVacio);
// The same for a caught exception (typed failures are recognised first).
QString mensajeErrorAmigable(const std::exception_ptr &error, const QString &vacio = kMensajeErrorVacio);

// The failure's own text, for the treasury screens that show it as it is,
// without a leading "Exception: " (or "FormatException: " and the like); a
// lost or refused connection, or a time-out without words of its own, reads
// as the network sentence, never as Qt's English description.
QString textoPropioDelFallo(const std::exception_ptr &error, const QString &vacio = kMensajeErrorVacio);

// The message of a JSON error body of the service (`detail`, validation list, `message`).
std::optional<QString> mensajeDesdeCuerpoFastapi(const QString &body);
// The message of a `detail` value.
std::optional<QString> mensajeDesdeDetailFastapi(const QJsonValue &detail);
// A validation list as one worded line per field (the first item about each
// field, in order), joined by new lines; none when no item gives a sentence.
// The lines never quote an item's `input`.
std::optional<QString> lineasDeValidacionPorCampo(const QJsonValue &detail);
