#pragma once

#include "core/async/alive_guard.h"
#include "features/general/text_normalizers.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <concepts>
#include <functional>
#include <optional>

// What a list searches when its records carry no text of another record.
struct NoRelatedRecords
{
};

// The order the active records of a search index are listed in.
enum class RecordOrder {
    // Code-unit order of the folded first text (the name); equal names keep
    // the service's order.
    byName,
    // As the service sent them.
    asServed,
    // By the rules' `before`; equal records keep the service's order.
    byComparator,
};

// What an index needs to know of a list's records. The functions run on a
// worker while a list is prepared: they read only the record and `related`,
// a snapshot of other records (a rate's customers) taken when the prepare
// began.
template<typename Record, typename Related = NoRelatedRecords>
struct RecordSearchRules
{
    std::function<qint64(const Record &)> id;
    // Only active records are listed and searched; none: every record is.
    std::function<bool(const Record &)> active;
    // The texts a search looks in; `byName` sorts by the first. None: the
    // records are listed, never found by a text.
    std::function<QStringList(const Record &, const Related &)> texts;
    RecordOrder order = RecordOrder::byName;
    // How texts and search texts are made comparable; none: foldKey
    // (lower case, single blanks).
    std::function<QString(const QString &)> fold;
    // For `byComparator`: whether one record is listed before another.
    std::function<bool(const Record &, const Record &)> before;
};

// The records of one list as the last load gave them, with what every
// keystroke needs computed once per load: each record's folded search texts
// and the active records in the list's order. A search then only scans; a
// search that extends the previous one scans only what that one kept.
template<typename Record, typename Related = NoRelatedRecords>
class RecordSearchIndex
{
public:
    using Rules = RecordSearchRules<Record, Related>;

    // A load made ready for the index, away from the GUI thread.
    struct Prepared
    {
        QList<Record> items;
        // Per record: its folded texts joined by '\n', which no folded search holds.
        QList<QString> haystacks;
        // The active records, as indices into items, in the list's order.
        QList<int> order;
        // Per record: its place in `order`, or -1 when inactive.
        QList<int> rank;
        QHash<qint64, int> indexOfId;
        // Per record: new, or different from the record with its id in the load before.
        QList<bool> changed;
        // The snapshot of other records the texts were folded with.
        quint64 relatedVersion = 0;
        // The index's last search, run on these records while they were
        // prepared, so taking them rescans nothing for the same text.
        std::optional<QString> searched;
        QList<int> found;
    };

    explicit RecordSearchIndex(Rules rules)
        : m_rules(std::move(rules))
    {
    }

    const Rules &rules() const { return m_rules; }

    // Pure: may run on any thread. `previous` is the load before, to tell what changed.
    static Prepared prepare(QList<Record> items, const Rules &rules, const Prepared &previous,
                            const Related &related = {}, quint64 relatedVersion = 0)
    {
        Prepared p;
        p.items = std::move(items);
        p.relatedVersion = relatedVersion;
        const qsizetype n = p.items.size();
        p.haystacks.reserve(n);
        p.rank.fill(-1, n);
        p.changed.fill(true, n);
        p.indexOfId.reserve(n);
        const bool byName = rules.order == RecordOrder::byName;
        QList<QString> sortKeys(byName ? n : 0);
        for (qsizetype i = 0; i < n; ++i) {
            const Record &r = p.items.at(i);
            QString hay;
            if (rules.texts) {
                const QStringList texts = rules.texts(r, related);
                for (qsizetype t = 0; t < texts.size(); ++t) {
                    if (t > 0)
                        hay += QLatin1Char('\n');
                    hay += folded(rules, texts.at(t));
                    if (t == 0 && byName)
                        sortKeys[i] = hay;
                }
            }
            p.haystacks.append(std::move(hay));
            const qint64 id = rules.id(r);
            p.indexOfId.insert(id, int(i));
            if (!rules.active || rules.active(r))
                p.order.append(int(i));
            if constexpr (std::equality_comparable<Record>) {
                const auto before = previous.indexOfId.constFind(id);
                if (before != previous.indexOfId.cend())
                    p.changed[i] = !(previous.items.at(*before) == r);
            }
        }
        if (byName)
            std::stable_sort(p.order.begin(), p.order.end(),
                             [&sortKeys](int a, int b) { return sortKeys.at(a) < sortKeys.at(b); });
        else if (rules.order == RecordOrder::byComparator && rules.before)
            std::stable_sort(p.order.begin(), p.order.end(), [&p, &rules](int a, int b) {
                return rules.before(p.items.at(a), p.items.at(b));
            });
        for (qsizetype k = 0; k < p.order.size(); ++k)
            p.rank[p.order.at(k)] = int(k);
        return p;
    }

    // What a worker runs to prepare `items` against the index as it is now:
    // the rules, the load before, the snapshot of other records and the last
    // search, copied.
    std::function<Prepared()> preparing(QList<Record> items) const
    {
        return [items = std::move(items), rules = m_rules, previous = m_data, related = m_related,
                version = m_relatedVersion, searched = m_cacheNeedle]() mutable {
            Prepared p = prepare(std::move(items), rules, previous, related, version);
            if (searched) {
                p.found = scan(p, p.order, *searched);
                p.searched = std::move(searched);
            }
            return p;
        };
    }

    // Takes a prepared load (GUI thread).
    void adopt(Prepared prepared)
    {
        m_cacheNeedle = std::move(prepared.searched);
        m_cache = std::move(prepared.found);
        prepared.searched.reset();
        m_data = std::move(prepared);
        ++m_generation;
        m_activeRecords.reset();
    }

