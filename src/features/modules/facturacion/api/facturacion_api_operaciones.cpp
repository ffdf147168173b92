// Endpoints of the operations dashboard, voiding communications and daily summaries.
#include "features/modules/facturacion/api/facturacion_api.h"

#include "features/modules/facturacion/api/facturacion_contracts.h"
#include "features/modules/facturacion/services/facturacion_hoy.h"

#include <QDate>
#include <QJsonArray>

namespace {

// The tail must start with its own slash, because it is glued to the base as it is. It is read as
// Latin-1, so keep it to plain ASCII.
QString rutaOperaciones(const char *tail)
{
    return FacturacionContracts::base() + QLatin1String(tail);
}

// Accepts 200 to 299. obtenerEstadoSunatPeriodo uses it to decide on absence, and
// enviarOperacionUnaVez to decide on an exception.
bool exitoOperaciones(int status)
{
    return status >= 200 && status < 300;
}

// The pattern is numeric and does not depend on the user's locale. An invalid date gives an empty
// string.
QString fechaIsoOperaciones(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// "YYYY-MM…" → year and month when both read as integers.
std::optional<std::pair<int, int>> anioMesOperaciones(const QString &mes)
{
    // Parts after the second are ignored, so "2024-05-17" gives 2024 and 5 just as "2024-05" does.
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() < 2)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.at(0).trimmed().toInt(&okAnio);
    const int m = partes.at(1).trimmed().toInt(&okMes);
    // Both flags are needed because toInt returns 0 on failure, which could otherwise pass for a
    // number.
    if (!okAnio || !okMes)
        return std::nullopt;
    // The month is not range-checked here: "2024-13" returns (2024, 13), and queryBajas does that
    // check before building a date.
    return std::make_pair(anio, m);
}

// Works on its own copy of the query, so the shared period builder stays free of "lite" and can
// also serve the tax-status call, which does not send it.
url_rules::QueryItems queryConLite(url_rules::QueryItems q)
{
    q.append({QStringLiteral("lite"), QStringLiteral("1")});
    return q;
}

// The dates go out as received, without trimming or checking; the caller supplies them in the form
// the service expects. The page size is also the caller's, unlike the fixed one of the two
// builders below.
url_rules::QueryItems queryDocumentosPeriodo(const QString &desde, const QString &hasta, int porPagina, int pagina)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("fecha_desde"), desde});
    q.append({QStringLiteral("fecha_hasta"), hasta});
    q.append({QStringLiteral("por_pagina"), QString::number(porPagina)});
    q.append({QStringLiteral("pagina"), QString::number(pagina)});
    return q;
}

// Turns a month into its first and last day. "2024-02" becomes fecha_desde=2024-02-01 and
// fecha_hasta=2024-02-29. A month that cannot be read leaves both dates out and keeps the paging,
// so the request then covers no particular period.
url_rules::QueryItems queryBajas(const QString &mes, int pagina)
{
    url_rules::QueryItems q;
    const QString limpio = mes.trimmed();
    // Seven characters is the length of "2024-05". A shorter "2024-5" is therefore treated as no
    // month, even though its parts would parse.
    const std::optional<std::pair<int, int>> am = limpio.size() >= 7 ? anioMesOperaciones(limpio) : std::nullopt;
    if (am && am->second >= 1 && am->second <= 12) {
        // Built only to learn the length of the month, leap years included. The month range was
        // checked just before, since QDate would be invalid with a 13.
        const QDate primero(am->first, am->second, 1);
        // Pads the month to two digits in base 10, so 5 becomes "05" and the prefix "2024-05".
        const QString prefijo = QString::number(am->first) + QLatin1Char('-')
                                + QStringLiteral("%1").arg(am->second, 2, 10, QLatin1Char('0'));
        q.append({QStringLiteral("fecha_desde"), prefijo + QStringLiteral("-01")});
        q.append({QStringLiteral("fecha_hasta"),
                  prefijo + QLatin1Char('-') + QStringLiteral("%1").arg(primero.daysInMonth(), 2, 10, QLatin1Char('0'))});
    }
    q.append({QStringLiteral("por_pagina"), QString::number(FacturacionApi::kPorPaginaOperaciones)});
    q.append({QStringLiteral("pagina"), QString::number(pagina)});
    return q;
}

// The month is sent as text and the service interprets it; there is no conversion to a date range
// as in queryBajas. An empty string is still appended under "mes".
url_rules::QueryItems queryResumenes(const QString &mes, int pagina)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("por_pagina"), QString::number(FacturacionApi::kPorPaginaOperaciones)});
    q.append({QStringLiteral("mes"), mes});
    q.append({QStringLiteral("pagina"), QString::number(pagina)});
    return q;
}

