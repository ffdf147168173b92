#pragma once

#include <QString>

#include <functional>
#include <optional>

// Sections of the company screen that a request can scroll to.
enum class EmpresaFinanzasAnchor { cuentasBancarias, tarjetas, prestamos, aportes, billeteras };

// The anchor text handed to the company screen ("cuentas", "tarjetas", …).
QString empresaFinanzasAnchorText(EmpresaFinanzasAnchor anchor);

// Lets any screen ask the shell on screen to open another module, and carries
// the one-shot flags that the billing screens consume when they are next
// created. Program-wide: it lives for the whole run, across logins.
class ModuleNavigationBus
{
public:
    ModuleNavigationBus() = delete;

    using ModuleSwitch = std::function<void(const QString &moduleId, const std::optional<QString> &empresaScrollAnchor)>;
    // Names one registration, so an owner clears only what it set itself.
    using Registration = quint64;

    // The shell in charge registers its module switch; a later registration replaces it.
    static Registration setTarget(ModuleSwitch moduleSwitch);
    // Clears the target only while it still holds that registration.
    static void clearTarget(Registration registration);
    static bool hasTarget();

    // Dropped when no shell is registered; the bus checks no permission.
    static void goToModule(const QString &moduleId, std::optional<EmpresaFinanzasAnchor> empresaScrollTo = std::nullopt);
    static void goToEmpresa(std::optional<EmpresaFinanzasAnchor> anchor = std::nullopt);
    static void goToFacturarEmitidos();
    static void goToOperacionesTab(int tabIndex);
    static void notifyLibroVentasActualizado();

    static bool pendingFacturarEmitidos();
    // Reads and clears the flag (the "Facturar" screen, when created).
    static bool takePendingFacturarEmitidos();
    static std::optional<int> pendingOperacionesTab();
    static std::optional<int> takePendingOperacionesTab();
    static bool libroVentasActualizado();
    static bool takeLibroVentasActualizado();

    static Registration setLibroVentasListener(std::function<void()> listener);
    static void clearLibroVentasListener(Registration registration);
    static bool hasLibroVentasListener();

    static void resetForTests();
};
