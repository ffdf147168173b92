/*
 * Holds the parts of paged reading that do not depend on the record type: the page count that
 * bounds the requests, and the wording of an overlong list and of repeated records.
 */
#include "core/api/paged_list.h"

#include <QDebug>

#include <algorithm>

namespace paged_list {

int pagesFor(qint64 records, int pageSize)
{
    // At least 1, so the division is defined; 64 bits keep the sum from overflowing an int.
    const qint64 size = std::max(pageSize, 1);
    // Rounds up: 101 records at 50 a page give 150 / 50 = 3. No records still take one page.
    return int(std::max<qint64>((records + size - 1) / size, 1));
}

QString tooLongMessage(const QString &failureText, qsizetype ceiling)
{
    return QStringLiteral("%1: la lista tiene más de %2 registros, demasiados para cargarla completa.")
        .arg(failureText)
        .arg(ceiling);
}

void logRepeats(const QString &logName, qsizetype repeated, std::optional<int> endedAtPage, qsizetype kept)
{
    // Set when a page of nothing but repeats ended the list.
    if (endedAtPage)
        qWarning().noquote() << QStringLiteral("[RegisterPaging] %1: la página %2 solo repite registros ya leídos (el "
                                               "servicio no respeta la página pedida); la lista termina ahí con %3 "
                                               "registros, %4 repetidos tomados una vez.")
                                    .arg(logName)
                                    .arg(*endedAtPage)
                                    .arg(kept)
                                    .arg(repeated);
    else
        qWarning().noquote() << QStringLiteral("[RegisterPaging] %1: %2 registros llegaron repetidos en otra página; "
                                               "se tomaron una vez (%3 registros).")
                                    .arg(logName)
                                    .arg(repeated)
                                    .arg(kept);
}

} // namespace paged_list
