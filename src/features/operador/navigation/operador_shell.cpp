/*
 * Builds the operator's window, a top bar, one content column and a work bar, and switches between
 * modules. Buttons, back keys and the navigation bus all end in irA, which checks the id, replaces
 * the screen through mostrarModulo and then emits moduleChanged. Two strings carry the state: the
 * module on show and the one to return to from settings. pintarBarras derives the look of both
 * bars from them, after a switch and on theme changes.
 */
#include "features/operador/navigation/operador_shell.h"

#include "features/operador/models/operador_modulo.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Position of a module in the work bar; none for home and settings, which have no button there.
std::optional<int> indiceBarra(const QString &id)
{
    const QList<OperadorModulo> &barra = operadorModulosBarraTrabajo();
    for (int i = 0; i < barra.size(); ++i) {
        if (barra.at(i).id == id)
            return i;
    }
    return std::nullopt;
}

// A row as wide as the content column, centred in the window.
QWidget *centrada(QWidget *inner, QWidget *parent)
{
    auto *outer = new QWidget(parent);
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(0);
    inner->setMaximumWidth(OperadorShell::kAnchoMaximo);
    // The row's width goes to `inner` until it reaches its maximum; what is left over then goes to
    // the two stretches. Adding it to the layout also makes `outer` its parent.
    row->addWidget(inner, 1);
    row->addStretch(0);
    return outer;
}

} // namespace

OperadorShell::OperadorShell(OperadorShellDeps deps, QString initialModuleId, QWidget *parent)
    : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("OperadorShell"));
    // An unknown starting id falls back to home, so the shell begins with a module that has an
    // entry in the table.
    m_moduleId = esModuloOperador(initialModuleId) ? initialModuleId : QStringLiteral("inicio");
    // The return target must not be settings itself: back would then ask irA for the module
    // already on show and the user could not leave.
    m_volverDeAjustes = m_moduleId == QLatin1String("configuracion") ? QStringLiteral("inicio") : m_moduleId;

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Top bar.
    m_topBar = new QFrame(this);
    m_topBar->setObjectName(QStringLiteral("OperadorTopBar"));
    auto *topInner = new QWidget;
    auto *top = new QHBoxLayout(topInner);
    top->setContentsMargins(8, 0, 8, 0);
    topInner->setFixedHeight(56);
    m_leading = new QToolButton(topInner);
    m_leading->setAutoRaise(true);
    m_leading->setIconSize(QSize(24, 24));
    // One button with two roles, decided at the moment of the click: back while in settings, home
    // elsewhere.
    connect(m_leading, &QToolButton::clicked, this, [this] {
        irA(enAjustes() ? m_volverDeAjustes : QStringLiteral("inicio"));
    });
    m_title = new QLabel(topInner);
    m_title->setObjectName(QStringLiteral("OperadorTitulo"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_ajustes = new QToolButton(topInner);
    m_ajustes->setObjectName(QStringLiteral("operador-ajustes"));
    m_ajustes->setToolTip(QStringLiteral("Ajustes"));
    m_ajustes->setAccessibleName(QStringLiteral("Ajustes"));
    m_ajustes->setAutoRaise(true);
    m_ajustes->setIconSize(QSize(24, 24));
    connect(m_ajustes, &QToolButton::clicked, this, [this] { irA(QStringLiteral("configuracion")); });
    top->addWidget(m_leading);
    top->addWidget(m_title, 1);
    top->addWidget(m_ajustes);
    auto *topLayout = new QVBoxLayout(m_topBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(centrada(topInner, m_topBar));
    page->addWidget(m_topBar);

    // Content column.
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("operador-contenido-ancho"));
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    page->addWidget(centrada(m_column, this), 1);

    // Work bar.
    m_workBar = new QFrame(this);
    m_workBar->setObjectName(QStringLiteral("OperadorBarraFondo"));
    auto *barInner = new QWidget;
    barInner->setObjectName(QStringLiteral("operador-barra-trabajo"));
    auto *bar = new QHBoxLayout(barInner);
    bar->setContentsMargins(0, 12, 0, 12);
    bar->setSpacing(0);
    const QList<OperadorModulo> &destinos = operadorModulosBarraTrabajo();
    for (int i = 0; i < destinos.size(); ++i) {
        auto *b = new QToolButton(barInner);
        b->setObjectName(QStringLiteral("OperadorDestino_%1").arg(destinos.at(i).id));
        b->setText(destinos.at(i).label);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(22, 22));
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setFixedHeight(42 + 6);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        // The handler keeps its own copy of the id, since the loop variable is gone by the time of
        // a click.
        const QString id = destinos.at(i).id;
        connect(b, &QToolButton::clicked, this, [this, id] { irA(id); });
        bar->addWidget(b, 1);
        m_work.append(b);
    }
    auto *barLayout = new QVBoxLayout(m_workBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(centrada(barInner, m_workBar));
    page->addWidget(m_workBar);

    // Back while in settings; outside settings these keys are left alone.
    const QList<QKeySequence> atrasKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left),
                                        QKeySequence(Qt::Key_Back)};
    for (const QKeySequence &keys : atrasKeys) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        // The keys work while the focus is in the shell or in a widget inside it, such as the
        // module's screen.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this] { atras(); });
        addAction(action);
        // Kept so that mostrarModulo can switch the actions on and off with the module.
        m_backActions.append(action);
    }

    // Registered before the shell it replaces is gone; that shell clears only its own.
    m_registration = ModuleNavigationBus::setTarget(
        [guard = QPointer<OperadorShell>(this)](const QString &id, const std::optional<QString> &) {
            // The bus may still hold this function when the shell is being destroyed; the guarded
            // pointer turns such a call into nothing.
            if (guard)
                guard->irA(id);
        });
    // Has to come after the column, both bars and the back actions exist, because it fills or
    // updates each of them.
    mostrarModulo();
    followKorvanTheme(this, [this] { pintarBarras(); });
}

