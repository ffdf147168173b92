#pragma once

#include "core/api/api_client.h"
#include "core/time/clock.h"
#include "core/time/timers.h"
#include "fake_service.h"
#include "core/api/paged_list.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTest>

#include <algorithm>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// What the register tests share: the login's token and organisation, list
// replies, the fake service with a manual application clock, a pause that
// only the test ends, one register over the service and the names its list
// shows.
namespace test_support {

inline TokenProvider registerTestToken()
{
    return [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
}

inline OrgIdProvider registerTestOrgId()
{
    return [] { return QStringLiteral("12"); };
}

// Where the application clock of a register test starts.
inline QDateTime registerTestNow()
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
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

// What is wrong with the requests of a paged list that needs pages 1 … `needed`,
// each sent with `queryPattern` ("…page=%1…"); empty when nothing is. The
// requests may come in any order, and past the last page needed only the
// pages that went out with it (then aborted) may have been asked.
inline QString pagedRequestsMismatch(const QList<FakeRequest> &sent, int needed, const QString &queryPattern)
{
    QList<int> pages;
    for (const FakeRequest &request : sent) {
        const int page = FakeService::pageOf(request);
        if (request.query != queryPattern.arg(page))
            return QStringLiteral("query: ") + request.query;
        pages << page;
    }
    std::sort(pages.begin(), pages.end());
    QStringList asked;
    for (int page : pages)
        asked << QString::number(page);
    // Pages 1 to `needed`, each once; of the pages past the end that were in
    // flight, any may have reached the service before its abort (on a busy
    // machine page 5 can arrive while page 4 was stopped before it was sent).
    const int most = needed + (needed > 1 ? pagesInFlight - 1 : 0);
    bool ok = pages.size() >= needed;
    for (int i = 0; ok && i < pages.size(); ++i)
        ok = i < needed ? pages.at(i) == i + 1 : pages.at(i) > pages.at(i - 1) && pages.at(i) <= most;
    if (!ok)
        return QStringLiteral("pages asked: %1 (%2 needed)").arg(asked.join(QLatin1Char(','))).arg(needed);
    return pages.isEmpty() ? QStringLiteral("no page asked") : QString();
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
    explicit RegisterServiceFixture(const QDateTime &now = registerTestNow())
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
class ManualDebounce final : public OneShotTimer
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

// How a register test reaches the fake service; every field has the usual
// value, so a test names only what it changes (`{.timeout = 150ms}`).
struct RegisterSetup
{
    // Each call's limit; none keeps the repository's own.
    std::optional<std::chrono::milliseconds> timeout;
    // Below the service's origin.
    QString baseSuffix;
    TokenProvider token = registerTestToken();
    OrgIdProvider orgId = registerTestOrgId();
    // Where the application clock starts.
    QDateTime now = registerTestNow();
};

// One register over a fake service: its client (`apiArgs` are the client's
// own parameters after the login's), the repository over it and the
// controller over that. A controller that takes a typing pause gets one that
// ends only when the test fires it.
template <typename Api, typename Repository, typename Controller>
struct RegisterOf
{
    template <typename... ApiArgs>
    explicit RegisterOf(const FakeService &service, const RegisterSetup &setup = {}, ApiArgs &&...apiArgs)
        : repository(repositoryOver(std::make_unique<Api>(service.baseUrl() + setup.baseSuffix, setup.token, setup.orgId,
                                                          std::forward<ApiArgs>(apiArgs)...),
                                    setup.timeout))
        , controller(controllerOver(repository, debounce))
    {
    }
    RegisterOf(const RegisterOf &) = delete;
    RegisterOf &operator=(const RegisterOf &) = delete;

    Repository repository;
    ManualDebounce *debounce = nullptr; // owned by the controller; none without a typing pause
    Controller controller;

private:
    static Repository repositoryOver(std::unique_ptr<Api> api, std::optional<std::chrono::milliseconds> timeout)
    {
        if (timeout)
            return Repository(std::move(api), *timeout);
        return Repository(std::move(api));
    }
    static Controller controllerOver(Repository &repository, ManualDebounce *&debounce)
    {
        if constexpr (std::is_constructible_v<Controller, Repository &, QObject *, std::unique_ptr<OneShotTimer>>) {
            debounce = new ManualDebounce;
            return Controller(repository, nullptr, std::unique_ptr<OneShotTimer>(debounce));
        } else {
            return Controller(repository);
        }
    }
};

// The fake service, the manual clock and one register over them: what most
// register tests start from (`using Fixture = RegisterFixture<…>`, or a
// fixture of the test's own that adds what its register needs besides).
template <typename Api, typename Repository, typename Controller>
struct RegisterFixture : RegisterServiceFixture, RegisterOf<Api, Repository, Controller>
{
    template <typename... ApiArgs>
    explicit RegisterFixture(const RegisterSetup &setup = {}, ApiArgs &&...apiArgs)
        : RegisterServiceFixture(setup.now)
        , RegisterOf<Api, Repository, Controller>(service, setup, std::forward<ApiArgs>(apiArgs)...)
    {
    }
};

// The titles a list model shows, in order.
inline QStringList displayNames(const QAbstractItemModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString();
    return out;
}

// The names of records as a list shows them (their display names), in order.
template <typename Record>
QStringList displayNames(const QList<Record> &records)
{
    QStringList out;
    for (const Record &record : records)
        out << record.displayName();
    return out;
}

} // namespace test_support
