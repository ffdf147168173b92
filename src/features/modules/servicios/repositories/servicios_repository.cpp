/*
 * Puts a deadline and a Spanish timeout message around the calls of ServiciosApi, which the
 * repository owns. Most methods hand timed a lambda that makes one API call, under the standard,
 * ticket or catalogue deadline. Full lists are built on top of list: fullListReader supplies the
 * pages, fullListPlan the limits, and listAll joins the result. Both creations are first reduced
 * to a ServicioNuevo and meet in createNuevo. Timeouts reach the caller except in downloadAdjunto
 * and listDescripcionesCargaCatalogo, which answer with an empty result instead.
 */
#include "features/modules/servicios/repositories/servicios_repository.h"

#include "core/async/alive_guard.h"

namespace {

// A page as the paged-list reader takes it.
QCoro::Task<ListPage<Servicio>> asListPage(QCoro::Task<ServiciosPage> reading)
{
    ServiciosPage page = co_await std::move(reading);
    ListPage<Servicio> out;
    out.items = std::move(page.items);
    out.unreadable = page.skipped;
    // The total is copied only when the page really gave one. Otherwise it stays unset, and a
    // placeholder count can't pass for the real one.
    if (page.totalGiven)
        out.total = page.total;
    co_return out;
}

} // namespace

ServiciosRepository::ServiciosRepository(std::unique_ptr<ServiciosApi> api, Deadlines deadlines)
    : m_api(std::move(api))
    , m_deadlines(deadlines)
{
}

QCoro::Task<Servicio> ServiciosRepository::getById(qint64 idServicio)
{
    // This function is no coroutine: it returns the task from timed and its parameters end right
    // there. The lambda must therefore hold copies, never references. The same holds for the other
    // methods that return timed directly. The API pointer it holds is borrowed and doesn't keep
    // the API alive.
    return timed([api = m_api.get(), idServicio] { return api->getById(idServicio); }, m_deadlines.standard,
                 QStringLiteral("Obtener servicio se demoró demasiado (timeout)."));
}

QCoro::Task<ServiciosPage> ServiciosRepository::list(int pageSize, std::optional<QString> search, bool pendienteGrt,
                                                     int page)
{
    // The API takes pendienteGrt before search, the reverse of this method's own order.
    return timed([api = m_api.get(), pageSize, search, pendienteGrt,
                  page] { return api->list(pageSize, pendienteGrt, search, page); },
                 m_deadlines.standard, QStringLiteral("La carga de servicios se demoró demasiado (timeout)."));
}

// Reads all pages through list, so the standard deadline applies to each page separately and not
// to the whole reading. A list of many pages may take far longer than one deadline without timing
// out.
QCoro::Task<ServiciosPage> ServiciosRepository::listAll(std::optional<QString> search, bool pendienteGrt)
{
    std::function<QCoro::Task<ListPage<Servicio>>(int)> readPage = fullListReader(std::move(search), pendienteGrt);
    // The page reader captures this, so pages can be asked for only while the repository exists.
    // The guard is built from the lifetime of the API object, which the repository owns.
    QCoro::Task<ListPage<Servicio>> reading =
        readEveryPage<Servicio>(std::move(readPage), fullListPlan(), AliveGuard(m_api->lifetime()));
    ListPage<Servicio> whole = co_await std::move(reading);
    ServiciosPage all;
    all.items = std::move(whole.items);
    all.skipped = int(whole.unreadable);
    all.totalGiven = whole.total.has_value();
    // Without a given total, the number of items read stands in: 37 readable rows give 37, and
    // totalGiven stays false to tell the two apart. Skipped rows aren't part of that fallback. The
    // count comes from all.items because whole.items has already been moved from.
    all.total = whole.total.value_or(all.items.size());
    co_return all;
}

std::function<QCoro::Task<ListPage<Servicio>>(int)> ServiciosRepository::fullListReader(std::optional<QString> search,
                                                                                       bool pendienteGrt)
{
    // The closure keeps its own search text and copies it into list on each call. It runs once for
    // every page asked for, so moving the text out would leave later pages without the filter.
    return [this, search = std::move(search), pendienteGrt](int page) {
        return asListPage(list(fullListPageSize, search, pendienteGrt, page));
    };
}

PagedListPlan<Servicio> ServiciosRepository::fullListPlan() const
{
    PagedListPlan<Servicio> plan;
    // Must be the same constant fullListReader asks for, or the plan would describe pages of
    // another size than those read.
    plan.pageSize = fullListPageSize;
    plan.ceiling = m_fullListCeiling;
    plan.logName = QStringLiteral("/servicios/");
    plan.failureText = QStringLiteral("Listar servicios falló");
    // The list shows one row a service.
    plan.keepTwiceOnOnePage = false;
    return plan;
}

