#pragma once

#include "core/api/issue_once.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

// A client document that names nobody: empty, "-" or only zeros.
bool sinDocumentoCliente(const QString &numDoc);

// The texts' nouns: "el comprobante" in "Emitidos"; a note is "la nota".
IssueWords palabrasComprobante(FactDocumentType tipo);

// The document in `ahora` that `antes` did not hold and matches the send:
// type, series, day, client document (any when the send has none), total and
// the flow's own condition. Two such documents cannot be told apart.
IssueMatch<ComprobanteEmitido> comprobanteNuevo(const ComprobanteEnviado &enviado, const QList<SunatDocumento> &antes,
                                                const QList<SunatDocumento> &ahora);

} // namespace comprobante_emision
