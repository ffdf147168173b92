#pragma once

#include "core/formatting/decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// KPI facets over a list of records: each facet groups the records by one key,
// draws the groups as donut slices, names a leading group with its share and
// offers a menu that sets or clears its filter. The filters of all facets
// narrow the list, but a facet's own filter never narrows its own figures.
// Pure functions of the records (Qt Core only), so they run without a window.
namespace facets {

// Colours are 0xAARRGGBB; this layer has no Qt Gui.
using Argb = quint32;

struct Segment
{
    Argb color = 0;
    double pct = 0; // share of the facet's whole in percent, not rounded
    bool operator==(const Segment &) const = default;
};

struct Leader
{
    QString label;
    int share = 0; // whole percent
    bool operator==(const Leader &) const = default;
};

struct MenuEntry
{
    QString label;
    QVariant value;
    bool checked = false;
};

// k of n as a whole percent, halves away from zero, in integers; 0 when n is not above 0.
int sharePercent(qsizetype k, qsizetype n);
int sharePercent(Decimal part, Decimal whole);
// The unrounded percentage a donut slice is drawn with.
double sharePct(Decimal part, Decimal whole);
// A share drawn against the rest: `part` of `whole` in `color`, then what is
// left in `neutral`, never below 0 (a part counted elsewhere may pass the whole).
QList<Segment> againstRest(Argb color, Decimal part, Decimal whole, Argb neutral);

// Records are pointed at, never copied: a slice lives no longer than its list.
template<typename R>
using Slice = QList<const R *>;

template<typename R>
Slice<R> pointersOf(const QList<R> &list)
{
    Slice<R> out;
    out.reserve(list.size());
    for (const R &r : list)
        out.append(&r);
    return out;
}

template<typename R, typename K>
struct Facet
{
    enum class Lead {
        mostWeight, // the heaviest group (none when every group weighs 0)
        firstKnown, // the first known key, even at 0 %
        firstOrdered, // the first found key in `orderBefore`'s order
    };
    enum class MenuOrder {
        byKey,    // ascending keys (operator<)
        byWeight, // heaviest first, ties by first appearance
    };

    QString key;   // names the facet to its screen, as in "cliente"
    QString label; // the card's title
    QList<Argb> palette; // slice colours by position; the first is the card's tint
    QString todosLabel = QStringLiteral("Todos");
    QVariant todosValue; // the menu value that clears the filter
    std::function<K(const R &)> keyOf;
    // The label of a key; `lender` is a record of the slice with that key, or null.
    std::function<QString(const K &, const R *lender)> labelOf;
    // Fixed categories, in order: slices, the leader's ties and the menu follow
    // it, and records of other keys count only in the whole. Empty: the
    // categories are the keys the slice holds.
    QList<K> known;
    // Known categories no record has still get their (0 %) slice.
    bool keepEmpty = false;
    // A known category's slice takes the palette colour of its place in
    // `known`, whether the categories before it are drawn or not; else the
    // colour of its place among the slices drawn.
    bool colorByKnownPlace = false;
    Lead lead = Lead::mostWeight;
    // A filter on a key no record of the slice has still names that key, at 0 %.
    bool filterLeadsAtZero = false;
    // Of found keys of equal weight, the one that leads; none: the first to appear.
    std::function<bool(const K &a, const K &b)> leadsBefore;
    // The unfiltered leader is named by the last record of its key, not the first.
    bool leaderNamedByLast = false;
    MenuOrder menuOrder = MenuOrder::byKey;
    // Found keys offered by the menu at most; 0: every one.
    qsizetype menuLimit = 0;
    // Found groups drawn on their own at most, the rest summed in one neutral
    // slice; 0: as many as the palette has colours.
    qsizetype sliceLimit = 0;
    // Keys the menu offers once more after its run of keys, in the same
    // order, under the label this gives; none (or no label): not again.
    std::function<std::optional<QString>(const K &)> menuAgainLabelOf;
    // The menu value of a key and back; none: the key itself.
    std::function<QVariant(const K &)> valueOf;
    std::function<std::optional<K>(const QVariant &)> keyFromValue;
    // The card's tint while filtered by a key (and the filtered slice's
    // colour); none: the palette's first colour.
    std::function<Argb(const K &)> tintOf;
    // A record's weight in the figures; none: 1, so shares count records.
    // Amounts weigh in Decimal, never in double.
    std::function<Decimal(const R &)> weightOf;
    // Records whose key it refuses (a blank code) stay out of this facet's
    // figures and menu; none: every record counts.
    std::function<bool(const K &)> counted;
    // The order of the found keys for the slices, the menu and the
    // `firstOrdered` leader, given each key's weight; a strict weak order.
    // None: by weight (slices) and by `menuOrder` (menu).
    std::function<bool(const K &a, Decimal weightA, const K &b, Decimal weightB)> orderBefore;
    // A found key's slice colour, in place of the palette's by position; the
    // slices are then not limited by the palette's length.
    std::function<Argb(const K &)> sliceColorOf;
    // Colours by rank: each drawn slice takes the palette colour of its place
    // in the slices' order, the groups past the palette (or `sliceLimit`) are
    // left out rather than summed, and a filtered slice takes its key's rank
    // colour round the palette (the first when no record has the key). The
    // card's tint is unchanged.
    bool rankColors = false;
    // Unfiltered, the card takes the `sliceColorOf` colour of its leading key
    // (the palette's first while nothing leads).
    bool tintFollowsLeader = false;
    // A filtered slice's colour; none: the card's tint.
    std::function<Argb(const K &)> filterColorOf;

