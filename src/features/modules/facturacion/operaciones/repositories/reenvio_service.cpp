/*
 * Lists the documents waiting to be sent again and resends one of them. Listing goes through a
 * shared converter, either for a single block of rows or page by page until the queue is complete,
 * with the digest taken from the first page. Resending passes a set of rules to issueOnce, which
 * receives the means to read the document, send it and recognise a resend already taken. Requests
 * carry the service's time limit one by one, so a long queue may take longer than that limit in
 * total.
 */
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"

#include "core/api/api_client.h"
#include "core/async/async.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "core/api/paged_list.h"

#include <memory>

namespace {

// Converts the rows and carries the digest and total over unchanged, so total may be larger than
// the number of items.
ReenvioColaPagina paginaDeCola(const ReenvioPendientesRespuesta &respuesta)
{
    ReenvioColaPagina pagina;
    pagina.items.reserve(respuesta.items.size());
    for (const QJsonObject &row : respuesta.items)
        pagina.items << OperacionReenvioPendiente::fromJson(row);
    pagina.resumen = respuesta.resumen;
    pagina.total = respuesta.total;
    return pagina;
}

// Sets no cut point, unlike a list that may end early, and supplies the text to show when the
// queue cannot be read.
PagedListPlan<OperacionReenvioPendiente> planColaReenvio(int porPagina)
{
    PagedListPlan<OperacionReenvioPendiente> plan;
    plan.pageSize = porPagina;
    plan.logName = QStringLiteral("/pendientes-reenvio");
    plan.failureText = QStringLiteral("Error listando pendientes de reenvío");
    return plan;
}

// Reads one page of the queue. Everything it needs comes by value or shared pointer, so it does
// not depend on the closure that started it.
QCoro::Task<ListPage<OperacionReenvioPendiente>> leerPaginaCola(OperacionesFacturacionApi *api, std::chrono::milliseconds timeout,
                                                                int tamano, int numero,
                                                                std::shared_ptr<ReenvioColaResumen> resumen)
{
    // Page numbers start at 1 while the service expects a row offset: page 3 with 50 rows per page
    // starts at offset 100.
    const int offset = (numero - 1) * tamano;
    QCoro::Task<ReenvioPendientesRespuesta> listing =
        withTimeout([api, tamano, offset] { return api->listarPendientesReenvio(tamano, offset); }, timeout, QString());
    const ReenvioPendientesRespuesta respuesta = co_await std::move(listing);
    const ReenvioColaPagina pagina = paginaDeCola(respuesta);
    // Later pages leave the digest alone, so it describes the queue as it was when the reading
    // began.
    if (numero == 1)
        *resumen = pagina.resumen;
    ListPage<OperacionReenvioPendiente> page;
    page.items = pagina.items;
    // A total the service did not report stays unset; copying its value would pass off a default
    // number as a real count.
    if (respuesta.totalInformado)
        page.total = respuesta.total;
    co_return page;
}

// Wraps the plain resend for issueOnce and turns an empty answer into an exception, so that it is
// not taken for a confirmed resend.
QCoro::Task<ReenvioHecho> reenviarDocumento(ReenvioService *servicio, qint64 id, FactDocumentType tipo)
{
    QCoro::Task<QJsonObject> enviando = servicio->reenviarPorTipo(id, tipo);
    ReenvioHecho hecho;
    hecho.respuesta = co_await std::move(enviando);
    // The client reads a success that is no JSON object as an empty one: unreadable, so unknown.
    if (hecho.respuesta.isEmpty())
        throw DecodeException(QStringLiteral("La respuesta del reenvío no se pudo leer."));
    co_return hecho;
}

} // namespace

ReenvioService::ReenvioService(OperacionesFacturacionApi &api, ComprobantesFacturacionApi &comprobantes,
                               std::chrono::milliseconds timeout)
    : m_api(api), m_comprobantes(comprobantes), m_timeout(timeout)
{
}

