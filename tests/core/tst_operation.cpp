/*
 * Checks runOperation(), which runs a coroutine on behalf of an owner object and folds its end
 * into an OperationOutcome: done, failed with a text, or silently stopped. The options supply
 * callbacks for the busy mark, the wording and the display of a failure. Each test passes a work
 * lambda that either ends by itself, often by rethrowing what failureOf() built, or waits on an
 * AsyncResult that the test settles later. runTask() then drives the task to its outcome, which is
 * compared along with the recorded callbacks.
 */
#include "core/api/api_client.h"
#include "core/api/operation.h"
#include "core/async/async_result.h"
#include "task_runner.h"

#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_operation {

using namespace test_support;

namespace {

enum class Failure { none, cancelled, detail, validation, silentRefusal, timeout, plain };

// Builds the exception a test's work should end with, as a pointer the lambda can hold until it
// runs. For none it gives null, which the tests read as success.
std::exception_ptr failureOf(Failure f)
{
    switch (f) {
    case Failure::none:
        return nullptr;
    case Failure::cancelled:
        return std::make_exception_ptr(CancelledException());
    case Failure::detail:
        return std::make_exception_ptr(
            ApiException(409, QByteArray(R"({"detail":"Ya existe un cliente con ese RUC."})"), QStringLiteral("Error 409")));
    case Failure::validation:
        // Here detail is a list instead of a string, and the exception's own message holds raw
        // JSON too, so text copied from either would show a brace.
        return std::make_exception_ptr(ApiException(
            422, QByteArray(R"({"detail":[{"type":"missing","loc":["body","email"],"msg":"Field required","input":"x"}]})"),
            QStringLiteral("Error 422: [{\"type\":\"missing\"}]")));
    case Failure::silentRefusal:
        // The empty body leaves no detail to quote, so the caller's failureText has to replace the
        // bare "Error 500".
        return std::make_exception_ptr(ApiException(500, QByteArray(), QStringLiteral("Error 500")));
    case Failure::timeout:
        return std::make_exception_ptr(TimeoutException(QStringLiteral("La consulta se demoró demasiado (timeout).")));
    case Failure::plain:
        return std::make_exception_ptr(AppException(QStringLiteral("Sin conexión con el servicio")));
    }
    return nullptr;
}

} // namespace

class TstOperation : public QObject
{
    Q_OBJECT

private slots:
    // The mark is up while the work waits, down once it ended, in that order.
    void busyFromTheFirstAwait()
    {
        QObject owner;
        QList<bool> marks;
        AsyncResult<int> answer;
        OperationOptions options;
        options.busy = [&marks](bool on) { marks.append(on); };
        // A lambda's captures live in the std::function, not in the coroutine frame, so work stays
        // a local for as long as the task may be suspended. The captured copy shares its result
        // with answer, which lets setValue() below wake the coroutine.
        std::function<QCoro::Task<int>()> work = [answer]() -> QCoro::Task<int> { co_return co_await AsyncResult<int>(answer); };
        // Runs at once up to the first suspension, which is why the mark is already up before
        // runTask() is called.
        QCoro::Task<OperationOutcome<int>> running = runOperation<int>(AliveGuard(&owner), options, work);
        QCOMPARE(marks, QList<bool>{true});
        answer.setValue(7);
        const OperationOutcome<int> outcome = runTask(std::move(running));
        QCOMPARE(marks, (QList<bool>{true, false}));
        QVERIFY(outcome.done());
        QCOMPARE(*outcome.value, 7);
        QVERIFY(outcome.error.isEmpty());
    }

