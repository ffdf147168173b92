#include "core/async/async.h"
#include "task_runner.h"

#include <QtTest>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;
using namespace test_support;

namespace {
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value)
{
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay, QString message)
{
    co_await QCoro::sleepFor(delay);
    throw AppException(message);
}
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
    void startDetachedLogsFailure();
    void whenAllKeepsOrderAndRethrowsFirstFailure();
};

void TstAsync::withTimeoutAnswersInTime()
{
    QCOMPARE(runTask(withTimeout(valueAfter(5ms, 7), 500ms, QStringLiteral("lento"))), 7);
}

void TstAsync::withTimeoutFailsWithItsMessageAndIgnoresLateAnswer()
{
    const auto error = runTaskError(withTimeout(valueAfter(200ms, 7), 20ms, QStringLiteral("La carga se demoró.")));
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("La carga se demoró."));
    // The inner task still finishes later; that must not touch the dead result.
    processEventsFor(250);
}

void TstAsync::withTimeoutFactoryAbortsNestedScopes()
{
    bool innerAborted = false;
    auto task = withTimeout(
        [&]() -> QCoro::Task<int> {
            auto inner = AbortScope::createNested();
            inner->onAbort([&innerAborted] { innerAborted = true; });
            co_return co_await valueAfter(200ms, 1);
        },
        20ms, QStringLiteral("tarde"));
    QVERIFY(errorAs<TimeoutException>(runTaskError(std::move(task))));
    QVERIFY(innerAborted);
    QVERIFY(!AbortScope::current());
    processEventsFor(250);
}

void TstAsync::sharedTaskRunsOnceForConcurrentCallers()
{
    SharedTask<int> shared;
    int starts = 0;
    auto start = [&] {
        ++starts;
        return valueAfter(20ms, 42);
    };
    bool joined = false;
    auto both = [&]() -> QCoro::Task<int> {
        auto a = shared.run(start);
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
    QCOMPARE(runTask(shared.run(start)), 42);
    QCOMPARE(starts, 2);
}

void TstAsync::sharedTaskSharesFailureAndFreesSlot()
{
    SharedTask<int> shared;
    auto a = shared.run([] { return failAfter(10ms, QStringLiteral("caído")); });
    auto b = shared.run([] { return valueAfter(1ms, 5); });
    QCOMPARE(errorMessage(runTaskError(std::move(a))), QStringLiteral("caído"));
    QCOMPARE(errorMessage(runTaskError(std::move(b))), QStringLiteral("caído"));
    QVERIFY(!shared.running());
    QCOMPARE(runTask(shared.run([] { return valueAfter(1ms, 5); })), 5);
}

void TstAsync::startDetachedLogsFailure()
{
    QTest::ignoreMessage(QtWarningMsg, "[Prueba] Exception: se cayó");
    startDetached([]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        throw AppException(QStringLiteral("se cayó"));
    }, QStringLiteral("[Prueba]"));
    processEventsFor(50);
}

void TstAsync::whenAllKeepsOrderAndRethrowsFirstFailure()
{
    std::vector<QCoro::Task<int>> ok;
    ok.push_back(valueAfter(30ms, 1));
    ok.push_back(valueAfter(5ms, 2));
    QCOMPARE(runTask(whenAll(std::move(ok))), (std::vector<int>{1, 2}));

    std::vector<QCoro::Task<int>> failing;
    failing.push_back(valueAfter(5ms, 1));
    failing.push_back(failAfter(20ms, QStringLiteral("segundo")));
    failing.push_back(failAfter(5ms, QStringLiteral("tercero")));
    QCOMPARE(errorMessage(runTaskError(whenAll(std::move(failing)))), QStringLiteral("segundo"));
}

QTEST_GUILESS_MAIN(TstAsync)
#include "tst_async.moc"
