/*
 * Turns a module id into the widget that fills the shell's canvas. ModuleContentHost::showModule
 * checks the user's right to the module, then calls buildModuleContent, which looks the id up in a
 * table of builder functions and falls back to a "coming soon" placeholder when there is no entry.
 * Each builder takes its controllers, repositories and stores from ModulesProviders and the
 * shell's callbacks and notifiers from ModuleContentArgs. Many screens keep pointers into the
 * providers, so the providers must outlive the screens. The host keeps one module screen at a time
 * and deletes the old one before building the next.
 */
#include "app/shell/module_content.h"

#include "features/modules/ajustes/ui/ajustes_screen.h"
#include "features/modules/notificaciones/api/notificaciones_api.h"
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"
#include "features/modules/notificaciones/ui/notificaciones_login_cards_host.h"

#include "features/modules/caja_bancos_estado/ui/caja_bancos_screen.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/ui/clientes_screen.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/ui/conductores_screen.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/ui/economicos_screen.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/ui/comprobantes_screen.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_sheet.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/finance/ejecutora_scope.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/sire/ui/sire_conciliacion_screen.h"
#include "features/modules/sire/ui/sire_libro_screen.h"
#include "features/modules/impuestos/ui/impuestos_screen.h"
#include "features/modules/planillas/ui/planillas_screen.h"
#include "features/modules/contabilidad/ui/renta_ejercicio_screen.h"
#include "features/modules/resultados/ui/resultados_productividad_screen.h"
#include "features/modules/resultados/ui/resultados_gastos_screen.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_screen.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/planillas/repositories/planillas_repository.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/declaraciones/ui/declaraciones_screen.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/ui/ejecutoras_screen.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/ingresos_financieros/ui/ingresos_financieros_screen.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/ui/empresa_screen.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/ui/cotizaciones/cotizaciones_screen.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/facturacion/ui/detracciones/detracciones_screen.h"
#include "features/modules/facturacion/ui/facturar/facturar_screen.h"
#include "features/modules/facturacion/ui/guias/guias_screen.h"
#include "features/modules/facturacion/ui/guias/guias_servicio_sheet.h"
#include "features/modules/facturacion/ui/operaciones/bancarizacion_screen.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_dashboard_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvios_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_tab.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/finanzas/ui/cobros_screen.h"
#include "features/modules/finanzas/ui/cobros_vouchers.h"
#include "features/modules/finanzas/ui/registrar_cobro_sheet.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_modelos_tab.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/ui/fletes_screen.h"
#include "features/modules/gastos/ui/gastos_screen.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/ui/reportes_devolucion_isc_screen.h"
#include "features/modules/navigation/domain/module_catalog.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/pagos/ui/pagos_screen.h"
#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "features/modules/proveedores/ui/proveedores_screen.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/ui/reportes_eventuales_trazabilidad_screen.h"
#include "features/modules/reportes/ui/reportes_servicios_trazabilidad_screen.h"
#include "features/modules/servicios/ui/servicio_sheet_open.h"
#include "features/modules/servicios/ui/servicios_screen.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/ui/vehiculos_screen.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QHash>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Declared ahead of its body because the opener below calls it from a lambda.
QCoro::Task<bool> abrirComprobanteSheet(QWidget *context, NuevoComprobanteDependencias deps,
                                        const PermissionsNotifier *permisos, ComprobanteSheetPeticion peticion);

// The voucher sheet over the login's objects, taken once when the screen is
// made. A new voucher or a draft opens it; consulting a confirmed voucher is
// not part of this build yet and says so.
ComprobanteSheetOpener comprobanteSheetOpener(ModulesProviders &p, const PermissionsNotifier *permisos)
{
    // These are addresses of objects held by the providers, copied into the returned lambda. They
    // stay usable only while the providers live, however long the screen keeps the opener.
    NuevoComprobanteDependencias deps;
    deps.api = &p.get<ComprobantesApi>();
    deps.gastos = &p.get<ComprobantesGastosPagosFuente>();
    deps.empresa = &p.get<EmpresaRepository>();
    deps.clientes = &p.get<ClientesRepository>();
    deps.servicios = &p.get<ServiciosRepository>();
    deps.contabilidad = &p.get<ContabilidadRepository>();
    // The whole container goes along too, under the same lifetime rule as the single pointers
    // above.
    deps.alcance = &p;
    // The lambda is no coroutine itself: it passes copies of its captures as arguments and returns
    // the task. The running sheet therefore keeps its own deps and does not depend on the opener
    // still existing. With a co_await in the lambda body, the captures would have to outlive the
    // whole wait.
    return [deps, permisos](QWidget *context, ComprobanteSheetPeticion peticion) -> QCoro::Task<bool> {
        return abrirComprobanteSheet(context, deps, permisos, std::move(peticion));
    };
}

