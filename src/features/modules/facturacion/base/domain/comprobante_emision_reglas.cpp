/*
 * Works out, from a list taken before a send and one taken after, which document is the voucher
 * that was sent. comprobanteNuevo drops the documents already seen, filters the rest by the send's
 * data and answers found, nothing new or cannot tell. The other functions read an id from a reply,
 * recognise a client without a number and choose the nouns for the texts.
 */
#include "features/modules/facturacion/base/domain/comprobante_emision_reglas.h"

#include <QSet>

namespace comprobante_emision {

namespace {

bool deTipoEmitido(const SunatDocumento &d, FactDocumentType tipo)
{
    return d.tipoDocumento && *d.tipoDocumento == tipo;
}

} // namespace

std::optional<qint64> idEntero(const QJsonValue &valor)
{
    if (valor.isDouble())
        return qint64(valor.toDouble());
    if (valor.isString()) {
        bool ok = false;
        // The whole trimmed text must be an integer: " 42 " gives 42, "42.0" gives none.
        const qint64 id = valor.toString().trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

bool sinDocumentoCliente(const QString &numDoc)
{
    QString t = numDoc.trimmed();
    if (t.isEmpty() || t == QLatin1String("-"))
        return true;
    t.remove(QLatin1Char('0'));
    return t.isEmpty();
}

IssueWords palabrasComprobante(FactDocumentType tipo)
{
    IssueWords w;
    if (tipo == FactDocumentType::notaCredito || tipo == FactDocumentType::notaDebito) {
        w.subject = QStringLiteral("la nota");
        w.feminine = true;
    }
    return w;
}

IssueMatch<ComprobanteEmitido> comprobanteNuevo(const ComprobanteEnviado &enviado, const QList<SunatDocumento> &antes,
                                                const QList<SunatDocumento> &ahora)
{
    QSet<qint64> vistos;
    for (const SunatDocumento &d : antes)
        vistos.insert(d.id);
    const bool sinCliente = sinDocumentoCliente(enviado.numDocCliente);
    QList<SunatDocumento> candidatos;
    bool otroTotal = false;
    for (const SunatDocumento &d : ahora) {
        if (vistos.contains(d.id) || !deTipoEmitido(d, enviado.tipo))
            continue;
        if (!enviado.serie.trimmed().isEmpty()
            && d.serie.trimmed().compare(enviado.serie.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        // A prefix match, so an issue date followed by a time still matches its day.
        if (!d.fechaEmision.startsWith(enviado.fecha))
            continue;
        // A send without a client number matches only documents that lack one too, however each
        // writes it: "-" matches "000".
        if (sinCliente ? !sinDocumentoCliente(d.cliente.numDoc) : d.cliente.numDoc.trimmed() != enviado.numDocCliente.trimmed())
            continue;
        if (enviado.ademas && !enviado.ademas(d))
            continue;
        // Everything but the total matches: the service may have rounded it
        // otherwise, or someone else issued for the client meanwhile. Neither
        // is taken as this send's, nor is the send offered again.
        if (enviado.total && d.totales.total.roundedToCents() != enviado.total->roundedToCents()) {
            otroTotal = true;
            continue;
        }
        candidatos.append(d);
    }
    // A single exact match wins even if another document differed only in its total; otroTotal
    // counts only when no candidate is left.
    if (candidatos.size() > 1 || (candidatos.isEmpty() && otroTotal))
        return IssueMatch<ComprobanteEmitido>::cannotTell();
    if (candidatos.isEmpty())
        return IssueMatch<ComprobanteEmitido>::nothingNew();
    ComprobanteEmitido hallado;
    hallado.documento = candidatos.first();
    return IssueMatch<ComprobanteEmitido>::foundRecord(std::move(hallado));
}

} // namespace comprobante_emision
