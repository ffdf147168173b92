// The dispatch-guide endpoints and the transfer-motive catalogue.
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"

#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"

#include <QJsonArray>

namespace {

QString guiasPath()
{
    return FacturacionContracts::base() + QStringLiteral("/dispatch-guides");
}

// An object counts as a guide when either key is there and not null. The value itself is not
// looked at, so an id of 0 or an empty number passes.
bool guiaTieneIdentidad(const QJsonObject &o)
{
    const auto presente = [&o](const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return !v.isUndefined() && !v.isNull();
    };
    return presente("id") || presente("numero_completo");
}

// Gives the value of the first key that is neither missing nor null: {"data": null, "datos":
// {...}} gives `datos`. When no key qualifies the result is Undefined, which callers test before
// falling back to the whole object.
QJsonValue guiaPrimeroPresente(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

// An exception_ptr cannot be inspected directly, so it is rethrown to find out its type. It must
// not be null, as rethrowing a null pointer is undefined.
QString textoFalloGuia(const std::exception_ptr &fallo)
{
    QString texto;
    try {
        std::rethrow_exception(fallo);
    } catch (const AppException &e) {
        texto = e.message();
    } catch (const std::exception &e) {
        texto = QString::fromUtf8(e.what());
    } catch (...) {
        texto = QStringLiteral("Error desconocido.");
    }
    const QString prefijo = QStringLiteral("Exception: ");
    const qsizetype at = texto.indexOf(prefijo);
    // The prefix is removed wherever it stands, not just at the start: "Fallo: Exception: x"
    // becomes "Fallo: x". A second one stays.
    if (at >= 0)
        texto.remove(at, prefijo.size());
    return texto;
}

// Searches from the outside in: the value under `data` or `datos`, or else the whole object, is
// tried first as the guide itself, then for a guide nested one layer further down. `sinFila` is
// thrown only when that first candidate is not an object.
QJsonObject GuiasFacturacionApi::guiaDetalleDesdeRespuesta(const QJsonObject &unwrapped, const QString &sinFila)
{
    QJsonValue candidato = guiaPrimeroPresente(unwrapped, {"data", "datos"});
    if (candidato.isUndefined())
        candidato = unwrapped;
    // A list directly under `data` is refused here, while the loop below accepts a list one layer
    // further in.
    if (!candidato.isObject())
        throw AppException(sinFila);
    const QJsonObject copia = candidato.toObject();
    if (guiaTieneIdentidad(copia))
        return normalizeGuiaListRow(copia);
    // With {"data": {"guia": [{"id": 7}]}}, `data` was opened above and has no identity of its
    // own, so the row is found here as the first element of `guia`. Later elements of a list are
    // not looked at, and the order of the keys decides when several hold a guide.
    for (const char *key : {"data", "datos", "guia", "dispatch_guide", "guia_remision"}) {
        const QJsonValue v = copia.value(QLatin1String(key));
        if (v.isObject() && guiaTieneIdentidad(v.toObject()))
            return normalizeGuiaListRow(v.toObject());
        if (v.isArray() && !v.toArray().isEmpty()) {
            const QJsonValue first = v.toArray().first();
            if (first.isObject() && guiaTieneIdentidad(first.toObject()))
                return normalizeGuiaListRow(first.toObject());
        }
    }
    // An object in which no identity was found is still normalised and returned.
    return normalizeGuiaListRow(copia);
}

QCoro::Task<QList<QJsonObject>> GuiasFacturacionApi::listarGuias(std::optional<QString> fechaDesde,
                                                                 std::optional<QString> fechaHasta,
                                                                 std::optional<QString> tipo, int limit,
                                                                 std::optional<QString> sunatStatus,
                                                                 std::chrono::milliseconds deadline)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(limit)});
    // A filter that is not set leaves its key out of the query altogether; the limit is always
    // sent.
    if (tipo)
        query.append({QStringLiteral("tipo"), *tipo});
    if (sunatStatus)
        query.append({QStringLiteral("sunat_status"), *sunatStatus});
    if (fechaDesde)
        query.append({QStringLiteral("fecha_desde"), *fechaDesde});
    if (fechaHasta)
        query.append({QStringLiteral("fecha_hasta"), *fechaHasta});
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", urlFor(guiasPath(), query), std::nullopt, FacturacionDecoder::jsonObject, deadline);
    QList<QJsonObject> rows = co_await std::move(requesting);
    co_return rows;
}

QCoro::Task<QJsonObject> GuiasFacturacionApi::obtenerGuia(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting = requestObject("GET", urlFor(FacturacionContracts::guiaById(id)), std::nullopt,
                                                        FacturacionDecoder::jsonObject, deadline);
    const QJsonObject unwrapped = co_await std::move(requesting);
    co_return guiaDetalleDesdeRespuesta(unwrapped, QStringLiteral("Respuesta inválida al consultar la guía."));
}

