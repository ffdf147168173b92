// Endpoints of the operations dashboard, voiding communications and daily summaries,
// resends, bancarización and webhooks.
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"

#include "core/api/json_readers.h"

#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <QDate>
#include <QJsonArray>

namespace {

// The tail carries its own leading slash, as in "/panel"; nothing is inserted between it and the
// base.
QString rutaOperaciones(const char *tail)
{
    return FacturacionContracts::base() + QLatin1String(tail);
}

// The upper bound is exclusive: 200 and 299 count as success, while 199 and 300 do not.
bool exitoOperaciones(int status)
{
    return status >= 200 && status < 300;
}

// The numeric pattern keeps the text free of month names. An invalid date gives an empty string.
QString fechaIsoOperaciones(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// "YYYY-MM…" → year and month when both read as integers.
std::optional<std::pair<int, int>> anioMesOperaciones(const QString &mes)
{
    // Parts after the second are ignored, so "2024-03-15" reads as 2024 and 3, while "2024" alone
    // gives none. The month's range is not checked here: "2024-13" comes back as 13, and the
    // caller has to reject it.
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() < 2)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.at(0).trimmed().toInt(&okAnio);
    const int m = partes.at(1).trimmed().toInt(&okMes);
    if (!okAnio || !okMes)
        return std::nullopt;
    return std::make_pair(anio, m);
}

// Works on its own copy of the items, so the period query it is given stays usable without the
// "lite" flag, as the SUNAT status request needs it.
url_rules::QueryItems queryConLite(url_rules::QueryItems q)
{
    q.append({QStringLiteral("lite"), QStringLiteral("1")});
    return q;
}

// Both dates are sent exactly as received, even when empty; the caller is responsible for their
// format and order.
url_rules::QueryItems queryDocumentosPeriodo(const QString &desde, const QString &hasta, int porPagina, int pagina)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("fecha_desde"), desde});
    q.append({QStringLiteral("fecha_hasta"), hasta});
    q.append({QStringLiteral("por_pagina"), QString::number(porPagina)});
    q.append({QStringLiteral("pagina"), QString::number(pagina)});
    return q;
}

// Turns a month into a date range: "2024-02" becomes fecha_desde 2024-02-01 and fecha_hasta
// 2024-02-29. A text that does not read as a month from 1 to 12 adds neither date, and the request
// then goes out with the paging alone.
url_rules::QueryItems queryBajas(const QString &mes, int pagina)
{
    url_rules::QueryItems q;
    const QString limpio = mes.trimmed();
    // The length test comes before the parse, so a month without its zero, such as "2024-3" with
    // six characters, is treated as no month even though its parts are integers.
    const std::optional<std::pair<int, int>> am = limpio.size() >= 7 ? anioMesOperaciones(limpio) : std::nullopt;
    if (am && am->second >= 1 && am->second <= 12) {
        // Needed only for daysInMonth, which knows the leap years. The range check above has to
        // come first, because a month of 13 would make this date invalid.
        const QDate primero(am->first, am->second, 1);
        // Pads the month to two digits, so 3 is written "03" and the prefix becomes "2024-03". The
        // last day below is padded the same way.
        const QString prefijo = QString::number(am->first) + QLatin1Char('-')
                                + QStringLiteral("%1").arg(am->second, 2, 10, QLatin1Char('0'));
        q.append({QStringLiteral("fecha_desde"), prefijo + QStringLiteral("-01")});
        q.append({QStringLiteral("fecha_hasta"),
                  prefijo + QLatin1Char('-') + QStringLiteral("%1").arg(primero.daysInMonth(), 2, 10, QLatin1Char('0'))});
    }
    q.append({QStringLiteral("por_pagina"), QString::number(OperacionesFacturacionApi::kPorPaginaOperaciones)});
    q.append({QStringLiteral("pagina"), QString::number(pagina)});
    return q;
}

