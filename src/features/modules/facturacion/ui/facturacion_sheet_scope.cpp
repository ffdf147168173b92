/*
 * Collects the controllers, repositories and APIs a billing sheet works with into one bag, and
 * ties the sheet's life to the registry they came from. captureFacturacionSheetScope runs first
 * and stores, beside the collaborators, a pointer to the ModulesProviders that supplied them.
 * closeFacturacionSheetWithScope later watches that pointer and closes the sheet when the registry
 * is destroyed, so a sheet does not stay open over collaborators that have gone.
 */
#include "features/modules/facturacion/ui/facturacion_sheet_scope.h"

#include "features/lookups/ubigeos_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/controllers/configuracion_controller.h"
#include "features/modules/facturacion/controllers/emitidos_controller.h"
#include "features/modules/facturacion/controllers/facturacion_controller.h"
#include "features/modules/facturacion/controllers/guias_controller.h"
#include "features/modules/facturacion/controllers/operaciones_controller.h"
#include "features/modules/facturacion/repositories/emitidos_repository.h"
#include "features/modules/facturacion/repositories/facturacion_repository.h"
#include "features/modules/facturacion/repositories/operaciones_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

#include <QWidget>

// C++20 wants designated initializers in declaration order, and they are evaluated from top to
// bottom. A new collaborator therefore goes at the same position here as in the struct, and moving
// a member also moves the moment its object is first made.
FacturacionSheetScopeBag captureFacturacionSheetScope(ModulesProviders &p, ShellVariantNotifier &shellVariant)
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

// Meant to be called once for a sheet, since each call with a living registry adds another
// connection. The sheet is the connection's context object, so the link ends by itself if the
// sheet is destroyed before the registry.
void closeFacturacionSheetWithScope(QWidget *sheet, const FacturacionSheetScopeBag &bag)
{
    // A null sheet is accepted and there is nothing to tie.
    if (!sheet)
        return;
    // With no registry left, no destroyed signal can arrive to close the sheet later, so it is
    // closed at once.
    if (!bag.providers) {
        sheet->close();
        return;
    }
    // Hidden within the providers' own destruction: no paint or event of the
    // sheet comes after its collaborators are gone.
    QObject::connect(bag.providers.data(), &QObject::destroyed, sheet, [s = QPointer<QWidget>(sheet)] {
        // The guarded pointer turns null once the sheet is deleted, so close() is called only on a
        // living widget.
        if (s)
            s->close();
    });
}
