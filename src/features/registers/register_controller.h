#pragma once

#include "core/async/async.h"
#include "core/time/clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// What every register controller shares: the list load with its loading mark,
// error text and 500 ms throttle, and the list screen's search text. A
// subclass loads its own records in loadItems().
class RegisterController : public QObject
{
    Q_OBJECT
public:
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);

    // Shares a load that is running, unless it is forced and a write of this
    // controller finished after that load began: then it waits for one more
    // load after it, so what it hands back is never older than the write. All
    // forced refreshes asked meanwhile share that one follow-up. Unforced, a
    // refresh within the minimum interval of the last start changes nothing.
    // Never fails.
    QCoro::Task<void> refresh(bool force = false);

    std::chrono::milliseconds minRefreshInterval() const { return m_minInterval; }
    void setMinRefreshInterval(std::chrono::milliseconds interval) { m_minInterval = interval; }

signals:
    void changed();

protected:
    explicit RegisterController(QObject *parent = nullptr);

    // Replaces the records with the repository's list; throws on failure,
    // leaving the records as they were.
    virtual QCoro::Task<void> loadItems() = 0;
    // The error() text of a failed load: by default the failure's text form.
    virtual QString loadFailureText(const std::exception_ptr &error) const { return describeException(error); }

    // A write reached the service: loads running now are older than it.
    void noteWrite() { ++m_writes; }
    // After a create or update: one forced reload, not awaited (its failure
    // is only recorded in error()).
    void reloadAfterWrite();

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> reloadAfterRunning(AsyncResult<void> done);

    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_search;
    std::optional<QDateTime> m_lastStart;
    std::chrono::milliseconds m_minInterval{500};
    SharedTask<void> m_inFlight;
    // Writes finished so far, and how many had finished when the running load began.
    quint64 m_writes = 0;
    quint64 m_writesAtLoadStart = 0;
    // The extra load that forced refreshes asked during a stale running one wait for.
    std::optional<AsyncResult<void>> m_followUp;
};
