/*
 * Writes a model's change signals down as short texts, so that a test can compare the whole
 * sequence with an expected list. The connections have no receiver object and last as long as the
 * model, so the log must live until the model's last signal.
 */
#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

namespace test_support {

// What a model told its views, in order: "-2..3" rows removed, "+0..0"
// inserted, "~1..1 columns 0..2" data changed, "layout", "reset".
struct ModelSignalLog
{
    explicit ModelSignalLog(const QAbstractItemModel &model)
    {
        // The parent index is left out, so rows under different parents read alike.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            seen << QStringLiteral("-%1..%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            seen << QStringLiteral("+%1..%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &from, const QModelIndex &to) {
            seen << QStringLiteral("~%1..%2 columns %3..%4").arg(from.row()).arg(to.row()).arg(from.column()).arg(to.column());
        });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { seen << QStringLiteral("layout"); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { seen << QStringLiteral("reset"); });
    }
    // The connected lambdas hold this log's address; a copy would record nothing further.
    ModelSignalLog(const ModelSignalLog &) = delete;
    ModelSignalLog &operator=(const ModelSignalLog &) = delete;

    QStringList seen;
};

} // namespace test_support
