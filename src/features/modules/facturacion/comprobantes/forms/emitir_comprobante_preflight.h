#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One reason the e-invoicing service would refuse a voucher body.
struct PreflightHallazgo
{
    QString severity = QStringLiteral("error");
    // "A" client, "B" series, "C" items, "D" instalments, "E" detraction,
    // "F" perception, advances, payments, legends, observation, establishment.
    QString hypothesisId;
    // Path into the body: "serie", "cliente.tipo_doc", "items[0].unidad".
    QString field;
    QString message;
    friend bool operator==(const PreflightHallazgo &, const PreflightHallazgo &) = default;
};

// The voucher body checked as the upstream service would check it, just
// before it is sent, so the user reads a precise message instead of a late
// refusal. Pure: reads only the body and the type.
class EmitirComprobantePreflight
{
public:
    // Units SUNAT takes on an item line, compared exactly.
    static const QStringList &unidadesSunat();
    // Findings in the order of the checks; a factura is the factura type,
    // anything else is checked as a boleta.
    static QList<PreflightHallazgo> analyze(const QJsonObject &body, FactDocumentType tipo);
};