// The same full reading as listAll, with the pendienteGrt filter fixed to true; the page limits
// and the fallback total apply here too.
QCoro::Task<ServiciosPage> ServiciosRepository::listPendientesGrt(std::optional<QString> search)
{
    return listAll(std::move(search), true);
}

// The input is converted before the timed call starts, so blank texts and unset links are already
// dropped when createNuevo receives it.
QCoro::Task<qint64> ServiciosRepository::create(ServicioGeneralInput input)
{
    return createNuevo(servicioNuevoDe(input));
}

QCoro::Task<qint64> ServiciosRepository::create(ServicioSeleccionGuia seleccion)
{
    return createNuevo(servicioNuevoDe(seleccion));
}

// Common end of both creations, which keeps their deadline and timeout message the same. The
// qint64 comes straight from the API's create.
QCoro::Task<qint64> ServiciosRepository::createNuevo(ServicioNuevo nuevo)
{
    return timed([api = m_api.get(), nuevo] { return api->create(nuevo); }, m_deadlines.standard,
                 QStringLiteral("Crear servicio se demoró demasiado (timeout)."));
}

// Unlike create, this passes the typed input on unconverted, and the overload of the API's update
// is chosen by its type.
QCoro::Task<void> ServiciosRepository::update(qint64 idServicio, ServicioGeneralInput input)
{
    return timed([api = m_api.get(), idServicio, input] { return api->update(idServicio, input); },
                 m_deadlines.standard, QStringLiteral("Actualizar servicio se demoró demasiado (timeout)."));
}

// Shares its timeout message with the other update, so the text alone doesn't tell which of the
// two ran out of time.
QCoro::Task<void> ServiciosRepository::update(qint64 idServicio, ServicioSeleccionGuia seleccion)
{
    return timed([api = m_api.get(), idServicio, seleccion] { return api->update(idServicio, seleccion); },
                 m_deadlines.standard, QStringLiteral("Actualizar servicio se demoró demasiado (timeout)."));
}

QCoro::Task<void> ServiciosRepository::setActive(qint64 idServicio)
{
    return timed([api = m_api.get(), idServicio] { return api->setActive(idServicio); }, m_deadlines.standard,
                 QStringLiteral("Cambiar estado se demoró demasiado (timeout)."));
}

QCoro::Task<void> ServiciosRepository::confirmarServicioCompleto(qint64 idServicio)
{
    return timed([api = m_api.get(), idServicio] { return api->confirmarServicioCompleto(idServicio); },
                 m_deadlines.standard, QStringLiteral("Confirmar servicio completo se demoró demasiado (timeout)."));
}

// The patch goes on as given, empty or not; a caller that wants to avoid a pointless request has
// to check beforehand.
QCoro::Task<void> ServiciosRepository::patchRemitente(qint64 idServicio, ServicioRemitentePatch patch)
{
    return timed([api = m_api.get(), idServicio, patch] { return api->patchRemitente(idServicio, patch); },
                 m_deadlines.standard, QStringLiteral("Actualizar remitente se demoró demasiado (timeout)."));
}

QCoro::Task<void> ServiciosRepository::patchTransportista(qint64 idServicio, ServicioTransportistaPatch patch)
{
    return timed([api = m_api.get(), idServicio, patch] { return api->patchTransportista(idServicio, patch); },
                 m_deadlines.standard, QStringLiteral("Actualizar transportista se demoró demasiado (timeout)."));
}

