/*
 * Builds the requests for freight rates and turns their replies into ids, objects or exceptions.
 * One static table gives the inherited client its paths, page size and failure texts, and the
 * token provider is wrapped in a waiting one before that client receives it. Creating and updating
 * send a body and judge the raw response here, since a 2xx status alone does not count as success.
 * Price changes and deactivation go through the inherited call, which is handed the failure text.
 * Listing only chooses the filter and leaves the paging to the base.
 */
#include "features/modules/fletes/api/fletes_api.h"

#include "core/api/json_readers.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// An absent value becomes an explicit JSON null, so the key stays in the body instead of
// disappearing.
OrderedJsonValue orNull(const std::optional<QString> &text)
{
    return text ? OrderedJsonValue(*text) : OrderedJsonValue(nullptr);
}

OrderedJsonValue orNull(const std::optional<qint64> &number)
{
    return number ? OrderedJsonValue(*number) : OrderedJsonValue(nullptr);
}

QString bodyText(const QByteArray &body)
{
    return QString::fromUtf8(body);
}

// The reply object of a 2xx write, or none when the body is not one.
std::optional<QJsonObject> replyObject(const QByteArray &body)
{
    // A body that does not decode gives none rather than a DecodeException, so the callers can
    // raise their own error with the raw text in it.
    try {
        const QJsonValue value = decodeJson(body);
        if (value.isObject())
            return value.toObject();
    } catch (const DecodeException &) {
    }
    return std::nullopt;
}

} // namespace

// Static because the constructor passes the table to the base class before this object exists.
// Each pair of texts is the failure wording followed by the timeout wording.
RegisterApiTable FletesApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::plain;
    t.listPath = QStringLiteral("/api/auth/fletes/");
    t.recordPath = QStringLiteral("/api/auth/fletes/%1");
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    t.list = {QStringLiteral("Error listando fletes"), QStringLiteral("La carga de fletes se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando flete"),
                QStringLiteral("El guardado del flete se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando flete"),
                QStringLiteral("La actualización del flete se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error desactivando flete"),
                    QStringLiteral("Desactivar flete se demoró demasiado (timeout).")};
    return t;
}

FletesApi::FletesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                     std::chrono::milliseconds tokenRetryWait)
    : FletesApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId),
                TokenWait(tokenAttempts, tokenRetryWait, noTokenMessage))
{
}

// The wait comes in as a parameter because the base is initialised before the members: it must
// wrap the provider first and only then be moved into m_tokenWait. Wrapping through the member
// would use it before its construction.
FletesApi::FletesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, TokenWait wait)
    : RegisterApi(std::move(baseUrl), wait.wrap(std::move(getToken)), std::move(getOrgId), apiTable())
    , m_tokenWait(std::move(wait))
{
    m_tokenWait.bindClient(lifetime());
}

QUrl FletesApi::registerUrl(const QString &path, const url_rules::QueryItems &query) const
{
    return url_rules::withEncodedQuery(url_rules::joinPlain(baseUrl(), path), url_rules::encodeQueryForm(query));
}

QCoro::Task<QList<Flete>> FletesApi::list(std::optional<qint64> idCliente, std::optional<RegisterPageDeadline> perPage)
{
    url_rules::QueryItems query;
    // With no customer the query stays empty and the list is unfiltered.
    if (idCliente)
        query.append({QStringLiteral("id_cliente"), QString::number(*idCliente)});
    return listWith(std::move(query), std::move(perPage));
}

