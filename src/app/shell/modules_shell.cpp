/*
 * Draws the classic shell: a side panel or drawer with the menu, a title bar, a band of module
 * icons and the module's screen. The state is small (current index, recents, expanded section,
 * settings title, panel open or not), and the handlers change it and then call rebuild, which
 * derives every visible part from it. OfficeShellNavigation supplies the rights, the navigation
 * bus and the corrections, and ModuleContentHost decides whether a screen may be built. Menu,
 * popover and screen callbacks hold the shell through a QPointer, because they can outlive it.
 */
#include "app/shell/modules_shell.h"

#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_layout_rules.h"
#include "app/shell/animated_shell_title.h"
#include "app/shell/classic_shell_menu.h"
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
#include "widgets/window_resize_watcher.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

// Both the fixed width of the open panel and the target of its animation, in pixels.
constexpr int sidePanelWidth = 320;
constexpr int maxRecents = 4;

int indexOf(const QString &id)
{
    return moduleIndexForId(id);
}

// Tells whether a section may have an icon band. The match is on the section's title, so renaming
// either of these two in the catalogue changes the answer; no section at all gives false.
bool isBarSection(const std::optional<ModuleSection> &section)
{
    return section && section->title != QLatin1String("Inicio") && section->title != QLatin1String("Ajustes");
}

// A plain surface in a theme colour.
class FilledSurface final : public QWidget
{
public:
    using ColorOf = std::function<QColor(const QWidget *)>;
    FilledSurface(ColorOf color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
    }

protected:
    // The colour is asked for at every paint and never stored, so a theme change, or the icon band
    // turning transparent, needs no more than a repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color(this));
    }

private:
    ColorOf m_color;
};

// Makes a flat button owned by its parent. The object name is more than a label: the floating
// button's style sheet selects by it.
QToolButton *iconButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// One section of the popover.
class PopoverSectionTile final : public ShellNavButton
{
public:
    PopoverSectionTile(const QString &title, bool current, QWidget *parent)
        : ShellNavButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        // The full title stays readable here and in the accessible name even when the painted text
        // is cut short.
        setProperty("sectionTitle", title);
        setSelected(current);
        setFixedHeight(40);
    }

protected:
    // Paints in layers whose order matters: the selected fill, then the translucent hover or
    // pressed tint over it, then the focus ring, and the text last so that nothing dims it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        painter.setPen(Qt::NoPen);
        if (selected()) {
            painter.setBrush(t.scheme.primaryContainer);
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        if (hovered() || isDown()) {
            painter.setBrush(withAlpha(t.scheme.onSurface, isDown() ? 0.12 : 0.06));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 10);
        painter.setFont(t.text.bodyMedium.withWeight(selected() ? 600 : 500).font(this));
        painter.setPen(selected() ? t.scheme.onPrimaryContainer : t.scheme.onSurface);
        // The 24 taken from the width is the sum of the two 12-pixel insets. A tile 200 wide
        // leaves 176 for the text, and a longer title ends in an ellipsis.
        painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 24));
    }
};

