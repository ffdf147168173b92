#pragma once

#include "core/api/issue_once.h"
#include "core/async/alive_guard.h"
#include "features/modules/facturacion/base/domain/reenvio_documento.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ComprobantesFacturacionApi;
class OperacionesFacturacionApi;
class QObject;

// Reads and counts the resend queue and resends one document, over the
// login's operations client; the document is read through the invoices client. It never retries: a resend is sent once per call.
class ReenvioService : public ReenvioUnDocumento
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
                                                         std::function<void(const QString &)> comprobando = {}) override;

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
