#pragma once

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Loads of one kind keyed by text, for a cache that lives as long as its
// owner's Lifetime: a caller of a key that is loading joins that load; a new
// load of the key (a forced one) replaces the entry, while those who joined
// the older one still get its result. An entry leaves when its own load
// ends. `finish` runs after the load while the owner lives, with the value
// or with null after a failure; a load that ends after the owner has gone
// fails with CancelledException.
template<typename T>
class KeyedLoads
{
public:
    bool running(const QString &key) const
    {
        const auto it = m_entries.constFind(key);
        return it != m_entries.constEnd() && it->task.running();
    }

    std::optional<QCoro::Task<T>> join(const QString &key) const
    {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd())
            return std::nullopt;
        return it->task.joinRunning();
    }

    template<TaskFactory F>
    QCoro::Task<T> start(const QString &key, const Lifetime &lifetime, F &&load, std::function<void(const T *)> finish)
    {
        Entry entry{++m_last, {}};
        m_entries.insert(key, entry);
        return entry.task.run([&] {
            return guarded(this, AliveGuard(lifetime), key, entry.number, load(), std::move(finish));
        });
    }

private:
    struct Entry
    {
        quint64 number = 0;
        SharedTask<T> task;
    };

    void finished(const QString &key, quint64 number)
    {
        const auto it = m_entries.constFind(key);
        if (it != m_entries.constEnd() && it->number == number)
            m_entries.remove(key);
    }

    static QCoro::Task<T> guarded(KeyedLoads *self, AliveGuard alive, QString key, quint64 number, QCoro::Task<T> load,
                                  std::function<void(const T *)> finish)
    {
        std::optional<T> value;
        try {
            value = co_await std::move(load);
        } catch (...) {
            if (alive) {
                if (finish)
                    finish(nullptr);
                self->finished(key, number);
            }
            throw;
        }
        if (!alive)
            throw CancelledException();
        if (finish)
            finish(&*value);
        self->finished(key, number);
        co_return std::move(*value);
    }

    QHash<QString, Entry> m_entries;
    quint64 m_last = 0;
};
