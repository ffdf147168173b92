/*
 * Talks to the payroll endpoints: periods, workers, monthly changes, supporting files, downloads
 * and benefit runs. A call builds its URL, sends, waits, checks the status and then decodes the
 * body into records. Failed statuses mostly become an ApiException through one of three helpers
 * that word the message differently, and bodies of the wrong shape become a DecodeException. Some
 * calls read a 404, or any failed status, as an empty result instead. Saves that share an endpoint
 * meet in one private method that takes the serialised body.
 */
#include "features/modules/planillas/api/planillas_api.h"

#include "core/api/json_readers.h"
#include "features/lookups/identity_lookups_api.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

QString seg(const QString &value)
{
    return url_rules::encodePathSegment(value);
}

// The id overload writes the number in decimal digits, so ids and texts can stand side by side in
// one arg call.
QString seg(qint64 id)
{
    return url_rules::encodePathSegment(QString::number(id));
}

// The prefix must end with an open bracket, which is closed here: "Error resumen período (" with
// status 500 and body "x" gives "Error resumen período (500): x".
[[noreturn]] void fallaEstado(const HttpResponse &r, const QString &prefijo)
{
    throw ApiException(r.status, r.body,
                       prefijo + QString::number(r.status) + QStringLiteral("): ") + QString::fromUtf8(r.body));
}

// The answer's `detail` when the body is an object with a non-null one, else the body.
[[noreturn]] void fallaDetalle(const HttpResponse &r)
{
    // A body that does not parse leaves a null document, so isObject is false and the raw body
    // becomes the message.
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    const QJsonValue detail = doc.isObject() ? doc.object().value(QStringLiteral("detail")) : QJsonValue();
    const bool hay = !detail.isNull() && !detail.isUndefined();
    throw ApiException(r.status, r.body, hay ? json::text(detail) : QString::fromUtf8(r.body));
}

// Unlike fallaDetalle, this takes its text from parseErrorDetail, which also deals with blank,
// markup and long bodies. Being noreturn, it lets callers go straight on to decoding after the
// status check.
[[noreturn]] void fallaParseada(const HttpResponse &r, const QString &prefijo = QString())
{
    throw ApiException(r.status, r.body, prefijo + PlanillasApi::parseErrorDetail(r.body));
}

// Callers that pass the object on undecoded get the same check as those that build a record: a
// list, text or number at the top level throws.
QJsonObject objetoDe(const HttpResponse &r)
{
    const QJsonValue v = decodeJson(r.body);
    if (!v.isObject())
        throw DecodeException(QStringLiteral("La respuesta de planillas no es un objeto."));
    return v.toObject();
}

// For endpoints that answer with a bare array; the result goes to registrosDe, which checks the
// elements.
QJsonArray listaDe(const HttpResponse &r)
{
    const QJsonValue v = decodeJson(r.body);
    if (!v.isArray())
        throw DecodeException(QStringLiteral("La respuesta de planillas no es una lista."));
    return v.toArray();
}

// Every element an object read by `read`: one that is not fails the list.
template<typename T, typename Read>
QList<T> registrosDe(const QJsonArray &rows, Read read)
{
    // T appears only in the result type and cannot be deduced, so callers name it, as in
    // registrosDe<PeriodoPlanilla>(...).
    QList<T> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        // All or nothing: the throw drops the records already read, so a caller never gets a
        // shortened list that looks complete.
        if (!row.isObject())
            throw DecodeException(QStringLiteral("La respuesta de planillas trae un elemento que no es un objeto."));
        out.append(read(row.toObject()));
    }
    return out;
}

// Options for file transfers: a deadline of their own, and no JSON content type, since neither the
// multipart upload nor the downloads send a JSON body.
CallOptions sinJson(std::chrono::milliseconds limite)
{
    CallOptions o;
    o.deadline = limite;
    o.jsonContentType = false;
    return o;
}

