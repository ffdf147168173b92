/*
 * Builds the office window from a rail of domains, a collapsible panel of module tiles and a
 * canvas card that shows the selected module. Clicks, bus navigation and corrections change the
 * selected module, the active domain or the panel flag, and then call rebuild(), which derives the
 * buttons, widths, top bar and content from that state. Rights and settings changes call rebuild()
 * as well. A selection the rights do not allow is not repaired inside rebuild(); a correction is
 * scheduled through the navigation rules, and applyNavigationFixes() later moves the selection and
 * rebuilds again. The constructor must create every widget before its closing rebuild().
 */
#include "app/shell/modern_shell.h"

#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_layout_rules.h"
#include "app/shell/group_top_nav_bar.h"
#include "app/shell/module_content.h"
#include "app/shell/office_shell_navigation.h"
#include "app/shell/office_shell_parts.h"
#include "app/shell/shell_nav_button.h"
#include "models/module_id_aliases.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using korvan_color::withAlpha;

namespace {

constexpr int railWidth = 80;
// Both the open width of the panel and the constant width of its content. While the panel animates
// between 0 and 280 the content keeps 280 and is cut off instead of being laid out again at each
// step.
constexpr int domainPanelWidth = 280;
// Below this width the canvas scrolls sideways instead of shrinking: a viewport of 300 shows 300
// of the 360 and leaves 60 to scroll.
constexpr int canvasMinWidth = 360;
// The gap above, right of and below the card. It applies on the left too, but only while the panel
// is hidden, since an open panel already separates the card from the rail.
constexpr int canvasMargin = 12;

// Mixes two colours channel by channel, alpha included: t = 0 gives a, t = 1 gives b and 0.5 the
// midpoint. Callers pass a selection progress, so t is expected to stay within 0 … 1.
QColor lerp(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Prepares a scroll area that lets the shell's own background show through. The caller still has
// to turn off the background fill of the content after setWidget(), and may override the scroll
// bar policies set here, as the canvas area does.
void makeTransparentScroll(QScrollArea *scroll, const QString &name)
{
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The #name selector limits the rule to this one area; without it the transparent background
    // would also cascade to scroll areas inside the content. The name must therefore be usable as
    // a style sheet id.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#%1 { background: transparent; }").arg(name));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    // Keeps the area itself out of the tab chain, so that Tab steps from button to button as
    // fixTabOrder() arranges.
    scroll->setFocusPolicy(Qt::NoFocus);
}

// A domain button of the rail.
class RailButton final : public ShellNavButton
{
public:
    RailButton(const AppDomainInfo &info, QWidget *parent)
        : ShellNavButton(parent)
        , m_domain(info.domain)
        , m_icon(info.railIcon)
    {
        setToolTip(info.label);
        setAccessibleName(info.label);
        setProperty("domainLabel", info.label);
        setFixedSize(48, 48);
        setSelectionAnimation(300, QEasingCurve::InOutQuad);
    }
    AppDomain domain() const { return m_domain; }

protected:
    // Selection is painted from progress(), not from selected(): the fill's opacity and the icon's
    // colour move together, so halfway through the animation the pill is half opaque and the icon
    // lies midway between its two colours. The hover or press veil is drawn over the fill and
    // under the icon.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanColorScheme s = KorvanTheme::of(this).scheme;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(s.primary, progress()));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        if (hovered() || isDown()) {
            painter.setBrush(withAlpha(s.onSurface, isDown() ? 0.12 : 0.06));
            painter.drawRoundedRect(QRectF(rect()), 16, 16);
        }
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 16);
        MaterialIcons::paint(&painter, QRectF(12, 12, 24, 24), m_icon,
                             lerp(s.onSurfaceVariant, s.onPrimary, progress()));
    }

private:
    AppDomain m_domain;
    QString m_icon;
};

