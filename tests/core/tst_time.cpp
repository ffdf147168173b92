/*
 * Tests timers, sleeps and pollUntilFinal() mostly on manual time: while a ManualTime exists,
 * appTimers() and appClock() follow it, and advance() runs what falls due without real waiting.
 * Scenes log timer calls as "name@ms"; coroutines are started through watch(), which records their
 * end in a shared Watched the test can read at any moment. Poll answers come from
 * scriptedAnswer(), which may itself sleep on the same timers. The ManualTime has to be in place
 * before a timer is taken or a task started. Two tests also use the real Qt timers, for which the
 * event loop has to run.
 */
#include "core/api/api_client.h"
#include "core/async/async_result.h"
#include "core/time/poll.h"
#include "core/time/timers.h"
#include "manual_timers.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>
#include <vector>

namespace tst_time {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// A row of the timer table: what it arms; every call writes "name@ms".
struct Scene
{
    ManualTime &time;
    QStringList log;
    // Held by pointer, so the references once() and ticker() hand out stay valid when the vector
    // grows. Clearing the vector destroys the timers.
    std::vector<std::unique_ptr<OneShotTimer>> onces;
    std::vector<std::unique_ptr<Ticker>> tickers;

    // The time is read when the call runs, so the log shows both the order of the calls and the
    // moment the manual clock stood at.
    void note(const QString &name) { log << QStringLiteral("%1@%2").arg(name).arg(time.elapsedMs()); }
    OneShotTimer &once()
    {
        onces.push_back(appTimers().oneShot());
        return *onces.back();
    }
    Ticker &ticker()
    {
        tickers.push_back(appTimers().ticker());
        return *tickers.back();
    }
};

using Arm = std::function<void(Scene &)>;

// The delays come by value because the coroutine goes on after the caller's list is gone. The
// scene is only pointed at and has to outlive the last delay.
QCoro::Task<void> sleepThenNote(Scene *scene, QList<int> delays)
{
    for (const int ms : delays) {
        // Each sleep starts when the one before has ended, so {500, 700} notes at 500 and at 1200.
        co_await appTimers().sleep(std::chrono::milliseconds(ms));
        scene->note(QStringLiteral("s"));
    }
}

// A task's end, seen from outside while it runs on the manual timers.
template<typename T>
struct Watched
{
    // Stays false while the task is suspended. Once it is true, either value or error is set.
    bool done = false;
    qint64 doneAtMs = -1; // on the app clock
    std::optional<T> value;
    std::exception_ptr error;
};

// Catches whatever the task throws, because nobody awaits this coroutine and an exception would
// otherwise be lost. The frame shares ownership of out, so writing the result is valid even after
// the test has let go of its pointer.
template<typename T>
QCoro::Task<void> watchInto(QCoro::Task<T> task, std::shared_ptr<Watched<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    out->doneAtMs = appClock().nowMsSinceEpoch();
}

// A QCoro task starts running when it is called and goes on after its Task object is dropped. On
// return the watched task has therefore already run to its first real suspension, and may even be
// done.
template<typename T>
std::shared_ptr<Watched<T>> watch(QCoro::Task<T> task)
{
    auto out = std::make_shared<Watched<T>>();
    watchInto(std::move(task), out);
    return out;
}

// An optional cannot hold void, so a finished void task is turned into true; an exception passes
// through unchanged.
QCoro::Task<bool> trueWhenDone(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

// Chosen over the template for void tasks, because a plain function wins when both fit. The call
// inside has a bool task and so goes to the template, not back here.
std::shared_ptr<Watched<bool>> watch(QCoro::Task<void> task)
{
    return watch(trueWhenDone(std::move(task)));
}

// Starts the timer anew from inside its own call until the log holds three notes, so it runs at
// 300, 600 and 900 and then stays unarmed.
void noteAndStartAgain(Scene &s, OneShotTimer &t)
{
    s.note(QStringLiteral("a"));
    if (s.log.size() < 3)
        t.start(300ms, [&s, &t] { noteAndStartAgain(s, t); });
}

// One scripted answer: "pending", "final", "fail" (a refusal) or "429", with
// an optional "+ms" for an answer that takes that long on the app timers.
QCoro::Task<QString> scriptedAnswer(QString step, int number)
{
    // "final+3000" becomes "final" and 3000; a step without a plus answers in the call itself. The
    // pause comes before the kind is looked at, so a failure can be slow too.
    const QStringList parts = step.split(QLatin1Char('+'));
    if (parts.size() > 1)
        co_await appTimers().sleep(std::chrono::milliseconds(parts.at(1).toInt()));
    const QString kind = parts.at(0);
    if (kind == QLatin1String("fail"))
        throw AppException(QStringLiteral("Error del servicio"));
    if (kind == QLatin1String("429"))
        throw ApiException(429, QByteArray(), QStringLiteral("Demasiadas solicitudes"));
    // The number tells which ask gave the answer: "final#3" came from the third. That lets a test
    // see whether an older answer was kept.
    co_return kind + QLatin1Char('#') + QString::number(number);
}

bool isFinalAnswer(const QString &answer)
{
    return answer.startsWith(QLatin1String("final"));
}

// False for other exception types as well as for an ApiException with another status, so the plain
// "fail" step gets the normal wait.
bool isRateLimit(const std::exception_ptr &error)
{
    const std::optional<ApiException> api = errorAs<ApiException>(error);
    return api && api->statusCode() == 429;
}

PollSchedule schedule(const QList<int> &intervals, int floorMs)
{
    PollSchedule s;
    for (const int ms : intervals)
        s.intervals.push_back(std::chrono::milliseconds(ms));
    s.rateLimitFloor = std::chrono::milliseconds(floorMs);
    return s;
}

} // namespace

} // namespace tst_time

