/*
 * Asks the server for a stage's virtual document through the issue-once routine and recognises the
 * document when the answer is lost. The two public requests differ in the controller call they
 * wrap and the document they name; both pass through one shared function that fills the routine's
 * rules: how to read the service, how to send, how to compare two readings and which words to
 * show. A result comes either from the answer, with its number and no service, or from comparing
 * the service before and after, with both.
 */
#include "features/modules/servicios/services/servicio_virtual_emision.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/errors/app_exception.h"
#include "features/modules/servicios/controllers/servicios_controller.h"

#include <QJsonValue>

namespace servicio_virtual {

IssueWords palabras(DocumentoVirtual documento)
{
    if (documento == DocumentoVirtual::ticketPeso)
        return IssueWords{QStringLiteral("el ticket virtual"), QStringLiteral("el servicio"), QStringLiteral("pedir"),
                          false};
    return IssueWords{QStringLiteral("la guía virtual"), QStringLiteral("el servicio"), QStringLiteral("pedir"), true};
}

QString numeroDe(const Servicio &servicio, DocumentoVirtual documento)
{
    // The last branch takes whatever is not one of the two guides, so a value added to the enum
    // needs its own case here.
    const std::optional<QString> &n = documento == DocumentoVirtual::guiaRemitente ? servicio.numeroGuiaRemision
                                      : documento == DocumentoVirtual::guiaTransportista
                                          ? servicio.numeroGuiaTransportista
                                          : servicio.numeroTicketPeso;
    return n ? n->trimmed() : QString();
}

IssueMatch<DocumentoVirtualEmitido> documentoNuevo(DocumentoVirtual documento, const Servicio &antes,
                                                   const Servicio &ahora)
{
    const QString numero = numeroDe(ahora, documento);
    // Both numbers are trimmed, so a change in spaces alone is no new document. None before and
    // "15" now is a find, and so is "14" before and "15" now; "15" both times is not.
    if (numero.isEmpty() || numero == numeroDe(antes, documento))
        return IssueMatch<DocumentoVirtualEmitido>::nothingNew();
    return IssueMatch<DocumentoVirtualEmitido>::foundRecord(DocumentoVirtualEmitido{numero, ahora});
}

namespace {

QString textoDe(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', -1);
    // A missing key ends here as empty text, so an answer without a number still counts as an
    // answer, with `numero` empty.
    return QString();
}

QCoro::Task<DocumentoVirtualEmitido> respondido(QCoro::Task<QJsonObject> pidiendo)
{
    const QJsonObject respuesta = co_await std::move(pidiendo);
    co_return DocumentoVirtualEmitido{textoDe(respuesta.value(QStringLiteral("numero"))), std::nullopt};
}

QCoro::Task<IssueResult<DocumentoVirtualEmitido>> pedirUnaVez(const QObject *dueno, ServiciosController &servicios,
                                                              qint64 idServicio, DocumentoVirtual documento,
                                                              std::function<QCoro::Task<QJsonObject>()> pedir,
                                                              std::function<void(const QString &)> comprobando)
{
    // The closures below copy this pointer, so the controller must outlive the request.
    ServiciosController *s = &servicios;
    IssueOnceRules<DocumentoVirtualEmitido, Servicio> reglas;
    reglas.read = [s, idServicio] { return s->getById(idServicio); };
    // `pedir` is called only when the routine sends; building the rules asks the server nothing.
    reglas.send = [pedir] { return respondido(pedir()); };
    reglas.match = [documento](const Servicio &antes, const Servicio &ahora) {
        return documentoNuevo(documento, antes, ahora);
    };
    reglas.words = palabras(documento);
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<DocumentoVirtualEmitido>> pidiendo = issueOnce(dueno, std::move(reglas));
    IssueResult<DocumentoVirtualEmitido> r = co_await std::move(pidiendo);
    co_return r;
}

} // namespace

QCoro::Task<IssueResult<DocumentoVirtualEmitido>>
pedirGuiaUnaVez(const QObject *dueno, ServiciosController &servicios, qint64 idServicio, ServicioGuia guia,
                ServicioGuiaVirtualInput input, std::function<void(const QString &)> comprobando)
{
    ServiciosController *s = &servicios;
    const bool remitente = guia == ServicioGuia::remitente;
    // The function is no coroutine: it returns the task and its own parameters are gone while the
    // service is still being read. The input is therefore copied into the closure.
    std::function<QCoro::Task<QJsonObject>()> pedir = [s, idServicio, remitente, input] {
        return remitente ? s->virtualRemitente(idServicio, input) : s->virtualTransportista(idServicio, input);
    };
    return pedirUnaVez(dueno, servicios, idServicio,
                       remitente ? DocumentoVirtual::guiaRemitente : DocumentoVirtual::guiaTransportista,
                       std::move(pedir), std::move(comprobando));
}

QCoro::Task<IssueResult<DocumentoVirtualEmitido>>
pedirTicketUnaVez(const QObject *dueno, ServiciosController &servicios, qint64 idServicio,
                  ServicioTicketVirtualInput input, std::function<void(const QString &)> comprobando)
{
    ServiciosController *s = &servicios;
    std::function<QCoro::Task<QJsonObject>()> pedir = [s, idServicio, input] {
        return s->virtualTicketPeso(idServicio, input);
    };
    return pedirUnaVez(dueno, servicios, idServicio, DocumentoVirtual::ticketPeso, std::move(pedir),
                       std::move(comprobando));
}

} // namespace servicio_virtual
