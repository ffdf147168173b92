/*
 * Tests an index that searches records by their own texts and by texts of a related register, here
 * rates and their customers. Searches return positions in the item list, which idsOf() turns into
 * ids, so result order is compared too. Two tests also run the worker helpers as coroutines: a
 * shared mutex holds the worker's fold back while the test changes the index or destroys the
 * owner, and runTask() then waits for the outcome. The mutex has to be released before that wait,
 * or the fold cannot end.
 */
#include "features/general/record_search_index.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>
#include "test_main.h"
#include <QThread>

#include <memory>

namespace tst_record_search_index {

using namespace test_support;

} // namespace tst_record_search_index

// The macro has to stand outside any namespace, so the test's namespace closes before it and opens
// again after it. The RecordOrder column of order_data() relies on the metatype.
Q_DECLARE_METATYPE(RecordOrder)

namespace tst_record_search_index {

// Named (not anonymous): coroutine frames of the index's helpers hold these types.
namespace index_test {

// A rate of a customer, searched by its route and by the customer's name,
// which comes from the customers register.
struct Rate
{
    qint64 id = 0;
    QString route;
    // Key into Customers. A key without an entry, such as the 0 of rate 6, gives an empty text.
    qint64 customer = 0;
    bool active = true;

    // Lets QCOMPARE on items() check whole records, not just their ids.
    bool operator==(const Rate &) const = default;
};

using Customers = QHash<qint64, QString>;

// Held by a test, it keeps a worker's fold from ending, so what the test does
// meanwhile happens while the helper really waits (a fold that ended at once
// would be taken before it).
QMutex workerGate;

// Stops worker threads only. setItems() folds on the main thread, sometimes while the test itself
// holds the gate, and QMutex is not recursive: locking it there again would hang the test.
void passWorkerGate()
{
    // The locker lives for this one statement, so a worker waits for the gate without keeping it,
    // and passes freely once the test has opened it.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        QMutexLocker pass(&workerGate);
}

RecordSearchRules<Rate, Customers> rateRules(RecordOrder order = RecordOrder::byName)
{
    RecordSearchRules<Rate, Customers> rules;
    rules.id = [](const Rate &r) { return r.id; };
    rules.active = [](const Rate &r) { return r.active; };
    // The name is read when the record is folded, so a renamed customer is not found under the new
    // name until the next fold.
    rules.texts = [](const Rate &r, const Customers &customers) {
        passWorkerGate();
        return QStringList{r.route, customers.value(r.customer)};
    };
    rules.order = order;
    rules.before = [](const Rate &a, const Rate &b) { return a.customer < b.customer; };
    return rules;
}

QList<Rate> rates()
{
    // Rates 1 and 3 share a customer, 4 is inactive and 6 has no customer. The lowercase "ica" of
    // rate 3 shows that sorting uses folded text: compared raw, it would come after "Lima".
    return {{1, "Lima - Ica", 7},      {2, "Callao - Puno", 9},  {3, "ica - Nasca", 7},
            {4, "Lima - Tacna", 8, false}, {5, "Arequipa - Lima", 8}, {6, "Cusco - Lima", 0}};
}

QList<qint64> idsOf(const RecordSearchIndex<Rate, Customers> &index, const QList<int> &indices)
{
    QList<qint64> out;
    for (int i : indices)
        out << index.items().at(i).id;
    return out;
}

} // namespace index_test

using namespace index_test;

class TstRecordSearchIndex : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot that has a _data twin once per row, and every run builds its own index.
    void textsFromAnotherRecord_data();
    void textsFromAnotherRecord();
    void otherRecordChangingFoldsAgain_data();
    void otherRecordChangingFoldsAgain();
    void extendingSearchScansOnlyTheLastResult_data();
    void extendingSearchScansOnlyTheLastResult();
    void order_data();
    void order();
    void ownerGoneTakesNothing();
};

void TstRecordSearchIndex::textsFromAnotherRecord_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("the customer's name") << "agro norte" << QList<qint64>{3, 1};
    QTest::newRow("folded like the own texts") << "  AGRO   Norte " << QList<qint64>{3, 1};
    QTest::newRow("own text") << "lima" << QList<qint64>{5, 6, 1};
    // Customer 8 has rates 4 and 5, and 4 is inactive.
    QTest::newRow("an inactive record is never found") << "minera" << QList<qint64>{5};
    // Rate 1 has a route ending in "Ica" and a customer starting with "Agro", so this would match
    // if the two texts were searched as one.
    QTest::newRow("no match spans two texts") << "ica\nagro" << QList<qint64>{};
}