// Translates a screen's request into the sheet's entry, opens the sheet and hands its result back
// once it closes. It picks among three cases in this order: a read-only consultation, a draft to
// continue, or a new voucher. The parameters are taken by value so that they live in the coroutine
// frame while the sheet is open; context is a plain pointer and gets no such protection.
QCoro::Task<bool> abrirComprobanteSheet(QWidget *context, NuevoComprobanteDependencias deps,
                                        const PermissionsNotifier *permisos, ComprobanteSheetPeticion peticion)
{
    // Read when the sheet opens: the rights may have arrived after the screen was made.
    deps.ejecutoras = EjecutoraScope::ejecutorasPermitidasDesde(permisos);
    // These three fields are the same for every case. Only the first two are moved out of the
    // request; its row, voucher and draft id are left in place because the branches below still
    // read them.
    NuevoComprobanteEntrada entrada;
    entrada.gastosIniciales = std::move(peticion.gastosIniciales);
    entrada.comprobantes = std::move(peticion.comprobantes);
    entrada.contexto = peticion.contexto;
    // A confirmed voucher is consulted with its row (the one tapped, else the one given).
    if (peticion.soloLectura) {
        // Read-only is tested before the draft case, so a request that carries both flags and a
        // draft id opens for consultation, and no draft id reaches the sheet.
        entrada.soloLectura = true;
        // Two things can be absent here: the request may have no row, and a row may have no
        // voucher. Both end as a null pointer, and the voucher given in the request is used
        // instead.
        const QJsonObject *tocada = peticion.fila ? peticion.fila->comprobante() : nullptr;
        // The row's JSON is copied into the entry, so the sheet does not read through a pointer
        // into the row.
        entrada.comprobanteInicial = tocada ? std::optional<QJsonObject>(*tocada) : peticion.comprobante;
        QCoro::Task<bool> consulta = abrirNuevoComprobanteSheet(context, std::move(deps), std::move(entrada));
        // Returns here so that the draft detection below cannot add a draft id to a consultation.
        co_return co_await std::move(consulta);
    }
    // A draft comes with its id and row; a draft row tapped in the listing, with its row alone.
    const QJsonObject *fila = peticion.fila ? peticion.fila->comprobante() : nullptr;
    // Both the id and the voucher are required. A request with the id alone falls through to the
    // row check, and if that fails as well, the sheet opens with neither.
    if (peticion.comprobanteBorradorId && peticion.comprobante) {
        entrada.comprobanteBorradorId = peticion.comprobanteBorradorId;
        entrada.comprobanteInicial = peticion.comprobante;
    } else if (fila && fila->value(QStringLiteral("estado")).toString().trimmed().toLower() == QLatin1String("borrador")) {
        // The state is compared trimmed and in lower case, so " Borrador " counts as a draft while
        // "emitido" does not. A row without "estado" gives an empty string and is not taken for a
        // draft. The id is then read from the row itself, as the request did not supply both
        // parts.
        entrada.comprobanteInicial = *fila;
        entrada.comprobanteBorradorId = comprobantes_listado::idComprobanteDesdeMap(*fila);
    }
    // When neither branch above applied, the entry has no initial voucher and no draft id: this is
    // the new voucher, filled at most with the expenses, vouchers and context of the request.
    QCoro::Task<bool> hoja = abrirNuevoComprobanteSheet(context, std::move(deps), std::move(entrada));
    const bool guardado = co_await std::move(hoja);
    // The caller gets the sheet's own answer unchanged, so a screen can decide from it whether to
    // reload.
    co_return guardado;
}

} // namespace