// Unlike queryBajas, this sends the month itself as "mes", without trimming, checking or turning
// it into dates.
url_rules::QueryItems queryResumenes(const QString &mes, int pagina)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("por_pagina"), QString::number(OperacionesFacturacionApi::kPorPaginaOperaciones)});
    q.append({QStringLiteral("mes"), mes});
    q.append({QStringLiteral("pagina"), QString::number(pagina)});
    return q;
}

// The caller chooses the generation date, but the communication date is today in Lima, read when
// the body is built. The lines keep the order of the list, and sending is always requested along
// with the creation.
OrderedJsonObject cuerpoCrearBaja(const QList<BajaDetalle> &detalles, const QString &fechaGeneracion)
{
    OrderedJsonArray lineas;
    for (const BajaDetalle &d : detalles)
        lineas.append(d.toJson());
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_generacion"), fechaGeneracion);
    body.insert(QStringLiteral("fecha_comunicacion"), fechaIsoOperaciones(fechaHoyLima()));
    body.insert(QStringLiteral("enviar_automatico"), true);
    body.insert(QStringLiteral("detalles"), lineas);
    return body;
}

// Here the caller decides whether the summary is also sent; the cancelling body below always asks
// for it.
OrderedJsonObject cuerpoResumenDiario(const QString &fechaResumen, bool enviarAutomatico)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_resumen"), fechaResumen);
    body.insert(QStringLiteral("enviar_automatico"), enviarAutomatico);
    return body;
}

// Goes to the same path as the plain daily summary; the "anular" list is what tells the two bodies
// apart. An empty list of receipts still writes "anular", as an empty array.
OrderedJsonObject cuerpoResumenAnulacion(const QList<ResumenAnulacionBoleta> &boletas, const QString &fechaResumen)
{
    OrderedJsonArray anular;
    for (const ResumenAnulacionBoleta &b : boletas)
        anular.append(b.toJson());
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_resumen"), fechaResumen);
    body.insert(QStringLiteral("anular"), anular);
    body.insert(QStringLiteral("enviar_automatico"), true);
    return body;
}

} // namespace

// With today at 2025-06-10, a reference of "2024-03" asks for 2024-01-01 to 2024-12-31, and
// "2025-02" asks for 2025-01-01 to 2025-06-10. Only the year of the reference counts, not its
// month.
url_rules::QueryItems OperacionesFacturacionApi::queryPanelPeriodo(const std::optional<QString> &mesReferencia,
                                                                   const std::optional<QString> &mes)
{
    url_rules::QueryItems q;
    // A blank month counts as none, so a text of spaces falls through to the yearly range instead
    // of being sent as an empty filter.
    const QString mesLimpio = mes.value_or(QString()).trimmed();
    if (!mesLimpio.isEmpty()) {
        q.append({QStringLiteral("mes"), mesLimpio});
        return q;
    }
    const QDate hoy = fechaHoyLima();
    const QString referencia = mesReferencia ? mesReferencia->trimmed() : hoy.toString(QStringLiteral("yyyy-MM"));
    bool ok = false;
    // Only the first four characters are read. If they are no integer, as with an empty or
    // unreadable reference, the current year in Lima stands in and the range ends today.
    int anio = referencia.left(4).toInt(&ok);
    if (!ok)
        anio = hoy.year();
    q.append({QStringLiteral("desde"), QString::number(anio) + QStringLiteral("-01-01")});
    q.append({QStringLiteral("hasta"),
              anio == hoy.year() ? fechaIsoOperaciones(hoy) : QString::number(anio) + QStringLiteral("-12-31")});
    return q;
}