// A module tile of the panel; Inicio and Ajustes are centred and outlined.
class ModernModuleTile final : public ShellNavButton
{
public:
    ModernModuleTile(const ModuleItem &item, bool fixedTile, QWidget *parent)
        : ShellNavButton(parent)
        , m_item(item)
        , m_fixed(fixedTile)
    {
        setModuleId(item.id);
        setText(item.title);
        setAccessibleName(item.title);
        setFixedHeight(20 + 24);
        // Ignored makes the layout disregard the width of the title, so a long one is elided in
        // paintEvent() instead of widening the panel's list.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setSelectionAnimation(200, QEasingCurve::InOutQuad);
    }

protected:
    // Fill and outline follow the animated progress(), whereas icon, text colour and font weight
    // switch at once with selected().
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its
        // straight edges sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The outline of a fixed tile fades out while the fill fades in: its opacity is 0.45 at
        // progress 0, 0.225 at 0.5, and at 1 there is no pen at all.
        painter.setPen(m_fixed && progress() < 1 ? QPen(withAlpha(s.outlineVariant, 0.45 * (1 - progress())), 1)
                                                 : QPen(Qt::NoPen));
        painter.setBrush(withAlpha(s.primary, progress()));
        painter.drawRoundedRect(box, 12, 12);
        if (hovered() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(selected() ? s.onPrimary : s.onSurface, isDown() ? 0.12 : 0.06));
            painter.drawRoundedRect(box, 12, 12);
        }
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 12);
        const QFont font = t.text.bodyMedium.withWeight(selected() ? 700 : 500).font(this);
        const QFontMetrics metrics(font);
        // What is left for the text after 16 of padding on each side, the 20 wide icon and the 14
        // gap. A tile 248 wide leaves 182; the max() keeps a very narrow tile from asking for a
        // negative width.
        const int room = std::max(0, width() - 32 - 20 - 14);
        const QString label = metrics.elidedText(text(), Qt::ElideRight, room);
        const int content = 20 + 14 + metrics.horizontalAdvance(label);
        // Fixed tiles centre icon and label as one block, but never start left of the padding.
        // With a width of 248 and a label 60 wide the block is 94 wide and starts at 77; the tiles
        // of the list start at 16.
        const double left = m_fixed ? std::max(16.0, (width() - content) / 2.0) : 16.0;
        MaterialIcons::paint(&painter, QRectF(left, (height() - 20) / 2.0, 20, 20),
                             selected() ? m_item.selectedIcon : m_item.icon,
                             selected() ? s.onPrimary : s.onSurfaceVariant);
        painter.setFont(font);
        painter.setPen(selected() ? s.onPrimary : s.onSurface);
        // The text starts 34 after the icon's left edge, which is the icon's 20 plus the gap of
        // 14. The 2 extra pixels give slack to a label that fills the whole room.
        painter.drawText(QRectF(left + 34, 0, room + 2, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         label);
    }

private:
    ModuleItem m_item;
    bool m_fixed;
};

// The canvas card: surface colour, radius 32 and a soft shadow; its content is clipped to the shape.
class CanvasCard final : public QWidget
{
public:
    explicit CanvasCard(QWidget *parent)
        : QWidget(parent)
    {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(40);
        shadow->setOffset(0, 8);
        shadow->setColor(withAlpha(Qt::black, 0.04));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KorvanTheme::of(this).scheme.surface);
        painter.drawRoundedRect(QRectF(rect()), 32, 32);
    }
    // Stands in for a layout: each direct child gets the full card and a mask with the card's
    // corner radius, because a child is otherwise painted square over the rounded corners. The
    // mask depends on the size, so it is built anew on every resize.
    void resizeEvent(QResizeEvent *) override
    {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            child->setGeometry(rect());
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 32, 32);
            child->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
};

} // namespace

// The order is a contract: appDomainInfo() uses the enum value as an index into this list, so
// entries and enum must stay in step. It is also the order of the rail. Each label must equal the
// title of its section in the module catalogue, since modules and domains are matched by that
// text.
const QList<AppDomainInfo> &appDomains()
{
    static const QList<AppDomainInfo> domains{
        {AppDomain::inicio, QStringLiteral("Inicio"), QStringLiteral("home_rounded")},
        {AppDomain::datos, QStringLiteral("Datos"), QStringLiteral("storage_rounded")},
        {AppDomain::operacion, QStringLiteral("Operación"), QStringLiteral("local_shipping_rounded")},
        {AppDomain::finanzas, QStringLiteral("Finanzas"), QStringLiteral("account_balance_wallet_rounded")},
        {AppDomain::contabilidad, QStringLiteral("Contabilidad"), QStringLiteral("calculate_rounded")},
        {AppDomain::facturacion, QStringLiteral("Facturación"), QStringLiteral("request_page_rounded")},
        {AppDomain::resultados, QStringLiteral("Resultados"), QStringLiteral("insights_rounded")},
        {AppDomain::reportes, QStringLiteral("Reportes"), QStringLiteral("bar_chart_rounded")},
        {AppDomain::documentos, QStringLiteral("Documentos"), QStringLiteral("folder_rounded")},
        {AppDomain::configuracion, QStringLiteral("Ajustes"), QStringLiteral("settings_rounded")},
    };
    return domains;
}

