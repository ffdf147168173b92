#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class EmpresaRepository;

// The company's voucher series of one type as the issuing sheets offer them.
struct SeriesComprobanteRegistro
{
    // Last used correlative by series.
    QHash<QString, qint64> correlativos;
    // Next full number by series ("F001-00000124").
    QHash<QString, QString> numeros;
    // In the order first seen.
    QStringList series;

    friend bool operator==(const SeriesComprobanteRegistro &, const SeriesComprobanteRegistro &) = default;
};

// How the branches' series fields are gathered when the series service gives
// none: the direct wizard takes the first branch that has some, as written;
// the notes gather every branch's, upper-cased, without repeats.
enum class SeriesDeSucursales { primeraConSeries, todasEnMayusculas };

namespace facturacion_series {

// The answer of the company's series service ("items" of serie, correlativo,
// siguiente_numero); only 4-character series count.
SeriesComprobanteRegistro leerRespuestaSeries(const QJsonObject &respuesta);

// "f001-124" → "F001-00000124"; a text without "-" or with no whole number
// after it comes back trimmed.
QString formatearNumeroComprobante(const QString &numero);

// The series of `campo` ("series_factura", "series_nota_credito", …) in the
// branches answer, read with the company's branch readers.
QStringList seriesDesdeSucursales(const QJsonObject &respuestaSucursales, const QString &campo,
                                  SeriesDeSucursales modo);

// The read-only next-number text: "…" while loading, "—" without a series or
// anything known of it.
QString previewNumeroComprobante(bool cargando, const QString &serie, const SeriesComprobanteRegistro &registro);

// The series to preselect for a document issued against `origen`: the first
// whose first letter is the source's (F for facturas, B for boletas), else the
// first; none for an empty list.
std::optional<QString> seriePreseleccionada(const QStringList &series, const QString &serieOrigen,
                                            std::optional<FactDocumentType> tipoOrigen);

struct CargaSeries
{
    // The type word of the series service ("factura", "nota_credito", …).
    QString tipo;
    // The branch field read when the service gives no series.
    QString campoSucursal;
    SeriesDeSucursales modo = SeriesDeSucursales::primeraConSeries;
    // The series offered when nothing else gives one (the wizard's "F001").
    std::optional<QString> serieDefault;
};

// The forced series look-up, then once more asking the service to ensure its
// default series, then the branches. Never fails: a failed request counts as
// no series (a cancellation still stops it).
QCoro::Task<SeriesComprobanteRegistro> cargarSeries(EmpresaRepository &empresa, CargaSeries carga);

} // namespace facturacion_series