    void endsAndWords_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("error");
        QTest::newRow("done") << int(Failure::none) << int(OperationEnd::Done) << QString();
        QTest::newRow("cancelled: silent") << int(Failure::cancelled) << int(OperationEnd::Stopped) << QString();
        QTest::newRow("the reply's detail") << int(Failure::detail) << int(OperationEnd::Failed)
                                            << QStringLiteral("Ya existe un cliente con ese RUC.");
        QTest::newRow("refusal without words: caller's text")
            << int(Failure::silentRefusal) << int(OperationEnd::Failed) << QStringLiteral("No se pudo guardar.");
        // A time-out keeps its own message although the test sets failureText.
        QTest::newRow("time-out: its own sentence") << int(Failure::timeout) << int(OperationEnd::Failed)
                                                    << QStringLiteral("La consulta se demoró demasiado (timeout).");
    }
    void endsAndWords()
    {
        QFETCH(int, failure);
        QFETCH(int, end);
        QFETCH(QString, error);
        QObject owner;
        QList<bool> marks;
        OperationOptions options;
        options.busy = [&marks](bool on) { marks.append(on); };
        options.failureText = QStringLiteral("No se pudo guardar.");
        const std::exception_ptr thrown = failureOf(Failure(failure));
        // Throwing inside a coroutine stores the exception in its task, to surface when that is
        // awaited, instead of letting it escape from the call to work.
        std::function<QCoro::Task<void>()> work = [thrown]() -> QCoro::Task<void> {
            if (thrown)
                std::rethrow_exception(thrown);
            co_return;
        };
        const OperationOutcome<void> outcome = runTask(runOperation<void>(AliveGuard(&owner), options, work));
        QCOMPARE(int(outcome.end), end);
        QCOMPARE(outcome.error, error);
        // The cancelled row threw as well, yet its outcome must hold no exception: one is kept for
        // a failure alone.
        QCOMPARE(outcome.exception != nullptr, outcome.failed());
        // Lowered whatever the end, the owner being alive.
        QCOMPARE(marks, (QList<bool>{true, false}));
    }

    // A failure is shown while the mark is still up, once and only for a
    // failure, so what the mark's end redraws already holds it.
    void failureShownBeforeTheMarkLowers_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("failed: shown, then lowered")
            << int(Failure::detail)
            << QStringList{"busy 1", QStringLiteral("shown Ya existe un cliente con ese RUC."), "busy 0"};
        QTest::newRow("done: nothing shown") << int(Failure::none) << QStringList{"busy 1", "busy 0"};
        QTest::newRow("cancelled: nothing shown") << int(Failure::cancelled) << QStringList{"busy 1", "busy 0"};
    }
    void failureShownBeforeTheMarkLowers()
    {
        QFETCH(int, failure);
        QFETCH(QStringList, events);
        QObject owner;
        // Both callbacks write to this one list, so their order relative to each other can be
        // compared.
        QStringList seen;
        OperationOptions options;
        options.busy = [&seen](bool on) { seen.append(QStringLiteral("busy %1").arg(int(on))); };
        options.showFailure = [&seen](const QString &text) { seen.append(QStringLiteral("shown ") + text); };
        const std::exception_ptr thrown = failureOf(Failure(failure));
        std::function<QCoro::Task<void>()> work = [thrown]() -> QCoro::Task<void> {
            if (thrown)
                std::rethrow_exception(thrown);
            co_return;
        };
        const OperationOutcome<void> outcome = runTask(runOperation<void>(AliveGuard(&owner), options, work));
        QCOMPARE(seen, events);
        QCOMPARE(outcome.failed(), failure != int(Failure::none) && failure != int(Failure::cancelled));
    }

    // A validation list is worded by the friendly helpers, never shown raw
    // and never quoting what was typed.
    void validationListIsWorded()
    {
        QObject owner;
        const std::exception_ptr thrown = failureOf(Failure::validation);
        std::function<QCoro::Task<void>()> work = [thrown]() -> QCoro::Task<void> {
            std::rethrow_exception(thrown);
            // Not reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the plain call to work instead of ending up in a task.
            co_return;
        };
        // With empty options there is neither a words callback nor a failureText, so the sentence
        // has to come from the default wording.
        const OperationOutcome<void> outcome = runTask(runOperation<void>(AliveGuard(&owner), {}, work));
        QVERIFY(outcome.failed());
        QVERIFY(!outcome.error.isEmpty());
        // The exception's message contains both a brace and 422, so finding either would mean it
        // leaked through.
        QVERIFY2(!outcome.error.contains(QLatin1Char('{')) && !outcome.error.contains(QLatin1String("422")),
                 qPrintable(outcome.error));
    }

    void callersWordingWins()
    {
        QObject owner;
        OperationOptions options;
        // The exception has a readable message of its own, so the result shows that this callback
        // is preferred to it.
        options.words = [](const std::exception_ptr &) { return QStringLiteral("Error al guardar: propio"); };
        const std::exception_ptr thrown = failureOf(Failure::plain);
        std::function<QCoro::Task<void>()> work = [thrown]() -> QCoro::Task<void> {
            std::rethrow_exception(thrown);
            co_return;
        };
        const OperationOutcome<void> outcome = runTask(runOperation<void>(AliveGuard(&owner), options, work));
        QCOMPARE(outcome.error, QStringLiteral("Error al guardar: propio"));
    }

    // An owner gone while the work waited is never touched again: no mark
    // lowered, no wording asked, nothing shown, whatever the work's end.
    // The failure stays with the outcome for a caller that tells it anyway;
    // a cancellation never does.
    void ownerGoneMeanwhile_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("work succeeds") << int(Failure::none);
        QTest::newRow("work fails") << int(Failure::plain);
        QTest::newRow("work cancelled") << int(Failure::cancelled);
    }
    void ownerGoneMeanwhile()
    {
        QFETCH(int, failure);
        auto owner = std::make_unique<QObject>();
        QList<bool> marks;
        bool worded = false;
        bool shown = false;
        AsyncResult<void> answer;
        OperationOptions options;
        options.busy = [&marks](bool on) { marks.append(on); };
        options.words = [&worded](const std::exception_ptr &) {
            worded = true;
            return QString();
        };
        options.showFailure = [&shown](const QString &) { shown = true; };
        std::function<QCoro::Task<void>()> work = [answer]() -> QCoro::Task<void> { co_await AsyncResult<void>(answer); };
        QCoro::Task<OperationOutcome<void>> running = runOperation<void>(AliveGuard(owner.get()), options, work);
        // The owner dies after the first suspension and before the answer. The mark went up
        // earlier, so marks must stay at a single true.
        owner.reset();
        // For none the pointer is null, and the answer settles as a success.
        if (const std::exception_ptr thrown = failureOf(Failure(failure)))
            answer.setError(thrown);
        else
            answer.setValue();
        const OperationOutcome<void> outcome = runTask(std::move(running));
        // Even the row whose work succeeds ends as stopped, because no owner is left to receive
        // the result.
        QVERIFY(outcome.stopped());
        QCOMPARE(marks, QList<bool>{true});
        QVERIFY(!worded);
        QVERIFY(!shown);
        QVERIFY(outcome.error.isEmpty());
        // Of the three rows only plain keeps an exception: success has none, and the cancellation
        // is dropped.
        QCOMPARE(outcome.exception != nullptr, Failure(failure) == Failure::plain);
    }
};

KORVAN_TEST_MAIN(TstOperation)

} // namespace tst_operation

#include "tst_operation.moc"
