/*
 * Fetches the example context of a template for one customer, using m_limites.facturacion both
 * inside the call and around it, with a fixed Spanish text for the time-out.
 */
#include "features/modules/facturacion/repositories/facturacion_repository.h"

#include "core/async/async.h"

QCoro::Task<PlantillaContextoEjemplo> FacturacionRepository::obtenerContextoPlantilla(qint64 idCliente)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_plantillas.obtenerContextoPlantilla(idCliente, limite); }, limite,
                       QStringLiteral("La operación de facturación se demoró demasiado (timeout)."));
}
