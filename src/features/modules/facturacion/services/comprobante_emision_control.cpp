/*
 * Sends a voucher once and, when the answer is lost, finds out whether it was issued by comparing
 * the customer's documents of the day from before and after. enviarUnaVez drives this: it
 * searches, sends, and searches again if the outcome is unknown. The searches go through
 * documentosDelCliente, which reads all the pages and then drops other customers' rows.
 * confirmarEstadoSunat is a separate step for a document whose id is already known.
 */
#include "features/modules/facturacion/services/comprobante_emision_control.h"

#include "core/errors/app_exception.h"
#include "features/modules/facturacion/controllers/emitidos_controller.h"
#include "features/modules/facturacion/models/sunat_estados.h"
#include "features/modules/facturacion/repositories/emitidos_repository.h"
#include "core/api/write_outcome.h"

namespace comprobante_emision {

namespace {

constexpr int kPorPaginaDelDia = 100;
// With 100 rows to a page, this allows lists of up to 5000 rows.
constexpr int kMaxPaginasDelDia = 50;

bool deTipoEmitido(const SunatDocumento &d, FactDocumentType tipo)
{
    // A document without a type matches none, so it can't be taken for the voucher just sent.
    return d.tipoDocumento && *d.tipoDocumento == tipo;
}

} // namespace

std::optional<qint64> idEntero(const QJsonValue &valor)
{
    // The fraction is dropped: 12.9 gives 12.
    if (valor.isDouble())
        return qint64(valor.toDouble());
    if (valor.isString()) {
        bool ok = false;
        // The whole text must be a number once trimmed: " 15 " gives 15, while "15a", "12.5" and
        // an empty text give none.
        const qint64 id = valor.toString().trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

// `filtros` is the function's own copy, so setting the page and its size doesn't change the
// caller's filters.
QCoro::Task<QList<SunatDocumento>> emitidosTodasLasPaginas(EmitidosRepository &repositorio, DocumentoFiltros filtros)
{
    filtros.porPagina = kPorPaginaDelDia;
    QList<SunatDocumento> out;
    for (int pagina = 1;; ++pagina) {
        // Checked before asking for the page. A list of exactly 50 pages leaves the loop at page
        // 50; with 51, this throws instead of returning a part that would look complete.
        if (pagina > kMaxPaginasDelDia)
            throw AppException(QStringLiteral("La lista de comprobantes del día es demasiado larga para verificarla."));
        filtros.pagina = pagina;
        QCoro::Task<PaginatedResult<SunatDocumento>> leyendo = repositorio.listarEmitidos(filtros);
        const PaginatedResult<SunatDocumento> res = co_await std::move(leyendo);
        out.append(res.items);
        // With a last page of 3, pages 1 to 3 are read. An empty page ends the loop even if the
        // service announces more, and a last page of 0 ends it after the first.
        if (res.items.isEmpty() || pagina >= res.paginacion.ultimaPagina)
            break;
    }
    co_return out;
}

QCoro::Task<QList<SunatDocumento>> documentosDelCliente(EmitidosRepository &repositorio, QString numDocCliente,
                                                        QString fecha)
{
    DocumentoFiltros filtros;
    // The same day at both ends limits the search to that one date.
    filtros.fechaDesde = fecha;
    filtros.fechaHasta = fecha;
    filtros.search = numDocCliente.trimmed();
    QCoro::Task<QList<SunatDocumento>> leyendo = emitidosTodasLasPaginas(repositorio, filtros);
    const QList<SunatDocumento> filas = co_await std::move(leyendo);
    // The search matches any text: only the client's own documents count.
    QList<SunatDocumento> out;
    // Rows without a customer number are kept as well, so a voucher listed without it can still be
    // found.
    for (const SunatDocumento &d : filas)
        if (d.cliente.numDoc.trimmed().isEmpty() || d.cliente.numDoc.trimmed() == numDocCliente.trimmed())
            out.append(d);
    co_return out;
}

QCoro::Task<ComprobanteEnvioResultado> enviarUnaVez(EmitidosRepository &repositorio, FactDocumentType tipo,
                                                    QString numDocCliente, QString fecha,
                                                    std::function<QCoro::Task<QJsonObject>()> enviar)
{
    // Its default state is already `desconocido`, so it can be returned as it is when a search
    // fails.
    ComprobanteEnvioResultado desconocido;
    QSet<qint64> antes;
    try {
        // Must run before the send: without the earlier ids, an older document of the same day
        // could pass for the new one.
        QCoro::Task<QList<SunatDocumento>> consultando = documentosDelCliente(repositorio, numDocCliente, fecha);
        const QList<SunatDocumento> previos = co_await std::move(consultando);
        for (const SunatDocumento &d : previos)
            antes.insert(d.id);
    } catch (const CancelledException &) {
        // Cancelling is the caller's decision, not an unknown outcome, so it passes through. This
        // handler has to stand before the catch-all, which would otherwise swallow it.
        throw;
    } catch (...) {
        co_return desconocido;
    }
    // Kept outside the handler because C++ doesn't allow co_await inside a catch block, and the
    // second search has to await.
    std::exception_ptr fallo;
    try {
        QCoro::Task<QJsonObject> enviando = enviar();
        QJsonObject respuesta = co_await std::move(enviando);
        ComprobanteEnvioResultado r;
        r.estado = ComprobanteEnvioEstado::respondido;
        r.respuesta = std::move(respuesta);
        co_return r;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    // If it is known how the write ended, as with a refusal, there is nothing to look for and the
    // failure goes to the caller unchanged.
    if (writeOutcome(fallo) != WriteOutcome::unknown)
        std::rethrow_exception(fallo);
    QList<SunatDocumento> despues;
    try {
        // Uses the same number and date as the first search; with a wider one, documents that
        // existed before would look new.
        QCoro::Task<QList<SunatDocumento>> verificando = documentosDelCliente(repositorio, numDocCliente, fecha);
        despues = co_await std::move(verificando);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        co_return desconocido;
    }
    for (const SunatDocumento &d : despues) {
        // With ids 7 and 8 noted before and 7, 8 and 9 now, 9 is the one if its type fits. If
        // several are new, the first in the service's order is taken.
        if (deTipoEmitido(d, tipo) && !antes.contains(d.id)) {
            ComprobanteEnvioResultado r;
            r.estado = ComprobanteEnvioEstado::hallado;
            r.documento = d;
            co_return r;
        }
    }
    // The search worked and showed nothing new, so the caller gets the send's own failure, not one
    // from the search.
    std::rethrow_exception(fallo);
}

QCoro::Task<PollResult<SunatDocumento>> confirmarEstadoSunat(EmitidosController &controller, qint64 id,
                                                             FactDocumentType tipo,
                                                             std::function<void(const QString &)> progreso)
{
    // `progreso` is called without a check, and an empty std::function throws when called, so the
    // caller must pass a real one.
    progreso(QStringLiteral("Confirmando estado SUNAT…"));
    // Holds its own copy of `progreso`, so it doesn't depend on this function's parameter.
    std::function<void(const QString &)> alEstado = [progreso](const QString &estado) {
        // States that are not in transit are not announced here; the final one reaches the caller
        // in the returned result.
        if (estadoSunatEsEnTransito(estado))
            progreso(QStringLiteral("Estado SUNAT: ") + estado + QStringLiteral("…"));
    };
    QCoro::Task<PollResult<SunatDocumento>> esperando = controller.esperarEstadoFinal(id, alEstado, tipo);
    PollResult<SunatDocumento> fin = co_await std::move(esperando);
    co_return fin;
}

} // namespace comprobante_emision
