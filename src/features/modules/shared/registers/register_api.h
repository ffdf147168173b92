#pragma once

#include "features/modules/shared/registers/register_api_client.h"
#include "features/modules/shared/registers/register_api_table.h"

#include "core/async/abort_scope.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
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

// A list reply decoded on a worker thread, so a long list never stops the
// window painting. `Record::fromJson` must be a pure function of its object.
template<typename Record>
QCoro::Task<QList<Record>> decodeRegisterListOffThread(QByteArray body)
{
    struct Decoded
    {
        QList<Record> items;
        std::exception_ptr error;
    };
    QFuture<Decoded> decoding = QtConcurrent::run([body = std::move(body)] {
        Decoded out;
        try {
            out.items = RegisterApiClient::readItems<Record>(decodeRegisterReply<Record>(body));
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Decoded decoded = co_await decoding;
    if (decoded.error)
        std::rethrow_exception(decoded.error);
    co_return std::move(decoded.items);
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

    // The whole list. A paged endpoint is read page after page until a short
    // page; any page that fails fails the whole list, so a caller never takes
    // a partial one. With `perPage`, each page has that limit of its own.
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
        if (!m_table.paging) {
            QCoro::Task<QList<Record>> whole = listPage(std::move(fixedQuery));
            co_return co_await std::move(whole);
        }
        // A page is decoded on a worker, which the client may not outlive.
        const AliveGuard alive(lifetime());
        // Later pages start after a suspension: they go out under the scope
        // the list was asked under, so its deadline or owner still reaches them.
        const std::shared_ptr<AbortScope> callerScope = AbortScope::current();
        const RegisterPaging paging = *m_table.paging;
        const int size = std::max(paging.pageSize, 1);
        QList<Record> all;
        for (int number = 1; paging.maxPages <= 0 || number <= paging.maxPages; ++number) {
            std::optional<QCoro::Task<QList<Record>>> reading;
            {
                AbortScope::Push push(callerScope);
                if (perPage) {
                    auto start = [this, fixedQuery, number, size] { return pageOf(fixedQuery, number, size); };
                    reading.emplace(withTimeout(start, perPage->limit, perPage->message));
                } else {
                    reading.emplace(pageOf(fixedQuery, number, size));
                }
            }
            QList<Record> rows = co_await std::move(*reading);
            if (!alive)
                throw CancelledException();
            const qsizetype received = rows.size();
            all.append(std::move(rows));
            if (received < size)
                break;
        }
        co_return all;
    }

    // One page of a paged endpoint (page numbers from 1), as the service gives it.
    QCoro::Task<QList<Record>> page(int number, int size) { return pageOf(m_table.listQuery, number, size); }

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

    // A page of a paged list up to this size is decoded on the calling thread.
    static constexpr qsizetype inlineDecodeLimit = 64 * 1024;

    // One list request with the given query, decoded off the GUI thread
    // (with `smallInline`, unless its reply is small).
    QCoro::Task<QList<Record>> listPage(url_rules::QueryItems query, bool smallInline = false)
    {
        QCoro::Task<QByteArray> sending = callForBody("GET", m_table.listPath, std::nullopt, m_table.list.failure,
                                                      std::move(query), exchangeOptions(m_table.list));
        const QByteArray body = co_await std::move(sending);
        // A small page decodes in well under a frame: the hop to a worker and
        // back would cost more than it spares.
        if (smallInline && body.size() <= inlineDecodeLimit) {
            QList<Record> page = readItems<Record>(decodeRegisterReply<Record>(body));
            co_return page;
        }
        QCoro::Task<QList<Record>> decoding = decodeRegisterListOffThread<Record>(body);
        co_return co_await std::move(decoding);
    }

private:
    // One page of a paged list: the query, then the paging keys.
    QCoro::Task<QList<Record>> pageOf(url_rules::QueryItems query, int number, int size)
    {
        if (m_table.paging) {
            query.append({m_table.paging->pageKey, QString::number(number)});
            query.append({m_table.paging->pageSizeKey, QString::number(size)});
        }
        QCoro::Task<QList<Record>> reading = listPage(std::move(query), true);
        co_return co_await std::move(reading);
    }

    RegisterApiTable m_table;
};
