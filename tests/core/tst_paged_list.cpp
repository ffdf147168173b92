/*
 * Runs readEveryPage() against scripted page services and compares the outcome: the rows and their
 * order, the cut flag or the error text, the pages asked and how many were out together. A table
 * row holds an answer function; the test wraps it in Service or UnevenService, whose reader()
 * makes one coroutine per page, and runs the whole read through runTaskOutcome(). Equal pauses in
 * Service leave stopRules() to show when a list ends; UnevenService reorders the answers to show
 * that arrival order does not change the list. Coroutines write the counters in the service
 * object, so it has to outlive the read.
 */
#include "core/api/paged_list.h"
#include "task_runner.h"

#include <QRegularExpression>
#include <QTest>
#include "test_main.h"

#include <qcoro/qcorotimer.h>

#include <QMap>

#include <functional>

namespace tst_paged_list {

using namespace std::chrono_literals;
using namespace test_support;

// Named (not anonymous): coroutine frames of the reader hold these types.
namespace paged_test {

// A row without recordId(): told apart only by a key the plan gives.
struct Row
{
    int id = 0;
    bool operator==(const Row &) const = default;
};

// What the service answers to page n.
using PageAnswer = std::function<ListPage<Row>(int page)>;

// Ids run upwards from first; a count of 0 skips the loop and gives an empty page. Without
// lastPage and total the page says nothing about the list's end, so only its length can tell the
// reader that it is the last.
ListPage<Row> rows(int first, int count, std::optional<int> lastPage = std::nullopt, std::optional<qint64> total = std::nullopt)
{
    ListPage<Row> page;
    for (int id = first; id < first + count; ++id)
        page.items.append(Row{id});
    page.lastPage = lastPage;
    page.total = total;
    return page;
}

// Full pages of three new rows, page n holding 3n-2 … 3n.
ListPage<Row> fullPage(int n)
{
    return rows(3 * n - 2, 3);
}

QList<int> idsOf(const QList<Row> &items)
{
    QList<int> out;
    for (const Row &r : items)
        out << r.id;
    return out;
}

// Both ends are included, and a last below first gives an empty list: range(1, 0) is what a
// service nobody asked would compare equal to.
QList<int> range(int first, int last)
{
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}

// Counts the pages asked and how many were out at once; every page answers a moment later.
struct Service
{
    PageAnswer answer;
    QList<int> asked;
    int out = 0;
    int mostOut = 0;

    std::function<QCoro::Task<ListPage<Row>>(int)> reader()
    {
        // The coroutine reaches this through the closure, not through its own frame, so the
        // std::function returned here has to stay alive as long as a page is out.
        return [this](int page) -> QCoro::Task<ListPage<Row>> {
            asked << page;
            // Raised before the pause and lowered after it, so pages asked in one go overlap: four
            // of them bring out to 1, 2, 3, 4 before the first resumes, and mostOut keeps the 4.
            mostOut = std::max(mostOut, ++out);
            co_await QCoro::sleepFor(1ms);
            --out;
            co_return answer(page);
        };
    }
};

// Pages that answer in an order of the test's: each after its own delay, and
// a held page only once another has answered (or after a few seconds, so a
// reader that never asks that page fails the test instead of hanging it).
struct UnevenService
{
    PageAnswer answer;
    std::function<int(int page)> delayMs;
    QMap<int, int> heldUntilAnswered; // held page → the page whose answer releases it
    QList<int> asked;
    QList<int> answered;
    QMap<int, int> askedWhenAnswered; // page → pages asked by the time it answered
    int out = 0;
    int mostOut = 0;