    Argb tint(const std::optional<K> &filter) const
    {
        if (filter && tintOf)
            return tintOf(*filter);
        return palette.isEmpty() ? Argb(0) : palette.first();
    }
    QVariant menuValue(const K &k) const { return valueOf ? valueOf(k) : QVariant::fromValue(k); }
    // What choosing a menu value does to the filter: none clears it.
    std::optional<K> filterFrom(const QVariant &value) const
    {
        if (value == todosValue)
            return std::nullopt;
        if (keyFromValue)
            return keyFromValue(value);
        if (!value.canConvert<K>())
            return std::nullopt;
        return value.value<K>();
    }
};

// What one facet's card shows, from its slice: the records that pass every
// filter but its own.
struct FacetCard
{
    QString key;
    QString label;
    Argb tint = 0;
    bool filterActive = false;
    QVariant filterValue; // the menu value in force: the filter's, or "todos"
    qsizetype n = 0;      // records of the slice
    Decimal whole;        // their weight
    std::optional<Leader> leader;
    std::optional<QList<Segment>> segments;
    QList<MenuEntry> menu;
    // Whether the card draws its donut, else "Sin datos".
    bool hasData() const { return n > 0 && segments && !segments->isEmpty() && leader; }
};

namespace detail {

template<typename R, typename K>
struct Group
{
    K key;
    Decimal weight;
    const R *first = nullptr;
    const R *last = nullptr;
};

template<typename R, typename K>
struct Groups
{
    std::vector<Group<R, K>> list; // in order of first appearance
    QHash<K, qsizetype> index;
    Decimal whole;
    qsizetype counted = 0; // records in the groups

