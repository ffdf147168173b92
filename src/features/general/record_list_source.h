#pragma once

#include "features/general/record_search_index.h"

#include <QList>
#include <QString>

#include <functional>

// What a record list model shows: the records a search or a filter keeps, in
// order, named by their index in the current load.
class RecordListSource
{
public:
    virtual ~RecordListSource() = default;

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
};

// A source whose records a model reads as `T`.
template<typename T>
class RecordListSourceOf : public RecordListSource
{
public:
    // The record at an index of the current load. Read for every cell: it is
    // valid until the source changes or it is asked again.
    virtual const T &recordAt(int index) const = 0;
};

// The parts of a source a search index answers: loads, ranks, ids and
// changes. `Base` is the source interface to implement.
template<typename Index, typename Base>
class IndexListSource : public Base
{
public:
    explicit IndexListSource(const Index &index)
        : m_index(index)
    {
    }

    quint64 generation() const override { return m_index.generation(); }
    int recordCount() const override { return int(m_index.items().size()); }
    int rankOf(int index) const override { return m_index.data().rank.at(index); }
    qint64 idAt(int index) const override { return m_index.rules().id(m_index.items().at(index)); }
    int indexOfId(qint64 id) const override { return m_index.indexOfId(id); }
    bool changedInLastLoad(int index) const override { return m_index.data().changed.at(index); }

protected:
    const Index &index() const { return m_index; }

private:
    const Index &m_index;
};

// An index's active records as a search text narrows them (none: all of them).
template<typename Record, typename Related = NoRelatedRecords>
class RecordIndexSource : public IndexListSource<RecordSearchIndex<Record, Related>, RecordListSourceOf<Record>>
{
public:
    using Index = RecordSearchIndex<Record, Related>;

    explicit RecordIndexSource(const Index &index, std::function<QString()> search = {})
        : IndexListSource<Index, RecordListSourceOf<Record>>(index)
        , m_search(std::move(search))
    {
    }

    const QList<int> &shown() const override
    {
        return this->index().matching(m_search ? m_search() : QString());
    }
    const Record &recordAt(int i) const override { return this->index().items().at(i); }

private:
    std::function<QString()> m_search;
};

// A list its owner hands over whole (one a screen's own filters made), told
// apart by id from the list before: what a record list model shows in the
// order given. The rows of records equal to the ones before stay untouched.
template<typename Record>
class RecordSnapshotSource : public RecordIndexSource<Record>
{
public:
    explicit RecordSnapshotSource(std::function<qint64(const Record &)> id)
        : RecordIndexSource<Record>(m_list)
        , m_list(rulesFor(std::move(id)))
    {
    }

    // The list shown from now on; a model over this source then syncs.
    void setRecords(QList<Record> records) { m_list.setItems(std::move(records)); }
    const QList<Record> &records() const { return m_list.items(); }

private:
    static RecordSearchRules<Record> rulesFor(std::function<qint64(const Record &)> id)
    {
        RecordSearchRules<Record> rules;
        rules.id = std::move(id);
        rules.order = RecordOrder::asServed;
        return rules;
    }

    RecordSearchIndex<Record> m_list;
};