// The sections popover: a scrim over the whole window and a small raised panel.
class SectionsPopover final : public QWidget
{
public:
    // Builds, places, shows and focuses the layer in one go, so constructing it is enough to open
    // it. It is a child of the window and not of the shell, which lets the scrim cover everything;
    // the shell must therefore remove it itself.
    SectionsPopover(QWidget *window, const QRect &panelRect, const QString &currentSection,
                    std::function<void(const QString &)> onSection, std::function<void()> onClose)
        : QWidget(window)
        , m_onClose(std::move(onClose))
        , m_panel(new FilledSurface([](const QWidget *w) { return KorvanTheme::of(w).scheme.surface; }, this))
    {
        setObjectName(QStringLiteral("ClassicSectionsPopover"));
        setGeometry(window->rect());
        m_panel->setObjectName(QStringLiteral("ClassicSectionsPanel"));
        auto *column = new QVBoxLayout(m_panel);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        auto *headerRow = new QHBoxLayout;
        auto *header = new QLabel(QStringLiteral("SECCIONES"), m_panel);
        headerRow->addWidget(header, 1);
        auto *close = iconButton(QStringLiteral("ClassicSectionsClose"), m_panel);
        close->setIconSize(QSize(20, 20));
        close->setToolTip(QStringLiteral("Cerrar"));
        connect(close, &QToolButton::clicked, this, [this] { closePopover(); });
        headerRow->addWidget(close);
        column->addLayout(headerRow);
        auto *line = new FilledSurface([](const QWidget *w) { return KorvanTheme::of(w).dividerColor; }, m_panel);
        line->setFixedHeight(1);
        column->addWidget(line);

        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(2);
        ShellNavButton *first = nullptr;
        for (const ModuleSection &section : moduleSections()) {
            if (section.title == QLatin1String("Inicio"))
                continue;
            auto *tile = new PopoverSectionTile(section.title, section.title == currentSection, list);
            // Copied because the click handler runs long after the loop has ended.
            const QString title = section.title;
            connect(tile, &QAbstractButton::clicked, this, [onSection, title] { onSection(title); });
            listColumn->addWidget(tile);
            // Ends up as the current section's tile, or as the first tile when no title matches,
            // and receives the keyboard focus below.
            if (!first || section.title == currentSection)
                first = tile;
        }
        auto *scroll = new QScrollArea(m_panel);
        scroll->setObjectName(QStringLiteral("ClassicSectionsList"));
        scroll->setWidget(list);
        // setWidget fills the content's background; the shell's surface shows through.
        list->setAutoFillBackground(false);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea#ClassicSectionsList { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setFocusPolicy(Qt::NoFocus);
        column->addWidget(scroll, 1);

        // Margins, header row, spacings and divider add up to 57 around the list. Six tiles of 40
        // with gaps of 2 make 250, so the panel wants 307 and gets it if panelRect allows 380; a
        // longer list is capped and scrolls. Change this sum together with the layout values
        // above.
        const int contentHeight = 8 + 32 + 4 + 1 + 4 + list->sizeHint().height() + 8;
        m_panel->setGeometry(panelRect.x(), panelRect.y(), panelRect.width(),
                             std::min(panelRect.height(), contentHeight));
        auto *shadow = new QGraphicsDropShadowEffect(m_panel);
        shadow->setBlurRadius(20);
        shadow->setOffset(0, 6);
        shadow->setColor(withAlpha(Qt::black, 0.25));
        m_panel->setGraphicsEffect(shadow);

        followKorvanTheme(this, [this, header, close] {
            const KorvanThemeData t = KorvanTheme::of(this);
            t.text.labelSmall.withWeight(800).withColor(t.scheme.onSurfaceVariant).applyTo(header);
            close->setIcon(MaterialIcons::icon(QStringLiteral("close"), t.scheme.onSurfaceVariant));
            update();
        });
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly. Focus comes last, and key presses the focused tile ignores travel up its
        // parents to keyPressEvent, which is how Escape reaches this layer.
        show();
        raise();
        if (first)
            first->setFocus(Qt::OtherFocusReason);
    }

    QWidget *panel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const KorvanThemeData t = KorvanTheme::of(this);
        painter.fillRect(rect(), t.scheme.scrim.isValid() ? t.scheme.scrim : QColor(Qt::black));
        // The panel's rounded border is drawn around it here, on the layer.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(t.scheme.outlineVariant, 0.8));
        painter.setBrush(Qt::NoBrush);
        // The outline is moved out by 0.4, half the pen width, so the 0.8 stroke begins exactly at
        // the panel's edge. Drawn inside the panel, it would be covered by the panel's own fill.
        painter.drawRoundedRect(QRectF(m_panel->geometry()).adjusted(-0.4, -0.4, 0.4, 0.4), 18, 18);
    }
    void mousePressEvent(QMouseEvent *) override { closePopover(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            closePopover();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Qt holds back the resize event of a hidden widget until it is shown, so the mask is computed
    // after the constructor has given the panel its final size.
    void resizeEvent(QResizeEvent *) override { updateMask(); }

private:
    // Clips the panel to rounded corners with the same radius of 18 as the outline in paintEvent;
    // the two have to change together.
    void updateMask()
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(m_panel->rect()), 18, 18);
        m_panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void closePopover()
    {
        // The callback is copied first, so it stays alive during the call even if the call gets
        // rid of this object.
        const std::function<void()> onClose = m_onClose;
        if (onClose)
            onClose();
    }

    std::function<void()> m_onClose;
    QWidget *m_panel;
};

} // namespace

