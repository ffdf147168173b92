/*
 * Builds the rows of the voids tab, gives them titles and numeric keys, and decides when a reload
 * may be skipped. Vouchers are paired with their verdict and notice, while communications and
 * voiding summaries are wrapped in one item type and sorted into a single list. An item's kind
 * says which of its two optional payloads is read, and a missing payload falls back to a neutral
 * text.
 */
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <QHash>

#include <algorithm>

QList<OperacionesBajaComprobante> OperacionesBajaComprobante::desdeDocumentos(const QList<SunatDocumento> &documentos,
                                                                            const QDateTime &ahora)
{
    // Notices come from the whole set of documents at once, so they are computed before the loop
    // and then looked up by each document's key.
    const QMap<QString, AvisoBajaOperativo> avisos = evaluarAvisosOperativosBajas(documentos);
    QList<OperacionesBajaComprobante> filas;
    filas.reserve(documentos.size());
    for (const SunatDocumento &d : documentos) {
        const OperacionesBajaEvaluacion e = OperacionesBajaReglas::evaluarComprobante(d, ahora);
        OperacionesBajaComprobante fila{d, e.elegible, e.canal, e.motivo, std::nullopt};
        const auto aviso = avisos.constFind(OperacionesBajaReglas::claveAviso(d));
        if (aviso != avisos.constEnd())
            fila.aviso = *aviso;
        filas.append(fila);
    }
    return filas;
}

OperacionAnulacionItem OperacionAnulacionItem::ra(const OperacionBaja &baja)
{
    return {OperacionAnulacionTipo::ra, baja, std::nullopt};
}

OperacionAnulacionItem OperacionAnulacionItem::rc(const OperacionResumen &resumen)
{
    return {OperacionAnulacionTipo::rcAnulacion, std::nullopt, resumen};
}

namespace {

QString anulacionItemFecha(const OperacionAnulacionItem &item)
{
    // An item without its payload gets an empty date and so sorts to the end.
    if (item.tipo == OperacionAnulacionTipo::ra)
        return item.baja ? item.baja->fecha : QString();
    return item.resumen ? item.resumen->fechaReferencia : QString();
}

} // namespace

QList<OperacionAnulacionItem> OperacionAnulacionItem::combinar(const QList<OperacionBaja> &bajas,
                                                               const QList<OperacionResumen> &resumenes)
{
    QList<OperacionAnulacionItem> items;
    items.reserve(bajas.size() + resumenes.size());
    for (const OperacionBaja &b : bajas)
        items.append(ra(b));
    for (const OperacionResumen &r : resumenes)
        items.append(rc(r));
    // Dates are compared as text, which follows time only when they are written year first:
    // "2024-05-03" goes before "2024-04-30". The stable sort keeps communications ahead of
    // summaries with the same date text.
    std::stable_sort(items.begin(), items.end(), [](const OperacionAnulacionItem &a, const OperacionAnulacionItem &b) {
        return anulacionItemFecha(a) > anulacionItemFecha(b);
    });
    return items;
}

QString OperacionAnulacionItem::tituloListado() const
{
    if (tipo == OperacionAnulacionTipo::rcAnulacion)
        return resumen ? resumen->tituloListado() : QStringLiteral("RC anulación");
    if (!baja)
        return QStringLiteral("Comunicación RA");
    // The identifier, the description and the date are tried in turn, each skipped when blank.
    if (const QString t = baja->identifier.value_or(QString()).trimmed(); !t.isEmpty())
        return t;
    if (const QString t = baja->descripcion.trimmed(); !t.isEmpty())
        return t;
    if (const QString t = baja->fecha.trimmed(); !t.isEmpty())
        return QStringLiteral("RA ") + t;
    return QStringLiteral("Comunicación RA");
}

QString OperacionAnulacionItem::tipoListadoLabel() const
{
    if (tipo == OperacionAnulacionTipo::ra)
        return QStringLiteral("Com. baja");
    return resumen ? resumen->tipoLabel() : QStringLiteral("Anulación");
}

namespace {

std::optional<qint64> anulacionId(const OperacionAnulacionItem &item)
{
    if (item.tipo == OperacionAnulacionTipo::ra)
        return item.baja ? item.baja->id : std::nullopt;
    return item.resumen ? item.resumen->id : std::nullopt;
}

} // namespace

qint64 operacionesBajasClaveFila(const OperacionAnulacionItem &item)
{
    const qint64 tipo = item.tipo == OperacionAnulacionTipo::ra ? 0 : 1;
    // The kind takes the lowest bit: id 7 gives 14 for an RA and 15 for an RC.
    if (const std::optional<qint64> id = anulacionId(item); id && *id > 0)
        return *id * 2 + tipo;
    // Without an id the title keys the row, below every real id.
    return -2 * qint64(qHash(item.tituloListado()) & 0x3fffffffffffLL) - 2 - tipo;
}

qint64 operacionesBajasClaveFila(const OperacionesBajaComprobante &fila)
{
    const SunatDocumento &d = fila.documento;
    // The type fills the five low bits, with 0 for none, so the enumerator plus one must stay
    // below 32 or it would run into the id. Id 10 without a type gives 320.
    const qint64 tipo = d.tipoDocumento ? qint64(FactDocumentType::Value(*d.tipoDocumento)) + 1 : 0;
    return d.id * 32 + tipo;
}

namespace operaciones_bajas_refresco {

bool esVisible(bool silent, bool yaMostrado)
{
    return !silent || !yaMostrado;
}

bool omitirBajas(bool loadingBajas, bool bajasLoaded, bool force, bool loadingComprobantes)
{
    // A running load blocks even a forced call.
    return loadingBajas || (bajasLoaded && !force && !loadingComprobantes);
}

bool omitirComprobantes(bool loadingComprobantes, bool force, bool hayComprobantes, bool hayError)
{
    // A period that came back without rows does not count as loaded, so the next call requests it
    // again.
    return loadingComprobantes || (!force && hayComprobantes && !hayError);
}

} // namespace operaciones_bajas_refresco
