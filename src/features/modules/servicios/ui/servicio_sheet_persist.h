#pragma once

#include <QDate>
#include <QString>

#include <exception>

// What the service sheet shows for a failure: the text without its technical
// prefixes, and the duplicate ticket-number refusals in plain words.
QString servicioFriendlyErrorText(const QString &error);

// "YYYY-MM-DD" from the date's own year, month and day.
QString servicioFechaPayload(const QDate &date);

// A failure's own message (an AppException's without its "Exception: " form).
QString servicioErrorMessage(const std::exception_ptr &error);