Q_DECLARE_METATYPE(tst_time::Arm)

namespace tst_time {

class TstTime : public QObject
{
    Q_OBJECT
private slots:
    void manualTimers_data();
    void manualTimers();
    void sleepEndsWithItsScope_data();
    void sleepEndsWithItsScope();
    void sleepWhileAliveEndsWithItsOwner_data();
    void sleepWhileAliveEndsWithItsOwner();
    void qtTimersFireAndMayBeDestroyedInTheirCall();
    void poll_data();
    void poll();
    void pollStopsWithItsOwner_data();
    void pollStopsWithItsOwner();
};

// Each row arms its timers at 0 and lists the calls expected up to 2000 ms; what falls due later
// must not show up.
void TstTime::manualTimers_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QStringList>("calls"); // within 2 s
    QTest::newRow("one-shot: once, at its delay") << Arm([](Scene &s) {
        s.once().start(300ms, [&s] { s.note("a"); });
    }) << QStringList{"a@300"};
    // The second start drops the first call, and its 500 ms count from the new start, so "a" is
    // never noted.
    QTest::newRow("one-shot: a new start replaces the pending call") << Arm([](Scene &s) {
        OneShotTimer &t = s.once();
        t.start(300ms, [&s] { s.note("a"); });
        t.start(500ms, [&s] { s.note("b"); });
    }) << QStringList{"b@500"};
    QTest::newRow("one-shot: cancelled, never") << Arm([](Scene &s) {
        OneShotTimer &t = s.once();
        t.start(300ms, [&s] { s.note("a"); });
        t.cancel();
    }) << QStringList{};
    QTest::newRow("one-shot: started again from its own call") << Arm([](Scene &s) {
        OneShotTimer &t = s.once();
        t.start(300ms, [&s, &t] { noteAndStartAgain(s, t); });
    }) << QStringList{"a@300", "a@600", "a@900"};
    QTest::newRow("one-shot: destroyed in its own call") << Arm([](Scene &s) {
        s.once().start(300ms, [&s] {
            // Destroys the timer whose call is running, then goes on using the captured scene.
            // This holds only if the source keeps the callable alive until it returns.
            s.onces.clear();
            s.note("a");
        });
    }) << QStringList{"a@300"};
    // At 300 the call arms a timer for 500, which still lies within the one advance to 2000. The
    // source therefore has to look for due timers again after each call.
    QTest::newRow("one-shot: a call arms another within the same advance") << Arm([](Scene &s) {
        OneShotTimer &second = s.once();
        s.once().start(300ms, [&s, &second] {
            s.note("a");
            second.start(200ms, [&s] { s.note("b"); });
        });
    }) << QStringList{"a@300", "b@500"};
    // The third tick would fall on 2100, past the end of the advance.
    QTest::newRow("ticker: every interval from its start") << Arm([](Scene &s) {
        s.ticker().start(700ms, [&s] { s.note("t"); });
    }) << QStringList{"t@700", "t@1400"};
    QTest::newRow("ticker: stopped in its third tick") << Arm([](Scene &s) {
        Ticker &t = s.ticker();
        t.start(400ms, [&s, &t] {
            s.note("t");
            if (s.log.size() == 3)
                t.stop();
        });
    }) << QStringList{"t@400", "t@800", "t@1200"};
    // The restart at 500 drops the tick due at 800 and counts 700 from there: 1200, then 1900.
    QTest::newRow("ticker: restarted, keeps the new rhythm") << Arm([](Scene &s) {
        Ticker &t = s.ticker();
        t.start(400ms, [&s] { s.note("t"); });
        s.once().start(500ms, [&s, &t] {
            s.note("r");
            t.start(700ms, [&s] { s.note("u"); });
        });
    }) << QStringList{"t@400", "r@500", "u@1200", "u@1900"};
    // The ticker's second tick is due at 300 like the two one-shots, but it was armed only at 150,
    // after them, so it comes last. The names run b, a to rule out sorting by name.
    QTest::newRow("due together: in the order armed, a ticker re-armed after") << Arm([](Scene &s) {
        s.once().start(300ms, [&s] { s.note("b"); });
        s.once().start(300ms, [&s] { s.note("a"); });
        Ticker &t = s.ticker();
        t.start(150ms, [&s, &t] {
            s.note("t");
            // At the first tick the log holds one note and the ticker goes on; at the second it
            // holds four and it stops.
            if (s.log.size() > 1)
                t.stop();
        });
    }) << QStringList{"t@150", "b@300", "a@300", "t@300"};
    QTest::newRow("sleep: resumes at its delay, one after another") << Arm([](Scene &s) {
        sleepThenNote(&s, {500, 700});
    }) << QStringList{"s@500", "s@1200"};
}

