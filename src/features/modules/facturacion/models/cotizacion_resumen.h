#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One row of the quotes list, read from a normalised quote row
// (extractLaravelCotizacionData).
struct CotizacionResumen
{
    qint64 id = 0;
    QString serie;
    QString numero;
    QString numeroCompleto;
    QString fechaEmision;
    QString fechaVencimiento;
    std::optional<int> diasValidez;
    QString estado;
    QString clienteNumDoc;
    QString clienteRazonSocial;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString pdfUrl;
    std::optional<qint64> comprobanteId;
    QString comprobanteNumero;
    bool puedeEnviarse = false;
    bool puedeAceptarse = false;
    bool puedeRechazarse = false;
    bool puedeConvertirse = false;

    static CotizacionResumen fromJson(const QJsonObject &row);

    friend bool operator==(const CotizacionResumen &, const CotizacionResumen &) = default;
};

// The upstream quotation service's own verdict: "success" the JSON true, or
// "estado" the text "exito".
bool laravelCotizacionSucceeded(const QJsonObject &answer);
// The same test, applied to the relay envelope's "data".
bool cotizacionProxyEnvelopeSucceeded(const QJsonObject &answer);

// The quote of an upstream answer, normalised for the screens; an empty map
// when the answer holds none.
QJsonObject extractLaravelCotizacionData(const QJsonObject &answer);

// The quotes of a relay envelope; none unless the relay worked ("ok" true)
// and carried an answer object.
QList<CotizacionResumen> parseCotizacionesListFromProxyEnvelope(const QJsonObject &envelope);

// The quote form's body as the upstream quotation API takes it: the client
// ("tipo_doc" "6" when blank) and the lines that have a description (IGV
// affectation "10" when blank), amounts written from their decimals.
OrderedJsonObject mapCotizacionBodyToQuotationApi(const QJsonObject &form);
