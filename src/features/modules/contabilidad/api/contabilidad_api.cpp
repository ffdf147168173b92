/*
 * Talks to the accounting endpoints: the SIRE purchase and sales books with their reconciliation,
 * files and tokens, and the tax summaries. A public method fills a Llamada, directly or through a
 * helper such as listar, leerMapa or escribirMapa, and enviar() turns it into a request. enviar()
 * hands back refusals as ordinary responses, so its callers check the status and build the error
 * text from the call's prefix, the status and the service's detail. Calls that carry secrets
 * declare them in the Llamada, which changes how a refusal inside a successful answer is read.
 */
#include "features/modules/contabilidad/api/contabilidad_api.h"

#include "config/api_config.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "core/api/write_outcome.h"
#include "core/async/worker.h"
#include "features/modules/contabilidad/utils/sire_declaracion_reglas.h"
#include "features/modules/contabilidad/utils/sire_zip_bytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

// Ends in a slash, so what is appended must not start with one.
const QString kRaiz = QStringLiteral("/contabilidad/sire/");

// SUNAT's answer when the register already stands in the preliminary stage.
bool detallePreliminarYaRegistrado(const QString &detalle)
{
    // Compared in lower case; either the code or the phrase is enough, so a change of wording
    // alone does not break the match.
    const QString d = detalle.toLower();
    return d.contains(QLatin1String("[2294]")) || d.contains(QLatin1String("etapa preliminar registrado"));
}

// Stands in for the service's answer when the register is already in the preliminary stage.
// Callers see an ordinary success, and the `ya_en_preliminar` flag lets them tell it from a fresh
// one.
QJsonObject sustitutoYaEnPreliminar()
{
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("operacion"), QStringLiteral("registrar_preliminar")},
                       {QStringLiteral("mensaje"), QStringLiteral("El registro electrónico ya se encuentra en preliminar.")},
                       {QStringLiteral("payload_json"), QJsonObject{{QStringLiteral("ya_en_preliminar"), true}}}};
}

QString cuerpoCortado(const QByteArray &body)
{
    if (body.isEmpty())
        return QStringLiteral("Sin detalle");
    // Decoded before it is cut, so a character of several UTF-8 bytes is not split by a cut in the
    // bytes.
    return QString::fromUtf8(body).left(200);
}

// The detail of an error answer: a text `detail`, or the `message` of a
// `detail` object; else the body's first 200 characters. A call that sent
// secrets words a validation list one line per field, without the inputs.
QString detailFromBody(const QByteArray &body, bool conSecretos)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
        if (detail.isString())
            return detail.toString();
        if (detail.isObject()) {
            const QJsonValue message = detail.toObject().value(QStringLiteral("message"));
            if (message.isString())
                return message.toString();
        }
        // A validation list from a call without secrets skips this branch and is shown as the raw
        // body, cut to length.
        if (detail.isArray() && conSecretos) {
            if (const std::optional<QString> lineas = lineasDeValidacionPorCampo(detail))
                return *lineas;
        }
    }
    return cuerpoCortado(body);
}

QString textoDemasiadoGrande(qint64 maxBytes)
{
    // Whole units, rounded down: 5242880 bytes read "5 MB" and 1572864 read "1 MB". Below one
    // megabyte the unit is KB, with 1 as the least, so a limit of 500 bytes does not read "0 KB".
    const QString limite = maxBytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(maxBytes / (1024 * 1024))
                                                   : QStringLiteral("%1 KB").arg(std::max<qint64>(1, maxBytes / 1024));
    return QStringLiteral("El archivo que envió el servicio es demasiado grande (más de %1).").arg(limite);
}

QString textoIlegible(const QString &prefijo, int status)
{
    // The prefix brings the opening bracket, as in "Error listando compras (200): La respuesta del
    // servicio no se pudo leer."
    return prefijo + QString::number(status) + QStringLiteral("): La respuesta del servicio no se pudo leer.");
}

QByteArray cuerpoPeriodo(const QString &periodo)
{
    return OrderedJsonObject{{QStringLiteral("periodo"), periodo}}.toJson();
}

OrderedJsonArray arregloDe(const QList<QJsonObject> &filas)
{
    OrderedJsonArray out;
    for (const QJsonObject &f : filas)
        out.append(QJsonValue(f));
    return out;
}

// Each value is trimmed, since pasted credentials often carry blanks. secretosToken() must trim
// the same way.
QByteArray cuerpoToken(const QString &clientId, const QString &clientSecret, const QString &usuarioSol,
                       const QString &claveSol, const QString &ruc)
{
    return OrderedJsonObject{{QStringLiteral("client_id"), clientId.trimmed()},
                             {QStringLiteral("client_secret"), clientSecret.trimmed()},
                             {QStringLiteral("usuario_sol"), usuarioSol.trimmed()},
                             {QStringLiteral("clave_sol"), claveSol.trimmed()},
                             {QStringLiteral("ruc"), ruc.trimmed()}}
        .toJson();
}

// These must equal the values cuerpoToken() sends: an untrimmed secret here would not match the
// text that the service may repeat in its answer.
QList<SecretField> secretosToken(const QString &clientSecret, const QString &claveSol)
{
    return {SecretField{QStringLiteral("client_secret"), clientSecret.trimmed()},
            SecretField{QStringLiteral("clave_sol"), claveSol.trimmed()}};
}