// The manual source runs every timer at its time, in order, and survives
// what a call does to its own timer.
void TstTime::manualTimers()
{
    QFETCH(Arm, arm);
    QFETCH(QStringList, calls);
    ManualTime time;
    Scene scene{time, {}, {}, {}};
    arm(scene);
    time.advance(2000ms);
    QCOMPARE(scene.log, calls);
    // The clock reaches the end of the advance even if the last timer fired earlier or none was
    // armed.
    QCOMPARE(time.elapsedMs(), qint64(2000));
}

void TstTime::sleepEndsWithItsScope_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("abortedBefore");
    QTest::newRow("manual timers, aborted while sleeping") << true << false;
    QTest::newRow("manual timers, aborted before") << true << true;
    QTest::newRow("Qt timers, aborted while sleeping") << false << false;
    QTest::newRow("Qt timers, aborted before") << false << true;
}

// An aborted scope ends a sleep at once with CancelledException (a login
// that ends does not wait for a poll's pause), and leaves no timer behind.
void TstTime::sleepEndsWithItsScope()
{
    QFETCH(bool, manual);
    QFETCH(bool, abortedBefore);
    // Left empty for the Qt rows, so that appTimers() stays on the real timers there.
    std::optional<ManualTime> time;
    if (manual)
        time.emplace();
    auto scope = std::make_shared<AbortScope>();
    if (abortedBefore)
        scope->abort();
    const auto slept = watch(appTimers().sleep(60s, scope));
    // A sleep on a scope that is already aborted must not arm a timer at all; otherwise exactly
    // one is waiting.
    if (time)
        QCOMPARE(time->timers.armedCount(), abortedBefore ? 0 : 1);
    // Only a sleep begun on a live scope has to be pending here.
    QVERIFY(!slept->done || abortedBefore);
    scope->abort();
    // Checked without running the event loop or moving the clock: the coroutine has to be resumed
    // inside abort() itself.
    QVERIFY(slept->done);
    QVERIFY(errorAs<CancelledException>(slept->error));
    if (time)
        QCOMPARE(time->timers.armedCount(), 0);
    // Let the Qt timer's deferred deletion run.
    processEventsFor(1);
}

