#pragma once

#include <QJsonObject>
#include <QList>
#include <QVariantMap>

// The answer of one reconciliation upload, or the running total of several.
// The entries are only counted, never shown.
struct DetraccionConciliarResultado
{
    qint64 parsed = 0;
    QList<QVariantMap> matched;
    QList<QVariantMap> alreadyPaid;
    QList<QVariantMap> ambiguous;
    QList<QVariantMap> notFound;
    QList<QVariantMap> errors;

    // Throws DecodeException when "parsed" is neither a number nor absent.
    static DetraccionConciliarResultado fromJson(const QJsonObject &json);
    // This result's entries followed by the other's; parsed summed.
    DetraccionConciliarResultado fusionar(const DetraccionConciliarResultado &otro) const;
};
