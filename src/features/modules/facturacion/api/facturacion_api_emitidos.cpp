// Endpoints of issued documents, notes, resends and bancarización.
#include "features/modules/facturacion/api/facturacion_api.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/api/facturacion_contracts.h"
#include "features/modules/facturacion/api/facturacion_list_rows.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Coroutines that query and send issued documents, notes, resends, alerts and payment reports, all
// under the same fixed deadline. A call builds its path and query with the plain helpers, awaits
// one request and then maps the answer to typed results. Calls that use exchange directly judge
// the status themselves, while the others leave that to the request helpers they await. Notes and
// resends share enviarEmision, so their failures are handled in one place. The list of note
// motives is the exception: it falls back to a built-in list instead of throwing, except on
// cancellation.
bool exitoEmitidos(int status)
{
    return status >= 200 && status < 300;
}

// A missing key and an explicit null are the same here. Empty values such as "", 0 or [] do count
// as present, so they stop a search through alternative keys.
bool presenteEmitidos(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// The tail must bring its own leading slash, since the two parts are simply joined; it is read as
// Latin-1, which suits plain ASCII paths.
QString rutaFacturacion(const char *tail)
{
    return FacturacionContracts::base() + QLatin1String(tail);
}

// A failure that is the reply's shape, not the service's words.
[[noreturn]] void formaInvalida(int status, const QString &detalle)
{
    // Unlike the other throws here it passes no facts of the reply, only the status and a text
    // made on this side.
    throw FacturacionApiException(status, QStringLiteral("Respuesta inválida del servicio de facturación: ") + detalle);
}

// The built-in list stands in for any failure of the motives; a cancellation
// is a clean stop and passes.
QList<NotaMotivoCatalogo> motivosIncorporados(bool esCredito)
{
    return esCredito ? NotaMotivoCatalogo::motivosCredito() : NotaMotivoCatalogo::motivosDebito();
}

// "data", else "datos", else "items", else the map itself.
QJsonValue listaDeMotivos(const QJsonObject &unwrapped)
{
    for (const char *clave : {"data", "datos", "items"}) {
        const QJsonValue v = unwrapped.value(QLatin1String(clave));
        // The first present key wins even if its type is wrong: {"data": 5, "items": [...]}
        // returns 5, which the caller then rejects as no array. A null "data" does move on to the
        // next key.
        if (presenteEmitidos(v))
            return v;
    }
    // This is an object, so the caller's array test fails and the built-in motives are used.
    return QJsonValue(unwrapped);
}

// Built outside the coroutines: gcc 12 rejects braced lists in one.
url_rules::QueryItems queryEmitidos(const DocumentoFiltros &filtros)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("limit"), QString::number(filtros.porPagina)});
    // Pages count from 1: page 3 with 50 rows per page gives (3 - 1) * 50 = 100, and page 1 gives
    // 0. The widening to 64 bits happens before the product, so a large page number cannot
    // overflow an int.
    q.append({QStringLiteral("offset"), QString::number(qint64(filtros.pagina - 1) * filtros.porPagina)});
    // The filter's own parameters are appended after the paging ones; nothing here removes a
    // repeated key.
    for (const auto &[clave, valor] : filtros.toQueryParams())
        q.append({clave, valor});
    return q;
}

url_rules::QueryItems queryPendientesReenvio(int limit, int offset)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("limit"), QString::number(limit)});
    q.append({QStringLiteral("offset"), QString::number(offset)});
    return q;
}

// Empty dates are left out, not sent as blank values. With conTipo false and both dates empty the
// query has no items at all, a case the statistics call handles on its own.
url_rules::QueryItems queryRangoBancarizacion(bool conTipo, const QString &desde, const QString &hasta)
{
    url_rules::QueryItems q;
    if (conTipo)
        q.append({QStringLiteral("tipo_documento"), QStringLiteral("todos")});
    if (!desde.isEmpty())
        q.append({QStringLiteral("fecha_desde"), desde});
    if (!hasta.isEmpty())
        q.append({QStringLiteral("fecha_hasta"), hasta});
    return q;
}