// Left untrimmed, because cuerpoConToken() also sends the token exactly as given.
QList<SecretField> secretoAccessToken(const QString &accessToken)
{
    return {SecretField{QStringLiteral("access_token"), accessToken}};
}

// `periodo`, `access_token` and, when given, `ticket_id`.
QByteArray cuerpoConToken(const QString &periodo, const QString &accessToken, const QString &ticket)
{
    OrderedJsonObject body{{QStringLiteral("periodo"), periodo}, {QStringLiteral("access_token"), accessToken}};
    if (!ticket.isEmpty())
        body.insert(QStringLiteral("ticket_id"), ticket);
    return body.toJson();
}

// Wraps the rows under one key; with "registros" the body is {"registros":[...]}, the rows in the
// order given.
QByteArray cuerpoFilas(const QString &clave, const QList<QJsonObject> &filas)
{
    return OrderedJsonObject{{clave, arregloDe(filas)}}.toJson();
}

QList<MultipartField> camposPeriodo(const QString &periodo)
{
    return {MultipartField{QStringLiteral("periodo"), periodo}};
}

QList<MultipartFile> archivoZip(const QString &nombre, const QByteArray &bytes)
{
    return {MultipartFile{QStringLiteral("file"), nombre, QByteArrayLiteral("application/zip"), bytes}};
}

QByteArray cuerpoComparar(const QString &periodo, bool interna)
{
    return OrderedJsonObject{{QStringLiteral("periodo"), periodo}, {QStringLiteral("conciliacion_interna"), interna}}
        .toJson();
}

// `insertados` and `actualizados`: a JSON number with its fraction dropped;
// missing or null count 0.
int cantidadGuardada(const QJsonObject &answer, const char *key, const QString &prefijo, int status)
{
    const QJsonValue v = answer.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return 0;
    // A text such as "3" is refused rather than counted as 0, so a save is not reported with a
    // wrong total. 2.9 passes and counts 2.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw DecodeException(textoIlegible(prefijo, status));
    return int(std::trunc(v.toDouble()));
}

} // namespace

