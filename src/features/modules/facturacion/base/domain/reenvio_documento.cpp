/*
 * Judges a resend by comparing the normalized SUNAT states of two reads of one document, and wraps
 * a positive result for the issue-once routine.
 */
#include "features/modules/facturacion/base/domain/reenvio_documento.h"

#include "features/modules/facturacion/base/models/sunat_estados.h"

namespace reenvio {

IssueWords palabrasReenvio()
{
    IssueWords w;
    w.subject = QStringLiteral("el reenvío");
    w.verb = QStringLiteral("reenviar");
    return w;
}

IssueMatch<ReenvioHecho> reenvioTomado(const SunatDocumento &antes, const SunatDocumento &ahora)
{
    const QString antesEstado = normalizarEstadoSunat(antes.sunatStatus);
    const QString ahoraEstado = normalizarEstadoSunat(ahora.sunatStatus);
    const bool dejaReenvio = ahoraEstado == u"enviado" || ahoraEstado == u"en proceso" || ahoraEstado == u"aceptado"
                             || ahoraEstado == u"observado";
    // Both tests are needed: "enviado" before and after proves nothing, since the document was
    // already there.
    if (ahoraEstado == antesEstado || !dejaReenvio)
        return IssueMatch<ReenvioHecho>::nothingNew();
    ReenvioHecho hecho;
    // Only the document is filled; respuesta stays empty because this path has no service answer.
    hecho.documento = ahora;
    return IssueMatch<ReenvioHecho>::foundRecord(std::move(hecho));
}

} // namespace reenvio