// Shares its period rules with obtenerEstadoSunatPeriodo through queryPanelPeriodo, so both
// requests cover the same dates when given the same arguments; only this one adds "lite".
QCoro::Task<QJsonObject> OperacionesFacturacionApi::obtenerPanelLiteRaw(std::optional<QString> mesReferencia,
                                                                        std::optional<QString> mes,
                                                                        std::chrono::milliseconds deadline)
{
    const QUrl url = urlFor(rutaOperaciones("/panel"), queryConLite(queryPanelPeriodo(mesReferencia, mes)));
    QCoro::Task<QJsonObject> requesting =
        requestObject("GET", url, std::nullopt, FacturacionDecoder::jsonObject, deadline);
    QJsonObject payload = co_await std::move(requesting);
    co_return payload;
}

// Goes through exchange rather than requestObject because it has to see the status and the
// decoding result itself, and answer with none where the other reads would fail.
QCoro::Task<std::optional<QJsonObject>> OperacionesFacturacionApi::obtenerEstadoSunatPeriodo(
    std::optional<QString> mesReferencia, std::optional<QString> mes, std::chrono::milliseconds deadline)
{
    const QUrl url = urlFor(rutaOperaciones("/panel/estado-sunat"), queryPanelPeriodo(mesReferencia, mes));
    QCoro::Task<Reply> exchanging = exchange("GET", url, std::nullopt, FacturacionDecoder::jsonObject, deadline);
    // The optional lets the reply be built inside the try block and read after it, without needing
    // an empty Reply beforehand.
    std::optional<Reply> reply;
    try {
        reply.emplace(co_await std::move(exchanging));
    } catch (const CancelledException &) {
        // The two specific handlers must stay ahead of the catch-all. Otherwise a cancelled or
        // expired request would look like a service without data, and the caller would carry on as
        // if it had been answered.
        throw;
    } catch (const TimeoutException &) {
        // The caller's deadline decides; only the service's failures are absence.
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    // Both conditions are needed: a 500 may carry readable JSON, and a 200 may carry a page that
    // is no JSON. Either one means there is no status to show.
    if (!exitoOperaciones(reply->status) || !reply->decoded)
        co_return std::nullopt;
    std::optional<QJsonObject> payload = unwrapFacturacionPayload(reply->map);
    co_return payload;
}

// Each call covers one document type and one page, since the type selects the path. A caller that
// wants several types or the whole period has to make the calls and join the rows itself.
QCoro::Task<QList<QJsonObject>> OperacionesFacturacionApi::listarDocumentosTipoPeriodo(QString fechaDesde,
                                                                                       QString fechaHasta,
                                                                                       int porPagina, FactDocumentType tipo,
                                                                                       int pagina,
                                                                                       std::chrono::milliseconds deadline)
{
    const QUrl url =
        urlFor(FacturacionContracts::documents(tipo), queryDocumentosPeriodo(fechaDesde, fechaHasta, porPagina, pagina));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, deadline);
    QList<QJsonObject> rows = co_await std::move(requesting);
    co_return rows;
}

// ---- voiding communications (RA) ----

QCoro::Task<QList<QJsonObject>> OperacionesFacturacionApi::listarBajas(QString mes, int pagina)
{
    const QUrl url = urlFor(rutaOperaciones("/voided-documents"), queryBajas(mes, pagina));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    QList<QJsonObject> rows = co_await std::move(requesting);
    co_return rows;
}

// Hands on the base client's task without awaiting it, so a failure reaches the caller when that
// task is awaited.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::obtenerBaja(qint64 id)
{
    return requestObject("GET", urlFor(FacturacionContracts::voidedDocumentById(id)), std::nullopt,
                         FacturacionDecoder::jsonObject, kDeadline);
}

QCoro::Task<QJsonObject> OperacionesFacturacionApi::obtenerEstadoBaja(qint64 id)
{
    return requestObject("GET", urlFor(FacturacionContracts::voidedDocumentEstado(id)), std::nullopt,
                         FacturacionDecoder::jsonObject, kDeadline);
}

