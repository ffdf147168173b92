#pragma once

#include "core/api/api_client.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/shared/registers/register_debounce.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTest>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

// What the register tests share: the login's token and organisation, list
// replies, the fake service with a manual application clock, and a pause
// that only the test ends.
namespace test_support {

inline TokenProvider registerTestToken()
{
    return [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
}

inline OrgIdProvider registerTestOrgId()
{
    return [] { return QStringLiteral("12"); };
}

// A list reply holding `rows` (JSON objects, already joined by commas).
inline QByteArray listOf(const QByteArray &rows)
{
    return "{\"items\":[" + rows + "]}";
}

inline QByteArray listOf(const QList<QByteArray> &rows)
{
    QByteArray joined;
    for (const QByteArray &r : rows)
        joined += (joined.isEmpty() ? "" : ",") + r;
    return listOf(joined);
}

// Braced rows (`listOf({a, b})`, `listOf({})`) take this one.
inline QByteArray listOf(std::initializer_list<QByteArray> rows)
{
    return listOf(QList<QByteArray>(rows));
}

// The fake service, and a manual clock that is the application's for as
// long as the fixture (and whatever it made) lives.
struct RegisterServiceFixture
{
    explicit RegisterServiceFixture(const QDateTime &now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC))
    {
        clock.set(now);
        setAppClock(&clock);
    }
    ~RegisterServiceFixture() { setAppClock(nullptr); }
    RegisterServiceFixture(const RegisterServiceFixture &) = delete;
    RegisterServiceFixture &operator=(const RegisterServiceFixture &) = delete;

    // A register's client of the fake service (at `baseSuffix` below its
    // origin), with the test login; `more` are the client's own parameters.
    template <typename Api, typename... More>
    std::unique_ptr<Api> apiAt(const QString &baseSuffix, More &&...more) const
    {
        return std::make_unique<Api>(service.baseUrl() + baseSuffix, registerTestToken(), registerTestOrgId(),
                                     std::forward<More>(more)...);
    }
    template <typename Api, typename... More>
    std::unique_ptr<Api> api(More &&...more) const
    {
        return apiAt<Api>(QString(), std::forward<More>(more)...);
    }

    int requestsTo(const QByteArray &method, const QString &path) const
    {
        return int(service.requestsTo(method, path).size());
    }

    FakeService service;
    ManualClock clock;
};

// A controller's typing pause that ends only when the test fires it.
class ManualDebounce final : public RegisterDebounceTimer
{
public:
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        lastDelay = delay;
        m_fire = std::move(fire);
    }
    void cancel() override { m_fire = nullptr; }
    bool pending() const override { return bool(m_fire); }
    void fire()
    {
        const std::function<void()> f = std::move(m_fire);
        m_fire = nullptr;
        if (!f) {
            QTest::qFail("no pause was pending", __FILE__, __LINE__);
            return;
        }
        f();
    }
    std::chrono::milliseconds lastDelay{0};

private:
    std::function<void()> m_fire;
};

} // namespace test_support
