#pragma once

#include "fake_service.h"
#include "multipart_parts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace test_support {

// What a request sent in `field`: a key of its JSON body, or a multipart text part.
inline QString sentField(const FakeRequest &request, const QString &field)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (doc.isObject())
        return doc.object().value(field).toString();
    const QString prefix = field + QLatin1Char('=');
    for (const QString &part : multipartParts(request))
        if (part.startsWith(prefix))
            return part.mid(prefix.size());
    return {};
}

// The ways a careless peer quotes a refused secret back.
enum class EchoKind {
    // 400 {"detail":"Credencial rechazada: <value>"}
    detailText,
    // 422, a validation list: one item about the field with its value as
    // `input`, a second one about it, and one about another field whose
    // `input` is the whole body as received.
    validationList,
};

// A route that refuses every request, quoting what it received in `field`.
inline FakeService::Handler echoRefusal(QString field, EchoKind kind)
{
    return [field, kind](const FakeRequest &request) {
        const QString value = sentField(request, field);
        if (kind == EchoKind::detailText)
            return FakeResponse::json(
                400, QJsonDocument(QJsonObject{{"detail", QStringLiteral("Credencial rechazada: ") + value}})
                         .toJson(QJsonDocument::Compact));
        const QJsonValue whole = QJsonDocument::fromJson(request.body).isObject()
                                     ? QJsonValue(QJsonDocument::fromJson(request.body).object())
                                     : QJsonValue(QString::fromUtf8(request.body));
        const QJsonArray detail{
            QJsonObject{{"type", "string_too_short"},
                        {"loc", QJsonArray{"body", field}},
                        {"msg", "String should have at least 12 characters"},
                        {"input", value},
                        {"ctx", QJsonObject{{"min_length", 12}}}},
            QJsonObject{{"type", "value_error"},
                        {"loc", QJsonArray{"body", field}},
                        {"msg", QStringLiteral("Value error, '%1' is not accepted").arg(value)},
                        {"input", value}},
            QJsonObject{{"type", "missing"}, {"loc", QJsonArray{"body", "ruc"}}, {"msg", "Field required"}, {"input", whole}},
        };
        return FakeResponse::json(422, QJsonDocument(QJsonObject{{"detail", detail}}).toJson(QJsonDocument::Compact));
    };
}

} // namespace test_support
