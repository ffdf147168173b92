#include "services/storage/secure_store.h"

#include "core/errors/app_exception.h"

#include <QScopedPointer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

using JobPtr = std::unique_ptr<QKeychain::Job, QScopedPointerDeleteLater>;

// Starts a job and waits for its answer. The signal is connected before
// start() since a backend may answer from inside it; the job is deleted later
// by its owner, never inside its own signal.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

[[noreturn]] void throwJobError(const QKeychain::Job &job)
{
    throw AppException(QStringLiteral("keychain error %1: %2").arg(int(job.error())).arg(job.errorString()));
}

class KeychainSecureStore final : public SecureStoreBackend
{
public:
    explicit KeychainSecureStore(QString service) : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        JobPtr job(new QKeychain::ReadPasswordJob(m_service));
        auto *readJob = static_cast<QKeychain::ReadPasswordJob *>(job.get());
        readJob->setKey(key);
        co_await runJob(readJob);
        if (readJob->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (readJob->error() != QKeychain::NoError)
            throwJobError(*readJob);
        co_return readJob->textData();
    }

    QCoro::Task<void> write(const QString &key, const QString &value) override
    {
        JobPtr job(new QKeychain::WritePasswordJob(m_service));
        auto *writeJob = static_cast<QKeychain::WritePasswordJob *>(job.get());
        writeJob->setKey(key);
        writeJob->setTextData(value);
        co_await runJob(writeJob);
        if (writeJob->error() != QKeychain::NoError)
            throwJobError(*writeJob);
    }

    QCoro::Task<void> remove(const QString &key) override
    {
        JobPtr job(new QKeychain::DeletePasswordJob(m_service));
        job->setKey(key);
        co_await runJob(job.get());
        // A key that is already gone is what a deletion wants.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            throwJobError(*job);
    }

private:
    QString m_service;
};

} // namespace

std::shared_ptr<SecureStoreBackend> makeKeychainSecureStore(const QString &service)
{
    return std::make_shared<KeychainSecureStore>(service);
}
