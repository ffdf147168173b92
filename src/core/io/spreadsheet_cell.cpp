/*
 * Checks the first character, then matches the whole text against a number pattern that allows a
 * leading minus but no plus, so "+51" becomes "'+51".
 */
#include "core/io/spreadsheet_cell.h"

#include <QRegularExpression>

QString guardCsvFormulaCell(const QString &text)
{
    if (text.isEmpty())
        return text;
    static const QString starters = QStringLiteral("=+-@\t\r");
    if (!starters.contains(text.front()))
        return text;
    static const QRegularExpression plainNumber(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    if (plainNumber.match(text).hasMatch())
        return text;
    return QLatin1Char('\'') + text;
}
