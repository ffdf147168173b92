/*
 * Tells one ModulesProviders how to construct the API clients, repositories, controllers, caches
 * and shared stores of a login. Each provide call pairs a type with a factory lambda, and a
 * factory fetches what it depends on with p.get, so the dependency graph stands in the lambda
 * bodies and not in the order of the rows. Most controllers add a second lambda that begins their
 * first load, usually detached under a bracketed tag. ModulesProvidersScope calls this function
 * before it starts reading the stored tokens, so the token and organisation id may be read inside
 * a factory but not in the function body itself.
 */
#include "app/shell/modules_providers_registry.h"

#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/cotizaciones/api/cotizaciones_facturacion_api.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/plantillas/api/plantillas_facturacion_api.h"
#include "features/modules/facturacion/base/controllers/configuracion_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/cotizaciones/controllers/cotizacion_conversiones.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/ui/facturacion_sheet_scope_source.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/documentos_servicios/controllers/documentos_servicios_controller.h"
#include "features/modules/documentos_servicios/repositories/documentos_servicios_repository.h"
#include "features/modules/documentos_servicios/ui/documentos_servicios_raster.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/ui/cobros_vouchers.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/domain/rentabilidad_periodo_loader.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"

#include "features/modules/notificaciones/api/notificaciones_api.h"
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"

#include <memory>

