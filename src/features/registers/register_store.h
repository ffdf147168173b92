#pragma once

#include "features/general/text_normalizers.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <concepts>
#include <functional>
#include <numeric>

// What the store needs to know of a register's records. The functions run on
// a worker thread while a list loads: they must read only the record.
template<typename Record>
struct RegisterRecordRules
{
    std::function<qint64(const Record &)> id;
    std::function<bool(const Record &)> active;
    // The list name: searched, and (unless sortByName is off) the active list
    // is sorted by its folded form.
    std::function<QString(const Record &)> name;
    // The other texts a search looks in (RUC, e-mail, …).
    std::function<QStringList(const Record &)> otherTexts;
    // Off: the active records keep the service's order.
    bool sortByName = true;
};

// The records of one register as the last load gave them, with what every
// keystroke needs computed once per load: each record's folded search texts
// and the active records in name order. A search then only scans; a search
// that extends the previous one scans only what that one kept.
template<typename Record>
class RegisterStore
{
public:
    // A load made ready for the store, away from the GUI thread.
    struct Prepared
    {
        QList<Record> items;
        // Per record: its folded texts joined by '\n', which no folded search holds.
        QList<QString> haystacks;
        // The active records, as indices into items, in folded-name order.
        QList<int> order;
        // Per record: its place in `order`, or -1 when inactive.
        QList<int> rank;
        QHash<qint64, int> indexOfId;
        // Per record: new, or different from the record with its id in the load before.
        QList<bool> changed;
    };

    explicit RegisterStore(RegisterRecordRules<Record> rules)
        : m_rules(std::move(rules))
    {
    }

    const RegisterRecordRules<Record> &rules() const { return m_rules; }

    // Pure: may run on any thread. `previous` is the load before, to tell what changed.
    static Prepared prepare(QList<Record> items, const RegisterRecordRules<Record> &rules, const Prepared &previous)
    {
        Prepared p;
        p.items = std::move(items);
        const qsizetype n = p.items.size();
        p.haystacks.reserve(n);
        p.rank.fill(-1, n);
        p.changed.fill(true, n);
        p.indexOfId.reserve(n);
        QList<QString> sortKeys(n);
        for (qsizetype i = 0; i < n; ++i) {
            const Record &r = p.items.at(i);
            QString hay = TextNormalizers::foldKey(rules.name(r));
            sortKeys[i] = hay;
            if (rules.otherTexts) {
                for (const QString &text : rules.otherTexts(r)) {
                    hay += QLatin1Char('\n');
                    hay += TextNormalizers::foldKey(text);
                }
            }
            p.haystacks.append(std::move(hay));
            const qint64 id = rules.id(r);
            p.indexOfId.insert(id, int(i));
            if (rules.active(r))
                p.order.append(int(i));
            if constexpr (std::equality_comparable<Record>) {
                const auto before = previous.indexOfId.constFind(id);
                if (before != previous.indexOfId.cend())
                    p.changed[i] = !(previous.items.at(*before) == r);
            }
        }
        // Code-unit order of the folded names; equal names keep the service's order.
        if (rules.sortByName)
            std::stable_sort(p.order.begin(), p.order.end(),
                             [&sortKeys](int a, int b) { return sortKeys.at(a) < sortKeys.at(b); });
        for (qsizetype k = 0; k < p.order.size(); ++k)
            p.rank[p.order.at(k)] = int(k);
        return p;
    }

    // Takes a prepared load (GUI thread).
    void adopt(Prepared prepared)
    {
        m_data = std::move(prepared);
        ++m_generation;
        m_cacheNeedle.reset();
    }

    // Prepares and takes a list at once (small lists, tests).
    void setItems(QList<Record> items) { adopt(prepare(std::move(items), m_rules, m_data)); }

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

    // The active records matching a search text (folded, as a substring of the
    // folded name or another text), as indices into items, in the active order.
    const QList<int> &matching(const QString &search) const
    {
        const QString needle = TextNormalizers::foldKey(search);
        if (needle.isEmpty())
            return m_data.order;
        if (m_cacheNeedle && *m_cacheNeedle == needle)
            return m_cache;
        // What matches a longer text matched every text inside it.
        const bool narrows = m_cacheNeedle && !m_cacheNeedle->isEmpty() && needle.contains(*m_cacheNeedle);
        const QList<int> &pool = narrows ? m_cache : m_data.order;
        QList<int> kept;
        for (int i : pool)
            if (m_data.haystacks.at(i).contains(needle))
                kept.append(i);
        m_cache = std::move(kept);
        m_cacheNeedle = needle;
        return m_cache;
    }

    QList<Record> recordsAt(const QList<int> &indices) const
    {
        QList<Record> out;
        out.reserve(indices.size());
        for (int i : indices)
            out.append(m_data.items.at(i));
        return out;
    }

    // The active records narrowed by a search, sorted by name.
    QList<Record> filtered(const QString &search) const { return recordsAt(matching(search)); }
    // Every active record, sorted by name: what pickers offer.
    QList<Record> active() const { return recordsAt(m_data.order); }

private:
    RegisterRecordRules<Record> m_rules;
    Prepared m_data;
    quint64 m_generation = 0;
    mutable std::optional<QString> m_cacheNeedle;
    mutable QList<int> m_cache;
};