const AppDomainInfo &appDomainInfo(AppDomain domain)
{
    return appDomains()[int(domain)];
}

// Inicio and Ajustes have fixed tiles in the panel; the other domains get a rail button, a list of
// tiles and possibly the top bar.
bool isGroupDomain(AppDomain domain)
{
    return domain != AppDomain::inicio && domain != AppDomain::configuracion;
}

// Goes from id to catalogue position, from there to the section, and from the section's title to
// the domain with the same label. If a step finds nothing, such as an id the catalogue lacks or a
// module outside the sections, the result is Inicio, so callers get a usable domain for any
// string.
AppDomain domainForModuleId(const QString &moduleId)
{
    const QString id = normalizeFacturacionModuleId(moduleId);
    const QList<ModuleItem> &catalog = moduleCatalog();
    int position = -1;
    for (int i = 0; i < catalog.size() && position < 0; ++i)
        if (catalog[i].id == id)
            position = i;
    if (position < 0)
        return AppDomain::inicio;
    const std::optional<ModuleSection> section = moduleSectionOfIndex(position);
    if (!section)
        return AppDomain::inicio;
    for (const AppDomainInfo &info : appDomains())
        if (info.label == section->title)
            return info.domain;
    return AppDomain::inicio;
}

ModernShell::ModernShell(ShellDependencies deps, const QString &initialModule, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_rules(new OfficeShellNavigation(m_deps.permissions, this))
    , m_toggle(new QToolButton(this))
    , m_railList(new QWidget)
    , m_railLayout(new QVBoxLayout(m_railList))
    , m_panel(new QWidget(this))
    , m_panelWidth(new ShellTween(domainPanelWidth, 300, QEasingCurve::InOutQuad, this))
    , m_panelContent(new QWidget(m_panel))
    , m_inicioTile(new ModernModuleTile(moduleCatalog()[moduleIndexForId(inicioModuleId)], true, m_panelContent))
    , m_ajustesTile(new ModernModuleTile(moduleCatalog()[moduleIndexForId(configuracionModuleId)], true, m_panelContent))
    , m_domainLabel(new QLabel(m_panelContent))
    , m_panelList(new QWidget)
    , m_panelListLayout(new QVBoxLayout(m_panelList))
    , m_canvasArea(new QScrollArea(this))
    , m_canvasHolder(new QWidget)
    , m_canvas(new CanvasCard(m_canvasHolder))
    , m_canvasLeftMargin(new ShellTween(0, 400, QEasingCurve::InOutQuad, this))
    , m_canvasColumn(new QWidget(m_canvas))
    , m_canvasColumnLayout(new QVBoxLayout(m_canvasColumn))
    , m_host(new ModuleContentHost(m_deps.providers, m_deps.permissions))
    , m_content(new CenteredContent(m_host, m_canvasColumn))
{
    setObjectName(QStringLiteral("ModernShell"));
    // The id is normalised before it is stored because it is later compared directly with
    // catalogue ids, for instance to mark the selected tile.
    m_selectedModuleId = normalizeFacturacionModuleId(initialModule);
    m_activeDomain = domainForModuleId(m_selectedModuleId);
    // Remembers the group the panel goes on listing while Inicio or Ajustes is open; see
    // panelDomain().
    if (isGroupDomain(m_activeDomain))
        m_lastGroupDomain = m_activeDomain;
    connect(m_rules, &OfficeShellNavigation::busNavigation, this, &ModernShell::navigateFromBus);
    connect(m_rules, &OfficeShellNavigation::correctionRequested, this, &ModernShell::applyNavigationFixes);
    // Both signals are connected first, so that nothing the bus leads to goes unheard.
    m_rules->followNavigationBus();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Rail
    auto *rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("ModernShellRail"));
    rail->setFixedWidth(railWidth);
    auto *railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(0, 32, 0, 32);
    railColumn->setSpacing(0);
    m_toggle->setObjectName(QStringLiteral("ModernShellPanelToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(24, 24));
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    railColumn->addWidget(m_toggle, 0, Qt::AlignHCenter);
    railColumn->addSpacing(12);
    m_railLayout->setContentsMargins(0, 0, 0, 0);
    m_railLayout->setSpacing(0);
    auto *railScroll = new QScrollArea(rail);
    makeTransparentScroll(railScroll, QStringLiteral("ModernShellRailList"));
    railScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    railScroll->setWidget(m_railList);
    // setWidget fills the content's background; the shell's surface shows through.
    m_railList->setAutoFillBackground(false);
    railColumn->addWidget(railScroll, 1);
    railColumn->addSpacing(8);
    row->addWidget(rail);

    // Secondary panel
    m_panel->setObjectName(QStringLiteral("ModernShellPanel"));
    m_panel->setFixedWidth(domainPanelWidth);
    // m_panelContent is in no layout of the panel; eventFilter() sizes it whenever the panel is
    // resized.
    m_panel->installEventFilter(this);
    auto *panelColumn = new QVBoxLayout(m_panelContent);
    // Stops the layout from forcing its own minimum size on m_panelContent, whose geometry is set
    // by hand in eventFilter().
    panelColumn->setSizeConstraint(QLayout::SetNoConstraint);
    panelColumn->setContentsMargins(16, 24, 16, 24);
    panelColumn->setSpacing(0);
    panelColumn->addWidget(m_inicioTile);
    panelColumn->addSpacing(8 + 16);
    m_domainLabel->setObjectName(QStringLiteral("ModernShellDomainLabel"));
    panelColumn->addWidget(m_domainLabel);
    panelColumn->addSpacing(8);
    m_panelListLayout->setContentsMargins(0, 0, 0, 0);
    m_panelListLayout->setSpacing(6);
    auto *panelScroll = new QScrollArea(m_panelContent);
    makeTransparentScroll(panelScroll, QStringLiteral("ModernShellPanelList"));
    panelScroll->setWidget(m_panelList);
    // setWidget fills the content's background; the shell's surface shows through.
    m_panelList->setAutoFillBackground(false);
    panelColumn->addWidget(panelScroll, 1);
    panelColumn->addSpacing(16);
    panelColumn->addWidget(m_ajustesTile);
    row->addWidget(m_panel);

    // Canvas
    makeTransparentScroll(m_canvasArea, QStringLiteral("ModernShellCanvasArea"));
    // Replaces the policy set by the helper: the holder has a minimum width, so in a narrow window
    // the user needs a bar to reach the rest of the canvas.
    m_canvasArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_canvasArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvasArea->setWidget(m_canvasHolder);
    // setWidget fills the content's background; the shell's surface shows through.
    m_canvasHolder->setAutoFillBackground(false);
    m_canvasHolder->setMinimumWidth(canvasMinWidth);
    // The holder has no layout either; its resize events make placeCanvas() position the card.
    m_canvasHolder->installEventFilter(this);
    m_canvas->setObjectName(QStringLiteral("ModernShellCanvas"));
    m_canvasColumnLayout->setContentsMargins(0, 0, 0, 0);
    m_canvasColumnLayout->setSpacing(0);
    m_canvasColumnLayout->addWidget(m_content, 1);
    row->addWidget(m_canvasArea, 1);

    connect(m_toggle, &QToolButton::clicked, this, &ModernShell::togglePanel);
    connect(m_inicioTile, &QAbstractButton::clicked, this, [this] { selectPanelTile(inicioModuleId); });
    connect(m_ajustesTile, &QAbstractButton::clicked, this, [this] { selectPanelTile(configuracionModuleId); });
    connect(m_panelWidth, &ShellTween::valueChanged, this, [this](double w) {
        m_panel->setFixedWidth(int(std::round(w)));
        // Hidden at once when closing; drawn again once the opening panel is 100 wide.
        m_panelContent->setVisible(m_panelVisible && w >= 100);
    });
    connect(m_canvasLeftMargin, &ShellTween::valueChanged, this, [this] { placeCanvas(); });
    // Both notifiers are optional. Without the variant notifier the top bar counts as switched on.
    if (m_deps.permissions)
        connect(m_deps.permissions, &PermissionsNotifier::changed, this, &ModernShell::rebuild);
    if (m_deps.shellVariant)
        connect(m_deps.shellVariant, &ShellVariantNotifier::changed, this, &ModernShell::rebuild);
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        QFont font = t.text.labelMedium.withWeight(900).font(this);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        m_domainLabel->setFont(font);
        QPalette palette = m_domainLabel->palette();
        palette.setColor(QPalette::WindowText, withAlpha(t.scheme.primary, 0.70));
        m_domainLabel->setPalette(palette);
        // Qt lets a style sheet win over the palette, so the colour is set in both places; change
        // the two together.
        m_domainLabel->setStyleSheet(
            QStringLiteral("color: %1;").arg(korvan_color::cssColor(withAlpha(t.scheme.primary, 0.70))));
        update();
    });
    // Fills the rail, the panel and the canvas for the first time. The shell is not visible yet,
    // so the widths jump to their final values and no fade runs.
    rebuild();
}

