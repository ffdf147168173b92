#pragma once

#include "features/modules/facturacion/ui/shared/operaciones_tab_navigation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class EmpresaRepository;
class OperacionesController;
class QFrame;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;
class ModuleScreenTitle;

// One tab of the operations screen: its stack index, label, icon and the
// help assistant's sub-screen key.
struct OperacionesTabItem
{
    int stackIndex = 0;
    QString label;
    QString icon;
    QString subpantalla;
};

// The six tabs in stack order.
const QList<OperacionesTabItem> &operacionesTabs();
// The one rule of which tab may come to the front (strip, navigation and the
// tab asked for from another module): 0 to 5, neither 2 nor 5.
bool operacionesTabSeleccionable(int stackIndex);

// Builds the content of one stack index; a placeholder stands in for any
// tab without a builder of its own.
class OperacionesTabFactory
{
public:
    using Builder = std::function<QWidget *(OperacionesController &, QWidget *parent)>;
    static void setBuilder(int stackIndex, Builder builder);
    static void resetForTests();
    static QWidget *build(int stackIndex, OperacionesController &controller, QWidget *parent);
};

// The placeholder of a tab not yet built.
class OperacionesTabPlaceholder : public QWidget
{
    Q_OBJECT
public:
    OperacionesTabPlaceholder(const OperacionesTabItem &tab, QWidget *parent = nullptr);
};

// The controller of the operations screen that holds `widget`, for actions;
// operacionesCtrlWatch also reruns `onChange` whenever it notifies, for as
// long as `widget` lives. Null outside the screen.
OperacionesController *operacionesCtrl(const QWidget *widget);
OperacionesController *operacionesCtrlWatch(QWidget *widget, std::function<void()> onChange);
// The company repository the screen's sheets read the SUNAT environment
// from; null outside the screen or when the screen has none.
EmpresaRepository *operacionesEmpresa(const QWidget *widget);

// The "Gestión" module screen: the title, the strip of selectable tabs and
// the six tabs built once in a stack.
class OperacionesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit OperacionesScreen(OperacionesController &controller, QWidget *parent = nullptr);
    OperacionesScreen(OperacionesController &controller, EmpresaRepository *empresa, QWidget *parent = nullptr);

    OperacionesController &controller() const { return m_controller; }
    EmpresaRepository *empresa() const { return m_empresa; }
    OperacionesTabNavigation *navigation() const { return m_navigation; }
    int currentStackIndex() const { return m_current; }
    QWidget *tabContent(int stackIndex) const;
    // The strip's pills in order, for tests.
    QList<QToolButton *> pills() const { return m_pills; }
    bool compactStrip() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void seleccionarTab(int stackIndex);
    void navigateTab(int stackIndex);
    void start();
    void syncSubpantalla();
    void restylePills();
    void ensureLoaded(int stackIndex);

    OperacionesController &m_controller;
    EmpresaRepository *m_empresa = nullptr;
    OperacionesTabNavigation *m_navigation = nullptr;
    QFrame *m_strip = nullptr;
    QList<QToolButton *> m_pills;
    QStackedWidget *m_stack = nullptr;
    int m_current = 0;
    bool m_compact = false;
};