ModulesShell::ModulesShell(ShellDependencies deps, const QString &initialModule, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_rules(new OfficeShellNavigation(m_deps.permissions, this))
    , m_sidePanelArea(new QWidget(this))
    , m_sidePanelWidth(new ShellTween(sidePanelWidth, 180, QEasingCurve::OutQuad, this))
    , m_sidePanel(nullptr)
    , m_divider(new FilledSurface([](const QWidget *w) { return KorvanTheme::of(w).dividerColor; }, this))
    , m_titleBar(new FilledSurface([](const QWidget *w) { return KorvanTheme::of(w).appBarBackground; }, this))
    , m_titleRow(new QWidget(m_titleBar))
    , m_menuButton(iconButton(QStringLiteral("ClassicShellMenuButton"), m_titleRow))
    , m_title(new AnimatedShellTitle(m_titleRow))
    , m_titleTrailing(new QHBoxLayout)
    , m_homeButton(iconButton(QStringLiteral("ClassicShellHomeButton"), m_titleRow))
    , m_iconsBand(new FilledSurface(
          [this](const QWidget *w) {
              // Without a title bar the band lets the page behind it show through. The visibility
              // is read while painting, which is why rebuild repaints the band after switching the
              // bar.
              return m_titleBar->isVisible() ? KorvanTheme::of(w).appBarBackground : QColor(Qt::transparent);
          },
          this))
    , m_iconsBar(new GroupTopNavBar(m_iconsBand))
    , m_host(new ModuleContentHost(m_deps.providers, m_deps.permissions))
    , m_content(new CenteredContent(m_host, this))
    , m_floatingMenuButton(iconButton(QStringLiteral("ClassicShellFloatingMenuButton"), this))
{
    setObjectName(QStringLiteral("ModulesShell"));
    // Registered before anything can ask for a module.
    connect(m_rules, &OfficeShellNavigation::busNavigation, this, &ModulesShell::navigateFromBus);
    connect(m_rules, &OfficeShellNavigation::correctionRequested, this, &ModulesShell::applyNavigationFixes);
    m_rules->followNavigationBus();
    // Aliases are resolved before the lookup. The index is set directly, so the opening module
    // does not enter the recents, and its section is expanded through the fallback in rebuild.
    m_moduleIndex = indexOf(normalizeFacturacionModuleId(initialModule));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidePanelArea->setObjectName(QStringLiteral("ClassicSidePanelArea"));
    m_sidePanelArea->setFixedWidth(sidePanelWidth);
    // The menu is in no layout. It takes the size of this area through eventFilter, so it follows
    // each step of the width animation.
    m_sidePanelArea->installEventFilter(this);
    m_sidePanel = makeMenu(false);
    m_sidePanel->setParent(m_sidePanelArea);
    row->addWidget(m_sidePanelArea);
    m_divider->setFixedWidth(1);
    row->addWidget(m_divider);

    auto *main = new QWidget(this);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_titleBar->setObjectName(QStringLiteral("ClassicShellTitleBar"));
    auto *barColumn = new QVBoxLayout(m_titleBar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(4, 0, 8, 0);
    titleLayout->setSpacing(4);
    m_menuButton->setIconSize(QSize(24, 24));
    titleLayout->addWidget(m_menuButton);
    titleLayout->addWidget(m_title, 1);
    m_titleTrailing->setSpacing(0);
    m_titleTrailing->setContentsMargins(0, 0, 0, 0);
    m_homeButton->setIconSize(QSize(26, 26));
    m_homeButton->setToolTip(QStringLiteral("Ir a Inicio"));
    m_homeButton->setAccessibleName(QStringLiteral("Ir a Inicio"));
    m_titleTrailing->addWidget(m_homeButton);
    titleLayout->addLayout(m_titleTrailing);
    barColumn->addWidget(m_titleRow);
    column->addWidget(m_titleBar);

    m_iconsBand->setObjectName(QStringLiteral("ClassicModuleIconsBand"));
    auto *bandLayout = new QVBoxLayout(m_iconsBand);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->addWidget(m_iconsBar);
    column->addWidget(m_iconsBand);
    column->addWidget(m_content, 1);
    row->addWidget(main, 1);

    m_floatingMenuButton->setAutoRaise(false);
    m_floatingMenuButton->setIconSize(QSize(24, 24));
    m_floatingMenuButton->setFixedSize(40, 40);
    auto *shadow = new QGraphicsDropShadowEffect(m_floatingMenuButton);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(withAlpha(Qt::black, 0.3));
    m_floatingMenuButton->setGraphicsEffect(shadow);
    placeFloatingButton();

    connect(m_menuButton, &QToolButton::clicked, this, &ModulesShell::toggleMenu);
    connect(m_floatingMenuButton, &QToolButton::clicked, this, &ModulesShell::toggleMenu);
    connect(m_homeButton, &QToolButton::clicked, this, [this] { selectModuleIndex(indexOf(inicioModuleId)); });
    // Each step of the animation sets the width, rounded to whole pixels: 159.6 gives 160. The
    // area stays visible while the value is above zero and is hidden when it reaches zero, or as
    // soon as the layout is narrow.
    connect(m_sidePanelWidth, &ShellTween::valueChanged, this, [this](double w) {
        m_sidePanelArea->setFixedWidth(int(std::round(w)));
        m_sidePanelArea->setVisible(m_wide && w > 0);
    });
    if (m_deps.permissions)
        connect(m_deps.permissions, &PermissionsNotifier::changed, this, &ModulesShell::rebuild);
    if (m_deps.shellVariant)
        connect(m_deps.shellVariant, &ShellVariantNotifier::changed, this, &ModulesShell::rebuild);
    new WindowResizeWatcher(this, [this] { rebuild(); });
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        const QColor fill = t.scheme.surfaceContainerHigh.isValid() ? t.scheme.surfaceContainerHigh : t.scheme.surface;
        // A style sheet's hover colour replaces the normal one instead of lying over it, so the 8%
        // tint is blended with the fill beforehand into one colour.
        m_floatingMenuButton->setStyleSheet(
            QStringLiteral("QToolButton#ClassicShellFloatingMenuButton { background-color: %1; border: none;"
                           " border-radius: 12px; } QToolButton#ClassicShellFloatingMenuButton:hover {"
                           " background-color: %2; }")
                .arg(cssColor(fill), cssColor(korvan_color::compositeOver(withAlpha(t.scheme.onSurface, 0.08), fill))));
        m_homeButton->setIcon(MaterialIcons::icon(QStringLiteral("home_outlined")));
        rebuild();
    });
    rebuild();
}

