#pragma once

#include "features/modules/servicios/ui/servicio_sheet_deps.h"

class ModulesProviders;
class ShellVariantNotifier;

// The carrier-guide pieces the service sheet shows, over the login's objects:
// the trip's carrier-guide data and the case's rules on them, the issuing
// sheet on a trip's data, the shipper's-guide substitution panel and the
// guides' notice. `shellVariant` (the shell's, none: one of its own)
// outlives the sheets it opens.
ServicioSheetGuias guiasParaServicioSheet(ModulesProviders &providers, ShellVariantNotifier *shellVariant);
