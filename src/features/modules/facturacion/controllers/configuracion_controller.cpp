#include "features/modules/facturacion/controllers/configuracion_controller.h"