// Tries three forms of the header, from the most exact to the loosest. The encoded form comes
// first because it can carry any character: filename*=UTF-8''compras%20mayo.txt gives "compras
// mayo.txt". The quoted form must come before the bare one, which stops at a semicolon and would
// cut "a;b.txt" down to "a". A header with an empty name gives an empty text, not none.
std::optional<QString> nombreArchivoDesdeContentDisposition(const QString &header)
{
    if (header.trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression extendido(QStringLiteral("filename\\*\\s*=\\s*UTF-8''([^;]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression citado(QStringLiteral("filename\\s*=\\s*\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression simple(QStringLiteral("filename\\s*=\\s*([^;]*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = extendido.match(header); m.hasMatch())
        return QUrl::fromPercentEncoding(m.captured(1).trimmed().toUtf8()).trimmed();
    if (const QRegularExpressionMatch m = citado.match(header); m.hasMatch())
        return m.captured(1).trimmed();
    if (const QRegularExpressionMatch m = simple.match(header); m.hasMatch())
        return m.captured(1).trimmed().remove(QLatin1Char('"'));
    return std::nullopt;
}

namespace {

// The build-time origin, trimmed; the built-in one when that is blank.
QString origenDe(const QString &baseUrl)
{
    const QString origen = baseUrl.trimmed();
    return origen.isEmpty() ? ApiConfig::baseUrl().trimmed() : origen;
}

} // namespace

// One request, fully described before it is sent. The defaults make a plain GET with a 60-second
// deadline, so a caller sets what differs. It is moved into enviar(), so whatever is needed after
// the call, such as the prefix, has to be copied out first.
struct ContabilidadApi::Llamada
{
    QByteArray method = "GET";
    QString path;
    url_rules::QueryItems query;
    std::optional<QByteArray> body;
    // Opens the error text and ends in " (", because the status and the closing bracket are added
    // after it.
    QString prefijo;
    std::chrono::milliseconds plazo{60000};
    // When unset, the client's own time-out message stays in place.
    std::optional<QString> textoPlazo;
    // Having an entry here also makes enviar() look for refusals itself, and makes error details
    // list validation problems by field.
    QList<SecretField> secretos;
    bool archivo = false; // read up to the file ceiling
    bool multipart = false;
    QList<MultipartField> campos;
    QList<MultipartFile> archivos;
};

ContabilidadApi::ContabilidadApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                 ContabilidadPlazos plazos, qint64 maxBytesArchivo)
    : ApiClient(origenDe(baseUrl), std::move(getToken), std::move(getOrgId)), m_plazos(plazos),
      m_maxBytesArchivo(maxBytesArchivo)
{
}

// The single way out for the calls of this class. A refused status comes back as a response for
// the caller to word; what is thrown from here is a network failure, a cancellation, a refusal
// found inside a successful answer, or whatever else the client raises. The Llamada is taken by
// value so that it lives in the coroutine across the wait.
QCoro::Task<HttpResponse> ContabilidadApi::enviar(Llamada l)
{
    // The client may be destroyed while the request is in flight; the guard is checked after the
    // wait.
    const AliveGuard alive(lifetime());
    CallOptions o;
    o.deadline = l.plazo;
    if (l.textoPlazo)
        o.timeoutMessage = *l.textoPlazo;
    o.secrets = l.secretos;
    // A call that sends secrets reads a refusal inside a 2xx itself, once redacted.
    o.refusalInSuccess = l.secretos.isEmpty();
    // Other calls keep the client's usual limit on the size of an answer.
    if (l.archivo) {
        o.maxBodyBytes = m_maxBytesArchivo;
        o.tooLargeMessage = textoDemasiadoGrande(m_maxBytesArchivo);
    }
    // The query is used for GET alone; a query set on another method would be dropped without
    // notice.
    const QUrl url = urlUnderApiAuth(l.path, l.method == "GET" ? l.query : url_rules::QueryItems{});
    HttpResponse r;
    // Only network failures are reworded, and they keep their code so callers can still tell them
    // apart. Other exceptions pass through unchanged.
    try {
        // A multipart call takes its fields and files and ignores `body` and `method`.
        if (l.multipart) {
            QCoro::Task<HttpResponse> subiendo = sendMultipart(url, l.campos, l.archivos, o);
            r = co_await std::move(subiendo);
        } else {
            QCoro::Task<HttpResponse> enviando = send(l.method, url, l.body, o);
            r = co_await std::move(enviando);
        }
    } catch (const NetworkException &e) {
        // Qt's English description never reaches a text the user reads.
        throw NetworkException(e.code(), textoPropioDelFallo(std::current_exception()));
    }
    // An answer that arrives after the client is gone is reported as a cancellation, not as data.
    if (!alive)
        throw CancelledException();
    // Only a body that starts like a JSON object can hold a refusal. A downloaded ZIP starts with
    // "PK", so it is spared the redaction and the parsing.
    if (!l.secretos.isEmpty() && r.isSuccess() && r.body.trimmed().startsWith('{')) {
        // Redaction comes before parsing, so both the refusal text and the body kept in the
        // exception are taken from the redacted copy.
        const QByteArray seguro = redactSecrets(r.body, l.secretos);
        const QJsonDocument doc = QJsonDocument::fromJson(seguro);
        if (doc.isObject() && refusedInSuccess(doc.object())) {
            const QString dicho = serviceRefusalText(doc.object());
            throw ApiException(r.status, seguro,
                               dicho.isEmpty() ? QStringLiteral("El servicio no aceptó la operación.") : dicho);
        }
    }
    // The body goes back as received, not redacted: getSireToken() has to read the token from it.
    co_return r;
}

namespace {

// A gateway's page (502, 503, 504) is no word of the service: it is said in Spanish.
QString detalleDeRespuesta(const HttpResponse &r, bool conSecretos)
{
    if (r.status == 502 || r.status == 503 || r.status == 504)
        return QStringLiteral("El servidor no está disponible por el momento.");
    return detailFromBody(r.body, conSecretos);
}

// Builds texts such as "Error listando compras (404): " followed by the detail. Being
// [[noreturn]], it lets callers go straight on to the success case after their status check.
[[noreturn]] void fallarRehusada(const HttpResponse &r, const QString &prefijo, bool conSecretos)
{
    throw ApiException(r.status, r.body,
                       prefijo + QString::number(r.status) + QStringLiteral("): ") + detalleDeRespuesta(r, conSecretos));
}

// Replaces the decoder's own error text with one that names the failed operation. It takes bytes
// and status instead of a response so that filasDeRespuesta() can use it on a worker thread.
QJsonValue decodificar(const QByteArray &body, const QString &prefijo, int status)
{
    try {
        return decodeJson(body);
    } catch (const DecodeException &) {
        throw DecodeException(textoIlegible(prefijo, status));
    }
}

QJsonValue decodificar(const HttpResponse &r, const QString &prefijo)
{
    return decodificar(r.body, prefijo, r.status);
}

// An array, a text or null is valid JSON but not an answer these calls can use, so it fails like
// an unreadable body.
QJsonObject objetoDe(const QJsonValue &v, const QString &prefijo, int status)
{
    if (!v.isObject())
        throw DecodeException(textoIlegible(prefijo, status));
    return v.toObject();
}

// The rows of a list answer: its `items` (missing or null: none). A row that
// is no object fails the list: it never comes back short.
QList<QJsonObject> filasDeRespuesta(const QByteArray &body, const QString &prefijo, int status)
{
    const QJsonObject answer = objetoDe(decodificar(body, prefijo, status), prefijo, status);
    const QJsonValue items = answer.value(QStringLiteral("items"));
    QList<QJsonObject> filas;
    if (items.isUndefined() || items.isNull())
        return filas;
    // An `items` of another type is an error; treating it as empty would show a month without
    // records.
    if (!items.isArray())
        throw DecodeException(textoIlegible(prefijo, status));
    const QJsonArray arreglo = items.toArray();
    filas.reserve(arreglo.size());
    for (const QJsonValue &item : arreglo) {
        if (!item.isObject())
            throw DecodeException(textoIlegible(prefijo, status));
        filas << item.toObject();
    }
    return filas;
}

} // namespace

QCoro::Task<QJsonValue> ContabilidadApi::pedirJson(Llamada l)
{
    // Both values are read before the Llamada is moved into enviar(); afterwards it holds nothing
    // reliable.
    const QString prefijo = l.prefijo;
    const bool conSecretos = !l.secretos.isEmpty();
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess())
        fallarRehusada(r, prefijo, conSecretos);
    co_return decodificar(r, prefijo);
}

// Fetches the rows of a list answer. It calls enviar() instead of pedirJson() because it needs the
// raw body: its size decides on which thread it is decoded.
QCoro::Task<QList<QJsonObject>> ContabilidadApi::listar(QString path, url_rules::QueryItems query, QString prefijo)
{
    Llamada l;
    l.path = std::move(path);
    l.query = std::move(query);
    l.prefijo = prefijo;
    l.plazo = m_plazos.general;
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess())
        fallarRehusada(r, prefijo, false);
    if (r.body.size() <= worker::kInlineDecodeLimit)
        co_return filasDeRespuesta(r.body, prefijo, r.status);
    // A month's book can run to megabytes: decoded off the window's thread.
    auto leer = [body = r.body, prefijo, status = r.status] { return filasDeRespuesta(body, prefijo, status); };
    // The worker's function holds its own copies and does not touch `this`, so it does not depend
    // on the client staying alive. Copying the QByteArray shares its data instead of duplicating
    // megabytes.
    QCoro::Task<QList<QJsonObject>> leyendo = worker::run(std::move(leer));
    co_return co_await std::move(leyendo);
}

// GET for an answer that is a single object. The deadline is a parameter because the tax summaries
// ask for the long one and the other reads for the general one.
QCoro::Task<QJsonObject> ContabilidadApi::leerMapa(QString path, url_rules::QueryItems query, QString prefijo,
                                                   std::chrono::milliseconds plazo)
{
    Llamada l;
    l.path = std::move(path);
    l.query = std::move(query);
    l.prefijo = prefijo;
    l.plazo = plazo;
    QCoro::Task<QJsonValue> pidiendo = pedirJson(std::move(l));
    const QJsonValue v = co_await std::move(pidiendo);
    // pedirJson() returns the value without its status, so 200 stands in the error text for
    // whichever success code came.
    co_return objetoDe(v, prefijo, 200);
}

// The POST counterpart of leerMapa(), with the general deadline. A refusal always fails here;
// operations that may find the register already in the preliminary stage use operacionSire().
QCoro::Task<QJsonObject> ContabilidadApi::escribirMapa(QString path, QByteArray body, QString prefijo)
{
    Llamada l;
    l.method = "POST";
    l.path = std::move(path);
    l.body = std::move(body);
    l.prefijo = prefijo;
    l.plazo = m_plazos.general;
    QCoro::Task<QJsonValue> pidiendo = pedirJson(std::move(l));
    const QJsonValue v = co_await std::move(pidiendo);
    co_return objetoDe(v, prefijo, 200);
}

QCoro::Task<QJsonObject> ContabilidadApi::operacionSire(QString path, QString periodo, QString prefijo)
{
    Llamada l;
    l.method = "POST";
    l.path = std::move(path);
    l.body = cuerpoPeriodo(periodo);
    // Callers of this method pass the prefix without its bracket, unlike those of the other
    // helpers; passing one with it would print it twice.
    l.prefijo = prefijo + QStringLiteral(" (");
    l.plazo = m_plazos.general;
    const QString conParentesis = l.prefijo;
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess()) {
        // A refusal because the stage was already reached is turned into a success, so repeating
        // the operation does not end in an error. It is tested before fallarRehusada(), which
        // throws.
        if (detallePreliminarYaRegistrado(detailFromBody(r.body, false)))
            co_return sustitutoYaEnPreliminar();
        fallarRehusada(r, conParentesis, false);
    }
    co_return objetoDe(decodificar(r, conParentesis), conParentesis, r.status);
}

// This method and the other thin ones below are no coroutines: they pick a path, a query and a
// prefix and return the helper's task as it is.
QCoro::Task<QList<QJsonObject>> ContabilidadApi::listarCompras(QString periodo)
{
    return listar(kRaiz + QStringLiteral("compras"), {{QStringLiteral("periodo"), periodo}},
                  QStringLiteral("Error listando compras ("));
}

QCoro::Task<QList<QJsonObject>> ContabilidadApi::listarVentas(QString periodo)
{
    return listar(kRaiz + QStringLiteral("ventas"), {{QStringLiteral("periodo"), periodo}},
                  QStringLiteral("Error listando ventas ("));
}

QCoro::Task<QList<QJsonObject>> ContabilidadApi::listarPropuestaCompras(QString periodo)
{
    return listar(kRaiz + QStringLiteral("compras/propuesta"), {{QStringLiteral("periodo"), periodo}},
                  QStringLiteral("Error listando propuesta compras ("));
}

QCoro::Task<QList<QJsonObject>> ContabilidadApi::listarPropuestaVentas(QString periodo)
{
    return listar(kRaiz + QStringLiteral("ventas/propuesta"), {{QStringLiteral("periodo"), periodo}},
                  QStringLiteral("Error listando propuesta ventas ("));
}

// `sentido` goes to the service as given; no value is checked here.
QCoro::Task<QList<QJsonObject>> ContabilidadApi::getComprobantesPorPeriodo(QString periodo, QString sentido)
{
    return listar(kRaiz + QStringLiteral("conciliacion/comprobantes"),
                  {{QStringLiteral("periodo"), periodo}, {QStringLiteral("sentido"), sentido}},
                  QStringLiteral("Error listando comprobantes ("));
}

// At most 500 rows are asked for and no further page is requested, so a wide range of dates may
// not come back whole.
QCoro::Task<QList<QJsonObject>> ContabilidadApi::listarComprasPorFechas(QString fechaDesde, QString fechaHasta)
{
    return listar(kRaiz + QStringLiteral("compras/por-fechas"),
                  {{QStringLiteral("fecha_desde"), fechaDesde},
                   {QStringLiteral("fecha_hasta"), fechaHasta},
                   {QStringLiteral("limit"), QStringLiteral("500")}},
                  QStringLiteral("Error listando compras por fechas ("));
}

QCoro::Task<QList<QJsonObject>> ContabilidadApi::buscarComprasLibro(int limit, QString q, std::optional<QString> moneda,
                                                                    std::optional<QString> fechaDesde,
                                                                    std::optional<QString> fechaHasta)
{
    // `q` is sent even when empty, while the currency and the dates are added only when they hold
    // something.
    url_rules::QueryItems query{{QStringLiteral("q"), q}, {QStringLiteral("limit"), QString::number(limit)}};
    if (moneda && !moneda->trimmed().isEmpty())
        query.append({QStringLiteral("moneda"), moneda->trimmed()});
    const QString desde = fechaDesde.value_or(QString()).trimmed();
    const QString hasta = fechaHasta.value_or(QString()).trimmed();
    // The dates count only as a pair. A start without an end, or the reverse, is left out, and the
    // search then runs without a date filter.
    if (!desde.isEmpty() && !hasta.isEmpty()) {
        query.append({QStringLiteral("fecha_desde"), desde});
        query.append({QStringLiteral("fecha_hasta"), hasta});
    }
    // Invoices, credit notes and debit notes.
    query.append({QStringLiteral("tipos"), QStringLiteral("01,07,08")});
    return listar(kRaiz + QStringLiteral("compras/buscar"), query, QStringLiteral("Error buscando compras ("));
}

// `limit` is passed on unchecked, so its sensible range is the caller's concern.
QCoro::Task<QJsonObject> ContabilidadApi::getConciliacionCompras(QString periodo, int limit)
{
    return leerMapa(kRaiz + QStringLiteral("compras/conciliacion"),
                    {{QStringLiteral("periodo"), periodo}, {QStringLiteral("limit"), QString::number(limit)}},
                    QStringLiteral("Error obteniendo conciliación compras ("), m_plazos.general);
}

QCoro::Task<QJsonObject> ContabilidadApi::getConciliacionVentas(QString periodo, int limit)
{
    return leerMapa(kRaiz + QStringLiteral("ventas/conciliacion"),
                    {{QStringLiteral("periodo"), periodo}, {QStringLiteral("limit"), QString::number(limit)}},
                    QStringLiteral("Error obteniendo conciliación ventas ("), m_plazos.general);
}

// A POST that runs the comparison, whereas getConciliacionCompras() reads with a GET.
QCoro::Task<QJsonObject> ContabilidadApi::compararConciliacionCompras(QString periodo, bool conciliacionInterna)
{
    return escribirMapa(kRaiz + QStringLiteral("compras/conciliacion/comparar"),
                        cuerpoComparar(periodo, conciliacionInterna),
                        QStringLiteral("Error comparando conciliación compras ("));
}

QCoro::Task<QJsonObject> ContabilidadApi::compararConciliacionVentas(QString periodo, bool conciliacionInterna)
{
    return escribirMapa(kRaiz + QStringLiteral("ventas/conciliacion/comparar"),
                        cuerpoComparar(periodo, conciliacionInterna),
                        QStringLiteral("Error comparando conciliación ventas ("));
}

// Only reads the closing state of the period; cerrarPeriodoCompras() is the call that closes it.
QCoro::Task<QJsonObject> ContabilidadApi::getCierrePeriodoCompras(QString periodo)
{
    return leerMapa(kRaiz + QStringLiteral("compras/conciliacion/cierre"), {{QStringLiteral("periodo"), periodo}},
                    QStringLiteral("Error obteniendo cierre compras ("), m_plazos.general);
}

QCoro::Task<QJsonObject> ContabilidadApi::getCierrePeriodoVentas(QString periodo)
{
    return leerMapa(kRaiz + QStringLiteral("ventas/conciliacion/cierre"), {{QStringLiteral("periodo"), periodo}},
                    QStringLiteral("Error obteniendo cierre ventas ("), m_plazos.general);
}

// The period travels in the body here, not in the query as in the reads.
QCoro::Task<QJsonObject> ContabilidadApi::cerrarPeriodoCompras(QString periodo)
{
    return escribirMapa(kRaiz + QStringLiteral("compras/conciliacion/cerrar-periodo"), cuerpoPeriodo(periodo),
                        QStringLiteral("Error cerrando período compras ("));
}

QCoro::Task<QJsonObject> ContabilidadApi::cerrarPeriodoVentas(QString periodo)
{
    return escribirMapa(kRaiz + QStringLiteral("ventas/conciliacion/cerrar-periodo"), cuerpoPeriodo(periodo),
                        QStringLiteral("Error cerrando período ventas ("));
}

// Accepting, replacing and registering go through operacionSire(), so each of them treats a
// register already in the preliminary stage as done.
QCoro::Task<QJsonObject> ContabilidadApi::aceptarPropuestaCompras(QString periodo)
{
    return operacionSire(kRaiz + QStringLiteral("compras/conciliacion/aceptar"), periodo,
                         QStringLiteral("Error aceptando propuesta compras"));
}

QCoro::Task<QJsonObject> ContabilidadApi::aceptarPropuestaVentas(QString periodo)
{
    return operacionSire(kRaiz + QStringLiteral("ventas/conciliacion/aceptar"), periodo,
                         QStringLiteral("Error aceptando propuesta ventas"));
}

QCoro::Task<QJsonObject> ContabilidadApi::reemplazarPropuestaCompras(QString periodo)
{
    return operacionSire(kRaiz + QStringLiteral("compras/conciliacion/reemplazar"), periodo,
                         QStringLiteral("Error reemplazando propuesta compras"));
}

QCoro::Task<QJsonObject> ContabilidadApi::reemplazarPropuestaVentas(QString periodo)
{
    return operacionSire(kRaiz + QStringLiteral("ventas/conciliacion/reemplazar"), periodo,
                         QStringLiteral("Error reemplazando propuesta ventas"));
}

QCoro::Task<QJsonObject> ContabilidadApi::registrarPreliminarCompras(QString periodo)
{
    return operacionSire(kRaiz + QStringLiteral("compras/conciliacion/registrar-preliminar"), periodo,
                         QStringLiteral("Error registrando preliminar compras"));
}

QCoro::Task<QJsonObject> ContabilidadApi::registrarPreliminarVentas(QString periodo)
{
    return operacionSire(kRaiz + QStringLiteral("ventas/conciliacion/registrar-preliminar"), periodo,
                         QStringLiteral("Error registrando preliminar ventas"));
}

// Shared by both books; the flag chooses the path and the error prefix. The answer is a file, so
// it is not decoded: its bytes are kept as they came.
QCoro::Task<ArchivoDescargable> ContabilidadApi::exportarTxt(bool compras, QString periodo)
{
    Llamada l;
    l.method = "POST";
    l.path = kRaiz + etiquetaLibroSire(compras) + QStringLiteral("/conciliacion/exportar-txt");
    l.body = cuerpoPeriodo(periodo);
    l.prefijo = compras ? QStringLiteral("Error exportando TXT compras (") : QStringLiteral("Error exportando TXT ventas (");
    l.plazo = m_plazos.largo;
    // Raises the limit on the answer's size to the file ceiling and gives the matching "too large"
    // message.
    l.archivo = true;
    const QString prefijo = l.prefijo;
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess())
        fallarRehusada(r, prefijo, false);
    ArchivoDescargable archivo;
    archivo.bytes = r.body;
    // Without a usable header the name stays unset and the caller has to choose one.
    archivo.nombreArchivo = nombreArchivoDesdeContentDisposition(QString::fromUtf8(r.header("content-disposition")));
    co_return archivo;
}

