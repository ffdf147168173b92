// Quotes go through the service's relay to the upstream quotation service:
// both the relay and the upstream answer are judged here.
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"

#include "core/api/json_readers.h"
#include "core/async/async.h"

#include <QJsonArray>

namespace {

// An absent key gives none, but a key that is present gives a value even when it holds null or an
// empty text. The value_or chains below therefore stop at the first key that exists, not at the
// first one with something to say.
std::optional<QString> textoSiPresente(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined())
        return std::nullopt;
    return json::text(value);
}

// The hint goes first and a blank line separates it from the message; with no hint the message is
// returned alone, without leading line breaks.
QString conPista(const QString &pista, const QString &mensaje)
{
    return pista.isEmpty() ? mensaje : pista + QStringLiteral("\n\n") + mensaje;
}

// Trimming makes a hint of spaces count as none, so conPista adds no blank lines for it.
QString pistaDe(const QJsonObject &envelope)
{
    return json::text(envelope.value(QStringLiteral("korvandaltrum_hint"))).trimmed();
}

// The first validation message: the first value that is a non-empty list
// whose first element has text.
std::optional<QString> primeraValidacion(const QJsonValue &errores)
{
    if (!errores.isObject())
        return std::nullopt;
    const QJsonObject map = errores.toObject();
    // QJsonObject iterates in key order, not in the order the service wrote the fields. With
    // {"moneda": ["Requerida"], "cliente": ["Falta"]} the result is "Falta", because "cliente"
    // sorts first.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!it.value().isArray() || it.value().toArray().isEmpty())
            continue;
        // Just the first element of each list is looked at; if its text is empty the search moves
        // on to the next field, even when later elements have text.
        const QString first = json::text(it.value().toArray().first());
        if (!first.isEmpty())
            return first;
    }
    return std::nullopt;
}

// Passes when the relay itself worked; otherwise fails with its best text.
void exigirRelayCotizacion(const QJsonObject &envelope)
{
    // The comparison is with the JSON true itself, so a missing "ok", the number 1 or the text
    // "true" all count as a failed relay.
    if (envelope.value(QStringLiteral("ok")) == QJsonValue(true))
        return;
    const QString pista = pistaDe(envelope);
    const QJsonValue raw = envelope.value(QStringLiteral("raw"));
    // The upstream body sits at raw.body. When "raw" is not an object this stays a null value,
    // which skips the block below and leaves the envelope's own texts to explain the failure.
    const QJsonValue rawBody = raw.isObject() ? raw.toObject().value(QStringLiteral("body")) : QJsonValue();
    if (rawBody.isObject()) {
        const QJsonObject body = rawBody.toObject();
        const QString main = textoSiPresente(body, "message").value_or(textoSiPresente(body, "mensaje").value_or(QString()));
        // "errores" is read just when "errors" is absent; the two are not merged.
        QJsonValue errores = body.value(QStringLiteral("errors"));
        if (errores.isUndefined())
            errores = body.value(QStringLiteral("errores"));
        // A validation message is joined to the general one when both exist: "Datos inválidos" and
        // "Falta el cliente" give "Datos inválidos Falta el cliente". Alone, it is thrown as it
        // is.
        if (const std::optional<QString> validacion = primeraValidacion(errores))
            throw AppException(conPista(pista, main.isEmpty() ? *validacion : main + QLatin1Char(' ') + *validacion));
        if (!main.isEmpty())
            throw AppException(conPista(pista, main));
    }
    // The body gave nothing usable, so the envelope speaks. Here the test is for empty text and
    // not for absence: an empty "error" still falls through to "public_error", then to the fixed
    // text.
    QString error = textoSiPresente(envelope, "error").value_or(QString());
    if (error.isEmpty())
        error = textoSiPresente(envelope, "public_error").value_or(QString());
    if (error.isEmpty())
        error = QStringLiteral("Error de conexión con Fiscora");
    throw AppException(conPista(pista, error));
}

// Words a refusal by the upstream service, after the relay has worked. A field's validation
// message wins over the general texts because it tells the user what to correct.
QString laravelMensajeError(const QJsonObject &answer)
{
    if (const std::optional<QString> validacion = primeraValidacion(answer.value(QStringLiteral("errores"))))
        return *validacion;
    for (const char *key : {"message", "mensaje", "error"}) {
        if (const std::optional<QString> text = textoSiPresente(answer, key))
            return *text;
    }
    return QStringLiteral("Operación rechazada por Fiscora");
}

