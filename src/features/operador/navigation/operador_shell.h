#pragma once

#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/operador/navigation/operador_shell_content.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The drivers' shell: a top bar (home, settings), one operator module at a
// time in a column at most 700 wide, and a work bar with trips, expenses and
// vouchers. It is the navigation bus's target while it lives; requests for
// office modules are dropped.
class OperadorShell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAnchoMaximo = 700;

    explicit OperadorShell(OperadorShellDeps deps, QString initialModuleId = QStringLiteral("inicio"),
                           QWidget *parent = nullptr);
    ~OperadorShell() override;

    const QString &moduleId() const { return m_moduleId; }
    const QString &volverDeAjustes() const { return m_volverDeAjustes; }
    QWidget *content() const { return m_content; }
    QWidget *column() const { return m_column; }
    // The work bar's selected position, or none (on the home).
    std::optional<int> selectedWorkIndex() const;
    QToolButton *workButton(int index) const;
    QToolButton *leadingButton() const { return m_leading; }
    QToolButton *settingsButton() const { return m_ajustes; }

    // The trips list's scroll offset, kept across module switches.
    int viajesScrollOffset() const { return m_viajesScroll; }
    void setViajesScrollOffset(int offset) { m_viajesScroll = offset; }

    // A back request (Esc, Alt+Left, the mouse's back button): true when it
    // was taken (in settings, back to where settings were opened from).
    bool atras();

signals:
    void moduleChanged(const QString &moduleId);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void irA(const QString &id);
    bool enInicio() const { return m_moduleId == QLatin1String("inicio"); }
    bool enAjustes() const { return m_moduleId == QLatin1String("configuracion"); }
    void mostrarModulo();
    void pintarBarras();

    OperadorShellDeps m_deps;
    QString m_moduleId;
    QString m_volverDeAjustes;
    ModuleNavigationBus::Registration m_registration = 0;
    int m_viajesScroll = 0;
    QColor m_fondo;

    QFrame *m_topBar = nullptr;
    QToolButton *m_leading = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_ajustes = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QPointer<QWidget> m_content;
    QFrame *m_workBar = nullptr;
    QList<QToolButton *> m_work;
    QList<QAction *> m_backActions;
};
