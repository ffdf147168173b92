/*
 * Exercises the coroutine helpers for timeouts, shared runs, liveness guards, abort scopes,
 * detached starts, joined tasks and worker threads. Timed tests build tasks with valueAfter or
 * failAfter, drive them with runTask or runTaskError, and compare the value or exception that
 * comes out. Where the moment of resumption matters, an AsyncResult replaces the timer: the
 * coroutine holds one copy, the test sets another, and both refer to the same state. Delays are
 * real time, so expected orders rest on the gaps between them. Tests that leave a coroutine behind
 * run the event loop past its delay before they return.
 */
#include "core/async/async.h"
#include "core/async/worker.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"
#include <QThread>
#include <qcoro/qcorotimer.h>

#include <numeric>

namespace tst_async {

using namespace std::chrono_literals;
using namespace test_support;

namespace {
// A QCoro::Task starts running when it is called, so the delay counts from the call and not from
// the first await.
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    co_await QCoro::sleepFor(delay);
    co_return value;
}

// The message is taken by value because the coroutine frame must still own it when the throw
// happens, long after the caller's temporary is gone. The exception is kept in the task and
// rethrown to whoever awaits it.
QCoro::Task<int> failAfter(std::chrono::milliseconds delay, QString message)
{
    co_await QCoro::sleepFor(delay);
    throw AppException(message);
}

// Signals from its destructor, as ~QWidget emits destroyed() while a QPointer
// to the widget still holds it.
class DyingBase : public QObject
{
    Q_OBJECT
public:
    // Runs after ~DyingDerived and before ~QObject, so a slot called from here meets an object
    // whose derived part no longer exists.
    ~DyingBase() override { emit dying(); }
signals:
    void dying();
};

// Adds no behaviour; it gives the object a derived part that is already destroyed by the time
// dying() is emitted.
class DyingDerived : public DyingBase
{
    Q_OBJECT
};
} // namespace

class TstAsync : public QObject
{
    Q_OBJECT
private slots:
    void withTimeoutAnswersInTime();
    void withTimeoutFailsWithItsMessageAndIgnoresLateAnswer();
    void withTimeoutFactoryAbortsNestedScopes();
    void sharedTaskRunsOnceForConcurrentCallers();
    void sharedTaskSharesFailureAndFreesSlot();
    void sharedTaskThrowingFactoryLeavesItIdle();
    void sharedTaskJoinsOnlyARunningOperation();
    void aliveGuard_data();
    void aliveGuard();
    void aliveGuardFalseWhileItsBaseIsDestroyed();
    void abortReachesAdoptedScopes();
    void startDetachedLogsFailure();
    void startDetachedDoesNotLogCancellation();
    void whenAllKeepsOrderAndRethrowsFirstFailure();
    void workerRunsOffThreadAndResumesOnCaller();
    void workerMapKeepsOrder_data();
    void workerMapKeepsOrder();
};

void TstAsync::withTimeoutAnswersInTime()
{
    QCOMPARE(runTask(withTimeout(valueAfter(5ms, 7), 500ms, QStringLiteral("lento"))), 7);
}

void TstAsync::withTimeoutFailsWithItsMessageAndIgnoresLateAnswer()
{
    // The limit of 20 ms passes well before the 200 ms answer, so the timeout wins by a wide
    // margin even on a slow machine.
    const auto error = runTaskError(withTimeout(valueAfter(200ms, 7), 20ms, QStringLiteral("La carga se demoró.")));
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("La carga se demoró."));
    // The inner task still finishes later; that must not touch the dead result.
    processEventsFor(250);
}

void TstAsync::withTimeoutFactoryAbortsNestedScopes()
{
    bool innerAborted = false;
    // Passing a callable lets withTimeout start the operation itself, so a scope created in its
    // body can nest under the one the timeout aborts. A task built beforehand would already have
    // run up to its first suspension.
    auto task = withTimeout(
        [&]() -> QCoro::Task<int> {
            auto inner = AbortScope::createNested();
            // The captured reference is read before the coroutine first suspends; after that the
            // body no longer needs the closure.
            inner->onAbort([&innerAborted] { innerAborted = true; });
            co_return co_await valueAfter(200ms, 1);
        },
        20ms, QStringLiteral("tarde"));
    QVERIFY(errorAs<TimeoutException>(runTaskError(std::move(task))));
    QVERIFY(innerAborted);
    // The scope in force while the operation started must not stay current once the call is over.
    QVERIFY(!AbortScope::current());
    // Runs the loop past the inner 200 ms timer, so a late resumption happens while this test's
    // locals still exist.
    processEventsFor(250);
}

