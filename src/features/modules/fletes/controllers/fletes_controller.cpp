#include "features/modules/fletes/controllers/fletes_controller.h"

#include "core/async/alive_guard.h"
#include "features/general/text_normalizers.h"

namespace {

bool isCurrency(const QString &code)
{
    return code == QLatin1String("PEN") || code == QLatin1String("USD");
}

const QString kMontoInvalido = QStringLiteral("El monto base debe ser mayor a cero.");

} // namespace

FleteClienteTexts::FleteClienteTexts(const QHash<qint64, QString> &textById)
{
    static quint64 counter = 0;
    m_version = ++counter;
    m_folded.reserve(textById.size());
    for (auto it = textById.cbegin(); it != textById.cend(); ++it)
        m_folded.insert(it.key(), TextNormalizers::foldKey(it.value()));
}

RegisterRecordRules<Flete> FletesController::rules()
{
    return {[](const Flete &f) { return f.idFlete; }, [](const Flete &f) { return f.esActivo; },
            [](const Flete &f) { return f.displayName(); },
            [](const Flete &f) { return QStringList{f.tipoTarifaSearchText(), f.routeSearchText()}; }};
}

FletesController::FletesController(FletesRepository &repository, QObject *parent)
    : RegisterStoreController(repository, rules(), parent)
{
}

const QList<QString> &FletesController::foldedClienteDisplays() const
{
    if (!m_displaysValid || m_displaysGeneration != store().generation()) {
        m_foldedDisplays.clear();
        m_foldedDisplays.reserve(items().size());
        for (const Flete &f : items())
            m_foldedDisplays.append(TextNormalizers::foldKey(f.clienteDisplay()));
        m_displaysGeneration = store().generation();
        m_displaysValid = true;
    }
    return m_foldedDisplays;
}

const QList<int> &FletesController::filterActiveIndices(const FleteClienteTexts *clienteTexts) const
{
    const QString needle = TextNormalizers::foldKey(search());
    const RegisterStore<Flete>::Prepared &data = store().data();
    if (needle.isEmpty())
        return data.order;
    const quint64 textsVersion = clienteTexts ? clienteTexts->version() : 0;
    if (m_filter.valid && m_filter.generation == store().generation() && m_filter.needle == needle
        && m_filter.texts == clienteTexts && m_filter.textsVersion == textsVersion)
        return m_filter.indices;
    // What matches a longer text matched every text inside it.
    const bool narrows = m_filter.valid && m_filter.generation == store().generation() && m_filter.texts == clienteTexts
        && m_filter.textsVersion == textsVersion && needle.contains(m_filter.needle);
    const QList<int> pool = narrows ? m_filter.indices : data.order;
    const QList<QString> &displays = foldedClienteDisplays();
    QList<int> kept;
    for (int i : pool) {
        if (data.haystacks.at(i).contains(needle)) {
            kept.append(i);
            continue;
        }
        const Flete &f = data.items.at(i);
        const bool byMap = clienteTexts && f.idCliente;
        const QString customer = byMap ? clienteTexts->folded(*f.idCliente) : displays.at(i);
        if (customer.contains(needle))
            kept.append(i);
    }
    m_filter = {store().generation(), needle, clienteTexts, textsVersion, true, std::move(kept)};
    return m_filter.indices;
}

QList<Flete> FletesController::filterActive(const std::optional<QHash<qint64, QString>> &clientePorId) const
{
    if (!clientePorId)
        return store().recordsAt(filterActiveIndices(nullptr));
    const FleteClienteTexts texts(*clientePorId);
    // A local set of texts: computed afresh, not kept in the cache.
    QList<int> indices = filterActiveIndices(&texts);
    m_filter.valid = false;
    return store().recordsAt(indices);
}

std::optional<Flete> FletesController::findById(qint64 idFlete) const
{
    for (const Flete &f : items())
        if (f.idFlete == idFlete)
            return f;
    return std::nullopt;
}

