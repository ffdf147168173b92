#pragma once

#include "core/async/async.h"
#include "features/registers/register_api.h"

#include <chrono>
#include <memory>
#include <utility>

// Every register call runs under one time-out, counted from the call, with
// its own Spanish message; the request is aborted and a late answer ignored.
class RegisterRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{12000};

    explicit RegisterRepository(std::chrono::milliseconds timeout = defaultTimeout)
        : m_timeout(timeout)
    {
    }

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // For calls started from now on.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

protected:
    template<TaskFactory F>
    auto timed(F &&start, QString timeoutMessage) const
    {
        return withTimeout(std::forward<F>(start), m_timeout, std::move(timeoutMessage));
    }

private:
    std::chrono::milliseconds m_timeout;
};

// The repository of one register: the client's table calls, each under the
// time-out with the table's message. `Api` is the register's client.
template<typename Record, typename Api = RegisterApi<Record>>
class RegisterRecordRepository : public RegisterRepository
{
public:
    explicit RegisterRecordRepository(std::unique_ptr<Api> api, std::chrono::milliseconds timeout = defaultTimeout)
        : RegisterRepository(timeout)
        , m_api(std::move(api))
    {
    }

    // The whole list, each page under the time-out (an unpaged list is one page).
    QCoro::Task<QList<Record>> list() { return m_api->list(pageDeadline()); }
    QCoro::Task<Record> fetchById(qint64 id)
    {
        return timed([api = m_api.get(), id] { return api->getById(id); }, texts().detail.timeout);
    }
    QCoro::Task<Record> createBody(QByteArray body)
    {
        return timed([api = m_api.get(), body = std::move(body)] { return api->create(body); }, texts().create.timeout);
    }
    QCoro::Task<Record> updateBody(qint64 id, QByteArray body)
    {
        return timed([api = m_api.get(), id, body = std::move(body)] { return api->update(id, body); },
                     texts().update.timeout);
    }
    QCoro::Task<void> deactivate(qint64 id)
    {
        return timed([api = m_api.get(), id] { return api->deactivate(id); }, texts().deactivate.timeout);
    }

    Api &api() const { return *m_api; }

protected:
    // What each page of a list must answer within, with the list's time-out text.
    RegisterPageDeadline pageDeadline() const { return {timeout(), texts().list.timeout}; }

private:
    const RegisterApiTable &texts() const { return m_api->table(); }

    std::unique_ptr<Api> m_api;
};
