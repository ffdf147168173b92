#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// A treasury endpoint's typed refusal (HTTP 422 with an object `detail`):
// screens read its two predicates to ask the user and send the request again.
class TesoreriaApiException : public AppException
{
public:
    TesoreriaApiException(QString message, std::optional<QString> errorCode,
                          std::optional<QJsonObject> advertencia);

    // None unless the answer is a 422 whose JSON `detail` is an object.
    static std::optional<TesoreriaApiException> tryParse(int status, const QByteArray &body);
    static std::optional<TesoreriaApiException> tryParse(int status, const QString &body);

    // message() is the text shown to the user; never empty.
    const std::optional<QString> &errorCode() const { return m_errorCode; }
    const std::optional<QJsonObject> &advertencia() const { return m_advertencia; }

    // The petty-cash amount is high and the service wants an explicit confirmation.
    bool requiereConfirmacionCajaChica() const;
    // The service wants a payment modality.
    bool esModalidadRequerida() const;

private:
    std::optional<QString> m_errorCode;
    std::optional<QJsonObject> m_advertencia;
};