// Shared by the sends and creations of communications and summaries. It checks the HTTP status
// first, then a refusal written inside a successful reply, and only then picks the result, so a
// returned object means that both checks passed.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::enviarOperacionUnaVez(QString path, std::optional<QByteArray> body,
                                                                          bool desenvolver)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(path), std::move(body), FacturacionDecoder::map, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    // A refused status has to be handled before the body's own verdict, so that the exception
    // carries the status, the text read from the reply and the facts of the exchange.
    if (!exitoOperaciones(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    rechazarSiRehusa(reply, &OperacionesFacturacionApi::mensajeUsuarioFacturacion);
    // The creations ask for the unwrapped payload, which describes the new record. The sends keep
    // the whole reply, with whatever fields surround the payload.
    QJsonObject out = desenvolver ? unwrapFacturacionPayload(reply.map) : reply.map;
    co_return out;
}

// The id in the path says which communication to send, so there is no body. The reply is returned
// whole, not unwrapped.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::enviarBaja(qint64 id)
{
    return enviarOperacionUnaVez(FacturacionContracts::voidedDocumentEnviar(id), std::nullopt, false);
}

// The body is turned into bytes before the request starts, so the communication date is fixed at
// the moment of this call.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::crearBaja(QList<BajaDetalle> detalles, QString fechaGeneracion)
{
    return enviarOperacionUnaVez(rutaOperaciones("/voided-documents"),
                                 cuerpoCrearBaja(detalles, fechaGeneracion).toJson(), true);
}

// ---- daily summaries (RC) ----

QCoro::Task<QList<QJsonObject>> OperacionesFacturacionApi::listarResumenes(QString mes, int pagina)
{
    const QUrl url = urlFor(rutaOperaciones("/daily-summaries"), queryResumenes(mes, pagina));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    QList<QJsonObject> rows = co_await std::move(requesting);
    co_return rows;
}

QCoro::Task<QJsonObject> OperacionesFacturacionApi::obtenerEstadoResumen(qint64 id)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(FacturacionContracts::dailySummaryEstado(id)), std::nullopt,
                                             FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    rechazarSiRehusa(reply);
    QJsonObject map = reply.map;
    co_return map;
}

QCoro::Task<QJsonObject> OperacionesFacturacionApi::enviarResumenDiario(qint64 id)
{
    return enviarOperacionUnaVez(FacturacionContracts::dailySummaryEnviar(id), std::nullopt, false);
}

// Unlike enviarResumenDiario, which sends a summary that already has an id, this creates one; with
// enviarAutomatico set, the same request also asks for it to be sent.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::crearResumenDiario(QString fechaResumen, bool enviarAutomatico)
{
    return enviarOperacionUnaVez(rutaOperaciones("/daily-summaries"),
                                 cuerpoResumenDiario(fechaResumen, enviarAutomatico).toJson(), true);
}

// Posts to the same path as crearResumenDiario, but with a list of receipts to cancel, and it
// leaves the caller no choice about automatic sending.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::crearResumenAnulacionBoletas(QList<ResumenAnulacionBoleta> boletas,
                                                                                 QString fechaResumen)
{
    return enviarOperacionUnaVez(rutaOperaciones("/daily-summaries"),
                                 cuerpoResumenAnulacion(boletas, fechaResumen).toJson(), true);
}

// ---- resends, attention alerts and bancarización ----

namespace {

// Unnamed namespaces in one source file share a single scope, so the helpers of this section need
// names different from exitoOperaciones and rutaOperaciones above.
bool exitoReenvios(int status)
{
    return status >= 200 && status < 300;
}

QString rutaReenvios(const char *tail)
{
    return FacturacionContracts::base() + QLatin1String(tail);
}

// A missing key reads as undefined and an explicit null reads as null; both count as absent.
bool presenteReenvios(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

// This queue is paged by a limit and an offset, not by the page number that the lists above use,
// so a caller moves on by raising the offset.
url_rules::QueryItems queryPendientesReenvio(int limit, int offset)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("limit"), QString::number(limit)});
    q.append({QStringLiteral("offset"), QString::number(offset)});
    return q;
}

