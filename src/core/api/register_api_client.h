#pragma once

#include "core/api/api_client.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

// The master-data registers' common request rules: JSON headers on every
// call, only a 2xx status succeeds, and a refusal is worded
// "<operation text> (<status>): <raw body>". Clients add their paths and texts.
class RegisterApiClient : public ApiClient
{
public:
    using ApiClient::ApiClient;

protected:
    enum class ReplyBody { json, ignored };

    // Sends `path` (joined to the base URL by the client's rule) and returns the
    // decoded 2xx body; an empty body decodes as null.
    // `options`, when given, replace the default deadline of the exchange.
    QCoro::Task<QJsonValue> call(QByteArray method, QString path, std::optional<QByteArray> body,
                                 QString failureText, ReplyBody reply = ReplyBody::json,
                                 std::optional<CallOptions> options = std::nullopt);
    // As call(), but hands back the 2xx body undecoded (for decoding elsewhere).
    QCoro::Task<QByteArray> callForBody(QByteArray method, QString path, std::optional<QByteArray> body,
                                        QString failureText, url_rules::QueryItems query = {},
                                        std::optional<CallOptions> options = std::nullopt);
    // How the client joins its paths (and a query) to the base URL.
    virtual QUrl registerUrl(const QString &path, const url_rules::QueryItems &query) const
    {
        return urlPlain(path, query);
    }

    // The records of a list reply: an object whose `items` is a list of objects.
public:
    template<typename T>
    static QList<T> readItems(const QJsonValue &reply)
    {
        const QJsonValue items = reply.toObject().value(QStringLiteral("items"));
        if (!reply.isObject() || !items.isArray())
            throw DecodeException(QStringLiteral("La respuesta no trae la lista de registros."));
        QList<T> out;
        const QJsonArray rows = items.toArray();
        out.reserve(rows.size());
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                throw DecodeException(QStringLiteral("La respuesta trae un registro que no es un objeto."));
            out.append(T::fromJson(row.toObject()));
        }
        return out;
    }

    // A list reply's `total` (the count of the whole list), when it is a whole number of at least 0.
    static std::optional<qint64> readTotal(const QJsonValue &reply);

protected:
    // The record of a single reply: the object under `data`.
    template<typename T>
    static T readData(const QJsonValue &reply)
    {
        const QJsonValue data = reply.toObject().value(QStringLiteral("data"));
        if (!data.isObject())
            throw DecodeException(QStringLiteral("La respuesta no trae el registro."));
        return T::fromJson(data.toObject());
    }
};

namespace register_json {
// An integer field: the value's text parsed as an integer; absent or null is 0,
// and any other text fails the whole reply.
qint64 requiredInteger(const QJsonObject &object, const QString &key);
// As above, for the value of member `key` already read (json::Fields).
qint64 requiredInteger(const QJsonValue &value, QStringView key);
// An optional integer field: absent, null or a text that is not an integer is none.
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonValue &value);
} // namespace register_json
