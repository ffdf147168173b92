#pragma once

#include "core/api/api_client.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class AbortScope;

// One per login: creates each module's API client, repository and controller
// the first time something looks it up, owns them, and disposes of them (last
// created first) when the login ends. Screens receive it at construction.
//
// It owns the login's abort scope: its objects are made, and their first
// actions run, with that scope current (an ApiClient nests its Lifetime in
// it), and disposal aborts it before any object goes, so every request they
// started ends with CancelledException while they all still exist.
class ModulesProviders : public QObject
{
    Q_OBJECT
public:
    // `baseUrl` defaults to the service's base URL.
    explicit ModulesProviders(QString baseUrl = {}, QObject *parent = nullptr);
    ~ModulesProviders() override;

    // Reads the stored tokens once; a failed read counts as no token.
    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }
    bool hasAccessToken() const { return m_hasAccessToken; }
    // "authed_" and a hash of the access token read at load, or "authed_null".
    const QString &scopeKey() const { return m_scopeKey; }

    const QString &baseUrl() const { return m_baseUrl; }
    // Aborted when this login's objects are disposed of.
    const std::shared_ptr<AbortScope> &abortScope() const { return m_abortScope; }
    // Read the stores at every call, so requests use the token in force then.
    static TokenProvider getToken();
    static OrgIdProvider getOrgId();

    template<typename T>
    using Factory = std::function<std::unique_ptr<T>(ModulesProviders &)>;
    template<typename T>
    using StartAction = std::function<void(T &)>;

    // Registers how T is made and, optionally, the action queued right after it
    // is made while an access token is stored (a controller's first load).
    template<typename T>
    void provide(Factory<T> create, StartAction<T> start = {})
    {
        Slot slot;
        slot.create = [create = std::move(create)](ModulesProviders &p) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(create(p));
        };
        if (start)
            slot.start = [start = std::move(start)](void *object) { start(*static_cast<T *>(object)); };
        m_slots.insert_or_assign(std::type_index(typeid(T)), std::move(slot));
    }

    // The one object of type T, made on first lookup.
    template<typename T>
    T &get()
    {
        return *static_cast<T *>(obtain(std::type_index(typeid(T))));
    }

    // The object if it was made already, else null; makes nothing.
    template<typename T>
    T *existing() const
    {
        const auto it = m_slots.find(std::type_index(typeid(T)));
        return it == m_slots.end() ? nullptr : static_cast<T *>(it->second.object.get());
    }

    template<typename T>
    bool isProvided() const
    {
        return m_slots.count(std::type_index(typeid(T))) > 0;
    }

    // Types in the order their objects were made.
    const std::vector<std::type_index> &creationOrder() const { return m_creationOrder; }

signals:
    void loadedChanged();

private:
    struct Slot
    {
        std::function<std::shared_ptr<void>(ModulesProviders &)> create;
        std::function<void(void *)> start;
        std::shared_ptr<void> object;
        bool creating = false;
    };

    void *obtain(std::type_index type);

    QString m_baseUrl;
    std::shared_ptr<AbortScope> m_abortScope;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_hasAccessToken = false;
    QString m_scopeKey;
    std::unordered_map<std::type_index, Slot> m_slots;
    std::vector<std::type_index> m_creationOrder;
};
