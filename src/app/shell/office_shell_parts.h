#pragma once

#include "app/shell/module_content.h"
#include "app/shell/shell_dependencies.h"

#include <QWidget>

#include <functional>

class OfficeShellNavigation;

// The two modules both office shells keep apart from the groups.
inline const QString inicioModuleId = QStringLiteral("inicio");
inline const QString configuracionModuleId = QStringLiteral("configuracion");

// Holds one view centred in its own width, at most `maximumWidth` wide (or
// the whole width when unlimited). The view is placed, never rebuilt, so the
// module screen inside keeps its state while the limit changes.
class CenteredContent : public QWidget
{
    Q_OBJECT
public:
    explicit CenteredContent(QWidget *child, QWidget *parent = nullptr);

    void setMaximumContentWidth(int width);
    int maximumContentWidth() const { return m_maxWidth; }
    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_child;
    int m_maxWidth = QWIDGETSIZE_MAX;
};

// The arguments with which an office shell opens `moduleId`: the company anchor
// `rules` holds for it, the user's label, logout and shell preferences. Once the
// company screen has used the anchor, `rebuild` runs (only while `shell` lives).
ModuleContentArgs officeModuleContentArgs(const QString &moduleId, const ShellDependencies &deps,
                                          OfficeShellNavigation *rules, QObject *shell, std::function<void()> rebuild);
