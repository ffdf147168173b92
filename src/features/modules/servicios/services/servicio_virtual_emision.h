#pragma once

#include "core/api/issue_once.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_inputs.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ServiciosController;

// The documents the service generates for a stage from what it already holds.
enum class DocumentoVirtual { guiaRemitente, guiaTransportista, ticketPeso };

// A virtual document the service has.
struct DocumentoVirtualEmitido
{
    // The answer's `numero` when it came; else the number the read-back service carries.
    QString numero;
    // The service as the look-up read it back; none when the answer came.
    std::optional<Servicio> servicio;
};

namespace servicio_virtual {

// "la guía virtual" / "el ticket virtual", looked for in "el servicio", to "pedir".
IssueWords palabras(DocumentoVirtual documento);

// The document's number as the service holds it (trimmed; empty when none).
QString numeroDe(const Servicio &servicio, DocumentoVirtual documento);

// Found when the service read back carries a number for the document that
// the snapshot did not (none, or another): that is this request's.
IssueMatch<DocumentoVirtualEmitido> documentoNuevo(DocumentoVirtual documento, const Servicio &antes,
                                                   const Servicio &ahora);

// Asks the service once for the stage's virtual document on the issue-once
// routine: the service is read just before (a failed read asks nothing and
// fails), the request goes out once; a lost answer is looked up by reading
// the service back for 60 s (`comprobando` is told so).
QCoro::Task<IssueResult<DocumentoVirtualEmitido>>
pedirGuiaUnaVez(const QObject *dueno, ServiciosController &servicios, qint64 idServicio, ServicioGuia guia,
                ServicioGuiaVirtualInput input, std::function<void(const QString &)> comprobando = {});
QCoro::Task<IssueResult<DocumentoVirtualEmitido>>
pedirTicketUnaVez(const QObject *dueno, ServiciosController &servicios, qint64 idServicio,
                  ServicioTicketVirtualInput input, std::function<void(const QString &)> comprobando = {});

} // namespace servicio_virtual
