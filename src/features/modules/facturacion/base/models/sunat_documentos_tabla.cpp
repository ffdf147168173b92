/*
 * Fills in missing trade names for a table of documents by looking up each client's trimmed
 * document number in a hash, working from list to document to client and returning copies.
 */
#include "features/modules/facturacion/base/models/sunat_documentos_tabla.h"

ClienteDatos enrichClienteDatosTabla(const ClienteDatos &cliente, const QHash<QString, QString> &nombresPorNumDoc)
{
    if (!cliente.nombreComercial.value_or(QString()).trimmed().isEmpty())
        return cliente;
    // An unknown number yields an empty name, which leaves the client as it was.
    const QString nombre = nombresPorNumDoc.value(cliente.numDoc.trimmed()).trimmed();
    return nombre.isEmpty() ? cliente : cliente.copyWith(nombre);
}

SunatDocumento enrichSunatDocumentoTabla(const SunatDocumento &documento,
                                         const QHash<QString, QString> &nombresPorNumDoc)
{
    ClienteDatos cliente = enrichClienteDatosTabla(documento.cliente, nombresPorNumDoc);
    // Equality is the sign that nothing was filled in, so no copy with changes is built.
    if (cliente == documento.cliente)
        return documento;
    SunatDocumento::Cambios c;
    c.cliente = std::move(cliente);
    return documento.copyWith(c);
}

QList<SunatDocumento> enrichSunatDocumentosTabla(const QList<SunatDocumento> &documentos,
                                                 const QHash<QString, QString> &nombresPorNumDoc)
{
    // Without names no row can change, so the loop is skipped.
    if (nombresPorNumDoc.isEmpty())
        return documentos;
    QList<SunatDocumento> out;
    out.reserve(documentos.size());
    for (const SunatDocumento &d : documentos)
        out.append(enrichSunatDocumentoTabla(d, nombresPorNumDoc));
    return out;
}
