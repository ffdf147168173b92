/*
 * Puts the billing template screen in slot 0 of the operations tab factory, through a builder that
 * holds its own copy of `deps`.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_modelos_tab.h"

#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/ui/plantillas/modelos_facturacion_screen.h"

void registrarModelosFacturacionTab(ModeloFacturacionDeps deps)
{
    OperacionesTabFactory::setBuilder(0, [deps](OperacionesController &, QWidget *parent) -> QWidget * {
        return ModelosScreen::build(deps, parent);
    });
}