QString textoTrue(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Writes only what is set: without asignacionFamiliar the result is an empty object.
OrderedJsonObject TrabajadorCambio::toJson() const
{
    OrderedJsonObject o;
    if (asignacionFamiliar)
        o.insertAll(asignacionFamiliarBody(*asignacionFamiliar));
    return o;
}

// Turns an error body into a message by trying, in this order, a fixed text for a blank body, the
// JSON `detail`, a fixed text for markup and finally the body itself, shortened. The first that
// applies returns, so raw text is shown only when nothing better was found.
QString PlanillasApi::parseErrorDetail(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Error del servidor");
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
        // An object with a null or absent `detail` falls through, so {"error":1} ends up shown as
        // raw text.
        if (!detail.isNull() && !detail.isUndefined())
            return json::text(detail);
    }
    // Tested on the trimmed bytes, so blank lines before the markup make no difference.
    if (trimmed.startsWith('<'))
        return QStringLiteral("Error del servidor. Revisa que la base de datos tenga la columna nombre_completo "
                              "(ejecuta la migración de planillas).");
    const QString text = QString::fromUtf8(body);
    // Counts UTF-16 units after decoding, not bytes: 200 pass whole, while 201 become the first
    // 200 plus three dots.
    return text.size() <= 200 ? text : text.left(200) + QStringLiteral("...");
}

// Mind the order: the period comes first in the parameters but second in the body. Both are texts,
// so swapped arguments would compile.
OrderedJsonObject PlanillasApi::crearBeneficioBody(const QString &periodoRef, const QString &tipo)
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("tipo"), tipo);
    o.insert(QStringLiteral("periodo_ref"), periodoRef);
    return o;
}

OrderedJsonObject PlanillasApi::generarBeneficioBody()
{
    OrderedJsonObject o;
    // One decimal place is asked for, so the number is written as 6.0 and not as 6.
    o.insert(QStringLiteral("meses_computables"), OrderedJsonValue::withPlaces(Decimal::fromInteger(6), 1));
    return o;
}