void FletesController::mergeIntoCache(const QList<Flete> &fletes)
{
    if (fletes.isEmpty())
        return;
    QList<Flete> merged = items();
    QHash<qint64, qsizetype> at;
    at.reserve(merged.size() + fletes.size());
    // Of two loaded rates with one id only the last is kept, where the first stood.
    QList<Flete> unique;
    unique.reserve(merged.size() + fletes.size());
    const auto put = [&unique, &at](const Flete &f) {
        const auto found = at.constFind(f.idFlete);
        if (found != at.cend()) {
            unique[*found] = f;
            return;
        }
        at.insert(f.idFlete, unique.size());
        unique.append(f);
    };
    for (const Flete &f : merged)
        put(f);
    for (const Flete &f : fletes)
        put(f);
    replaceItems(std::move(unique));
    emit changed();
}

QCoro::Task<void> FletesController::ensureForCliente(qint64 idCliente)
{
    const AliveGuard alive(this);
    QList<Flete> loaded;
    try {
        QCoro::Task<QList<Flete>> reading = repository().list(idCliente);
        loaded = co_await std::move(reading);
    } catch (...) {
        co_return;
    }
    if (alive)
        mergeIntoCache(loaded);
}

QCoro::Task<void> FletesController::notifyAround(QCoro::Task<void> write)
{
    const AliveGuard alive(this);
    std::exception_ptr failure;
    try {
        co_await std::move(write);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> FletesController::createFlete(FleteNuevo nuevo)
{
    emit changed();
    QCoro::Task<void> running = runCreate(std::move(nuevo));
    QCoro::Task<void> notified = notifyAround(std::move(running));
    co_await std::move(notified);
}

QCoro::Task<void> FletesController::runCreate(FleteNuevo nuevo)
{
    if (nuevo.montoBase <= Decimal())
        throw AppException(kMontoInvalido);
    if (!flete_tarifas::isKnown(nuevo.tipoTarifa))
        throw AppException(QStringLiteral("Tipo de tarifa inválido."));
    if (!isCurrency(nuevo.moneda))
        throw AppException(QStringLiteral("Moneda inválida."));
    nuevo.lugarOrigenDetalle = TextNormalizers::normTextUpper(nuevo.lugarOrigenDetalle);
    nuevo.lugarDestinoDetalle = TextNormalizers::normTextUpper(nuevo.lugarDestinoDetalle);
    const AliveGuard alive(this);
    QCoro::Task<qint64> write = repository().create(std::move(nuevo));
    co_await std::move(write);
    if (alive)
        reloadAfterWrite();
}

QCoro::Task<void> FletesController::updateFlete(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase)
{
    emit changed();
    QCoro::Task<void> running = runUpdate(idFlete, std::move(moneda), montoBase);
    QCoro::Task<void> notified = notifyAround(std::move(running));
    co_await std::move(notified);
}

QCoro::Task<void> FletesController::runUpdate(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase)
{
    if (montoBase && *montoBase <= Decimal())
        throw AppException(kMontoInvalido);
    if (!isCurrency(moneda))
        throw AppException(QStringLiteral("Moneda inválida."));
    const AliveGuard alive(this);
    QCoro::Task<qint64> write = repository().update(idFlete, std::move(moneda), montoBase);
    co_await std::move(write);
    if (alive)
        reloadAfterWrite();
}

QCoro::Task<QJsonObject> FletesController::updatePrecioFlete(qint64 idFlete, Decimal nuevoMonto)
{
    if (nuevoMonto <= Decimal())
        throw AppException(QStringLiteral("El nuevo monto debe ser mayor a cero."));
    const AliveGuard alive(this);
    QJsonObject reply;
    try {
        QCoro::Task<QJsonObject> write = repository().updatePrecio(idFlete, nuevoMonto);
        reply = co_await std::move(write);
    } catch (const CancelledException &) {
        // Still a stop for the caller's operation, never a worded failure.
        throw;
    } catch (...) {
        throw AppException(QStringLiteral("Error actualizando precio: ") + describeException(std::current_exception()));
    }
    if (alive)
        reloadAfterWrite();
    co_return reply;
}
