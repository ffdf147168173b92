#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QString>

// One line of an issued document.
struct DocumentoItem
{
    QString codigo;
    QString descripcion;
    QString unidad = QStringLiteral("NIU");
    Decimal cantidad;
    Decimal precioUnitario; // with tax
    Decimal valorUnitario;  // without tax
    Decimal total;
    Decimal descuento;
    QString tipAfeIgv = QStringLiteral("10");
    Decimal isc;
    Decimal icbper;

    static DocumentoItem fromJson(const QJsonObject &json);
    // Keys in the service's order; discount, ISC and ICBPER only when not 0,
    // the total never.
    OrderedJsonObject toJson() const;
    friend bool operator==(const DocumentoItem &, const DocumentoItem &) = default;
};
