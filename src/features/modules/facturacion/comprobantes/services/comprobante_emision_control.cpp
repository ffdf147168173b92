#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"

#include "core/api/paged_list.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "core/api/mensaje_error_amigable.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"


#include <QSet>

namespace comprobante_emision {

namespace {

constexpr int kPorPaginaDelDia = 100;
constexpr int kMaxPaginasDelDia = 50;

bool deTipoEmitido(const SunatDocumento &d, FactDocumentType tipo)
{
    return d.tipoDocumento && *d.tipoDocumento == tipo;
}

} // namespace

std::optional<qint64> idEntero(const QJsonValue &valor)
{
    if (valor.isDouble())
        return qint64(valor.toDouble());
    if (valor.isString()) {
        bool ok = false;
        const qint64 id = valor.toString().trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

// One page after the other until an empty page or the last the service
// names; past its 50 pages the day's list fails.
QCoro::Task<QList<SunatDocumento>> emitidosTodasLasPaginas(EmitidosRepository &repositorio, DocumentoFiltros filtros)
{
    filtros.porPagina = kPorPaginaDelDia;
    EmitidosRepository *repo = &repositorio;
    std::function<QCoro::Task<ListPage<SunatDocumento>>(int)> leerPagina =
        [repo, filtros](int pagina) -> QCoro::Task<ListPage<SunatDocumento>> {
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
    plan.ceiling = qsizetype(kMaxPaginasDelDia) * kPorPaginaDelDia;
    plan.tooLongText = QStringLiteral("La lista de comprobantes del día es demasiado larga para verificarla.");
    QCoro::Task<ListPage<SunatDocumento>> leyendo = readEveryPage<SunatDocumento>(std::move(leerPagina), std::move(plan));
    ListPage<SunatDocumento> todas = co_await std::move(leyendo);
    co_return std::move(todas.items);
}

bool sinDocumentoCliente(const QString &numDoc)
{
    QString t = numDoc.trimmed();
    if (t.isEmpty() || t == QLatin1String("-"))
        return true;
    t.remove(QLatin1Char('0'));
    return t.isEmpty();
}

IssueWords palabrasComprobante(FactDocumentType tipo)
{
    IssueWords w;
    if (tipo == FactDocumentType::notaCredito || tipo == FactDocumentType::notaDebito) {
        w.subject = QStringLiteral("la nota");
        w.feminine = true;
    }
    return w;
}

QCoro::Task<QList<SunatDocumento>> documentosParaVerificar(EmitidosRepository &repositorio, ComprobanteEnviado enviado)
{
    DocumentoFiltros filtros;
    filtros.tipoDocumento = enviado.tipo;
    filtros.fechaDesde = enviado.fecha;
    filtros.fechaHasta = enviado.fecha;
    // The search matches any text; a client without a number is searched by nothing.
    if (!sinDocumentoCliente(enviado.numDocCliente))
        filtros.search = enviado.numDocCliente.trimmed();
    QCoro::Task<QList<SunatDocumento>> leyendo = emitidosTodasLasPaginas(repositorio, filtros);
    QList<SunatDocumento> filas = co_await std::move(leyendo);
    co_return filas;
}

IssueMatch<ComprobanteEmitido> comprobanteNuevo(const ComprobanteEnviado &enviado, const QList<SunatDocumento> &antes,
                                                const QList<SunatDocumento> &ahora)
{
    QSet<qint64> vistos;
    for (const SunatDocumento &d : antes)
        vistos.insert(d.id);
    const bool sinCliente = sinDocumentoCliente(enviado.numDocCliente);
    QList<SunatDocumento> candidatos;
    bool otroTotal = false;
    for (const SunatDocumento &d : ahora) {
        if (vistos.contains(d.id) || !deTipoEmitido(d, enviado.tipo))
            continue;
        if (!enviado.serie.trimmed().isEmpty()
            && d.serie.trimmed().compare(enviado.serie.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        if (!d.fechaEmision.startsWith(enviado.fecha))
            continue;
        if (sinCliente ? !sinDocumentoCliente(d.cliente.numDoc) : d.cliente.numDoc.trimmed() != enviado.numDocCliente.trimmed())
            continue;
        if (enviado.ademas && !enviado.ademas(d))
            continue;
        // Everything but the total matches: the service may have rounded it
        // otherwise, or someone else issued for the client meanwhile. Neither
        // is taken as this send's, nor is the send offered again.
        if (enviado.total && d.totales.total.roundedToCents() != enviado.total->roundedToCents()) {
            otroTotal = true;
            continue;
        }
        candidatos.append(d);
    }
    if (candidatos.size() > 1 || (candidatos.isEmpty() && otroTotal))
        return IssueMatch<ComprobanteEmitido>::cannotTell();
    if (candidatos.isEmpty())
        return IssueMatch<ComprobanteEmitido>::nothingNew();
    ComprobanteEmitido hallado;
    hallado.documento = candidatos.first();
    return IssueMatch<ComprobanteEmitido>::foundRecord(std::move(hallado));
}

namespace {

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
    EmitidosRepository *repo = &repositorio;
    IssueOnceRules<ComprobanteEmitido, QList<SunatDocumento>> reglas;
    reglas.read = [repo, enviado] { return documentosParaVerificar(*repo, enviado); };
    reglas.send = [enviar] { return enviarComprobante(enviar); };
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
    progreso(QStringLiteral("Confirmando estado SUNAT…"));
    std::function<void(const QString &)> alEstado = [progreso](const QString &estado) {
        if (estadoSunatEsEnTransito(estado))
            progreso(QStringLiteral("Estado SUNAT: ") + estado + QStringLiteral("…"));
    };
    QCoro::Task<PollResult<SunatDocumento>> esperando = controller.esperarEstadoFinal(id, alEstado, tipo);
    PollResult<SunatDocumento> fin = co_await std::move(esperando);
    co_return fin;
}

} // namespace comprobante_emision