// One block per module. A row says how its object is made from the objects
// it looks up and, for controllers, the first load that starts right after
// creation while an access token is stored.
void registerModuleProviders(ModulesProviders &p)
{
    // Shared finance: the month choice of every module and the treasury counter.
    p.provide<FinanzasPeriodoStore>([](ModulesProviders &) { return std::make_unique<FinanzasPeriodoStore>(); });
    // Of the factories below only PagosController's takes this object, while the period store goes
    // to the cobros, ingresos financieros, pagos and caja bancos controllers, which is how a month
    // chosen in one of them reaches the others.
    p.provide<FinanzasTesoreriaSync>([](ModulesProviders &) { return std::make_unique<FinanzasTesoreriaSync>(); });

    // Notifications: the client and the controller the home's cards use, one per login.
    p.provide<NotificacionesApi>([](ModulesProviders &p) {
        // The base URL belongs to the providers object, but getToken and getOrgId are static, as
        // the call through the class name shows. The p.getToken() of the other rows reaches the
        // same functions, so both spellings give the same credentials.
        return std::make_unique<NotificacionesApi>(p.baseUrl(), ModulesProviders::getToken(), ModulesProviders::getOrgId());
    });
    // There is no start lambda, so this row begins no request when the controller is created.
    p.provide<NotificacionesController>(
        [](ModulesProviders &p) { return std::make_unique<NotificacionesController>(p.get<NotificacionesApi>()); });

    // Customers.
    p.provide<ClientesRepository>([](ModulesProviders &p) {
        // The client is handed over as a unique_ptr, so the repository owns it and both end
        // together. ClientesApi has no row of its own; anything that needs customer data goes
        // through the repository. Clients that several objects share, such as the billing ones
        // further down, have separate rows instead and are passed on from p.get.
        return std::make_unique<ClientesRepository>(
            std::make_unique<ClientesApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    // The second lambda does not wait for the refresh, so whoever asked for the controller may get
    // it before the list has arrived and has to cope with a controller that is still loading. A
    // controller added without this lambda stays unloaded until something calls it.
    p.provide<ClientesController>(
        [](ModulesProviders &p) { return std::make_unique<ClientesController>(p.get<ClientesRepository>()); },
        [](ClientesController &c) { startDetached(c.refresh(), QStringLiteral("[ClientesController]")); });

    // Drivers.
    p.provide<ConductoresRepository>([](ModulesProviders &p) {
        // The p used here is the lambda's own parameter, which hides the function's. The capture
        // list is empty, so a stored factory keeps no reference to the registering call and can
        // run long after it has returned.
        return std::make_unique<ConductoresRepository>(
            std::make_unique<ConductoresApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    // Looking up the controller also brings the repository into being, but looking up the
    // repository alone starts no load, because the start lambda hangs on the controller's row.
    p.provide<ConductoresController>(
        [](ModulesProviders &p) { return std::make_unique<ConductoresController>(p.get<ConductoresRepository>()); },
        [](ConductoresController &c) { startDetached(c.refresh(), QStringLiteral("[ConductoresController]")); });

    // Vehicles.
    p.provide<VehiculosRepository>([](ModulesProviders &p) {
        return std::make_unique<VehiculosRepository>(
            std::make_unique<VehiculosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<VehiculosController>(
        [](ModulesProviders &p) { return std::make_unique<VehiculosController>(p.get<VehiculosRepository>()); },
        [](VehiculosController &c) { startDetached(c.refresh(), QStringLiteral("[VehiculosController]")); });
    // Suppliers, with their bank accounts.
    p.provide<ProveedoresRepository>([](ModulesProviders &p) {
        return std::make_unique<ProveedoresRepository>(
            std::make_unique<ProveedoresApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<ProveedoresController>(
        [](ModulesProviders &p) { return std::make_unique<ProveedoresController>(p.get<ProveedoresRepository>()); },
        [](ProveedoresController &c) { startDetached(c.refresh(), QStringLiteral("[ProveedoresController]")); });

    // Freight rates.
    p.provide<FletesRepository>([](ModulesProviders &p) {
        return std::make_unique<FletesRepository>(std::make_unique<FletesApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<FletesController>(
        [](ModulesProviders &p) { return std::make_unique<FletesController>(p.get<FletesRepository>()); },
        [](FletesController &c) { startDetached(c.refresh(), QStringLiteral("[FletesController]")); });

    // Executing units.
    p.provide<EjecutorasRepository>([](ModulesProviders &p) {
        return std::make_unique<EjecutorasRepository>(
            std::make_unique<EjecutorasApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<EjecutorasController>(
        [](ModulesProviders &p) { return std::make_unique<EjecutorasController>(p.get<EjecutorasRepository>()); },
        [](EjecutorasController &c) { startDetached(c.refresh(), QStringLiteral("[EjecutorasController]")); });

    // Economic catalogue: the per-context lists live in the repository for the login.
    p.provide<EconomicosRepository>([](ModulesProviders &p) {
        // The cached lists sit in this object, so code that constructs its own repository instead
        // of looking this one up would fill and refresh a separate set.
        return std::make_unique<EconomicosRepository>(
            std::make_unique<EconomicosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<EconomicosController>(
        [](ModulesProviders &p) { return std::make_unique<EconomicosController>(p.get<EconomicosRepository>()); },
        [](EconomicosController &c) { startDetached(c.refresh(), QStringLiteral("[EconomicosController]")); });

    // The ubigeo catalogue, with its caches for the login.
    p.provide<UbigeosApi>(
        [](ModulesProviders &p) { return std::make_unique<UbigeosApi>(p.baseUrl(), p.getToken(), p.getOrgId()); });

    // Services: every page of the list, the cargo catalogue and the attachment files of the login.
    p.provide<ServiciosRepository>([](ModulesProviders &p) {
        return std::make_unique<ServiciosRepository>(
            std::make_unique<ServiciosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<ServiciosController>(
        [](ModulesProviders &p) { return std::make_unique<ServiciosController>(p.get<ServiciosRepository>()); },
        [](ServiciosController &c) { startDetached(c.refresh(), QStringLiteral("[ServiciosController]")); });

    // The company: one repository every module shares; its branch and series answers live as long as the login.
    p.provide<EmpresaRepository>([](ModulesProviders &p) {
        // The cobros, ingresos financieros, pagos and caja bancos controllers all take this
        // repository. It has no start lambda, so its first request comes from whichever of its
        // users asks first.
        return std::make_unique<EmpresaRepository>(
            std::make_unique<EmpresaApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });

    // Electronic billing: one client per area of the billing service for the login.
    p.provide<ComprobantesFacturacionApi>([](ModulesProviders &p) {
        // Four objects below work through this client: the issued documents repository, its resend
        // service, the operations repository and the invoicing repository. It needs a row of its
        // own because none of them could own it alone.
        return std::make_unique<ComprobantesFacturacionApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    p.provide<GuiasFacturacionApi>([](ModulesProviders &p) {
        // Shared by OperacionesRepository and GuiasController.
        return std::make_unique<GuiasFacturacionApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    p.provide<OperacionesFacturacionApi>([](ModulesProviders &p) {
        // Shared by OperacionesRepository and the resend service inside EmitidosRepository.
        return std::make_unique<OperacionesFacturacionApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    p.provide<PlantillasFacturacionApi>([](ModulesProviders &p) {
        // Among the rows here this client and the quotes client below each have a single taker,
        // the repository of the same area.
        return std::make_unique<PlantillasFacturacionApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    p.provide<CotizacionesFacturacionApi>([](ModulesProviders &p) {
        return std::make_unique<CotizacionesFacturacionApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    // Accounting: the one SIRE and tax client of the login.
    p.provide<ContabilidadRepository>([](ModulesProviders &p) {
        // No factory in this function takes this repository and no load is started for it; it is
        // there for code that looks it up directly.
        return std::make_unique<ContabilidadRepository>(
            std::make_unique<ContabilidadApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    // Purchase vouchers: the uploads billing sheets attach to a service's voucher.
    p.provide<ComprobantesApi>(
        [](ModulesProviders &p) { return std::make_unique<ComprobantesApi>(p.baseUrl(), p.getToken(), p.getOrgId()); });
    // Issued documents (with their own resend service) and billing operations.
    p.provide<EmitidosRepository>([](ModulesProviders &p) {
        // The resend service is owned by the repository and has no row, yet it works through the
        // same documents client as the repository itself. C++ leaves the evaluation order of the
        // two arguments open, so either client may be created first and neither factory may count
        // on the other having run.
        return std::make_unique<EmitidosRepository>(
            p.get<ComprobantesFacturacionApi>(),
            std::make_unique<ReenvioService>(p.get<OperacionesFacturacionApi>(), p.get<ComprobantesFacturacionApi>()));
    });
    p.provide<OperacionesRepository>([](ModulesProviders &p) {
        // Joins three billing clients without owning any of them. They have to outlive this
        // repository if it keeps them, so they are taken from the providers and not made here.
        return std::make_unique<OperacionesRepository>(p.get<OperacionesFacturacionApi>(),
                                                       p.get<ComprobantesFacturacionApi>(), p.get<GuiasFacturacionApi>());
    });
    // Creating this controller starts nothing from here; the inbox of issued documents loads when
    // its user asks for it.
    p.provide<EmitidosController>(
        [](ModulesProviders &p) { return std::make_unique<EmitidosController>(p.get<EmitidosRepository>()); });
    // The one start lambda that calls its controller plainly instead of through startDetached. No
    // task is held or tagged here, so warmDashboard has to look after whatever it begins, failures
    // included.
    p.provide<OperacionesController>(
        [](ModulesProviders &p) { return std::make_unique<OperacionesController>(p.get<OperacionesRepository>()); },
        [](OperacionesController &c) { c.warmDashboard(); });
    // Made after the billing repository, of which it keeps nothing.
    p.provide<ConfiguracionController>([](ModulesProviders &p) {
        // The result is dropped because the call matters only for its effect: the repository
        // exists before the controller is constructed. Without it the order would depend on which
        // of the two is looked up first. The repository's row comes after this one, which works
        // because the lookup happens when the factory runs and not at registration.
        p.get<FacturacionRepository>();
        return std::make_unique<ConfiguracionController>();
    });
    // Invoicing: the inboxes (held for the sales-book listener) and the guides with their polling.
    p.provide<FacturacionRepository>([](ModulesProviders &p) {
        // FacturacionController takes this repository, and ConfiguracionController's factory
        // forces its creation, so it can exist before an invoicing screen is opened.
        return std::make_unique<FacturacionRepository>(p.get<ComprobantesFacturacionApi>());
    });
    p.provide<PlantillasFacturacionRepository>([](ModulesProviders &p) {
        return std::make_unique<PlantillasFacturacionRepository>(p.get<PlantillasFacturacionApi>());
    });
    p.provide<CotizacionesFacturacionRepository>([](ModulesProviders &p) {
        return std::make_unique<CotizacionesFacturacionRepository>(p.get<CotizacionesFacturacionApi>());
    });
    p.provide<FacturacionController>(
        [](ModulesProviders &p) { return std::make_unique<FacturacionController>(p.get<FacturacionRepository>()); });
    // The guides controller works directly on the API client, with no repository between them,
    // unlike its invoicing neighbours.
    p.provide<GuiasController>(
        [](ModulesProviders &p) { return std::make_unique<GuiasController>(p.get<GuiasFacturacionApi>()); });
    // Quote conversions run past their sheet: held per login, per quote id.
    p.provide<CotizacionConversiones>(
        [](ModulesProviders &p) { return std::make_unique<CotizacionConversiones>(p.get<CotizacionesFacturacionRepository>()); });
    // What a billing sheet works with, looked up once per sheet.
    provideFacturacionSheetScope(p);

    // Receivables: the repository every treasury module reads collections
    // through, and the state the collections screen and its sheet observe.
    p.provide<CobrosRepository>([](ModulesProviders &p) {
        // The collections, financial income and cash-and-banks controllers all read through this
        // one object. Give a new treasury module this repository too, not a client of its own, or
        // it will not share what the repository holds.
        return std::make_unique<CobrosRepository>(std::make_unique<CobrosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    p.provide<CobrosController>(
        [](ModulesProviders &p) {
            // The period store is the shared one, so the month belongs to no single controller; a
            // change made through another treasury module applies here as well.
            return std::make_unique<CobrosController>(p.get<CobrosRepository>(), p.get<EmpresaRepository>(),
                                                      p.get<FinanzasPeriodoStore>());
        },
        [](CobrosController &c) { startDetached(c.loadCuentas(), QStringLiteral("[CobrosController]")); });
    // The collections screen's group voucher thumbnails: one holder per login.
    p.provide<CobrosMiniaturasVoucher>([](ModulesProviders &) { return std::make_unique<CobrosMiniaturasVoucher>(); });
    // Administrative and financial income: collections of origin "financiero".
    p.provide<IngresosFinancierosController>(
        [](ModulesProviders &p) {
            // Takes the same three objects as CobrosController but is a separate controller with
            // its own state, so each of the two starts its own loadCuentas when it is created.
            return std::make_unique<IngresosFinancierosController>(p.get<CobrosRepository>(), p.get<EmpresaRepository>(),
                                                                   p.get<FinanzasPeriodoStore>());
        },
        [](IngresosFinancierosController &c) { startDetached(c.loadCuentas(), QStringLiteral("[IngresosFinancierosController]")); });

    // Payables: the repository the treasury modules call, the controller the
    // screen and the payment sheet observe, and the cash-and-banks repository
    // whose balance the payment sheet shows.
    p.provide<PagosRepository>([](ModulesProviders &p) {
        return std::make_unique<PagosRepository>(std::make_unique<PagosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    // Stands on the same PagosRepository as PagosController, so expense vouchers and payments go
    // through one client.
    p.provide<ComprobantesGastosPagosFuente>(
        [](ModulesProviders &p) { return std::make_unique<ComprobantesGastosPagosFuente>(p.get<PagosRepository>()); });
    p.provide<PagosController>(
        [](ModulesProviders &p) {
            // The only controller here that also receives the treasury counter, next to the
            // repositories and the shared month.
            return std::make_unique<PagosController>(p.get<PagosRepository>(), p.get<EmpresaRepository>(),
                                                     p.get<FinanzasPeriodoStore>(), p.get<FinanzasTesoreriaSync>());
        },
        [](PagosController &c) { startDetached(c.loadCuentas(), QStringLiteral("[PagosController]")); });
    p.provide<CajaBancosRepository>([](ModulesProviders &p) {
        return std::make_unique<CajaBancosRepository>(
            std::make_unique<CajaBancosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    // Cash and banks: the chosen account's movements and balances.
    p.provide<CajaBancosController>(
        [](ModulesProviders &p) {
            // Creating this controller brings the collections and payments repositories into being
            // even if their screens were never opened. It does not create CobrosController or
            // PagosController, whose start lambdas would begin loads, and it should stay that way:
            // look up repositories here, not sibling controllers.
            return std::make_unique<CajaBancosController>(p.get<EmpresaRepository>(), p.get<CobrosRepository>(),
                                                          p.get<PagosRepository>(), p.get<CajaBancosRepository>(),
                                                          p.get<FinanzasPeriodoStore>());
        },
        [](CajaBancosController &c) { startDetached(c.loadCuentas(), QStringLiteral("[CajaBancosController]")); });

    // Expenses: the eventual-expense client of the login.
    p.provide<GastosEventualesApi>([](ModulesProviders &p) {
        return std::make_unique<GastosEventualesApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    // Payroll and staff compensation.
    p.provide<PlanillasApi>(
        [](ModulesProviders &p) { return std::make_unique<PlanillasApi>(p.baseUrl(), p.getToken(), p.getOrgId()); });
    // The payroll client has its own row above, so the repository borrows it instead of owning it,
    // unlike most repositories in this function.
    p.provide<PlanillasRepository>(
        [](ModulesProviders &p) { return std::make_unique<PlanillasRepository>(p.get<PlanillasApi>()); });
    // The one start lambda that begins two tasks. Both carry the same tag, so the tag alone does
    // not tell which of the two listings a message concerns.
    p.provide<PlanillasController>(
        [](ModulesProviders &p) { return std::make_unique<PlanillasController>(p.get<PlanillasRepository>()); },
        [](PlanillasController &c) {
            // The period listing finds the worker listing running and returns at once.
            startDetached(c.loadTrabajadores(), QStringLiteral("[PlanillasController]"));
            startDetached(c.loadPeriodos(), QStringLiteral("[PlanillasController]"));
        });
    p.provide<PersonalApi>(
        [](ModulesProviders &p) { return std::make_unique<PersonalApi>(p.baseUrl(), p.getToken(), p.getOrgId()); });
    // Client and repository only: no controller for staff is registered here, and nothing is
    // loaded in advance.
    p.provide<PersonalRepository>(
        [](ModulesProviders &p) { return std::make_unique<PersonalRepository>(p.get<PersonalApi>()); });

    // Results: the per-unit summary client, and the month expense contexts
    // with their loads in flight (payroll and taxes: this login's only).
    p.provide<ResultadosRepository>([](ModulesProviders &p) {
        return std::make_unique<ResultadosRepository>(
            std::make_unique<ResultadosApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    // This cache and the next take no client and no token. What ties their contents to a login is
    // only that the providers hold them, so a copy kept in a static or in a screen would break
    // that bond.
    p.provide<EgresosPeriodoCache>([](ModulesProviders &) { return std::make_unique<EgresosPeriodoCache>(); });
    p.provide<RentabilidadPeriodoCache>([](ModulesProviders &) { return std::make_unique<RentabilidadPeriodoCache>(); });
    p.provide<ReportesApi>(
        [](ModulesProviders &p) { return std::make_unique<ReportesApi>(p.baseUrl(), p.getToken(), p.getOrgId()); });

    // Dossiers: client, repository and controller of this login (its caches end with it).
    p.provide<DocumentosServiciosApi>([](ModulesProviders &p) {
        // The three dossier rows form a chain from client to repository to controller, and looking
        // up the last one creates the others on the way.
        return std::make_unique<DocumentosServiciosApi>(p.baseUrl(), p.getToken(), p.getOrgId());
    });
    p.provide<DocumentosServiciosRepository>([](ModulesProviders &p) {
        return std::make_unique<DocumentosServiciosRepository>(p.get<DocumentosServiciosApi>());
    });
    p.provide<DocumentosServiciosController>([](ModulesProviders &p) {
        // The rasteriser is passed in as a constructor argument and is obtained when the factory
        // runs. The controller therefore does not choose it, and code that constructs a controller
        // directly can supply a different one.
        return std::make_unique<DocumentosServiciosController>(p.get<DocumentosServiciosRepository>(),
                                                               documentosServiciosRasterReal());
    });
}
