#pragma once

#include "app/shell/shell_dependencies.h"

#include <QString>
#include <QWidget>

class UserPermissions;
class QStackedLayout;
enum class ShellVariant;

// Chooses the shell of the signed-in user: the operator shell for drivers,
// otherwise the classic or the modern office shell, and swaps it in place when
// the rights or the shell preference change (the module objects stay).
class ShellSwitcher : public QWidget
{
    Q_OBJECT
public:
    // `perfilFallido`: the profile could not be read, so no shell is built
    // (a driver must never see the office one): a retry page with the logout.
    enum class ShellKind { operador, classic, modern, perfilFallido };

    explicit ShellSwitcher(ShellDependencies deps, QString initialModule = QStringLiteral("inicio"),
                           QWidget *parent = nullptr);

    static ShellKind kindFor(const UserPermissions &permissions, ShellVariant variant, bool profileFailed = false);

    ShellKind shellKind() const { return m_kind; }
    QWidget *shell() const { return m_shell; }

signals:
    void shellChanged();

private:
    ShellKind currentKind() const;
    void update();
    QWidget *makeShell(ShellKind kind);

    const ShellDependencies m_deps;
    QString m_initialModule;
    ShellKind m_kind = ShellKind::classic;
    QWidget *m_shell = nullptr;
    QStackedLayout *m_stack;
};