void TstAsync::sharedTaskRunsOnceForConcurrentCallers()
{
    SharedTask<int> shared;
    int starts = 0;
    // An ordinary function, not a coroutine: the count rises at the moment the factory is called,
    // which makes starts an exact number of runs.
    auto start = [&] {
        ++starts;
        return valueAfter(20ms, 42);
    };
    bool joined = false;
    auto both = [&]() -> QCoro::Task<int> {
        auto a = shared.run(start);
        // Comes before the first await, while the 20 ms run is still pending, so it must join that
        // run. Both callers then get 42, which makes the 84 below.
        auto b = shared.run(start);
        joined = shared.running();
        const int x = co_await std::move(a);
        const int y = co_await std::move(b);
        co_return x + y;
    };
    QCOMPARE(runTask(both()), 84);
    QVERIFY(joined);
    QCOMPARE(starts, 1);
    QVERIFY(!shared.running());
    // A finished result is not kept for later callers: this call invokes the factory again and
    // starts goes to 2.
    QCOMPARE(runTask(shared.run(start)), 42);
    QCOMPARE(starts, 2);
}

void TstAsync::sharedTaskSharesFailureAndFreesSlot()
{
    SharedTask<int> shared;
    auto a = shared.run([] { return failAfter(10ms, QStringLiteral("caído")); });
    // This factory would succeed with 5, but it is not used because the first run is still
    // pending; b therefore ends with the failure of a.
    auto b = shared.run([] { return valueAfter(1ms, 5); });
    QCOMPARE(errorMessage(runTaskError(std::move(a))), QStringLiteral("caído"));
    QCOMPARE(errorMessage(runTaskError(std::move(b))), QStringLiteral("caído"));
    QVERIFY(!shared.running());
    QCOMPARE(runTask(shared.run([] { return valueAfter(1ms, 5); })), 5);
}

void TstAsync::sharedTaskThrowingFactoryLeavesItIdle()
{
    SharedTask<int> shared;
    // Without co_await or co_return this lambda is a plain function, so the exception leaves the
    // call itself instead of being stored in a task.
    auto throwing = []() -> QCoro::Task<int> { throw AppException(QStringLiteral("no arrancó")); };
    // run must turn that exception into a failed task; if it escaped here, the test would end
    // before the checks on the idle state.
    QCoro::Task<int> failed = shared.run(throwing);
    QVERIFY(!shared.running());
    QCOMPARE(errorMessage(runTaskError(std::move(failed))), QStringLiteral("no arrancó"));
    // The next caller starts a run of its own instead of waiting for ever.
    QCOMPARE(runTask(shared.run([] { return valueAfter(1ms, 9); })), 9);
    QVERIFY(!shared.running());
}

void TstAsync::sharedTaskJoinsOnlyARunningOperation()
{
    SharedTask<int> shared;
    QVERIFY(!shared.joinRunning());
    int starts = 0;
    QCoro::Task<int> first = shared.run([&] {
        ++starts;
        return valueAfter(10ms, 4);
    });
    // Joining takes no factory, so it can give a second waiter the pending result but cannot start
    // anything; starts stays at 1.
    std::optional<QCoro::Task<int>> joined = shared.joinRunning();
    QVERIFY(joined);
    QCOMPARE(runTask(std::move(*joined)), 4);
    QCOMPARE(runTask(std::move(first)), 4);
    QCOMPARE(starts, 1);
    // Once the run has ended there is nothing to join, even though it ended with a value.
    QVERIFY(!shared.joinRunning());
}

