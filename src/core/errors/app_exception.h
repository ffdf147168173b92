#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// Base of every failure the program raises. what() and toString() give the
// "Exception: " form that friendly-message rules strip again.
class AppException : public std::exception
{
public:
    explicit AppException(QString message) : m_message(std::move(message)) {}
    ~AppException() override = default;

    const QString &message() const { return m_message; }
    QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const char *what() const noexcept override;

private:
    QString m_message;
    mutable QByteArray m_what;
};

// A deadline passed before the operation finished.
class TimeoutException : public AppException
{
public:
    using AppException::AppException;
};

// The work was stopped because what it served went away (its owner was
// destroyed, a login's objects were disposed of) or its scope was aborted.
// A clean stop: nobody shows it, and the detached-task logger skips it.
class CancelledException : public AppException
{
public:
    CancelledException() : AppException(QStringLiteral("Solicitud cancelada.")) {}
};

// Whether a failure is a CancelledException (a clean stop).
bool isCancellation(const std::exception_ptr &error);

// Text form of any caught exception: AppException's "Exception: …" form,
// std::exception's what(), or a generic text.
QString describeException(const std::exception_ptr &error);
