#pragma once

#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/models/servicio.h"

#include <QJsonObject>

#include <optional>

class ServicioForm;

// The carrier-guide data of the service the service sheet holds, as the
// issuing sheet and the shipper's-guide substitution read it. Pure: it takes the
// form state's values, the service as last read and the held extraction.
namespace servicio_grt_datos {

// Fills the gaps of `destino` from `fuente`, in the source's order: a source
// value that is null or blank text is skipped; a target value that is not
// null and either not text or non-blank text stays; otherwise the source's
// value goes in unchanged (not trimmed). A weight and its unit move as a
// pair: a weight that goes in takes the source's unit (none: kilograms), and
// a unit never goes in without its weight.
void mergeGrtDatosNoVacios(GuiaDatosPlanos &destino, const QJsonObject &fuente);

// The data of the service: what the trip as last read says (`servicio`), else
// the form's own fields with nothing blank; then the gaps filled from the held
// shipper's-guide extraction, else from the trip's shipper's-guide evidence;
// the consignee under its two keys last.
GuiaDatosPlanos datosGrtDesdeServicioActual(const ServicioForm &form, const std::optional<Servicio> &servicio,
                                            const std::optional<GuiaExtracted> &remitenteExtraido);

} // namespace servicio_grt_datos
