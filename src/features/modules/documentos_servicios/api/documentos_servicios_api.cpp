/*
 * Talks to the service-documents endpoints and to the preferences one, and turns answers into
 * typed results. Each public call fills a Pedido with route, limits and error words; pedir sends
 * it, and pedirObjeto adds the status check and the parsing of a JSON object. Decoding goes
 * through leer, so a malformed answer is reported in this module's words. The download stops at
 * pedir, because its answer is raw bytes and a failed status is a result there, not an exception.
 */
#include "features/modules/documentos_servicios/api/documentos_servicios_api.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "core/api/json_readers.h"
#include "features/modules/reportes/models/reportes_lectura.h"

#include <QJsonDocument>

namespace {

// Used for both reading and saving preferences; the two must name the same scope, or a save would
// not show up in the next read.
const QString kScope = QStringLiteral("documentos_servicios");

// Requires an object at the top level: an empty body, a syntax error and a valid array all fail
// with the same message.
QJsonObject objetoDe(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw DecodeException(QStringLiteral("La respuesta de expedientes no es válida."));
    return doc.object();
}

// A value of the wrong kind fails the whole answer, in the module's words.
template<typename R, typename Leer>
R leer(Leer leerlo)
{
    // Only decoding errors are reworded, with the original detail kept at the end; any other
    // exception passes through unchanged.
    try {
        return leerlo();
    } catch (const DecodeException &e) {
        throw DecodeException(QStringLiteral("La respuesta de expedientes no tiene el formato esperado: %1")
                                  .arg(e.message()));
    }
}

} // namespace

// One request's description. The defaults suit a plain JSON GET, and each caller replaces the 60 s
// limit with its own from m_tiempos.
struct DocumentosServiciosApi::Pedido
{
    QByteArray method = "GET";
    QString path;
    url_rules::QueryItems query;
    std::optional<QByteArray> body;
    std::chrono::milliseconds deadline{60000};
    QString timeoutText;
    // The words of a failed status, with the status between the parentheses.
    QString fallo;
    // Goes into the call's jsonContentType option; only the download turns it off.
    bool json = true;
};

DocumentosServiciosApi::DocumentosServiciosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                               DocumentosServiciosApiTiempos tiempos)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
    , m_tiempos(tiempos)
{
}

// Gives nothing when the body is not a JSON object or its "detail" is absent or null, which lets
// the caller fall back to its own words.
std::optional<QString> DocumentosServiciosApi::detailFromBody(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    if (detail.isNull() || detail.isUndefined())
        return std::nullopt;
    return json::text(detail);
}

// Returns the response whatever its status, so callers must check it themselves. Only transport
// failures and cancellation leave as exceptions.
QCoro::Task<HttpResponse> DocumentosServiciosApi::pedir(Pedido p)
{
    const AliveGuard alive(lifetime());
    CallOptions o;
    o.deadline = p.deadline;
    // With no text of its own, the request keeps the default message of CallOptions.
    if (!p.timeoutText.isEmpty())
        o.timeoutMessage = p.timeoutText;
    o.jsonContentType = p.json;
    HttpResponse r;
    try {
        QCoro::Task<HttpResponse> enviando = send(p.method, urlUnderApiAuth(p.path, p.query), p.body, o);
        r = co_await std::move(enviando);
    } catch (const NetworkException &e) {
        // Qt's English description never reaches a text the user reads.
        throw NetworkException(e.code(), textoPropioDelFallo(std::current_exception()));
    }
    // The client may have been destroyed during the wait. Throwing stops the calling coroutine as
    // well, so it does not go on with the answer.
    if (!alive)
        throw CancelledException();
    co_return r;
}

QCoro::Task<QJsonObject> DocumentosServiciosApi::pedirObjeto(Pedido p)
{
    // Copied first, because p is moved away on the next line and the text is still needed after
    // the wait.
    const QString fallo = p.fallo;
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    const HttpResponse r = co_await std::move(pidiendo);
    // The server's own detail wins; without one, the message is built from the request's words and
    // the status, such as "Error expediente (404)".
    if (!isSuccessStatus(r.status))
        throw ApiException(r.status, r.body,
                           detailFromBody(r.body).value_or(QStringLiteral("%1 (%2)").arg(fallo).arg(r.status)));
    QJsonObject o = objetoDe(r.body);
    co_return o;
}

QCoro::Task<ExpedientesListResponse> DocumentosServiciosApi::listarExpedientes(QString desde, QString hasta)
{
    Pedido p;
    p.path = QStringLiteral("/documentos/servicios/expedientes");
    p.query = {{QStringLiteral("desde"), desde}, {QStringLiteral("hasta"), hasta}};
    p.deadline = m_tiempos.listar;
    p.timeoutText = QStringLiteral("La carga de expedientes se demoró demasiado (timeout).");
    p.fallo = QStringLiteral("Error listando expedientes");
    QCoro::Task<QJsonObject> pidiendo = pedirObjeto(std::move(p));
    const QJsonObject o = co_await std::move(pidiendo);
    ExpedientesListResponse r = leer<ExpedientesListResponse>([&o] { return ExpedientesListResponse::fromJson(o); });
    co_return r;
}