ModulesShell::~ModulesShell()
{
    // The popover hangs on the window and would otherwise stay open after the shell is gone.
    removeSectionsPopover();
}

const std::optional<QString> &ModulesShell::empresaScrollAnchor() const
{
    return m_rules->empresaScrollAnchor();
}

// Reads the catalogue without a range check, so m_moduleIndex has to hold a valid index at all
// times; selectModuleIndex turns others away before storing them.
QString ModulesShell::moduleId() const
{
    return moduleCatalog()[m_moduleIndex].id;
}

// Keeps the catalogue's order and drops sections left without modules. A section with indexes 3, 4
// and 5 of which the user may open only 4 is returned with just 4. Missing or unloaded permissions
// give an empty list, so the menu offers nothing until the rights are known.
QList<ModuleSection> ModulesShell::filterSections(const PermissionsNotifier *permissions)
{
    QList<ModuleSection> visible;
    if (!permissions || !permissions->permissions().loaded)
        return visible;
    const UserPermissions &p = permissions->permissions();
    for (const ModuleSection &section : moduleSections()) {
        ModuleSection kept{section.title, {}, section.icon};
        for (int index : section.indexes) {
            const QString &id = moduleCatalog()[index].id;
            // Tested before the rights, so these ids stay out of the menu even for esTitular, who
            // passes the next test for every module.
            if (hiddenDocumentModuleIds().contains(id))
                continue;
            if (p.esTitular || p.canAccessModule(id))
                kept.indexes << index;
        }
        if (!kept.indexes.isEmpty())
            visible << kept;
    }
    return visible;
}