QCoro::Task<ArchivoDescargable> ContabilidadApi::exportarConciliacionTxtCompras(QString periodo)
{
    return exportarTxt(true, std::move(periodo));
}

QCoro::Task<ArchivoDescargable> ContabilidadApi::exportarConciliacionTxtVentas(QString periodo)
{
    return exportarTxt(false, std::move(periodo));
}

QCoro::Task<QJsonObject> ContabilidadApi::getFaseSire(bool compras, QString periodo)
{
    return leerMapa(kRaiz + etiquetaLibroSire(compras) + QStringLiteral("/fase"),
                    {{QStringLiteral("periodo"), periodo}}, QStringLiteral("Error obteniendo la fase SIRE ("),
                    m_plazos.general);
}

// The ticket becomes part of the path, so it is encoded first; a slash in it must not lead to
// another endpoint.
QCoro::Task<QJsonObject> ContabilidadApi::consultarTicketSire(QString ticket)
{
    // Inside the task: a ticket that names no record fails the call, it never throws out of it.
    const QString segmento = url_rules::encodePathSegment(ticket, QStringLiteral("Ticket SIRE inválido."));
    QCoro::Task<QJsonObject> leyendo = leerMapa(kRaiz + QStringLiteral("tickets/") + segmento, url_rules::QueryItems(),
                                                QStringLiteral("Error consultando ticket SIRE ("), m_plazos.general);
    co_return co_await std::move(leyendo);
}

