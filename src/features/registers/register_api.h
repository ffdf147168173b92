#pragma once

#include "core/api/paged_list.h"
#include "core/api/register_api_client.h"
#include "features/registers/register_api_table.h"

#include "core/async/abort_scope.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/worker.h"
#include "core/errors/app_exception.h"


#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A register reply's JSON. A record type that must look at the reply's raw
// text (Qt reads 12.0 as 12) gives `static void checkReplyText(const QByteArray &)`,
// which throws on a reply it refuses.
template<typename Record>
QJsonValue decodeRegisterReply(const QByteArray &body)
{
    QJsonValue decoded = decodeJson(body);
    if constexpr (requires { Record::checkReplyText(body); })
        Record::checkReplyText(body);
    return decoded;
}

// A list reply's records, and its `total` when it gives one.
template<typename Record>
ListPage<Record> readRegisterPage(const QByteArray &body)
{
    const QJsonValue reply = decodeRegisterReply<Record>(body);
    ListPage<Record> page;
    page.items = RegisterApiClient::readItems<Record>(reply);
    page.total = RegisterApiClient::readTotal(reply);
    return page;
}

// A list reply decoded on a worker thread, so a long list never stops the
// window painting. `Record::fromJson` must be a pure function of its object.
template<typename Record>
QCoro::Task<ListPage<Record>> decodeRegisterPageOffThread(QByteArray body)
{
    return worker::run([body = std::move(body)] { return readRegisterPage<Record>(body); });
}

// The client of one register, every call made from its table: list (decoded
// off the GUI thread), one record, create, update and deactivate. Subclasses
// add the register's own bodies and endpoints.
template<typename Record>
class RegisterApi : public RegisterApiClient
{
public:
    RegisterApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, RegisterApiTable table)
        : RegisterApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
        , m_table(std::move(table))
    {
    }

    const RegisterApiTable &table() const { return m_table; }

    // The whole list. A paged endpoint is read to its end by readEveryPage
    // (its stop rules, up to pagesInFlight pages at once); any page that
    // fails fails the whole list, so a caller never takes a partial one.
    // With `perPage`, each request has that limit of its own.
    QCoro::Task<QList<Record>> list(std::optional<RegisterPageDeadline> perPage = std::nullopt)
    {
        return listWith({}, std::move(perPage));
    }

    // As list(), with more query items after the table's own and before the
    // paging keys (a list narrowed to one customer, …).
    QCoro::Task<QList<Record>> listWith(url_rules::QueryItems extraQuery,
                                        std::optional<RegisterPageDeadline> perPage = std::nullopt)
    {
        url_rules::QueryItems fixedQuery = m_table.listQuery;
        fixedQuery.append(extraQuery);
        std::function<QCoro::Task<ListPage<Record>>(int)> readPage = pageReader(std::move(fixedQuery), std::move(perPage));
        if (!m_table.paging) {
            QCoro::Task<ListPage<Record>> whole = readPage(1);
            ListPage<Record> page = co_await std::move(whole);
            co_return std::move(page.items);
        }
        QCoro::Task<ListPage<Record>> reading = readEveryPage<Record>(std::move(readPage), pagingPlan(), AliveGuard(lifetime()));
        ListPage<Record> whole = co_await std::move(reading);
        co_return std::move(whole.items);
    }

    // One page of a paged endpoint (page numbers from 1), as the service gives it.
    QCoro::Task<QList<Record>> page(int number, int size)
    {
        url_rules::QueryItems query = m_table.listQuery;
        if (m_table.paging) {
            query.append({m_table.paging->pageKey, QString::number(number)});
            query.append({m_table.paging->pageSizeKey, QString::number(size)});
        }
        return listPage(std::move(query), true);
    }

    QCoro::Task<Record> getById(qint64 id)
    {
        QCoro::Task<QByteArray> sending = callForBody("GET", m_table.pathOf(id), std::nullopt, m_table.detail.failure, {},
                                                      exchangeOptions(m_table.detail));
        const QByteArray reply = co_await std::move(sending);
        co_return readData<Record>(decodeRegisterReply<Record>(reply));
    }

    QCoro::Task<Record> create(QByteArray body)
    {
        QCoro::Task<QByteArray> sending = callForBody("POST", m_table.listPath, std::move(body), m_table.create.failure, {},
                                                      exchangeOptions(m_table.create));
        const QByteArray reply = co_await std::move(sending);
        co_return readData<Record>(decodeRegisterReply<Record>(reply));
    }

    QCoro::Task<Record> update(qint64 id, QByteArray body)
    {
        QCoro::Task<QByteArray> sending = callForBody("PUT", m_table.pathOf(id), std::move(body), m_table.update.failure, {},
                                                      exchangeOptions(m_table.update));
        const QByteArray reply = co_await std::move(sending);
        co_return readData<Record>(decodeRegisterReply<Record>(reply));
    }

    QCoro::Task<void> deactivate(qint64 id)
    {
        QCoro::Task<QJsonValue> sending = call("DELETE", m_table.pathOf(id), std::nullopt, m_table.deactivate.failure,
                                               ReplyBody::ignored, exchangeOptions(m_table.deactivate));
        co_await std::move(sending);
    }

    // As deactivate(id), for a bin that takes a query as well.
    QCoro::Task<void> deactivate(qint64 id, url_rules::QueryItems query)
    {
        co_await callForBody("DELETE", m_table.pathOf(id), std::nullopt, m_table.deactivate.failure, std::move(query));
    }

