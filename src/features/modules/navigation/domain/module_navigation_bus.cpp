/*
 * Passes navigation requests from any screen to whichever shell is registered, through one
 * process-wide state. A request first records what the destination will need, such as a flag, a
 * tab or a company anchor, and then calls the shell's switch. The destination picks that up when
 * it is created, or through a listener if it is already showing. Registrations take increasing
 * numbers from one shared counter, and an owner hands its number back to clear its callback. The
 * state has no locking, so calls belong on one thread.
 */
#include "features/modules/navigation/domain/module_navigation_bus.h"

#include <utility>

namespace {

struct BusState
{
    ModuleNavigationBus::ModuleSwitch target;
    ModuleNavigationBus::Registration targetRegistration = 0;
    bool pendingFacturarEmitidos = false;
    std::optional<int> pendingOperacionesTab;
    bool libroVentasActualizado = false;
    std::function<void()> libroVentasListener;
    ModuleNavigationBus::Registration listenerRegistration = 0;
    // Shared by all three kinds of registration and incremented before use, so the first number
    // handed out is 1 and 0 can mean "none".
    ModuleNavigationBus::Registration lastRegistration = 0;
    std::optional<QString> empresaAnchor;
    quint64 empresaRequest = 0;
    ModuleNavigationBus::EmpresaAnchorListener empresaListener;
    ModuleNavigationBus::Registration empresaListenerRegistration = 0;
};

const QString kEmpresaModuleId = QStringLiteral("maes_empresa");

BusState &state()
{
    // Created on first use, so no other static object's initialisation order matters.
    static BusState s;
    return s;
}

} // namespace

QString empresaFinanzasAnchorText(EmpresaFinanzasAnchor anchor)
{
    switch (anchor) {
    case EmpresaFinanzasAnchor::cuentasBancarias:
        return QStringLiteral("cuentas");
    case EmpresaFinanzasAnchor::tarjetas:
        return QStringLiteral("tarjetas");
    case EmpresaFinanzasAnchor::prestamos:
        return QStringLiteral("prestamos");
    case EmpresaFinanzasAnchor::aportes:
        return QStringLiteral("aportes");
    case EmpresaFinanzasAnchor::billeteras:
        return QStringLiteral("billeteras");
    }
    // Reached only by a value outside the enum, which gives a null string.
    return {};
}

ModuleNavigationBus::Registration ModuleNavigationBus::setTarget(ModuleSwitch moduleSwitch)
{
    BusState &s = state();
    s.target = std::move(moduleSwitch);
    s.targetRegistration = ++s.lastRegistration;
    return s.targetRegistration;
}

void ModuleNavigationBus::clearTarget(Registration registration)
{
    BusState &s = state();
    // Guards against a late clear: if shell A holds 1 and shell B then registers as 2, A's
    // clearTarget(1) leaves B's switch in place.
    if (registration == 0 || s.targetRegistration != registration)
        return;
    s.target = nullptr;
    s.targetRegistration = 0;
}

bool ModuleNavigationBus::hasTarget()
{
    return bool(state().target);
}

void ModuleNavigationBus::goToModule(const QString &moduleId, std::optional<EmpresaFinanzasAnchor> empresaScrollTo)
{
    // A copy: the switch may replace the shell, and with it the registration.
    const ModuleSwitch target = state().target;
    if (!target)
        return;
    std::optional<QString> anchor;
    if (empresaScrollTo)
        anchor = empresaFinanzasAnchorText(*empresaScrollTo);
    BusState &s = state();
    // Anchors are stored only for the company module; any other request, or a company request
    // without an anchor, drops the old one so it cannot scroll a later visit.
    const bool empresaAnchor = moduleId == kEmpresaModuleId && anchor;
    if (empresaAnchor) {
        s.empresaAnchor = anchor;
        // Raised before the switch runs, so a company screen built by it already sees the new
        // number and anchor.
        ++s.empresaRequest;
    } else {
        s.empresaAnchor.reset();
    }
    // Saved now because the switch may itself navigate and raise the counter; the listener must
    // get the number that belongs to this anchor.
    const quint64 request = s.empresaRequest;
    target(moduleId, anchor);
    // Copied as well: the listener may clear itself.
    const EmpresaAnchorListener listener = state().empresaListener;
    if (empresaAnchor && listener)
        listener(*anchor, request);
}

