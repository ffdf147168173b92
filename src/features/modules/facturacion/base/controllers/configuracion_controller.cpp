#include "features/modules/facturacion/base/controllers/configuracion_controller.h"