    std::function<QCoro::Task<ListPage<Row>>(int)> reader()
    {
        return [this](int page) -> QCoro::Task<ListPage<Row>> {
            asked << page;
            mostOut = std::max(mostOut, ++out);
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs(page)));
            // Pages count from 1, so 0 can stand for a page that is not held, and the loop below
            // is then skipped.
            const int release = heldUntilAnswered.value(page, 0);
            // Each round gives control back to the event loop, which lets the releasing page
            // answer meanwhile. After 1000 rounds of 5 ms the page answers anyway.
            for (int waited = 0; release > 0 && !answered.contains(release) && waited < 5000; waited += 5)
                co_await QCoro::sleepFor(5ms);
            // The counter and the note below come before answer(page), which may throw: a failed
            // page is no longer out, and it still releases a page held for it.
            --out;
            answered << page;
            // Taken before the reader receives this answer, so the pages it asks in reaction to it
            // are not in the number.
            askedWhenAnswered.insert(page, int(asked.size()));
            co_return answer(page);
        };
    }
};

using HeldPages = QMap<int, int>;
using Delays = std::function<int(int page)>;

} // namespace paged_test

} // namespace tst_paged_list

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// closes and opens again around it. HeldPages also needs its alias because the comma in QMap<int,
// int> would split the macro's argument.
Q_DECLARE_METATYPE(tst_paged_list::paged_test::PageAnswer)
Q_DECLARE_METATYPE(tst_paged_list::paged_test::HeldPages)
Q_DECLARE_METATYPE(tst_paged_list::paged_test::Delays)