    const Group<R, K> *find(const K &k) const
    {
        const auto it = index.constFind(k);
        return it == index.cend() ? nullptr : &list[std::size_t(*it)];
    }
    Decimal weight(const K &k) const
    {
        const Group<R, K> *g = find(k);
        return g ? g->weight : Decimal();
    }
};

// The groups of a slice whose p-th record has the key keyAt(p).
template<typename R, typename K, typename KeyAt>
Groups<R, K> groupBy(const Facet<R, K> &f, const Slice<R> &slice, KeyAt keyAt)
{
    Groups<R, K> g;
    for (qsizetype p = 0; p < slice.size(); ++p) {
        const R *r = slice.at(p);
        const K k = keyAt(p);
        if (f.counted && !f.counted(k))
            continue;
        ++g.counted;
        const Decimal w = f.weightOf ? f.weightOf(*r) : Decimal::fromInteger(1);
        g.whole += w;
        auto it = g.index.find(k);
        if (it == g.index.end()) {
            g.index.insert(k, qsizetype(g.list.size()));
            g.list.push_back({k, w, r, r});
        } else {
            Group<R, K> &known = g.list[std::size_t(*it)];
            known.weight += w;
            known.last = r;
        }
    }
    return g;
}

template<typename R, typename K>
Groups<R, K> group(const Facet<R, K> &f, const Slice<R> &slice)
{
    return groupBy(f, slice, [&](qsizetype p) { return f.keyOf(*slice.at(p)); });
}

// Heaviest first; equal weights keep their first appearance.
template<typename R, typename K>
std::vector<const Group<R, K> *> byWeight(const Groups<R, K> &g)
{
    std::vector<const Group<R, K> *> out;
    out.reserve(g.list.size());
    for (const Group<R, K> &x : g.list)
        out.push_back(&x);
    std::stable_sort(out.begin(), out.end(), [](const auto *a, const auto *b) { return a->weight > b->weight; });
    return out;
}

// In the facet's `orderBefore` order when it has one, else heaviest first.
template<typename R, typename K>
std::vector<const Group<R, K> *> ordered(const Facet<R, K> &f, const Groups<R, K> &g)
{
    if (!f.orderBefore)
        return byWeight(g);
    std::vector<const Group<R, K> *> out;
    out.reserve(g.list.size());
    for (const Group<R, K> &x : g.list)
        out.push_back(&x);
    std::stable_sort(out.begin(), out.end(),
                     [&f](const auto *a, const auto *b) { return f.orderBefore(a->key, a->weight, b->key, b->weight); });
    return out;
}

template<typename R, typename K>
QString labelOf(const Facet<R, K> &f, const K &k, const Group<R, K> *g, bool byLast = false)
{
    return f.labelOf(k, g ? (byLast ? g->last : g->first) : nullptr);
}

// The heaviest group of an unfiltered slice, by `known` when the facet has
// categories; none when nothing weighs above 0.
template<typename R, typename K>
const Group<R, K> *heaviest(const Facet<R, K> &f, const Groups<R, K> &g)
{
    const Group<R, K> *best = nullptr;
    if (!f.known.isEmpty()) {
        for (const K &k : f.known) {
            const Group<R, K> *x = g.find(k);
            if (x && x->weight > Decimal() && (!best || x->weight > best->weight))
                best = x;
        }
        return best;
    }
    for (const Group<R, K> &x : g.list) {
        if (!best || x.weight > best->weight
            || (x.weight == best->weight && f.leadsBefore && f.leadsBefore(x.key, best->key)))
            best = &x;
    }
    return best && best->weight > Decimal() ? best : nullptr;
}

template<typename R, typename K>
std::optional<Leader> leader(const Facet<R, K> &f, const Groups<R, K> &g, const std::optional<K> &filter)
{
    if (g.list.empty())
        return std::nullopt;
    const bool always = f.lead == Facet<R, K>::Lead::firstKnown;
    if (filter) {
        const bool keep = always || f.filterLeadsAtZero || f.lead == Facet<R, K>::Lead::firstOrdered;
        const Group<R, K> *x = g.find(*filter);
        if (!x && !keep)
            return std::nullopt;
        const Decimal w = x ? x->weight : Decimal();
        if (!keep && !(w > Decimal()))
            return std::nullopt;
        return Leader{labelOf(f, *filter, x), sharePercent(w, g.whole)};
    }
    if (f.lead == Facet<R, K>::Lead::firstOrdered) {
        const Group<R, K> *first = ordered(f, g).front();
        return Leader{labelOf(f, first->key, first), sharePercent(first->weight, g.whole)};
    }
    if (always && !f.known.isEmpty()) {
        const K &k = f.known.first();
        return Leader{labelOf(f, k, g.find(k)), sharePercent(g.weight(k), g.whole)};
    }
    const Group<R, K> *best = heaviest(f, g);
    if (!best)
        return std::nullopt;
    return Leader{labelOf(f, best->key, best, f.leaderNamedByLast), sharePercent(best->weight, g.whole)};
}

// The colour of the filtered slice.
template<typename R, typename K>
Argb filterColor(const Facet<R, K> &f, const Groups<R, K> &g, const K &filter)
{
    if (f.rankColors && !f.palette.isEmpty()) {
        const auto sorted = ordered(f, g);
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i]->key == filter)
                return f.palette[qsizetype(i) % f.palette.size()];
        return f.palette.first();
    }
    return f.filterColorOf ? f.filterColorOf(filter) : f.tint(filter);
}

