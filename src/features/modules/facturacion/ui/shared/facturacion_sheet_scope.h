#pragma once

#include <QPointer>

class ClientesController;
class ComprobantesApi;
class ClientesRepository;
class ConductoresController;
class ConductoresRepository;
class ConfiguracionController;
class EjecutorasController;
class EmitidosController;
class EmitidosRepository;
class EmpresaRepository;
class FacturacionController;
class FacturacionRepository;
class GuiasController;
class ModulesProviders;
class OperacionesController;
class OperacionesRepository;
class PlantillasFacturacionRepository;
class CotizacionesFacturacionRepository;
class ServiciosController;
class ServiciosRepository;
class ShellVariantNotifier;
class UbigeosApi;
class VehiculosController;
class VehiculosRepository;
class QWidget;

// What a billing sheet works with, taken once from the login's objects by the
// screen that opens it and handed to the sheet when it is made. It owns
// nothing: the shell's preferences belong to the signed-in shell, the rest to
// the login's providers, so a sheet sees the very instances its screen sees.
struct FacturacionSheetScopeBag
{
    ShellVariantNotifier &shellVariant;
    ClientesController &clientesController;
    ClientesRepository &clientesRepository;
    ConfiguracionController &configuracionController;
    FacturacionController &facturacionController;
    GuiasController &guiasController;
    OperacionesController &operacionesController;
    EmitidosController &emitidosController;
    FacturacionRepository &facturacionRepository;
    PlantillasFacturacionRepository &plantillasRepository;
    CotizacionesFacturacionRepository &cotizacionesRepository;
    EmpresaRepository &empresaRepository;
    ServiciosRepository &serviciosRepository;
    EmitidosRepository &emitidosRepository;
    OperacionesRepository &operacionesRepository;
    UbigeosApi &ubigeosApi;
    EjecutorasController &ejecutorasController;
    VehiculosController &vehiculosController;
    ConductoresController &conductoresController;
    ConductoresRepository &conductoresRepository;
    ComprobantesApi &comprobantesApi;
    VehiculosRepository &vehiculosRepository;
    ServiciosController &serviciosController;
    // The providers the references above live in; gone at logout.
    QPointer<ModulesProviders> providers;
};

// Fills the bag from the login's objects. It stands above every billing area,
// so the areas reach it through the providers (provideFacturacionSheetScope).
class FacturacionSheetScopeSource
{
public:
    virtual ~FacturacionSheetScopeSource() = default;
    virtual FacturacionSheetScopeBag capturar(ModulesProviders &providers, ShellVariantNotifier &shellVariant) = 0;
};

// The one place a billing sheet's collaborators are looked up.
FacturacionSheetScopeBag captureFacturacionSheetScope(ModulesProviders &providers, ShellVariantNotifier &shellVariant);

// Closes `sheet` at once when the bag's providers go (logout, a new login),
// so nothing in it reaches an object that went with them.
void closeFacturacionSheetWithScope(QWidget *sheet, const FacturacionSheetScopeBag &bag);