OperadorShell::~OperadorShell()
{
    ModuleNavigationBus::clearTarget(m_registration);
}

std::optional<int> OperadorShell::selectedWorkIndex() const
{
    // While in settings, the bar keeps marking the module that back returns to: opened from
    // oper_gasto, the index stays 1; opened from home, there is none.
    return indiceBarra(enAjustes() ? m_volverDeAjustes : m_moduleId);
}

QToolButton *OperadorShell::workButton(int index) const
{
    // An index outside the bar gives a null pointer.
    return m_work.value(index);
}

void OperadorShell::irA(const QString &id)
{
    // Office modules (from notification cards or shared screens) are not for drivers.
    if (!esModuloOperador(id))
        return;
    // Must run before m_moduleId changes, or the origin would be lost. The second condition keeps
    // a repeated request for settings from storing settings as its own return target.
    if (id == QLatin1String("configuracion") && !enAjustes())
        m_volverDeAjustes = m_moduleId;
    // Asking for the module already on show neither rebuilds its screen nor emits the signal, so
    // what the user has entered there stays.
    if (id == m_moduleId)
        return;
    m_moduleId = id;
    mostrarModulo();
    // Emitted last, so a listener finds the new screen and the bars in place.
    emit moduleChanged(m_moduleId);
}

bool OperadorShell::atras()
{
    // The result tells the caller whether the request was used; mouseReleaseEvent passes the event
    // on when it was not.
    if (!enAjustes())
        return false;
    irA(m_volverDeAjustes);
    return true;
}

void OperadorShell::mostrarModulo()
{
    // A module's screen is made anew on every visit, so it loads again.
    if (m_content)
        delete m_content.data();
    m_content = buildOperadorShellContent(m_moduleId, m_deps);
    m_content->setParent(m_column);
    m_content->setProperty("operadorModulo", m_moduleId);
    m_columnLayout->addWidget(m_content);
    // Changing a widget's parent hides it, so it needs an explicit show.
    m_content->show();
    // A disabled action does not take its shortcut, which leaves Escape and the other back keys to
    // the module's screen outside settings.
    for (QAction *action : std::as_const(m_backActions))
        action->setEnabled(enAjustes());
    pintarBarras();
}

void OperadorShell::pintarBarras()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool dark = KorvanTheme::isDark(this);
    const QColor fondo = dark ? t.scheme.surface : t.scheme.surfaceContainerLowest;
    // Painted, not set in the palette: the theme is read from the palette.
    m_fondo = fondo;
    update();
    // The rules select by object name, so they colour the bars without reaching the widgets
    // inside; the names must match those set in the constructor.
    m_topBar->setStyleSheet(QStringLiteral("QFrame#OperadorTopBar { background: %1; }")
                                .arg(korvan_color::cssColor(t.scheme.surface)));
    m_workBar->setStyleSheet(QStringLiteral("QFrame#OperadorBarraFondo { background: %1; border-top: 1px solid %2; }")
                                 .arg(korvan_color::cssColor(t.scheme.surfaceContainer),
                                      korvan_color::cssColor(korvan_color::withAlpha(t.scheme.outlineVariant, 0.55))));

    const bool ajustes = enAjustes();
    // The name follows the button's current role, so a search by object name finds just the role
    // in force.
    m_leading->setObjectName(ajustes ? QStringLiteral("operador-volver") : QStringLiteral("operador-inicio"));
    m_leading->setToolTip(ajustes ? QStringLiteral("Volver") : QStringLiteral("Inicio"));
    m_leading->setAccessibleName(m_leading->toolTip());
    m_leading->setIcon(MaterialIcons::icon(ajustes ? QStringLiteral("arrow_back")
                                                   : (enInicio() ? QStringLiteral("home") : QStringLiteral("home_outlined")),
                                           t.scheme.onSurface));
    m_title->setText(ajustes ? QStringLiteral("Ajustes") : QString());
    m_ajustes->setIcon(MaterialIcons::icon(ajustes ? QStringLiteral("settings") : QStringLiteral("settings_outlined"),
                                           t.scheme.onSurface));

    const std::optional<int> selected = selectedWorkIndex();
    const QList<OperadorModulo> &destinos = operadorModulosBarraTrabajo();
    for (int i = 0; i < m_work.size(); ++i) {
        // Comparing an empty optional with a number is false, so at home no button is marked.
        const bool on = selected == i;
        const QColor color = on ? t.scheme.primary : t.scheme.onSurfaceVariant;
        QToolButton *b = m_work.at(i);
        b->setChecked(on);
        // The bar's buttons and the module list are read with the same index; the buttons were
        // created from that list in its order.
        b->setIcon(MaterialIcons::icon(on ? destinos.at(i).selectedIcon : destinos.at(i).icon, color));
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 11px; font-weight: %2; border: none;"
                                        " background: transparent; }")
                             .arg(korvan_color::cssColor(color))
                             .arg(on ? 600 : 500));
    }
}

void OperadorShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_fondo);
}

void OperadorShell::mouseReleaseEvent(QMouseEvent *event)
{
    // The button is tested first, so other mouse buttons do not trigger a step back. Outside
    // settings atras returns false and the event takes its normal way.
    if (event->button() == Qt::BackButton && atras()) {
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