void TstAsync::aliveGuard_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("aliveAfter");
    QTest::newRow("object kept") << "object" << "none" << true;
    QTest::newRow("object deleted") << "object" << "destroy" << false;
    QTest::newRow("lifetime kept") << "lifetime" << "none" << true;
    QTest::newRow("lifetime destroyed") << "lifetime" << "destroy" << false;
    QTest::newRow("scope it was made in aborted") << "lifetime" << "abort" << false;
}

// A coroutine asks the guard after its await: false once what it serves went
// away, including a lifetime whose enclosing scope (a login's) was aborted.
void TstAsync::aliveGuard()
{
    QFETCH(QString, owner);
    QFETCH(QString, ending);
    QFETCH(bool, aliveAfter);
    auto login = std::make_shared<AbortScope>();
    auto object = std::make_unique<QObject>();
    std::unique_ptr<Lifetime> lifetime;
    {
        // The Lifetime is made while login is current, and the push ends with this block. A later
        // abort must therefore reach it through the scope it was made in, not through whatever is
        // current when the guard is asked.
        const AbortScope::Push push(login);
        lifetime = std::make_unique<Lifetime>();
    }
    AsyncResult<void> wake;
    std::optional<bool> seen;
    // Takes what it needs as parameters, which the coroutine frame keeps across the suspension.
    // The result goes out through a pointer, so seen has to outlive the task.
    auto waiter = [](AsyncResult<void> w, AliveGuard alive, std::optional<bool> *out) -> QCoro::Task<void> {
        co_await w;
        *out = alive.alive();
    };
    QCoro::Task<void> running = owner == QLatin1String("object") ? waiter(wake, AliveGuard(object.get()), &seen)
                                                                 : waiter(wake, AliveGuard(*lifetime), &seen);
    // Proves that the coroutine is suspended at its await, so the ending below really happens
    // while it waits.
    QVERIFY(!seen);
    if (ending == QLatin1String("destroy")) {
        object.reset();
        lifetime.reset();
    } else if (ending == QLatin1String("abort")) {
        login->abort();
    }
    wake.setValue();
    runTask(std::move(running));
    QCOMPARE(seen, std::optional<bool>(aliveAfter));
}

// A coroutine woken from inside its owner's base destructor (a sheet's wait
// aborted by destroyed()) must not take the half-gone owner for alive.
void TstAsync::aliveGuardFalseWhileItsBaseIsDestroyed()
{
    auto *object = new DyingDerived;
    AsyncResult<void> wake;
    std::optional<bool> seen;
    // The lambda's copy of wake shares its state with the one given to the waiter, so setting it
    // here resumes that waiter from inside the destructor.
    QObject::connect(object, &DyingBase::dying, [wake]() mutable { wake.setValue(); });
    auto waiter = [](AsyncResult<void> w, AliveGuard alive, std::optional<bool> *out) -> QCoro::Task<void> {
        co_await w;
        *out = alive.alive();
    };
    QCoro::Task<void> running = waiter(wake, AliveGuard(object), &seen);
    // The control case: the same kind of guard is true while the object is whole, so the false
    // below comes from the destruction.
    QVERIFY(AliveGuard(object));
    delete object;
    // Checked before runTask because the resumption happens during the delete; running the loop
    // first would hide a late one.
    QCOMPARE(seen, std::optional<bool>(false));
    runTask(std::move(running));
}

void TstAsync::abortReachesAdoptedScopes()
{
    auto parent = std::make_shared<AbortScope>();
    int aborted = 0;
    std::vector<std::shared_ptr<AbortScope>> kept;
    // Many short-lived children come and go; the ones kept still hear the abort.
    for (int i = 0; i < 200; ++i) {
        auto child = std::make_shared<AbortScope>();
        parent->adopt(child);
        // Holds for i = 0, 50, 100 and 150, which gives the 4 aborts expected below. The other
        // children lose this loop's reference at the end of their turn.
        if (i % 50 == 0) {
            child->onAbort([&aborted] { ++aborted; });
            kept.push_back(child);
        }
    }
    parent->abort();
    QCOMPARE(aborted, 4);
    for (const auto &child : kept)
        QVERIFY(child->aborted());
    auto late = std::make_shared<AbortScope>();
    // A parent that is already aborted must abort a scope on adoption, or work started late would
    // run on unstopped.
    parent->adopt(late);
    QVERIFY(late->aborted());
}

