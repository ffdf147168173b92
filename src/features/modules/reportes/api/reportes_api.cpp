/*
 * Talks to the service for the reports, the block preferences, the subsidy's stations and its
 * template. A call describes its request in a Pedido and pedir sends it, turning a failed status
 * into an ApiException worded as the request asks. Reports go on through pedirRegistro, which
 * decodes the body into a record, on a worker when it is large. A body that does not parse or fit
 * is a DecodeException that names the answer in Spanish. Parameters are taken by value because the
 * coroutines outlive the caller's arguments.
 */
#include "features/modules/reportes/api/reportes_api.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "core/async/worker.h"
#include "features/modules/reportes/models/reportes_lectura.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Counted in UTF-16 units and without the ellipsis that follows a cut.
constexpr qsizetype kDetalleMaximo = 180;
// Serves two failures of the station's creation: a failed status without a detail, and a refusal
// inside a 2xx that gives no text.
const QString kGrifoNoGuardado = QStringLiteral("No se pudo guardar el grifo");

// How a failed status is worded.
enum class Palabras {
    prefijo,  // "<prefix> (<status>)[: detail]"
    detalle,  // the detail alone, or no message
    grifo,    // the detail alone, or "No se pudo guardar el grifo"
};

// Sorting as text and dropping repeats makes the query depend only on which months are asked:
// "2026-03", "2026-01", "2026-03" becomes meses=2026-01,2026-03. With no months the parameter is
// left out, not sent empty.
url_rules::QueryItems conMeses(QStringList meses)
{
    url_rules::QueryItems q;
    meses.sort();
    meses.removeDuplicates();
    if (!meses.isEmpty())
        q.append({QStringLiteral("meses"), meses.join(QLatin1Char(','))});
    return q;
}

// The subsidy's legal purchase window, always sent.
url_rules::QueryItems ventanaSubsidio()
{
    // One source for both dates, so the report, the pending stations and the template cover the
    // same window.
    return {{QStringLiteral("fecha_desde"), QStringLiteral("2026-05-29")},
            {QStringLiteral("fecha_hasta"), QStringLiteral("2026-07-29")}};
}

// The root must be an object; a valid JSON array fails like broken text. The name is set into a
// Spanish sentence after "La respuesta", so callers pass it with its preposition, as in "del
// reporte de cuentas".
QJsonObject objetoDe(const HttpResponse &r, const QString &nombre)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw DecodeException(QStringLiteral("La respuesta %1 no es válida.").arg(nombre));
    return doc.object();
}

// A record read by its rules; a value of the wrong kind fails the whole answer in the report's words.
template<typename R, typename Leer>
R leer(const QString &nombre, Leer leerlo)
{
    // Only a DecodeException is reworded, with its own message kept at the end; other exceptions
    // pass through unchanged.
    try {
        return leerlo();
    } catch (const DecodeException &e) {
        throw DecodeException(QStringLiteral("La respuesta %1 no tiene el formato esperado: %2")
                                  .arg(nombre, e.message()));
    }
}

// An empty list still sends bloques_activos, as an empty array, so having no active blocks can be
// stated.
OrderedJsonObject cuerpoPreferencias(const QString &scope, const QStringList &bloques)
{
    OrderedJsonArray lista;
    for (const QString &b : bloques)
        lista.append(b);
    OrderedJsonObject body;
    body.insert(QStringLiteral("scope"), scope);
    body.insert(QStringLiteral("bloques_activos"), lista);
    return body;
}

// Shared by the read and the save, so a save yields the blocks the service answers with, not the
// ones that were sent.
QStringList bloquesDe(const HttpResponse &r)
{
    const QJsonObject o = objetoDe(r, QStringLiteral("de las preferencias del reporte"));
    return leer<QStringList>(QStringLiteral("de las preferencias del reporte"),
                             [&] { return reportes_lectura::textos(o, QStringLiteral("bloques_activos")); });
}

} // namespace

// One request as data, with defaults that suit a plain GET of JSON. The prefijo is read only under
// Palabras::prefijo; the other wordings ignore it.
struct ReportesApi::Pedido
{
    QByteArray method = "GET";
    QString path;
    url_rules::QueryItems query;
    std::optional<QByteArray> body;
    // Sixty seconds, for a request that sets no deadline of its own.
    std::chrono::milliseconds deadline{60000};
    Palabras palabras = Palabras::prefijo;
    QString prefijo;
    bool json = true;
    // Off: the caller reads a refusal inside a 2xx in its own words.
    bool refusalInSuccess = true;
};

ReportesApi::ReportesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, ReportesApiTiempos tiempos)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
    , m_tiempos(tiempos)
{
}