template<typename R, typename K>
std::optional<QList<Segment>> segments(const Facet<R, K> &f, const Groups<R, K> &g, const std::optional<K> &filter,
                                       Argb neutral)
{
    if (g.list.empty())
        return std::nullopt;
    if (filter) {
        const double pct = sharePct(g.weight(*filter), g.whole);
        return QList<Segment>{{filterColor(f, g, *filter), pct}, {neutral, 100.0 - pct}};
    }
    const qsizetype colours = f.palette.size();
    QList<Segment> out;
    if (!f.known.isEmpty()) {
        for (qsizetype place = 0; place < f.known.size(); ++place) {
            const Decimal w = g.weight(f.known.at(place));
            const qsizetype colour = f.colorByKnownPlace ? place : out.size();
            if ((w > Decimal() || f.keepEmpty) && colour < colours)
                out.append({f.palette[colour], sharePct(w, g.whole)});
        }
    } else {
        const auto sorted = ordered(f, g);
        const qsizetype every = qsizetype(sorted.size());
        const qsizetype limit = f.sliceColorOf ? (f.sliceLimit > 0 ? f.sliceLimit : every)
                                               : std::min(f.sliceLimit > 0 ? f.sliceLimit : colours, colours);
        Decimal rest;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (qsizetype(i) < limit)
                out.append({f.sliceColorOf ? f.sliceColorOf(sorted[i]->key) : f.palette[qsizetype(i)],
                            sharePct(sorted[i]->weight, g.whole)});
            else
                rest += sorted[i]->weight;
        }
        if (qsizetype(sorted.size()) > limit && !f.rankColors)
            out.append({neutral, sharePct(rest, g.whole)});
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

template<typename R, typename K>
QList<MenuEntry> menu(const Facet<R, K> &f, const Groups<R, K> &g, const std::optional<K> &filter)
{
    QList<MenuEntry> out{{f.todosLabel, f.todosValue, !filter}};
    QList<K> keys;
    if (!f.known.isEmpty()) {
        keys = f.known;
    } else {
        std::vector<const Group<R, K> *> found;
        if (f.orderBefore) {
            found = ordered(f, g);
        } else if (f.menuOrder == Facet<R, K>::MenuOrder::byWeight) {
            found = byWeight(g);
        } else {
            for (const Group<R, K> &x : g.list)
                found.push_back(&x);
            std::sort(found.begin(), found.end(), [](const auto *a, const auto *b) { return a->key < b->key; });
        }
        if (f.menuLimit > 0 && qsizetype(found.size()) > f.menuLimit)
            found.resize(std::size_t(f.menuLimit));
        for (const Group<R, K> *x : found)
            keys.append(x->key);
    }
    for (const K &k : keys)
        out.append({labelOf(f, k, g.find(k)), f.menuValue(k), filter && *filter == k});
    if (f.menuAgainLabelOf)
        for (const K &k : keys)
            if (const std::optional<QString> label = f.menuAgainLabelOf(k))
                out.append({*label, f.menuValue(k), filter && *filter == k});
    return out;
}

// The card of `n` records grouped as `g`.
template<typename R, typename K>
FacetCard cardOf(const Facet<R, K> &f, qsizetype n, const Groups<R, K> &g, const std::optional<K> &filter,
                 Argb neutral)
{
    FacetCard c;
    c.key = f.key;
    c.label = f.label;
    c.tint = f.tint(filter);
    if (!filter && f.tintFollowsLeader && f.sliceColorOf)
        if (const Group<R, K> *lead = heaviest(f, g))
            c.tint = f.sliceColorOf(lead->key);
    c.filterActive = filter.has_value();
    c.filterValue = filter ? f.menuValue(*filter) : f.todosValue;
    c.n = f.counted ? g.counted : n;
    c.whole = g.whole;
    c.leader = leader(f, g, filter);
    c.segments = segments(f, g, filter, neutral);
    c.menu = menu(f, g, filter);
    return c;
}

} // namespace detail

// One facet's card over its slice (the caller has left the facet's own filter out).
template<typename R, typename K>
FacetCard card(const Facet<R, K> &f, const Slice<R> &slice, const std::optional<K> &filter, Argb neutral)
{
    return detail::cardOf(f, slice.size(), detail::group(f, slice), filter, neutral);
}

// The weight of the records of `slice` whose key is `key`.
template<typename R, typename K>
Decimal keyWeight(const Facet<R, K> &f, const Slice<R> &slice, const K &key)
{
    return detail::group(f, slice).weight(key);
}

template<typename K>
struct RankedGroup
{
    K key;
    Decimal weight;
};

// The groups of a slice in the order its slices are drawn (`orderBefore`,
// else heaviest first), for a card that lists what its donut draws.
template<typename R, typename K>
std::vector<RankedGroup<K>> rankedGroups(const Facet<R, K> &f, const Slice<R> &slice)
{
    const auto g = detail::group(f, slice);
    std::vector<RankedGroup<K>> out;
    for (const auto *x : detail::ordered(f, g))
        out.push_back({x->key, x->weight});
    return out;
}

