/*
 * Turns a 422 reply with a JSON object under `detail` into a typed exception. Parsing takes an
 * optional error code, an optional warning object and one message that ends up non-empty. The
 * predicates then look at the stored code and warning, not at the message. A reply of another
 * shape gives none, which leaves its handling to the caller.
 */
#include "core/api/tesoreria_api_exception.h"

#include "core/api/json_readers.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// A key that holds a value (null counts as absent).
std::optional<QString> presentText(const QJsonObject &object, const QString &key)
{
    return json::optText(object.value(key));
}

} // namespace

TesoreriaApiException::TesoreriaApiException(QString message, std::optional<QString> errorCode,
                                             std::optional<QJsonObject> advertencia)
    : AppException(std::move(message)), m_errorCode(std::move(errorCode)), m_advertencia(std::move(advertencia))
{
}

std::optional<TesoreriaApiException> TesoreriaApiException::tryParse(int status, const QByteArray &body)
{
    if (status != 422)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error, so it gives none, as does a top-level array.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue detailValue = doc.object().value(QStringLiteral("detail"));
    // A `detail` that is plain text or a list is not this kind of refusal.
    if (!detailValue.isObject())
        return std::nullopt;
    const QJsonObject detail = detailValue.toObject();

    std::optional<QString> errorCode = presentText(detail, QStringLiteral("error_code"));

    std::optional<QJsonObject> advertencia;
    const QJsonValue advertenciaValue = detail.value(QStringLiteral("advertencia"));
    // A warning of another type is dropped without rejecting the rest of the detail.
    if (advertenciaValue.isObject())
        advertencia = advertenciaValue.toObject();

    // An empty `mensaje` is kept as it is: only a missing one falls back to `message`.
    std::optional<QString> message = presentText(detail, QStringLiteral("mensaje"));
    if (!message)
        message = presentText(detail, QStringLiteral("message"));
    // A blank `mensaje` skips `message` and comes here: with "  " in the detail and "Monto alto"
    // in the warning, the result is "Monto alto".
    if (!message || message->trimmed().isEmpty()) {
        if (advertencia) {
            if (auto fromWarning = presentText(*advertencia, QStringLiteral("mensaje")))
                message = fromWarning;
        }
    }
    QString text = message ? message->trimmed() : QString();
    // The last fallback keeps the message non-empty even when the warning's own text is blank.
    if (text.isEmpty())
        text = QStringLiteral("Solicitud no válida");

    return TesoreriaApiException(std::move(text), std::move(errorCode), std::move(advertencia));
}

std::optional<TesoreriaApiException> TesoreriaApiException::tryParse(int status, const QString &body)
{
    return tryParse(status, body.toUtf8());
}

bool TesoreriaApiException::requiereConfirmacionCajaChica() const
{
    // An absent code compares unequal to the text, so it gives false. The warning must be tested
    // before it is dereferenced; without one no confirmation is asked for.
    return m_errorCode == QStringLiteral("MONTO_ALTO_CAJA_CHICA") && m_advertencia
           && json::isTrue(m_advertencia->value(QStringLiteral("requiere_confirmacion")));
}

bool TesoreriaApiException::esModalidadRequerida() const
{
    // The code alone decides here; no warning object is needed.
    return m_errorCode == QStringLiteral("MODALIDAD_REQUERIDA");
}
