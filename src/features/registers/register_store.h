#pragma once

#include "features/general/record_search_index.h"

#include <QStringList>

#include <functional>

// What the store needs to know of a register's records. The functions run on
// a worker thread while a list loads: they must read only the record (and,
// for relatedTexts, the snapshot of other records).
template<typename Record, typename Related = NoRelatedRecords>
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
    // Texts that come from other records (a rate's customer).
    std::function<QStringList(const Record &, const Related &)> relatedTexts;

    // The search index's rules: the name first, then the other texts.
    operator RecordSearchRules<Record, Related>() const
    {
        RecordSearchRules<Record, Related> rules;
        rules.id = id;
        rules.active = active;
        rules.texts = [name = name, other = otherTexts, fromRelated = relatedTexts](const Record &r,
                                                                                    const Related &related) {
            QStringList texts{name(r)};
            if (other)
                texts += other(r);
            if (fromRelated)
                texts += fromRelated(r, related);
            return texts;
        };
        rules.order = sortByName ? RecordOrder::byName : RecordOrder::asServed;
        return rules;
    }
};

// The records of one register as the last load gave them, searched as every
// list is (RecordSearchIndex).
template<typename Record, typename Related = NoRelatedRecords>
using RegisterStore = RecordSearchIndex<Record, Related>;