namespace tst_paged_list {

using namespace paged_test;

class TstPagedList : public QObject
{
    Q_OBJECT
private slots:
    void stopRules_data();
    void stopRules();
    void pagesAnsweringOutOfOrder_data();
    void pagesAnsweringOutOfOrder();
};

void TstPagedList::stopRules_data()
{
    // Values are matched to columns by position and type in the rows below. Neighbours of one
    // type, such as inFlight and cutAt, can be swapped without Qt Test noticing, so a new column
    // has to go into each row at the same place.
    QTest::addColumn<PageAnswer>("answer");
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<int>("cutAt");    // 0: none
    QTest::addColumn<bool>("repeatedPageCuts");
    QTest::addColumn<bool>("keyed");   // the plan tells rows apart by their id
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<QString>("tooLongText");    // empty: the worded one
    QTest::addColumn<QList<int>>("expectedIds"); // empty: the list fails
    QTest::addColumn<bool>("cut");
    QTest::addColumn<qint64>("total");           // -1: none
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("asked");       // empty: not checked (pages out at once)
    QTest::addColumn<int>("mostOut");
    QTest::addColumn<QString>("log");            // a warning that must be logged

    // Ids 1 to 9 on three full pages, then 10 alone. Pages past the fourth repeat that 10, so one
    // asked ahead would show up as a second 10 if the reader kept it.
    const PageAnswer shortFourth = [](int n) { return n < 4 ? fullPage(n) : rows(10, 1); };
    const PageAnswer endless = &fullPage;
    const PageAnswer secondForever = [](int n) { return fullPage(std::min(n, 2)); };
    // The start is the failureText both tests put in their plan, and %1 takes the row's ceiling;
    // changing either in the plan means changing it here.
    const QString tooLong = QStringLiteral("Error listando filas: la lista tiene más de %1 registros, demasiados para "
                                           "cargarla completa.");
    const QString noLog;
    // Typed, because a plain -1 is an int and would not match the qint64 column.
    const qint64 none = -1;

    QTest::newRow("one page at a time, to a short page")
        << shortFourth << 1 << 0 << false << false << 100 << QString() << range(1, 10) << false << none << QString() << range(1, 4) << 1
        << noLog;
    QTest::newRow("four pages at once, assembled in order")
        << shortFourth << 4 << 0 << false << false << 100 << QString() << range(1, 10) << false << none << QString() << QList<int>() << 4
        << noLog;
    // Two pages give 6 rows, below 7; the third brings 9 and ends the list. Rows 8 and 9 stay
    // although they lie past the ceiling.
    QTest::newRow("the cut ceiling ends the list cut, its last page whole")
        << endless << 1 << 7 << false << false << 100 << QString() << range(1, 9) << true << none << QString() << range(1, 3) << 1 << noLog;
    // The seventh row reaches the ceiling of 7, but it comes on a page of one row. The short page
    // shows that nothing follows, so the list is complete and not marked as cut.
    QTest::newRow("a short page reaching the cut ceiling ends it uncut")
        << PageAnswer([](int n) { return n < 3 ? fullPage(n) : rows(7, 1); }) << 1 << 7 << false << false << 100 << QString() << range(1, 7)
        << false << none << QString() << range(1, 3) << 1 << noLog;
    // "N de M": a total past the failing ceiling does not fail a list cut before it, and stays.
    QTest::newRow("cut before the ceiling keeps the service's total")
        << PageAnswer([](int n) { return rows(3 * n - 2, 3, std::nullopt, 1000); }) << 1 << 6 << false << false << 30
        << QString() << range(1, 6) << true << qint64(1000) << QString() << range(1, 2) << 1 << noLog;
    // The first page already announces 1000 rows against a ceiling of 30, so page 2 is not asked.
    QTest::newRow("a total past the ceiling fails at once without a cut")
        << PageAnswer([](int n) { return rows(3 * n - 2, 3, std::nullopt, 1000); }) << 1 << 0 << false << false << 30
        << QString() << QList<int>() << false << none << tooLong.arg(30) << range(1, 1) << 1 << noLog;
    // Page 3 repeats rows 4 to 6 of page 2. It has to be asked before the repeat can be seen, so
    // three pages are asked and two are kept.
    QTest::newRow("a page equal to the one before ends the list cut, without it")
        << secondForever << 1 << 0 << true << false << 100 << QString() << range(1, 6) << true << none << QString() << range(1, 3) << 1
        << noLog;
    QTest::newRow("the first page again: the page key is ignored, cut")
        << PageAnswer([](int) { return fullPage(1); }) << 1 << 0 << true << false << 100 << QString() << range(1, 3) << true
        << none << QString() << range(1, 2) << 1 << noLog;
    // Without repeatedPageCuts the repeats count as rows: four pages of three make 12, the
    // ceiling, and the list fails without a fifth page.
    QTest::newRow("a repeated page the plan does not cut on reaches the ceiling")
        << secondForever << 1 << 0 << false << false << 12 << QString() << QList<int>() << false << none << tooLong.arg(12) << range(1, 4)
        << 1 << noLog;
    // Page 3 repeats page 1, but only the page directly before it, page 2, is compared. Ids 1 to 3
    // therefore appear twice, and the short page 4 ends the list.
    QTest::newRow("a page equal to an older one is kept")
        << PageAnswer([](int n) { return n == 3 ? fullPage(1) : n < 3 ? fullPage(n) : rows(7, 1); }) << 1 << 0 << true << false
        << 100 << QString() << (range(1, 6) + range(1, 3) + QList<int>{7}) << false << none << QString() << range(1, 4) << 1 << noLog;
    QTest::newRow("without a key, rows seen before are kept")
        << PageAnswer([](int n) { return n == 1 ? fullPage(1) : n == 2 ? rows(3, 3) : rows(6, 1); }) << 1 << 0 << false << false
        << 100 << QString() << QList<int>{1, 2, 3, 3, 4, 5, 6} << false << none << QString() << range(1, 3) << 1 << noLog;
    // Page 2 holds 3, 4, 5 and the key has already seen 3, so one row is dropped and counted in
    // the warning. Page 2 still counts as full: page 3 is asked although only two of its rows were
    // new.
    QTest::newRow("a key drops rows seen before")
        << PageAnswer([](int n) { return n == 1 ? fullPage(1) : n == 2 ? rows(3, 3) : rows(6, 1); }) << 1 << 0 << false << true
        << 100 << QString() << range(1, 6) << false << none << QString() << range(1, 3) << 1
        << QStringLiteral("\\[RegisterPaging\\] filas: 1 registros llegaron repetidos en otra página.*");
    // Unlike a repeated page under repeatedPageCuts, a page with no new key ends the list as
    // complete, with a warning as its only trace.
    QTest::newRow("a key: a page of rows seen before ends the list, uncut")
        << PageAnswer([](int) { return fullPage(1); }) << 1 << 0 << false << true << 100 << QString() << range(1, 3) << false << none
        << QString() << range(1, 2) << 1 << QStringLiteral("\\[RegisterPaging\\] filas: la página 2 solo repite.*");
    // One row per page is below the page size of 3, yet the reader goes on to page 3 because the
    // service named it as the last.
    QTest::newRow("the service's last page: short pages before it do not end the list")
        << PageAnswer([](int n) { return rows(n, 1, 3); }) << 1 << 0 << false << false << 100 << QString() << range(1, 3) << false << none
        << QString() << range(1, 3) << 1 << noLog;
    // The service names page 10 as its last, but page 2 is empty and ends the list there, uncut.
    QTest::newRow("the service's last page: an empty page ends the list")
        << PageAnswer([](int n) { return n == 1 ? rows(1, 3, 10) : rows(1, 0, 10); }) << 1 << 0 << false << false << 100
        << QString() << range(1, 3) << false << none << QString() << range(1, 2) << 1 << noLog;
    // The ceiling of 9 is used up by three pages of size 3, although they brought just one row
    // each; with page 99 named as the last, the list fails. The plan's text replaces the worded
    // one entirely.
    QTest::newRow("the service's last page past the ceiling fails with the plan's own text")
        << PageAnswer([](int n) { return rows(n, 1, 99); }) << 1 << 0 << false << false << 9 << QStringLiteral("Demasiadas páginas.") << QList<int>() << false << none
        << QStringLiteral("Demasiadas páginas.") << range(1, 3) << 1 << noLog;
}

void TstPagedList::stopRules()
{
    QFETCH(PageAnswer, answer);
    QFETCH(int, inFlight);
    QFETCH(int, cutAt);
    QFETCH(bool, repeatedPageCuts);
    QFETCH(bool, keyed);
    QFETCH(int, ceiling);
    QFETCH(QString, tooLongText);
    QFETCH(QList<int>, expectedIds);
    QFETCH(bool, cut);
    QFETCH(qint64, total);
    QFETCH(QString, error);
    QFETCH(QList<int>, asked);
    QFETCH(int, mostOut);
    QFETCH(QString, log);

    PagedListPlan<Row> plan;
    // Has to match the three rows of fullPage(): a page with fewer rows than this is a short one.
    plan.pageSize = 3;
    plan.ceiling = ceiling;
    plan.logName = QStringLiteral("filas");
    plan.failureText = QStringLiteral("Error listando filas");
    plan.tooLongText = tooLongText;
    plan.inFlight = inFlight;
    // For a row with 0 the member is left as the plan sets it, which means no cut.
    if (cutAt > 0)
        plan.cutAt = cutAt;
    plan.repeatedPageCuts = repeatedPageCuts;
    if (keyed)
        plan.key = [](const Row &r) { return qint64(r.id); };
    // Has to come before the read. Qt Test also fails the row if the announced warning does not
    // appear, so this checks the log as well as silencing it.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));
    Service service{answer};

    std::function<QCoro::Task<ListPage<Row>>(int)> reader = service.reader();
    const auto outcome = runTaskOutcome(readEveryPage<Row>(std::move(reader), std::move(plan)));

    // A failed list has no value to look at, so the cut and total columns of failing rows are
    // placeholders that nothing compares.
    if (error.isEmpty()) {
        QVERIFY(!outcome.error);
        QCOMPARE(idsOf(outcome.value->items), expectedIds);
        QCOMPARE(outcome.value->cut, cut);
        QCOMPARE(outcome.value->total.value_or(-1), total);
    } else {
        QCOMPARE(errorMessage(outcome.error), error);
    }
    if (!asked.isEmpty())
        QCOMPARE(service.asked, asked);
    // An exact match: a reader that asked one page after another would fail the row with four in
    // flight just as one that asked too many would.
    QCOMPARE(service.mostOut, mostOut);
    QCOMPARE(service.out, 0); // none outlives the list
}

// Pages answering out of page order at the default pages in flight: another
// page is asked as soon as any answers, none past a page that answered short
// or failed, and the list is still handed over in page order under the same
// stop rules.
void TstPagedList::pagesAnsweringOutOfOrder_data()
{
    QTest::addColumn<PageAnswer>("answer");
    QTest::addColumn<Delays>("delays");
    QTest::addColumn<HeldPages>("held");
    QTest::addColumn<int>("cutAt"); // 0: none
    QTest::addColumn<bool>("repeatedPageCuts");
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<QList<int>>("expectedIds"); // empty: the list fails
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("asked");      // empty: each page once, in order
    QTest::addColumn<int>("askedWhenPage2In"); // 0: not checked

    // With equal delays the order of answers is decided by the held pages alone.
    const Delays even = [](int) { return 1; };
    // The pages that end the list answer first; the rest a while later.
    const auto soonest = [](int page) { return Delays([page](int n) { return n == page ? 1 : 20; }); };
    // Page 2 takes 36 ms, page 3 takes 34, and so on down to 2 ms from page 19 on, so pages asked
    // together answer in reverse.
    const Delays laterSooner = [](int n) { return 2 * std::max(20 - n, 1); };
    const HeldPages none;
    const int ahead = 2 * pagesInFlight; // pages asked past the last handed over, at most
    // Page 1 is asked alone; its answer lets the next pagesInFlight pages go out together, so the
    // first batch ends at this page number.
    const int firstBatch = 1 + pagesInFlight;
    const QString tooLong = QStringLiteral("Error listando filas: la lista tiene más de %1 registros, demasiados para "
                                           "cargarla completa.");
    // Pages 2 and 3 both fail, each with its own number in the text, so the message shows which
    // failure was reported.
    const PageAnswer failing = [](int n) -> ListPage<Row> {
        if (n == 2 || n == 3)
            throw AppException(QStringLiteral("Página %1 caída.").arg(n));
        return fullPage(n);
    };

    // Page 2 waits until the short twelfth has answered: every page up to it
    // is asked while page 2 is out.
    QTest::newRow("a slow page: the pages after it asked meanwhile, handed over in order")
        << PageAnswer([](int n) { return n < 12 ? fullPage(n) : rows(34, 1); }) << soonest(12) << HeldPages{{2, 12}} << 0
        << false << 100 << range(1, 34) << false << QString() << range(1, 12) << 12;
    // Only page 1 has been handed over while page 2 is held, so the reader may go as far as page 1
    // + ahead and then has to stand still. That page's answer releases page 2. As no page is
    // short, the list then runs into the ceiling.
    QTest::newRow("a slow page: no more pages asked ahead of it than allowed")
        << PageAnswer(&fullPage) << even << HeldPages{{2, ahead + 1}} << 0 << false << 100 << QList<int>() << false
        << tooLong.arg(100) << QList<int>() << ahead + 1;
    // Page 4 is in the first batch and answers first. Pages 2 and 3 stay out until the batch's
    // last page has answered, which gives the reader time to ask a further page if it were going
    // to.
    QTest::newRow("a short page answering early: none asked past the pages out with it")
        << PageAnswer([](int n) { return n < 4 ? fullPage(n) : rows(10, 1); }) << soonest(4)
        << HeldPages{{2, firstBatch}, {3, firstBatch}} << 0 << false << 100 << range(1, 10) << false << QString()
        << range(1, firstBatch) << firstBatch;
    QTest::newRow("a failed page answering early: none asked past it, the list fails")
        << PageAnswer([](int n) -> ListPage<Row> {
               if (n == 3)
                   throw AppException(QStringLiteral("Página 3 caída."));
               return fullPage(n);
           })
        << soonest(3) << HeldPages{{2, firstBatch}} << 0
        << false << 100 << QList<int>() << false << QStringLiteral("Página 3 caída.") << range(1, firstBatch) << firstBatch;
    // Page 3 fails first and thereby releases page 2, which fails after it. The error has to be
    // that of page 2, the earlier one in the list.
    QTest::newRow("two failed pages: the first page's failure, not the first to answer")
        << failing << even << HeldPages{{2, 3}} << 0 << false << 100 << QList<int>() << false << QStringLiteral("Página 2 caída.")
        << QList<int>() << 0;
    // Eight full pages give 24 rows and page 9 the last two. Later pages that were already out
    // answer before it with rows 25 and 26 again, and those must be dropped.
    QTest::newRow("later pages first: a short page")
        << PageAnswer([](int n) { return n < 9 ? fullPage(n) : rows(25, 2); }) << laterSooner << none << 0 << false << 100
        << range(1, 26) << false << QString() << QList<int>() << 0;
    QTest::newRow("later pages first: the service's last page")
        << PageAnswer([](int n) { return rows(n, 1, 9); }) << laterSooner << none << 0 << false << 100 << range(1, 9) << false
        << QString() << QList<int>() << 0;
    // Seven pages make 21 rows, the first count to reach 20. Rows of later pages may have arrived
    // by then but do not count towards the cut.
    QTest::newRow("later pages first: the cut ceiling")
        << PageAnswer(&fullPage) << laterSooner << none << 20 << false << 100 << range(1, 21) << true << QString() << QList<int>()
        << 0;
    // Page 6 equals page 5 and ends the list at 15 rows. The comparison has to follow page
    // numbers, since the neighbour in time is a different page.
    QTest::newRow("later pages first: a page equal to the one before ends the list cut")
        << PageAnswer([](int n) { return fullPage(std::min(n, 5)); }) << laterSooner << none << 0 << true << 100 << range(1, 15)
        << true << QString() << QList<int>() << 0;
    QTest::newRow("later pages first: the ceiling fails the list")
        << PageAnswer(&fullPage) << laterSooner << none << 0 << false << 30 << QList<int>() << false << tooLong.arg(30)
        << QList<int>() << 0;
}

void TstPagedList::pagesAnsweringOutOfOrder()
{
    QFETCH(PageAnswer, answer);
    QFETCH(Delays, delays);
    QFETCH(HeldPages, held);
    QFETCH(int, cutAt);
    QFETCH(bool, repeatedPageCuts);
    QFETCH(int, ceiling);
    QFETCH(QList<int>, expectedIds);
    QFETCH(bool, cut);
    QFETCH(QString, error);
    QFETCH(QList<int>, asked);
    QFETCH(int, askedWhenPage2In);

    PagedListPlan<Row> plan;
    plan.pageSize = 3;
    plan.ceiling = ceiling;
    plan.logName = QStringLiteral("filas");
    plan.failureText = QStringLiteral("Error listando filas");
    if (cutAt > 0)
        plan.cutAt = cutAt;
    plan.repeatedPageCuts = repeatedPageCuts;
    // inFlight is not set in this plan, so the read runs with the default that pagesInFlight is
    // compared with below.
    UnevenService service{answer, delays, held};

    std::function<QCoro::Task<ListPage<Row>>(int)> reader = service.reader();
    const auto outcome = runTaskOutcome(readEveryPage<Row>(std::move(reader), std::move(plan)), 20000);

    if (error.isEmpty()) {
        QVERIFY(!outcome.error);
        QCOMPARE(idsOf(outcome.value->items), expectedIds);
        QCOMPARE(outcome.value->cut, cut);
    } else {
        QCOMPARE(errorMessage(outcome.error), error);
    }
    if (!asked.isEmpty())
        QCOMPARE(service.asked, asked);
    else
        QCOMPARE(service.asked, range(1, int(service.asked.size()))); // each page once, in order
    // Shows that the reader went on while page 2 was out: had it waited for page 2, the count
    // would have stopped at the first batch.
    if (askedWhenPage2In > 0)
        QCOMPARE(service.askedWhenAnswered.value(2), askedWhenPage2In);
    // Equality, not an upper bound: the free places have to be used in full, and a page waiting
    // for its turn to be handed over no longer takes one.
    QCOMPARE(service.mostOut, pagesInFlight);
    QCOMPARE(service.out, 0); // none outlives the list
}

KORVAN_TEST_MAIN(TstPagedList)

} // namespace tst_paged_list

#include "tst_paged_list.moc"
