#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"

#include "core/async/async.h"

namespace {

QString textoDemoraConfiguracion()
{
    return QStringLiteral("La operación de facturación se demoró demasiado (timeout).");
}

} // namespace

QCoro::Task<QList<ModeloFacturacion>> PlantillasFacturacionRepository::obtenerModelosFacturacion()
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.obtenerModelosFacturacion(limite); }, limite, textoDemoraConfiguracion());
}

QCoro::Task<ModeloFacturacion> PlantillasFacturacionRepository::crearModeloFacturacion(OrderedJsonObject body)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.crearModeloFacturacion(body, limite); }, limite,
                       textoDemoraConfiguracion());
}

QCoro::Task<ModeloFacturacion> PlantillasFacturacionRepository::actualizarModeloFacturacion(qint64 id, OrderedJsonObject body)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.actualizarModeloFacturacion(id, body, limite); }, limite,
                       textoDemoraConfiguracion());
}

QCoro::Task<void> PlantillasFacturacionRepository::eliminarModeloFacturacion(qint64 id)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.eliminarModeloFacturacion(id, limite); }, limite,
                       textoDemoraConfiguracion());
}

QCoro::Task<PlantillaContextoEjemplo> PlantillasFacturacionRepository::obtenerContextoPlantilla(qint64 idCliente)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.obtenerContextoPlantilla(idCliente, limite); }, limite,
                       textoDemoraConfiguracion());
}