ModernShell::~ModernShell() = default;

const std::optional<QString> &ModernShell::empresaScrollAnchor() const
{
    return m_rules->empresaScrollAnchor();
}

bool ModernShell::loaded() const
{
    return m_rules->rightsLoaded();
}

// Lists what the user may open in a domain, in catalogue order, leaving out the hidden document
// modules. Until the rights are loaded the list is empty for every domain, so an empty result does
// not by itself mean that access is denied. The rail, the panel and the correction check all build
// on it.
QList<ModuleItem> ModernShell::modulesForDomain(AppDomain domain) const
{
    QList<ModuleItem> modules;
    if (!loaded())
        return modules;
    const QString &label = appDomainInfo(domain).label;
    for (const ModuleSection &section : moduleSections()) {
        if (section.title != label)
            continue;
        for (int index : section.indexes) {
            const ModuleItem &item = moduleCatalog()[index];
            if (!hiddenDocumentModuleIds().contains(item.id) && m_deps.permissions->canAccessModule(item.id))
                modules << item;
        }
    }
    return modules;
}

// A single module the user may open is enough for a domain to appear here, and with it on the
// rail.
QList<AppDomain> ModernShell::visibleMultiModuleDomains() const
{
    QList<AppDomain> domains;
    for (const AppDomainInfo &info : appDomains())
        if (isGroupDomain(info.domain) && !modulesForDomain(info.domain).isEmpty())
            domains << info.domain;
    return domains;
}

