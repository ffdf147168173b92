/*
 * Rebuilds the plate from its letters and digits on each edit, so an earlier hyphen is dropped and
 * set anew: "abc-123" and "abc123" both give "ABC-123".
 */
#include "features/modules/facturacion/ui/guias/guia_placa_validator.h"

QValidator::State GuiaPlacaValidator::validate(QString &input, int &pos) const
{
    QString kept;
    for (const QChar c : input) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            kept += c.toUpper();
    }
    if (kept.size() > 6)
        return Invalid;
    if (kept.size() > 3)
        kept.insert(3, QLatin1Char('-'));
    input = kept;
    pos = int(kept.size());
    return Acceptable;
}
