/*
 * Checks form fields after trimming the blanks at both ends, and returns the message of the first
 * rule that fails.
 */
#include "features/general/tercero_validators.h"

#include "features/general/text_normalizers.h"

#include <QRegularExpression>

std::optional<QString> TerceroValidators::validateEmail(const QString &text)
{
    const QString value = TextNormalizers::trimBlanks(text);
    if (value.isEmpty())
        return std::nullopt;
    // Order and position do not count: "a.b@c" passes, "a@b" does not.
    if (!value.contains(QLatin1Char('@')) || !value.contains(QLatin1Char('.')))
        return QStringLiteral("Email no válido");
    return std::nullopt;
}

std::optional<QString> TerceroValidators::validateRuc(const QString &text)
{
    static const QRegularExpression elevenDigits(QStringLiteral("^[0-9]{11}$"));
    const QString value = TextNormalizers::trimBlanks(text);
    if (value.isEmpty())
        return QStringLiteral("RUC requerido");
    // Length is tested before content, so "12AB" gets the length message and "1234567890A" the
    // digits one.
    if (value.size() != 11)
        return QStringLiteral("El RUC debe tener 11 dígitos");
    if (!elevenDigits.match(value).hasMatch())
        return QStringLiteral("El RUC debe contener solo números");
    return std::nullopt;
}
