#pragma once

#include "features/registers/register_list_model.h"
#include "features/registers/register_store.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

#include <functional>

#include <utility>

// A paged service's replies for `total` records: page n holds rows
// size·(n−1)+1 … size·n; a full last page asks for one more, which is empty.
inline QList<QByteArray> registerBenchPages(int total, int pageSize, const std::function<QByteArray(int)> &row)
{
    QList<QByteArray> out;
    for (int first = 1; first <= total; first += pageSize) {
        QByteArray body = "{\"items\":[";
        for (int i = first; i < first + pageSize && i <= total; ++i)
            body += (i == first ? "" : ",") + row(i);
        out << body + "]}";
    }
    if (total % pageSize == 0)
        out << QByteArray("{\"items\":[]}");
    return out;
}

// What the register benches time alike: a screen's model over a store, with
// the search text the bench types, and the keystrokes into it.

template <typename Record>
struct RegisterBenchScreen
{
    using RowOf = typename RegisterStoreListSource<Record>::RowOf;
    RegisterBenchScreen(RegisterRecordRules<Record> rules, RowOf rowOf, const QString &moduleId = QStringLiteral("bench"))
        : store(std::move(rules))
        , source(store, [this] { return search; }, std::move(rowOf))
        , model(source, moduleId, {})
    {
    }
    RegisterBenchScreen(const RegisterBenchScreen &) = delete;
    RegisterBenchScreen &operator=(const RegisterBenchScreen &) = delete;

    RegisterStore<Record> store;
    QString search;
    RegisterStoreListSource<Record> source;
    RegisterListModel model;
};

// One keystroke that does not extend the last text (a full scan), to model
// rows ready: the search flips between `a` and `b`.
template <typename Record>
void benchKeystroke(RegisterBenchScreen<Record> &s, const QString &a, const QString &b)
{
    s.model.sync();
    bool flip = false;
    QBENCHMARK {
        flip = !flip;
        s.search = flip ? a : b;
        s.model.sync();
    }
    QVERIFY(s.model.rowCount() > 0);
}

// Typing `word` into an empty search and clearing it, keystroke by
// keystroke; `activeRows` rows show once the search is clear again.
template <typename Record>
void benchTypingAWord(RegisterBenchScreen<Record> &s, const QString &word, int activeRows)
{
    s.model.sync();
    QBENCHMARK {
        for (int n = 1; n <= word.size(); ++n) {
            s.search = word.left(n);
            s.model.sync();
        }
        s.search.clear();
        s.model.sync();
    }
    QCOMPARE(s.model.rowCount(), activeRows);
}
