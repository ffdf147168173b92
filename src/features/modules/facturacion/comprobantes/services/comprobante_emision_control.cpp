/*
 * Issues a voucher under the rules of issueOnce and follows its SUNAT state. emitirUnaVez supplies
 * those rules: how to list the documents that could be the voucher, how to send it, and how to
 * find it by comparing an earlier list with a later one. The lists come from
 * documentosParaVerificar, which narrows the search and reads it page by page.
 * confirmarEstadoSunat is a separate, later step, since it needs the id of an existing document.
 */
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"

#include "core/api/paged_list.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "core/api/mensaje_error_amigable.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"


namespace comprobante_emision {

namespace {

constexpr int kPorPaginaDelDia = 100;
constexpr int kMaxPaginasDelDia = 50;

} // namespace

// One page after the other until an empty page or the last the service
// names; past its 50 pages the day's list fails.
QCoro::Task<QList<SunatDocumento>> emitidosTodasLasPaginas(EmitidosRepository &repositorio, DocumentoFiltros filtros)
{
    // Replaces any page size the caller set; it has to equal plan.pageSize below, as both describe
    // the same pages.
    filtros.porPagina = kPorPaginaDelDia;
    EmitidosRepository *repo = &repositorio;
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // closure has to outlast every task it returns.
    std::function<QCoro::Task<ListPage<SunatDocumento>>(int)> leerPagina =
        [repo, filtros](int pagina) -> QCoro::Task<ListPage<SunatDocumento>> {
        // Captured values are const in this lambda, so each page number is set on a fresh copy of
        // the filters.
        DocumentoFiltros f = filtros;
        f.pagina = pagina;
        QCoro::Task<PaginatedResult<SunatDocumento>> leyendo = repo->listarEmitidos(f);
        PaginatedResult<SunatDocumento> res = co_await std::move(leyendo);
        ListPage<SunatDocumento> leida;
        leida.items = std::move(res.items);
        leida.lastPage = res.paginacion.ultimaPagina;
        co_return leida;
    };
    PagedListPlan<SunatDocumento> plan;
    plan.pageSize = kPorPaginaDelDia;
    plan.inFlight = 1;
    // The ceiling counts rows, not pages: 50 × 100 = 5000. Going past it is an error because a
    // list cut short could make an issued voucher look absent.
    plan.ceiling = qsizetype(kMaxPaginasDelDia) * kPorPaginaDelDia;
    plan.tooLongText = QStringLiteral("La lista de comprobantes del día es demasiado larga para verificarla.");
    QCoro::Task<ListPage<SunatDocumento>> leyendo = readEveryPage<SunatDocumento>(std::move(leerPagina), std::move(plan));
    ListPage<SunatDocumento> todas = co_await std::move(leyendo);
    co_return std::move(todas.items);
}

QCoro::Task<QList<SunatDocumento>> documentosParaVerificar(EmitidosRepository &repositorio, ComprobanteEnviado enviado)
{
    DocumentoFiltros filtros;
    filtros.tipoDocumento = enviado.tipo;
    // Both bounds are the voucher's own date, so the search covers a single day. A wrong date here
    // would hide the voucher from the comparison.
    filtros.fechaDesde = enviado.fecha;
    filtros.fechaHasta = enviado.fecha;
    // The search matches any text; a client without a number is searched by nothing.
    if (!sinDocumentoCliente(enviado.numDocCliente))
        filtros.search = enviado.numDocCliente.trimmed();
    QCoro::Task<QList<SunatDocumento>> leyendo = emitidosTodasLasPaginas(repositorio, filtros);
    QList<SunatDocumento> filas = co_await std::move(leyendo);
    co_return filas;
}

namespace {

// Gives the raw answer the result type that the rules use. The function is taken by value so that
// it stays in this frame until the answer arrives; a failed send is not caught and passes to the
// awaiting code.
QCoro::Task<ComprobanteEmitido> enviarComprobante(std::function<QCoro::Task<QJsonObject>()> enviar)
{
    QCoro::Task<QJsonObject> enviando = enviar();
    ComprobanteEmitido hecho;
    hecho.respuesta = co_await std::move(enviando);
    co_return hecho;
}

} // namespace

QCoro::Task<IssueResult<ComprobanteEmitido>> emitirUnaVez(const QObject *dueno, EmitidosRepository &repositorio,
                                                          ComprobanteEnviado enviado,
                                                          std::function<QCoro::Task<QJsonObject>()> enviar,
                                                          std::function<void(const QString &)> comprobando)
{
    // The rules run inside issueOnce, so they carry their own copies of enviado and a plain
    // pointer to the repository, which must stay alive until the task ends.
    EmitidosRepository *repo = &repositorio;
    IssueOnceRules<ComprobanteEmitido, QList<SunatDocumento>> reglas;
    reglas.read = [repo, enviado] { return documentosParaVerificar(*repo, enviado); };
    reglas.send = [enviar] { return enviarComprobante(enviar); };
    // Both lists are needed to tell a similar voucher that was already there from the one just
    // sent. They come from the same read rule, hence the same filters, so a difference between
    // them is not due to the search.
    reglas.match = [enviado](const QList<SunatDocumento> &antes, const QList<SunatDocumento> &ahora) {
        return comprobanteNuevo(enviado, antes, ahora);
    };
    reglas.words = palabrasComprobante(enviado.tipo);
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<ComprobanteEmitido>> emitiendo = issueOnce(dueno, std::move(reglas));
    IssueResult<ComprobanteEmitido> r = co_await std::move(emitiendo);
    co_return r;
}

QCoro::Task<PollResult<SunatDocumento>> confirmarEstadoSunat(EmitidosController &controller, qint64 id,
                                                             FactDocumentType tipo,
                                                             std::function<void(const QString &)> progreso)
{
    // Called without a test, here and in alEstado, so progreso must hold a function; an empty
    // std::function would throw.
    progreso(QStringLiteral("Confirmando estado SUNAT…"));
    // Only states in transit are announced. The outcome is left to the PollResult, so the caller
    // words the final message.
    std::function<void(const QString &)> alEstado = [progreso](const QString &estado) {
        if (estadoSunatEsEnTransito(estado))
            progreso(QStringLiteral("Estado SUNAT: ") + estado + QStringLiteral("…"));
    };
    QCoro::Task<PollResult<SunatDocumento>> esperando = controller.esperarEstadoFinal(id, alEstado, tipo);
    PollResult<SunatDocumento> fin = co_await std::move(esperando);
    co_return fin;
}

} // namespace comprobante_emision