protected:
    // The deadline of one exchange of an operation: the table's, worded as the
    // operation's time-out; none keeps the client's default.
    std::optional<CallOptions> exchangeOptions(const RegisterOperationTexts &texts) const
    {
        if (!m_table.exchangeDeadline)
            return std::nullopt;
        CallOptions options;
        options.deadline = *m_table.exchangeDeadline;
        options.timeoutMessage = texts.timeout;
        return options;
    }

    QUrl registerUrl(const QString &path, const url_rules::QueryItems &query) const override
    {
        return m_table.pathRule == RegisterPathRule::underApiAuth ? urlUnderApiAuth(path, query) : urlPlain(path, query);
    }


    // One list request with the given query, decoded off the GUI thread
    // (with `smallInline`, unless its reply is small).
    QCoro::Task<QList<Record>> listPage(url_rules::QueryItems query, bool smallInline = false)
    {
        QCoro::Task<ListPage<Record>> reading = readListReply(std::move(query), smallInline);
        ListPage<Record> page = co_await std::move(reading);
        co_return std::move(page.items);
    }

private:
    QCoro::Task<ListPage<Record>> readListReply(url_rules::QueryItems query, bool smallInline)
    {
        QCoro::Task<QByteArray> sending = callForBody("GET", m_table.listPath, std::nullopt, m_table.list.failure,
                                                      std::move(query), exchangeOptions(m_table.list));
        const QByteArray body = co_await std::move(sending);
        // A small page decodes in well under a frame: the hop to a worker and
        // back would cost more than it spares.
        if (smallInline && body.size() <= worker::kInlineDecodeLimit) {
            ListPage<Record> page = readRegisterPage<Record>(body);
            co_return page;
        }
        QCoro::Task<ListPage<Record>> decoding = decodeRegisterPageOffThread<Record>(body);
        co_return co_await std::move(decoding);
    }

    // Page `number` of the list (the only request of an unpaged one): the
    // query, then the paging keys, under `perPage` when given. Called only
    // while the client lives (readEveryPage asks its guard first).
    std::function<QCoro::Task<ListPage<Record>>(int)> pageReader(url_rules::QueryItems query,
                                                                 std::optional<RegisterPageDeadline> perPage)
    {
        return [this, query = std::move(query), perPage = std::move(perPage)](int number) {
            url_rules::QueryItems paged = query;
            if (m_table.paging) {
                paged.append({m_table.paging->pageKey, QString::number(number)});
                paged.append({m_table.paging->pageSizeKey, QString::number(pageSize())});
            }
            // Only a paged list's pages are small enough to decode in place.
            const bool smallInline = m_table.paging.has_value();
            if (!perPage)
                return readListReply(std::move(paged), smallInline);
            auto start = [this, &paged, smallInline] { return readListReply(std::move(paged), smallInline); };
            return withTimeout(start, perPage->limit, perPage->message);
        };
    }

    int pageSize() const { return m_table.paging ? std::max(m_table.paging->pageSize, 1) : 1; }

    PagedListPlan<Record> pagingPlan() const
    {
        PagedListPlan<Record> plan;
        plan.pageSize = pageSize();
        plan.ceiling = m_table.paging ? m_table.paging->recordCeiling : pagedListCeiling;
        plan.logName = m_table.listPath;
        plan.failureText = m_table.list.failure;
        return plan;
    }

    RegisterApiTable m_table;
};
