#pragma once

#include "fake_service.h"
#include "multipart_parts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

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

// The rows of a table over every call that sends a secret: the field the
// peer quotes back, how it refuses, and the message the user then reads.
inline void addSecretRefusalRows()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    const QString otro = QStringLiteral("\nCompletá el campo El campo «ruc».");
    const auto rows = [&](const char *field, bool withStatus, const QString &line) {
        const auto status = [withStatus](int code) { return withStatus ? QStringLiteral("Error %1: ").arg(code) : QString(); };
        QTest::addRow("%s, detail quoting it", field)
            << field << int(EchoKind::detailText) << status(400) + QStringLiteral("Credencial rechazada: ••••");
        QTest::addRow("%s, validation list", field) << field << int(EchoKind::validationList) << status(422) + line + otro;
    };
    rows("client_secret", true, QStringLiteral("El Client Secret debe tener al menos 12 caracteres."));
    rows("clave_sol", true, QStringLiteral("La clave SOL debe tener al menos 12 caracteres."));
    rows("password", true, QStringLiteral("La contraseña debe tener al menos 12 caracteres."));
    // Production mode words its refusals with the detail alone.
    rows("confirm_password", false, QStringLiteral("La contraseña debe tener al menos 12 caracteres."));
    rows("certificado_password", true, QStringLiteral("La contraseña del certificado debe tener al menos 12 caracteres."));
}

} // namespace test_support