// Looks for the most specific text first: a string "detail" is returned whole, and a detail of
// another kind is turned into text. Failing both, the raw body is used, trimmed and cut to
// kDetalleMaximo. There is no value only when that body is blank.
std::optional<QString> ReportesApi::detailFromBody(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
        if (detail.isString())
            return detail.toString();
        // A null or absent detail falls through, so an object such as {"error":"x"} is shown as
        // its raw JSON.
        if (!detail.isNull() && !detail.isUndefined())
            return reportes_lectura::comoTexto(detail);
    }
    const QString texto = QString::fromUtf8(body).trimmed();
    if (texto.isEmpty())
        return std::nullopt;
    if (texto.size() <= kDetalleMaximo)
        return texto;
    // A cut between the two halves of a surrogate pair would leave a broken character. A text of
    // 200 units normally keeps 180 plus the ellipsis; if the 180th is a high surrogate, it keeps
    // 179.
    qsizetype corte = kDetalleMaximo;
    if (texto.at(corte - 1).isHighSurrogate())
        --corte;
    return texto.left(corte) + QStringLiteral("…");
}

// The single way out for requests here: it returns only a success, so callers can read the body
// without checking the status.
QCoro::Task<HttpResponse> ReportesApi::pedir(Pedido p)
{
    // Taken before the first wait, since the client may be destroyed while the request is under
    // way.
    const AliveGuard alive(lifetime());
    CallOptions o;
    o.deadline = p.deadline;
    o.jsonContentType = p.json;
    o.refusalInSuccess = p.refusalInSuccess;
    HttpResponse r;
    // Only a network failure is reworded, and it keeps its code. The new text is built from the
    // exception in flight, so that must happen inside the handler.
    try {
        QCoro::Task<HttpResponse> enviando = send(p.method, urlUnderApiAuth(p.path, p.query), p.body, o);
        r = co_await std::move(enviando);
    } catch (const NetworkException &e) {
        // Qt's English description never reaches a text the user reads.
        throw NetworkException(e.code(), textoPropioDelFallo(std::current_exception()));
    }
    // With the client gone the answer is dropped as a cancellation, even if it was a success or a
    // refusal.
    if (!alive)
        throw CancelledException();
    if (isSuccessStatus(r.status))
        co_return r;
    const std::optional<QString> detalle = detailFromBody(r.body);
    QString mensaje;
    switch (p.palabras) {
    case Palabras::prefijo:
        // Gives, for example, "Error reportes/cuentas (500): detail", or stops after the
        // parenthesis when there is no detail. Passing both values in one arg call keeps a "%2"
        // inside the first from being taken as a placeholder.
        mensaje = QStringLiteral("%1 (%2)").arg(p.prefijo, QString::number(r.status));
        if (detalle)
            mensaje += QStringLiteral(": ") + *detalle;
        break;
    case Palabras::detalle:
        // Without a detail the message is empty, which leaves the wording to whoever catches it.
        mensaje = detalle.value_or(QString());
        break;
    case Palabras::grifo:
        mensaje = detalle.value_or(kGrifoNoGuardado);
        break;
    }
    // The status and the raw body travel with the message, so a catcher does not have to parse the
    // text.
    throw ApiException(r.status, r.body, mensaje);
}

// A large report (thousands of services) decodes on a worker, so the window keeps painting.
template<typename R>
QCoro::Task<R> ReportesApi::pedirRegistro(Pedido p, QString nombre)
{
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    HttpResponse r = co_await std::move(pidiendo);
    // Read before the response is moved into the lambda below; afterwards r.body no longer holds
    // the answer.
    const qsizetype bytes = r.body.size();
    // Owns the response and the name, and touches nothing of the client, so it can run on another
    // thread.
    const auto decodificar = [r = std::move(r), nombre] {
        const QJsonObject o = objetoDe(r, nombre);
        return leer<R>(nombre, [&o] { return R::fromJson(o); });
    };
    // A body of exactly the limit is still decoded here; one byte more goes to the worker.
    if (bytes <= worker::kInlineDecodeLimit) {
        R registro = decodificar();
        co_return registro;
    }
    QCoro::Task<R> decodificando = worker::run(decodificar);
    co_return co_await std::move(decodificando);
}

QCoro::Task<TrazabilidadServiciosResponse> ReportesApi::getTrazabilidadServicios(QStringList meses,
                                                                                QStringList bloques)
{
    Pedido p;
    p.path = QStringLiteral("/reportes/servicios/trazabilidad");
    p.query = conMeses(std::move(meses));
    // Unlike the months, the blocks keep the caller's order and repeats. An empty list leaves the
    // parameter out.
    if (!bloques.isEmpty())
        p.query.append({QStringLiteral("bloques"), bloques.join(QLatin1Char(','))});
    p.deadline = m_tiempos.reportes;
    p.prefijo = QStringLiteral("Error reportes/servicios");
    QCoro::Task<TrazabilidadServiciosResponse> leyendo =
        pedirRegistro<TrazabilidadServiciosResponse>(std::move(p), QStringLiteral("de la trazabilidad de servicios"));
    co_return co_await std::move(leyendo);
}

