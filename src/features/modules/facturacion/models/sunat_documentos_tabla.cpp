/*
 * Returns the document list with missing customer trade names filled in from a lookup by trimmed
 * document number, keeping the order and length of the input.
 */
#include "features/modules/facturacion/models/sunat_documentos_tabla.h"

QList<SunatDocumento> enrichSunatDocumentosTabla(const QList<SunatDocumento> &documentos,
                                                 const QHash<QString, QString> &nombresPorNumDoc)
{
    // With no names to offer, the input list goes back whole instead of being rebuilt row by row.
    if (nombresPorNumDoc.isEmpty())
        return documentos;
    QList<SunatDocumento> out;
    out.reserve(documentos.size());
    for (const SunatDocumento &d : documentos) {
        if (!d.cliente.nombreComercial.value_or(QString()).trimmed().isEmpty()) {
            out.append(d);
            continue;
        }
        const QString nombre = nombresPorNumDoc.value(d.cliente.numDoc.trimmed()).trimmed();
        if (nombre.isEmpty()) {
            out.append(d);
            continue;
        }
        SunatDocumento::Cambios c;
        c.cliente = d.cliente.copyWith(nombre);
        out.append(d.copyWith(c));
    }
    return out;
}