// Chooses what the panel lists: the active domain if it is a group, otherwise the last group used.
// Opening Ajustes from Finanzas thus leaves the Finanzas tiles in place. If that group has no
// modules to show, the first visible group steps in; with none visible the domain stays, and
// rebuildPanel() hides its label over an empty list.
AppDomain ModernShell::panelDomain() const
{
    AppDomain domain = isGroupDomain(m_activeDomain) ? m_activeDomain : m_lastGroupDomain;
    if (modulesForDomain(domain).isEmpty()) {
        const QList<AppDomain> visible = visibleMultiModuleDomains();
        if (!visible.isEmpty())
            domain = visible.first();
    }
    return domain;
}

GroupTopNavBar *ModernShell::topNavBar() const
{
    return m_topBar;
}

// Returns the buttons in the order they were created, which is their order on screen;
// fixTabOrder() relies on that. RailButton declares no Q_OBJECT, so it is recognised by
// dynamic_cast rather than by findChildren() itself.
QList<ShellNavButton *> ModernShell::railButtons() const
{
    QList<ShellNavButton *> buttons;
    for (QAbstractButton *candidate : m_railList->findChildren<QAbstractButton *>())
        if (auto *button = dynamic_cast<RailButton *>(candidate))
            buttons << button;
    return buttons;
}

// The fixed tiles frame the list as they do on screen, Inicio first and Ajustes last, so callers
// can use the result both as tab order and for marking the selection.
QList<ShellNavButton *> ModernShell::panelTiles() const
{
    QList<ShellNavButton *> tiles{m_inicioTile};
    for (QAbstractButton *candidate : m_panelList->findChildren<QAbstractButton *>())
        if (auto *tile = dynamic_cast<ModernModuleTile *>(candidate))
            tiles << tile;
    tiles << m_ajustesTile;
    return tiles;
}

// Opens the first module of the domain. If there is none, the old selection stays, and rebuild()
// then schedules a correction for the empty domain. Rail buttons exist for group domains only, so
// the domain can be remembered as the last group without a check.
void ModernShell::selectRailDomain(AppDomain domain)
{
    m_rules->forgetAnchor();
    m_activeDomain = domain;
    m_lastGroupDomain = domain;
    const QList<ModuleItem> modules = modulesForDomain(domain);
    if (!modules.isEmpty())
        m_selectedModuleId = modules.first().id;
    rebuild();
}

// Serves the fixed tiles and the listed ones. The two fixed modules leave the last group
// untouched, so the panel keeps its list when they are opened.
void ModernShell::selectPanelTile(const QString &moduleId)
{
    m_rules->forgetAnchor();
    m_selectedModuleId = moduleId;
    m_activeDomain = domainForModuleId(moduleId);
    if (moduleId != inicioModuleId && moduleId != configuracionModuleId)
        m_lastGroupDomain = m_activeDomain;
    rebuild();
}