void TstTime::sleepWhileAliveEndsWithItsOwner_data()
{
    QTest::addColumn<bool>("ownerGoes");
    QTest::newRow("owner destroyed while sleeping") << true;
    QTest::newRow("owner outlives the pause") << false;
}

// A window's closing pause ends with the window: nothing is left waiting on
// a timer that will never be advanced or that outlives what it would touch.
void TstTime::sleepWhileAliveEndsWithItsOwner()
{
    QFETCH(bool, ownerGoes);
    ManualTime time;
    auto owner = std::make_unique<QObject>();
    const auto slept = watch(appTimers().sleepWhileAlive(owner.get(), 2200ms));
    QCOMPARE(time.timers.armedCount(), 1);
    if (ownerGoes) {
        // Destroying the owner resumes the sleep right away, so the end and the released timer can
        // be checked with the clock still at 0.
        owner.reset();
        QVERIFY(slept->done);
        QVERIFY(errorAs<CancelledException>(slept->error));
        QCOMPARE(time.timers.armedCount(), 0);
        return;
    }
    // One millisecond short of the pause, then the missing one: the sleep must end at exactly
    // 2200, neither early nor on a later advance.
    time.advance(2199ms);
    QVERIFY(!slept->done);
    time.advance(1ms);
    QVERIFY(slept->done);
    QVERIFY(!slept->error);
    // Destroying the owner later reaches no ended sleep.
    owner.reset();
}

// The Qt source fires for real; a timer destroyed in its own call (as a
// sleep's is when its coroutine ends there) is deleted safely.
void TstTime::qtTimersFireAndMayBeDestroyedInTheirCall()
{
    // A source of its own, used directly and not through appTimers(); the calls below come from
    // the event loop that the QTRY macro runs.
    QtTimerSource qt;
    std::unique_ptr<OneShotTimer> once = qt.oneShot();
    bool fired = false;
    once->start(1ms, [&] {
        // The timer goes first and the flag is set afterwards through the captured reference, so
        // the callable has to survive its timer.
        once.reset();
        fired = true;
    });
    std::unique_ptr<Ticker> ticker = qt.ticker();
    int ticks = 0;
    ticker->start(1ms, [&] {
        if (++ticks == 3)
            ticker.reset();
    });
    const auto slept = watch(qt.sleep(1ms, nullptr));
    QTRY_VERIFY_WITH_TIMEOUT(fired && !ticker && slept->done, 5000);
    QVERIFY(!slept->error);
    // Twenty more milliseconds would be room for many ticks of a 1 ms ticker, so a count that
    // stays at 3 shows the destroyed one has gone silent.
    processEventsFor(20);
    QCOMPARE(ticks, 3);
}

