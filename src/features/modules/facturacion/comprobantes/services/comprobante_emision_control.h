#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/base/domain/comprobante_emision_reglas.h"
#include "core/formatting/decimal.h"
#include "core/time/poll.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class EmitidosController;
class EmitidosRepository;

namespace comprobante_emision {

// Every page the filters give (their own page ignored), read in order. Stops
// at an empty or the last page; a list longer than the ceiling fails, so a
// check never rests on a cut list.
QCoro::Task<QList<SunatDocumento>> emitidosTodasLasPaginas(EmitidosRepository &repositorio, DocumentoFiltros filtros);

// The issued documents a send is checked against: the day's of its type, of
// the client when it has a number, every page.
QCoro::Task<QList<SunatDocumento>> documentosParaVerificar(EmitidosRepository &repositorio, ComprobanteEnviado enviado);

// Issues a voucher once on the issue-once routine: the documents to check
// against are read first, `enviar` goes out once, a lost answer is looked up
// for 60 s (`comprobando` is told so) and the result is typed.
QCoro::Task<IssueResult<ComprobanteEmitido>> emitirUnaVez(const QObject *dueno, EmitidosRepository &repositorio,
                                                          ComprobanteEnviado enviado,
                                                          std::function<QCoro::Task<QJsonObject>()> enviar,
                                                          std::function<void(const QString &)> comprobando = {});

// Follows an issued document to its final SUNAT state, telling `progreso`
// "Confirmando estado SUNAT…" first and then "Estado SUNAT: <estado>…" for
// each state still in transit.
QCoro::Task<PollResult<SunatDocumento>> confirmarEstadoSunat(EmitidosController &controller, qint64 id,
                                                             FactDocumentType tipo,
                                                             std::function<void(const QString &)> progreso);

} // namespace comprobante_emision