std::optional<QString> ModuleNavigationBus::empresaScrollAnchor()
{
    return state().empresaAnchor;
}

quint64 ModuleNavigationBus::empresaScrollRequest()
{
    return state().empresaRequest;
}

void ModuleNavigationBus::onEmpresaScrollConsumed()
{
    // Clears the text but leaves the request number, which keeps counting up so that screens can
    // still compare it.
    state().empresaAnchor.reset();
}

void ModuleNavigationBus::forgetEmpresaScrollAnchor()
{
    state().empresaAnchor.reset();
}

ModuleNavigationBus::Registration ModuleNavigationBus::setEmpresaAnchorListener(EmpresaAnchorListener listener)
{
    BusState &s = state();
    s.empresaListener = std::move(listener);
    s.empresaListenerRegistration = ++s.lastRegistration;
    return s.empresaListenerRegistration;
}

void ModuleNavigationBus::clearEmpresaAnchorListener(Registration registration)
{
    BusState &s = state();
    if (registration == 0 || s.empresaListenerRegistration != registration)
        return;
    s.empresaListener = nullptr;
    s.empresaListenerRegistration = 0;
}

void ModuleNavigationBus::goToEmpresa(std::optional<EmpresaFinanzasAnchor> anchor)
{
    goToModule(QStringLiteral("maes_empresa"), anchor);
}

void ModuleNavigationBus::goToFacturarEmitidos()
{
    // Set before navigating, because the switch may create the screen at once and that screen
    // takes the flag while being built.
    state().pendingFacturarEmitidos = true;
    goToModule(QStringLiteral("fact_facturar"));
}

void ModuleNavigationBus::goToOperacionesTab(int tabIndex)
{
    // Optional, so that tab 0 differs from no request; a second call before the tab is taken
    // replaces the first.
    state().pendingOperacionesTab = tabIndex;
    goToModule(QStringLiteral("fact_operaciones"));
}

void ModuleNavigationBus::notifyLibroVentasActualizado()
{
    // The flag stays set even when a listener is told, until takeLibroVentasActualizado clears it.
    state().libroVentasActualizado = true;
    // Called through a copy, so the listener may clear or replace its own registration while it
    // runs.
    const std::function<void()> listener = state().libroVentasListener;
    if (listener)
        listener();
}

bool ModuleNavigationBus::pendingFacturarEmitidos()
{
    return state().pendingFacturarEmitidos;
}

bool ModuleNavigationBus::takePendingFacturarEmitidos()
{
    // exchange returns the old value and clears it in one step, so a second take gives false.
    return std::exchange(state().pendingFacturarEmitidos, false);
}

std::optional<int> ModuleNavigationBus::pendingOperacionesTab()
{
    return state().pendingOperacionesTab;
}

std::optional<int> ModuleNavigationBus::takePendingOperacionesTab()
{
    return std::exchange(state().pendingOperacionesTab, std::nullopt);
}

bool ModuleNavigationBus::libroVentasActualizado()
{
    return state().libroVentasActualizado;
}

bool ModuleNavigationBus::takeLibroVentasActualizado()
{
    return std::exchange(state().libroVentasActualizado, false);
}

ModuleNavigationBus::Registration ModuleNavigationBus::setLibroVentasListener(std::function<void()> listener)
{
    BusState &s = state();
    s.libroVentasListener = std::move(listener);
    s.listenerRegistration = ++s.lastRegistration;
    return s.listenerRegistration;
}

void ModuleNavigationBus::clearLibroVentasListener(Registration registration)
{
    BusState &s = state();
    if (registration == 0 || s.listenerRegistration != registration)
        return;
    s.libroVentasListener = nullptr;
    s.listenerRegistration = 0;
}

bool ModuleNavigationBus::hasLibroVentasListener()
{
    return bool(state().libroVentasListener);
}

void ModuleNavigationBus::resetForTests()
{
    // Assigns over the same object, so references obtained from state() stay valid.
    state() = BusState{};
}
