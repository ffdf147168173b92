/*
 * Turns failures into text for the user. servicioErrorMessage gets the message out of an
 * exception, and servicioFriendlyErrorText strips technical prefixes from a text and rewords the
 * ticket-number refusals.
 */
#include "features/modules/servicios/ui/servicio_sheet_persist.h"

#include "core/errors/app_exception.h"

#include <QRegularExpression>

QString servicioFriendlyErrorText(const QString &error)
{
    QString text = error.trimmed();
    // The patterns are anchored at the start, so the matched length is exactly what has to be cut
    // from the front.
    const auto dropPrefix = [&text](const QString &pattern, QRegularExpression::PatternOptions options) {
        const QRegularExpression re(pattern, options);
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            text.remove(0, m.capturedLength());
    };
    // Each prefix is tried once, in this order. "Exception: Error: x" becomes "x", but "Error:
    // Exception: x" keeps "Exception: x".
    dropPrefix(QStringLiteral("^Exception:\\s*"), QRegularExpression::NoPatternOption);
    dropPrefix(QStringLiteral("^Error:\\s*"), QRegularExpression::NoPatternOption);
    dropPrefix(QStringLiteral("^Confirmar automático ticket peso falló \\(\\d+\\):\\s*"),
               QRegularExpression::CaseInsensitiveOption);
    dropPrefix(QStringLiteral("^Error interno:\\s*"), QRegularExpression::CaseInsensitiveOption);
    dropPrefix(QStringLiteral("^Error al confirmar ticket:\\s*"), QRegularExpression::CaseInsensitiveOption);

    const QString lower = text.toLower();
    // Here the service itself already has a number, which needs another message than a number used
    // by a different service.
    if (lower.contains(QLatin1String("numero_ticket_peso ya registrado")))
        return QStringLiteral("Este servicio ya tiene otro número de ticket; no se puede reemplazar.");
    const bool duplicado = lower.contains(QLatin1String("ux_oper_servicios_org_ticket_peso"))
                           || (lower.contains(QLatin1String("numero_ticket_peso"))
                               && lower.contains(QLatin1String("duplicate key")))
                           || (lower.contains(QStringLiteral("el número de ticket"))
                               && lower.contains(QStringLiteral("ya está registrado")));
    if (!duplicado)
        return text;
    QString numero;
    // The second pattern takes what follows the first comma: "numero_ticket_peso)=(7, 000123)"
    // gives 000123. If neither matches, the message goes out without a number.
    for (const QString &pattern : {QStringLiteral("el número de ticket\\s+(\\S+)\\s+ya está"),
                                   QStringLiteral("numero_ticket_peso\\)=\\([^,]+,\\s*([^)]+)\\)")}) {
        const QRegularExpressionMatch m =
            QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(text);
        if (m.hasMatch()) {
            numero = m.captured(1).trimmed();
            break;
        }
    }
    if (!numero.isEmpty())
        return QStringLiteral("El número de ticket ") + numero + QStringLiteral(" ya está registrado en otro servicio activo.");
    return QStringLiteral("El número de ticket ya está registrado en otro servicio activo.");
}

// The pointer must hold an exception, as rethrowing a null one is undefined behaviour.
QString servicioErrorMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (...) {
    }
    return describeException(error);
}
