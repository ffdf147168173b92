#pragma once

#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_editor_screen.h"

// Registers the billing templates as the operations screen's first tab.
void registrarModelosFacturacionTab(ModeloFacturacionDeps deps);
