#pragma once

#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"

#include <QString>

struct Servicio;

// A trip still waiting for its carrier's guide, with the flat guide data the
// carrier-guide form starts from and the case that data gives.
struct GrtPendienteItem
{
    QString idServicio;
    // The trip's code, else "SRV-<id>".
    QString codigo;
    GuiaDatosPlanos datos;
    GrtCasoEvaluacion evaluacion;

    friend bool operator==(const GrtPendienteItem &, const GrtPendienteItem &) = default;
};

// What the trip knows and what its shipper's guide says (extracted, then as
// the user corrected it). The trip wins but for the shipper, the goods'
// description and the weight unit. A weight always travels with its own
// unit: the trip's `_kg` weights as "KGM", the ticket's weight in the
// ticket's unit as "TNE" or "KGM", a shipper's-guide weight with that
// guide's unit. No key holds null.
GrtPendienteItem grtPendienteFromServicio(const Servicio &servicio);
