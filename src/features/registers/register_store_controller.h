#pragma once

#include "core/async/alive_guard.h"
#include "features/registers/register_controller.h"
#include "features/registers/register_store.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

// A register controller over a RegisterStore: loads through the repository
// (decoded and prepared for searching off the GUI thread), filters with the
// screen's search text, and writes followed by one forced reload.
// `Repository` is a RegisterRecordRepository of the register.
template<typename Record, typename Repository>
class RegisterStoreController : public RegisterController
{
public:
    using Store = RegisterStore<Record>;

    // Every record of the last load, inactive ones included, in the service's order.
    const QList<Record> &items() const { return m_store.items(); }
    // Active records narrowed by the list screen's search text, sorted by name.
    QList<Record> activeFiltered() const { return m_store.filtered(search()); }
    // Active records, unfiltered: what pickers of other screens offer.
    QList<Record> activeItems() const { return m_store.active(); }
    const Store &store() const { return m_store; }

protected:
    RegisterStoreController(Repository &repository, RegisterRecordRules<Record> rules, QObject *parent)
        : RegisterController(parent)
        , m_repository(repository)
        , m_store(std::move(rules))
    {
    }

    Repository &repository() const { return m_repository; }

    // Takes records that did not come from a load (a merge, a list patched
    // after a write before the reload comes), prepared on the GUI thread.
    void replaceItems(QList<Record> items) { m_store.setItems(std::move(items)); }

    QCoro::Task<void> loadItems() override
    {
        const AliveGuard alive(this);
        QList<Record> loaded = co_await m_repository.list();
        if (!alive)
            co_return;
        QFuture<typename Store::Prepared> preparing = QtConcurrent::run(
            [loaded = std::move(loaded), rules = m_store.rules(), previous = m_store.data()]() mutable {
                return Store::prepare(std::move(loaded), rules, previous);
            });
        typename Store::Prepared prepared = co_await preparing;
        if (!alive)
            co_return;
        m_store.adopt(std::move(prepared));
    }

    // The repository's create or update with a ready body; one forced reload
    // follows, not awaited. The list is never patched locally.
    QCoro::Task<Record> createRecord(QByteArray body)
    {
        const AliveGuard alive(this);
        Record saved = co_await m_repository.createBody(std::move(body));
        if (alive)
            reloadAfterWrite();
        co_return saved;
    }

    QCoro::Task<Record> updateRecord(qint64 id, QByteArray body)
    {
        const AliveGuard alive(this);
        Record saved = co_await m_repository.updateBody(id, std::move(body));
        if (alive)
            reloadAfterWrite();
        co_return saved;
    }

    // Completes after the bin and a forced reload; a refusal reaches the caller
    // and reloads nothing.
    QCoro::Task<void> deactivateRecord(qint64 id) { return deactivateRecordWith(m_repository.deactivate(id)); }

    // As deactivateRecord, for a register whose bin call takes more than the
    // id: `binning` is that call, already started.
    QCoro::Task<void> deactivateRecordWith(QCoro::Task<void> binning)
    {
        const AliveGuard alive(this);
        co_await std::move(binning);
        if (!alive)
            co_return;
        noteWrite();
        QCoro::Task<void> reload = refresh(true);
        co_await std::move(reload);
    }

    // None on any failure; changes nothing.
    QCoro::Task<std::optional<Record>> fetchSilently(qint64 id)
    {
        std::optional<Record> found;
        try {
            QCoro::Task<Record> fetch = m_repository.fetchById(id);
            found = co_await std::move(fetch);
        } catch (...) {
            found.reset();
        }
        co_return found;
    }

private:
    Repository &m_repository;
    Store m_store;
};