// An empty bound is left out, so the range may be open at either end. Without the type and with
// both bounds empty the result has no items at all, a case that obtenerEstadisticasBancarizacion
// handles.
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

// The count of "paginacion"."total": an integer, another number truncated, a text parsed.
std::optional<qint64> totalPendientes(const QJsonObject &map)
{
    // A missing "paginacion" reads as undefined, which is no object, so it gives none just as a
    // wrongly typed one does.
    const QJsonValue paginacion = map.value(QStringLiteral("paginacion"));
    if (!paginacion.isObject())
        return std::nullopt;
    const QJsonValue total = paginacion.toObject().value(QStringLiteral("total"));
    // The finite test guards the conversion, since casting NaN or infinity to an integer is
    // undefined. Truncation drops the fraction: 12.9 gives 12.
    if (total.isDouble() && std::isfinite(total.toDouble()))
        return qint64(std::trunc(total.toDouble()));
    // Stops a missing or null total before it is turned into text, so absence is told apart from a
    // total of zero.
    if (!presenteReenvios(total))
        return std::nullopt;
    bool ok = false;
    // A text of " 42 " gives 42 once trimmed, while "42.5" or a word fails to parse and gives
    // none, not zero.
    const qint64 n = json::text(total).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

OrderedJsonObject cuerpoAlerta(const QString &codigo, const QString &cuerpo, const QString &externalId,
                               const std::optional<qint64> &idServicio, const QString &numeroCompleto,
                               const QString &titulo)
{
    // Title and text are always written, even when empty. The fields below appear only when they
    // hold something, so the service never receives them as blank strings.
    OrderedJsonObject body{{QStringLiteral("titulo"), titulo}, {QStringLiteral("cuerpo"), cuerpo}};
    if (!codigo.trimmed().isEmpty())
        body.insert(QStringLiteral("codigo"), codigo.trimmed());
    if (!numeroCompleto.trimmed().isEmpty())
        body.insert(QStringLiteral("numero_completo"), numeroCompleto.trimmed());
    // The test is for presence, not for value: an id of 0 is still sent.
    if (idServicio)
        body.insert(QStringLiteral("id_servicio"), *idServicio);
    if (!externalId.trimmed().isEmpty())
        body.insert(QStringLiteral("external_id"), externalId.trimmed());
    return body;
}

} // namespace

QCoro::Task<QJsonObject> OperacionesFacturacionApi::reenviarDocumento(qint64 id, FactDocumentType tipo)
{
    // An empty body, so the request too is sent once: Qt sends a bodiless POST
    // again when the connection closes before any answer.
    return enviarEmision(FacturacionContracts::reenviar(tipo, id), QByteArray());
}

