#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The reading rules of the payroll and staff-compensation records, one
// named reader each. The strict
// ones throw DecodeException on a value of a type they do not accept, which
// fails the record (and the listing that carries it); the loose ones never
// fail. Amounts, days and hours are Decimals.
namespace reglas_lectura {

// A JSON number, truncated towards zero.
qint64 enteroRequerido(const QJsonObject &o, const QString &key);
// A JSON number truncated; 0 when null or absent.
qint64 enteroOCero(const QJsonObject &o, const QString &key);
// A JSON number; 0 when null or absent.
Decimal numeroOCero(const QJsonObject &o, const QString &key);
// A JSON number; none when null or absent.
std::optional<Decimal> numeroONada(const QJsonObject &o, const QString &key);
// Anything: a number, or the value's text read as one; 0 otherwise.
Decimal numeroFlexible(const QJsonValue &v);
// As numeroFlexible, but none when absent or unreadable.
std::optional<Decimal> numeroFlexibleONada(const QJsonValue &v);
// A JSON string; none when null or absent.
std::optional<QString> textoONada(const QJsonObject &o, const QString &key);
// A JSON string; `fallback` when null or absent.
QString textoO(const QJsonObject &o, const QString &key, const QString &fallback);
// Anything, as its text form; none when null or absent.
std::optional<QString> cualquieraComoTexto(const QJsonValue &v);
// Anything, as its text form; `fallback` when null or absent.
QString cualquieraComoTextoO(const QJsonValue &v, const QString &fallback);
// true or false; `fallback` when null or absent.
bool banderaO(const QJsonObject &o, const QString &key, bool fallback);
// true or false; none when null or absent.
std::optional<bool> banderaONada(const QJsonObject &o, const QString &key);
// A JSON object, or none for any other value (never fails).
std::optional<QJsonObject> objetoONada(const QJsonValue &v);
// A JSON object; an empty one when null or absent.
QJsonObject objetoOVacio(const QJsonObject &o, const QString &key);

} // namespace reglas_lectura
