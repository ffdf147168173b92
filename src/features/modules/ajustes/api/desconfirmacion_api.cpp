/*
 * Builds the two requests that list confirmed movements and send one back to draft, and puts
 * failures into words for the user. Both calls follow the same path: a static helper shapes the
 * query or the body, urlUnderApiAuth makes the address, and the awaited reply has its JSON shape
 * checked. A reply of the wrong shape throws DecodeException. For failures, statusMessage works
 * from a status and its raw body, while textoDelFallo works from a caught exception and a fallback
 * text.
 */
#include "features/modules/ajustes/api/desconfirmacion_api.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/operation.h"
#include "core/api/ordered_json.h"
#include "core/errors/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

DesconfirmacionApi::DesconfirmacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                       std::chrono::milliseconds limit)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId)), m_limit(limit)
{
}

// Both requests take their options here, so they share one deadline and one timeout message.
CallOptions DesconfirmacionApi::opciones() const
{
    CallOptions o;
    o.deadline = m_limit;
    o.timeoutMessage = QStringLiteral("El servidor tardó demasiado en responder.");
    return o;
}

url_rules::QueryItems DesconfirmacionApi::query(const Filtros &f)
{
    url_rules::QueryItems q;
    q.append({QStringLiteral("modulo"), f.modulo});
    q.append({QStringLiteral("limit"), QString::number(limite)});
    // One month goes out as "mes", several as a single "meses" list; no list or an empty one sends
    // neither key. For example "03" and "01" become meses=01,03.
    if (f.meses && f.meses->size() == 1) {
        q.append({QStringLiteral("mes"), f.meses->first()});
    } else if (f.meses && f.meses->size() > 1) {
        // The filters are const, so a copy is sorted. The same months chosen in another order then
        // give the same query.
        QStringList ordenados = *f.meses;
        std::sort(ordenados.begin(), ordenados.end());
        q.append({QStringLiteral("meses"), ordenados.join(QLatin1Char(','))});
    }
    // A blank expense type counts as no filter: the key is left out instead of being sent empty.
    if (f.tipoGasto && !f.tipoGasto->trimmed().isEmpty())
        q.append({QStringLiteral("tipo_gasto"), f.tipoGasto->trimmed()});
    return q;
}

QByteArray DesconfirmacionApi::body(const std::optional<QString> &agrupa, qint64 id, const QString &modulo)
{
    // "modulo" and "id" are always sent; "agrupa" is added last and trimmed, and left out when it
    // is none or blank.
    OrderedJsonObject o{{QStringLiteral("modulo"), modulo}, {QStringLiteral("id"), id}};
    if (agrupa && !agrupa->trimmed().isEmpty())
        o.insert(QStringLiteral("agrupa"), agrupa->trimmed());
    return o.toJson();
}

QCoro::Task<QList<MovimientoConfirmado>> DesconfirmacionApi::listarConfirmados(Filtros filtros)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/desconfirmacion/movimientos"), query(filtros));
    const QJsonValue answer = co_await getJson(url, opciones());
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("La respuesta de movimientos confirmados no es válida."));
    const QJsonValue items = answer.toObject().value(QLatin1String("items"));
    QList<MovimientoConfirmado> out;
    // A missing or null "items" means there are no rows and gives an empty list. Any other value
    // that is not an array is treated as a broken reply, so it can't pass for an empty result.
    if (items.isUndefined() || items.isNull())
        co_return out;
    if (!items.isArray())
        throw DecodeException(QStringLiteral("La respuesta de movimientos confirmados no es válida."));
    const QJsonArray rows = items.toArray();
    out.reserve(rows.size());
    // toObject() turns a row that is not an object into an empty one, so fromJson sees it as a row
    // with every key missing.
    for (const QJsonValue &row : rows)
        out.append(MovimientoConfirmado::fromJson(row.toObject()));
    co_return out;
}

QCoro::Task<void> DesconfirmacionApi::desconfirmar(std::optional<QString> agrupa, qint64 id, QString modulo)
{
    const QUrl url = urlUnderApiAuth(QStringLiteral("/desconfirmacion/desconfirmar"));
    const QJsonValue answer = co_await sendJson("POST", url, body(agrupa, id, modulo), opciones());
    // Empty or an object: anything else cannot say what the service did.
    if (!answer.isNull() && !answer.isUndefined() && !answer.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servicio no se pudo leer."));
}

// A text "detail" is returned as it is; an object or array, such as FastAPI's list of validation
// errors, is written out as compact JSON. A body that is not a JSON object, or has no detail, ends
// in the generic line with the status and the raw body.
QString DesconfirmacionApi::statusMessage(int status, const QByteArray &body) const
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonValue detail = doc.object().value(QLatin1String("detail"));
        if (!detail.isNull() && !detail.isUndefined())
            return detail.isString() ? detail.toString() : QString::fromUtf8(QJsonDocument::fromVariant(detail.toVariant()).toJson(QJsonDocument::Compact));
    }
    return QStringLiteral("Error ") + QString::number(status) + QStringLiteral(": ") + QString::fromUtf8(body);
}

namespace desconfirmacion {

QString textoDelFallo(const std::exception_ptr &failure, const QString &fallback)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. The ApiException branch
    // returns on every path, so only other failures pass through the empty handler and reach
    // operationFailureText.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        const QString body = QString::fromUtf8(e.body()).trimmed();
        if (const std::optional<QString> said = mensajeDesdeCuerpoFastapi(body))
            return *said;
        // A short plain-text refusal is the service's own sentence; a proxy's
        // page or a gateway status is not.
        const bool pagina = body.startsWith(QLatin1Char('<')) || body.contains(QLatin1String("<html"), Qt::CaseInsensitive);
        // Only a 4xx body of at most 300 UTF-16 units is shown as it stands. A 409 with a short
        // sentence shows that sentence, while the same text under a 502 gives the fallback. Text
        // starting with a brace or bracket is JSON in which no message was found, so the user gets
        // the fallback instead of raw JSON.
        if (e.statusCode() >= 400 && e.statusCode() < 500 && !body.isEmpty() && !pagina && body.size() <= 300
            && !body.startsWith(QLatin1Char('{')) && !body.startsWith(QLatin1Char('[')))
            return body;
        return fallback;
    } catch (...) {
    }
    return operationFailureText(failure, fallback);
}

} // namespace desconfirmacion