QCoro::Task<QJsonObject> ContabilidadApi::getCredencialesSire()
{
    return leerMapa(kRaiz + QStringLiteral("credenciales"), {}, QStringLiteral("Error obteniendo credenciales ("),
                    m_plazos.general);
}

QCoro::Task<QJsonObject> ContabilidadApi::getOrganizacion()
{
    return leerMapa(kRaiz + QStringLiteral("organizacion"), {}, QStringLiteral("Error obteniendo organización ("),
                    m_plazos.general);
}

// Trades the credentials for an access token. The answer is read here rather than through
// pedirJson(), because a success without a token still needs the status and the body for its
// error.
QCoro::Task<QString> ContabilidadApi::getSireToken(QString clientId, QString clientSecret, QString usuarioSol,
                                                   QString claveSol, QString ruc)
{
    Llamada l;
    l.method = "POST";
    l.path = kRaiz + QStringLiteral("token");
    l.body = cuerpoToken(clientId, clientSecret, usuarioSol, claveSol, ruc);
    l.prefijo = QStringLiteral("Error obteniendo token SIRE (");
    l.plazo = m_plazos.general;
    l.secretos = secretosToken(clientSecret, claveSol);
    const QString prefijo = l.prefijo;
    // Copied before the Llamada is moved away; the failure at the end needs the list once more for
    // redaction.
    const QList<SecretField> secretos = l.secretos;
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess())
        fallarRehusada(r, prefijo, true);
    const QJsonObject answer = objetoDe(decodificar(r, prefijo), prefijo, r.status);
    const QJsonValue token = answer.value(QStringLiteral("access_token"));
    // An empty token is treated as a missing one, so callers do not go on to a download with it.
    if (token.isString() && !token.toString().isEmpty())
        co_return token.toString();
    // A success without a token fails as a refusal, worded from the body made safe.
    const QByteArray seguro = redactSecrets(r.body, secretos);
    throw ApiException(r.status, seguro,
                       prefijo + QString::number(r.status) + QStringLiteral("): ") + detailFromBody(seguro, true));
}