// The active domain stays as it is, because the bar's entries all come from that domain.
void ModernShell::selectFromTopBar(const QString &moduleId)
{
    m_rules->forgetAnchor();
    m_selectedModuleId = moduleId;
    rebuild();
}

void ModernShell::togglePanel()
{
    m_panelVisible = !m_panelVisible;
    rebuild();
}

// Unlike the click handlers this does not forget the scroll anchor, so one held by the navigation
// rules is still there when the module is shown.
void ModernShell::navigateFromBus(const QString &id)
{
    m_selectedModuleId = id;
    m_activeDomain = domainForModuleId(id);
    if (isGroupDomain(m_activeDomain))
        m_lastGroupDomain = m_activeDomain;
    rebuild();
}

// Changes the selection without rebuilding; the caller must call rebuild() afterwards.
void ModernShell::moveTo(const QString &moduleId)
{
    m_selectedModuleId = moduleId;
    m_activeDomain = domainForModuleId(moduleId);
    if (moduleId != inicioModuleId && moduleId != configuracionModuleId)
        m_lastGroupDomain = m_activeDomain;
}

// Runs when the navigation rules ask for the correction that rebuild() scheduled. The module is
// corrected first, because moveTo() also changes the active domain that the second check examines.
void ModernShell::applyNavigationFixes()
{
    if (const std::optional<QString> target = m_rules->correctedModuleId(m_selectedModuleId))
        moveTo(*target);
    // A group domain the user may open nothing of is left too (this shell's own rule).
    if (isGroupDomain(m_activeDomain) && modulesForDomain(m_activeDomain).isEmpty()) {
        // Without loaded rights modulesForDomain() is empty for every domain, so an active group
        // domain ends at Inicio here. m_lastGroupDomain is left alone, and the panel can return to
        // that group once the rights arrive.
        if (loaded()) {
            moveTo(m_rules->landingModuleId());
        } else {
            m_activeDomain = AppDomain::inicio;
            m_selectedModuleId = inicioModuleId;
        }
    }
    rebuild();
}

