/*
 * Collects the ids of one day's credit or debit notes that may belong to a source document. The
 * list is asked by kind and date over all pages, then each row's reference is compared with the
 * source's series and correlative. References come in several shapes, so they are reduced to those
 * two parts first.
 */
#include "features/modules/facturacion/services/nota_emision_control.h"

#include "features/modules/facturacion/repositories/emitidos_repository.h"
#include "features/modules/facturacion/services/comprobante_emision_control.h"

#include <QJsonValue>

namespace nota_emision {

namespace {

// The service may send a number or a string: 123 and " 123 " both give "123", and a missing key
// gives an empty text.
QString textoReferenciaNota(const QJsonObject &ref, const char *clave)
{
    const QJsonValue v = ref.value(QLatin1String(clave));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString().trimmed();
}

// "00000123" and "123" name the same correlative.
QString correlativoSinCeros(QString texto)
{
    // The last character is always kept, so "000" becomes "0" and not an empty text.
    while (texto.size() > 1 && texto.startsWith(QLatin1Char('0')))
        texto.remove(0, 1);
    return texto;
}

} // namespace

bool notaSobreOrigen(const SunatDocumento &nota, const SunatDocumento &origen)
{
    if (!nota.documentoModificado)
        return true;
    const QJsonObject &ref = *nota.documentoModificado;
    QString numero = textoReferenciaNota(ref, "numero_completo");
    if (numero.isEmpty())
        numero = textoReferenciaNota(ref, "numero");
    QString serie = textoReferenciaNota(ref, "serie");
    QString correlativo = textoReferenciaNota(ref, "correlativo");
    // The joined number is split only when both separate fields are blank: "F001-00000123" gives
    // "F001" and "00000123". The cut is at the first dash, and everything after it is the
    // correlative.
    if (serie.isEmpty() && correlativo.isEmpty() && numero.contains(QLatin1Char('-'))) {
        serie = numero.section(QLatin1Char('-'), 0, 0);
        correlativo = numero.section(QLatin1Char('-'), 1);
    }
    // Half a reference can't rule the source out, so it counts as a possible match.
    if (serie.isEmpty() || correlativo.isEmpty())
        return true;
    return serie.compare(origen.serie.trimmed(), Qt::CaseInsensitive) == 0
        && correlativoSinCeros(correlativo) == correlativoSinCeros(origen.correlativo.trimmed());
}

QCoro::Task<QSet<qint64>> idsNotasDelDia(EmitidosRepository &repositorio, bool credito, SunatDocumento origen,
                                         QString fecha)
{
    DocumentoFiltros filtros;
    filtros.tipoDocumento = credito ? FactDocumentType::notaCredito : FactDocumentType::notaDebito;
    filtros.fechaDesde = fecha;
    filtros.fechaHasta = fecha;
    QCoro::Task<QList<SunatDocumento>> leyendo = comprobante_emision::emitidosTodasLasPaginas(repositorio, filtros);
    const QList<SunatDocumento> filas = co_await std::move(leyendo);
    QSet<qint64> ids;
    for (const SunatDocumento &d : filas) {
        // The kind is checked again on each row, so a note of the other kind never enters the set
        // even if the list returns one.
        if (d.tipoDocumento == filtros.tipoDocumento && notaSobreOrigen(d, origen))
            ids.insert(d.id);
    }
    co_return ids;
}

} // namespace nota_emision