void TstAsync::startDetachedLogsFailure()
{
    // QTest also fails the test if this exact message does not arrive, so the line checks the
    // logging as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, "[Prueba] Exception: se cayó");
    startDetached([]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        throw AppException(QStringLiteral("se cayó"));
    }, QStringLiteral("[Prueba]"));
    // A detached start returns no task to wait on, so the loop simply runs for well over the 5 ms
    // delay.
    processEventsFor(50);
}

void TstAsync::startDetachedDoesNotLogCancellation()
{
    // Turns a warning of whatever text into a failure for the length of this test.
    QTest::failOnWarning(QRegularExpression(".*"));
    AsyncResult<void> wake;
    bool stopped = false;
    startDetached([](AsyncResult<void> w, bool *out) -> QCoro::Task<void> {
        co_await w;
        *out = true;
        throw CancelledException();
    }(wake, &stopped), QStringLiteral("[Prueba]"));
    wake.setValue();
    // Without this check the test would also pass if the coroutine had never reached its throw.
    QVERIFY(stopped);
}

void TstAsync::whenAllKeepsOrderAndRethrowsFirstFailure()
{
    std::vector<QCoro::Task<int>> ok;
    // Both tasks are already running when they enter the vector, so the second finishes first; the
    // result must still follow the vector's order.
    ok.push_back(valueAfter(30ms, 1));
    ok.push_back(valueAfter(5ms, 2));
    QCOMPARE(runTask(whenAll(std::move(ok))), (std::vector<int>{1, 2}));

    std::vector<QCoro::Task<int>> failing;
    failing.push_back(valueAfter(5ms, 1));
    failing.push_back(failAfter(20ms, QStringLiteral("segundo")));
    // Fails at 5 ms, before the second task does at 20 ms. The failure reported is the first by
    // position, not by time, hence \"segundo\".
    failing.push_back(failAfter(5ms, QStringLiteral("tercero")));
    QCOMPARE(errorMessage(runTaskError(whenAll(std::move(failing)))), QStringLiteral("segundo"));
}

KORVAN_TEST_MAIN(TstAsync)
void TstAsync::workerRunsOffThreadAndResumesOnCaller()
{
    QThread *const caller = QThread::currentThread();
    QThread *ranOn = nullptr;
    QThread *resumedOn = nullptr;
    // The body writes resumedOn through the closure after its await, so the closure is a named
    // local that outlives the run.
    const auto value = [&]() -> QCoro::Task<int> {
        QCoro::Task<int> running = worker::run([&ranOn] {
            ranOn = QThread::currentThread();
            return 41 + 1;
        });
        const int v = co_await std::move(running);
        resumedOn = QThread::currentThread();
        co_return v;
    };
    QCOMPARE(runTask(value()), 42);
    QVERIFY(ranOn != nullptr && ranOn != caller);
    QCOMPARE(resumedOn, caller);

    // The job's failure reaches the caller as itself.
    const std::exception_ptr error =
        runTaskError(worker::run([]() -> int { throw AppException(QStringLiteral("mal")); }));
    // Rethrowing a null exception_ptr is undefined, so this has to come before the try block.
    QVERIFY(error);
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        QCOMPARE(e.message(), QStringLiteral("mal"));
    }
}

void TstAsync::workerMapKeepsOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("short, on the caller") << 7;
    QTest::newRow("long, shared among threads") << 20000;
}

void TstAsync::workerMapKeepsOrder()
{
    QFETCH(int, count);
    QList<int> items(count);
    std::iota(items.begin(), items.end(), 0);
    // Tripling makes a result reveal its source: position 7 must hold \"21\", so a swapped or
    // missing chunk shows.
    const QList<QString> out = worker::mapInOrder(items, [](int i) { return QString::number(i * 3); });
    QCOMPARE(out.size(), count);
    for (int i = 0; i < count; ++i) {
        if (out.at(i) != QString::number(i * 3))
            QFAIL(qPrintable(QStringLiteral("element %1 out of place").arg(i)));
    }
}

} // namespace tst_async

#include "tst_async.moc"
