#pragma once

#include "core/api/issue_once.h"
#include "core/async/alive_guard.h"
#include "features/modules/facturacion/models/sunat_documento.h"
#include "features/modules/facturacion/models/reenvio_cola.h"
#include "features/modules/facturacion/services/fact_document_type.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ComprobantesFacturacionApi;
class OperacionesFacturacionApi;
class QObject;

// A resend that took: the service's answer, or the document read back in the
// state the resend left it.
struct ReenvioHecho
{
    QJsonObject respuesta;
    std::optional<SunatDocumento> documento;
};

namespace reenvio {

// The texts' nouns: "el reenvío" in "Emitidos", to "reenviar".
IssueWords palabrasReenvio();

// Whether `ahora`, the document read back after a resend whose answer was
// lost, shows the resend took: its SUNAT state moved from the one read
// before (`antes`) to one a resend leaves (enviado, en proceso, aceptado,
// observado). Any other change, or none, is nothing new.
IssueMatch<ReenvioHecho> reenvioTomado(const SunatDocumento &antes, const SunatDocumento &ahora);

} // namespace reenvio

// Reads and counts the resend queue and resends one document, over the
// login's operations client; the document is read through the invoices client. It never retries: a resend is sent once per call.
class ReenvioService
{
public:
    static constexpr std::chrono::milliseconds kTimeout{45000};

    ReenvioService(OperacionesFacturacionApi &api, ComprobantesFacturacionApi &comprobantes,
                   std::chrono::milliseconds timeout = kTimeout);

    // One page of `limit` rows from the start, under one time-out.
    QCoro::Task<ReenvioColaPagina> listarPendientes(int limit);
    // Every page of `porPagina` rows (limit and offset) up to the reply's
    // total, each page under its own time-out; the digest of the first page.
    QCoro::Task<ReenvioColaPagina> listarTodosPendientes(int porPagina);
    // The queue's total, asking for one row.
    QCoro::Task<qint64> contarPendientes();
    QCoro::Task<QJsonObject> reenviarPorTipo(qint64 id, FactDocumentType tipo);
    // Resends once on the issue-once routine: the document is read first (its
    // SUNAT state), the resend goes out once, and a lost answer is looked up
    // by reading the document again for 60 s (`comprobando` is told so).
    QCoro::Task<IssueResult<ReenvioHecho>> reenviarUnaVez(const QObject *dueno, qint64 id, FactDocumentType tipo,
                                                         std::function<void(const QString &)> comprobando = {});

    // A SUNAT or service code first, then a kind's name, segment or label
    // (any case), in the kinds' order; none for a blank or unknown text.
    static std::optional<FactDocumentType> documentTypeFrom(const QString &texto);
    static std::optional<FactDocumentType> documentTypeFromRecurso(const std::optional<QString> &tipoRecurso,
                                                                  const QString &tipoDocumento);

private:
    OperacionesFacturacionApi &m_api;
    ComprobantesFacturacionApi &m_comprobantes;
    std::chrono::milliseconds m_timeout;
    // Ends the paging of a queue read when the service goes.
    Lifetime m_lifetime;
};
