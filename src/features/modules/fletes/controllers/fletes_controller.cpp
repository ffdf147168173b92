/*
 * Checks changes to the freight rates, hands them to the repository and keeps the loaded list in
 * step. createFlete and updateFlete signal changed(), start a coroutine that checks and writes,
 * and wrap it in notifyAround, which signals again however the write ended. updatePrecioFlete does
 * without that wrapper and rewords its failures. After a successful write the list is reloaded,
 * while rates read for a single customer are merged into it. Code that resumes after a wait
 * touches the controller only if its AliveGuard still holds.
 */
#include "features/modules/fletes/controllers/fletes_controller.h"

#include "core/async/alive_guard.h"
#include "features/general/text_normalizers.h"

namespace {

bool isCurrency(const QString &code)
{
    // The match is exact: "pen" or " PEN" is refused.
    return code == QLatin1String("PEN") || code == QLatin1String("USD");
}

const QString kMontoInvalido = QStringLiteral("El monto base debe ser mayor a cero.");

} // namespace

RegisterRecordRules<Flete, FleteClienteTexts> FletesController::rules()
{
    RegisterRecordRules<Flete, FleteClienteTexts> r{
        [](const Flete &f) { return f.idFlete; }, [](const Flete &f) { return f.esActivo; },
        [](const Flete &f) { return f.displayName(); },
        [](const Flete &f) { return QStringList{f.tipoTarifaSearchText(), f.routeSearchText()}; }};
    r.relatedTexts = [](const Flete &f, const FleteClienteTexts &clientes) {
        // A rate without a customer id falls to clienteDisplay() even while customer texts are
        // held, so it can still be found under "Sin cliente asignado".
        return QStringList{clientes && f.idCliente ? clientes->value(*f.idCliente) : f.clienteDisplay()};
    };
    return r;
}

FletesController::~FletesController() = default;

FletesController::FletesController(FletesRepository &repository, QObject *parent)
    : RegisterStoreController(repository, rules(), parent)
{
}

// Hands out a copy, so the result stays valid when the list is replaced later.
std::optional<Flete> FletesController::findById(qint64 idFlete) const
{
    for (const Flete &f : items())
        if (f.idFlete == idFlete)
            return f;
    return std::nullopt;
}

// Loaded [1, 2] merged with [2', 5] becomes [1, 2', 5]. Ids missing from `fletes` stay in the
// list, so a merge never removes a rate, and an empty list returns without a signal.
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
            // The stored index stays right because `unique` only grows at its end and is never
            // reordered.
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
    // Taken before the wait, since the controller may be destroyed while the read is running.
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
        // The failure is kept rather than thrown on at once, so that changed() goes out first; the
        // caller still gets the original exception.
        failure = std::current_exception();
    }
    if (alive)
        emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> FletesController::createFlete(FleteNuevo nuevo)
{
    // Must come before runCreate, which starts running as soon as it is called.
    emit changed();
    QCoro::Task<void> running = runCreate(std::move(nuevo));
    QCoro::Task<void> notified = notifyAround(std::move(running));
    co_await std::move(notified);
}

QCoro::Task<void> FletesController::runCreate(FleteNuevo nuevo)
{
    // Zero is refused as well as a negative amount. The checks stop at the first failure, which
    // reaches the caller when the task is awaited.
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
    // The returned id is not used; the new rate enters the list through the reload.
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
    // Without an amount this check is skipped and the empty optional is passed on to the
    // repository.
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
    // Thrown outside the try block, so this message does not get the prefix added to failures of
    // the write.
    if (nuevoMonto <= Decimal())
        throw AppException(QStringLiteral("El nuevo monto debe ser mayor a cero."));
    const AliveGuard alive(this);
    QJsonObject reply;
    try {
        QCoro::Task<QJsonObject> write = repository().updatePrecio(idFlete, nuevoMonto);
        reply = co_await std::move(write);
    } catch (const CancelledException &) {
        throw; // Still a stop for the caller's operation, never a worded failure.
    } catch (...) {
        throw AppException(QStringLiteral("Error actualizando precio: ") + describeException(std::current_exception()));
    }
    if (alive)
        reloadAfterWrite();
    co_return reply;
}
