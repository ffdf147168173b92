/*
 * Reads the user's rights from the profile endpoint and publishes them through changed. A load and
 * applyFromMe both raise m_generation, and a load stores its answer only if the number is still
 * its own. Without a usable access token the default rights are published and no request is made.
 */
#include "services/session/permissions_notifier.h"

#include "config/api_config.h"
#include "core/async/alive_guard.h"
#include "services/auth/auth_service.h"
#include "services/storage/storage_service.h"

#include <QPointer>

PermissionsNotifier::PermissionsNotifier(QString baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl.isEmpty() ? ApiConfig::baseUrl() : std::move(baseUrl))
{
}

QCoro::Task<void> PermissionsNotifier::load()
{
    const AliveGuard alive(this);
    // Two loads take, say, 1 and 2; the first then finds 2 in the member and drops its answer.
    const quint64 generation = ++m_generation;
    UserPermissions next = UserPermissions::defaultValue();
    bool failed = false;
    const TokenPair tokens = co_await StorageService::getTokens();
    if (!alive)
        co_return;
    if (tokens.accessToken && !tokens.accessToken->trimmed().isEmpty()) {
        try {
            const AuthService auth(m_baseUrl);
            const QJsonObject me = co_await auth.getMe(*tokens.accessToken, StorageService::getOrganizationId());
            next = UserPermissions::fromMe(me);
        } catch (...) {
            next = UserPermissions::failedLoad();
            failed = true;
        }
    }
    // A newer load or an applied profile wins over this answer.
    if (!alive || generation != m_generation)
        co_return;
    m_permissions = next;
    m_lastLoadFailed = failed;
    emit changed();
}

void PermissionsNotifier::applyFromMe(const QJsonObject &me)
{
    // Outdates a load still waiting for its answer.
    ++m_generation;
    m_permissions = UserPermissions::fromMe(me);
    m_lastLoadFailed = false;
    emit changed();
}
