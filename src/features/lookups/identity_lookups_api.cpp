/*
 * Asks the service about a RUC, DNI, plate or MTC registration and turns the JSON reply into a
 * result struct. The RUC path goes through call() and lets failures reach the caller. The other
 * three share lookupJson(), which reduces failures other than a cancellation to none, and then
 * pass the decoded value to a static reader. The readers touch no member state, so they work on a
 * decoded value without a request.
 */
#include "features/lookups/identity_lookups_api.h"

#include "core/api/json_readers.h"
#include "core/api/url_rules.h"

#include <QDebug>

QCoro::Task<RucLookupResult> IdentityLookupsApi::lookupRuc(QString ruc,
                                                           std::optional<std::chrono::milliseconds> exchangeDeadline)
{
    const QString path = QStringLiteral("/api/auth/ruc/%1/").arg(url_rules::encodePathSegment(ruc));
    // Left empty, the options keep the client's own deadline and text; the two are replaced
    // together, so the message belongs to the limit that ran out.
    std::optional<CallOptions> options;
    if (exchangeDeadline) {
        options = CallOptions();
        options->deadline = *exchangeDeadline;
        options->timeoutMessage = rucTimeout;
    }
    // call() joins the path by the plain rule.
    QCoro::Task<QJsonValue> sending =
        call("GET", path, std::nullopt, QStringLiteral("Error consultando RUC"), ReplyBody::json, std::move(options));
    const QJsonValue reply = co_await std::move(sending);
    // toObject() on an array or null would give an empty object and so a result of empty texts;
    // throwing keeps that apart from a real record.
    if (!reply.isObject())
        throw DecodeException(QStringLiteral("La respuesta de la consulta de RUC no es un objeto."));
    co_return RucLookupResult::fromJson(reply.toObject());
}

std::optional<DniLookupResult> IdentityLookupsApi::readDniAnswer(const QJsonValue &answer, const QString &askedDni)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject whole = answer.toObject();
    const QJsonValue data = whole.value(QStringLiteral("data"));
    // Either level may report success: {"ok":true} passes without data, and {"data":{"ok":true}}
    // passes without an outer flag.
    const bool ok = json::isTrue(whole.value(QStringLiteral("ok")))
                    || (data.isObject() && json::isTrue(data.toObject().value(QStringLiteral("ok"))));
    if (!ok)
        return std::nullopt;
    const QJsonObject payload = data.isObject() ? data.toObject() : whole;
    // The payload's value, else the whole answer's, else the fallback; trimmed.
    const auto pick = [&](const QString &key, const QString &fallback) {
        // The first value present wins even if blank: with "" in data and "ANA" outside, the
        // result is "", while a null in data falls through to "ANA".
        for (const QJsonObject &source : {payload, whole}) {
            const QJsonValue v = source.value(key);
            if (!v.isNull() && !v.isUndefined())
                return json::text(v).trimmed();
        }
        return fallback.trimmed();
    };
    // Only the DNI has a fallback, the number asked for; a success without a name still gives a
    // result, with an empty nombre.
    return DniLookupResult{pick(QStringLiteral("dni"), askedDni), pick(QStringLiteral("nombre"), QString()),
                           pick(QStringLiteral("licencia"), QString())};
}

std::optional<PlacaLookupResult> IdentityLookupsApi::readPlacaAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject whole = answer.toObject();
    const QJsonValue data = whole.value(QStringLiteral("data"));
    // No success flag is read here; a malformed `source` makes fromJson() throw, and that becomes
    // none like a non-object answer.
    try {
        return PlacaLookupResult::fromJson(data.isObject() ? data.toObject() : whole);
    } catch (const DecodeException &) {
        return std::nullopt;
    }
}

std::optional<MtcRucLookupResult> IdentityLookupsApi::readMtcAnswer(const QJsonValue &answer)
{
    if (!answer.isObject())
        return std::nullopt;
    try {
        return MtcRucLookupResult::fromJson(answer.toObject());
    } catch (const DecodeException &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QJsonValue>> IdentityLookupsApi::lookupJson(QString pathFormat, QString key,
                                                                      std::chrono::milliseconds deadline,
                                                                      QString logTag)
{
    std::optional<QJsonValue> decoded;
    try {
        // The URL is built inside the try, so a key refused by the encoding ends as none too,
        // before anything is sent.
        const QUrl url = urlUnderApiAuth(pathFormat.arg(url_rules::encodePathSegment(key)), {});
        if (!logTag.isEmpty())
            qDebug().noquote() << logTag + QStringLiteral(" GET ") + url.toString();
        CallOptions options;
        options.deadline = deadline;
        QCoro::Task<HttpResponse> sending = send("GET", url, std::nullopt, options);
        const HttpResponse response = co_await std::move(sending);
        if (response.isSuccess())
            decoded = decodeJson(response.body);
    } catch (const CancelledException &) {
        // Handlers are tried in order, so this one must stand before catch (...), which would turn
        // the stop into none.
        throw; // A failed lookup is no record; a stop stays a stop.
    } catch (...) {
        decoded.reset();
    }
    co_return decoded;
}

QCoro::Task<std::optional<DniLookupResult>> IdentityLookupsApi::lookupDni(QString dni)
{
    // A DNI that names no record gives none.
    QCoro::Task<std::optional<QJsonValue>> asking =
        lookupJson(QStringLiteral("/dni/%1/"), dni, dniDeadline, QStringLiteral("[DniLookup]"));
    const std::optional<QJsonValue> answer = co_await std::move(asking);
    std::optional<DniLookupResult> found;
    if (answer)
        found = readDniAnswer(*answer, dni);
    co_return found;
}

QCoro::Task<std::optional<PlacaLookupResult>> IdentityLookupsApi::lookupPlaca(QString placa)
{
    // The deadline is passed by value at the start, so setPlacaDeadline() does not change a lookup
    // already running.
    QCoro::Task<std::optional<QJsonValue>> asking =
        lookupJson(QStringLiteral("/placa/%1/"), std::move(placa), m_placaDeadline, QStringLiteral("[PlacaLookup]"));
    const std::optional<QJsonValue> answer = co_await std::move(asking);
    std::optional<PlacaLookupResult> found;
    if (answer)
        found = readPlacaAnswer(*answer);
    co_return found;
}

QCoro::Task<std::optional<MtcRucLookupResult>> IdentityLookupsApi::lookupMtcPorRuc(QString ruc)
{
    QCoro::Task<std::optional<QJsonValue>> asking =
        lookupJson(QStringLiteral("/mtc-ruc/%1/"), std::move(ruc), m_mtcDeadline, QString());
    const std::optional<QJsonValue> answer = co_await std::move(asking);
    std::optional<MtcRucLookupResult> found;
    if (answer)
        found = readMtcAnswer(*answer);
    co_return found;
}
