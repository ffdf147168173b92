/*
 * Gathers the controllers the service sheet works with and reads lists from them. The services
 * controller is fetched unconditionally, while a register that is not provided becomes a null
 * pointer. The list methods answer a null register with an empty list, so their callers need no
 * check of their own.
 */
#include "features/modules/servicios/ui/servicio_sheet_deps.h"

#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"

namespace {

template<typename T>
T *providedOrNull(ModulesProviders &providers)
{
    // isProvided is asked first, so get runs only for a register that is there.
    return providers.isProvided<T>() ? &providers.get<T>() : nullptr;
}

// A register's active records, none without the register.
template<typename Controller>
auto activosDe(const Controller *controller) -> decltype(controller->activeItems())
{
    // decltype does not evaluate its operand, so naming the list type this way does not
    // dereference a null controller.
    return controller ? controller->activeItems() : decltype(controller->activeItems())();
}

} // namespace

ServicioSheetDeps servicioSheetDepsOf(ModulesProviders &providers)
{
    // The values must follow the member order of ServicioSheetDeps; guias keeps its empty default
    // until the opener fills it.
    return {providers.get<ServiciosController>(),
            providedOrNull<ClientesController>(providers),
            providedOrNull<ConductoresController>(providers),
            providedOrNull<VehiculosController>(providers),
            providedOrNull<FletesController>(providers),
            providedOrNull<EjecutorasController>(providers)};
}

QList<Cliente> ServicioSheetDeps::clientesActivos() const
{
    return activosDe(clientes);
}

QList<Conductor> ServicioSheetDeps::conductoresActivos() const
{
    return activosDe(conductores);
}

QList<Vehiculo> ServicioSheetDeps::vehiculosActivos() const
{
    return activosDe(vehiculos);
}

QList<Flete> ServicioSheetDeps::fletesActivos() const
{
    return activosDe(fletes);
}

QList<Ejecutora> ServicioSheetDeps::ejecutorasActivas() const
{
    return activosDe(ejecutoras);
}

QList<Cliente> ServicioSheetDeps::clientesCargados() const
{
    return clientes ? clientes->items() : QList<Cliente>();
}
