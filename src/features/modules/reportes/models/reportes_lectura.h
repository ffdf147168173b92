#pragma once

#include "core/api/api_client.h"
#include "core/formatting/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The reading rules of the report records, one named reader each. The strict
// ones throw DecodeException naming the key on a value of a kind they do not
// accept, which fails the whole answer; the client words it for the user.
// Amounts are Decimals.
namespace reportes_lectura {

[[noreturn]] void tipoInvalido(const QString &key);

// A JSON number, truncated; absent, null or another kind fails.
qint64 id(const QJsonObject &o, const QString &key);
// A JSON number truncated, or none for null or absent; another kind fails.
std::optional<qint64> entero(const QJsonObject &o, const QString &key);
// A JSON string as it is, or none for null or absent; another kind fails.
std::optional<QString> texto(const QJsonObject &o, const QString &key);
// Anything: null gives none; any other value as its text, trimmed; blank gives none.
std::optional<QString> textoTolerante(const QJsonValue &v);
// A JSON number; a text trimmed and read as a decimal number (0 when it is
// none); every other value 0.
Decimal numeroTolerante(const QJsonValue &v);
// A JSON number, 0 for null or absent; another kind fails.
Decimal numeroEstricto(const QJsonObject &o, const QString &key);
// A JSON number, none for null or absent; another kind fails.
std::optional<Decimal> numeroONada(const QJsonObject &o, const QString &key);
// True only for the literal true.
bool bandera(const QJsonValue &v);
// True or false, false for null or absent; another kind fails.
bool booleanoONulo(const QJsonObject &o, const QString &key);
// A JSON object, else none (never fails).
std::optional<QJsonObject> objetoONada(const QJsonValue &v);
// A JSON object, an empty one for null or absent; another kind fails.
QJsonObject objeto(const QJsonObject &o, const QString &key);
// A JSON array, an empty one for null or absent; another kind fails.
QJsonArray lista(const QJsonObject &o, const QString &key);
// Every element of a list as its text, in order (a null element is "null").
QStringList textos(const QJsonObject &o, const QString &key);
QStringList textosDe(const QJsonArray &a);
// The value's text form (a number its decimal text, true "true"); none for null or absent.
std::optional<QString> comoTexto(const QJsonValue &v);

// Whether a value kept from a reply (a QVariantMap entry) is a JSON number,
// and whether it is one without a fraction part as read.
bool varianteEsNumero(const QVariant &v);
bool varianteEsEntero(const QVariant &v);

// The value's text form, `fallback` for null or absent.
QString textoO(const QJsonObject &o, const QString &key, const QString &fallback = QString());
// A JSON number truncated, `fallback` for null or absent; another kind fails.
qint64 enteroO(const QJsonObject &o, const QString &key, qint64 fallback = 0);
// A JSON number, `fallback` for null or absent; another kind fails.
Decimal numeroO(const QJsonObject &o, const QString &key, Decimal fallback);

// Each object element of a list through X::fromJson, in order; other elements skipped.
template<typename X>
QList<X> listaDe(const QJsonObject &o, const QString &key)
{
    const QJsonArray a = lista(o, key);
    QList<X> out;
    out.reserve(a.size());
    for (const QJsonValue &v : a)
        if (v.isObject())
            out.append(X::fromJson(v.toObject()));
    return out;
}

// Reads a list only for the kinds of its elements' keys.
template<typename X>
void comprobarLista(const QJsonObject &o, const QString &key)
{
    for (const QJsonValue &v : lista(o, key))
        if (v.isObject())
            X::fromJson(v.toObject());
}

} // namespace reportes_lectura