QCoro::Task<QByteArray> ContabilidadApi::descargar(bool compras, QString accessToken, QString periodo,
                                                   std::optional<QString> ticket)
{
    // A ticket of blanks counts as none, and that choice then sets the body, the deadline and the
    // time-out text together.
    const QString ticketLimpio = ticket.value_or(QString()).trimmed();
    const bool conTicket = !ticketLimpio.isEmpty();
    Llamada l;
    l.method = "POST";
    l.path = kRaiz + etiquetaLibroSire(compras) + QStringLiteral("/descargar");
    l.body = cuerpoConToken(periodo, accessToken, ticketLimpio);
    l.prefijo = compras ? QStringLiteral("Error descargando compras (") : QStringLiteral("Error descargando ventas (");
    l.plazo = conTicket ? m_plazos.descargaConTicket : m_plazos.descargaSinTicket;
    // The two texts point to different checks: the period against the ticket, or the period alone.
    // The second shows the configured deadline in whole seconds, so 90500 ms would read "90s".
    l.textoPlazo = conTicket
                       ? QStringLiteral("Tiempo de espera agotado. Verifica que el periodo corresponda al ticket.")
                       : QStringLiteral("Tiempo de espera agotado (%1s). Comprueba el periodo.")
                             .arg(std::chrono::duration_cast<std::chrono::seconds>(m_plazos.descargaSinTicket).count());
    l.secretos = secretoAccessToken(accessToken);
    l.archivo = true;
    const QString prefijo = l.prefijo;
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess())
        fallarRehusada(r, prefijo, true);
    const QByteArray zip = r.body;
    // A successful status does not prove that the body is a ZIP, so it is checked before the
    // caller gets it. The text tells which download it was.
    assertValidSireZipBytes(zip, compras ? QStringLiteral("descarga compras SIRE")
                                         : QStringLiteral("descarga ventas SIRE"));
    co_return zip;
}

