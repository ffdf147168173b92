/*
 * Keeps the searchable list of services, passes requests on to the repository and reloads the list
 * after writes that change a service. A load reads all services and hands them to the search index
 * on a worker. Writes run through a few wrappers that await the repository first and reload only
 * if it succeeded and the controller still exists. Downloads and the cargo catalogue go through a
 * shared memo: a kept value is returned at once, otherwise callers join the fetch in progress for
 * that key. Reads, proposals and attachment calls are forwarded without a reload.
 */
#include "features/modules/servicios/controllers/servicios_controller.h"

#include "core/api/json_readers.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"

#include <cmath>

namespace {

// Wraps a kept value in a finished task, so that downloadAdjunto, itself no coroutine, can return
// either this or a shared fetch. The by-value parameter lives in the coroutine, apart from the
// memo.
QCoro::Task<std::optional<QByteArray>> readyBytes(QByteArray bytes)
{
    co_return std::optional<QByteArray>(std::move(bytes));
}

QCoro::Task<QStringList> readyTexts(QStringList texts)
{
    co_return texts;
}

// Writes the answer for an error message, as in {estado: null, id_servicio: null}, in the key
// order of QJsonObject. It is readable text, not JSON: texts are not quoted.
QString renderedAnswer(const QJsonObject &answer)
{
    QStringList entries;
    for (auto it = answer.begin(); it != answer.end(); ++it)
        entries << it.key() + QStringLiteral(": ") + (it.value().isNull() ? QStringLiteral("null") : json::text(it.value()));
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// searchRules is static, so it can run here while the controller is still being built.
ServiciosController::ServiciosController(ServiciosRepository &repository, QObject *parent)
    : RegisterController(parent)
    , m_repository(repository)
    , m_index(searchRules())
{
}

RecordSearchRules<Servicio> ServiciosController::searchRules()
{
    RecordSearchRules<Servicio> rules;
    rules.id = [](const Servicio &s) { return s.idServicio; };
    rules.active = [](const Servicio &s) { return s.esActivo; };
    // These are the fields a search looks through. An absent one becomes an empty text, so the
    // list has the same seven places for every service.
    rules.texts = [](const Servicio &s, const NoRelatedRecords &) {
        return QStringList{s.codigo.value_or(QString()),
                           s.clienteNombre.value_or(QString()),
                           s.numeroGuiaRemision.value_or(QString()),
                           s.numeroGuiaTransportista.value_or(QString()),
                           s.vehiculoPlaca.value_or(QString()),
                           s.origen.value_or(QString()),
                           s.destino.value_or(QString())};
    };
    rules.order = RecordOrder::byComparator;
    // Higher ids come first: of services 5 and 9, 9 leads.
    rules.before = [](const Servicio &a, const Servicio &b) { return a.idServicio > b.idServicio; };
    return rules;
}

QCoro::Task<void> ServiciosController::loadItems()
{
    // Taken before the first co_await, because the controller may be destroyed while the coroutine
    // is suspended; afterwards no member may be touched until the guard has been asked.
    const AliveGuard alive(this);
    QCoro::Task<ServiciosPage> reading = m_repository.listAll();
    ServiciosPage loaded = co_await std::move(reading);
    if (!alive)
        co_return;
    QCoro::Task<bool> taking = record_search::loadOnWorker(m_index, std::move(loaded.items), alive);
    // Only a load the index took is counted. No guard check follows this second wait, so the line
    // relies on loadOnWorker, which is given the guard, answering false once the controller is
    // gone.
    if (co_await std::move(taking))
        ++m_loadCount;
}

QString ServiciosController::loadFailureText(const std::exception_ptr &error) const
{
    return mensajeErrorAmigable(error);
}

// Cuts off every receiver of the changed signal, while other signals stay connected. Running loads
// are not cancelled.
void ServiciosController::dispose()
{
    m_disposed = true;
    disconnect(this, &RegisterController::changed, nullptr, nullptr);
}

// ---- attachment files ----

QString ServiciosController::downloadCacheKey(qint64 idServicio, qint64 idArchivo)
{
    // Service 12 and file 7 give "12::7". The separator keeps pairs such as 1, 23 and 12, 3 apart.
    return QString::number(idServicio) + QStringLiteral("::") + QString::number(idArchivo);
}

QCoro::Task<std::optional<QByteArray>> ServiciosController::downloadAdjunto(qint64 idServicio, qint64 idArchivo)
{
    const QString key = downloadCacheKey(idServicio, idArchivo);
    const auto kept = m_memo->bytes.constFind(key);
    if (kept != m_memo->bytes.constEnd())
        return readyBytes(*kept);
    // Read before the fetch starts, so that fetchKept can tell whether a seed or an invalidation
    // came in between. A key never bumped reads as 0.
    const quint64 generation = m_memo->generation.value(key);
    SharedTask<std::optional<QByteArray>> &shared = m_memo->inFlight[key];
    return shared.run([this, memo = m_memo, key, generation, idServicio, idArchivo] {
        return fetchKept(memo, key, generation, m_repository.downloadAdjunto(idServicio, idArchivo));
    });
}

// Static, working on its own reference to the memo, so it can finish after the controller is
// destroyed.
QCoro::Task<std::optional<QByteArray>> ServiciosController::fetchKept(std::shared_ptr<Memo> memo, QString key,
                                                                       quint64 generation,
                                                                       QCoro::Task<std::optional<QByteArray>> fetching)
{
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    // Say a fetch starts at generation 0 and a seed raises it to 1: the fetched bytes are not
    // stored and the seeded ones stay. The waiting callers still receive what was fetched. The
    // test is for a present value, so a file of zero bytes is kept too.
    if (bytes && memo->generation.value(key) == generation)
        memo->bytes.insert(key, *bytes);
    co_return bytes;
}

void ServiciosController::seedAdjuntoDownloadCache(qint64 idServicio, qint64 idArchivo, QByteArray bytes)
{
    const QString key = downloadCacheKey(idServicio, idArchivo);
    // Raised so that a fetch already running cannot overwrite the seeded bytes when it ends.
    ++m_memo->generation[key];
    m_memo->bytes.insert(key, std::move(bytes));
}

void ServiciosController::invalidarDownloadCache(qint64 idServicio, qint64 idArchivo)
{
    const QString key = downloadCacheKey(idServicio, idArchivo);
    // Removing the entry would not be enough: a fetch begun earlier could put the old bytes back,
    // and the new generation prevents that.
    ++m_memo->generation[key];
    m_memo->bytes.remove(key);
}

// ---- cargo catalogue ----

QCoro::Task<QStringList> ServiciosController::listDescripcionesCargaCatalogo(int limit)
{
    // Each limit has its own entry: a list kept for 200 does not answer a call for 50.
    const auto kept = m_memo->catalogo.constFind(limit);
    if (kept != m_memo->catalogo.constEnd())
        return readyTexts(*kept);
    return m_memo->catalogoInFlight[limit].run([this, memo = m_memo, limit] {
        return fetchCatalogo(memo, limit, m_repository.listDescripcionesCargaCatalogo(limit));
    });
}

QCoro::Task<QStringList> ServiciosController::fetchCatalogo(std::shared_ptr<Memo> memo, int limit,
                                                            QCoro::Task<QStringList> fetching)
{
    const QStringList texts = co_await std::move(fetching);
    // An empty answer may be a time-out the repository absorbed: asked again next time.
    if (!texts.isEmpty())
        memo->catalogo.insert(limit, texts);
    co_return texts;
}

// ---- after a write ----

QCoro::Task<void> ServiciosController::thenBackgroundRefresh(QCoro::Task<void> write)
{
    const AliveGuard alive(this);
    // A failed write throws here, which skips the reload and passes the error to the caller.
    co_await std::move(write);
    if (alive)
        reloadAfterWrite();
}

// For writes that return a value, such as a new id. The template is defined in this source file,
// so the uses that instantiate it belong here. The caller gets the value without waiting for the
// reload.
template<typename T>
QCoro::Task<T> ServiciosController::thenBackgroundRefresh(QCoro::Task<T> write)
{
    const AliveGuard alive(this);
    T value = co_await std::move(write);
    if (alive)
        reloadAfterWrite();
    co_return value;
}

QCoro::Task<void> ServiciosController::thenAwaitedRefresh(QCoro::Task<void> write)
{
    const AliveGuard alive(this);
    co_await std::move(write);
    // The write has already succeeded by now, so a destroyed controller ends the task normally,
    // only without a reload.
    if (!alive)
        co_return;
    // The write is noted before the refresh is asked for; keep this order.
    noteWrite();
    QCoro::Task<void> reload = refresh(true);
    co_await std::move(reload);
}

QCoro::Task<qint64> ServiciosController::confirmedThenRefresh(QCoro::Task<QJsonObject> confirming)
{
    const AliveGuard alive(this);
    const QJsonObject answer = co_await std::move(confirming);
    // Read before the reload, so that an answer without a valid id throws first. The reader is
    // static and needs no living controller, which is why it may come before the guard check.
    const qint64 id = idServicioOfAnswer(answer);
    if (alive)
        reloadAfterWrite();
    co_return id;
}

qint64 ServiciosController::idServicioOfAnswer(const QJsonObject &answer)
{
    const QJsonValue id = answer.value(QStringLiteral("id_servicio"));
    // The id must be a JSON number: the text "57" is refused here, although wholeIdOf accepts it
    // for creates. The finite check comes before the cast, as casting an infinite or NaN double to
    // an integer is undefined.
    if (!id.isDouble() || !std::isfinite(id.toDouble()))
        throw AppException(QStringLiteral("Respuesta inválida: ") + renderedAnswer(answer));
    // A fraction is cut off, not refused: 57.9 gives 57.
    return static_cast<qint64>(std::trunc(id.toDouble()));
}

// ---- forwarding ----

QCoro::Task<Servicio> ServiciosController::getById(qint64 idServicio)
{
    return m_repository.getById(idServicio);
}

QCoro::Task<void> ServiciosController::setActive(qint64 idServicio)
{
    return thenAwaitedRefresh(m_repository.setActive(idServicio));
}

// Like setActive, this ends only after the reload, so the caller can read the fresh list straight
// away.
QCoro::Task<void> ServiciosController::confirmarServicioCompleto(qint64 idServicio)
{
    return thenAwaitedRefresh(m_repository.confirmarServicioCompleto(idServicio));
}

// Both create overloads return the new id through the template wrapper, while the list may still
// be reloading.
QCoro::Task<qint64> ServiciosController::createServicio(ServicioGeneralInput input)
{
    return thenBackgroundRefresh(m_repository.create(std::move(input)));
}

QCoro::Task<qint64> ServiciosController::createServicio(ServicioSeleccionGuia seleccion)
{
    return thenBackgroundRefresh(m_repository.create(std::move(seleccion)));
}

QCoro::Task<void> ServiciosController::updateServicio(qint64 idServicio, ServicioGeneralInput input)
{
    return thenBackgroundRefresh(m_repository.update(idServicio, std::move(input)));
}

QCoro::Task<void> ServiciosController::updateServicio(qint64 idServicio, ServicioSeleccionGuia seleccion)
{
    return thenBackgroundRefresh(m_repository.update(idServicio, std::move(seleccion)));
}

QCoro::Task<void> ServiciosController::patchRemitente(qint64 idServicio, ServicioRemitentePatch patch)
{
    return thenBackgroundRefresh(m_repository.patchRemitente(idServicio, std::move(patch)));
}

QCoro::Task<void> ServiciosController::patchTransportista(qint64 idServicio, ServicioTransportistaPatch patch)
{
    return thenBackgroundRefresh(m_repository.patchTransportista(idServicio, std::move(patch)));
}

QCoro::Task<void> ServiciosController::patchTicketPeso(qint64 idServicio, ServicioTicketPesoPatch patch)
{
    return thenBackgroundRefresh(m_repository.patchTicketPeso(idServicio, std::move(patch)));
}

// The answer is passed on unchecked; unlike the confirmations, the virtual documents need no
// id_servicio in it.
QCoro::Task<QJsonObject> ServiciosController::virtualRemitente(qint64 idServicio, ServicioGuiaVirtualInput input)
{
    return thenBackgroundRefresh(m_repository.virtualRemitente(idServicio, std::move(input)));
}

QCoro::Task<QJsonObject> ServiciosController::virtualTransportista(qint64 idServicio, ServicioGuiaVirtualInput input)
{
    return thenBackgroundRefresh(m_repository.virtualTransportista(idServicio, std::move(input)));
}

QCoro::Task<QJsonObject> ServiciosController::virtualTicketPeso(qint64 idServicio, ServicioTicketVirtualInput input)
{
    return thenBackgroundRefresh(m_repository.virtualTicketPeso(idServicio, std::move(input)));
}

// A proposal is only forwarded and reloads nothing; the reload comes with the matching
// confirmation.
QCoro::Task<QJsonObject> ServiciosController::autoProposeRemitente(QByteArray bytes, QString filename,
                                                                   std::optional<qint64> idServicio)
{
    return m_repository.autoProposeRemitente(std::move(bytes), std::move(filename), idServicio);
}

QCoro::Task<QJsonObject> ServiciosController::autoProposeTransportista(QByteArray bytes, QString filename,
                                                                       std::optional<qint64> idServicio)
{
    return m_repository.autoProposeTransportista(std::move(bytes), std::move(filename), idServicio);
}

QCoro::Task<QJsonObject> ServiciosController::autoProposeTicketPeso(QByteArray bytes, QString filename,
                                                                    std::optional<qint64> idServicio)
{
    return m_repository.autoProposeTicketPeso(std::move(bytes), std::move(filename), idServicio);
}

QCoro::Task<qint64> ServiciosController::autoConfirmRemitente(QByteArray bytes, QString filename, qint64 idServicio,
                                                              RemitenteConfirmado values)
{
    return confirmedThenRefresh(
        m_repository.autoConfirmRemitente(std::move(bytes), std::move(filename), idServicio, std::move(values)));
}

QCoro::Task<qint64> ServiciosController::autoConfirmTransportista(QByteArray bytes, QString filename,
                                                                  qint64 idServicio, QString numero,
                                                                  std::optional<QString> fecha)
{
    return confirmedThenRefresh(m_repository.autoConfirmTransportista(std::move(bytes), std::move(filename), idServicio,
                                                                      std::move(numero), std::move(fecha)));
}

QCoro::Task<qint64> ServiciosController::autoConfirmTicketPeso(QByteArray bytes, QString filename, qint64 idServicio,
                                                               TicketPesoConfirmado values)
{
    return confirmedThenRefresh(
        m_repository.autoConfirmTicketPeso(std::move(bytes), std::move(filename), idServicio, std::move(values)));
}

QCoro::Task<QList<QJsonObject>> ServiciosController::listValidaciones(qint64 idServicio)
{
    return m_repository.listValidaciones(idServicio);
}

QCoro::Task<QList<ServicioAdjunto>> ServiciosController::listAdjuntos(qint64 idServicio)
{
    return m_repository.listAdjuntos(idServicio);
}

QCoro::Task<QJsonObject> ServiciosController::uploadAdjunto(QByteArray bytes, QString filename, qint64 idServicio,
                                                            std::optional<QString> mimeType)
{
    return m_repository.uploadAdjunto(std::move(bytes), std::move(filename), idServicio, std::move(mimeType),
                                      QStringLiteral("otro"));
}

// Takes idVinculo, whereas kept downloads are keyed by idArchivo, so the memo is not touched here.
// Dropping kept bytes is the task of invalidarDownloadCache.
QCoro::Task<void> ServiciosController::eliminarAdjunto(qint64 idServicio, qint64 idVinculo)
{
    return m_repository.eliminarAdjunto(idServicio, idVinculo);
}

QCoro::Task<void> ServiciosController::reordenarAdjuntos(qint64 idServicio, QList<qint64> idsVinculo)
{
    return m_repository.reordenarAdjuntos(idServicio, std::move(idsVinculo));
}

QCoro::Task<QJsonObject> ServiciosController::constanciaPesosMedidasPropuesta(qint64 idServicio)
{
    return m_repository.constanciaPesosMedidasPropuesta(idServicio);
}

QCoro::Task<QByteArray> ServiciosController::constanciaPesosMedidasPreview(qint64 idServicio, double pbTransportadoTn)
{
    return m_repository.constanciaPesosMedidasPreview(idServicio, pbTransportadoTn);
}

// Forwarded like the preview: saving does not reload the service list.
QCoro::Task<QJsonObject> ServiciosController::constanciaPesosMedidasGuardar(qint64 idServicio, double pbTransportadoTn)
{
    return m_repository.constanciaPesosMedidasGuardar(idServicio, pbTransportadoTn);
}

QCoro::Task<QJsonObject> ServiciosController::uploadFirmaSelloCliente(QByteArray bytes, QString filename,
                                                                      qint64 idCliente)
{
    return m_repository.uploadFirmaSelloCliente(std::move(bytes), std::move(filename), idCliente);
}
