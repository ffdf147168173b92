#pragma once

#include "core/async/alive_guard.h"
#include "features/registers/register_controller.h"
#include "features/registers/register_store.h"

// A register controller over a RegisterStore: loads through the repository
// (decoded and prepared for searching off the GUI thread), filters with the
// screen's search text, and writes followed by one forced reload.
// `Repository` is a RegisterRecordRepository of the register; `Related` the
// snapshot of other records its search texts read, if any.
template<typename Record, typename Repository, typename Related = NoRelatedRecords>
class RegisterStoreController : public RegisterController
{
public:
    using Store = RegisterStore<Record, Related>;

    // Every record of the last load, inactive ones included, in the service's order.
    const QList<Record> &items() const { return m_store.items(); }
    // Active records narrowed by the list screen's search text, sorted by name.
    QList<Record> activeFiltered() const { return m_store.filtered(search()); }
    // Active records, unfiltered: what pickers of other screens offer.
    QList<Record> activeItems() const { return m_store.active(); }
    const Store &store() const { return m_store; }

protected:
    RegisterStoreController(Repository &repository, RegisterRecordRules<Record, Related> rules, QObject *parent)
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
        QCoro::Task<bool> taking = record_search::loadOnWorker(m_store, std::move(loaded), alive);
        co_await std::move(taking);
    }

    // Other records the search texts come from changed: the records held are
    // folded again on a worker, then listeners are told.
    void setRelatedRecords(Related related)
    {
        m_store.setRelated(std::move(related));
        if (!m_refolding)
            startDetached(refoldThenNotify(), QStringLiteral("[RegisterStore]"));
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
    QCoro::Task<void> refoldThenNotify()
    {
        const AliveGuard alive(this);
        m_refolding = true;
        QCoro::Task<bool> refolding = record_search::refoldOnWorker(m_store, alive);
        const bool took = co_await std::move(refolding);
        if (!alive)
            co_return;
        m_refolding = false;
        if (took)
            emit changed();
    }

    Repository &m_repository;
    Store m_store;
    bool m_refolding = false;
};