    // Prepares and takes a list at once (small lists, lists made on the GUI thread, tests).
    void setItems(QList<Record> items) { adopt(preparing(std::move(items))()); }

    // The snapshot of other records the next prepare folds texts from. The
    // records held keep the texts they were folded with until they are
    // prepared again (relatedStale()).
    void setRelated(Related related)
    {
        m_related = std::move(related);
        ++m_relatedVersion;
    }
    const Related &related() const { return m_related; }
    bool relatedStale() const { return m_data.relatedVersion != m_relatedVersion; }

    const Prepared &data() const { return m_data; }
    const QList<Record> &items() const { return m_data.items; }
    // Bumped by every load taken.
    quint64 generation() const { return m_generation; }

    int indexOfId(qint64 id) const { return m_data.indexOfId.value(id, -1); }
    const Record *findById(qint64 id) const
    {
        const int i = indexOfId(id);
        return i < 0 ? nullptr : &m_data.items.at(i);
    }

    // The active records matching a search text (folded, as a substring of
    // one of the folded texts), as indices into items, in the list's order.
    const QList<int> &matching(const QString &search) const
    {
        const QString needle = folded(m_rules, search);
        m_lastScanned = 0;
        if (needle.isEmpty())
            return m_data.order;
        if (m_cacheNeedle && *m_cacheNeedle == needle)
            return m_cache;
        // What matches a longer text matched every text inside it.
        const bool narrows = m_cacheNeedle && !m_cacheNeedle->isEmpty() && needle.contains(*m_cacheNeedle);
        const QList<int> &pool = narrows ? m_cache : m_data.order;
        m_lastScanned = pool.size();
        m_cache = scan(m_data, pool, needle);
        m_cacheNeedle = needle;
        return m_cache;
    }
    // How many records the last search looked at (none when it was answered
    // by the last one or had no text).
    qsizetype lastScanned() const { return m_lastScanned; }

    QList<Record> recordsAt(const QList<int> &indices) const
    {
        QList<Record> out;
        out.reserve(indices.size());
        for (int i : indices)
            out.append(m_data.items.at(i));
        return out;
    }

    // The active records narrowed by a search, in the list's order.
    QList<Record> filtered(const QString &search) const
    {
        const QList<int> &kept = matching(search);
        return &kept == &m_data.order ? active() : recordsAt(kept);
    }
    // Every active record, in the list's order: what pickers offer. Copied
    // out once per load, then shared.
    QList<Record> active() const
    {
        if (!m_activeRecords)
            m_activeRecords = recordsAt(m_data.order);
        return *m_activeRecords;
    }

private:
    static QString folded(const Rules &rules, const QString &text)
    {
        return rules.fold ? rules.fold(text) : TextNormalizers::foldKey(text);
    }

    // The records of `pool` whose folded texts hold the folded `needle`.
    static QList<int> scan(const Prepared &data, const QList<int> &pool, const QString &needle)
    {
        QList<int> kept;
        for (int i : pool)
            if (data.haystacks.at(i).contains(needle))
                kept.append(i);
        return kept;
    }

    Rules m_rules;
    Prepared m_data;
    quint64 m_generation = 0;
    Related m_related{};
    quint64 m_relatedVersion = 0;
    mutable std::optional<QString> m_cacheNeedle;
    mutable QList<int> m_cache;
    mutable qsizetype m_lastScanned = 0;
    mutable std::optional<QList<Record>> m_activeRecords;
};

// Preparing an index off the GUI thread. `alive` guards whatever holds the
// index: after each wait nothing is touched once it is false.
namespace record_search {

// Folds the held records again with the snapshot of other records held now,
// until the index is no longer stale; a load taken meanwhile wins over a
// fold of the records before it. True when a fold was taken.
template<typename Record, typename Related>
QCoro::Task<bool> refoldOnWorker(RecordSearchIndex<Record, Related> &index, AliveGuard alive)
{
    using Prepared = typename RecordSearchIndex<Record, Related>::Prepared;
    bool took = false;
    while (index.relatedStale()) {
        const quint64 generation = index.generation();
        std::function<Prepared()> job = index.preparing(index.items());
        QFuture<Prepared> running = QtConcurrent::run(std::move(job));
        Prepared prepared = co_await running;
        if (!alive)
            co_return false;
        if (index.generation() != generation)
            continue;
        index.adopt(std::move(prepared));
        took = true;
    }
    co_return took;
}

// Prepares a load on a worker and takes it; when the snapshot of other
// records changed meanwhile, folds it again before returning. False when
// `alive` went meanwhile (nothing is taken once it is false).
template<typename Record, typename Related>
QCoro::Task<bool> loadOnWorker(RecordSearchIndex<Record, Related> &index, QList<Record> items, AliveGuard alive)
{
    using Prepared = typename RecordSearchIndex<Record, Related>::Prepared;
    std::function<Prepared()> job = index.preparing(std::move(items));
    QFuture<Prepared> running = QtConcurrent::run(std::move(job));
    Prepared prepared = co_await running;
    if (!alive)
        co_return false;
    index.adopt(std::move(prepared));
    if (index.relatedStale()) {
        QCoro::Task<bool> refolding = refoldOnWorker(index, alive);
        co_await std::move(refolding);
    }
    co_return bool(alive);
}

} // namespace record_search
