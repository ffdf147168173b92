#pragma once

#include <QByteArray>
#include <QList>

// What the concepts' tests share: the by-context answer around its rows.
namespace economicos_test_samples {

inline QByteArray contextoOf(const QList<QByteArray> &rows)
{
    return "{\"economicos\":[" + rows.join(',') + "]}";
}

} // namespace economicos_test_samples
