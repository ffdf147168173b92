#include "features/modules/clientes/controllers/clientes_controller.h"

#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/shared/text_normalizers.h"

#include <QPointer>

#include <algorithm>

ClientesController::ClientesController(ClientesRepository &repository, QObject *parent)
    : RegisterController(parent)
    , m_repository(repository)
{
}

QCoro::Task<void> ClientesController::loadItems()
{
    const AliveGuard alive(this);
    QList<Cliente> loaded = co_await m_repository.list();
    if (alive)
        m_items = std::move(loaded);
}

QList<Cliente> ClientesController::filterActive(const QList<Cliente> &items, const QString &search)
{
    const QString needle = TextNormalizers::foldKey(search);
    struct Keyed
    {
        QString key;
        const Cliente *cliente;
    };
    std::vector<Keyed> kept;
    for (const Cliente &c : items) {
        if (!c.esActivo)
            continue;
        const QString name = TextNormalizers::foldKey(c.displayName());
        if (!needle.isEmpty() && !name.contains(needle) && !TextNormalizers::foldKey(c.rucCliente).contains(needle)
            && !TextNormalizers::foldKey(c.email).contains(needle))
            continue;
        kept.push_back({name, &c});
    }
    // Code-unit order of the folded names.
    std::sort(kept.begin(), kept.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    QList<Cliente> out;
    out.reserve(qsizetype(kept.size()));
    for (const Keyed &k : kept)
        out.append(*k.cliente);
    return out;
}

QList<Cliente> ClientesController::activeFiltered() const
{
    return filterActive(m_items, search());
}

QList<Cliente> ClientesController::activeItems() const
{
    return filterActive(m_items, QString());
}

ClienteInput ClientesController::normalized(ClienteInput input)
{
    const std::optional<QString> digits = TextNormalizers::normDigits(input.ruc);
    if (!digits)
        throw AppException(QStringLiteral("El RUC del cliente es obligatorio."));
    input.ruc = *digits;
    input.razonSocial = TextNormalizers::normTextUpper(input.razonSocial);
    input.nombreComercial = TextNormalizers::normTextUpper(input.nombreComercial);
    input.direccion = TextNormalizers::normTextUpper(input.direccion);
    input.telefono = TextNormalizers::normPhone(input.telefono);
    input.email = TextNormalizers::normEmail(input.email);
    return input;
}

void ClientesController::reloadInBackground()
{
    // Its failure is only recorded in error().
    startDetached(refresh(true), QStringLiteral("[ClientesController]"));
}

QCoro::Task<Cliente> ClientesController::createCliente(ClienteInput input)
{
    const AliveGuard alive(this);
    const ClienteInput clean = normalized(std::move(input));
    Cliente saved = co_await m_repository.create(clean);
    if (alive)
        reloadInBackground();
    co_return saved;
}

QCoro::Task<Cliente> ClientesController::updateCliente(qint64 id, ClienteInput input)
{
    const AliveGuard alive(this);
    const ClienteInput clean = normalized(std::move(input));
    Cliente saved = co_await m_repository.update(id, clean);
    if (alive)
        reloadInBackground();
    co_return saved;
}

QCoro::Task<void> ClientesController::deactivateCliente(qint64 id)
{
    const AliveGuard alive(this);
    co_await m_repository.deactivate(id);
    if (!alive)
        co_return;
    QCoro::Task<void> reload = refresh(true);
    co_await std::move(reload);
}

QCoro::Task<std::optional<RucLookupResult>> ClientesController::lookupRuc(const QString &ruc)
{
    QPointer<ClientesController> self(this);
    RucLookupGate<RucLookupResult>::Fetch fetch = [repository = &m_repository](QString digits) {
        return repository->lookupByRuc(std::move(digits));
    };
    std::function<void()> notify = [self] {
        if (self)
            emit self->changed();
    };
    return m_ruc.lookup(ruc, std::move(fetch), std::move(notify));
}

QCoro::Task<std::optional<Cliente>> ClientesController::fetchClienteByIdSilently(qint64 id)
{
    try {
        QCoro::Task<Cliente> fetch = m_repository.fetchById(id);
        co_return co_await std::move(fetch);
    } catch (...) {
        co_return std::nullopt;
    }
}