PaginatedResult<SunatDocumento> leerPaginaEmitidos(int status, const QJsonObject &reply, const DocumentoFiltros &filtros)
{
    QJsonObject map = reply;
    // Steps into "data" only when it is an object, so {"data": {"items": [...]}} and {"items":
    // [...]} read the same. The paging block is then looked up at that same level.
    if (reply.value(QStringLiteral("data")).isObject())
        map = reply.value(QStringLiteral("data")).toObject();
    QJsonValue filas = map.value(QStringLiteral("items"));
    if (!presenteEmitidos(filas))
        filas = map.value(QStringLiteral("datos"));
    // A list of the wrong type is an error, but a list missing under both keys is not: toArray
    // then gives an empty array and the page has no rows.
    if (presenteEmitidos(filas) && !filas.isArray())
        formaInvalida(status, QStringLiteral("la lista de emitidos no es una lista."));
    PaginatedResult<SunatDocumento> page;
    const QJsonArray array = filas.toArray();
    QList<QJsonObject> objetos;
    objetos.reserve(array.size());
    // An entry that is no object becomes an empty one and is not dropped, so the list given to the
    // document reader has as many entries as the array.
    for (const QJsonValue &fila : array)
        objetos << fila.toObject();
    page.items = SunatDocumento::listFromJson(objetos);
    const QJsonValue paginacion = map.value(QStringLiteral("paginacion"));
    if (presenteEmitidos(paginacion) && !paginacion.isObject())
        formaInvalida(status, QStringLiteral("\"paginacion\" no es un objeto."));
    // Without paging data the last page is guessed from how full this one is. On page 2 with 20
    // rows per page, 20 rows suggest a page 3, while 7 rows make page 2 the last. The total is
    // then just the rows of this page, not of the whole search.
    if (!presenteEmitidos(paginacion) || paginacion.toObject().isEmpty()) {
        page.paginacion.paginaActual = filtros.pagina;
        page.paginacion.ultimaPagina = page.items.size() >= filtros.porPagina ? filtros.pagina + 1 : filtros.pagina;
        page.paginacion.total = int(page.items.size());
    } else {
        page.paginacion = PaginacionMeta::fromJson(paginacion.toObject());
    }
    return page;
}

// The count of "paginacion"."total": an integer, another number truncated, a text parsed.
std::optional<qint64> totalPendientes(const QJsonObject &map)
{
    const QJsonValue paginacion = map.value(QStringLiteral("paginacion"));
    // No value means that the service gave no usable count, which the caller must keep apart from
    // a count of zero.
    if (!paginacion.isObject())
        return std::nullopt;
    const QJsonValue total = paginacion.toObject().value(QStringLiteral("total"));
    // The finite test comes before the cast, because converting an infinity or NaN to an integer
    // is undefined. A total of 12.9 becomes 12.
    if (total.isDouble() && std::isfinite(total.toDouble()))
        return qint64(std::trunc(total.toDouble()));
    if (!presenteEmitidos(total))
        return std::nullopt;
    bool ok = false;
    // Spaces around the text are dropped, so " 15 " gives 15, while a text that is not a whole
    // number clears ok and yields no value.
    const qint64 n = json::text(total).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Title and text are always sent, just as they came. The other texts are sent trimmed, and only
// when something is left after trimming, so a blank code leaves its key out; the service id is
// sent whenever it is set, even if it is 0.
OrderedJsonObject cuerpoAlerta(const QString &codigo, const QString &cuerpo, const QString &externalId,
                               const std::optional<qint64> &idServicio, const QString &numeroCompleto,
                               const QString &titulo)
{
    OrderedJsonObject body{{QStringLiteral("titulo"), titulo}, {QStringLiteral("cuerpo"), cuerpo}};
    if (!codigo.trimmed().isEmpty())
        body.insert(QStringLiteral("codigo"), codigo.trimmed());
    if (!numeroCompleto.trimmed().isEmpty())
        body.insert(QStringLiteral("numero_completo"), numeroCompleto.trimmed());
    if (idServicio)
        body.insert(QStringLiteral("id_servicio"), *idServicio);
    if (!externalId.trimmed().isEmpty())
        body.insert(QStringLiteral("external_id"), externalId.trimmed());
    return body;
}

} // namespace

