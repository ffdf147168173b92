#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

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

// Resends one issued document, sent once on the issue-once routine. A voucher's
// detail offers it; the operations' resend service is the one that does it.
class ReenvioUnDocumento
{
public:
    virtual ~ReenvioUnDocumento() = default;
    virtual QCoro::Task<IssueResult<ReenvioHecho>> reenviarUnaVez(const QObject *dueno, qint64 id, FactDocumentType tipo,
                                                                 std::function<void(const QString &)> comprobando = {}) = 0;
};
