#pragma once

#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/ui/servicio_sheet_deps.h"
#include "features/modules/servicios/ui/servicios_screen.h"

#include <qcoro/qcorotask.h>

#include <optional>

class ModulesProviders;
class QWidget;

// The services screen's opener: the service sheet in a tall bottom sheet over
// the window of `context` (0.97 of its height in the phone layout, 0.72
// otherwise). Returns at once to the event loop; completes when the sheet
// closes, with its outcome or none when it was closed without one. `guias`
// are the billing module's carrier-guide pieces the sheet shows.
QCoro::Task<std::optional<ServicioSheetOutcome>> openServicioSheet(QWidget *context, ModulesProviders &providers,
                                                                   std::optional<Servicio> servicio,
                                                                   ServicioSheetGuias guias = {});