QCoro::Task<TrazabilidadEventualesResponse> ReportesApi::getTrazabilidadEventuales(std::optional<QString> ambito,
                                                                                  QStringList meses)
{
    Pedido p;
    p.path = QStringLiteral("/reportes/eventuales/trazabilidad");
    p.query = conMeses(std::move(meses));
    // Trimmed and lower-cased before comparing, so " Operativo " is sent as ambito=operativo. A
    // missing or unknown value is not an error: the request goes without the parameter.
    const QString a = ambito.value_or(QString()).trimmed().toLower();
    if (a == QLatin1String("operativo") || a == QLatin1String("administrativo"))
        p.query.append({QStringLiteral("ambito"), a});
    p.deadline = m_tiempos.reportes;
    p.prefijo = QStringLiteral("Error reportes/eventuales");
    QCoro::Task<TrazabilidadEventualesResponse> leyendo =
        pedirRegistro<TrazabilidadEventualesResponse>(std::move(p), QStringLiteral("de la trazabilidad de eventuales"));
    co_return co_await std::move(leyendo);
}

QCoro::Task<ReporteCuentasResponse> ReportesApi::getReporteCuentas(QString lado, QStringList meses)
{
    Pedido p;
    p.path = QStringLiteral("/reportes/cuentas");
    p.query = conMeses(std::move(meses));
    // Follows the same rule as ambito above: "CXP" is sent as lado=cxp, and a side outside these
    // three is left out of the query.
    const QString l = lado.trimmed().toLower();
    if (l == QLatin1String("cxc") || l == QLatin1String("cxp") || l == QLatin1String("ambos"))
        p.query.append({QStringLiteral("lado"), l});
    p.deadline = m_tiempos.reportes;
    p.prefijo = QStringLiteral("Error reportes/cuentas");
    QCoro::Task<ReporteCuentasResponse> leyendo =
        pedirRegistro<ReporteCuentasResponse>(std::move(p), QStringLiteral("del reporte de cuentas"));
    co_return co_await std::move(leyendo);
}

QCoro::Task<QStringList> ReportesApi::preferencias(QString scope)
{
    Pedido p;
    p.path = QStringLiteral("/me/ui-prefs");
    p.query.append({QStringLiteral("scope"), scope});
    p.deadline = m_tiempos.preferencias;
    // A failure shows the service's detail alone, without prefix or status, so prefijo stays
    // unset.
    p.palabras = Palabras::detalle;
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    const HttpResponse r = co_await std::move(pidiendo);
    co_return bloquesDe(r);
}

// The scope travels in the body here, while the read sends it in the query.
QCoro::Task<QStringList> ReportesApi::guardarPreferencias(QString scope, QStringList bloques)
{
    Pedido p;
    p.method = "PATCH";
    p.path = QStringLiteral("/me/ui-prefs");
    p.body = cuerpoPreferencias(scope, bloques).toJson();
    p.deadline = m_tiempos.preferencias;
    p.palabras = Palabras::detalle;
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    const HttpResponse r = co_await std::move(pidiendo);
    co_return bloquesDe(r);
}

// The scope string ties this read to saveBloquesServiciosPrefs; changing it in one place alone
// would make the screen read a different scope from the one it saves. The other two pairs depend
// on theirs in the same way.
QCoro::Task<QStringList> ReportesApi::getBloquesServiciosPrefs()
{
    return preferencias(QStringLiteral("reportes_servicios"));
}

QCoro::Task<QStringList> ReportesApi::getBloquesEventualesPrefs()
{
    return preferencias(QStringLiteral("reportes_eventuales"));
}

QCoro::Task<QStringList> ReportesApi::getBloquesCuentasPrefs()
{
    return preferencias(QStringLiteral("reportes_cuentas"));
}

// Not a coroutine itself: it hands back the inner task, whose result is the list read from the
// service's answer.
QCoro::Task<QStringList> ReportesApi::saveBloquesServiciosPrefs(QStringList bloques)
{
    return guardarPreferencias(QStringLiteral("reportes_servicios"), std::move(bloques));
}

QCoro::Task<QStringList> ReportesApi::saveBloquesEventualesPrefs(QStringList bloques)
{
    return guardarPreferencias(QStringLiteral("reportes_eventuales"), std::move(bloques));
}

QCoro::Task<QStringList> ReportesApi::saveBloquesCuentasPrefs(QStringList bloques)
{
    return guardarPreferencias(QStringLiteral("reportes_cuentas"), std::move(bloques));
}