ClassicShellTitles ModulesShell::titlesFor(int moduleIndex, const std::optional<QString> &ajustesTitle)
{
    ClassicShellTitles titles;
    // An index outside the catalogue falls back to its first entry, so the title bar has something
    // to show.
    const ModuleItem &item = moduleCatalog()[isValidModuleIndex(moduleIndex) ? moduleIndex : 0];
    const std::optional<ModuleSection> section = moduleSectionOfIndex(moduleIndex);
    titles.section = section ? section->title.trimmed() : moduleSections().first().title;
    if (item.id == configuracionModuleId) {
        const QString sub = ajustesTitle.value_or(QString()).trimmed();
        titles.title = sub.isEmpty() ? QStringLiteral("Ajustes") : sub;
    } else {
        titles.title = item.title.trimmed();
    }
    // The section is left out when it would repeat the title, ignoring case. Under a section
    // titled "Ajustes", the settings main page shows "Ajustes" alone, while a sub-page reported as
    // " Tema " is trimmed to "Tema" and gets the section beside it.
    titles.showSection = section && titles.section.compare(titles.title, Qt::CaseInsensitive) != 0
                         && item.id != inicioModuleId;
    return titles;
}

// The range test comes first, so the catalogue is not read with a bad index.
bool ModulesShell::canAccessIndex(int index) const
{
    return isValidModuleIndex(index) && m_rules->canOpen(moduleCatalog()[index].id);
}

// Keeps the newest first and without duplicates. From 5, 2, 9, 1 a visit to 9 gives 9, 5, 2, 1,
// and a visit to 7 gives 7, 5, 2, 9, dropping the oldest. The home module is not recorded.
void ModulesShell::updateRecents(int index)
{
    if (index == indexOf(inicioModuleId))
        return;
    m_recentIndexes.removeAll(index);
    m_recentIndexes.prepend(index);
    while (m_recentIndexes.size() > maxRecents)
        m_recentIndexes.removeLast();
}

// Moving to a module overrides the section the user had unfolded by hand.
void ModulesShell::applyExpandedSectionFor(int index)
{
    if (index == indexOf(inicioModuleId))
        m_expandedSection.reset();
    else
        m_expandedSection = moduleSectionTitleOfIndex(index);
}

// The ordinary way to change module, used by the menu, icon band, popover and home button. It does
// not test the rights; the host does so before building a screen. Choosing the module already
// shown does nothing.
void ModulesShell::selectModuleIndex(int index)
{
    if (index == m_moduleIndex || !isValidModuleIndex(index))
        return;
    updateRecents(index);
    m_moduleIndex = index;
    // Must precede rebuild, which passes the anchor on to the screen; otherwise an old anchor
    // would still be applied after an ordinary selection.
    m_rules->forgetAnchor();
    if (moduleId() == configuracionModuleId)
        m_ajustesTitle.reset();
    applyExpandedSectionFor(index);
    rebuild();
}

// Keeps the scroll anchor, unlike selectModuleIndex, because the request may have brought one for
// the screen about to be shown.
void ModulesShell::navigateFromBus(const QString &id)
{
    // Unlike a selection this runs for the module on screen too, so a new anchor arrives.
    const int index = indexOf(id);
    updateRecents(index);
    m_moduleIndex = index;
    if (moduleId() == configuracionModuleId)
        m_ajustesTitle.reset();
    applyExpandedSectionFor(index);
    rebuild();
}

