#pragma once

#include "features/modules/navigation/domain/module_navigation_bus.h"

#include <QObject>
#include <QString>

#include <optional>

class PermissionsNotifier;

// The navigation rules both office shells share, without any widget: where a
// user lands once the rights are known, where a refused module goes, the
// company screen's anchor, and the one correction after each frame. Each
// shell keeps only its look and the state of its own controls.
class OfficeShellNavigation : public QObject
{
    Q_OBJECT
public:
    // Without a rights notifier every module opens and nothing is corrected.
    explicit OfficeShellNavigation(const PermissionsNotifier *permissions, QObject *parent = nullptr);
    ~OfficeShellNavigation() override;

    // Becomes the navigation bus's target while this object lives: each
    // request is accepted (see acceptBusRequest) and reported by `busNavigation`.
    void followNavigationBus();

    bool rightsLoaded() const;
    // The module a user lands on, from the granted ids ("inicio" without rights to read).
    QString landingModuleId() const;
    bool canOpen(const QString &moduleId) const;

    // A request from the navigation bus: returns the module id to show (old
    // ids normalised) and keeps the anchor only for the company screen.
    QString acceptBusRequest(const QString &requestedId, const std::optional<QString> &anchor);
    // A selection of the user's own carries no anchor.
    void forgetAnchor()
    {
        m_empresaScrollAnchor.reset();
        ModuleNavigationBus::forgetEmpresaScrollAnchor();
    }
    // The company screen has scrolled to the anchor; true when one was pending.
    bool consumeAnchor();
    const std::optional<QString> &empresaScrollAnchor() const { return m_empresaScrollAnchor; }
    // The anchor the module's screen receives (none for other modules).
    std::optional<QString> anchorFor(const QString &moduleId) const;

    // Whether a correction is due for the module shown: the rights have
    // arrived and the landing module is still to be applied, or the module
    // shown is refused.
    bool correctionDue(const QString &shownModuleId) const;
    // The module to move to: the landing module the first time after the
    // rights arrive (even over a module opened before), then the landing
    // module whenever the module shown is refused; none while it may stay.
    std::optional<QString> correctedModuleId(const QString &shownModuleId);
    bool landingApplied() const { return m_landingApplied; }

    // Asks for `correctionRequested` once after the current frame, however
    // often it is scheduled before then.
    void scheduleCorrection();
    bool correctionScheduled() const { return m_scheduled; }

signals:
    void correctionRequested();
    // The bus asked for `moduleId` (normalised); its anchor is already kept.
    void busNavigation(const QString &moduleId);

private:
    const PermissionsNotifier *m_permissions;
    std::optional<QString> m_empresaScrollAnchor;
    bool m_landingApplied = false;
    bool m_scheduled = false;
    ModuleNavigationBus::Registration m_busRegistration = 0;
};