void TstTime::poll_data()
{
    QTest::addColumn<QStringList>("answers"); // the last one repeats
    QTest::addColumn<QList<int>>("intervals");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<int>("maxAsks");
    QTest::addColumn<QList<int>>("askedAt");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("endsAt");
    // The waits after the first, second, third and fourth ask; the last is used again for later
    // asks.
    const QList<int> growing{2000, 3000, 4500, 6000};
    const int fin = int(PollOutcome::final);
    const int pending = int(PollOutcome::stillPending);
    const int unknown = int(PollOutcome::unknown);
    QTest::newRow("final on the third ask") << QStringList{"pending", "pending", "final"} << growing << 35000 << 0
                                            << QList<int>{0, 2000, 5000} << fin << "final#3" << 5000;
    // The first wait would be 2000, but after a 429 the longer of wait and floor counts, 8000. The
    // refused ask still uses up its interval, so the next wait is 3000, up to 11000.
    QTest::newRow("a 429 waits the floor") << QStringList{"429", "pending", "final"} << growing << 35000 << 0
                                           << QList<int>{0, 8000, 11000} << fin << "final#3" << 11000;
    QTest::newRow("the floor never shortens a longer wait")
        << QStringList{"pending", "429", "final"} << QList<int>{2000, 9000} << 35000 << 0
        << QList<int>{0, 2000, 11000} << fin << "final#3" << 11000;
    // After the ask at 33500 the next would fall on 39500. The wait is cut at 35000 and the poll
    // ends there without asking again.
    QTest::newRow("pending to the deadline: still pending, the last wait cut there")
        << QStringList{"pending"} << growing << 35000 << 0
        << QList<int>{0, 2000, 5000, 9500, 15500, 21500, 27500, 33500} << pending << "pending#8" << 35000;
    QTest::newRow("every ask failing to the deadline: unknown") << QStringList{"fail"} << QList<int>{2000} << 7000 << 0
                                                                << QList<int>{0, 2000, 4000, 6000} << unknown << ""
                                                                << 7000;
    // The failures at 2000 and 4000 do not replace "pending#1", so the outcome is still pending
    // and not unknown.
    QTest::newRow("a failure after a pending answer keeps that answer")
        << QStringList{"pending", "fail"} << QList<int>{2000} << 5000 << 0 << QList<int>{0, 2000, 4000} << pending
        << "pending#1" << 5000;
    // The second ask starts at 2000, before the deadline of 3000, and its answer at 5000 is
    // accepted. The deadline limits new asks, not one under way.
    QTest::newRow("an answer to an ask started in time counts after the deadline")
        << QStringList{"pending", "final+3000"} << QList<int>{2000} << 3000 << 0 << QList<int>{0, 2000} << fin
        << "final#2" << 5000;
    // The answer arrives at 1000 and the wait of 2000 starts there, so the second ask is at 3000
    // and not at 2000.
    QTest::newRow("a slow answer: the wait runs from its arrival")
        << QStringList{"pending+1000", "final"} << QList<int>{2000} << 35000 << 0 << QList<int>{0, 3000} << fin
        << "final#2" << 3000;
    // With maxAsks 8 the poll ends at the eighth ask, long before the deadline. In the other rows
    // 0 means no such limit.
    QTest::newRow("the asks run out: still pending, no wait after the last")
        << QStringList{"pending"} << QList<int>{3000} << 60000 << 8
        << QList<int>{0, 3000, 6000, 9000, 12000, 15000, 18000, 21000} << pending << "pending#8" << 21000;
}

void TstTime::poll()
{
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, intervals);
    QFETCH(int, deadline);
    QFETCH(int, maxAsks);
    QFETCH(QList<int>, askedAt);
    QFETCH(int, outcome);
    QFETCH(QString, answer);
    QFETCH(int, endsAt);
    ManualTime time;
    QObject owner;
    QList<int> asked;
    PollRules<QString> rules;
    rules.ask = [&] {
        // The number of asks so far is the index of the next step, held at the last step once the
        // script runs out. It is read before the append below, which turns the same count into the
        // ask's number.
        const QString step = answers.at(std::min<qsizetype>(asked.size(), answers.size() - 1));
        asked << int(time.elapsedMs());
        return scriptedAnswer(step, int(asked.size()));
    };
    rules.isFinal = isFinalAnswer;
    rules.schedule = schedule(intervals, 8000);
    rules.deadline = std::chrono::milliseconds(deadline);
    rules.maxAsks = maxAsks;
    rules.rateLimited = isRateLimit;
    // The clock counts from the epoch and not from 0, so the end is measured against this start.
    const qint64 start = time.clock.nowMsSinceEpoch();
    const auto polled = watch(pollUntilFinal(&owner, std::move(rules)));
    // Longer than the largest deadline in the table, so a poll that ended late would still be done
    // and show its wrong time below.
    time.advance(120s);
    QVERIFY(polled->done);
    QVERIFY(!polled->error);
    QCOMPARE(asked, askedAt);
    QCOMPARE(int(polled->value->outcome), outcome);
    QCOMPARE(polled->value->answer.value_or(QString()), answer);
    QCOMPARE(polled->doneAtMs - start, qint64(endsAt));
    QCOMPARE(time.timers.armedCount(), 0);
}

void TstTime::pollStopsWithItsOwner_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("whileAsking");
    QTest::newRow("login aborted while it waits") << "abort" << false;
    QTest::newRow("login aborted while it asks") << "abort" << true;
    QTest::newRow("owner destroyed while it waits") << "object" << false;
    QTest::newRow("owner destroyed while it asks") << "object" << true;
    QTest::newRow("client destroyed while it waits") << "lifetime" << false;
    QTest::newRow("client destroyed while it asks") << "lifetime" << true;
}