// Two dates with different origins meet here: the generation date comes from the caller and
// belongs to the documents being voided, while the communication date is today. An empty list of
// details produces an empty array, not an error.
OrderedJsonObject cuerpoCrearBaja(const QList<BajaDetalle> &detalles, const QString &fechaGeneracion)
{
    OrderedJsonArray lineas;
    for (const BajaDetalle &d : detalles)
        lineas.append(d.toJson());
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_generacion"), fechaGeneracion);
    // Today is taken in Lima's calendar, not the computer's. Near midnight on a machine in another
    // time zone the two can differ by a day.
    body.insert(QStringLiteral("fecha_comunicacion"), fechaIsoOperaciones(fechaHoyLima()));
    body.insert(QStringLiteral("enviar_automatico"), true);
    body.insert(QStringLiteral("detalles"), lineas);
    return body;
}

// Here the caller chooses whether the summary is sent at once; the voiding bodies fix that flag to
// true. With false, enviarResumenDiario can send it later.
OrderedJsonObject cuerpoResumenDiario(const QString &fechaResumen, bool enviarAutomatico)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("fecha_resumen"), fechaResumen);
    body.insert(QStringLiteral("enviar_automatico"), enviarAutomatico);
    return body;
}

// Shares its route with cuerpoResumenDiario. The "anular" list is what sets this request apart
// from an ordinary summary.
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

// A non-blank month wins and is sent alone. Otherwise the period is a year, taken from the
// reference month. With today at 2025-03-10, a reference of "2023-08" gives 2023-01-01 to
// 2023-12-31, and "2025-02" gives 2025-01-01 to 2025-03-10.
url_rules::QueryItems FacturacionApi::queryPanelPeriodo(const std::optional<QString> &mesReferencia,
                                                        const std::optional<QString> &mes)
{
    url_rules::QueryItems q;
    const QString mesLimpio = mes.value_or(QString()).trimmed();
    if (!mesLimpio.isEmpty()) {
        q.append({QStringLiteral("mes"), mesLimpio});
        return q;
    }
    // Read once and reused below, so that the year comparison and the end date cannot fall on
    // different sides of midnight.
    const QDate hoy = fechaHoyLima();
    const QString referencia = mesReferencia ? mesReferencia->trimmed() : hoy.toString(QStringLiteral("yyyy-MM"));
    bool ok = false;
    // Only the year of the reference counts. Text that does not begin with a number, an empty one
    // included, falls back to the current year.
    int anio = referencia.left(4).toInt(&ok);
    if (!ok)
        anio = hoy.year();
    q.append({QStringLiteral("desde"), QString::number(anio) + QStringLiteral("-01-01")});
    q.append({QStringLiteral("hasta"),
              anio == hoy.year() ? fechaIsoOperaciones(hoy) : QString::number(anio) + QStringLiteral("-12-31")});
    return q;
}

// Unwraps the panel through requestObject and returns it as raw JSON, with "lite" added to the
// same period that the tax-status call uses.
QCoro::Task<QJsonObject> FacturacionApi::obtenerPanelLiteRaw(std::optional<QString> mesReferencia,
                                                             std::optional<QString> mes,
                                                             std::chrono::milliseconds deadline)
{
    const QUrl url = urlFor(rutaOperaciones("/panel"), queryConLite(queryPanelPeriodo(mesReferencia, mes)));
    QCoro::Task<QJsonObject> requesting =
        requestObject("GET", url, std::nullopt, FacturacionDecoder::jsonObject, deadline);
    QJsonObject payload = co_await std::move(requesting);
    co_return payload;
}