void TstRecordSearchIndex::textsFromAnotherRecord()
{
    QFETCH(QString, search);
    QFETCH(QList<qint64>, expected);
    RecordSearchIndex<Rate, Customers> index(rateRules());
    index.setRelated({{7, "Agro Norte"}, {8, "Minera Andina"}});
    index.setItems(rates());
    QCOMPARE(idsOf(index, index.matching(search)), expected);
}

void TstRecordSearchIndex::otherRecordChangingFoldsAgain_data()
{
    // What happens to the index between the customers' change and the fold's end.
    QTest::addColumn<QString>("meanwhile");
    // What refoldOnWorker() reports: false when a load replaced the items meanwhile, true when its
    // texts were taken, even if the customers changed again on the way.
    QTest::addColumn<bool>("foldTaken");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("a load taken while the fold runs wins") << "load" << false;
    QTest::newRow("the customers change again") << "renamed again" << true;
}

void TstRecordSearchIndex::otherRecordChangingFoldsAgain()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, foldTaken);
    RecordSearchIndex<Rate, Customers> index(rateRules());
    index.setRelated({{7, "Agro Norte"}});
    index.setItems(rates());
    QCOMPARE(idsOf(index, index.matching("agro")), (QList<qint64>{3, 1}));

    QObject owner;
    index.setRelated({{7, "Transportes Beta"}});
    QVERIFY(index.relatedStale());
    // Until folded again the records keep the texts they were folded with.
    QCOMPARE(idsOf(index, index.matching("agro")), (QList<qint64>{3, 1}));
    // Keep QVERIFY and QCOMPARE out of the stretch up to unlock(): on failure they return from the
    // function, and the gate would stay locked.
    workerGate.lock();
    QCoro::Task<bool> folding = record_search::refoldOnWorker(index, AliveGuard(&owner));
    QList<Rate> loaded = rates();
    if (meanwhile == "load") {
        loaded.removeAt(0);
        index.setItems(loaded);
    } else if (meanwhile == "renamed again") {
        index.setRelated({{7, "Transportes Gamma"}});
    }
    workerGate.unlock();
    QCOMPARE(runTask(std::move(folding)), foldTaken);

    QVERIFY(!index.relatedStale());
    const QString name = meanwhile == "renamed again" ? "gamma" : "beta";
    QList<qint64> expected;
    // After the load without rate 1 only 3 is expected; in the other rows it is 3, 1, since "ica"
    // sorts before "lima".
    for (const qint64 id : {3, 1})
        if (index.indexOfId(id) >= 0)
            expected << id;
    QCOMPARE(idsOf(index, index.matching(name)), expected);
    QCOMPARE(idsOf(index, index.matching("agro")), QList<qint64>{});
    QCOMPARE(index.items(), loaded);
    // The rates did not change: a list over the index repaints none of them.
    if (meanwhile.isEmpty())
        QCOMPARE(index.data().changed, QList<bool>(rates().size(), false));

    // A load prepared while the customers change is folded again before it ends.
    workerGate.lock();
    QCoro::Task<bool> loading = record_search::loadOnWorker(index, rates(), AliveGuard(&owner));
    index.setRelated({{7, "Delta"}});
    workerGate.unlock();
    QVERIFY(runTask(std::move(loading)));
    QVERIFY(!index.relatedStale());
    QCOMPARE(idsOf(index, index.matching("delta")), (QList<qint64>{3, 1}));
}