void ModulesShell::applyNavigationFixes()
{
    // Asked afresh when the correction runs, since the module may have changed after it was
    // scheduled.
    const std::optional<QString> target = m_rules->correctedModuleId(moduleId());
    if (!target)
        return;
    const int index = indexOf(*target);
    // selectModuleIndex returns early for the current index, so that case has to rebuild directly.
    if (index != m_moduleIndex)
        selectModuleIndex(index);
    else
        rebuild();
}

// Lists the modules of the current section that the user may open, for the icon band. An empty
// list means no band. Without a preferences notifier the band counts as switched on.
QList<int> ModulesShell::moduleIconsBarIndexes() const
{
    QList<int> indexes;
    const std::optional<ModuleSection> section = moduleSectionOfIndex(m_moduleIndex);
    if (!m_deps.shellVariant || m_deps.shellVariant->showModuleIconsBar()) {
        if (isBarSection(section) && moduleId() != inicioModuleId)
            for (int index : section->indexes)
                if (canAccessIndex(index))
                    indexes << index;
    }
    // One icon offers no choice: a section of three modules with a single one allowed gets no
    // band.
    if (indexes.size() < 2)
        indexes.clear();
    return indexes;
}

ClassicShellMenu *ModulesShell::makeMenu(bool inDrawer)
{
    QPointer<ModulesShell> self(this);
    auto onSelect = [self, inDrawer](int index) {
        if (!self)
            return;
        self->selectModuleIndex(index);
        // Checked again because the selection runs a rebuild and signal handlers, during which the
        // shell may have been destroyed.
        if (inDrawer && self && self->m_drawer)
            self->m_drawer->close();
    };
    auto onExpanded = [self](const QString &title) {
        if (!self)
            return;
        // Stored as an explicit choice, so even an empty title is kept and rebuild does not fall
        // back to the current section.
        self->m_expandedSection = title;
        self->rebuild();
    };
    return new ClassicShellMenu(inDrawer ? ClassicShellMenu::Frame::drawer : ClassicShellMenu::Frame::sidePanel,
                                m_deps.userLabel, onSelect, m_deps.onLogout, onExpanded);
}

// With a wide layout it folds or unfolds the side panel; otherwise it opens the drawer, which is
// made at first use and kept.
void ModulesShell::toggleMenu()
{
    removeSectionsPopover();
    if (m_wide) {
        m_sidePanelOpen = !m_sidePanelOpen;
        rebuild();
        return;
    }
    if (!m_drawer) {
        m_drawer = new ClassicShellDrawer(makeMenu(true), this);
        // The new drawer's menu has no model yet; rebuild supplies it before the drawer opens.
        rebuild();
    }
    m_drawer->open();
}

// The shell takes ownership of the button and deletes the one it replaces, so a caller must not
// use the old pointer afterwards. Null removes the button, and passing the same button again
// changes nothing.
void ModulesShell::setAssistantButton(QWidget *button)
{
    if (m_assistantSlot == button)
        return;
    delete m_assistantSlot;
    m_assistantSlot = button;
    if (button) {
        button->setParent(m_titleRow);
        m_titleTrailing->insertWidget(0, button);
        m_titleTrailing->insertSpacing(1, 4);
    }
    rebuild();
}

void ModulesShell::placeSidePanel()
{
    m_sidePanel->setGeometry(m_sidePanelArea->rect());
}

void ModulesShell::placeFloatingButton()
{
    m_floatingMenuButton->move(8, 8);
    // It lies over the content as a sibling outside any layout, so it has to be brought to the
    // front again.
    m_floatingMenuButton->raise();
}