// Wraps an ordinary callback as an awaitable task, so the settings screen deals with one kind of
// logout. The callback is taken by value and kept in the coroutine frame. It must not be empty,
// since calling an empty std::function throws; the "configuracion" builder tests it before
// wrapping.
QCoro::Task<void> runPlainLogout(std::function<void()> logout)
{
    // An exception thrown here is stored in the task and comes out where the task is awaited, not
    // where runPlainLogout was called.
    logout();
    // This statement is what makes the function a coroutine; without it there would be no task to
    // return.
    co_return;
}

namespace {

// The results screens' month snapshots, over the login's clients and caches.
std::function<RentabilidadPeriodoLoader()> resultadosLoader(ModulesProviders &p)
{
    // The returned function outlives this call and carries the container's address, so it must not
    // be called after the providers are gone.
    ModulesProviders *pp = &p;
    return [pp] {
        // The services are looked up on each call of the function, not when the screen is built.
        // Each call gives a new loader, but the two caches at the end come from the providers,
        // which is how loaders made for different results screens can work over the same months.
        return RentabilidadPeriodoLoader({pp->get<ServiciosRepository>(), pp->get<ContabilidadRepository>(),
                                          pp->get<EmpresaRepository>(), pp->get<PlanillasRepository>(),
                                          pp->get<PagosRepository>(), pp->get<PersonalRepository>(),
                                          pp->get<ResultadosRepository>(), &pp->get<ComprobantesApi>(),
                                          pp->get<GastosEventualesApi>(), pp->get<EconomicosRepository>(),
                                          pp->get<EgresosPeriodoCache>(), pp->get<RentabilidadPeriodoCache>()});
    };
}

using korvan_color::cssColor;

using ScreenBuilder = std::function<QWidget *(ModulesProviders &, const ModuleContentArgs &)>;

// Declared here because the "inicio" builder in the table needs it before its definition.
ModuleItem catalogueEntryOrInicio(const QString &id);

// The screens built so far, by module id. Ids that are not here get the placeholder.
const QHash<QString, ScreenBuilder> &moduleScreens()
{
    // Filled once, on first use, and kept for the life of the program. That is sound because the
    // builders capture nothing: the providers and arguments come in with each call, so nothing of
    // one login stays in the table. Adding a module means adding an entry; if an id appeared
    // twice, the later entry would replace the earlier one.
    static const QHash<QString, ScreenBuilder> screens{
        {QStringLiteral("maes_clientes"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new ClientesScreen(p.get<ClientesController>(), p.get<UbigeosApi>(), a.shellVariant);
         }},
        {QStringLiteral("maes_conductores"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new ConductoresScreen(p.get<ConductoresController>(), a.shellVariant);
         }},
        {QStringLiteral("maes_proveedores"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new ProveedoresScreen(p.get<ProveedoresController>(), p.get<ProveedoresRepository>(), a.shellVariant);
         }},
        {QStringLiteral("maes_vehiculos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new VehiculosScreen(p.get<VehiculosController>(), a.shellVariant);
         }},
        {QStringLiteral("maes_fletes"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // A builder may use controllers that belong to another module: this screen also takes
             // the clients controller, the one the "maes_clientes" entry asks for.
             return new FletesScreen(p.get<FletesController>(), p.get<ClientesController>(), p.get<UbigeosApi>(),
                                     a.shellVariant);
         }},
        {QStringLiteral("maes_economicos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new EconomicosScreen(p.get<EconomicosController>(), p.get<EconomicosRepository>(), a.shellVariant);
         }},
        {QStringLiteral("maes_ejecutoras"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The pickers are made from the drivers and vehicles controllers, so the sheet can
             // offer both without this screen knowing those modules.
             const EjecutoraSheetPickers pickers =
                 ejecutoraSheetPickers(p.get<ConductoresController>(), p.get<VehiculosController>());
             return new EjecutorasScreen(p.get<EjecutorasController>(), pickers, a.shellVariant);
         }},
        {QStringLiteral("maes_empresa"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The anchor comes from the bus, which keeps it until the screen has acted on it.
             const std::function<void()> shellConsumed = a.onEmpresaScrollConsumed;
             // Designated initialisers must follow the order in which the struct declares its
             // fields, and a field left out takes its default. The anchor is read at this moment,
             // so one set on the bus after the screen is built does not arrive by this route.
             return new EmpresaScreen({.repository = p.get<EmpresaRepository>(),
                                       .permissions = a.permissions,
                                       .shellVariant = a.shellVariant,
                                       .scrollAnchor = ModuleNavigationBus::empresaScrollAnchor(),
                                       .onAnchorHandled =
                                           [shellConsumed] {
                                               // The bus is told first, so by the time the shell's
                                               // callback runs the anchor has been reported as
                                               // consumed. That callback is optional and an empty
                                               // one would throw, hence the test. It was copied out
                                               // of the arguments because they are only a
                                               // reference, which may be gone when the screen
                                               // finally acts.
                                               ModuleNavigationBus::onEmpresaScrollConsumed();
                                               if (shellConsumed)
                                                   shellConsumed();
                                           },
                                       .serviceBaseUrl = p.baseUrl(),
                                       .ubigeos = &p.get<UbigeosApi>(),
                                       .ingresos = &p.get<IngresosFinancierosController>(),
                                       .economicos = &p.get<EconomicosRepository>()});
         }},

        {QStringLiteral("oper_servicios"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             auto *screen = new ServiciosScreen(p, a.shellVariant);
             // The sheet issues carrier's guides through the billing module's sheet.
             ShellVariantNotifier *variant = a.shellVariant;
             // Only the notifier pointer is captured, not the arguments, because the sheet is
             // opened long after this builder has returned. The providers come in as a parameter
             // from the screen at each opening.
             screen->setSheetOpener([variant](QWidget *context, ModulesProviders &providers,
                                              std::optional<Servicio> servicio) {
                 // The guide support is made afresh for each sheet. An empty servicio is passed on
                 // as it is, so the opener serves calls with and without an existing service.
                 return openServicioSheet(context, providers, std::move(servicio),
                                          guiasParaServicioSheet(providers, variant));
             });
             return screen;
         }},
        {QStringLiteral("reportes_devolucion_isc"),
         [](ModulesProviders &p, const ModuleContentArgs &) -> QWidget * {
             // This builder ignores the module arguments: the screen gets neither the shell
             // variant nor the permissions. All four pointers refer to objects of the providers.
             ReportesDevolucionIscDeps deps;
             deps.reportes = &p.get<ReportesApi>();
             deps.empresa = &p.get<EmpresaRepository>();
             deps.comprobantes = &p.get<ComprobantesApi>();
             deps.tesoreria = &p.get<FinanzasTesoreriaSync>();
             return new ReportesDevolucionIscScreen(std::move(deps));
         }},
        {QStringLiteral("oper_gastos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The operating and the administrative expenses share one screen class, and the scope
             // value is the only difference between this entry and "fina_gastos_admin". A change
             // to GastosScreen therefore shows in both modules.
             return new GastosScreen(GastosAmbitoModulo::operativo, p, a.shellVariant, a.permissions);
         }},
        {QStringLiteral("fina_gastos_admin"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new GastosScreen(GastosAmbitoModulo::administrativo, p, a.shellVariant, a.permissions);
         }},
        {QStringLiteral("fina_caja_bancos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new CajaBancosScreen(p, a.shellVariant);
         }},
        {QStringLiteral("fina_ingresos_administrativos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The period store passed here is the one that many of the finance, accounting,
             // results and report entries ask for, so these screens take their month from a common
             // source instead of each holding its own.
             return new IngresosFinancierosScreen({.controller = p.get<IngresosFinancierosController>(),
                                                   .periodo = &p.get<FinanzasPeriodoStore>(),
                                                   .economicos = &p.get<EconomicosRepository>(),
                                                   .empresa = &p.get<EmpresaRepository>(),
                                                   .shellVariant = a.shellVariant,
                                                   .permisos = a.permissions});
         }},
        {QStringLiteral("fina_pagos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new PagosScreen(p, a.shellVariant, a.permissions);
         }},
        {QStringLiteral("fina_comprobantes"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The sheet opener is built now, with its pointers, but it reads the user's rights at
             // each opening. The screen can therefore be made before the rights have loaded.
             return new ComprobantesScreen({.api = p.get<ComprobantesApi>(),
                                            .fuente = p.get<ComprobantesGastosPagosFuente>(),
                                            .periodo = &p.get<FinanzasPeriodoStore>(),
                                            .shellVariant = a.shellVariant,
                                            .permisos = a.permissions,
                                            .tesoreria = &p.get<FinanzasTesoreriaSync>(),
                                            .abrirComprobante = comprobanteSheetOpener(p, a.permissions),
                                            .descargarVoucherPago =
                                                [pagos = &p.get<PagosRepository>()](QString referencia,
                                                                                    std::optional<QString> nombre) {
                                                    // The repository's address is captured when the
                                                    // screen is built, while the reference and the
                                                    // optional name come with each download. The last
                                                    // argument is left empty on purpose of the
                                                    // signature: the screen's callback has no third
                                                    // value to give.
                                                    return pagos->downloadVoucher(std::move(referencia),
                                                                                  std::move(nombre), std::nullopt);
                                                }});
         }},
        {QStringLiteral("stag_sire_compras"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new SireComprasScreen(p.get<ContabilidadRepository>(), &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("stag_sire_ventas"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new SireVentasScreen(p.get<ContabilidadRepository>(), &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("stag_conciliacion"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new SireConciliacionScreen(p.get<ContabilidadRepository>(), &p.get<FinanzasPeriodoStore>(),
                                               a.shellVariant);
         }},
        {QStringLiteral("stag_igv"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // Unlike its neighbours, this screen needs two sources, the accounting repository and
             // the billing one, for the same month of the period store.
             return new ImpuestosScreen(p.get<ContabilidadRepository>(), p.get<FacturacionRepository>(),
                                        &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("stag_planillas"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new PlanillasScreen(p.get<PlanillasController>(), &p.get<FinanzasPeriodoStore>(), a.shellVariant,
                                        &p.get<PersonalRepository>());
         }},
        {QStringLiteral("stag_renta_ejercicio"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new RentaEjercicioScreen(p.get<ContabilidadRepository>(), p.get<PersonalRepository>(),
                                             &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("resultados_rentabilidad"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The screen receives the function that makes loaders, not a loader, and calls it
             // when it needs one. The shell variant stands outside the braces because it is a
             // separate constructor argument, not a field of the dependencies.
             return new ResultadosRentabilidadScreen(
                 {.servicios = p.get<ServiciosController>(),
                  .ejecutoras = &p.get<EjecutorasController>(),
                  .economicos = &p.get<EconomicosController>(),
                  .permisos = a.permissions,
                  .periodos = &p.get<FinanzasPeriodoStore>(),
                  .egresos = &p.get<EgresosPeriodoCache>(),
                  .loader = resultadosLoader(p),
                  .gastos = &p.get<GastosEventualesApi>()},
                 a.shellVariant);
         }},
        {QStringLiteral("resultados_carga_fiscal"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // Takes the same loader function as "resultados_rentabilidad", plus the repositories
             // for payments, accounting, staff and payroll directly. Here the expenses cache is
             // passed as the object, there as its address, so the two field lists cannot be copied
             // from one to the other.
             return new ResultadosGastosScreen(
                 {.servicios = p.get<ServiciosController>(),
                  .ejecutoras = &p.get<EjecutorasController>(),
                  .economicos = &p.get<EconomicosController>(),
                  .permisos = a.permissions,
                  .periodos = &p.get<FinanzasPeriodoStore>(),
                  .egresos = p.get<EgresosPeriodoCache>(),
                  .pagos = p.get<PagosRepository>(),
                  .contabilidad = p.get<ContabilidadRepository>(),
                  .personal = p.get<PersonalRepository>(),
                  .planillas = p.get<PlanillasRepository>(),
                  .resultados = p.get<ResultadosRepository>(),
                  .loader = resultadosLoader(p)},
                 a.shellVariant);
         }},
        {QStringLiteral("resultados_productividad"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // This one has no month loader: it works from the services controller and the results
             // repository alone, with the period store for the month.
             return new ResultadosProductividadScreen({.servicios = p.get<ServiciosController>(),
                                                       .resultados = p.get<ResultadosRepository>(),
                                                       .ejecutoras = &p.get<EjecutorasController>(),
                                                       .permisos = a.permissions,
                                                       .periodos = &p.get<FinanzasPeriodoStore>()},
                                                      a.shellVariant);
         }},
        {QStringLiteral("stag_declaraciones"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new DeclaracionesScreen(p.get<ContabilidadRepository>(), &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("fina_cobros"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The thumbnails and the sheet opener are set after construction, but before the
             // screen is returned, so the host never shows it without them.
             auto *screen = new CobrosScreen({.controller = p.get<CobrosController>(),
                                              .periodo = &p.get<FinanzasPeriodoStore>(),
                                              .tesoreria = &p.get<FinanzasTesoreriaSync>(),
                                              .shellVariant = a.shellVariant,
                                              .economicos = &p.get<EconomicosRepository>()});
             screen->setMiniaturasVoucher(&p.get<CobrosMiniaturasVoucher>());
             screen->setSheetOpener(registrarCobroSheetOpener(p, a.permissions));
             return screen;
         }},
        {QStringLiteral("fact_facturar"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The same class serves "fact_facturar" and "fact_emitidos"; only the last argument
             // differs, false here and true there. Swapping the two flags would swap the modules.
             return new FacturarScreen(p, a.shellVariant, false);
         }},
        {QStringLiteral("fact_guias"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * { return new GuiasScreen(p, a.shellVariant); }},
        {QStringLiteral("fact_emitidos"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new FacturarScreen(p, a.shellVariant, true);
         }},
        {QStringLiteral("fact_cotizaciones"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new CotizacionesScreen(p, a.shellVariant);
         }},
        // Both ids open the one screen, on the months of "fact_detracciones".
        {QStringLiteral("fact_detracciones"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new DetraccionesScreen(p.get<CobrosRepository>(), &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("fina_detracciones"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new DetraccionesScreen(p.get<CobrosRepository>(), &p.get<FinanzasPeriodoStore>(), a.shellVariant);
         }},
        {QStringLiteral("fact_operaciones"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // The tabs are registered before the screen is constructed. All of this runs again
             // each time the module is opened, so a registration has to bear being repeated, and
             // the latest one carries the current providers.
             registrarOperacionesBajasTab();
             // The shell variant is dereferenced to build the openings, so without one a default,
             // empty set is registered instead.
             registrarOperacionesReenviosTab(a.shellVariant ? operacionesReenvioDetalleAperturas(p, *a.shellVariant)
                                                            : OperacionesReenvioDetalleAperturas());
             registrarOperacionesResumenesTab();
             registrarBancarizacionTab();
             // The tab's dependencies include the container's address, so what is registered here
             // must not be used once these providers are gone.
             registrarModelosFacturacionTab({.facturacion = p.get<PlantillasFacturacionRepository>(),
                                             .empresa = p.get<EmpresaRepository>(),
                                             .clientes = p.get<ClientesController>(),
                                             .ubigeos = p.get<UbigeosApi>(),
                                             .providers = &p});
             return new OperacionesScreen(p.get<OperacionesController>(), &p.get<EmpresaRepository>());
         }},
        // The home is still the placeholder; the notification cards already lie over it.
        {QStringLiteral("inicio"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // Title and icon come from the catalogue, so the home placeholder changes with its
             // catalogue entry and repeats no text here.
             const ModuleItem entry = catalogueEntryOrInicio(QStringLiteral("inicio"));
             // The placeholder is made without a parent and handed to the cards host. The host is
             // the widget returned, so it is the one that showModule puts on the stack and later
             // deletes.
             return new NotificacionesLoginCardsHost(new ComingSoonScreen(entry.title, entry.selectedIcon),
                                                     {.api = &p.get<NotificacionesApi>(),
                                                      .controller = &p.get<NotificacionesController>(),
                                                      .permissions = a.permissions,
                                                      .prefs = a.notifiers.notificacionesPrefs});
         }},
        {QStringLiteral("configuracion"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             // Gathers the notifiers from the arguments and the base URL from the providers. The
             // logout, the user label and the route callback are passed separately, as constructor
             // arguments.
             AjustesDeps deps;
             deps.themeMode = a.notifiers.themeMode;
             deps.localizacion = a.notifiers.ajustesLocalizacion;
             deps.notificacionesPrefs = a.notifiers.notificacionesPrefs;
             deps.permissions = a.permissions;
             deps.shellVariant = a.shellVariant;
             deps.serviceBaseUrl = p.baseUrl();
             // The shell's logout awaited, so its failure can be told; the plain one otherwise.
             std::function<QCoro::Task<void>()> logout = a.logout;
             // The awaitable logout wins when both are given. With only the plain one, it is
             // wrapped; with neither, logout stays empty and the screen receives an empty
             // function.
             if (!logout && a.onLogout) {
                 const std::function<void()> plain = a.onLogout;
                 // The callback is copied, since the arguments may be gone when the user logs out.
                 // runPlainLogout takes its own copy again, so the task does not lean on this
                 // lambda either.
                 logout = [plain] { return runPlainLogout(plain); };
             }
             return new AjustesScreen(a.userLabel, logout, a.onAjustesRouteChanged, deps);
         }},
        {QStringLiteral("reportes_servicios"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new ReportesServiciosTrazabilidadScreen(p.get<ReportesApi>(), &p.get<FinanzasPeriodoStore>(),
                                                            a.shellVariant);
         }},
        {QStringLiteral("reportes_eventuales"),
         [](ModulesProviders &p, const ModuleContentArgs &a) -> QWidget * {
             return new ReportesEventualesTrazabilidadScreen(p.get<ReportesApi>(), &p.get<FinanzasPeriodoStore>(),
                                                             a.shellVariant);
         }},
        {QStringLiteral("fact_dashboard"),
         [](ModulesProviders &p, const ModuleContentArgs &) -> QWidget * {
             // Takes no module arguments, so the dashboard does not follow the shell variant.
             return new DashboardScreen(p.get<OperacionesController>(), p.get<FinanzasPeriodoStore>());
         }},
    };
    // Returning a reference is sound because the table is static, and the iterators that
    // buildModuleContent takes from it stay valid as it is never changed.
    return screens;
}

// Ids outside the catalogue that still have a screen of their own: the
// placeholder names the module whose screen they open.
const QHash<QString, QString> &screenOwnerIds()
{
    // Read only after an id has missed the table of screens, and used only to choose the
    // placeholder's title and icon. For example, "fact_panel_sunat" has no builder, maps to
    // "fact_operaciones", and the placeholder then carries that entry's title.
    static const QHash<QString, QString> owners{
        {QStringLiteral("fina_detracciones"), QStringLiteral("fact_detracciones")},
        {QStringLiteral("fact_panel_sunat"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("fact_configuracion"), QStringLiteral("fact_operaciones")},
        {QStringLiteral("reportes_rentabilidad"), QStringLiteral("reportes_servicios")},
        {QStringLiteral("reportes_productividad"), QStringLiteral("reportes_servicios")},
        {QStringLiteral("reportes_carga_fiscal"), QStringLiteral("reportes_eventuales")},
    };
    return owners;
}

// Searches the catalogue in order and returns a copy of the first entry with this id, so the
// caller may keep it. It never fails for an unknown id: it answers with the first entry instead.
ModuleItem catalogueEntryOrInicio(const QString &id)
{
    for (const ModuleItem &item : moduleCatalog())
        if (item.id == id)
            return item;
    // The fallback is Inicio only as long as Inicio stands first in the catalogue. The catalogue
    // must also not be empty, because QList::first() requires at least one element.
    return moduleCatalog().first();
}

} // namespace

// Makes a new widget at every call and gives it no parent, so the caller has to take ownership. It
// checks no rights; showModule does that before calling it.
QWidget *buildModuleContent(ModulesProviders &providers, const ModuleContentArgs &args)
{
    // The iterator is kept from the search, so the id is looked up once and the builder is called
    // straight from it.
    if (const auto it = moduleScreens().find(args.moduleId); it != moduleScreens().end())
        return it.value()(providers, args);
    // The id is its own default value, so one without an owner is looked up under its own name. An
    // id known to neither the owners nor the catalogue ends with the title and icon of the first
    // catalogue entry.
    const ModuleItem entry = catalogueEntryOrInicio(screenOwnerIds().value(args.moduleId, args.moduleId));
    return new ComingSoonScreen(entry.title, entry.selectedIcon);
}

// A placeholder with an icon, a title and a chip, centred in the canvas. The constructor lays out
// the parts; colours, fonts and the icon's picture are left to the theme callback at its end.
ComingSoonScreen::ComingSoonScreen(QString title, QString icon, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_icon(std::move(icon))
{
    setObjectName(QStringLiteral("ComingSoonScreen"));
    auto *column = new QVBoxLayout(this);
    // This stretch and the equal one after the chip share the spare height, which keeps the group
    // in the vertical middle at any size.
    column->addStretch(1);
    auto *iconView = new QLabel(this);
    iconView->setAlignment(Qt::AlignCenter);
    column->addWidget(iconView, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *titleView = new QLabel(m_title, this);
    titleView->setObjectName(QStringLiteral("ComingSoonTitle"));
    titleView->setAlignment(Qt::AlignCenter);
    column->addWidget(titleView, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *chip = new QLabel(QStringLiteral("En construcción"), this);
    // The style sheet below selects the chip by this name. If one is renamed without the other,
    // the chip loses its background, border and padding.
    chip->setObjectName(QStringLiteral("ComingSoonChip"));
    column->addWidget(chip, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Everything that depends on the theme is set in this callback, so it can run again and
    // replace the old look. The captured labels are children of this screen and live as long as it
    // does, unless someone deletes them separately.
    followKorvanTheme(this, [this, iconView, titleView, chip] {
        const KorvanThemeData t = KorvanTheme::of(this);
        // A theme may leave the highest container colour unset, which shows as an invalid QColor;
        // the plain surface colour then takes its place.
        const QColor iconColor = t.scheme.surfaceContainerHighest.isValid() ? t.scheme.surfaceContainerHighest
                                                                             : t.scheme.surface;
        // The colour is part of the drawn pixmap, so the icon has to be made anew for each theme;
        // restyling the label would not change it.
        iconView->setPixmap(MaterialIcons::icon(m_icon, iconColor).pixmap(72, 72));
        t.text.headlineSmall.applyTo(titleView);
        t.text.labelLarge.withColor(t.chip.labelColor).applyTo(chip);
        // Each arg() fills the lowest place marker left, so the calls must stay in the order
        // background, width, border colour. The width is rounded to whole pixels: 1.5 becomes 2,
        // while 0.4 becomes 0 and the border disappears.
        chip->setStyleSheet(QStringLiteral("QLabel#ComingSoonChip { background-color: %1; border: %2px solid %3;"
                                           " border-radius: 8px; padding: 6px 12px; }")
                                .arg(cssColor(t.chip.backgroundColor))
                                .arg(qRound(t.chip.borderWidth))
                                .arg(cssColor(t.chip.borderColor)));
    });
}

// Sets up the stack with an empty page that stays for the host's whole life. The permissions
// pointer may be null, in which case showModule skips the rights check.
ModuleContentHost::ModuleContentHost(ModulesProviders &providers, const PermissionsNotifier *permissions,
                                     QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_permissions(permissions)
    , m_stack(new QStackedLayout(this))
    , m_empty(new QWidget(this))
{
    setObjectName(QStringLiteral("ModuleContentHost"));
    // The page to show when a module is refused. Being added first, it is also the current page
    // until a module screen arrives.
    m_stack->addWidget(m_empty);
}

// Replaces the screen on display with that of args.moduleId, or with the empty page if the user
// may not open it. The order matters: keep the same module, delete the old screen, check the
// rights, then build.
void ModuleContentHost::showModule(const ModuleContentArgs &args)
{
    // The screen and its state survive a repeated call for the same module. New arguments are then
    // ignored, so a changed label or callback does not reach a screen already built. Rights are
    // not checked again here either.
    if (m_moduleId == args.moduleId && m_screen)
        return;
    // The screen is destroyed at once, not through deleteLater(), so nothing may use it
    // afterwards. Qt takes a deleted widget out of its layout, and deleting a null pointer does
    // nothing, which covers the first call.
    delete m_screen;
    m_screen = nullptr;
    // Checked after the deletion, so a refused module does not leave the previous module's screen
    // in view.
    if (m_permissions && !m_permissions->canAccessModule(args.moduleId)) {
        // Forgetting the id lets a later call for the same module try again, for instance once the
        // rights have loaded.
        m_moduleId.reset();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_moduleId = args.moduleId;
    // The new widget has no parent yet; adding it to the stack below makes it a child of this
    // host, which then deletes it if no other module replaces it first.
    m_screen = buildModuleContent(m_providers, args);
    m_stack->addWidget(m_screen);
    // Adding a page does not switch to it when the stack already has a current one, so without
    // this line the empty page would stay in front.
    m_stack->setCurrentWidget(m_screen);
}
