#pragma once

#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "core/formatting/decimal.h"

#include <QString>

#include <optional>

// What the user chose for a service's invoice: sent the same to prepare it
// and to issue it, so the invoice issued is the one reviewed.
struct FacturaServicioParametros
{
    std::optional<QString> tipoMineral;
    std::optional<qint64> idModelo;
    std::optional<Decimal> adelanto;
    std::optional<int> numeroCuotas;
    std::optional<Decimal> cuota1Monto;
    std::optional<QString> cuota1Fecha;
    std::optional<QString> cuota2Fecha;

    // The given values in the service's order; blank texts are left out and
    // the others trimmed. Amounts as query texts (textoMontoConsulta).
    url_rules::QueryItems toQuery() const;
    // The same keys as a body; amounts and counts as JSON numbers.
    OrderedJsonObject toBody() const;

    friend bool operator==(const FacturaServicioParametros &, const FacturaServicioParametros &) = default;
};

// An amount in a query: the shortest text that reads back as it, a whole
// amount keeping ".0" ("150.0", "150.5", "0.0125").
QString textoMontoConsulta(Decimal monto);

// A voucher named by hand to link to a service.
struct DocumentoSireVinculo
{
    // The tax period, YYYYMM.
    QString periodo;
    QString tipoComprobante;
    QString serie;
    QString numero;

    // "periodo", "tipo_comprobante", "serie", "numero", in that order.
    OrderedJsonObject toBody() const;
};