// Accepts a whole JSON number or a text of digits, and gives none for null, a missing key or any
// other type.
std::optional<qint64> FletesApi::integerId(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (value.isDouble()) {
        const double d = value.toDouble();
        const auto whole = static_cast<qint64>(d);
        // The cast drops the fraction, so comparing back detects one: 12.0 gives 12, while 12.5
        // becomes 12, differs and is refused.
        if (static_cast<double>(whole) != d)
            return std::nullopt;
        return whole;
    }
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are tolerated, so " 12 " gives 12; text that is blank, has a decimal
    // point or exceeds 64 bits clears ok and gives none.
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// All eight keys are written whatever the input holds; the optional ones carry null when unset.
QByteArray FletesApi::createBody(const FleteNuevo &n)
{
    return OrderedJsonObject{{QStringLiteral("id_cliente"), orNull(n.idCliente)},
                             {QStringLiteral("id_ubigeo_origen"), orNull(n.idUbigeoOrigen)},
                             {QStringLiteral("id_ubigeo_destino"), orNull(n.idUbigeoDestino)},
                             {QStringLiteral("lugar_origen_detalle"), orNull(n.lugarOrigenDetalle)},
                             {QStringLiteral("lugar_destino_detalle"), orNull(n.lugarDestinoDetalle)},
                             {QStringLiteral("tipo_tarifa"), n.tipoTarifa},
                             {QStringLiteral("monto_base"), n.montoBase},
                             {QStringLiteral("moneda"), n.moneda}}
        .toJson();
}

// The amount is tested for presence, not for its value, so a zero is still sent. With neither
// argument the result is an empty object.
QByteArray FletesApi::updateBody(const QString &moneda, const std::optional<Decimal> &montoBase)
{
    OrderedJsonObject body;
    if (!moneda.isEmpty())
        body.insert(QStringLiteral("moneda"), moneda);
    if (montoBase)
        body.insert(QStringLiteral("monto_base"), *montoBase);
    return body.toJson();
}

QByteArray FletesApi::precioBody(Decimal nuevoMonto)
{
    return OrderedJsonObject{{QStringLiteral("nuevo_monto"), nuevoMonto},
                             {QStringLiteral("motivo_cambio"), nullptr}}
        .toJson();
}

// Tries the structured reading first because only that one can recover the message; the raw text
// search is the fallback and yields just the id.
std::optional<FleteDuplicadoException> FletesApi::readDuplicate(const QByteArray &body)
{
    // First pass: a `detail` object, or a `detail` text that holds one.
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        std::optional<QJsonObject> detail;
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonValue value = doc.object().value(QStringLiteral("detail"));
            if (value.isObject()) {
                detail = value.toObject();
            } else if (value.isString()) {
                // Handles an object serialised inside a string, such as {"detail": "{\"codigo\":
                // ...}"}, by parsing the text a second time.
                const QJsonDocument inner = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
                if (error.error == QJsonParseError::NoError && inner.isObject())
                    detail = inner.object();
            }
        }
        if (detail && json::text(detail->value(QStringLiteral("codigo"))) == QLatin1String("FLETE_DUPLICADO")
            && detail->contains(QStringLiteral("id_flete_existente"))) {
            bool ok = false;
            // An id that does not parse here is not final: control falls through to the second
            // pass.
            const qint64 id = json::text(detail->value(QStringLiteral("id_flete_existente"))).trimmed().toLongLong(&ok);
            if (ok)
                return FleteDuplicadoException(json::text(detail->value(QStringLiteral("message"))), id);
        }
    }
    // Second pass: the code anywhere in the raw text, and the first id written after the key.
    const QString raw = bodyText(body);
    if (!raw.contains(QLatin1String("FLETE_DUPLICADO")))
        return std::nullopt;
    // Needs plain quotes around the key and bare digits after the colon: "id_flete_existente": 12
    // captures 12, while a quoted "12" or a null does not match.
    static const QRegularExpression idPattern(QStringLiteral("\"id_flete_existente\"\\s*:\\s*(\\d+)"));
    const QRegularExpressionMatch match = idPattern.match(raw);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern admits any number of digits, so the conversion can still overflow; that counts
    // as no duplicate.
    const qint64 id = match.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return FleteDuplicadoException(QString(), id);
}

