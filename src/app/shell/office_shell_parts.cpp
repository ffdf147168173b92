/*
 * Gives the office shells a holder that keeps one child centred under a width limit, and the
 * argument bundle a module screen is opened with. The holder places the child again whenever its
 * own size or the limit changes.
 */
#include "app/shell/office_shell_parts.h"

#include "app/shell/office_shell_navigation.h"

#include <QPointer>

#include <algorithm>

CenteredContent::CenteredContent(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    m_child->setParent(this);
    m_child->show();
}

void CenteredContent::setMaximumContentWidth(int width)
{
    if (m_maxWidth == width)
        return;
    m_maxWidth = width;
    place();
}

void CenteredContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void CenteredContent::place()
{
    // A 1000 px holder with a limit of 600 puts the child at x = 200; a 500 px holder gives it all
    // 500.
    const int w = std::min(width(), m_maxWidth);
    m_child->setGeometry((width() - w) / 2, 0, w, height());
}

ModuleContentArgs officeModuleContentArgs(const QString &moduleId, const ShellDependencies &deps,
                                          OfficeShellNavigation *rules, QObject *shell, std::function<void()> rebuild)
{
    ModuleContentArgs args;
    args.moduleId = moduleId;
    args.empresaScrollAnchor = rules->anchorFor(moduleId);
    // Only `shell` is guarded, so `rules` must live at least as long as it.
    args.onEmpresaScrollConsumed = [guard = QPointer<QObject>(shell), rules, rebuild = std::move(rebuild)] {
        if (guard && rules->consumeAnchor())
            rebuild();
    };
    args.onLogout = deps.onLogout;
    args.logout = deps.logout;
    args.notifiers = deps.notifiers;
    args.userLabel = deps.userLabel;
    args.shellVariant = deps.shellVariant;
    args.permissions = deps.permissions;
    return args;
}