void ModulesShell::showSectionsPopover()
{
    QWidget *win = window();
    const QSize windowSize = win->size();
    // Used when the title is hidden: the middle of the window, 56 pixels down.
    QPoint anchor(windowSize.width() / 2, 56);
    if (m_title->isVisible() && m_title->width() > 0) {
        const QPoint bottomCentre = m_title->mapTo(win, QPoint(m_title->width() / 2, m_title->height()));
        anchor = bottomCentre;
    }
    const std::optional<ModuleSection> section = moduleSectionOfIndex(m_moduleIndex);
    const int allowance = isBarSection(section) && section->indexes.size() >= 2 && moduleId() != inicioModuleId ? 56 : 0;
    // When the window is too small for the bounds to hold, the panel keeps to the top-left margin.
    const auto clampLow = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
    // 108 is half the panel's width of 216, which centres it under the anchor. In a window 1000
    // wide with the anchor at 500, left is 392, inside the range 12 to 772. In one 200 wide the
    // upper bound is -28, so the lower bound wins with 12 and the width shrinks to 176.
    const int left = clampLow(anchor.x() - 108, 12, windowSize.width() - 216 - 12);
    const int top = clampLow(anchor.y() + 8 + allowance, 12, windowSize.height() - 380 - 12);
    const QRect panel(left, top, std::min(216, windowSize.width() - 24), std::min(380, windowSize.height() - 24));

    // Closes an earlier popover, so there is at most one at a time.
    removeSectionsPopover();
    QPointer<ModulesShell> self(this);
    m_sectionsPopover = new SectionsPopover(
        win, panel, section ? section->title : QString(),
        [self](const QString &title) {
            if (!self)
                return;
            // The popover goes before the selection, so the rebuild that follows does not run
            // underneath it.
            self->removeSectionsPopover();
            // Opens the first module of the chosen section; a section without modules only closes
            // the popover.
            for (const ModuleSection &s : moduleSections())
                if (s.title == title && !s.indexes.isEmpty())
                    self->selectModuleIndex(s.indexes.first());
        },
        [self] {
            if (self)
                self->removeSectionsPopover();
        });
}

void ModulesShell::removeSectionsPopover()
{
    // The call often comes from a click on one of the popover's own children, and deleting it at
    // once would destroy the sender while its signal is still running. Hiding it below makes it
    // vanish immediately all the same.
    if (m_sectionsPopover)
        m_sectionsPopover->deleteLater();
    if (m_sectionsPopover)
        m_sectionsPopover->hide();
    m_sectionsPopover = nullptr;
}