QCoro::Task<ExpedienteServicioDetalle> DocumentosServiciosApi::obtenerExpediente(qint64 idServicio)
{
    Pedido p;
    p.path = QStringLiteral("/documentos/servicios/%1/expediente").arg(idServicio);
    p.deadline = m_tiempos.expediente;
    p.timeoutText = QStringLiteral("La carga del expediente se demoró demasiado (timeout).");
    p.fallo = QStringLiteral("Error expediente");
    QCoro::Task<QJsonObject> pidiendo = pedirObjeto(std::move(p));
    const QJsonObject o = co_await std::move(pidiendo);
    ExpedienteServicioDetalle d = leer<ExpedienteServicioDetalle>([&o] {
        // Accepts the record wrapped in "data" or bare at the top level. An absent or null "data"
        // selects the bare form; any other kind that is not an object goes to tipoInvalido, since
        // toObject would quietly turn it into an empty object.
        const QJsonValue data = o.value(QStringLiteral("data"));
        if (data.isNull() || data.isUndefined())
            return ExpedienteServicioDetalle::fromJson(o);
        if (!data.isObject())
            reportes_lectura::tipoInvalido(QStringLiteral("data"));
        return ExpedienteServicioDetalle::fromJson(data.toObject());
    });
    co_return d;
}

// Optional identifiers travel only when they have a value. A failed status gives an unset result,
// while an empty successful body gives a set but empty one; network failures and cancellation
// still throw.
QCoro::Task<std::optional<QByteArray>> DocumentosServiciosApi::downloadDocumento(DocumentoExpediente documento,
                                                                                 qint64 idServicio)
{
    Pedido p;
    p.path = QStringLiteral("/documentos/servicios/%1/documentos/download").arg(idServicio);
    p.query.append({QStringLiteral("download_kind"), documento.downloadKind});
    if (documento.idArchivo)
        p.query.append({QStringLiteral("id_archivo"), QString::number(*documento.idArchivo)});
    const QString fileId = documento.fileId.value_or(QString()).trimmed();
    if (!fileId.isEmpty())
        p.query.append({QStringLiteral("file_id"), fileId});
    if (documento.idRef)
        p.query.append({QStringLiteral("id_ref"), QString::number(*documento.idRef)});
    // The name falls back to the title. Both are trimmed, so a name of only spaces counts as
    // missing, and with neither the parameter is left out.
    QString nombre = documento.nombre.value_or(QString()).trimmed();
    if (nombre.isEmpty())
        nombre = documento.titulo.trimmed();
    if (!nombre.isEmpty())
        p.query.append({QStringLiteral("nombre"), nombre});
    p.deadline = m_tiempos.descarga;
    p.timeoutText = QStringLiteral("La descarga del documento se demoró demasiado (timeout).");
    p.json = false;
    QCoro::Task<HttpResponse> pidiendo = pedir(std::move(p));
    const HttpResponse r = co_await std::move(pidiendo);
    std::optional<QByteArray> bytes;
    if (r.status >= 200 && r.status < 300)
        bytes = r.body;
    co_return bytes;
}

// Path and time limit are set here for both callers, which supply the method, the query or body,
// and the error words. A save is decoded like a read, so its caller gets the preferences as the
// server answered them.
QCoro::Task<DocumentosServiciosPrefs> DocumentosServiciosApi::pedirPrefs(Pedido p)
{
    p.path = QStringLiteral("/me/ui-prefs");
    p.deadline = m_tiempos.preferencias;
    QCoro::Task<QJsonObject> pidiendo = pedirObjeto(std::move(p));
    const QJsonObject o = co_await std::move(pidiendo);
    DocumentosServiciosPrefs prefs = leer<DocumentosServiciosPrefs>([&o] { return DocumentosServiciosPrefs::fromJson(o); });
    co_return prefs;
}

QCoro::Task<DocumentosServiciosPrefs> DocumentosServiciosApi::getBloquesPrefs()
{
    Pedido p;
    p.query = {{QStringLiteral("scope"), kScope}};
    p.timeoutText = QStringLiteral("La carga de la configuración se demoró demasiado (timeout).");
    p.fallo = QStringLiteral("Error cargando configuración");
    // Not a coroutine itself: the request is moved into pedirPrefs, so nothing in the returned
    // task refers to this function's locals.
    return pedirPrefs(std::move(p));
}

QCoro::Task<DocumentosServiciosPrefs> DocumentosServiciosApi::saveBloquesPrefs(QStringList bloques)
{
    // The blocks keep the caller's order, and an empty list is still sent, not skipped.
    OrderedJsonArray lista;
    for (const QString &b : bloques)
        lista.append(b);
    OrderedJsonObject body;
    body.insert(QStringLiteral("scope"), kScope);
    body.insert(QStringLiteral("bloques_activos"), lista);
    Pedido p;
    p.method = "PATCH";
    p.body = body.toJson();
    p.timeoutText = QStringLiteral("El guardado de la configuración se demoró demasiado (timeout).");
    p.fallo = QStringLiteral("Error guardando configuración");
    return pedirPrefs(std::move(p));
}
