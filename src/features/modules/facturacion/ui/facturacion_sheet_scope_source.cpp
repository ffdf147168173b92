/*
 * Supplies the billing sheets' bag through an interface, so code that opens a sheet can ask for a
 * FacturacionSheetScopeSource without including the headers of all the collaborators.
 * provideFacturacionSheetScope registers a factory for that interface, and the source it makes
 * answers capturar by looking up each collaborator in the registry it is handed. Registration has
 * to come before the first request for the interface. The bag also carries the registry's address,
 * which lets a sheet follow the registry's lifetime.
 */
#include "features/modules/facturacion/ui/facturacion_sheet_scope_source.h"

#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"

#include "features/lookups/ubigeos_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/base/controllers/configuracion_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"


namespace {

// Holds no state: the registry and the shell variant arrive with each call, so one instance can
// serve repeated captures. It sits in the unnamed namespace because callers reach it only through
// the interface.
class ScopeSource final : public FacturacionSheetScopeSource
{
public:
    FacturacionSheetScopeBag capturar(ModulesProviders &p, ShellVariantNotifier &shellVariant) override;
};

// Since a lookup makes its object on first use, a capture may construct several collaborators that
// nobody had asked for yet, while a later capture from the same registry finds them ready. A new
// member of the bag needs a line here at its declared position, or it is left at its default
// value; a reference member left out does not compile.
FacturacionSheetScopeBag ScopeSource::capturar(ModulesProviders &p, ShellVariantNotifier &shellVariant)
{
    // Designated order: each lookup makes its object on first use, in the
    // order the members are declared.
    return FacturacionSheetScopeBag{
        .shellVariant = shellVariant,
        .clientesController = p.get<ClientesController>(),
        .clientesRepository = p.get<ClientesRepository>(),
        .configuracionController = p.get<ConfiguracionController>(),
        .facturacionController = p.get<FacturacionController>(),
        .guiasController = p.get<GuiasController>(),
        .operacionesController = p.get<OperacionesController>(),
        .emitidosController = p.get<EmitidosController>(),
        .facturacionRepository = p.get<FacturacionRepository>(),
        .plantillasRepository = p.get<PlantillasFacturacionRepository>(),
        .cotizacionesRepository = p.get<CotizacionesFacturacionRepository>(),
        .empresaRepository = p.get<EmpresaRepository>(),
        .serviciosRepository = p.get<ServiciosRepository>(),
        .emitidosRepository = p.get<EmitidosRepository>(),
        .operacionesRepository = p.get<OperacionesRepository>(),
        .ubigeosApi = p.get<UbigeosApi>(),
        .ejecutorasController = p.get<EjecutorasController>(),
        .vehiculosController = p.get<VehiculosController>(),
        .conductoresController = p.get<ConductoresController>(),
        .conductoresRepository = p.get<ConductoresRepository>(),
        .comprobantesApi = p.get<ComprobantesApi>(),
        .vehiculosRepository = p.get<VehiculosRepository>(),
        .serviciosController = p.get<ServiciosController>(),
        .providers = &p,
    };
}

} // namespace

// Only records the factory; no collaborator is looked up here, so this can run before the
// controllers and repositories are registered, as long as they are there by the time capturar is
// called.
void provideFacturacionSheetScope(ModulesProviders &providers)
{
    // The spelled-out return type makes the lambda return a pointer to the interface; without it
    // the deduced type would be a pointer to ScopeSource. The factory ignores its registry
    // argument because capturar receives one itself.
    providers.provide<FacturacionSheetScopeSource>(
        [](ModulesProviders &) -> std::unique_ptr<FacturacionSheetScopeSource> { return std::make_unique<ScopeSource>(); });
}
