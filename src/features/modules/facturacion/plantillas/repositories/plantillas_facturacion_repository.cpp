/*
 * Hands the billing-template calls on to the API client and puts withTimeout around them with
 * m_limites.facturacion as the limit. None of these methods is a coroutine: they return the task
 * that withTimeout gives, so the answer or the failure reaches whoever awaits it.
 * FacturacionApi::textoDemora() supplies the time-out text.
 */
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<ModeloFacturacion>> PlantillasFacturacionRepository::obtenerModelosFacturacion()
{
    // One value serves twice, as the client call's own limit and as the deadline around it, so the
    // two can't drift apart.
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.obtenerModelosFacturacion(limite); }, limite, FacturacionApi::textoDemora());
}

// Nothing here repeats the send. A time-out doesn't tell whether the template was stored, which is
// why crearModeloUnaVez compares the lists before and after.
QCoro::Task<ModeloFacturacion> PlantillasFacturacionRepository::crearModeloFacturacion(OrderedJsonObject body)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.crearModeloFacturacion(body, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<ModeloFacturacion> PlantillasFacturacionRepository::actualizarModeloFacturacion(qint64 id, OrderedJsonObject body)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.actualizarModeloFacturacion(id, body, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<void> PlantillasFacturacionRepository::eliminarModeloFacturacion(qint64 id)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.eliminarModeloFacturacion(id, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<PlantillaContextoEjemplo> PlantillasFacturacionRepository::obtenerContextoPlantilla(qint64 idCliente)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.obtenerContextoPlantilla(idCliente, limite); }, limite,
                       FacturacionApi::textoDemora());
}
