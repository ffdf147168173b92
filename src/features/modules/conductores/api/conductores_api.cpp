/*
 * Tells the generic register client which paths the drivers use and how to word each failure,
 * writes the body that a create or update sends, and looks up a DNI. The endpoint table is handed
 * to the base class at construction. The lookup builds its own request, passes a successful answer
 * through readDniAnswer and turns failures into an empty result, so callers have one case to
 * handle instead of an exception; a cancellation still gets through.
 */
#include "features/modules/conductores/api/conductores_api.h"

#include "core/api/json_readers.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"

#include <QDebug>

RegisterApiTable ConductoresApi::apiTable()
{
    RegisterApiTable t;
    t.pathRule = RegisterPathRule::underApiAuth;
    t.listPath = QStringLiteral("/conductores/");
    t.recordPath = QStringLiteral("/conductores/%1/");
    // Asks the service to leave inactive drivers out of the list.
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize};
    // In each of these pairs the first text words a failed call and the second a call that ran out
    // of time.
    t.list = {QStringLiteral("Error listando conductores"),
              QStringLiteral("La carga de conductores se demoró demasiado (timeout).")};
    t.create = {QStringLiteral("Error creando conductor"),
                QStringLiteral("El guardado del conductor se demoró demasiado (timeout).")};
    t.update = {QStringLiteral("Error actualizando conductor"),
                QStringLiteral("La actualización del conductor se demoró demasiado (timeout).")};
    t.deactivate = {QStringLiteral("Error enviando a papelera"),
                    QStringLiteral("Enviar a papelera se demoró demasiado (timeout).")};
    return t;
}

// apiTable() must stay static: it runs here before the base class has been constructed.
ConductoresApi::ConductoresApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : RegisterApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId), apiTable())
{
}

// A plain QJsonObject would sort its keys and put licencia_conductor before nombre_conductor,
// hence the ordered one.
QByteArray ConductoresApi::conductorBody(const QString &dni, const QString &nombre, const QString &licencia)
{
    return OrderedJsonObject{{QStringLiteral("dni_conductor"), dni},
                             {QStringLiteral("nombre_conductor"), nombre},
                             {QStringLiteral("licencia_conductor"), licencia}}
        .toJson();
}

std::optional<DniLookupResult> ConductoresApi::readDniAnswer(const QJsonValue &answer, const QString &askedDni)
{
    if (!answer.isObject())
        return std::nullopt;
    const QJsonObject whole = answer.toObject();
    const QJsonValue data = whole.value(QStringLiteral("data"));
    // The success flag may stand at the top of the answer or inside its `data` object; one true
    // flag is enough.
    const bool ok = json::isTrue(whole.value(QStringLiteral("ok")))
                    || (data.isObject() && json::isTrue(data.toObject().value(QStringLiteral("ok"))));
    if (!ok)
        return std::nullopt;
    const QJsonObject payload = data.isObject() ? data.toObject() : whole;
    // The payload's value, else the whole answer's, else the fallback; trimmed.
    const auto pick = [&](const QString &key, const QString &fallback) {
        // Null or missing moves on to the next source, while an empty text counts as a value and
        // ends the search. With "nombre" null in `data` and " ANA " at the top, the result is
        // "ANA".
        for (const QJsonObject &source : {payload, whole}) {
            const QJsonValue v = source.value(key);
            if (!v.isNull() && !v.isUndefined())
                return json::text(v).trimmed();
        }
        return fallback.trimmed();
    };
    return DniLookupResult{pick(QStringLiteral("dni"), askedDni), pick(QStringLiteral("nombre"), QString()),
                           pick(QStringLiteral("licencia"), QString())};
}

QCoro::Task<std::optional<DniLookupResult>> ConductoresApi::lookupDni(QString dni)
{
    std::optional<DniLookupResult> found;
    try {
        // Typed text never changes the path; a DNI that names no record gives none.
        const QUrl url = registerUrl(QStringLiteral("/dni/%1/").arg(url_rules::encodePathSegment(dni)), {});
        qDebug().noquote() << QStringLiteral("[DniLookup] GET ") + url.toString();
        CallOptions options;
        options.deadline = lookupDeadline;
        QCoro::Task<HttpResponse> sending = send("GET", url, std::nullopt, options);
        const HttpResponse response = co_await std::move(sending);
        // A refusal leaves `found` empty without throwing.
        if (response.isSuccess())
            found = readDniAnswer(decodeJson(response.body), dni);
    } catch (const CancelledException &) {
        // A failed lookup is no record; a stop stays a stop.
        throw;
    } catch (...) {
        found.reset();
    }
    co_return found;
}
