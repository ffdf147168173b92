#pragma once

#include "core/time/poll.h"
#include "features/modules/facturacion/models/documento_filtros.h"
#include "features/modules/facturacion/models/sunat_documento.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class EmitidosController;
class EmitidosRepository;

// How a voucher sent once ended.
enum class ComprobanteEnvioEstado {
    respondido, // the service answered: `respuesta`
    hallado,    // the answer was lost and the day's search shows a new voucher: `documento`
    desconocido // a search failed: nobody knows whether it was issued
};

struct ComprobanteEnvioResultado
{
    ComprobanteEnvioEstado estado = ComprobanteEnvioEstado::desconocido;
    QJsonObject respuesta;
    std::optional<SunatDocumento> documento;
};

namespace comprobante_emision {

// A reply's id as a whole number: a number cut, a text parsed; none otherwise.
std::optional<qint64> idEntero(const QJsonValue &valor);

// Every page the filters give (their own page ignored), read in order. Stops
// at an empty or the last page; a list longer than the ceiling fails, so a
// check never rests on a cut list.
QCoro::Task<QList<SunatDocumento>> emitidosTodasLasPaginas(EmitidosRepository &repositorio, DocumentoFiltros filtros);

// The service's issued documents of `fecha` ("yyyy-MM-dd") found by the
// client's document number, every page. Its own query, never a list's filters.
QCoro::Task<QList<SunatDocumento>> documentosDelCliente(EmitidosRepository &repositorio, QString numDocCliente,
                                                        QString fecha);

// Sends once through `enviar`. The client's documents of the day are noted
// first (a failed search sends nothing: `desconocido`). A refusal passes as
// it came; after a time-out or a lost answer the search runs again: a
// document of `tipo` not noted before is `hallado`, none rethrows the send's
// failure (it may be sent again), a failed search is `desconocido`.
QCoro::Task<ComprobanteEnvioResultado> enviarUnaVez(EmitidosRepository &repositorio, FactDocumentType tipo,
                                                    QString numDocCliente, QString fecha,
                                                    std::function<QCoro::Task<QJsonObject>()> enviar);

// Follows an issued document to its final SUNAT state, telling `progreso`
// "Confirmando estado SUNAT…" first and then "Estado SUNAT: <estado>…" for
// each state still in transit.
QCoro::Task<PollResult<SunatDocumento>> confirmarEstadoSunat(EmitidosController &controller, qint64 id,
                                                             FactDocumentType tipo,
                                                             std::function<void(const QString &)> progreso);

} // namespace comprobante_emision
