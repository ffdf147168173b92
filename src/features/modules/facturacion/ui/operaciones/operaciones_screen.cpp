/*
 * Builds the operations screen, a strip of pills above a stack of pages, along with the shared
 * registry that supplies the page for each index. A builder registered before the screen is
 * constructed gives the real page; without one a placeholder stands in. Pill taps and the
 * navigation object lead to seleccionarTab(), which moves the stack, restyles the pills, reports
 * the sub-screen and asks the controller to load the tab. Pages reach the controller and the
 * repository by climbing their parents to the screen.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"

#include "core/async/async.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/module_screen_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Widths below this are compact: 499 is, 500 is not.
constexpr int kOperacionesCompactoBajo = 500;

QHash<int, OperacionesTabFactory::Builder> &operacionesBuilders()
{
    // A function-local static is created at first use, so registration doesn't depend on the order
    // in which other statics are initialised.
    static QHash<int, OperacionesTabFactory::Builder> builders;
    return builders;
}

// Looks at the widget itself, then at its parents. A null widget, or one outside an operations
// screen, gives null.
const OperacionesScreen *operacionesScreenDe(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const auto *screen = qobject_cast<const OperacionesScreen *>(w))
            return screen;
    return nullptr;
}

} // namespace

const QList<OperacionesTabItem> &operacionesTabs()
{
    // The position of an entry must equal its stackIndex: the stack is filled in this order, and
    // restylePills() and syncSubpantalla() index the list directly with that number.
    static const QList<OperacionesTabItem> tabs{
        {0, QStringLiteral("Modelos"), QStringLiteral("description"), QStringLiteral("modelos")},
        {1, QStringLiteral("Reenvíos"), QStringLiteral("send"), QStringLiteral("reenvios")},
        {2, QStringLiteral("Resúmenes RC"), QStringLiteral("summarize"), QStringLiteral("resumenes_rc")},
        {3, QStringLiteral("Bajas"), QStringLiteral("cancel"), QStringLiteral("bajas")},
        {4, QStringLiteral("Bancarización"), QStringLiteral("account_balance"), QStringLiteral("bancarizacion")},
        {5, QStringLiteral("Webhooks"), QStringLiteral("webhook"), QStringLiteral("webhooks")},
    };
    return tabs;
}

// Accepts 0, 1, 3 and 4. Entries 2 and 5 still get a page, which keeps the later stack indexes in
// line, but they get no pill and requests for them are ignored.
bool operacionesTabSeleccionable(int stackIndex)
{
    return stackIndex >= 0 && stackIndex <= 5 && stackIndex != 2 && stackIndex != 5;
}



// A second builder for the same index replaces the first. Screens already constructed keep the
// pages they have.
void OperacionesTabFactory::setBuilder(int stackIndex, Builder builder)
{
    operacionesBuilders().insert(stackIndex, std::move(builder));
}

void OperacionesTabFactory::resetForTests()
{
    operacionesBuilders().clear();
}

// An index with no builder, or with an empty one, gets a placeholder. value() returns a default
// item for an index outside the list, so the lookup can't run past its end.
QWidget *OperacionesTabFactory::build(int stackIndex, OperacionesController &controller, QWidget *parent)
{
    if (const auto it = operacionesBuilders().constFind(stackIndex); it != operacionesBuilders().constEnd() && *it)
        return (*it)(controller, parent);
    return new OperacionesTabPlaceholder(operacionesTabs().value(stackIndex), parent);
}

OperacionesTabPlaceholder::OperacionesTabPlaceholder(const OperacionesTabItem &tab, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OperacionesTabPlaceholder"));
    auto *layout = new QVBoxLayout(this);
    auto *label = centredThemedLabel(tab.label, [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateBodyStyle(w); });
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
}

OperacionesController *operacionesCtrl(const QWidget *widget)
{
    const OperacionesScreen *screen = operacionesScreenDe(widget);
    return screen ? &screen->controller() : nullptr;
}

// The widget must already have its parent, because the screen is looked up just once, during this
// call. Outside a screen nothing is connected and null is returned. The widget is the connection's
// context, so onChange stops when it is destroyed.
OperacionesController *operacionesCtrlWatch(QWidget *widget, std::function<void()> onChange)
{
    OperacionesController *ctrl = operacionesCtrl(widget);
    if (ctrl)
        QObject::connect(ctrl, &OperacionesController::changed, widget, std::move(onChange));
    return ctrl;
}

EmpresaRepository *operacionesEmpresa(const QWidget *widget)
{
    const OperacionesScreen *screen = operacionesScreenDe(widget);
    return screen ? screen->empresa() : nullptr;
}

// With this form operacionesEmpresa() returns null to the pages, so they have to cope without a
// repository.
OperacionesScreen::OperacionesScreen(OperacionesController &controller, QWidget *parent)
    : OperacionesScreen(controller, nullptr, parent)
{
}

OperacionesScreen::OperacionesScreen(OperacionesController &controller, EmpresaRepository *empresa, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_empresa(empresa)
{
    setObjectName(QStringLiteral("OperacionesScreen"));
    m_navigation = new OperacionesTabNavigation([this](int i) { navigateTab(i); }, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(KorvanModuleViews::moduleScreenTitleSection(this, QStringLiteral("cloud_sync"),
                                                                  QStringLiteral("Gestión"), true));

    m_strip = new QFrame(this);
    // The style sheet in restylePills() selects the frame by this name, so a rename has to be made
    // in both places.
    m_strip->setObjectName(QStringLiteral("OperacionesTabStrip"));
    auto *stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(6, 6, 6, 6);
    stripRow->setSpacing(4);
    for (const OperacionesTabItem &tab : operacionesTabs()) {
        if (!operacionesTabSeleccionable(tab.stackIndex))
            continue;
        auto *pill = new QToolButton(m_strip);
        pill->setObjectName(QStringLiteral("OperacionesTabPill"));
        pill->setProperty("stackIndex", tab.stackIndex);
        pill->setAccessibleName(tab.label);
        pill->setCursor(Qt::PointingHandCursor);
        pill->setAutoRaise(true);
        pill->setIconSize(QSize(18, 18));
        const int index = tab.stackIndex;
        connect(pill, &QToolButton::clicked, this, [this, index] { seleccionarTab(index); });
        stripRow->addWidget(pill);
        m_pills.append(pill);
    }
    stripRow->addStretch();
    auto *stripScroll = new QScrollArea(this);
    stripScroll->setWidget(m_strip);
    stripScroll->setWidgetResizable(true);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four pills fit from the narrowest window; a bar under them would only take room.
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    stripScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *stripWrap = new QHBoxLayout;
    stripWrap->setContentsMargins(16, 8, 16, 8);
    stripWrap->addWidget(stripScroll);
    layout->addLayout(stripWrap);

    m_stack = new QStackedWidget(this);
    // The stack is already a child of this screen, so a page can climb to it while being built.
    // The controller and the repository are set in the initialiser list and are ready by then.
    for (const OperacionesTabItem &tab : operacionesTabs())
        m_stack->addWidget(OperacionesTabFactory::build(tab.stackIndex, m_controller, m_stack));
    layout->addWidget(m_stack, 1);

    followKorvanTheme(this, [this] { restylePills(); });
    restylePills();
    // Deferred until the event loop runs, and dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { start(); });
}

QWidget *OperacionesScreen::tabContent(int stackIndex) const
{
    return m_stack->widget(stackIndex);
}

// Applies a tab requested through the bus, then loads the starting one. It doesn't use
// seleccionarTab(), which returns early for the tab that is already current and would skip its
// load. A pending tab that can't be selected leaves the starting tab in place.
void OperacionesScreen::start()
{
    if (const std::optional<int> pendiente = ModuleNavigationBus::takePendingOperacionesTab();
        pendiente && operacionesTabSeleccionable(*pendiente)) {
        m_current = *pendiente;
        m_stack->setCurrentIndex(m_current);
        m_navigation->setCurrentIndex(m_current);
        restylePills();
    }
    syncSubpantalla();
    ensureLoaded(m_current);
}

void OperacionesScreen::seleccionarTab(int stackIndex)
{
    if (!operacionesTabSeleccionable(stackIndex) || stackIndex == m_current)
        return;
    // Set before the calls below, because restylePills() and syncSubpantalla() read it, and
    // because a navigation callback for the same index then stops at the check above.
    m_current = stackIndex;
    m_stack->setCurrentIndex(stackIndex);
    m_navigation->setCurrentIndex(stackIndex);
    restylePills();
    syncSubpantalla();
    ensureLoaded(stackIndex);
}

void OperacionesScreen::navigateTab(int stackIndex)
{
    if (operacionesTabSeleccionable(stackIndex))
        seleccionarTab(stackIndex);
}

void OperacionesScreen::ensureLoaded(int stackIndex)
{
    // The controller lives for the login; it skips a tab loaded or loading.
    startDetached(m_controller.ensureTabLoaded(stackIndex), QStringLiteral("[Operaciones]"));
}

// With m_current at 3 the context receives "bajas"; an index outside the list sends an empty
// optional instead of reading past the end.
void OperacionesScreen::syncSubpantalla()
{
    const QList<OperacionesTabItem> &tabs = operacionesTabs();
    const bool valido = m_current >= 0 && m_current < tabs.size();
    KorvanExpertContext::instance().updateSubpantalla(valido ? std::optional<QString>(tabs[m_current].subpantalla)
                                                             : std::nullopt);
}

void OperacionesScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = event->size().width() < kOperacionesCompactoBajo;
    // Restyles only when the width crosses the limit, since each pass sets new icons and style
    // sheets on the pills.
    if (compact != m_compact) {
        m_compact = compact;
        restylePills();
    }
}

void OperacionesScreen::restylePills()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    const KorvanColorScheme &s = theme.scheme;
    m_strip->setStyleSheet(QStringLiteral("QFrame#OperacionesTabStrip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(korvan_color::cssColor(korvan_color::withAlpha(s.surfaceContainer, 0.5)),
                                    korvan_color::cssColor(korvan_color::withAlpha(s.outlineVariant, 0.3))));
    for (QToolButton *pill : std::as_const(m_pills)) {
        const int index = pill->property("stackIndex").toInt();
        const bool actual = index == m_current;
        const OperacionesTabItem &tab = operacionesTabs()[index];
        const QColor texto = actual ? s.onPrimary : s.onSurfaceVariant;
        pill->setIcon(MaterialIcons::icon(tab.icon, texto));
        // In compact mode only the current pill keeps its text: at width 400 with tab 1 current,
        // "Reenvíos" is written out and the others show an icon with the label as tooltip. The
        // accessible name set in the constructor still carries the label when the text is empty.
        const bool soloIcono = m_compact && !actual;
        pill->setText(soloIcono ? QString() : tab.label);
        pill->setToolTip(soloIcono ? tab.label : QString());
        pill->setToolButtonStyle(soloIcono ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        const QString padding = m_compact ? QStringLiteral("8px 10px") : QStringLiteral("10px 14px");
        pill->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; font-weight: %3; border: none;"
                                           " border-radius: 10px; padding: %4; }")
                                .arg(actual ? korvan_color::cssColor(s.primary) : QStringLiteral("transparent"),
                                     korvan_color::cssColor(texto), actual ? QStringLiteral("600") : QStringLiteral("500"),
                                     padding));
    }
}
