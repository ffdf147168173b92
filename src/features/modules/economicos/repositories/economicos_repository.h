#pragma once

#include "features/modules/economicos/api/economicos_api.h"
#include "features/registers/register_repository.h"

#include <QHash>

#include <memory>

// The catalogue's calls under their time-outs, and the per-context lists that
// every selector of a context shares: one request per context, kept until a
// write of this repository succeeds.
class EconomicosRepository : public RegisterRecordRepository<Economico, EconomicosApi>
{
public:
    static constexpr std::chrono::milliseconds defaultContextoTimeout{30000};

    explicit EconomicosRepository(std::unique_ptr<EconomicosApi> api,
                                  std::chrono::milliseconds timeout = defaultTimeout,
                                  std::chrono::milliseconds contextoTimeout = defaultContextoTimeout);

    // The whole catalogue, each page under the time-out.
    using RegisterRecordRepository::list;
    // One page.
    QCoro::Task<QList<Economico>> list(bool includeInactive, int page, int pageSize,
                                       std::optional<QString> search = std::nullopt);
    QCoro::Task<Economico> getById(qint64 id) { return fetchById(id); }
    // The writes empty the per-context lists once they succeed.
    QCoro::Task<Economico> create(EconomicoInput input);
    QCoro::Task<Economico> update(qint64 idEconomico, EconomicoInput input);
    QCoro::Task<void> setActive(qint64 id);

    // From the list kept for the context, else the running request for it,
    // else a new one. A failure (its time-out included, passed on as it is)
    // is never kept.
    QCoro::Task<QList<EconomicoItem>> getByContexto(QString origen, std::optional<QString> subtipo = std::nullopt);

    // "operativo|servicio": both parts trimmed and lower-cased.
    static QString contextoCacheKey(const QString &origen, const std::optional<QString> &subtipo);

    void setContextoTimeout(std::chrono::milliseconds timeout) { m_contexto->timeout = timeout; }

private:
    // Shared with running queries, so one that ends after the repository has
    // gone writes nothing that is gone.
    struct Contexto
    {
        QHash<QString, QList<EconomicoItem>> cache;
        // An entry is in flight while its task runs.
        QHash<QString, SharedTask<QList<EconomicoItem>>> inFlight;
        std::chrono::milliseconds timeout{defaultContextoTimeout};
    };

    // The write, then the per-context lists emptied once it succeeded.
    static QCoro::Task<Economico> emptyingAfter(QCoro::Task<Economico> write, std::shared_ptr<Contexto> state);
    static QCoro::Task<void> emptyingAfter(QCoro::Task<void> write, std::shared_ptr<Contexto> state);
    static QCoro::Task<QList<EconomicoItem>> fetchByContexto(std::shared_ptr<Contexto> state, EconomicosApi *api,
                                                             QString key, QString origen,
                                                             std::optional<QString> subtipo);

    std::shared_ptr<Contexto> m_contexto = std::make_shared<Contexto>();
};