void TstRecordSearchIndex::extendingSearchScansOnlyTheLastResult_data()
{
    QTest::addColumn<QStringList>("typed");
    // Per text typed: how many records the search looked at.
    QTest::addColumn<QList<qsizetype>>("scanned");
    // "l" is looked for in all 5 active rates and misses only "ica - Nasca", so "li" looks at 4.
    // It leaves the three routes with "Lima", and the last two texts look at those 3.
    QTest::newRow("typed on") << QStringList{"l", "li", "lima", "lima -"} << QList<qsizetype>{5, 4, 3, 3};
    QTest::newRow("a text inside the last one scans everything")
        << QStringList{"lima", "ima", "im"} << QList<qsizetype>{5, 5, 5};
    QTest::newRow("widened, then typed on again") << QStringList{"lima", "lim", "lima"} << QList<qsizetype>{5, 5, 3};
    QTest::newRow("another word scans everything") << QStringList{"ica", "puno"} << QList<qsizetype>{5, 5};
    QTest::newRow("the same text again, or none, scans nothing")
        << QStringList{"ica", "ICA ", "  "} << QList<qsizetype>{5, 0, 0};
}

void TstRecordSearchIndex::extendingSearchScansOnlyTheLastResult()
{
    QFETCH(QStringList, typed);
    QFETCH(QList<qsizetype>, scanned);
    RecordSearchIndex<Rate, Customers> index(rateRules());
    index.setItems(rates());
    // The same as a search of every active record.
    const auto brute = [&index](const QString &text) {
        QList<qint64> ids;
        const QString needle = TextNormalizers::foldKey(text);
        // data().order holds the active positions in result order, so the comparison covers the
        // order of the hits as well.
        for (int i : index.data().order)
            if (index.data().haystacks.at(i).contains(needle))
                ids << index.items().at(i).id;
        return ids;
    };
    QList<qsizetype> looked;
    for (const QString &text : typed) {
        const QList<qint64> found = idsOf(index, index.matching(text));
        looked << index.lastScanned();
        QCOMPARE(found, brute(text));
    }
    QCOMPARE(looked, scanned);

    // A load runs the last search while it is prepared: taking it rescans nothing.
    QList<Rate> next = rates();
    next.append({7, "Lima - Puno - Cusco", 9});
    index.setItems(next);
    const QList<qint64> found = idsOf(index, index.matching(typed.last()));
    QCOMPARE(index.lastScanned(), 0);
    QCOMPARE(found, brute(typed.last()));
}

void TstRecordSearchIndex::order_data()
{
    QTest::addColumn<RecordOrder>("order");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("by the folded name") << RecordOrder::byName << QList<qint64>{5, 2, 6, 3, 1};
    QTest::newRow("as served") << RecordOrder::asServed << QList<qint64>{1, 2, 3, 5, 6};
    // Customers sort as 0, 7, 7, 8, 9; rates 1 and 3 tie on 7 and stay as served.
    QTest::newRow("by a comparator, ties as served") << RecordOrder::byComparator << QList<qint64>{6, 1, 3, 5, 2};
}

void TstRecordSearchIndex::order()
{
    QFETCH(RecordOrder, order);
    QFETCH(QList<qint64>, expected);
    RecordSearchIndex<Rate, Customers> index(rateRules(order));
    index.setItems(rates());
    QCOMPARE(idsOf(index, index.matching(QString())), expected);
    QList<qint64> active;
    for (const Rate &r : index.active())
        active << r.id;
    QCOMPARE(active, expected);
    // rank is the inverse of order: position in items() to place in the list, and -1 for a record
    // that is not listed.
    for (qsizetype k = 0; k < index.data().order.size(); ++k)
        QCOMPARE(index.data().rank.at(index.data().order.at(k)), int(k));
    QCOMPARE(index.data().rank.at(index.indexOfId(4)), -1);
}

void TstRecordSearchIndex::ownerGoneTakesNothing()
{
    RecordSearchIndex<Rate, Customers> index(rateRules());
    index.setItems(rates());
    auto owner = std::make_unique<QObject>();
    workerGate.lock();
    QCoro::Task<bool> loading = record_search::loadOnWorker(index, rates().mid(0, 1), AliveGuard(owner.get()));
    // The owner dies while the worker is still held back, so the load finds its guard dead when it
    // comes to take the result.
    owner.reset();
    workerGate.unlock();
    QVERIFY(!runTask(std::move(loading)));
    QCOMPARE(index.items(), rates());
    // The first setItems() made generation 1; a load that was not taken must not raise it.
    QCOMPARE(index.generation(), quint64(1));
}

KORVAN_TEST_MAIN(TstRecordSearchIndex)

} // namespace tst_record_search_index

#include "tst_record_search_index.moc"
