/*
 * Checks which input events refresh a session's stored last-activity time, and that a login left
 * idle past its limit is ended one time. Before every test, init puts in temporary preferences, a
 * fake secure store and a manual clock and then saves a login, so idle time comes from moving the
 * clock and not from waiting. The last argument of each scope is a real timer interval: 1h keeps
 * the timer out of the test, 10ms lets it find the idle login unaided.
 */
#include "ui_test_main.h"
#include "app/session_activity_scope.h"
#include "core/time/clock.h"
#include "fake_secure_store.h"
#include "services/storage/preference_store.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QLineEdit>
#include <QTest>
#include "core/async/async_result.h"

namespace tst_session_activity {

using namespace std::chrono_literals;
using namespace test_support;

class TstSessionActivity : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pressesWheelAndKeysCountMovesDoNot();
    void idleLimitEndsLoginOnce();
    void activeLoginIsKept();

private:
    qint64 lastActivity() const { return StorageService::getSessionLastActivity()->toMSecsSinceEpoch(); }

    std::unique_ptr<TempPreferences> m_prefs;
    // One test object runs all the tests and init does not set this back, so checks compare with
    // its current time and not with a fixed start.
    ManualClock m_clock;
};

void TstSessionActivity::init()
{
    m_prefs = std::make_unique<TempPreferences>();
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    setAppClock(&m_clock);
    runTask(StorageService::saveTokens("acc", QStringLiteral("ref"), false));
    StorageService::saveSessionMeta(QStringLiteral("2026-01-16T12:00:00Z"), false);
}

void TstSessionActivity::cleanup()
{
    // Writes still queued are finished first, while the clock and the temporary preferences are in
    // place.
    runTask(StorageService::flushSecureStore());
    setAppClock(nullptr);
    m_prefs.reset();
}

void TstSessionActivity::pressesWheelAndKeysCountMovesDoNot()
{
    auto *edit = new QLineEdit;
    SessionActivityScope scope(edit, [] () -> QCoro::Task<void> { co_return; }, nullptr, 1h);
    scope.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scope));
    QCOMPARE(lastActivity(), m_clock.nowMsSinceEpoch()); // creation counts

    m_clock.advanceSecs(10);
    QTest::mouseMove(edit, QPoint(5, 5));
    QVERIFY(lastActivity() < m_clock.nowMsSinceEpoch());

    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(lastActivity(), m_clock.nowMsSinceEpoch());

    m_clock.advanceSecs(10);
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QCOMPARE(lastActivity(), m_clock.nowMsSinceEpoch());
    QCOMPARE(edit->text(), QStringLiteral("ab")); // keys are not consumed

    m_clock.advanceSecs(10);
    QWheelEvent wheel(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit, &wheel);
    QCOMPARE(lastActivity(), m_clock.nowMsSinceEpoch());
}

void TstSessionActivity::idleLimitEndsLoginOnce()
{
    int expiredCalls = 0;
    // A slow action, done only when the test says: a check meanwhile must not start another.
    AsyncResult<void> actionDone;
    SessionActivityScope scope(new QWidget, [&expiredCalls, actionDone]() -> QCoro::Task<void> {
        ++expiredCalls;
        // The captures belong to the lambda object, not to the coroutine frame. This local copy
        // lives in the frame, so the wait does not depend on how long the lambda lives.
        AsyncResult<void> done = actionDone;
        co_await done;
    }, nullptr, 10ms);
    // One second past the limit: 1801 is idle, while activeLoginIsKept shows that 1800 is not. The
    // scope's own timer must notice it here.
    m_clock.advanceSecs(1801);
    QTRY_COMPARE_WITH_TIMEOUT(expiredCalls, 1, 10000);
    // The first expiry is still suspended on actionDone, so this direct check meets one in
    // progress and must return without a second call.
    runTask(scope.checkIdleExpiry());
    test_support::processEventsFor(50); // ticks of the 10 ms timer, if it still ran
    QCOMPARE(expiredCalls, 1);
    actionDone.setValue();
    // Ended once: a check after the action starts nothing either.
    runTask(scope.checkIdleExpiry());
    QCOMPARE(expiredCalls, 1);
    QVERIFY(!runTask(StorageService::getTokens()).accessToken);
    QVERIFY(!StorageService::getSessionExpiresAt());
}

void TstSessionActivity::activeLoginIsKept()
{
    int expiredCalls = 0;
    SessionActivityScope scope(new QWidget, [&]() -> QCoro::Task<void> {
        ++expiredCalls;
        co_return;
    }, nullptr, 1h);
    m_clock.advanceSecs(1800); // exactly the limit
    runTask(scope.checkIdleExpiry());
    QCOMPARE(expiredCalls, 0);
    QCOMPARE(runTask(StorageService::getTokens()).accessToken.value_or(""), QStringLiteral("acc"));
}

KORVAN_UI_TEST_MAIN(TstSessionActivity)

} // namespace tst_session_activity

#include "tst_session_activity.moc"
