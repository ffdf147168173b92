#pragma once

#include "features/modules/shared/registers/register_api_client.h"
#include "features/modules/shared/registers/register_api_table.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <functional>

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

    // Reads one page of the list with its whole query.
    using PageReader = std::function<QCoro::Task<QList<Record>>(url_rules::QueryItems query)>;

    // The whole list. A paged endpoint is read page after page until a short
    // page; any page that fails fails the whole list, so a caller never takes
    // a partial one.
    QCoro::Task<QList<Record>> list() { return listWith(PageReader()); }

    // As list(), each page read through `readPage` (none: straight from the
    // service), so a repository can put a deadline on every page.
    QCoro::Task<QList<Record>> listWith(PageReader readPage)
    {
        if (!readPage)
            readPage = [this](url_rules::QueryItems query) { return listPage(std::move(query)); };
        if (!m_table.paging) {
            QCoro::Task<QList<Record>> page = readPage(m_table.listQuery);
            co_return co_await std::move(page);
        }
        // A page is decoded on a worker, which the client may not outlive.
        const AliveGuard alive(lifetime());
        const RegisterPaging paging = *m_table.paging;
        const url_rules::QueryItems fixedQuery = m_table.listQuery;
        const int size = std::max(paging.pageSize, 1);
        QList<Record> all;
        for (int number = 1; paging.maxPages <= 0 || number <= paging.maxPages; ++number) {
            url_rules::QueryItems query = fixedQuery;
            query.append({paging.pageKey, QString::number(number)});
            query.append({paging.pageSizeKey, QString::number(size)});
            QCoro::Task<QList<Record>> reading = readPage(std::move(query));
            QList<Record> page = co_await std::move(reading);
            if (!alive)
                throw CancelledException();
            const qsizetype received = page.size();
            all.append(std::move(page));
            if (received < size)
                break;
        }
        co_return all;
    }

    QCoro::Task<Record> getById(qint64 id)
    {
        QCoro::Task<QByteArray> sending = callForBody("GET", m_table.pathOf(id), std::nullopt, m_table.detail.failure);
        const QByteArray reply = co_await std::move(sending);
        co_return readData<Record>(decodeRegisterReply<Record>(reply));
    }

    QCoro::Task<Record> create(QByteArray body)
    {
        QCoro::Task<QByteArray> sending = callForBody("POST", m_table.listPath, std::move(body), m_table.create.failure);
        const QByteArray reply = co_await std::move(sending);
        co_return readData<Record>(decodeRegisterReply<Record>(reply));
    }

    QCoro::Task<Record> update(qint64 id, QByteArray body)
    {
        QCoro::Task<QByteArray> sending = callForBody("PUT", m_table.pathOf(id), std::move(body), m_table.update.failure);
        const QByteArray reply = co_await std::move(sending);
        co_return readData<Record>(decodeRegisterReply<Record>(reply));
    }

    QCoro::Task<void> deactivate(qint64 id)
    {
        co_await call("DELETE", m_table.pathOf(id), std::nullopt, m_table.deactivate.failure, ReplyBody::ignored);
    }

    // As deactivate(id), for a bin that takes a query as well.
    QCoro::Task<void> deactivate(qint64 id, url_rules::QueryItems query)
    {
        co_await callForBody("DELETE", m_table.pathOf(id), std::nullopt, m_table.deactivate.failure, std::move(query));
    }

    // One list request with exactly this query, decoded off the GUI thread.
    QCoro::Task<QList<Record>> listPage(url_rules::QueryItems query)
    {
        QCoro::Task<QByteArray> sending =
            callForBody("GET", m_table.listPath, std::nullopt, m_table.list.failure, std::move(query));
        const QByteArray body = co_await std::move(sending);
        QCoro::Task<QList<Record>> decoding = decodeRegisterListOffThread<Record>(body);
        co_return co_await std::move(decoding);
    }

protected:
    QUrl registerUrl(const QString &path, const url_rules::QueryItems &query) const override
    {
        return m_table.pathRule == RegisterPathRule::underApiAuth ? urlUnderApiAuth(path, query) : urlPlain(path, query);
    }

private:
    RegisterApiTable m_table;
};
