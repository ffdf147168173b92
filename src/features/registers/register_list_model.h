#pragma once

#include "features/registers/register_controller.h"
#include "features/registers/register_store.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

// One row of a register list: the title and the lines under it, and an
// optional short text kept at the end of the title row (a vehicle's plate).
struct RegisterListRow
{
    QString title;
    QStringList lines;
    QString titleMeta;

    bool operator==(const RegisterListRow &) const = default;
};

// What a register list model shows: the records a search keeps, in order,
// named by their index in the current load.
class RegisterListSource
{
public:
    virtual ~RegisterListSource() = default;

    // Bumped by every load the records come from.
    virtual quint64 generation() const = 0;
    virtual int recordCount() const = 0;
    // The records shown, as indices, in display order (ascending rank).
    virtual const QList<int> &shown() const = 0;
    // The place of a record in the full display order of its load.
    virtual int rankOf(int index) const = 0;
    virtual qint64 idAt(int index) const = 0;
    // -1 when no record of the current load has the id.
    virtual int indexOfId(qint64 id) const = 0;
    // New, or different from the record with its id in the load before.
    virtual bool changedInLastLoad(int index) const = 0;
    virtual RegisterListRow rowAt(int index) const = 0;
};

// A store's active records as a search text (a controller's) narrows them.
template<typename Record>
class RegisterStoreListSource : public RegisterListSource
{
public:
    using RowOf = std::function<RegisterListRow(const Record &)>;

    RegisterStoreListSource(const RegisterStore<Record> &store, std::function<QString()> search, RowOf rowOf)
        : m_store(store)
        , m_search(std::move(search))
        , m_rowOf(std::move(rowOf))
    {
    }
    RegisterStoreListSource(const RegisterStore<Record> &store, const RegisterController &controller, RowOf rowOf)
        : RegisterStoreListSource(store, [&controller] { return controller.search(); }, std::move(rowOf))
    {
    }

    quint64 generation() const override { return m_store.generation(); }
    int recordCount() const override { return int(m_store.items().size()); }
    const QList<int> &shown() const override { return m_store.matching(m_search()); }
    int rankOf(int index) const override { return m_store.data().rank.at(index); }
    qint64 idAt(int index) const override { return m_store.rules().id(m_store.items().at(index)); }
    int indexOfId(qint64 id) const override { return m_store.indexOfId(id); }
    bool changedInLastLoad(int index) const override { return m_store.data().changed.at(index); }
    RegisterListRow rowAt(int index) const override { return m_rowOf(m_store.items().at(index)); }

private:
    const RegisterStore<Record> &m_store;
    std::function<QString()> m_search;
    RowOf m_rowOf;
};

// The rows of a register list, kept in step with its source by record id:
// sync() inserts, removes and reports changed rows in place, so the unchanged
// rows, the current row, the selection and the scroll position survive a
// reload or a keystroke. A change that touches many separate places is
// reported as one layout change that moves every persistent index to its
// record's new row.
class RegisterListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Roles
    {
        int lines = Qt::UserRole + 2;
        int moduleId = Qt::UserRole + 1;
        int recordId = Qt::UserRole + 20;
        int titleMeta = Qt::UserRole + 3;
    };

    RegisterListModel(const RegisterListSource &source, QString moduleId, Roles roles, QObject *parent = nullptr);

    // Brings the rows in line with the source.
    void sync();

    // The record index (in the current load) and id of a row.
    int recordIndexAt(int row) const { return m_rows.at(row); }
    qint64 recordIdAt(int row) const { return m_ids.at(row); }
    // The row of a record id, or -1.
    int rowOfId(qint64 id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Above this many separate runs of inserted or removed rows, one layout change.
    static constexpr int maxRuns = 64;

private:
    struct Run
    {
        int first;
        int last;
    };

    void applyInPlace(const QList<int> &next, const QList<int> &survivorNewIndex, bool everyKeptChanged);
    void applyAsLayout(const QList<int> &next);

    const RegisterListSource &m_source;
    QString m_moduleId;
    Roles m_roles;
    QList<int> m_rows;
    QList<qint64> m_ids;
    quint64 m_generation = 0;
    bool m_synced = false;
};
