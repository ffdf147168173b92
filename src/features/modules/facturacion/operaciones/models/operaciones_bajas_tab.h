#pragma once

#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One voucher of the voids tab with its verdict and notice.
struct OperacionesBajaComprobante
{
    SunatDocumento documento;
    bool elegible = false;
    std::optional<OperacionesBajaCanal> canal;
    std::optional<QString> motivoNoElegible;
    std::optional<AvisoBajaOperativo> aviso;

    // The rows of the tab, in the documents' order: the notices of all
    // documents at once, each verdict at the one time given.
    static QList<OperacionesBajaComprobante> desdeDocumentos(const QList<SunatDocumento> &documentos,
                                                             const QDateTime &ahora);

    friend bool operator==(const OperacionesBajaComprobante &, const OperacionesBajaComprobante &) = default;
};

enum class OperacionAnulacionTipo { ra, rcAnulacion };

// One entry of the voids list: a voiding communication or a voiding summary.
struct OperacionAnulacionItem
{
    OperacionAnulacionTipo tipo = OperacionAnulacionTipo::ra;
    std::optional<OperacionBaja> baja;
    std::optional<OperacionResumen> resumen;

    static OperacionAnulacionItem ra(const OperacionBaja &baja);
    static OperacionAnulacionItem rc(const OperacionResumen &resumen);

    // The communications, then the summaries, newest date text first.
    static QList<OperacionAnulacionItem> combinar(const QList<OperacionBaja> &bajas,
                                                  const QList<OperacionResumen> &resumenes);

    QString tituloListado() const;
    QString tipoListadoLabel() const;

    friend bool operator==(const OperacionAnulacionItem &, const OperacionAnulacionItem &) = default;
};

// The key of a record of either list of the voids tab: unique per kind and
// id, so an RA and an RC (or a factura and a boleta) of one id never share a row.
qint64 operacionesBajasClaveFila(const OperacionAnulacionItem &item);
qint64 operacionesBajasClaveFila(const OperacionesBajaComprobante &fila);

// When a refresh of the voids tab runs and whether it shows itself. A
// refresh is visible (progress, then on failure the error with the lists
// emptied) unless it is silent and the tab already shows content; a silent
// one that fails keeps the old lists and shows nothing.
namespace operaciones_bajas_refresco {

bool esVisible(bool silent, bool yaMostrado);

// The requests and summaries: a running visible load, or a loaded tab
// without force while its vouchers are not loading, skip the call.
bool omitirBajas(bool loadingBajas, bool bajasLoaded, bool force, bool loadingComprobantes);

// The period vouchers: a running load, or rows already shown without an
// error and without force, skip the call.
bool omitirComprobantes(bool loadingComprobantes, bool force, bool hayComprobantes, bool hayError);

} // namespace operaciones_bajas_refresco