void ModernShell::rebuildRail(const QList<AppDomain> &domains)
{
    // With the same domains only the selection is updated, which keeps keyboard focus and running
    // animations on the existing buttons. The count check lets the first call through even if the
    // list is empty, as it then equals the initial m_railDomains.
    if (domains == m_railDomains && m_railLayout->count() > 0) {
        for (ShellNavButton *button : railButtons())
            button->setSelected(static_cast<RailButton *>(button)->domain() == m_activeDomain);
        return;
    }
    m_railDomains = domains;
    // takeAt() hands over the layout item but not its widget, so both are deleted. For spacers
    // widget() is null, and deleting null does nothing.
    while (QLayoutItem *item = m_railLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (AppDomain domain : domains) {
        auto *button = new RailButton(appDomainInfo(domain), m_railList);
        button->setSelected(domain == m_activeDomain);
        connect(button, &QAbstractButton::clicked, this, [this, domain] { selectRailDomain(domain); });
        // Spacing of 8 on both sides puts 16 between two buttons, so with a height of 48 they
        // repeat every 64.
        m_railLayout->addSpacing(8);
        m_railLayout->addWidget(button, 0, Qt::AlignHCenter);
        button->show();
        m_railLayout->addSpacing(8);
    }
    m_railLayout->addStretch(1);
}

void ModernShell::rebuildPanel(AppDomain domain, const QList<ModuleItem> &modules)
{
    QStringList ids;
    for (const ModuleItem &item : modules)
        ids << item.id;
    // Tiles are recreated only if the domain, the set of modules or their order changed. A click
    // on a listed tile normally changes none of these, so the tile survives its own click handler.
    if (m_panelListDomain != domain || m_panelListIds != ids) {
        // The focused tile is about to be deleted, so its module id is kept rather than a pointer.
        // The new tile with that id takes the focus over; if the module is gone, no tile does.
        QWidget *focused = QApplication::focusWidget();
        const QString focusedId = focused && m_panelList->isAncestorOf(focused) ? focused->property("moduleId").toString()
                                                                                : QString();
        m_panelListDomain = domain;
        m_panelListIds = ids;
        while (QLayoutItem *item = m_panelListLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const ModuleItem &item : modules) {
            auto *tile = new ModernModuleTile(item, false, m_panelList);
            const QString id = item.id;
            connect(tile, &QAbstractButton::clicked, this, [this, id] { selectPanelTile(id); });
            m_panelListLayout->addWidget(tile);
            tile->show();
            if (id == focusedId)
                tile->setFocus(Qt::OtherFocusReason);
        }
        m_panelListLayout->addStretch(1);
    }
    m_domainLabel->setText(appDomainInfo(domain).label.toUpper());
    m_domainLabel->setVisible(!modules.isEmpty());
    for (ShellNavButton *tile : panelTiles())
        tile->setSelected(tile->moduleId() == m_selectedModuleId);
}

// Keeps, replaces or removes the bar above the content. Unlike modulesForDomain() this consults
// neither loaded() nor hiddenDocumentModuleIds(), so its entries can differ from the panel's
// tiles. Entries are catalogue indexes, not positions in the bar.
void ModernShell::rebuildTopBar()
{
    // The entries: the active domain's modules the user may open (every one while the rights are not loaded).
    QList<int> entries;
    const QString &label = appDomainInfo(m_activeDomain).label;
    for (const ModuleSection &section : moduleSections())
        if (section.title == label)
            for (int index : section.indexes)
                if (!m_deps.permissions || m_deps.permissions->canAccessModule(moduleCatalog()[index].id))
                    entries << index;
    // A bar with one entry would offer no choice, so at least two are required; Inicio and Ajustes
    // get none whatever their count.
    const bool show = (!m_deps.shellVariant || m_deps.shellVariant->showModuleIconsBar()) && entries.size() >= 2
                      && isGroupDomain(m_activeDomain);
    if (!show) {
        // Deleting null is harmless if there was no bar. fixTabOrder() tests m_topBar afterwards,
        // so it must read as null from here on.
        delete m_topBar;
        m_topBarModuleId.clear();
        return;
    }
    // The bar belongs to the selected module's content: a new module gets a new, unscrolled bar.
    if (m_topBar && m_topBarModuleId == m_selectedModuleId && m_topBarIndexes == entries)
        return;
    QPointer<QWidget> hadFocus = m_topBar && m_topBar->isAncestorOf(QApplication::focusWidget()) ? m_topBar.data()
                                                                                                 : nullptr;
    delete m_topBar;
    m_topBar = new GroupTopNavBar(m_canvasColumn);
    m_topBarModuleId = m_selectedModuleId;
    m_topBarIndexes = entries;
    // Position 0 places the bar above the module content, which the constructor added to the same
    // column.
    m_canvasColumnLayout->insertWidget(0, m_topBar);
    // The callback is stored outside the shell, so it holds a guarded pointer and does nothing
    // once the shell has been destroyed.
    QPointer<ModernShell> self(this);
    m_topBar->setEntries(
        entries, moduleIndexForId(m_selectedModuleId), [](int index) { return moduleCatalog()[index]; },
        [self](int index) {
            if (self)
                self->selectFromTopBar(moduleCatalog()[index].id);
        },
        [](QPainter &painter, const QRectF &rect, const ModuleItem &item, bool selected, const QColor &color,
           const QWidget *) { MaterialIcons::paint(&painter, rect, selected ? item.selectedIcon : item.icon, color); });
    m_topBar->show();
    if (hadFocus)
        for (AnimatedNavPill *button : m_topBar->buttons())
            if (button->moduleId() == m_selectedModuleId)
                button->setFocus(Qt::OtherFocusReason);
}

// Brings every part of the window in line with the current state and may be called at any time.
// Calls that arrive while it runs, for example from a slot of currentModuleChanged, return at once
// and are not made up for later. The previous ids held in members decide what is announced,
// recreated or faded in.
void ModernShell::rebuild()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    if (m_lastSyncedModuleId != m_selectedModuleId) {
        m_lastSyncedModuleId = m_selectedModuleId;
        emit currentModuleChanged(m_selectedModuleId);
    }
    // The correction is scheduled rather than applied here, since applyNavigationFixes() ends in
    // rebuild(), which would return without effect while m_rebuilding is set.
    if (m_rules->correctionDue(m_selectedModuleId)
        || (isGroupDomain(m_activeDomain) && modulesForDomain(m_activeDomain).isEmpty()))
        m_rules->scheduleCorrection();

    m_toggle->setIcon(MaterialIcons::icon(m_panelVisible ? QStringLiteral("menu_open_rounded")
                                                         : QStringLiteral("menu_rounded")));
    m_toggle->setToolTip(m_panelVisible ? QStringLiteral("Ocultar panel") : QStringLiteral("Mostrar panel"));
    m_toggle->setAccessibleName(m_toggle->toolTip());
    rebuildRail(visibleMultiModuleDomains());
    const AppDomain listed = panelDomain();
    rebuildPanel(listed, modulesForDomain(listed));
    fixTabOrder();
    // Animates only what the user can see; a hidden shell takes its final widths directly.
    if (isVisible())
        m_panelWidth->animateTo(m_panelVisible ? domainPanelWidth : 0);
    else
        m_panelWidth->jumpTo(m_panelVisible ? domainPanelWidth : 0);
    // Set here as well as in the tween's handler, because closing must hide the content before the
    // first step of the animation, and a tween already at its target may report no change. Opening
    // from 0 leaves it hidden until the width reaches 100.
    m_panelContent->setVisible(m_panelVisible && m_panelWidth->value() >= 100);
    if (isVisible())
        m_canvasLeftMargin->animateTo(m_panelVisible ? 0 : canvasMargin);
    else
        m_canvasLeftMargin->jumpTo(m_panelVisible ? 0 : canvasMargin);

    // Must be read before m_shownModuleId is updated below, or the fade would never run.
    const bool moduleChanged = m_shownModuleId != m_selectedModuleId;
    rebuildTopBar();
    // The bar may have just been replaced, and its new buttons have to be linked in behind the
    // tiles.
    fixTabOrder();
    ModuleContentArgs args = officeModuleContentArgs(m_selectedModuleId, m_deps, m_rules, this, [this] { rebuild(); });
    // This shell shows no page title of the settings screen.
    args.onAjustesRouteChanged = [](const std::optional<QString> &) {};
    m_host->showModule(args);
    // QWIDGETSIZE_MAX is Qt's value for no limit, so full-width sections fill the card while
    // others stay within moduleContentMaxWidth.
    m_content->setMaximumContentWidth(isFullWidthSection(appDomainInfo(m_activeDomain).label) ? QWIDGETSIZE_MAX
                                                                                             : moduleContentMaxWidth);
    m_shownModuleId = m_selectedModuleId;
    if (moduleChanged && isVisible())
        fadeInContent();
    placeCanvas();
    m_rebuilding = false;
}

