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

    // The company screen's anchor of the last request that carried one, kept
    // until the screen reports it handled (or another request replaces it).
    static std::optional<QString> empresaScrollAnchor();
    // Counts the requests that carried a company anchor, so a screen tells a
    // new request from one it has already seen (the same text may come twice).
    static quint64 empresaScrollRequest();
    static void onEmpresaScrollConsumed();
    // A selection of the user's own carries no anchor.
    static void forgetEmpresaScrollAnchor();
    // Told of every company anchor request (its text and number) after the
    // shell has acted on it, so a company screen already on show, which the
    // shell does not build again, still receives it.
    using EmpresaAnchorListener = std::function<void(const QString &anchor, quint64 request)>;
    static Registration setEmpresaAnchorListener(EmpresaAnchorListener listener);
    static void clearEmpresaAnchorListener(Registration registration);

    static Registration setLibroVentasListener(std::function<void()> listener);
    static void clearLibroVentasListener(Registration registration);
    static bool hasLibroVentasListener();

    static void resetForTests();
};