QCoro::Task<PaginatedResult<SunatDocumento>> FacturacionApi::listarEmitidosPaginados(DocumentoFiltros filtros)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(rutaFacturacion("/emitidos"), queryEmitidos(filtros)),
                                             std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!exitoEmitidos(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // Needed besides the status check: an undecoded 200 would otherwise read as a page without
    // documents.
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // The filters are used again after the await, to fill in the paging when the answer has none;
    // taking them by value keeps them alive until then.
    PaginatedResult<SunatDocumento> page = leerPaginaEmitidos(reply.status, reply.map, filtros);
    co_return page;
}

QCoro::Task<SunatDocumento> FacturacionApi::obtenerDocumento(qint64 id, FactDocumentType tipo)
{
    // The type takes part in the path together with the id, so both are needed to reach the right
    // document.
    QCoro::Task<QJsonObject> requesting = requestObject("GET", urlFor(FacturacionContracts::documentById(tipo, id)),
                                                        std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const QJsonObject payload = co_await std::move(requesting);
    SunatDocumento documento = SunatDocumento::fromJson(payload);
    co_return documento;
}

// Common path for notes and resends: a failing status throws first, then a refusal inside a 2xx,
// and only then is the map returned. For the body, no value and an empty byte array are different
// things, as the resend relies on.
QCoro::Task<QJsonObject> FacturacionApi::enviarEmision(QString path, std::optional<QByteArray> body)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(path), std::move(body), FacturacionDecoder::map, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!exitoEmitidos(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // Without this a refusal that came with a 200 would be returned as if the document had been
    // accepted.
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    QJsonObject map = reply.map;
    co_return map;
}

QCoro::Task<QJsonObject> FacturacionApi::crearNotaCredito(OrderedJsonObject body)
{
    // Not a coroutine itself: it hands over the task of enviarEmision. The path and the serialised
    // body are passed by value, so they outlive this call.
    return enviarEmision(rutaFacturacion("/credit-notes"), body.toJson());
}

QCoro::Task<QJsonObject> FacturacionApi::crearNotaDebito(OrderedJsonObject body)
{
    // Differs from the credit note in the path alone; the checks are the shared ones.
    return enviarEmision(rutaFacturacion("/debit-notes"), body.toJson());
}

QCoro::Task<QJsonObject> FacturacionApi::reenviarDocumento(qint64 id, FactDocumentType tipo)
{
    // An empty body, so the request too is sent once: Qt sends a bodiless POST
    // again when the connection closes before any answer.
    return enviarEmision(FacturacionContracts::reenviar(tipo, id), QByteArray());
}

QCoro::Task<QList<NotaMotivoCatalogo>> FacturacionApi::listarMotivosNota(bool esCredito)
{
    const QString path = esCredito ? rutaFacturacion("/credit-notes/catalogs/motivos")
                                   : rutaFacturacion("/debit-notes/catalogs/motivos");
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(path), std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    // Stays empty when the request throws, which is how the code after the try block learns of the
    // failure.
    std::optional<Reply> reply;
    try {
        reply.emplace(co_await std::move(exchanging));
    } catch (const CancelledException &) {
        // This handler must stand before the catch-all; otherwise a cancelled call would go on and
        // return the built-in motives as if it had finished.
        throw;
    } catch (...) {
        // Any other failure: the built-in list below.
    }
    QList<NotaMotivoCatalogo> motivos = motivosIncorporados(esCredito);
    // The order matters: the optional is tested before it is read. A failed request, a failing
    // status and an undecoded body all end in the same built-in list.
    if (!reply || !exitoEmitidos(reply->status) || !reply->decoded)
        co_return motivos;
    const QJsonValue lista = listaDeMotivos(unwrapFacturacionPayload(reply->map));
    if (!lista.isArray())
        co_return motivos;
    // From here the service's list replaces the built-in one completely. If it is empty, or none
    // of its rows can be used, the result is an empty list and not the built-in motives.
    motivos.clear();
    for (const QJsonValue &fila : lista.toArray()) {
        if (!fila.isObject())
            continue;
        const NotaMotivoCatalogo motivo = NotaMotivoCatalogo::fromJson(fila.toObject());
        // A motive without a code is dropped, and the rest keep the order of the service.
        if (!motivo.codigo.isEmpty())
            motivos << motivo;
    }
    co_return motivos;
}

QCoro::Task<void> FacturacionApi::crearAlertaAtencionEmision(QString codigo, QString cuerpo, QString externalId,
                                                             std::optional<qint64> idServicio,
                                                             QString numeroCompleto, QString titulo)
{
    // The body is built by a plain function, which keeps its braced list out of the coroutine,
    // where gcc 12 would reject it.
    const QByteArray body = cuerpoAlerta(codigo, cuerpo, externalId, idServicio, numeroCompleto, titulo).toJson();
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(rutaFacturacion("/alertas-atencion")), body,
                                             FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    // Nothing is read from a successful answer, so its body may be empty or of another shape.
    if (!exitoEmitidos(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

QCoro::Task<ReenvioPendientesRespuesta> FacturacionApi::listarPendientesReenvio(int limit, int offset)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(rutaFacturacion("/pendientes-reenvio"), queryPendientesReenvio(limit, offset)),
                 std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!exitoEmitidos(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    ReenvioPendientesRespuesta out;
    out.items = extractListPayload(reply.map, &normalizeGuiaListRow);
    const std::optional<qint64> total = totalPendientes(reply.map);
    // When the service gives no total, the number of rows received stands in for it: 20 rows
    // without a count give total 20 with totalInformado false. Check that flag before treating the
    // total as the size of the whole queue.
    out.total = total.value_or(out.items.size());
    out.totalInformado = total.has_value();
    const QJsonValue resumen = reply.map.value(QStringLiteral("resumen"));
    // A summary that is missing or no object is not an error; the field then keeps its default
    // value.
    if (resumen.isObject())
        out.resumen = ReenvioColaResumen::fromJson(resumen.toObject());
    co_return out;
}

QCoro::Task<BancarizacionEstadisticas> FacturacionApi::obtenerEstadisticasBancarizacion(QString fechaDesde,
                                                                                       QString fechaHasta)
{
    const QString path = rutaFacturacion("/bancarizacion/estadisticas");
    const url_rules::QueryItems query = queryRangoBancarizacion(false, fechaDesde, fechaHasta);
    // With no dates there is nothing to filter by, so the URL is built without a query argument.
    const QUrl url = query.isEmpty() ? urlFor(path) : urlFor(path, query);
    QCoro::Task<QJsonObject> requesting =
        requestObject("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const QJsonObject payload = co_await std::move(requesting);
    BancarizacionEstadisticas estadisticas = BancarizacionEstadisticas::fromJson(payload);
    co_return estadisticas;
}

QCoro::Task<QList<DocumentoSinBancarizacion>> FacturacionApi::listarDocumentosSinBancarizacion(QString fechaDesde,
                                                                                              QString fechaHasta)
{
    // Asks for all document types at once, unlike the statistics, which send only the dates.
    const QUrl url = urlFor(rutaFacturacion("/bancarizacion/reportes/sin-bancarizacion"),
                            queryRangoBancarizacion(true, fechaDesde, fechaHasta));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const QList<QJsonObject> rows = co_await std::move(requesting);
    QList<DocumentoSinBancarizacion> out;
    out.reserve(rows.size());
    // One result per row, in the order received; no row is filtered out here.
    for (const QJsonObject &row : rows)
        out << DocumentoSinBancarizacion::fromJson(row);
    co_return out;
}

QCoro::Task<QList<BancarizacionMedioPago>> FacturacionApi::listarMediosPagoBancarizacion()
{
    // Takes no filters, so it asks for the whole catalogue in one request.
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", urlFor(rutaFacturacion("/bancarizacion/medios-pago")), std::nullopt,
                    FacturacionDecoder::jsonObject, kDeadline);
    const QList<QJsonObject> rows = co_await std::move(requesting);
    QList<BancarizacionMedioPago> out;
    out.reserve(rows.size());
    for (const QJsonObject &row : rows)
        out << BancarizacionMedioPago::fromJson(row);
    co_return out;
}