QCoro::Task<QByteArray> ContabilidadApi::descargarCompras(QString accessToken, QString periodo,
                                                          std::optional<QString> ticket)
{
    return descargar(true, std::move(accessToken), std::move(periodo), std::move(ticket));
}

QCoro::Task<QByteArray> ContabilidadApi::descargarVentas(QString accessToken, QString periodo,
                                                         std::optional<QString> ticket)
{
    return descargar(false, std::move(accessToken), std::move(periodo), std::move(ticket));
}

QCoro::Task<QJsonObject> ContabilidadApi::sincronizarResumenOficialCompras(QString accessToken, QString periodo)
{
    Llamada l;
    l.method = "POST";
    l.path = kRaiz + QStringLiteral("compras/resumen-oficial/sincronizar");
    // The empty ticket leaves `ticket_id` out of the body.
    l.body = cuerpoConToken(periodo, accessToken, QString());
    l.prefijo = QStringLiteral("Error sincronizando resumen SUNAT (");
    l.plazo = m_plazos.general;
    // Declaring the token makes enviar() examine a refusal inside a successful answer on the
    // redacted body.
    l.secretos = secretoAccessToken(accessToken);
    const QString prefijo = l.prefijo;
    QCoro::Task<QJsonValue> pidiendo = pedirJson(std::move(l));
    const QJsonValue v = co_await std::move(pidiendo);
    co_return objetoDe(v, prefijo, 200);
}

QCoro::Task<SireProcesarResult> ContabilidadApi::subirZip(bool compras, QString nombreArchivo, QString periodo,
                                                          QByteArray bytes)
{
    // The comparison is case-sensitive: "mayo.zip" stays as it is, "mayo" becomes "mayo.zip" and
    // "MAYO.ZIP" becomes "MAYO.ZIP.zip".
    if (!nombreArchivo.endsWith(QLatin1String(".zip")))
        nombreArchivo += QStringLiteral(".zip");
    Llamada l;
    l.method = "POST";
    l.path = kRaiz + etiquetaLibroSire(compras) + QStringLiteral("/subir");
    l.prefijo = compras ? QStringLiteral("Error subiendo ZIP compras (") : QStringLiteral("Error subiendo ZIP ventas (");
    // An upload gets the long deadline, as the TXT export does.
    l.plazo = m_plazos.largo;
    l.multipart = true;
    l.campos = camposPeriodo(periodo);
    l.archivos = archivoZip(nombreArchivo, bytes);
    const QString prefijo = l.prefijo;
    QCoro::Task<QJsonValue> pidiendo = pedirJson(std::move(l));
    const QJsonValue v = co_await std::move(pidiendo);
    co_return SireProcesarResult::fromJson(objetoDe(v, prefijo, 200));
}

