/*
 * Recognises an id search by pattern and turns its digits into a positive number.
 */
#include "features/modules/finanzas/finanzas_id_search.h"

#include <QRegularExpression>

std::optional<FinanzasIdSearchQuery> parseFinanzasIdSearch(const QString &texto)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*id\\s*:?\\s*(\\d+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(texto.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on digits, so `ok` catches 9223372036854775808, one above the
    // qint64 maximum.
    const qint64 id = match.captured(1).toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return FinanzasIdSearchQuery{id};
}
