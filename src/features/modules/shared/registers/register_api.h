#pragma once

#include "features/modules/shared/registers/register_api_client.h"
#include "features/modules/shared/registers/register_api_table.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>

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
            out.items = RegisterApiClient::readItems<Record>(decodeJson(body));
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

    QCoro::Task<QList<Record>> list()
    {
        const QByteArray body = co_await callForBody("GET", m_table.listPath, std::nullopt, m_table.list.failure);
        QCoro::Task<QList<Record>> decoding = decodeRegisterListOffThread<Record>(body);
        co_return co_await std::move(decoding);
    }

    QCoro::Task<Record> getById(qint64 id)
    {
        const QJsonValue reply = co_await call("GET", m_table.pathOf(id), std::nullopt, m_table.detail.failure);
        co_return readData<Record>(reply);
    }

    QCoro::Task<Record> create(QByteArray body)
    {
        const QJsonValue reply = co_await call("POST", m_table.listPath, std::move(body), m_table.create.failure);
        co_return readData<Record>(reply);
    }

    QCoro::Task<Record> update(qint64 id, QByteArray body)
    {
        const QJsonValue reply = co_await call("PUT", m_table.pathOf(id), std::move(body), m_table.update.failure);
        co_return readData<Record>(reply);
    }

    QCoro::Task<void> deactivate(qint64 id)
    {
        co_await call("DELETE", m_table.pathOf(id), std::nullopt, m_table.deactivate.failure, ReplyBody::ignored);
    }

protected:
    QUrl registerUrl(const QString &path) const override
    {
        return m_table.pathRule == RegisterPathRule::underApiAuth ? urlUnderApiAuth(path) : urlPlain(path);
    }

private:
    RegisterApiTable m_table;
};