QCoro::Task<SireProcesarResult> ContabilidadApi::subirZipCompras(QString nombreArchivo, QString periodo,
                                                                 QByteArray bytes)
{
    return subirZip(true, std::move(nombreArchivo), std::move(periodo), std::move(bytes));
}

QCoro::Task<SireProcesarResult> ContabilidadApi::subirZipVentas(QString nombreArchivo, QString periodo,
                                                                QByteArray bytes)
{
    return subirZip(false, std::move(nombreArchivo), std::move(periodo), std::move(bytes));
}

// Saves rows into one of the books and returns how many the service inserted or updated.
QCoro::Task<int> ContabilidadApi::guardar(bool compras, QList<QJsonObject> registros)
{
    // Nothing to save means no request at all, and the result is 0.
    if (registros.isEmpty())
        co_return 0;
    Llamada l;
    l.method = "POST";
    l.path = kRaiz + etiquetaLibroSire(compras) + QStringLiteral("/guardar");
    l.body = cuerpoFilas(QStringLiteral("registros"), registros);
    l.prefijo = compras ? QStringLiteral("Error guardando compras (") : QStringLiteral("Error guardando ventas (");
    l.plazo = m_plazos.general;
    const QString prefijo = l.prefijo;
    QCoro::Task<QJsonValue> pidiendo = pedirJson(std::move(l));
    const QJsonValue v = co_await std::move(pidiendo);
    const QJsonObject answer = objetoDe(v, prefijo, 200);
    // With 3 inserted and 2 updated the result is 5. A missing count adds 0, so an answer with
    // neither also returns 0.
    co_return cantidadGuardada(answer, "insertados", prefijo, 200)
        + cantidadGuardada(answer, "actualizados", prefijo, 200);
}

QCoro::Task<int> ContabilidadApi::guardarCompras(QList<QJsonObject> registros)
{
    return guardar(true, std::move(registros));
}

QCoro::Task<int> ContabilidadApi::guardarVentas(QList<QJsonObject> registros)
{
    return guardar(false, std::move(registros));
}

// The tax summaries lie outside the SIRE root, so they spell out their path. This one and
// getResumenImpuestos() use the long deadline.
QCoro::Task<QJsonObject> ContabilidadApi::getFv621Resumen(QString periodo)
{
    return leerMapa(QStringLiteral("/contabilidad/fv621/resumen"), {{QStringLiteral("periodo"), periodo}},
                    QStringLiteral("Error obteniendo FV 621 ("), m_plazos.largo);
}

QCoro::Task<QJsonObject> ContabilidadApi::getResumenImpuestos(QString periodo)
{
    return leerMapa(QStringLiteral("/contabilidad/impuestos/resumen"), {{QStringLiteral("periodo"), periodo}},
                    QStringLiteral("Error obteniendo resumen IGV ("), m_plazos.largo);
}

// Covers one year up to the month `mesHasta`; neither number is checked here.
QCoro::Task<QJsonObject> ContabilidadApi::getRentaEjercicio(int anio, int mesHasta)
{
    return leerMapa(QStringLiteral("/contabilidad/renta-ejercicio"),
                    {{QStringLiteral("anio"), QString::number(anio)}, {QStringLiteral("mes_hasta"), QString::number(mesHasta)}},
                    QStringLiteral("Error obteniendo renta ejercicio ("), m_plazos.general);
}

QCoro::Task<QList<RentaGenericaCasillaItem>> ContabilidadApi::getRentaGenericasCasilla(int anio, int mesHasta)
{
    Llamada l;
    l.path = QStringLiteral("/contabilidad/renta-ejercicio/genericas-casilla");
    l.query = {{QStringLiteral("anio"), QString::number(anio)}, {QStringLiteral("mes_hasta"), QString::number(mesHasta)}};
    l.prefijo = QStringLiteral("Error listando genéricas renta (");
    l.plazo = m_plazos.general;
    const QString prefijo = l.prefijo;
    QCoro::Task<HttpResponse> enviando = enviar(std::move(l));
    const HttpResponse r = co_await std::move(enviando);
    if (!r.isSuccess())
        fallarRehusada(r, prefijo, false);
    // The decoded object is not kept: this call is here to fail, with the operation's own message,
    // when the body is not a JSON object.
    objetoDe(decodificar(r, prefijo), prefijo, r.status);
    // Read from the raw text: a count written 3.0 is no whole number.
    co_return RentaGenericaCasillaItem::listaDesdeRespuesta(r.body);
}

// Writes the assignments to the same path that getRentaGenericasCasilla() reads, with PUT instead
// of GET.
QCoro::Task<QJsonObject> ContabilidadApi::saveRentaGenericasCasilla(QList<RentaGenericaAsignacion> asignaciones)
{
    Llamada l;
    l.method = "PUT";
    l.path = QStringLiteral("/contabilidad/renta-ejercicio/genericas-casilla");
    l.body = cuerpoAsignacionesRenta(asignaciones);
    l.prefijo = QStringLiteral("Error guardando genéricas (");
    l.plazo = m_plazos.general;
    const QString prefijo = l.prefijo;
    QCoro::Task<QJsonValue> pidiendo = pedirJson(std::move(l));
    const QJsonValue v = co_await std::move(pidiendo);
    co_return objetoDe(v, prefijo, 200);
}
