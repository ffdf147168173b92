#include "core/time/timers.h"
#include "manual_timers.h"
#include "task_runner.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// A row of the timer table: what it arms; every call writes "name@ms".
struct Scene
{
    ManualTime &time;
    QStringList log;
    std::vector<std::unique_ptr<OneShotTimer>> onces;
    std::vector<std::unique_ptr<Ticker>> tickers;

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

QCoro::Task<void> sleepThenNote(Scene *scene, QList<int> delays)
{
    for (const int ms : delays) {
        co_await appTimers().sleep(std::chrono::milliseconds(ms));
        scene->note(QStringLiteral("s"));
    }
}

// A task's end, seen from outside while it runs on the manual timers.
template<typename T>
struct Watched
{
    bool done = false;
    qint64 doneAtMs = -1; // on the app clock
    std::optional<T> value;
    std::exception_ptr error;
};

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

template<typename T>
std::shared_ptr<Watched<T>> watch(QCoro::Task<T> task)
{
    auto out = std::make_shared<Watched<T>>();
    watchInto(std::move(task), out);
    return out;
}

QCoro::Task<bool> trueWhenDone(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

std::shared_ptr<Watched<bool>> watch(QCoro::Task<void> task)
{
    return watch(trueWhenDone(std::move(task)));
}

void noteAndStartAgain(Scene &s, OneShotTimer &t)
{
    s.note(QStringLiteral("a"));
    if (s.log.size() < 3)
        t.start(300ms, [&s, &t] { noteAndStartAgain(s, t); });
}

} // namespace

Q_DECLARE_METATYPE(Arm)

class TstTime : public QObject
{
    Q_OBJECT
private slots:
    void manualTimers_data();
    void manualTimers();
    void sleepEndsWithItsScope_data();
    void sleepEndsWithItsScope();
    void qtTimersFireAndMayBeDestroyedInTheirCall();
};

void TstTime::manualTimers_data()
{
    QTest::addColumn<Arm>("arm");
    QTest::addColumn<QStringList>("calls"); // within 2 s
    QTest::newRow("one-shot: once, at its delay") << Arm([](Scene &s) {
        s.once().start(300ms, [&s] { s.note("a"); });
    }) << QStringList{"a@300"};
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
            s.onces.clear();
            s.note("a");
        });
    }) << QStringList{"a@300"};
    QTest::newRow("one-shot: a call arms another within the same advance") << Arm([](Scene &s) {
        OneShotTimer &second = s.once();
        s.once().start(300ms, [&s, &second] {
            s.note("a");
            second.start(200ms, [&s] { s.note("b"); });
        });
    }) << QStringList{"a@300", "b@500"};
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
    QTest::newRow("ticker: restarted, keeps the new rhythm") << Arm([](Scene &s) {
        Ticker &t = s.ticker();
        t.start(400ms, [&s] { s.note("t"); });
        s.once().start(500ms, [&s, &t] {
            s.note("r");
            t.start(700ms, [&s] { s.note("u"); });
        });
    }) << QStringList{"t@400", "r@500", "u@1200", "u@1900"};
    QTest::newRow("due together: in the order armed, a ticker re-armed after") << Arm([](Scene &s) {
        s.once().start(300ms, [&s] { s.note("b"); });
        s.once().start(300ms, [&s] { s.note("a"); });
        Ticker &t = s.ticker();
        t.start(150ms, [&s, &t] {
            s.note("t");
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
    std::optional<ManualTime> time;
    if (manual)
        time.emplace();
    auto scope = std::make_shared<AbortScope>();
    if (abortedBefore)
        scope->abort();
    const auto slept = watch(appTimers().sleep(60s, scope));
    if (time)
        QCOMPARE(time->timers.armedCount(), abortedBefore ? 0 : 1);
    QVERIFY(!slept->done || abortedBefore);
    scope->abort();
    QVERIFY(slept->done);
    QVERIFY(errorAs<CancelledException>(slept->error));
    if (time)
        QCOMPARE(time->timers.armedCount(), 0);
    // Let the Qt timer's deferred deletion run.
    processEventsFor(1);
}

// The Qt source fires for real; a timer destroyed in its own call (as a
// sleep's is when its coroutine ends there) is deleted safely.
void TstTime::qtTimersFireAndMayBeDestroyedInTheirCall()
{
    QtTimerSource qt;
    std::unique_ptr<OneShotTimer> once = qt.oneShot();
    bool fired = false;
    once->start(1ms, [&] {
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
    processEventsFor(20);
    QCOMPARE(ticks, 3);
}

QTEST_GUILESS_MAIN(TstTime)
#include "tst_time.moc"