// Goes through the same row search as obtenerGuia(), so the controller can use either answer in
// place of the other.
QCoro::Task<QJsonObject> GuiasFacturacionApi::consultarEstadoGuia(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting = requestObject("GET", urlFor(FacturacionContracts::guiaEstado(id)),
                                                        std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const QJsonObject unwrapped = co_await std::move(requesting);
    co_return guiaDetalleDesdeRespuesta(unwrapped,
                                        QStringLiteral("Respuesta inválida al consultar estado de la guía."));
}

// The decoded answer is returned without the row search and normalisation that the two queries
// apply, so callers should not expect a list row from it. The same holds for the carrier's
// creation and for the correction.
QCoro::Task<QJsonObject> GuiasFacturacionApi::crearGuiaRemision(OrderedJsonObject body,
                                                                std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting =
        requestAsserted("POST", urlFor(guiasPath()), body.toJson(), FacturacionDecoder::map, deadline);
    QJsonObject answer = co_await std::move(requesting);
    co_return answer;
}

QCoro::Task<QJsonObject> GuiasFacturacionApi::crearGuiaTransportista(OrderedJsonObject body,
                                                                     std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting =
        requestAsserted("POST", urlFor(FacturacionContracts::base() + QStringLiteral("/dispatch-guides-transportista")),
                        body.toJson(), FacturacionDecoder::map, deadline);
    QJsonObject answer = co_await std::move(requesting);
    co_return answer;
}

// Writes to the same path that obtenerGuia() reads.
QCoro::Task<QJsonObject> GuiasFacturacionApi::actualizarGuia(qint64 id, OrderedJsonObject body,
                                                             std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting = requestAsserted("PUT", urlFor(FacturacionContracts::guiaById(id)),
                                                          body.toJson(), FacturacionDecoder::map, deadline);
    QJsonObject answer = co_await std::move(requesting);
    co_return answer;
}

QCoro::Task<QByteArray> GuiasFacturacionApi::downloadGuiaPdf(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QByteArray> fetching =
        fetchBytes(urlFor(FacturacionContracts::guiaPdf(id)), QStringLiteral("PDF de guía"), deadline);
    QByteArray bytes = co_await std::move(fetching);
    co_return bytes;
}

QCoro::Task<QByteArray> GuiasFacturacionApi::downloadGuiaXml(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QByteArray> fetching =
        fetchBytes(urlFor(FacturacionContracts::guiaXml(id)), QStringLiteral("XML de guía"), deadline);
    QByteArray bytes = co_await std::move(fetching);
    co_return bytes;
}

QCoro::Task<QList<GuiaRegistradaExterna>> GuiasFacturacionApi::listarGrtRegistradasExternas(
    std::chrono::milliseconds deadline)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(kLimiteGrtRegistradas)});
    // The whole reply is kept, rather than a decoded list, because itemsSinPaginas() works on it.
    QCoro::Task<Reply> exchanging =
        exchange("GET",
                 urlFor(FacturacionContracts::base() + QStringLiteral("/servicios/grt-registradas-externas"), query),
                 std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    QList<GuiaRegistradaExterna> rows;
    for (const QJsonObject &fila : itemsSinPaginas(reply))
        rows << GuiaRegistradaExterna::fromApiRow(fila);
    co_return rows;
}

QCoro::Task<QList<GuiaCatalogoOpcion>> GuiasFacturacionApi::listarCatalogoGuia(std::chrono::milliseconds deadline)
{
    QList<GuiaCatalogoOpcion> out;
    // Declared outside the try block so that the checks below can run after it, where their own
    // failures are not swallowed.
    std::optional<Reply> reply;
    try {
        QCoro::Task<Reply> exchanging =
            exchange("GET", urlFor(guiasPath() + QStringLiteral("/catalogs/transfer-reasons")), std::nullopt,
                     FacturacionDecoder::jsonObject, deadline);
        reply = co_await std::move(exchanging);
    } catch (const CancelledException &) {
        // Caught ahead of the general handler, which would turn a cancellation into an empty list
        // and so let listarMotivosTrasladoGuia() carry on with the built-in motives.
        throw;
    } catch (...) {
        co_return out;
    }
    // The reply comes with its status, and one outside 200 to 299 has to be sorted out here before
    // its body is read as a catalogue.
    if (reply->status < 200 || reply->status >= 300)
        co_return out;
    const QJsonObject unwrapped = unwrapFacturacionPayload(reply->map);
    // The list may sit under any of three keys. If none is present the object itself becomes the
    // candidate, and since toArray() gives an empty array for anything that is not one, an
    // unexpected shape ends as no options instead of an error.
    QJsonValue candidato = guiaPrimeroPresente(unwrapped, {"data", "datos", "items"});
    if (candidato.isUndefined())
        candidato = unwrapped;
    for (const QJsonValue &item : candidato.toArray()) {
        if (!item.isObject())
            continue;
        const GuiaCatalogoOpcion opcion = GuiaCatalogoOpcion::fromJson(item.toObject());
        // Entries without a code are left out; if that leaves none, the caller sees an empty list
        // as after a failure.
        if (!opcion.codigo.isEmpty())
            out << opcion;
    }
    co_return out;
}

QCoro::Task<QList<GuiaCatalogoOpcion>> GuiasFacturacionApi::listarMotivosTrasladoGuia(std::chrono::milliseconds deadline)
{
    QCoro::Task<QList<GuiaCatalogoOpcion>> listing = listarCatalogoGuia(deadline);
    QList<GuiaCatalogoOpcion> lista = co_await std::move(listing);
    // Empty stands for several cases alike: a failed or timed-out request, a refused status, an
    // unexpected shape or a catalogue with no usable entry.
    if (lista.isEmpty())
        lista = GuiaRemisionCatalogo::motivosTraslado();
    co_return lista;
}