QCoro::Task<ReporteDevolucionIscResponse> ReportesApi::getReporteDevolucionIsc(QString trimestre)
{
    Pedido p;
    p.path = QStringLiteral("/reportes/devolucion-isc");
    // Only trimmed: neither its case nor its form is checked, and a blank quarter leaves the
    // parameter out.
    const QString t = trimestre.trimmed();
    if (!t.isEmpty())
        p.query.append({QStringLiteral("trimestre"), t});
    p.deadline = m_tiempos.devolucionIsc;
    p.prefijo = QStringLiteral("Error reportes/devolucion-isc");
    QCoro::Task<ReporteDevolucionIscResponse> leyendo =
        pedirRegistro<ReporteDevolucionIscResponse>(std::move(p), QStringLiteral("de la devolución del ISC"));
    co_return co_await std::move(leyendo);
}

QCoro::Task<ReporteSubsidioDieselResponse> ReportesApi::getReporteSubsidioS4()
{
    Pedido p;
    p.path = QStringLiteral("/reportes/subsidio-s4");
    // The window is fixed, which is why this call takes no dates or months.
    p.query = ventanaSubsidio();
    p.deadline = m_tiempos.reportes;
    p.prefijo = QStringLiteral("Error reportes/subsidio-s4");
    QCoro::Task<ReporteSubsidioDieselResponse> leyendo =
        pedirRegistro<ReporteSubsidioDieselResponse>(std::move(p), QStringLiteral("del subsidio al diésel"));
    co_return co_await std::move(leyendo);
}

QCoro::Task<SubsidioGrifosPendientesResponse> ReportesApi::getGrifosPendientesSubsidioS4()
{
    Pedido p;
    p.path = QStringLiteral("/reportes/subsidio-s4/grifos-pendientes");
    p.query = ventanaSubsidio();
    p.deadline = m_tiempos.reportes;
    p.prefijo = QStringLiteral("Error grifos pendientes");
    QCoro::Task<SubsidioGrifosPendientesResponse> leyendo =
        pedirRegistro<SubsidioGrifosPendientesResponse>(std::move(p), QStringLiteral("de los grifos pendientes"));
    co_return co_await std::move(leyendo);
}

// Creates a station and returns it as the service stored it. It can fail in three ways: a failed
// status in pedir, a refusal inside a 2xx, or an answer without a usable station.
QCoro::Task<SubsidioGrifo> ReportesApi::crearGrifoSubsidioS4(QString rucGrifo, QString direccion, qint64 idUbigeo)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("ruc_grifo"), rucGrifo);
    body.insert(QStringLiteral("direccion"), direccion);
    body.insert(QStringLiteral("id_ubigeo"), idUbigeo);
    Pedido p;
    p.method = "POST";
    p.path = QStringLiteral("/reportes/subsidio-s4/grifos");
    p.body = body.toJson();
    p.deadline = m_tiempos.crearGrifo;
    p.palabras = Palabras::grifo;
    // Leaves a refusal inside a 2xx to the check below, which can then fall back on the station's
    // own message.
    p.refusalInSuccess = false;
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    const HttpResponse r = co_await std::move(pidiendo);
    // An answer without the station it promises is lost, not a refusal.
    const QString nombre = QStringLiteral("del grifo guardado");
    const QJsonObject o = objetoDe(r, nombre);
    // Comes before the look at "data": a refusal need not carry a station, and would otherwise be
    // reported as a malformed answer. The exception keeps the 2xx status it arrived with.
    if (refusedInSuccess(o)) {
        const QString dicho = serviceRefusalText(o);
        throw ApiException(r.status, r.body, dicho.isEmpty() ? kGrifoNoGuardado : dicho);
    }
    // A missing, null or non-object "data" ends in the same error.
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (!data.isObject())
        throw DecodeException(QStringLiteral("La respuesta %1 no trae el grifo.").arg(nombre));
    co_return leer<SubsidioGrifo>(nombre, [&] { return SubsidioGrifo::fromJson(data.toObject()); });
}

QCoro::Task<QByteArray> ReportesApi::downloadPlantillaAtuSubsidioS4()
{
    Pedido p;
    p.path = QStringLiteral("/reportes/subsidio-s4/exportar-atu");
    p.query = ventanaSubsidio();
    p.deadline = m_tiempos.plantillaAtu;
    p.prefijo = QStringLiteral("Error plantilla ATU");
    // The answer is a file, not a record: its bytes are returned as they came, with no decoding. A
    // failed status is still worded by pedir with the prefix above.
    p.json = false;
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    const HttpResponse r = co_await std::move(pidiendo);
    co_return r.body;
}