// Sends fields and no file, so it runs under the standard deadline; the ticket deadline is used by
// the two automatic ticket calls that carry the file's bytes.
QCoro::Task<void> ServiciosRepository::patchTicketPeso(qint64 idServicio, ServicioTicketPesoPatch patch)
{
    return timed([api = m_api.get(), idServicio, patch] { return api->patchTicketPeso(idServicio, patch); },
                 m_deadlines.standard, QStringLiteral("Actualizar ticket se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::virtualRemitente(qint64 idServicio, ServicioGuiaVirtualInput input)
{
    return timed([api = m_api.get(), idServicio, input] { return api->virtualRemitente(idServicio, input); },
                 m_deadlines.standard, QStringLiteral("Virtual remitente se demoró demasiado (timeout)."));
}

// Takes the same input type as virtualRemitente. Nothing in the input names the stage, so the
// choice of method alone decides which guide is asked for.
QCoro::Task<QJsonObject> ServiciosRepository::virtualTransportista(qint64 idServicio, ServicioGuiaVirtualInput input)
{
    return timed([api = m_api.get(), idServicio, input] { return api->virtualTransportista(idServicio, input); },
                 m_deadlines.standard, QStringLiteral("Virtual transportista se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::virtualTicketPeso(qint64 idServicio, ServicioTicketVirtualInput input)
{
    return timed([api = m_api.get(), idServicio, input] { return api->virtualTicketPeso(idServicio, input); },
                 m_deadlines.standard, QStringLiteral("Virtual ticket se demoró demasiado (timeout)."));
}

// A proposal can be requested without a service, hence the optional id, while the autoConfirm
// methods require one. The answer is handed back as undecoded JSON.
QCoro::Task<QJsonObject> ServiciosRepository::autoProposeRemitente(QByteArray bytes, QString filename,
                                                                   std::optional<qint64> idServicio)
{
    // Capturing the file by value is cheap: QByteArray is implicitly shared, so the copies point
    // to the same bytes until one is modified.
    return timed([api = m_api.get(), bytes, filename,
                  idServicio] { return api->autoProposeRemitente(bytes, filename, idServicio); },
                 m_deadlines.standard, QStringLiteral("Automático remitente se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::autoProposeTransportista(QByteArray bytes, QString filename,
                                                                       std::optional<qint64> idServicio)
{
    return timed([api = m_api.get(), bytes, filename,
                  idServicio] { return api->autoProposeTransportista(bytes, filename, idServicio); },
                 m_deadlines.standard, QStringLiteral("Automático transportista se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::autoProposeTicketPeso(QByteArray bytes, QString filename,
                                                                    std::optional<qint64> idServicio)
{
    // Uses the ticket deadline instead of the standard one, as autoConfirmTicketPeso does; a
    // change to that value affects both.
    return timed([api = m_api.get(), bytes, filename,
                  idServicio] { return api->autoProposeTicketPeso(bytes, filename, idServicio); },
                 m_deadlines.ticket, QStringLiteral("Automático ticket peso se demoró demasiado (timeout)."));
}

// The file is passed again together with the confirmed values, because the repository keeps
// nothing from an earlier proposal.
QCoro::Task<QJsonObject> ServiciosRepository::autoConfirmRemitente(QByteArray bytes, QString filename,
                                                                   qint64 idServicio, RemitenteConfirmado values)
{
    return timed([api = m_api.get(), bytes, filename, idServicio,
                  values] { return api->autoConfirmRemitente(bytes, filename, idServicio, values); },
                 m_deadlines.standard, QStringLiteral("Confirmar automático remitente se demoró demasiado (timeout)."));
}

// The date is optional text here, not a QDate, and is passed on without any formatting or check,
// so the caller must supply it in its final form.
QCoro::Task<QJsonObject> ServiciosRepository::autoConfirmTransportista(QByteArray bytes, QString filename,
                                                                       qint64 idServicio, QString numero,
                                                                       std::optional<QString> fecha)
{
    return timed([api = m_api.get(), bytes, filename, idServicio, numero,
                  fecha] { return api->autoConfirmTransportista(bytes, filename, idServicio, numero, fecha); },
                 m_deadlines.standard,
                 QStringLiteral("Confirmar automático transportista se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::autoConfirmTicketPeso(QByteArray bytes, QString filename,
                                                                    qint64 idServicio, TicketPesoConfirmado values)
{
    return timed([api = m_api.get(), bytes, filename, idServicio,
                  values] { return api->autoConfirmTicketPeso(bytes, filename, idServicio, values); },
                 m_deadlines.ticket, QStringLiteral("Confirmar automático ticket peso se demoró demasiado (timeout)."));
}

QCoro::Task<QList<QJsonObject>> ServiciosRepository::listValidaciones(qint64 idServicio)
{
    return timed([api = m_api.get(), idServicio] { return api->listValidaciones(idServicio); }, m_deadlines.standard,
                 QStringLiteral("Listar validaciones se demoró demasiado (timeout)."));
}

// A coroutine, unlike its neighbours, because the list is worked on after it arrives. A timeout
// leaves through the co_await, before the deduplication.
QCoro::Task<QList<ServicioAdjunto>> ServiciosRepository::listAdjuntos(qint64 idServicio)
{
    QCoro::Task<QList<ServicioAdjunto>> reading =
        timed([api = m_api.get(), idServicio] { return api->listAdjuntos(idServicio); }, m_deadlines.standard,
              QStringLiteral("Listar adjuntos se demoró demasiado (timeout)."));
    const QList<ServicioAdjunto> adjuntos = co_await std::move(reading);
    co_return ServicioAdjunto::dedupeEtapaPorTipo(adjuntos);
}

QCoro::Task<QJsonObject> ServiciosRepository::uploadAdjunto(QByteArray bytes, QString filename, qint64 idServicio,
                                                            std::optional<QString> mimeType, QString tipoDoc)
{
    return timed([api = m_api.get(), bytes, filename, idServicio, mimeType,
                  tipoDoc] { return api->uploadAdjunto(bytes, filename, idServicio, mimeType, tipoDoc); },
                 m_deadlines.standard, QStringLiteral("Subir adjunto se demoró demasiado (timeout)."));
}

// A timeout gives nullopt, the same answer the API's own empty result gives, so the caller can't
// tell the two apart.
QCoro::Task<std::optional<QByteArray>> ServiciosRepository::downloadAdjunto(qint64 idServicio, qint64 idArchivo)
{
    QCoro::Task<std::optional<QByteArray>> fetching =
        timed([api = m_api.get(), idServicio, idArchivo] { return api->downloadAdjunto(idServicio, idArchivo); },
              m_deadlines.standard, QStringLiteral("Descargar adjunto se demoró demasiado (timeout)."));
    std::optional<QByteArray> bytes;
    try {
        // Only TimeoutException is absorbed; any other failure of the download goes on to the
        // caller.
        bytes = co_await std::move(fetching);
    } catch (const TimeoutException &) {
        bytes.reset();
    }
    co_return bytes;
}

// Removal goes by idVinculo, whereas downloadAdjunto goes by idArchivo. Both are plain qint64, so
// the compiler won't notice if they are swapped.
QCoro::Task<void> ServiciosRepository::eliminarAdjunto(qint64 idServicio, qint64 idVinculo)
{
    return timed([api = m_api.get(), idServicio, idVinculo] { return api->eliminarAdjunto(idServicio, idVinculo); },
                 m_deadlines.standard, QStringLiteral("Eliminar adjunto se demoró demasiado (timeout)."));
}

// The ids are passed on in the order given, without sorting or removing duplicates, so the list's
// own order is what the API receives.
QCoro::Task<void> ServiciosRepository::reordenarAdjuntos(qint64 idServicio, QList<qint64> idsVinculo)
{
    return timed([api = m_api.get(), idServicio, idsVinculo] { return api->reordenarAdjuntos(idServicio, idsVinculo); },
                 m_deadlines.standard, QStringLiteral("Reordenar adjuntos se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::constanciaPesosMedidasPropuesta(qint64 idServicio)
{
    return timed([api = m_api.get(), idServicio] { return api->constanciaPesosMedidasPropuesta(idServicio); },
                 m_deadlines.standard, QStringLiteral("Propuesta constancia se demoró demasiado (timeout)."));
}

// Answers with raw bytes, where the proposal and the saving answer with JSON. The tn value is
// forwarded unrounded and unchecked.
QCoro::Task<QByteArray> ServiciosRepository::constanciaPesosMedidasPreview(qint64 idServicio, double tn)
{
    return timed([api = m_api.get(), idServicio, tn] { return api->constanciaPesosMedidasPreview(idServicio, tn); },
                 m_deadlines.standard, QStringLiteral("Preview constancia se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::constanciaPesosMedidasGuardar(qint64 idServicio, double tn)
{
    return timed([api = m_api.get(), idServicio, tn] { return api->constanciaPesosMedidasGuardar(idServicio, tn); },
                 m_deadlines.standard, QStringLiteral("Guardar constancia se demoró demasiado (timeout)."));
}

// Keyed by a client's id, not a service's as in the other uploads here.
QCoro::Task<QJsonObject> ServiciosRepository::uploadFirmaSelloCliente(QByteArray bytes, QString filename,
                                                                      qint64 idCliente)
{
    return timed([api = m_api.get(), bytes, filename,
                  idCliente] { return api->uploadFirmaSelloCliente(bytes, filename, idCliente); },
                 m_deadlines.standard, QStringLiteral("La subida de la firma se demoró demasiado (timeout)."));
}

QCoro::Task<QJsonObject> ServiciosRepository::getVentanaServicio(qint64 idServicio)
{
    return timed([api = m_api.get(), idServicio] { return api->getVentanaServicio(idServicio); }, m_deadlines.standard,
                 QStringLiteral("Obtener ventana del servicio se demoró demasiado (timeout)."));
}

// Runs under a deadline of its own and treats running out of it as an empty catalogue, so a slow
// answer costs the caller the suggestions but raises no error.
QCoro::Task<QStringList> ServiciosRepository::listDescripcionesCargaCatalogo(int limit)
{
    QCoro::Task<QStringList> reading =
        timed([api = m_api.get(), limit] { return api->listDescripcionesCargaCatalogo(limit); }, m_deadlines.catalogo,
              QStringLiteral("El catálogo de descripciones se demoró demasiado (timeout)."));
    QStringList texts;
    try {
        texts = co_await std::move(reading);
    } catch (const TimeoutException &) {
        // Leaves an empty list after a timeout; exceptions of other types aren't caught and still
        // reach the caller.
        texts.clear();
    }
    co_return texts;
}