QString laravelErrorConPista(const QJsonObject &envelope, const QJsonObject &answer,
                             const std::optional<QString> &principal = std::nullopt)
{
    // A principal with text replaces the answer's own wording, validation messages included; a
    // blank one is treated as not given.
    const QString core = principal && !principal->trimmed().isEmpty() ? principal->trimmed()
                                                                      : laravelMensajeError(answer);
    return conPista(pistaDe(envelope), core);
}

// Anything but an object becomes an empty map, so callers can look up keys without checking the
// type first.
QJsonObject comoMapaDeTexto(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// A quote saved or read: the normalised row, or the refusal.
QJsonObject cotizacionDeEnvoltorio(const QJsonObject &envelope, const std::optional<QString> &principal)
{
    // The relay is judged before the answer: if it failed, this throws and "data" is never
    // interpreted.
    exigirRelayCotizacion(envelope);
    const QJsonObject answer = comoMapaDeTexto(envelope.value(QStringLiteral("data")));
    if (laravelCotizacionSucceeded(answer))
        return extractLaravelCotizacionData(answer);
    throw AppException(laravelErrorConPista(envelope, answer, principal));
}

// The list has its own failure wording: it throws the reply's texts without the hint and does not
// look for validation messages.
QList<CotizacionResumen> resumenDeEnvoltorio(const QJsonObject &envelope)
{
    if (envelope.value(QStringLiteral("ok")) == QJsonValue(true)) {
        const QJsonValue dataValue = envelope.value(QStringLiteral("data"));
        if (!dataValue.isObject())
            throw AppException(QStringLiteral("Error al listar cotizaciones."));
        const QJsonObject data = dataValue.toObject();
        // The test takes the inner answer, while the parser takes the whole envelope and unwraps
        // it itself.
        if (cotizacionProxyEnvelopeSucceeded(data))
            return parseCotizacionesListFromProxyEnvelope(envelope);
        for (const char *key : {"message", "mensaje", "error"}) {
            if (const std::optional<QString> text = textoSiPresente(data, key))
                throw AppException(*text);
        }
        throw AppException(QStringLiteral("Error al listar cotizaciones."));
    }
    // For the list "public_error" comes before "error", the reverse of exigirRelayCotizacion.
    const QString publicError = json::text(envelope.value(QStringLiteral("public_error"))).trimmed();
    if (!publicError.isEmpty())
        throw AppException(publicError);
    if (const std::optional<QString> error = textoSiPresente(envelope, "error"))
        throw AppException(*error);
    throw AppException(QStringLiteral("No se pudo contactar el servicio de facturación."));
}

} // namespace

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionObtenerDetalle(qint64 id)
{
    // The API reference and the limit are taken from the members before the wait, so neither the
    // closure nor the code after it goes through this object.
    CotizacionesFacturacionApi &api = m_api;
    const auto limite = m_limites.facturacion;
    QCoro::Task<QJsonObject> reading =
        withTimeout([&api, id, limite] { return api.cotizacionObtener(id, limite); }, limite,
                    FacturacionApi::textoDemora());
    const QJsonObject envelope = co_await std::move(reading);
    // Only locals from here: the repository may be gone.
    const QJsonObject answer = comoMapaDeTexto(envelope.value(QStringLiteral("data")));
    // This text is used just when the relay worked and the answer is a refusal. Since it normally
    // has text, validation messages show up here only if the answer's message is blank.
    const QString principal =
        textoSiPresente(answer, "message")
            .value_or(textoSiPresente(answer, "mensaje").value_or(QStringLiteral("No se pudo obtener la cotización")));
    co_return cotizacionDeEnvoltorio(envelope, principal);
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionCrearDocumento(CotizacionFormulario form)
{
    CotizacionesFacturacionApi &api = m_api;
    const auto limite = m_limites.facturacion;
    // The form is turned into the request body before the wait, and the closure keeps its own copy
    // of it.
    const OrderedJsonObject body = mapCotizacionBodyToQuotationApi(form);
    QCoro::Task<QJsonObject> saving =
        withTimeout([&api, body, limite] { return api.cotizacionCrear(body, limite); }, limite,
                    FacturacionApi::textoDemora());
    const QJsonObject envelope = co_await std::move(saving);
    // Without a principal, a refused save reports the first validation message when there is one.
    co_return cotizacionDeEnvoltorio(envelope, std::nullopt);
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionActualizarDocumento(qint64 id, CotizacionFormulario form)
{
    CotizacionesFacturacionApi &api = m_api;
    const auto limite = m_limites.facturacion;
    // The body is the whole form mapped as for a new quote, not a list of changed fields.
    const OrderedJsonObject body = mapCotizacionBodyToQuotationApi(form);
    QCoro::Task<QJsonObject> saving =
        withTimeout([&api, id, body, limite] { return api.cotizacionActualizarParcial(id, body, limite); }, limite,
                    FacturacionApi::textoDemora());
    const QJsonObject envelope = co_await std::move(saving);
    co_return cotizacionDeEnvoltorio(envelope, std::nullopt);
}

// Returns the relay's reply unjudged: a refusal comes back as data and not as an AppException, so
// the caller has to read the outcome from it. The other state changes do the same.
QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionEnviar(qint64 id)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.cotizacionEnviar(id, limite); }, limite, FacturacionApi::textoDemora());
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionAceptar(qint64 id)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.cotizacionAceptar(id, limite); }, limite, FacturacionApi::textoDemora());
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionRechazar(qint64 id)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.cotizacionRechazar(id, limite); }, limite, FacturacionApi::textoDemora());
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionActualizarEstado(qint64 id, QString estado)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.cotizacionActualizarEstado(id, estado, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionCambiarEstado(qint64 id, QString estado)
{
    // The trimmed, lower-case key serves just to choose the call, so " Aceptada " is accepted like
    // "aceptada".
    const QString clave = estado.trimmed().toLower();
    if (clave == QLatin1String("aceptada"))
        return cotizacionAceptar(id);
    if (clave == QLatin1String("rechazada"))
        return cotizacionRechazar(id);
    // Moving a quote to vigente is done by sending it.
    if (clave == QLatin1String("vigente"))
        return cotizacionEnviar(id);
    // Any other state, such as "vencida", goes to the general call with the caller's original
    // text, not the normalised key.
    return cotizacionActualizarEstado(id, estado);
}

QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionConvertir(OrderedJsonObject body, qint64 id)
{
    CotizacionesFacturacionApi &api = m_api;
    const auto limite = m_limites.facturacion;
    return withTimeout([&api, body, id, limite] { return api.cotizacionConvertir(body, id, limite); }, limite,
                       FacturacionApi::textoDemora());
}

// Both list methods below take their rows from this reply, which is returned here unjudged.
QCoro::Task<QJsonObject> CotizacionesFacturacionRepository::cotizacionesPendientesConversion()
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.cotizacionesPendientesConversion(limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<QList<CotizacionResumen>> CotizacionesFacturacionRepository::listarCotizacionesResumen()
{
    QCoro::Task<QJsonObject> listing = cotizacionesPendientesConversion();
    const QJsonObject envelope = co_await std::move(listing);
    co_return resumenDeEnvoltorio(envelope);
}

QCoro::Task<CotizacionesFacturacionRepository::CotizacionesResumenLista> CotizacionesFacturacionRepository::listarCotizacionesResumenConTotal()
{
    QCoro::Task<QJsonObject> listing = cotizacionesPendientesConversion();
    const QJsonObject envelope = co_await std::move(listing);
    // Rows and total come from the same reply, so they describe the same moment. Braces evaluate
    // left to right: a refused reply throws before the total is read.
    co_return CotizacionesResumenLista{resumenDeEnvoltorio(envelope), cotizacionesTotalDeEnvoltorio(envelope)};
}

QCoro::Task<QByteArray> CotizacionesFacturacionRepository::downloadCotizacionPdf(qint64 id)
{
    // Files have their own time limit and delay text, separate from those of the other calls. The
    // result is bytes, so no envelope is judged here.
    const auto limite = m_limites.archivos;
    return withTimeout([&] { return m_api.downloadCotizacionPdf(id, limite); }, limite, FacturacionApi::textoDemoraArchivo());
}