// Links neighbours pairwise: toggle, rail, tiles and bar buttons, n widgets with n - 1 calls. It
// has to run again after buttons are recreated, as Qt's default order follows construction and not
// position.
void ModernShell::fixTabOrder()
{
    // Tab follows the visual order: the rail, the panel, then the canvas.
    QList<QWidget *> order{m_toggle};
    for (ShellNavButton *button : railButtons())
        order << button;
    for (ShellNavButton *tile : panelTiles())
        order << tile;
    if (m_topBar)
        for (AnimatedNavPill *button : m_topBar->buttons())
            order << button;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void ModernShell::fadeInContent()
{
    // The new module fades in over the canvas; the effect goes once it is opaque.
    auto *effect = new QGraphicsOpacityEffect(m_canvasColumn);
    effect->setOpacity(0);
    m_canvasColumn->setGraphicsEffect(effect);
    // The animation belongs to the effect, so both go together. If the module changes again within
    // the 300 ms, setGraphicsEffect() deletes the previous effect and its animation with it.
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QPointer<QWidget> column(m_canvasColumn);
    connect(animation, &QPropertyAnimation::finished, this, [column, effect] {
        // Removes the effect only if it is still the installed one, so a finished fade cannot take
        // away a newer one.
        if (column && column->graphicsEffect() == effect)
            column->setGraphicsEffect(nullptr);
    });
    animation->start();
}

// Positions the card by hand in the holder; called on a resize, on each step of the margin tween
// and at the end of rebuild(). In a holder of 800 × 600 with the panel open the card sits at (0,
// 12) and measures 788 × 576; with the panel hidden it starts at 12 and is 776 wide.
void ModernShell::placeCanvas()
{
    const QRect area = m_canvasHolder->rect();
    const int left = int(std::round(m_canvasLeftMargin->value()));
    m_canvas->setGeometry(area.adjusted(left, canvasMargin, -canvasMargin, -canvasMargin));
}

void ModernShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    // Paints the background seen behind the rail, the panel and the canvas margins. A scheme
    // without a valid surfaceContainerLow falls back to surface.
    painter.fillRect(rect(), s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
}

// Sizes the two children that no layout manages. The watched widget already has its new size when
// the event arrives, so its height and rect can be used directly. The event itself is passed on to
// the base class.
bool ModernShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_panel)
            m_panelContent->setGeometry(0, 0, domainPanelWidth, m_panel->height());
        else if (watched == m_canvasHolder)
            placeCanvas();
    }
    return QWidget::eventFilter(watched, event);
}
