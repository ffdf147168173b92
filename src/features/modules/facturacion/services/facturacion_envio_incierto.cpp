/*
 * Answers the billing layer's uncertain-send question through the shared envioIncierto check.
 */
#include "features/modules/facturacion/services/facturacion_envio_incierto.h"

#include "core/api/envio_incierto.h"

bool facturacionEnvioIncierto(const std::exception_ptr &error)
{
    return envioIncierto(error);
}