// Once the login ends or the owner goes, the poll ends with
// CancelledException, asks nothing more and calls no rule again, even when
// an answer still comes; an ask in flight sees its scope aborted.
void TstTime::pollStopsWithItsOwner()
{
    QFETCH(QString, ending);
    QFETCH(bool, whileAsking);
    struct Client
    {
        Lifetime lifetime;
        int touched = 0;
    };
    ManualTime time;
    auto login = std::make_shared<AbortScope>();
    auto object = std::make_unique<QObject>();
    auto client = std::make_unique<Client>();
    // Raw copies, because the ask has to reach its owner the way real callers do. They keep
    // pointing at the old place after the reset, so an ask after that would touch a destroyed
    // object.
    QObject *objectOwner = object.get();
    Client *clientOwner = client.get();
    const bool byLifetime = ending == QLatin1String("lifetime");

    int asks = 0;
    int finalChecks = 0;
    AsyncResult<QString> held;
    std::shared_ptr<AbortScope> askScope;
    PollRules<QString> rules;
    // Not a coroutine itself: touching the owner, noting the scope and counting happen the moment
    // the poll calls it, before a task is returned.
    rules.ask = [&, objectOwner, clientOwner, byLifetime, held]() -> QCoro::Task<QString> {
        // What an owner's ask does: it touches its owner.
        if (byLifetime)
            ++clientOwner->touched;
        else
            objectOwner->setObjectName(QStringLiteral("asked"));
        // The scope in force during the ask. It is kept so that the test can check that an owner's
        // end reaches a request already under way.
        askScope = AbortScope::current();
        if (++asks == 1)
            return scriptedAnswer(QStringLiteral("pending"), 1);
        // Captures nothing and takes the result as a parameter, since parameters are kept in the
        // coroutine's frame while this temporary closure is gone as soon as the ask returns.
        return [](AsyncResult<QString> answer) -> QCoro::Task<QString> {
            const QString value = co_await answer;
            co_return value;
        }(held);
    };
    rules.isFinal = [&finalChecks](const QString &a) {
        ++finalChecks;
        return isFinalAnswer(a);
    };
    rules.schedule = schedule({2000}, 0);
    rules.deadline = 60s;
    std::shared_ptr<Watched<PollResult<QString>>> polled;
    {
        // The login is the current scope only while the poll starts. The poll has to remember it,
        // because the push is undone at the closing brace, before the login is aborted.
        const AbortScope::Push push(login);
        if (byLifetime)
            polled = watch(pollUntilFinal(client->lifetime, std::move(rules)));
        else
            polled = watch(pollUntilFinal(object.get(), std::move(rules)));
    }
    QCOMPARE(asks, 1);
    // The first answer is pending and the wait 2000, so this brings the second ask, which hangs on
    // held. Without it the poll is still in its first wait.
    if (whileAsking) {
        time.advance(2000ms);
        QCOMPARE(asks, 2);
    }
    QVERIFY(!polled->done);
    // Taken just before the end, so that a later call of isFinal shows up as a difference.
    const int checks = finalChecks;

    if (ending == QLatin1String("abort"))
        login->abort();
    else if (ending == QLatin1String("object"))
        object.reset();
    else
        client.reset();
    QVERIFY(askScope->aborted());
    // The answer comes after the owner has gone and would be final, yet the poll must end as
    // cancelled without judging it.
    if (whileAsking)
        held.setValue(QStringLiteral("final#2"));
    QVERIFY(polled->done);
    QVERIFY(errorAs<CancelledException>(polled->error));
    // Moves past the next interval and the deadline, so a timer left over would have its chance to
    // ask again.
    time.advance(60s);
    QCOMPARE(asks, whileAsking ? 2 : 1);
    QCOMPARE(finalChecks, checks);
    QCOMPARE(time.timers.armedCount(), 0);
}

KORVAN_TEST_MAIN(TstTime)

} // namespace tst_time

#include "tst_time.moc"