QCoro::Task<QList<PeriodoPlanilla>> PlanillasApi::listPeriodos()
{
    url_rules::QueryItems query;
    // A fixed limit and no page parameter: one request makes up the whole list.
    query.append({QStringLiteral("limit"), QStringLiteral("24")});
    QCoro::Task<HttpResponse> sending = send("GET", url(QStringLiteral("/planillas/periodos"), query));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error listando períodos ("));
    co_return registrosDe<PeriodoPlanilla>(listaDe(r), &PeriodoPlanilla::fromJson);
}

// A 404 gets no special treatment here: it throws like other failures, unlike in
// listMovimientoPeriodo.
QCoro::Task<ResumenPeriodo> PlanillasApi::resumenPeriodo(QString periodo)
{
    QCoro::Task<HttpResponse> sending =
        send("GET", url(QStringLiteral("/planillas/periodos/%1/resumen").arg(seg(periodo))));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error resumen período ("));
    co_return ResumenPeriodo::fromJson(objetoDe(r));
}

QCoro::Task<DeclaracionPeriodo> PlanillasApi::declaracionPeriodo(QString periodo)
{
    QCoro::Task<HttpResponse> sending =
        send("GET", url(QStringLiteral("/planillas/periodos/%1/declaracion").arg(seg(periodo))));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error declaración período ("));
    // This record takes the raw body besides the parsed object; the others read here need only the
    // object.
    co_return DeclaracionPeriodo::fromJson(objetoDe(r), r.body);
}

QCoro::Task<QList<MovimientoPlanilla>> PlanillasApi::listMovimientoPeriodo(QString periodo)
{
    QCoro::Task<HttpResponse> sending =
        send("GET", url(QStringLiteral("/planillas/periodos/%1/movimiento").arg(seg(periodo))));
    const HttpResponse r = co_await std::move(sending);
    // Has to come before the success test, which would turn the 404 into an exception. The caller
    // sees a period without movements.
    if (r.status == 404)
        co_return QList<MovimientoPlanilla>();
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error listando movimientos del período ("));
    co_return registrosDe<MovimientoPlanilla>(listaDe(r), &MovimientoPlanilla::fromJson);
}

// Common path of generarPlanilla and recalcularPlanilla. `accion` goes into the path without seg,
// so it must be a plain segment, like the literals those two pass.
QCoro::Task<QJsonObject> PlanillasApi::accionPeriodo(QString periodo, QString accion)
{
    QCoro::Task<HttpResponse> sending =
        send("POST", url(QStringLiteral("/planillas/periodos/%1/%2").arg(seg(periodo), accion)));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaDetalle(r);
    co_return objetoDe(r);
}

QCoro::Task<QJsonObject> PlanillasApi::generarPlanilla(QString periodo)
{
    // Not a coroutine: it returns the inner task directly, and the period is moved into it, so
    // nothing local has to survive the call.
    return accionPeriodo(std::move(periodo), QStringLiteral("generar"));
}

QCoro::Task<QJsonObject> PlanillasApi::recalcularPlanilla(QString periodo)
{
    return accionPeriodo(std::move(periodo), QStringLiteral("recalcular"));
}

// Does not use accionPeriodo, because that demands an object in the answer; here the body of a
// success is not read at all.
QCoro::Task<void> PlanillasApi::cerrarPeriodo(QString periodo)
{
    QCoro::Task<HttpResponse> sending =
        send("POST", url(QStringLiteral("/planillas/periodos/%1/cerrar").arg(seg(periodo))));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaDetalle(r);
}

QCoro::Task<CambiosMesPlanilla> PlanillasApi::getCambiosMes(QString periodo, qint64 idTrabajador)
{
    // Both segments go to one arg call, which fills the places in a single pass. Chained calls
    // would scan the inserted period again and could take a percent escape in it, such as %20, for
    // a place marker.
    QCoro::Task<HttpResponse> sending =
        send("GET", url(QStringLiteral("/planillas/periodos/%1/cambios-mes/%2").arg(seg(periodo), seg(idTrabajador))));
    const HttpResponse r = co_await std::move(sending);
    // A 404 gives a default-constructed record; other failures still throw.
    if (r.status == 404)
        co_return CambiosMesPlanilla();
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error obteniendo cambios del mes ("));
    co_return CambiosMesPlanilla::fromJson(objetoDe(r));
}

// Shared by saveCambiosMes and saveNovedadesMes, which differ only in the record that writes the
// body. Both get back what the service answered, not what they sent. A 404 is an error here,
// although getCambiosMes reads it as an empty record.
QCoro::Task<CambiosMesPlanilla> PlanillasApi::putCambiosMes(QString periodo, qint64 idTrabajador, QByteArray body)
{
    QCoro::Task<HttpResponse> sending = send(
        "PUT", url(QStringLiteral("/planillas/periodos/%1/cambios-mes/%2").arg(seg(periodo), seg(idTrabajador))), body);
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaDetalle(r);
    co_return CambiosMesPlanilla::fromJson(objetoDe(r));
}

QCoro::Task<CambiosMesPlanilla> PlanillasApi::saveCambiosMes(QString periodo, qint64 idTrabajador,
                                                            CambiosMesPlanilla cambios)
{
    // The inner toJson builds the ordered object and the outer one its bytes. This happens before
    // the task starts, so the task does not depend on the record.
    return putCambiosMes(std::move(periodo), idTrabajador, cambios.toJson().toJson());
}

QCoro::Task<CambiosMesPlanilla> PlanillasApi::saveNovedadesMes(QString periodo, qint64 idTrabajador,
                                                              NovedadesMesEnvio novedades)
{
    return putCambiosMes(std::move(periodo), idTrabajador, novedades.toJson().toJson());
}

QCoro::Task<DetalleTecnicoPlanilla> PlanillasApi::getDetalleTecnico(QString periodo, qint64 idTrabajador)
{
    QCoro::Task<HttpResponse> sending = send(
        "GET", url(QStringLiteral("/planillas/periodos/%1/trabajador/%2/detalle-tecnico").arg(seg(periodo), seg(idTrabajador))));
    const HttpResponse r = co_await std::move(sending);
    // Any failed status gives an empty detail, a 500 as much as a 404. A successful status whose
    // body is not an object still throws from objetoDe.
    if (!r.isSuccess())
        co_return DetalleTecnicoPlanilla();
    co_return DetalleTecnicoPlanilla::fromJson(objetoDe(r));
}

// Has three outcomes: none for a 404, an exception for other failures or a body that is not an
// object, and otherwise the worker's object.
QCoro::Task<std::optional<QJsonObject>> PlanillasApi::getDetalleTrabajadorPeriodo(QString periodo, qint64 idTrabajador)
{
    QCoro::Task<HttpResponse> sending =
        send("GET", url(QStringLiteral("/planillas/periodos/%1/trabajador/%2").arg(seg(periodo), seg(idTrabajador))));
    const HttpResponse r = co_await std::move(sending);
    if (r.status == 404)
        co_return std::nullopt;
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error detalle trabajador ("));
    const QJsonObject answer = objetoDe(r);
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // The object may come wrapped or bare: {"data":{"a":1}} gives {"a":1}, while {"a":1}, or an
    // answer whose `data` is null or a list, is returned whole.
    std::optional<QJsonObject> out = data.isObject() ? data.toObject() : answer;
    co_return out;
}

QCoro::Task<ListPage<TrabajadorPlanilla>> PlanillasApi::listTrabajadores(std::optional<QString> modalidad,
                                                                         std::optional<QString> search,
                                                                         bool soloActivos, int page)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("solo_activos"), textoTrue(soloActivos)});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("page_size"), QString::number(kTrabajadoresPorPagina)});
    // None, an empty text and one of only spaces all mean no filter, and the parameter is then
    // left out of the query. The modality below follows the same rule.
    const QString buscado = search.value_or(QString()).trimmed();
    if (!buscado.isEmpty())
        query.append({QStringLiteral("search"), buscado});
    const QString modo = modalidad.value_or(QString()).trimmed();
    if (!modo.isEmpty())
        query.append({QStringLiteral("modalidad_laboral"), modo});
    QCoro::Task<HttpResponse> sending = send("GET", url(QStringLiteral("/planillas/trabajadores"), query));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaEstado(r, QStringLiteral("Error listando trabajadores ("));
    const QJsonObject answer = objetoDe(r);
    ListPage<TrabajadorPlanilla> out;
    const QJsonValue items = answer.value(QStringLiteral("items"));
    // A missing or non-array `items` leaves the page empty, but a bad element inside a real array
    // fails the whole call.
    if (items.isArray())
        out.items = registrosDe<TrabajadorPlanilla>(items.toArray(), &TrabajadorPlanilla::fromJson);
    const QJsonValue total = answer.value(QStringLiteral("total"));
    // `total` may be missing: null or absent keeps the initial value from ListPage, a number is
    // truncated, and another type throws.
    if (total.isDouble())
        out.total = qint64(std::trunc(total.toDouble()));
    else if (!total.isNull() && !total.isUndefined())
        throw DecodeException(QStringLiteral("La respuesta de planillas trae un total que no es un número."));
    co_return out;
}

QCoro::Task<TrabajadorPlanilla> PlanillasApi::createTrabajador(TrabajadorPlanilla trabajador)
{
    return postTrabajador(trabajador.toJson().toJson());
}

QCoro::Task<TrabajadorPlanilla> PlanillasApi::createTrabajador(TrabajadorPlanillaEnvio envio)
{
    return postTrabajador(envio.toJson().toJson());
}

// Both createTrabajador overloads end here with their body already serialised. The record returned
// is read from the answer, so it holds what the service sent back and not the caller's copy.
QCoro::Task<TrabajadorPlanilla> PlanillasApi::postTrabajador(QByteArray body)
{
    QCoro::Task<HttpResponse> sending = send("POST", url(QStringLiteral("/planillas/trabajadores")), body);
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return TrabajadorPlanilla::fromJson(objetoDe(r));
}

// This overload sends just the parts set in the change, while the one below sends whatever its
// full record writes. Both go through putTrabajador.
QCoro::Task<TrabajadorPlanilla> PlanillasApi::updateTrabajador(qint64 idTrabajador, TrabajadorCambio cambio)
{
    return putTrabajador(idTrabajador, cambio.toJson().toJson());
}

QCoro::Task<TrabajadorPlanilla> PlanillasApi::updateTrabajador(qint64 idTrabajador, TrabajadorPlanillaEnvio envio)
{
    return putTrabajador(idTrabajador, envio.toJson().toJson());
}

QCoro::Task<TrabajadorPlanilla> PlanillasApi::putTrabajador(qint64 idTrabajador, QByteArray body)
{
    QCoro::Task<HttpResponse> sending =
        send("PUT", url(QStringLiteral("/planillas/trabajadores/%1").arg(seg(idTrabajador))), body);
    const HttpResponse r = co_await std::move(sending);
    // Stands before the general check so that a 404 gets this fixed message; the body still
    // travels in the exception.
    if (r.status == 404)
        throw ApiException(r.status, r.body, QStringLiteral("Trabajador no encontrado"));
    if (!r.isSuccess())
        fallaParseada(r);
    co_return TrabajadorPlanilla::fromJson(objetoDe(r));
}

// The movement comes before the period in the parameters, the reverse of their order in the path.
// The upload runs under kSubidaLimite.
QCoro::Task<QJsonObject> PlanillasApi::uploadSustentoMovimiento(QByteArray bytes, QString fileName,
                                                               qint64 idMovimiento, QString periodo)
{
    QList<MultipartFile> files;
    // The content type is the same for every file, whatever its name says, and the part is called
    // `file`. The bytes are moved in, so `bytes` must not be used afterwards.
    files.append(MultipartFile{QStringLiteral("file"), fileName, QByteArrayLiteral("application/octet-stream"),
                               std::move(bytes)});
    QCoro::Task<HttpResponse> sending = sendMultipart(
        url(QStringLiteral("/planillas/periodos/%1/movimiento/%2/sustento").arg(seg(periodo), seg(idMovimiento))), {},
        std::move(files), sinJson(kSubidaLimite));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return objetoDe(r);
}

// Takes the same path and parameter order as the upload. Only the status counts; the body of a
// success is not read.
QCoro::Task<void> PlanillasApi::deleteSustentoMovimiento(qint64 idMovimiento, QString periodo)
{
    QCoro::Task<HttpResponse> sending = send(
        "DELETE", url(QStringLiteral("/planillas/periodos/%1/movimiento/%2/sustento").arg(seg(periodo), seg(idMovimiento))));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
}

// Common path of the three downloads. `path` must arrive with its values already encoded, as
// nothing is encoded here. A success returns the bytes as received, while a failure has its body
// read as an error message.
QCoro::Task<QByteArray> PlanillasApi::descargar(QString path)
{
    QCoro::Task<HttpResponse> sending = send("GET", url(path), std::nullopt, sinJson(kDescargaLimite));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return r.body;
}

QCoro::Task<QByteArray> PlanillasApi::downloadBoleta(QString periodo, qint64 idTrabajador)
{
    return descargar(QStringLiteral("/planillas/periodos/%1/boleta/%2").arg(seg(periodo), seg(idTrabajador)));
}

QCoro::Task<QByteArray> PlanillasApi::downloadArchivoBanco(QString periodo)
{
    return descargar(QStringLiteral("/planillas/periodos/%1/archivo-banco").arg(seg(periodo)));
}

QCoro::Task<QByteArray> PlanillasApi::downloadExportDeclaracion(QString periodo, QString familia)
{
    // Trimmed and lower-cased before encoding, so " Abc " and "abc" ask for the same path.
    return descargar(
        QStringLiteral("/planillas/periodos/%1/export/%2").arg(seg(periodo), seg(familia.trimmed().toLower())));
}

QCoro::Task<ListPage<BeneficioProceso>> PlanillasApi::listBeneficios()
{
    url_rules::QueryItems query;
    // The same constant decides `cut` below, and the two must stay equal: with a lower limit here,
    // a full answer would never reach the mark and would pass for complete.
    query.append({QStringLiteral("limit"), QString::number(kBeneficiosLimite)});
    QCoro::Task<HttpResponse> sending = send("GET", url(QStringLiteral("/planillas/beneficios"), query));
    const HttpResponse r = co_await std::move(sending);
    // The status is filled into the prefix before the call, so a 500 with detail "x" reads "Error
    // listando beneficios (500): x".
    if (!r.isSuccess())
        fallaParseada(r, QStringLiteral("Error listando beneficios (%1): ").arg(r.status));
    ListPage<BeneficioProceso> out;
    out.items = registrosDe<BeneficioProceso>(listaDe(r), &BeneficioProceso::fromJson);
    // The service pages nothing here: a full answer may hide older runs.
    out.cut = out.items.size() >= kBeneficiosLimite;
    co_return out;
}

QCoro::Task<BeneficioDetalle> PlanillasApi::getBeneficio(qint64 idProceso)
{
    QCoro::Task<HttpResponse> sending = send("GET", url(QStringLiteral("/planillas/beneficios/%1").arg(seg(idProceso))));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return BeneficioDetalle::fromJson(objetoDe(r));
}

// Returns the process record only; the detail comes from getBeneficio or generarBeneficio, which
// take a process id.
QCoro::Task<BeneficioProceso> PlanillasApi::crearBeneficio(QString periodoRef, QString tipo)
{
    const QByteArray body = crearBeneficioBody(periodoRef, tipo).toJson();
    QCoro::Task<HttpResponse> sending = send("POST", url(QStringLiteral("/planillas/beneficios")), body);
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return BeneficioProceso::fromJson(objetoDe(r));
}

// The body is the same for every process; only the path says which one is meant.
QCoro::Task<BeneficioDetalle> PlanillasApi::generarBeneficio(qint64 idProceso)
{
    const QByteArray body = generarBeneficioBody().toJson();
    QCoro::Task<HttpResponse> sending =
        send("POST", url(QStringLiteral("/planillas/beneficios/%1/generar").arg(seg(idProceso))), body);
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return BeneficioDetalle::fromJson(objetoDe(r));
}

// Sent without a body, unlike generarBeneficio, but answered with the same detail record, so
// callers can treat both results alike.
QCoro::Task<BeneficioDetalle> PlanillasApi::cerrarBeneficio(qint64 idProceso)
{
    QCoro::Task<HttpResponse> sending =
        send("POST", url(QStringLiteral("/planillas/beneficios/%1/cerrar").arg(seg(idProceso))));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        fallaParseada(r);
    co_return BeneficioDetalle::fromJson(objetoDe(r));
}

// Gives a result only when the request succeeds and its answer can be read. A failed status, a
// transport error, a missed deadline or an unreadable body all come back as none, so the caller
// cannot tell them apart; only a cancellation is thrown on.
QCoro::Task<std::optional<DniLookupResult>> PlanillasApi::lookupDni(QString dni)
{
    // Declared outside the try so that the return after the handlers can reach it.
    std::optional<DniLookupResult> found;
    try {
        const QUrl address = url(QStringLiteral("/dni/%1/").arg(seg(dni)));
        qDebug().noquote() << QStringLiteral("[Planillas DniLookup] GET ") + address.toString();
        // Only the deadline is changed; unlike sinJson, this leaves the content type option at its
        // default.
        CallOptions options;
        options.deadline = kDniLimite;
        QCoro::Task<HttpResponse> sending = send("GET", address, std::nullopt, options);
        const HttpResponse r = co_await std::move(sending);
        // A failed status throws nothing here and leaves `found` empty.
        if (r.isSuccess())
            found = IdentityLookupsApi::readDniAnswer(decodeJson(r.body), dni);
    } catch (const CancelledException &) {
        // This handler must stay ahead of the catch-all, which would otherwise turn a cancellation
        // into an empty result.
        throw; // a stop stays a stop
    } catch (...) {
        found.reset();
    }
    co_return found;
}