// A facet's key of every record of a list, in the list's order: read once
// and handed to each engine over that same list (one per filter change).
template<typename R, typename K>
std::vector<K> keysOf(const Facet<R, K> &f, const QList<R> &list)
{
    std::vector<K> keys;
    keys.reserve(std::size_t(list.size()));
    for (const R &r : list)
        keys.push_back(f.keyOf(r));
    return keys;
}

// The facets of one KPI row with the filters in force. Add every facet, then
// read the list (every filter) and each facet's card (every filter but its own).
template<typename R>
class FacetEngine
{
public:
    FacetEngine(Slice<R> records, Argb neutral)
        : m_records(std::move(records))
        , m_neutral(neutral)
    {
    }

    // The facet's index. A filter of none narrows nothing. `keys`, when
    // given, are keysOf(facet, …) of the records in order and outlive the
    // engine: the records' keys are then not read again.
    template<typename K>
    int add(Facet<R, K> facet, std::optional<K> filter, const std::vector<K> *keys = nullptr)
    {
        if (keys && qsizetype(keys->size()) != m_records.size())
            keys = nullptr;
        Entry e;
        // Each record's key is read once per filter, not once per slice that asks.
        if (filter) {
            e.filtered = true;
            e.passes.reserve(std::size_t(m_records.size()));
            for (qsizetype k = 0; k < m_records.size(); ++k)
                e.passes.push_back((keys ? K((*keys)[std::size_t(k)]) : facet.keyOf(*m_records.at(k))) == *filter);
        }
        e.card = [facet = std::move(facet), filter, keys, neutral = m_neutral](const Slice<R> &slice,
                                                                            const std::vector<qsizetype> &at) {
            if (!keys)
                return facets::card(facet, slice, filter, neutral);
            const auto keyAt = [&](qsizetype p) { return K((*keys)[std::size_t(at[std::size_t(p)])]); };
            const auto g = detail::groupBy(facet, slice, keyAt);
            return detail::cardOf(facet, slice.size(), g, filter, neutral);
        };
        m_entries.push_back(std::move(e));
        return int(m_entries.size()) - 1;
    }

    // The records that pass every filter.
    Slice<R> slice() const { return sliceWithout(-1); }

    // The records that pass every filter but facet `omitted`'s.
    Slice<R> sliceWithout(int omitted) const
    {
        const std::optional<std::vector<qsizetype>> kept = keptWithout(omitted);
        if (!kept)
            return m_records;
        Slice<R> out;
        out.reserve(qsizetype(kept->size()));
        for (qsizetype k : *kept)
            out.append(m_records.at(k));
        return out;
    }

    FacetCard card(int facet) const
    {
        const Entry &e = m_entries[std::size_t(facet)];
        const std::optional<std::vector<qsizetype>> kept = keptWithout(facet);
        if (!kept) {
            std::vector<qsizetype> every(std::size_t(m_records.size()));
            for (std::size_t k = 0; k < every.size(); ++k)
                every[k] = qsizetype(k);
            return e.card(m_records, every);
        }
        Slice<R> slice;
        slice.reserve(qsizetype(kept->size()));
        for (qsizetype k : *kept)
            slice.append(m_records.at(k));
        return e.card(slice, *kept);
    }

private:
    struct Entry
    {
        bool filtered = false;
        std::vector<bool> passes; // per record, while the facet has a filter
        // The card over a slice, given the records' places in the list.
        std::function<FacetCard(const Slice<R> &, const std::vector<qsizetype> &)> card;
    };

    // The places of the records that pass every filter but facet `omitted`'s; none: every record.
    std::optional<std::vector<qsizetype>> keptWithout(int omitted) const
    {
        std::vector<const std::vector<bool> *> tests;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (int(i) != omitted && m_entries[i].filtered)
                tests.push_back(&m_entries[i].passes);
        if (tests.empty())
            return std::nullopt;
        std::vector<qsizetype> out;
        out.reserve(std::size_t(m_records.size()));
        for (qsizetype k = 0; k < m_records.size(); ++k)
            if (std::all_of(tests.begin(), tests.end(), [k](const auto *t) { return (*t)[std::size_t(k)]; }))
                out.push_back(k);
        return out;
    }

    Slice<R> m_records;
    Argb m_neutral;
    std::vector<Entry> m_entries;
};

} // namespace facets
