#pragma once

#include "features/general/record_list_source.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>
#include <memory>

// The rows of a record list, kept in step with its source by record id:
// sync() inserts, removes and reports changed rows in place, so the unchanged
// rows, the current row, the selection and the scroll position survive a
// reload or a keystroke. A change that touches many separate places is
// reported as one layout change that moves every persistent index to its
// record's new row. Every column of a row reads the same record.
class RecordListModelBase : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The role of a row's record id, unless a list names another.
    static constexpr int defaultIdRole = Qt::UserRole + 20;
    // Above this many separate runs of inserted or removed rows, one layout change.
    static constexpr int maxRuns = 64;

    // Brings the rows in line with the source.
    void sync();
    // Every row is repainted: something they show besides their records changed.
    void rowsLookChanged();

    // The record index (in the current load) and id of a row.
    int recordIndexAt(int row) const { return m_rows.at(row); }
    qint64 recordIdAt(int row) const { return m_ids.at(row); }
    // The row of a record id, or -1.
    int rowOfId(qint64 id) const;
    // The cell of a record id, or an invalid index.
    QModelIndex indexById(qint64 id, int column = 0) const;
    int idRole() const { return m_idRole; }

    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    RecordListModelBase(const RecordListSource &source, int columns, int idRole, QObject *parent);

    // A cell of the record at `recordIndex` of the current load.
    virtual QVariant recordData(int recordIndex, int column, int role) const = 0;

private:
    struct Run
    {
        int first;
        int last;
    };

    void applyAsLayout(const QList<int> &next);
    void emitRowsChanged(const Run &run);

    const RecordListSource &m_source;
    int m_columns;
    int m_idRole;
    QList<int> m_rows;
    QList<qint64> m_ids;
    quint64 m_generation = 0;
    bool m_synced = false;
};

// A record list of `T`s: a subclass says what each column shows of a record.
template<typename T>
class RecordListModel : public RecordListModelBase
{
public:
    // The record a row shows.
    const T &recordAt(int row) const { return m_records.recordAt(recordIndexAt(row)); }

protected:
    RecordListModel(const RecordListSourceOf<T> &source, int columns, int idRole = defaultIdRole,
                    QObject *parent = nullptr)
        : RecordListModelBase(source, columns, idRole, parent)
        , m_records(source)
    {
    }

    // What `column` shows of a record for `role`; the id role is answered already.
    virtual QVariant cellData(const T &record, int column, int role) const = 0;

private:
    QVariant recordData(int recordIndex, int column, int role) const final
    {
        return cellData(m_records.recordAt(recordIndex), column, role);
    }

    const RecordListSourceOf<T> &m_records;
};

// A record list over a list its owner hands over whole (one a screen's own
// filters made): setRecords() syncs the rows by id, so records equal to the
// ones before keep their rows untouched.
template<typename T>
class RecordSnapshotListModel : public RecordListModel<T>
{
public:
    void setRecords(QList<T> records)
    {
        m_snapshot->setRecords(std::move(records));
        this->sync();
    }
    // The records shown, one a row, in order.
    const QList<T> &records() const { return m_snapshot->records(); }

protected:
    RecordSnapshotListModel(std::function<qint64(const T &)> id, int columns,
                            int idRole = RecordListModelBase::defaultIdRole, QObject *parent = nullptr)
        : RecordSnapshotListModel(std::make_unique<RecordSnapshotSource<T>>(std::move(id)), columns, idRole, parent)
    {
    }

private:
    RecordSnapshotListModel(std::unique_ptr<RecordSnapshotSource<T>> snapshot, int columns, int idRole, QObject *parent)
        : RecordListModel<T>(*snapshot, columns, idRole, parent)
        , m_snapshot(std::move(snapshot))
    {
    }

    std::unique_ptr<RecordSnapshotSource<T>> m_snapshot;
};