// Asks for one block from the start of the queue. The total is the service's figure and can exceed
// limit.
QCoro::Task<ReenvioColaPagina> ReenvioService::listarPendientes(int limit)
{
    OperacionesFacturacionApi &api = m_api;
    QCoro::Task<ReenvioPendientesRespuesta> listing =
        withTimeout([&api, limit] { return api.listarPendientesReenvio(limit, 0); }, m_timeout, QString());
    const ReenvioPendientesRespuesta respuesta = co_await std::move(listing);
    ReenvioColaPagina pagina = paginaDeCola(respuesta);
    co_return pagina;
}

QCoro::Task<ReenvioColaPagina> ReenvioService::listarTodosPendientes(int porPagina)
{
    // The digest travels with the first page; the paging routine keeps the rows.
    auto resumen = std::make_shared<ReenvioColaResumen>();
    OperacionesFacturacionApi *api = &m_api;
    const std::chrono::milliseconds timeout = m_timeout;
    // At least one row per page: with a size of zero every page would have offset 0 and the
    // reading would not advance.
    const int tamano = std::max(porPagina, 1);
    std::function<QCoro::Task<ListPage<OperacionReenvioPendiente>>(int)> readPage =
        [api, timeout, tamano, resumen](int numero) -> QCoro::Task<ListPage<OperacionReenvioPendiente>> {
        return leerPaginaCola(api, timeout, tamano, numero, resumen);
    };
    // The guard built from m_lifetime ties the paging to the life of this service, while the
    // digest is kept alive by the shared pointer in the callback.
    QCoro::Task<ListPage<OperacionReenvioPendiente>> reading =
        readEveryPage<OperacionReenvioPendiente>(std::move(readPage), planColaReenvio(tamano), AliveGuard(m_lifetime));
    ListPage<OperacionReenvioPendiente> whole = co_await std::move(reading);
    ReenvioColaPagina out;
    out.items = std::move(whole.items);
    out.resumen = *resumen;
    // Without a reported total the number of rows read is used, so the items must be moved into
    // out before this line.
    out.total = whole.total.value_or(out.items.size());
    co_return out;
}

// Requests a single row and uses only the total that comes with it, which avoids loading the queue
// just to count it.
QCoro::Task<qint64> ReenvioService::contarPendientes()
{
    QCoro::Task<ReenvioColaPagina> listing = listarPendientes(1);
    const ReenvioColaPagina pagina = co_await std::move(listing);
    co_return pagina.total;
}

QCoro::Task<QJsonObject> ReenvioService::reenviarPorTipo(qint64 id, FactDocumentType tipo)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, id, tipo] { return api.reenviarDocumento(id, tipo); }, m_timeout, QString());
}

// Resends through issueOnce instead of calling reenviarPorTipo directly. The send rule keeps a
// plain pointer to this service, which must therefore outlive the operation.
QCoro::Task<IssueResult<ReenvioHecho>> ReenvioService::reenviarUnaVez(const QObject *dueno, qint64 id,
                                                                      FactDocumentType tipo,
                                                                      std::function<void(const QString &)> comprobando)
{
    ComprobantesFacturacionApi *api = &m_comprobantes;
    ReenvioService *servicio = this;
    const std::chrono::milliseconds limite = m_timeout;
    IssueOnceRules<ReenvioHecho, SunatDocumento> reglas;
    // Reads the current document, which reenvioTomado is given to judge whether the resend was
    // taken.
    reglas.read = [api, id, tipo, limite] {
        return withTimeout([api, id, tipo] { return api->obtenerDocumento(id, tipo); }, limite, QString());
    };
    reglas.send = [servicio, id, tipo] { return reenviarDocumento(servicio, id, tipo); };
    reglas.match = &reenvio::reenvioTomado;
    reglas.words = reenvio::palabrasReenvio();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<ReenvioHecho>> reenviando = issueOnce(dueno, std::move(reglas));
    IssueResult<ReenvioHecho> r = co_await std::move(reenviando);
    co_return r;
}

std::optional<FactDocumentType> ReenvioService::documentTypeFrom(const QString &texto)
{
    return FactDocumentType::desdeTexto(texto);
}

// Takes the resource type along with the document type; none means that no document type could be
// derived from them.
std::optional<FactDocumentType> ReenvioService::documentTypeFromRecurso(const std::optional<QString> &tipoRecurso,
                                                                        const QString &tipoDocumento)
{
    return FactDocumentType::desdeRecurso(tipoRecurso, tipoDocumento);
}
