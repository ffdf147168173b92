#pragma once

#include <QString>
#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

// The platform's credential vault, reached one job at a time. Implementations
// may fail or never answer; StorageService bounds and serialises every call.
class SecureStoreBackend
{
public:
    virtual ~SecureStoreBackend() = default;
    // None when the key is missing.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<void> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<void> remove(const QString &key) = 0;
};

// QtKeychain (Secret Service, Windows Credential Manager, macOS Keychain),
// never with its insecure plain-file fallback. When no vault answers, every
// call fails and the tokens of the run stay in memory only.
std::shared_ptr<SecureStoreBackend> makeKeychainSecureStore(const QString &service);