// The status alone decides the outcome, and the reply's content is dropped. Blank optional texts
// may be passed freely, since cuerpoAlerta leaves them out.
QCoro::Task<void> OperacionesFacturacionApi::crearAlertaAtencionEmision(QString codigo, QString cuerpo,
                                                                        QString externalId,
                                                                        std::optional<qint64> idServicio,
                                                                        QString numeroCompleto, QString titulo)
{
    const QByteArray body = cuerpoAlerta(codigo, cuerpo, externalId, idServicio, numeroCompleto, titulo).toJson();
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(rutaReenvios("/alertas-atencion")), body,
                                             FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!exitoReenvios(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

// Reads the reply itself instead of using requestList, because the rows, the total and the summary
// lie side by side in it and a plain list of rows would lose the last two.
QCoro::Task<ReenvioPendientesRespuesta> OperacionesFacturacionApi::listarPendientesReenvio(int limit, int offset)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(rutaReenvios("/pendientes-reenvio"), queryPendientesReenvio(limit, offset)),
                 std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!exitoReenvios(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // A successful status with an unreadable body has to fail here; otherwise it would pass for an
    // empty queue, and pending documents would seem to be done.
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    ReenvioPendientesRespuesta out;
    out.items = extractListPayload(reply.map, &normalizeGuiaListRow);
    const std::optional<qint64> total = totalPendientes(reply.map);
    // Without a usable total, the rows received are counted instead: 50 rows and no "paginacion"
    // give a total of 50 with totalInformado false. Callers must check that flag before taking the
    // number as the size of the whole queue.
    out.total = total.value_or(out.items.size());
    out.totalInformado = total.has_value();
    const QJsonValue resumen = reply.map.value(QStringLiteral("resumen"));
    // If the reply has no summary object, the summary keeps its default value and the rows are
    // still returned.
    if (resumen.isObject())
        out.resumen = ReenvioColaResumen::fromJson(resumen.toObject());
    co_return out;
}

QCoro::Task<BancarizacionEstadisticas> OperacionesFacturacionApi::obtenerEstadisticasBancarizacion(QString fechaDesde,
                                                                                       QString fechaHasta)
{
    const QString path = rutaReenvios("/bancarizacion/estadisticas");
    const url_rules::QueryItems query = queryRangoBancarizacion(false, fechaDesde, fechaHasta);
    // With both dates empty there is nothing to filter by, so the path is requested without any
    // query.
    const QUrl url = query.isEmpty() ? urlFor(path) : urlFor(path, query);
    QCoro::Task<QJsonObject> requesting =
        requestObject("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const QJsonObject payload = co_await std::move(requesting);
    BancarizacionEstadisticas estadisticas = BancarizacionEstadisticas::fromJson(payload);
    co_return estadisticas;
}

QCoro::Task<QList<DocumentoSinBancarizacion>> OperacionesFacturacionApi::listarDocumentosSinBancarizacion(QString fechaDesde,
                                                                                              QString fechaHasta)
{
    // The document type is always included here, so the query is never empty and needs no check
    // like the one for the statistics.
    const QUrl url = urlFor(rutaReenvios("/bancarizacion/reportes/sin-bancarizacion"),
                            queryRangoBancarizacion(true, fechaDesde, fechaHasta));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    const QList<QJsonObject> rows = co_await std::move(requesting);
    QList<DocumentoSinBancarizacion> out;
    out.reserve(rows.size());
    // Rows are converted one for one, in the order the service gave them.
    for (const QJsonObject &row : rows)
        out << DocumentoSinBancarizacion::fromJson(row);
    co_return out;
}

// Takes no period, unlike the two reads above: the payment methods are asked for as one list.
QCoro::Task<QList<BancarizacionMedioPago>> OperacionesFacturacionApi::listarMediosPagoBancarizacion()
{
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", urlFor(rutaReenvios("/bancarizacion/medios-pago")), std::nullopt,
                    FacturacionDecoder::jsonObject, kDeadline);
    const QList<QJsonObject> rows = co_await std::move(requesting);
    QList<BancarizacionMedioPago> out;
    out.reserve(rows.size());
    for (const QJsonObject &row : rows)
        out << BancarizacionMedioPago::fromJson(row);
    co_return out;
}

// ---- webhooks ----

namespace {

bool webhookEsExito(int status)
{
    return status >= 200 && status < 300;
}

QString pathWebhooks()
{
    return FacturacionContracts::base() + QStringLiteral("/webhooks");
}

// The page size is read from the model that holds the deliveries, not written here, so the request
// and the result share one number.
url_rules::QueryItems entregasQuery()
{
    return {{QStringLiteral("per_page"), QString::number(FacturacionWebhookEntregas::kPorPagina)}};
}

// Only https targets: the service would otherwise post billing data in clear.
void exigirWebhookHttps(const QString &texto)
{
    // Strict mode turns a malformed address into an invalid one, where the tolerant mode would try
    // to repair it. The host is tested as well, because an https scheme with nothing behind it
    // names no target.
    const QUrl url(texto.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty())
        return;
    throw AppException(QStringLiteral("La URL del webhook debe usar https://."));
}

} // namespace

// A readable reply without webhooks gives an empty list, while a refused status or an undecodable
// body throws, so callers can tell "none registered" from "could not read".
QCoro::Task<QList<FacturacionWebhook>> OperacionesFacturacionApi::listarWebhooks(std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(pathWebhooks()), std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!webhookEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // Read as they came: the guide-row normaliser has nothing to add to a webhook.
    QList<FacturacionWebhook> webhooks;
    for (const QJsonObject &row : extractListPayload(reply.map, nullptr))
        webhooks << FacturacionWebhook::fromJson(row);
    co_return webhooks;
}

QCoro::Task<FacturacionWebhook> OperacionesFacturacionApi::crearWebhook(FacturacionWebhookEntrada entrada,
                                                                        std::chrono::milliseconds deadline)
{
    // Runs before any request is built, so a rejected address never reaches the network. As this
    // is a coroutine, the exception appears when the returned task is awaited.
    exigirWebhookHttps(entrada.url);
    // A refusal inside a 2xx fails with the service's words: nothing was made.
    QCoro::Task<QJsonObject> requesting = requestAsserted("POST", urlFor(pathWebhooks()), entrada.toPayload().toJson(),
                                                          FacturacionDecoder::jsonObject, deadline);
    const QJsonObject payload = co_await std::move(requesting);
    co_return FacturacionWebhook::fromJson(payload);
}

QCoro::Task<FacturacionWebhook> OperacionesFacturacionApi::actualizarWebhook(qint64 id,
                                                                             FacturacionWebhookEntrada entrada,
                                                                             std::chrono::milliseconds deadline)
{
    // The same check as on creation, so an update cannot move an existing webhook to an address
    // that creation would refuse.
    exigirWebhookHttps(entrada.url);
    // A PUT to the webhook's own path replaces a known record, so a repeated update does not
    // register a second webhook as a repeated creation could.
    QCoro::Task<QJsonObject> requesting =
        requestObject("PUT", urlFor(FacturacionContracts::webhookById(id)), entrada.toPayload().toJson(),
                      FacturacionDecoder::jsonObject, deadline);
    const QJsonObject payload = co_await std::move(requesting);
    co_return FacturacionWebhook::fromJson(payload);
}

// Only the status is checked, not whether the body was decoded, so a 2xx without JSON, such as a
// 204, counts as deleted.
QCoro::Task<void> OperacionesFacturacionApi::eliminarWebhook(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("DELETE", urlFor(FacturacionContracts::webhookById(id)), std::nullopt,
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!webhookEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

// Completing normally does not mean that the test succeeded: this method does not look at the
// outcome, and the caller has to read it from the returned object.
QCoro::Task<QJsonObject> OperacionesFacturacionApi::probarWebhook(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting = requestObject("POST", urlFor(FacturacionContracts::webhookTest(id)),
                                                        std::nullopt, FacturacionDecoder::jsonObject, deadline);
    QJsonObject payload = co_await std::move(requesting);
    co_return payload;
}

QCoro::Task<FacturacionWebhookEntregas> OperacionesFacturacionApi::listarWebhookEntregas(qint64 id,
                                                                                         std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting =
        requestObject("GET", urlFor(FacturacionContracts::webhookDeliveries(id), entregasQuery()), std::nullopt,
                      FacturacionDecoder::jsonObject, deadline);
    const QJsonObject payload = co_await std::move(requesting);
    // "items", else the answer itself, which is an object: so no "items" list, no deliveries.
    FacturacionWebhookEntregas result;
    const QJsonValue items = payload.value(QStringLiteral("items"));
    if (items.isArray()) {
        for (const QJsonValue &item : items.toArray()) {
            // Entries that are no objects are skipped, so the result may hold fewer deliveries
            // than the array has elements.
            if (item.isObject())
                result.entregas << FacturacionWebhookDelivery::fromJson(item.toObject());
        }
    }
    co_return result;
}
