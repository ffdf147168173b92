#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ModulesProviders;
class PermissionsNotifier;
class ShellVariantNotifier;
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
    enum class ShellKind { operador, classic, modern };

    ShellSwitcher(ModulesProviders &providers, PermissionsNotifier *permissions, ShellVariantNotifier *shellVariant,
                  QString userLabel, std::function<void()> onLogout, QString initialModule = QStringLiteral("inicio"),
                  QWidget *parent = nullptr);

    static ShellKind kindFor(const UserPermissions &permissions, ShellVariant variant);

    ShellKind shellKind() const { return m_kind; }
    QWidget *shell() const { return m_shell; }

signals:
    void shellChanged();

private:
    void update();
    QWidget *makeShell(ShellKind kind);

    ModulesProviders &m_providers;
    PermissionsNotifier *m_permissions;
    ShellVariantNotifier *m_shellVariant;
    QString m_userLabel;
    std::function<void()> m_onLogout;
    QString m_initialModule;
    ShellKind m_kind = ShellKind::classic;
    QWidget *m_shell = nullptr;
    QStackedLayout *m_stack;
};
