#pragma once

#include "core/api/issue_once.h"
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

// What a voucher sent carries that the look-up after a lost answer matches.
struct ComprobanteEnviado
{
    FactDocumentType tipo = FactDocumentType::factura;
    QString serie;         // empty: any series
    QString fecha;         // the issue date, "yyyy-MM-dd"
    QString numDocCliente; // empty, "-" or zeros: a client without a number
    std::optional<Decimal> total;
    // A further condition of the flow (a note: the document it modifies).
    std::function<bool(const SunatDocumento &)> ademas;
};

// A voucher issued: the send's answer, or the row the look-up found.
struct ComprobanteEmitido
{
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

// A client document that names nobody: empty, "-" or only zeros.
bool sinDocumentoCliente(const QString &numDoc);

// The texts' nouns: "el comprobante" in "Emitidos"; a note is "la nota".
IssueWords palabrasComprobante(FactDocumentType tipo);

// The issued documents a send is checked against: the day's of its type, of
// the client when it has a number, every page.
QCoro::Task<QList<SunatDocumento>> documentosParaVerificar(EmitidosRepository &repositorio, ComprobanteEnviado enviado);

// The document in `ahora` that `antes` did not hold and matches the send:
// type, series, day, client document (any when the send has none), total and
// the flow's own condition. Two such documents cannot be told apart.
IssueMatch<ComprobanteEmitido> comprobanteNuevo(const ComprobanteEnviado &enviado, const QList<SunatDocumento> &antes,
                                                const QList<SunatDocumento> &ahora);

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