QCoro::Task<qint64> FletesApi::create(FleteNuevo nuevo)
{
    const QUrl url = registerUrl(table().listPath, {});
    // The answer must say "ok": true; its refusal is worded here.
    CallOptions options;
    options.refusalInSuccess = false;
    QCoro::Task<HttpResponse> sending = send("POST", url, createBody(nuevo), options);
    const HttpResponse response = co_await std::move(sending);
    // Must come before the general failure check, which would otherwise turn the duplicate into a
    // plain ApiException. A 422 that describes no duplicate falls through to that check.
    if (response.status == 422) {
        if (std::optional<FleteDuplicadoException> duplicate = readDuplicate(response.body))
            throw *duplicate;
    }
    const QString body = bodyText(response.body);
    // The status is substituted before the body, so percent markers inside the body are left as
    // they are.
    if (!response.isSuccess())
        throw ApiException(response.status, response.body,
                           QStringLiteral("Error creando flete (%1): %2").arg(response.status).arg(body));
    const std::optional<QJsonObject> reply = replyObject(response.body);
    // A 2xx reply without a true "ok" throws AppException, which, unlike the branch above, is
    // given no status.
    if (!reply || !json::isTrue(reply->value(QStringLiteral("ok"))))
        throw AppException(QStringLiteral("Error creando flete: ") + body);
    const std::optional<qint64> id = integerId(reply->value(QStringLiteral("id_flete")));
    if (!id)
        throw AppException(QStringLiteral("Respuesta inválida creando flete (sin id_flete): ") + body);
    co_return *id;
}

QCoro::Task<qint64> FletesApi::update(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase)
{
    const QUrl url = registerUrl(table().pathOf(idFlete), {});
    CallOptions options;
    options.refusalInSuccess = false;
    QCoro::Task<HttpResponse> sending = send("PUT", url, updateBody(moneda, montoBase), options);
    const HttpResponse response = co_await std::move(sending);
    const QString body = bodyText(response.body);
    std::optional<QJsonObject> reply;
    // The body is read only on a 2xx, so a failed status is an error even if its body says "ok":
    // true.
    if (response.isSuccess())
        reply = replyObject(response.body);
    // One check covers both a failed status and a refusal within a success, so the ApiException
    // thrown here can carry a status such as 200.
    if (!reply || !json::isTrue(reply->value(QStringLiteral("ok"))))
        throw ApiException(response.status, response.body,
                           QStringLiteral("Error actualizando flete (%1): %2").arg(response.status).arg(body));
    const std::optional<qint64> id = integerId(reply->value(QStringLiteral("id_flete")));
    if (!id)
        throw AppException(QStringLiteral("Respuesta inválida actualizando flete (sin id_flete): ") + body);
    co_return *id;
}

QCoro::Task<QJsonObject> FletesApi::updatePrecio(qint64 idFlete, Decimal nuevoMonto)
{
    const QString path = table().pathOf(idFlete) + QStringLiteral("/precio");
    QCoro::Task<QJsonValue> sending = call("PATCH", path, precioBody(nuevoMonto), precioFailure);
    const QJsonValue reply = co_await std::move(sending);
    if (!reply.isObject())
        throw DecodeException(QStringLiteral("La respuesta del cambio de precio no es un objeto."));
    const QJsonObject object = reply.toObject();
    // A missing key becomes null because inserting an undefined value into a QJsonObject removes
    // the key; this way the result has all five keys.
    const auto take = [&object](const QString &key) {
        const QJsonValue v = object.value(key);
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    };
    QJsonObject out;
    // The one renamed key: callers read the new version's id under "id_flete".
    out.insert(QStringLiteral("id_flete"), take(QStringLiteral("id_flete_versionado")));
    out.insert(QStringLiteral("precio_anterior"), take(QStringLiteral("precio_anterior")));
    out.insert(QStringLiteral("precio_nuevo"), take(QStringLiteral("precio_nuevo")));
    out.insert(QStringLiteral("version_actual"), take(QStringLiteral("version_actual")));
    out.insert(QStringLiteral("mensaje"), take(QStringLiteral("mensaje")));
    co_return out;
}

// Deactivation is a PATCH that sets es_activo to false, not a DELETE, and the content of the reply
// is not used.
QCoro::Task<void> FletesApi::deactivate(qint64 idFlete)
{
    const QString path = table().pathOf(idFlete) + QStringLiteral("/status");
    const QByteArray body = OrderedJsonObject{{QStringLiteral("es_activo"), false}}.toJson();
    QCoro::Task<QJsonValue> sending = call("PATCH", path, body, table().deactivate.failure, ReplyBody::ignored);
    co_await std::move(sending);
}
