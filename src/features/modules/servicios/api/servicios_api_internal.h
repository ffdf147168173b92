/*
 * Turns raw answers of the service into checked values and prepares the paths, queries and form
 * fields of its requests. An answer passes from bytes to UTF-8, then to a JSON object, and then to
 * its items, texts, total or id. The coroutine helpers ending in After await a call and apply one
 * of those readers to its result. A wrongly shaped answer throws instead of being read as empty.
 */
#pragma once

// Helpers the services client's sources share (servicios_api.cpp and the
// expense and capture files beside it); not for callers of the client.

#include "core/api/json_readers.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "features/modules/servicios/api/servicios_api.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace servicios_api_internal {

// Ends in a slash, so what is appended must not begin with one.
inline const QString kPrefix = QStringLiteral("/api/auth/servicios/");

// The rest brings its own leading slash: 12 and "/gastos-recurrentes" give
// "/api/auth/servicios/12/gastos-recurrentes".
inline QString servicioPath(qint64 id, const QString &rest = QString())
{
    return kPrefix + QString::number(id) + rest;
}

inline std::optional<QByteArray> orderedBodyOf(const OrderedJsonObject &body)
{
    return body.toJson();
}

// The parameter name is matched in any case but the value keeps its own: text/plain;
// Charset="ISO-8859-1" gives ISO-8859-1. Callers lower it before comparing. Empty when no charset
// is named.
inline QByteArray charsetOf(const HttpResponse &response)
{
    const QByteArray type = response.header("Content-Type");
    for (const QByteArray &part : type.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            QByteArray value = p.mid(8).trimmed();
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// A prefix match, so parameters after the type, as in "application/json; charset=utf-8", do not
// matter.
inline bool isJsonType(const HttpResponse &response)
{
    return response.header("Content-Type").trimmed().toLower().startsWith("application/json");
}

// The body as UTF-8, converted when the answer names another charset.
inline QByteArray utf8BodyOf(const HttpResponse &response, bool alwaysUtf8)
{
    if (alwaysUtf8)
        return response.body;
    const QByteArray charset = charsetOf(response).toLower();
    // JSON without a charset is taken as UTF-8 already; other types without one go through
    // responseText.
    if (charset == "utf-8" || charset == "utf8" || (charset.isEmpty() && isJsonType(response)))
        return response.body;
    return ServiciosApi::responseText(response).toUtf8();
}

inline QString bodyTextOf(const HttpResponse &response, bool alwaysUtf8)
{
    return alwaysUtf8 ? QString::fromUtf8(response.body) : ServiciosApi::responseText(response);
}

inline QJsonObject objectOfBody(const QByteArray &utf8)
{
    const QJsonValue value = decodeJson(utf8);
    if (!value.isObject())
        throw DecodeException(QStringLiteral("FormatException: la respuesta no es un objeto JSON."));
    return value.toObject();
}

// `items` of an answer: absent or null is empty; anything else but a list fails.
inline QJsonArray itemsOf(const QJsonObject &answer)
{
    const QJsonValue items = answer.value(QStringLiteral("items"));
    if (items.isUndefined() || items.isNull())
        return {};
    if (!items.isArray())
        throw DecodeException(QStringLiteral("FormatException: \"items\" no es una lista."));
    return items.toArray();
}

// One element that is no object fails the whole list; none is skipped silently.
inline QList<QJsonObject> mapsOf(const QJsonObject &answer)
{
    QList<QJsonObject> out;
    for (const QJsonValue &item : itemsOf(answer)) {
        if (!item.isObject())
            throw DecodeException(QStringLiteral("FormatException: un elemento de \"items\" no es un objeto."));
        out.append(item.toObject());
    }
    return out;
}

// `total` truncated, else the number of items.
inline qint64 totalOf(const QJsonObject &answer, qsizetype itemCount, bool *given = nullptr)
{
    const QJsonValue total = answer.value(QStringLiteral("total"));
    if (given)
        *given = total.isDouble();
    // 12.7 gives 12. A total sent as text, such as "12", is not a number here, so the item count
    // is used and given is set to false.
    if (total.isDouble())
        return static_cast<qint64>(std::trunc(total.toDouble()));
    return itemCount;
}

inline QStringList textsOf(const QJsonObject &answer, bool collapseBlanks)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList out;
    for (const QJsonValue &item : itemsOf(answer)) {
        // With collapseBlanks, "  carga   general " becomes "carga general"; an entry of blanks
        // alone is left out.
        QString text = json::text(item).trimmed();
        if (collapseBlanks)
            text.replace(blanks, QStringLiteral(" "));
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

// The id a create answers with: its text form read as a whole number ("57"
// and 57 do, 12.0 does not); else "Respuesta inválida: " and the body.
inline qint64 wholeIdOf(const HttpResponse &response, const QString &key)
{
    const QString raw = ServiciosApi::responseText(response);
    const auto invalid = [&raw] { return AppException(QStringLiteral("Respuesta inválida: ") + raw); };
    QJsonObject answer;
    try {
        answer = objectOfBody(utf8BodyOf(response, false));
    } catch (const DecodeException &) {
        throw invalid();
    }
    const QJsonValue value = answer.value(key);
    // Once parsed, 12.0 and 12 are the same double, so the spelling in the body has to decide.
    if (value.isDouble() && json_text::nonIntegerNumberOf(utf8BodyOf(response, false), key))
        throw invalid();
    bool ok = false;
    const qint64 id = json::text(value).trimmed().toLongLong(&ok);
    if (value.isUndefined() || value.isNull() || !ok)
        throw invalid();
    return id;
}

// The task is taken by value so that this coroutine owns it until it ends; a failure of the call
// is rethrown at the co_await.
inline QCoro::Task<QList<QJsonObject>> mapsAfter(QCoro::Task<QJsonObject> call)
{
    const QJsonObject answer = co_await std::move(call);
    co_return mapsOf(answer);
}

inline QCoro::Task<QStringList> textsAfter(QCoro::Task<QJsonObject> call, bool collapseBlanks)
{
    const QJsonObject answer = co_await std::move(call);
    co_return textsOf(answer, collapseBlanks);
}

inline QCoro::Task<ServiciosMapPage> mapPageAfter(QCoro::Task<QJsonObject> call)
{
    const QJsonObject answer = co_await std::move(call);
    ServiciosMapPage page;
    page.items = itemsOf(answer);
    // Without a numeric total, the page reports just the number of its own items.
    page.total = totalOf(answer, page.items.size());
    co_return page;
}

// An absent value and one of blanks alone both add no field.
inline void addTrimmedField(QList<MultipartField> &fields, const char *name, const std::optional<QString> &value)
{
    if (!value)
        return;
    const QString trimmed = value->trimmed();
    if (!trimmed.isEmpty())
        fields.append(MultipartField{QLatin1String(name), trimmed});
}

// Only an absent id is left out; 0 is sent like any other number.
inline void addIdField(QList<MultipartField> &fields, const char *name, const std::optional<qint64> &value)
{
    if (value)
        fields.append(MultipartField{QLatin1String(name), QString::number(*value)});
}

inline url_rules::QueryItems pagedQuery(int page)
{
    return {{QStringLiteral("page"), QString::number(page)}, {QStringLiteral("page_size"), QStringLiteral("100")}};
}

// Unlike addTrimmedField this does not trim: a value of blanks is sent as it is.
inline void addNonEmpty(url_rules::QueryItems &query, const char *key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        query.append({QLatin1String(key), *value});
}

} // namespace servicios_api_internal
