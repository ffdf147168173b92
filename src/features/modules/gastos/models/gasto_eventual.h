#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One eventual (one-off) expense as the service lists it. Texts are kept as
// received; only `estado` is normalised.
struct GastoEventual
{
    qint64 idGasto = 0;
    QString fechaGasto;
    QString descripcion;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    std::optional<qint64> idEconomico;
    std::optional<qint64> idEjecutora;
    QString estado = QStringLiteral("borrador");
    QString economicoDetalle;
    QString ejecutoraNombre;
    QString ejecutoraResponsableNombre;

    // Throws DecodeException when `id_gasto` is present and no integer.
    static GastoEventual fromJson(const QJsonObject &json);
    // Null, empty, blanks or "null" in any case are "borrador"; otherwise the
    // value trimmed, its letter case kept.
    static QString estadoDesdeJson(const QJsonValue &value);

    // `estado` trimmed and lower-cased: what every screen compares.
    QString estadoClave() const { return estado.trimmed().toLower(); }
    // Any state but a draft is read-only.
    bool soloLectura() const;
    // "—" without a unit name; the name and " · " and the responsible when one is named.
    QString etiquetaEjecutora() const;
    qint64 recordId() const { return idGasto; }

    bool operator==(const GastoEventual &) const = default;
};