// Brings every visible part in line with the state. It is called after each change, be it of
// module, rights, preferences, theme or window size, and can be repeated freely. The flag turns
// away calls made while it is running, so a step in here must not count on a nested rebuild.
void ModulesShell::rebuild()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    const QString id = moduleId();
    if (m_lastSyncedModuleId != id) {
        // Recorded before the signal is sent, so one change of module is announced once however
        // many rebuilds follow.
        m_lastSyncedModuleId = id;
        emit currentModuleChanged(id);
    }

    const bool wide = shellUsesWideChrome(QSizeF(KorvanTheme::windowSize(this)));
    // The side panel takes over in a wide window, so an open drawer would show the menu twice.
    if (wide && m_drawer && m_drawer->isOpen())
        m_drawer->close();
    m_wide = wide;

    const QList<ModuleSection> sections = filterSections(m_deps.permissions);
    // Scheduled and not applied here, because the selection a correction makes ends in a rebuild
    // that the guard above would refuse.
    if (m_rules->correctionDue(id))
        m_rules->scheduleCorrection();

    const ClassicShellTitles titles = titlesFor(m_moduleIndex, m_ajustesTitle);
    const std::optional<ModuleSection> section = moduleSectionOfIndex(m_moduleIndex);

    ClassicShellMenuModel model;
    model.sections = sections;
    model.currentIndex = m_moduleIndex;
    model.recentIndexes = m_recentIndexes;
    // The user's or the last navigation's choice comes first. Without one the home module unfolds
    // nothing and other modules unfold their own section.
    model.expandedSection = m_expandedSection.value_or(id == inicioModuleId ? QString() : titles.section);
    m_sidePanel->setModel(model);
    if (m_drawer)
        m_drawer->menu()->setModel(model);

    const QList<int> barIndexes = moduleIconsBarIndexes();
    const bool showBar = !barIndexes.isEmpty();
    if (showBar) {
        QPointer<ModulesShell> self(this);
        m_iconsBar->setEntries(
            barIndexes, m_moduleIndex, [](int index) { return moduleCatalog()[index]; },
            [self](int index) {
                if (self)
                    self->selectModuleIndex(index);
            },
            &ClassicShellMenu::paintModuleIcon);
    }
    m_iconsBand->setVisible(showBar);

    // The screen receives a way to ask for a rebuild but no access to the shell's state.
    ModuleContentArgs args = officeModuleContentArgs(id, m_deps, m_rules, this, [this] { rebuild(); });
    QPointer<ModulesShell> self(this);
    args.onAjustesRouteChanged = [self](const std::optional<QString> &title) {
        if (!self)
            return;
        const QString t = title.value_or(QString()).trimmed();
        // No title and an empty title count as the same, and a report that changes nothing causes
        // no rebuild, so a screen may report repeatedly at no cost.
        if (self->m_ajustesTitle.value_or(QString()) != t) {
            self->m_ajustesTitle = t;
            self->rebuild();
        }
    };
    m_host->showModule(args);
    const std::optional<QString> sectionLabel = section ? std::optional<QString>(section->title) : std::nullopt;
    // The reading width is limited only in the wide layout and for sections that do not ask for
    // the full width. QWIDGETSIZE_MAX is Qt's value for no limit.
    m_content->setMaximumContentWidth(wide && !isFullWidthSection(sectionLabel) ? moduleContentMaxWidth
                                                                                : QWIDGETSIZE_MAX);

    const bool showTitleBar = !m_deps.shellVariant || m_deps.shellVariant->showTitleBreadcrumbBar();
    m_titleBar->setVisible(showTitleBar);
    // The row gives up 8 pixels when the icon band sits below it.
    m_titleRow->setFixedHeight(showBar ? 48 : 56);
    const QString menuIcon = wide ? (m_sidePanelOpen ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"))
                                  : QStringLiteral("menu");
    m_menuButton->setIcon(MaterialIcons::icon(menuIcon));
    m_menuButton->setToolTip(wide ? (m_sidePanelOpen ? QStringLiteral("Ocultar menú") : QStringLiteral("Mostrar menú"))
                                  : QStringLiteral("Abrir menú"));
    m_title->setTitle(titles.section, titles.title, titles.showSection,
                      titles.showSection ? std::function<void()>([self] {
                          if (self)
                              self->showSectionsPopover();
                      })
                                         : std::function<void()>());
    m_homeButton->setVisible(id != inicioModuleId);
    if (m_assistantSlot)
        m_assistantSlot->setVisible(!m_deps.shellVariant || m_deps.shellVariant->showKorvanExpertButton());

    // The exact opposite of the title bar's visibility, so there is one menu button on screen
    // whichever way the preference is set.
    m_floatingMenuButton->setVisible(!showTitleBar);
    m_floatingMenuButton->setIcon(MaterialIcons::icon(wide && m_sidePanelOpen ? QStringLiteral("chevron_left")
                                                                              : QStringLiteral("menu_rounded")));
    m_floatingMenuButton->setToolTip(m_menuButton->toolTip());
    placeFloatingButton();

    const double targetWidth = wide && m_sidePanelOpen ? sidePanelWidth : 0;
    // Before the shell is on screen the width is set at once, so it does not open with a sliding
    // panel.
    if (!isVisible())
        m_sidePanelWidth->jumpTo(targetWidth);
    else
        m_sidePanelWidth->animateTo(targetWidth);
    // While the panel closes the value is still above zero, so the area stays until the animation
    // ends and the handler in the constructor hides it. When it opens from zero, the same handler
    // shows it at the first step.
    m_sidePanelArea->setVisible(wide && m_sidePanelWidth->value() > 0);
    m_divider->setVisible(wide && m_sidePanelOpen);
    // Its colour depends on whether the title bar is visible, which may have changed above.
    m_iconsBand->update();
    m_rebuilding = false;
}

bool ModulesShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sidePanelArea && event->type() == QEvent::Resize)
        placeSidePanel();
    // The resize is observed and passed on, so the area still handles it itself.
    return QWidget::eventFilter(watched, event);
}