// An optional part of the panel: a failing status, a broken connection or an answer without JSON
// gives nullopt, so the rest can still be shown. Cancellation and timeout are rethrown, because
// they concern the caller's own wait.
QCoro::Task<std::optional<QJsonObject>> FacturacionApi::obtenerEstadoSunatPeriodo(
    std::optional<QString> mesReferencia, std::optional<QString> mes, std::chrono::milliseconds deadline)
{
    const QUrl url = urlFor(rutaOperaciones("/panel/estado-sunat"), queryPanelPeriodo(mesReferencia, mes));
    QCoro::Task<Reply> exchanging = exchange("GET", url, std::nullopt, FacturacionDecoder::jsonObject, deadline);
    // Held outside the try block so that the reply outlives it, and optional because it has no
    // value until the exchange completes.
    std::optional<Reply> reply;
    try {
        reply.emplace(co_await std::move(exchanging));
    } catch (const CancelledException &) {
        throw;
    } catch (const TimeoutException &) {
        // The caller's deadline decides; only the service's failures are absence.
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    if (!exitoOperaciones(reply->status) || !reply->decoded)
        co_return std::nullopt;
    std::optional<QJsonObject> payload = unwrapFacturacionPayload(reply->map);
    co_return payload;
}

// Fetches one page of one document type. Strings are taken by value, so they do not depend on the
// caller's variables during the wait.
QCoro::Task<QList<QJsonObject>> FacturacionApi::listarDocumentosTipoPeriodo(QString fechaDesde, QString fechaHasta,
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

QCoro::Task<QList<QJsonObject>> FacturacionApi::listarBajas(QString mes, int pagina)
{
    const QUrl url = urlFor(rutaOperaciones("/voided-documents"), queryBajas(mes, pagina));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    QList<QJsonObject> rows = co_await std::move(requesting);
    co_return rows;
}

// Not a coroutine itself: it hands over the task of requestObject, and the arguments were already
// passed by value.
QCoro::Task<QJsonObject> FacturacionApi::obtenerBaja(qint64 id)
{
    return requestObject("GET", urlFor(FacturacionContracts::voidedDocumentById(id)), std::nullopt,
                         FacturacionDecoder::jsonObject, kDeadline);
}

QCoro::Task<QJsonObject> FacturacionApi::obtenerEstadoBaja(qint64 id)
{
    return requestObject("GET", urlFor(FacturacionContracts::voidedDocumentEstado(id)), std::nullopt,
                         FacturacionDecoder::jsonObject, kDeadline);
}

// Common path for the calls that create or send something. It posts once and does not retry,
// because a repeat after an unclear failure could register the operation twice. The map decoder
// leaves an empty map for a body that is no JSON object, and the facts of the reply go with any
// exception.
QCoro::Task<QJsonObject> FacturacionApi::enviarOperacionUnaVez(QString path, std::optional<QByteArray> body,
                                                               bool desenvolver)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(path), std::move(body), FacturacionDecoder::map, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!exitoOperaciones(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    // Creation calls open the envelope to reach the new record; sending calls keep it, so its
    // message and flags remain readable.
    QJsonObject out = desenvolver ? unwrapFacturacionPayload(reply.map) : reply.map;
    co_return out;
}

// The communication already exists on the service, so its id in the path suffices and no body goes
// out.
QCoro::Task<QJsonObject> FacturacionApi::enviarBaja(qint64 id)
{
    return enviarOperacionUnaVez(FacturacionContracts::voidedDocumentEnviar(id), std::nullopt, false);
}

// The body asks for automatic sending, so a creation that succeeds needs no enviarBaja from here
// as a routine next step.
QCoro::Task<QJsonObject> FacturacionApi::crearBaja(QList<BajaDetalle> detalles, QString fechaGeneracion)
{
    return enviarOperacionUnaVez(rutaOperaciones("/voided-documents"),
                                 cuerpoCrearBaja(detalles, fechaGeneracion).toJson(), true);
}

// ---- daily summaries (RC) ----

QCoro::Task<QList<QJsonObject>> FacturacionApi::listarResumenes(QString mes, int pagina)
{
    const QUrl url = urlFor(rutaOperaciones("/daily-summaries"), queryResumenes(mes, pagina));
    QCoro::Task<QList<QJsonObject>> requesting =
        requestList("GET", url, std::nullopt, FacturacionDecoder::jsonObject, kDeadline);
    QList<QJsonObject> rows = co_await std::move(requesting);
    co_return rows;
}

// Goes through exchange rather than requestObject for two reasons: a refusal inside a 2xx must
// throw, and the answer must come back with its envelope still on.
QCoro::Task<QJsonObject> FacturacionApi::obtenerEstadoResumen(qint64 id)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(FacturacionContracts::dailySummaryEstado(id)), std::nullopt,
                                             FacturacionDecoder::jsonObject, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    rechazarSiRehusa(reply);
    QJsonObject map = reply.map;
    co_return map;
}

QCoro::Task<QJsonObject> FacturacionApi::enviarResumenDiario(qint64 id)
{
    return enviarOperacionUnaVez(FacturacionContracts::dailySummaryEnviar(id), std::nullopt, false);
}

QCoro::Task<QJsonObject> FacturacionApi::crearResumenDiario(QString fechaResumen, bool enviarAutomatico)
{
    return enviarOperacionUnaVez(rutaOperaciones("/daily-summaries"),
                                 cuerpoResumenDiario(fechaResumen, enviarAutomatico).toJson(), true);
}

// Posts to the same route as crearResumenDiario. All the receipts in the list share the one
// summary date given here.
QCoro::Task<QJsonObject> FacturacionApi::crearResumenAnulacionBoletas(QList<ResumenAnulacionBoleta> boletas,
                                                                      QString fechaResumen)
{
    return enviarOperacionUnaVez(rutaOperaciones("/daily-summaries"),
                                 cuerpoResumenAnulacion(boletas, fechaResumen).toJson(), true);
}
