/*
 * Keeps an office shell on a module its user may open and feeds it requests from the navigation
 * bus. A bus request is normalised, sets or clears the scroll anchor, and goes out as
 * busNavigation. Once the rights are loaded, correctedModuleId() names the module to move to, if
 * any; scheduleCorrection() announces such a check through correctionRequested on a later event
 * loop pass.
 */
#include "app/shell/office_shell_navigation.h"

#include "features/modules/navigation/domain/module_access_rules.h"
#include "services/session/permissions_notifier.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

const QString empresaId = QStringLiteral("maes_empresa");

} // namespace

OfficeShellNavigation::OfficeShellNavigation(const PermissionsNotifier *permissions, QObject *parent)
    : QObject(parent)
    , m_permissions(permissions)
{
}

OfficeShellNavigation::~OfficeShellNavigation()
{
    ModuleNavigationBus::clearTarget(m_busRegistration);
}

void OfficeShellNavigation::followNavigationBus()
{
    ModuleNavigationBus::clearTarget(m_busRegistration);
    QPointer<OfficeShellNavigation> self(this);
    m_busRegistration = ModuleNavigationBus::setTarget(
        [self](const QString &moduleId, const std::optional<QString> &anchor) {
            // The pointer turns null when this object is destroyed, so a late call from the bus
            // does nothing.
            if (!self)
                return;
            // The anchor is stored before the signal goes out, so a directly connected slot can
            // already read it through anchorFor().
            const QString id = self->acceptBusRequest(moduleId, anchor);
            emit self->busNavigation(id);
        });
}

bool OfficeShellNavigation::rightsLoaded() const
{
    return m_permissions && m_permissions->permissions().loaded;
}

QString OfficeShellNavigation::landingModuleId() const
{
    if (!m_permissions)
        return QStringLiteral("inicio");
    const UserPermissions &p = m_permissions->permissions();
    return resolveLandingModuleId(QSet<QString>(p.modulosPermitidos.cbegin(), p.modulosPermitidos.cend()),
                                  p.esTitular);
}

// Without a permissions object every module may be opened, and since rightsLoaded() is then false,
// no correction is made either.
bool OfficeShellNavigation::canOpen(const QString &moduleId) const
{
    return !m_permissions || m_permissions->canAccessModule(moduleId);
}

QString OfficeShellNavigation::acceptBusRequest(const QString &requestedId, const std::optional<QString> &anchor)
{
    const QString id = normalizeFacturacionModuleId(requestedId);
    // Unlike a selection this runs for the module on screen too, so a new anchor arrives.
    if (id == empresaId && anchor && !anchor->isEmpty())
        m_empresaScrollAnchor = anchor;
    else
        m_empresaScrollAnchor.reset();
    return id;
}

bool OfficeShellNavigation::consumeAnchor()
{
    if (!m_empresaScrollAnchor)
        return false;
    m_empresaScrollAnchor.reset();
    return true;
}

std::optional<QString> OfficeShellNavigation::anchorFor(const QString &moduleId) const
{
    return moduleId == empresaId ? m_empresaScrollAnchor : std::nullopt;
}

// Makes the same test as correctedModuleId() without marking the landing as applied, so asking
// changes nothing.
bool OfficeShellNavigation::correctionDue(const QString &shownModuleId) const
{
    return rightsLoaded() && (!m_landingApplied || !canOpen(shownModuleId));
}

std::optional<QString> OfficeShellNavigation::correctedModuleId(const QString &shownModuleId)
{
    if (!rightsLoaded())
        return std::nullopt;
    // The landing wins once even if the shown module may be opened. Calls made before the rights
    // load return earlier and do not use it up.
    if (!m_landingApplied) {
        m_landingApplied = true;
        return landingModuleId();
    }
    if (!canOpen(shownModuleId))
        return landingModuleId();
    return std::nullopt;
}

void OfficeShellNavigation::scheduleCorrection()
{
    // Three calls in one event handler give one signal.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Queued on this object, so a shell that goes first takes its request along.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a slot may schedule another pass.
        m_scheduled = false;
        emit correctionRequested();
    });
}
