/*
 * Builds the classic shell's navigation menu and the sliding drawer that can hold it. The owner
 * passes a model to setModel, which compares it with the last one, rebuilds just the section list
 * or the quick-access row when their content differs, and then refreshes the selection marks on
 * the widgets that stay. Clicks go the other way, through select and the stored callbacks, and the
 * menu does not change its own current module. The private button classes paint themselves from
 * the current theme and are created again on each rebuild, so keyboard focus and tab order are
 * restored by hand.
 */
#include "app/shell/classic_shell_menu.h"

#include "app/shell/shell_nav_button.h"
#include "theme/brand_assets.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/elided_text_label.h"
#include "widgets/window_resize_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using korvan_color::compositeOver;
using korvan_color::cssColor;
using korvan_color::withAlpha;

namespace {

// Used as an assumed width, for the quick-access size hint and for its height while the menu has
// no width yet; the real width comes from the owner.
constexpr int panelWidth = 320;
// Several sizes derive from this: quick-access icons are 30 square, module tiles 42 high and the
// settings block 46 high.
constexpr int tileIconSize = 22;

const int inicioIndex = moduleIndexForId(QStringLiteral("inicio"));
const int configuracionIndex = moduleIndexForId(QStringLiteral("configuracion"));

// A theme may leave a surface tone unset, and an invalid colour would not paint the intended
// background, so the plain surface stands in.
QColor orSurface(const QColor &color, const KorvanColorScheme &s)
{
    return color.isValid() ? color : s.surface;
}

// The colour is set again through the theme callback, because a style sheet holds a fixed colour
// and would keep the old one after a theme change.
QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("ClassicMenuDivider"));
    followKorvanTheme(line, [line] {
        const KorvanThemeData t = KorvanTheme::of(line);
        line->setStyleSheet(QStringLiteral("background-color: %1;").arg(cssColor(t.dividerColor)));
    });
    return line;
}

// "Ir a Inicio": nothing below 36 of width, a square icon button up to 139, the full button from 140.
class MenuHomeButton final : public ShellNavButton
{
public:
    explicit MenuHomeButton(QWidget *parent)
        : ShellNavButton(parent)
    {
        setModuleId(QStringLiteral("inicio"));
        setText(QStringLiteral("Ir a Inicio"));
        setToolTip(QStringLiteral("Ir a Inicio"));
        setAccessibleName(QStringLiteral("Ir a Inicio"));
        setFixedHeight(40);
        // With the horizontal policy ignored, the layout may squeeze the button below its text
        // width, which is what lets form() reach its narrow shapes.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    enum class Form { none, square, full };
    // Worked out from the current width on each call, so no state has to be kept in step with
    // resizing: 35 gives none, 36 and 139 give square, 140 gives full.
    Form form() const { return width() < 36 ? Form::none : width() < 140 ? Form::square : Form::full; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Form f = form();
        if (f == Form::none)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        // The square is centred: at 100 by 40 it starts at (32, 2). The full box is drawn in by
        // half a pixel so that the 1 wide outline stays inside the widget.
        const QRectF box = f == Form::square ? QRectF((width() - 36) / 2.0, (height() - 36) / 2.0, 36, 36)
                                             : QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(t.scheme.outline, 1));
        painter.setBrush(isDown() ? withAlpha(t.scheme.onSurface, 0.12)
                                  : hovered() ? withAlpha(t.scheme.onSurface, 0.08) : QColor(Qt::transparent));
        painter.drawRoundedRect(box, 20, 20);
        if (keyboardFocus())
            paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), 22);
        if (f == Form::square) {
            MaterialIcons::paint(&painter, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)),
                                 QStringLiteral("home_outlined"), t.scheme.onSurface);
            return;
        }
        QFont font = t.text.titleMedium.withWeight(500).font(this);
        const QFontMetrics metrics(font);
        // The label gets what is left after the icon (22), the gap (8) and the side padding (32 in
        // all). At a width of 200 the box is 199 wide and the label may take 137.
        const QString label = metrics.elidedText(text(), Qt::ElideRight, int(box.width()) - 22 - 8 - 32);
        const int contentWidth = 22 + 8 + metrics.horizontalAdvance(label);
        // Icon and label are centred as one group. At a width of 200 with a label of 70, the
        // content is 100 wide, the icon starts at 50 and the text at 80.
        const double left = box.center().x() - contentWidth / 2.0;
        MaterialIcons::paint(&painter, QRectF(left, box.center().y() - 11, 22, 22), QStringLiteral("home_outlined"),
                             t.scheme.onSurface);
        painter.setFont(font);
        painter.setPen(t.scheme.onSurface);
        painter.drawText(QRectF(left + 30, box.top(), contentWidth, box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
    }
};

// A round-cornered shortcut to one recent module. It keeps the catalog index and reads the item by
// it without a range check, so the index must be valid; quickAccessIndexes filters out the others.
class QuickAccessIcon final : public ShellNavButton
{
public:
    QuickAccessIcon(int index, bool selected, QWidget *parent)
        : ShellNavButton(parent)
        , m_index(index)
    {
        const ModuleItem &item = moduleCatalog()[index];
        setModuleId(item.id);
        setToolTip(item.title);
        setAccessibleName(item.title);
        setFixedSize(tileIconSize + 8, tileIconSize + 8);
        setSelected(selected);
    }
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        painter.setPen(Qt::NoPen);
        if (selected()) {
            painter.setBrush(withAlpha(t.scheme.primaryContainer, 0.55));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (isDown() || hovered()) {
            painter.setBrush(withAlpha(t.scheme.onSurface, isDown() ? 0.12 : 0.08));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 8);
        ClassicShellMenu::paintModuleIcon(painter, QRectF(4, 4, tileIconSize, tileIconSize), moduleCatalog()[m_index],
                                          selected(), t.scheme.onSurfaceVariant, this);
    }

private:
    int m_index;
};

// Icons that wrap over as many lines as they need, 15 apart.
class QuickAccessRow final : public QWidget
{
public:
    explicit QuickAccessRow(QWidget *parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // Takes ownership of the new icons and deletes the old ones at once, so no caller may keep a
    // pointer from an earlier icons() call. A child added to a parent that is already visible
    // stays hidden until it is shown, hence the show().
    void setIcons(const QList<QuickAccessIcon *> &icons)
    {
        qDeleteAll(m_icons);
        m_icons = icons;
        for (QuickAccessIcon *icon : icons) {
            icon->setParent(this);
            icon->show();
        }
        updateGeometry();
        place();
    }
    const QList<QuickAccessIcon *> &icons() const { return m_icons; }

    bool hasHeightForWidth() const override { return true; }
    // Measures with the same walk that places the icons, so the height reported and the lines
    // drawn agree.
    int heightForWidth(int w) const override { return layoutHeight(w, false); }
    QSize sizeHint() const override { return {panelWidth, heightForWidth(panelWidth)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    static constexpr int margin = 16;
    static constexpr int gap = 15;

    // Walks the icons from left to right and returns the height used; apply decides whether they
    // are also moved. Each step is 45 (30 plus the gap). At a width of 320 four icons start at 16,
    // 61, 106 and 151 and the height is 30; at 130 the third would end at 136, beyond the limit of
    // 114, so it wraps to y 45 and the height is 75.
    int layoutHeight(int w, bool apply) const
    {
        if (m_icons.isEmpty())
            return 0;
        int x = margin;
        int y = 0;
        const int size = tileIconSize + 8;
        for (QuickAccessIcon *icon : m_icons) {
            // The first icon of a line stays there even when it does not fit; wrapping it would
            // only add an empty line above.
            if (x > margin && x + size > w - margin) {
                x = margin;
                y += size + gap;
            }
            if (apply)
                icon->move(x, y);
            x += size + gap;
        }
        return y + size;
    }
    void place() { layoutHeight(width(), true); }

    QList<QuickAccessIcon *> m_icons;
};

// The clickable title of a section. It shows and stores the expanded state, but the body's
// visibility is handled by the click handler in rebuildSections.
class SectionHeaderButton final : public ShellNavButton
{
public:
    SectionHeaderButton(const QString &title, bool expanded, bool compact, QWidget *parent)
        : ShellNavButton(parent)
        , m_expanded(expanded)
        , m_compact(compact)
    {
        setText(title.toUpper());
        setAccessibleName(title);
        // The text is in capitals, so the original title is kept as a property; rebuildSections
        // reads it to give the focus back to the same header.
        setProperty("sectionTitle", title);
        setFixedHeight(compact ? 40 : 44);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KorvanThemeData t = KorvanTheme::of(this);
        if (isDown() || hovered()) {
            painter.fillRect(rect(), withAlpha(t.scheme.onSurface, isDown() ? 0.10 : 0.05));
        }
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 6);
        const int side = m_compact ? 12 : 14;
        const QFont font = t.text.labelSmall.withWeight(800).font(this);
        painter.setFont(font);
        painter.setPen(t.scheme.onSurfaceVariant);
        // The 28 on the right is the arrow (24) and a gap of 4. At a width of 300 with a side of
        // 14, the text ends at 258 and the arrow starts at 262.
        const QRect textRect = rect().adjusted(side, 0, -side - 28, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
        MaterialIcons::paint(&painter, QRectF(width() - side - 24, height() / 2.0 - 12, 24, 24),
                             m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                             t.scheme.onSurfaceVariant);
    }

private:
    bool m_expanded;
    bool m_compact;
};

// One module row inside a section. A new tile starts with its bar at the final width for its
// selection, so rebuilding the list does not replay the animation; later changes go through
// setSelectedAnimated.
class DrawerModuleTile final : public ShellNavButton
{
public:
    DrawerModuleTile(int index, bool selected, QWidget *parent)
        : ShellNavButton(parent)
        , m_index(index)
        , m_bar(new ShellTween(selected ? 3 : 0, 160, QEasingCurve::OutQuad, this))
    {
        const ModuleItem &item = moduleCatalog()[index];
        setModuleId(item.id);
        setText(item.title);
        setAccessibleName(item.title);
        setFixedHeight(tileIconSize + 20);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setSelected(selected);
        connect(m_bar, &ShellTween::valueChanged, this, [this] { update(); });
    }
    int index() const { return m_index; }
    // The colours switch at once with setSelected, and just the bar on the left edge grows or
    // shrinks, between 0 and 3.
    void setSelectedAnimated(bool selected)
    {
        setSelected(selected);
        m_bar->animateTo(selected ? 3 : 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        painter.fillRect(rect(), selected() ? withAlpha(s.primaryContainer, 0.55)
                                            : orSurface(t.dark ? s.surfaceContainer : s.surfaceContainerLow, s));
        if (isDown() || hovered())
            painter.fillRect(rect(), withAlpha(s.onSurface, isDown() ? 0.10 : 0.05));
        // Painted after the hover tint so that the tint does not dull the bar.
        if (m_bar->value() > 0)
            painter.fillRect(QRectF(0, 0, m_bar->value(), height()), s.primary);
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 4);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF iconRect(16, (height() - tileIconSize) / 2.0, tileIconSize, tileIconSize);
        ClassicShellMenu::paintModuleIcon(painter, iconRect, moduleCatalog()[m_index], selected(),
                                          selected() ? s.onPrimaryContainer : s.onSurfaceVariant, this);
        const QFont font = t.text.bodyMedium.withWeight(selected() ? 600 : 500).font(this);
        painter.setFont(font);
        painter.setPen(selected() ? s.onPrimaryContainer : s.onSurface);
        // The text starts at 48: the left margin (16), the icon (22) and a gap (10).
        const QRect textRect = rect().adjusted(16 + tileIconSize + 10, 0, -16, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    int m_index;
    ShellTween *m_bar;
};

// The panel under an expanded section header.
class SectionBody final : public QWidget
{
public:
    explicit SectionBody(QWidget *parent)
        : QWidget(parent)
        , m_column(new QVBoxLayout(this))
    {
        // The top margin leaves the 10 high gradient band free and the bottom one leaves room for
        // the border line; the tiles fill their whole area and would cover both.
        m_column->setContentsMargins(0, 10, 0, 1);
        m_column->setSpacing(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        const QColor base = orSurface(s.surfaceContainerLow, s);
        // The base is lightened in a light theme and darkened in a dark one, by 10 %, which sets
        // the panel apart from the tiles around it.
        painter.fillRect(rect(), compositeOver(withAlpha(t.dark ? QColor(Qt::black) : QColor(Qt::white), 0.10), base));
        QLinearGradient band(0, 0, 0, 10);
        band.setColorAt(0, withAlpha(Qt::white, t.dark ? 0.10 : 0.06));
        band.setColorAt(1, Qt::transparent);
        painter.fillRect(QRect(0, 0, width(), 10), band);
        const QColor border = withAlpha(s.outlineVariant, t.dark ? 0.60 : 0.85);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 0.9));
        // The pen is 0.9 wide, so placing its centre 0.45 from the edge keeps the whole line
        // inside the widget.
        painter.drawLine(QPointF(0, 0.45), QPointF(width(), 0.45));
        painter.drawLine(QPointF(0, height() - 0.45), QPointF(width(), height() - 0.45));
    }

private:
    QVBoxLayout *m_column;
};

// The settings entry at the foot of the menu.
class ControlCenterBlock final : public ShellNavButton
{
public:
    explicit ControlCenterBlock(QWidget *parent)
        : ShellNavButton(parent)
    {
        setModuleId(QStringLiteral("configuracion"));
        setText(QStringLiteral("Ajustes"));
        setAccessibleName(QStringLiteral("Ajustes"));
        setFixedHeight(tileIconSize + 24);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const KorvanThemeData t = KorvanTheme::of(this);
        const KorvanColorScheme &s = t.scheme;
        painter.fillRect(rect(), selected() ? withAlpha(s.primaryContainer, 0.85)
                                            : orSurface(t.dark ? s.surfaceContainer : s.surfaceContainerLow, s));
        if (hovered() || isDown())
            painter.fillRect(rect(), withAlpha(s.onSurface, t.dark ? 0.08 : 0.05));
        if (keyboardFocus())
            paintFocusRing(painter, rect(), 4);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = t.text.titleSmall.withWeight(600).font(this);
        const QFontMetrics metrics(font);
        // The 32 is a margin of 16 on each side. On a very narrow menu the rest would be negative,
        // so it stops at 0.
        const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 32 - tileIconSize - 10));
        const int content = tileIconSize + 10 + metrics.horizontalAdvance(label);
        // Icon and label are centred together, but not closer than 16 to the left edge. At a width
        // of 320 with a label of 60 the content is 92, the icon starts at 114 and the text at 146.
        const double left = std::max(16.0, (width() - content) / 2.0);
        MaterialIcons::paint(&painter, QRectF(left, (height() - tileIconSize) / 2.0, tileIconSize, tileIconSize),
                             selected() ? QStringLiteral("settings") : QStringLiteral("settings_outlined"),
                             selected() ? s.onPrimaryContainer : s.onSurfaceVariant);
        painter.setFont(font);
        painter.setPen(selected() ? s.onPrimaryContainer : s.onSurface);
        painter.drawText(QRectF(left + tileIconSize + 10, 0, metrics.horizontalAdvance(label) + 2, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, label);
    }
};

} // namespace

// setModel returns early when this says equal, so a field added to the model must be compared here
// too, or a change in it would not reach the menu. The order of the sections and of their indexes
// counts.
bool ClassicShellMenuModel::operator==(const ClassicShellMenuModel &other) const
{
    if (sections.size() != other.sections.size())
        return false;
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i].title != other.sections[i].title || sections[i].indexes != other.sections[i].indexes)
            return false;
    return currentIndex == other.currentIndex && recentIndexes == other.recentIndexes
           && expandedSection == other.expandedSection;
}

// Shared by the module tiles and the quick-access icons, so both show the same badge. The context
// widget only supplies the theme for the badge colours; the icon colour is the caller's choice.
void ClassicShellMenu::paintModuleIcon(QPainter &painter, const QRectF &rect, const ModuleItem &item, bool selected,
                                       const QColor &color, const QWidget *context)
{
    MaterialIcons::paint(&painter, rect, selected ? item.selectedIcon : item.icon, color);
    if (!isDocumentModule(item.id))
        return;
    // A small document badge over the bottom-left corner, reaching 2 beyond the icon.
    const KorvanColorScheme s = KorvanTheme::of(context).scheme;
    // For an icon at (4, 4) that is 22 square, the badge covers 2 to 14 across and 16 to 28 down,
    // still inside the 30 square quick-access button.
    const QRectF badge(rect.left() - 2, rect.bottom() + 2 - 12, 12, 12);
    // The caller goes on painting with the same painter, so its pen, brush and hints are put back
    // at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(s.outlineVariant, 1));
    painter.setBrush(s.surface);
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    MaterialIcons::paint(&painter, QRectF(badge.center() - QPointF(5, 5), QSizeF(10, 10)),
                         selected ? QStringLiteral("description") : QStringLiteral("description_outlined"),
                         s.onSurface);
    painter.restore();
}

// Goes by the id prefix, underscore included: an id of just "archivos" is not a document module.
bool ClassicShellMenu::isDocumentModule(const QString &id)
{
    return id.startsWith(QLatin1String("archivos_"));
}

// Picks up to four modules to show, in the order of the recents. With inicioIndex at 0 and the
// other indexes valid, the list 0, 5, 5, 9, 2, 7, 3 gives 5, 9, 2, 7: the home module and the
// repeat are skipped without using up a place.
QList<int> ClassicShellMenu::quickAccessIndexes(const QList<int> &recentIndexes)
{
    QList<int> taken;
    for (int index : recentIndexes) {
        if (taken.size() == 4)
            break;
        // The home module has its own button. The validity test also protects the catalog lookup
        // made later with these indexes.
        if (index == inicioIndex || taken.contains(index) || !isValidModuleIndex(index))
            continue;
        taken << index;
    }
    return taken;
}

// Builds the fixed frame from top to bottom; the sections and quick icons are filled in by
// setModel. m_sectionsHost starts without a parent because the scroll area takes ownership of it
// in setWidget.
ClassicShellMenu::ClassicShellMenu(Frame frame, QString userLabel, std::function<void(int)> onSelect,
                                   std::function<void()> onLogout,
                                   std::function<void(const QString &)> onSectionExpanded, QWidget *parent)
    : QWidget(parent)
    , m_frame(frame)
    , m_userLabel(std::move(userLabel))
    , m_onSelect(std::move(onSelect))
    , m_onLogout(std::move(onLogout))
    , m_onSectionExpanded(std::move(onSectionExpanded))
    , m_header(new QWidget(this))
    , m_home(new MenuHomeButton(this))
    , m_quickAccess(new QuickAccessRow(this))
    , m_sectionsHost(new QWidget)
    , m_sectionsLayout(new QVBoxLayout(m_sectionsHost))
    , m_sectionsScroll(new QScrollArea(this))
    , m_settings(new ControlCenterBlock(this))
    , m_logout(new QPushButton(QStringLiteral("Cerrar sesión"), this))
{
    setObjectName(frame == Frame::drawer ? QStringLiteral("ClassicShellDrawerMenu")
                                         : QStringLiteral("ClassicShellSidePanel"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    // By default a top layout imposes its children's minimum size on the widget. Without that
    // constraint the owner can make the menu narrower than its content, down to nothing.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the logo, then the settings shortcut and the user.
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setSpacing(0);
    QLabel *logo = BrandAssets::appLogoWidget(this, 80);
    logo->setParent(m_header);
    headerColumn->addWidget(logo, 0, Qt::AlignHCenter);
    headerColumn->addSpacing(10);
    auto *userRow = new QHBoxLayout;
    userRow->setSpacing(6);
    auto *person = new QToolButton(m_header);
    person->setObjectName(QStringLiteral("ClassicMenuUserSettings"));
    person->setIcon(MaterialIcons::icon(QStringLiteral("person_outline")));
    person->setIconSize(QSize(22, 22));
    person->setToolTip(QStringLiteral("Ajustes"));
    person->setAccessibleName(QStringLiteral("Ajustes"));
    person->setAutoRaise(true);
    connect(person, &QToolButton::clicked, this, [this] { select(configuracionIndex); });
    userRow->addWidget(person);
    auto *user = new ElidedTextLabel(m_userLabel, [](const QWidget *w) {
        return KorvanTheme::of(w).text.titleMedium.withWeight(800);
    }, m_header);
    user->setObjectName(QStringLiteral("ShellUserLabel"));
    // The label takes the width left beside the button and elides, so a long user name does not
    // widen the menu.
    user->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    userRow->addWidget(user, 1);
    headerColumn->addLayout(userRow);
    headerColumn->addSpacing(8);
    column->addWidget(m_header);
    column->addWidget(divider(this));

    auto *homeRow = new QHBoxLayout;
    homeRow->setContentsMargins(12, 10, 12, 10);
    homeRow->addWidget(m_home);
    connect(m_home, &QAbstractButton::clicked, this, [this] { select(inicioIndex); });
    column->addLayout(homeRow);
    column->addWidget(m_quickAccess);
    column->addWidget(divider(this));

    m_sectionsLayout->setContentsMargins(0, 4, 0, 4);
    m_sectionsLayout->setSpacing(0);
    m_sectionsScroll->setObjectName(QStringLiteral("ClassicMenuSections"));
    m_sectionsScroll->setWidget(m_sectionsHost);
    // setWidget fills the content's background; the shell's surface shows through.
    m_sectionsHost->setAutoFillBackground(false);
    // The content follows the width of the viewport. Horizontal scrolling is off, so content with
    // a width of its own could be cut with no way to reach it.
    m_sectionsScroll->setWidgetResizable(true);
    m_sectionsScroll->setFrameShape(QFrame::NoFrame);
    m_sectionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector names this scroll area, so the transparent background is not passed on to the
    // widgets inside; it must match the object name set above.
    m_sectionsScroll->setStyleSheet(QStringLiteral("QScrollArea#ClassicMenuSections { background: transparent; }"));
    m_sectionsScroll->viewport()->setAutoFillBackground(false);
    m_sectionsScroll->setMinimumWidth(0);
    m_sectionsScroll->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_sectionsScroll, 1);

    m_settingsDividerAbove = divider(this);
    column->addWidget(m_settingsDividerAbove);
    column->addWidget(m_settings);
    connect(m_settings, &QAbstractButton::clicked, this, [this] { select(configuracionIndex); });
    m_settingsDividerBelow = divider(this);
    column->addWidget(m_settingsDividerBelow);

    m_logout->setObjectName(QStringLiteral("ShellLogoutButton"));
    m_logout->setCursor(Qt::PointingHandCursor);
    m_logout->setIconSize(QSize(20, 20));
    m_logout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(m_logout, &QPushButton::clicked, this, [this] {
        // The logout replaces the whole signed-in root: touch nothing after it.
        const std::function<void()> logout = m_onLogout;
        if (logout)
            logout();
    });
    auto *logoutRow = new QHBoxLayout;
    logoutRow->setContentsMargins(12, 8, 12, frame == Frame::drawer ? 16 : 12);
    logoutRow->addWidget(m_logout);
    column->addLayout(logoutRow);

    // Icon and style sheet both hold fixed colours taken from the theme, so they are made again on
    // a theme change, while the painted parts just need an update.
    followKorvanTheme(this, [this] {
        const KorvanThemeData t = KorvanTheme::of(this);
        m_logout->setIcon(MaterialIcons::icon(QStringLiteral("logout"), t.scheme.error));
        m_logout->setStyleSheet(QStringLiteral("QPushButton#ShellLogoutButton { color: %1; background: transparent;"
                                               " border: none; border-radius: 14px; padding: 12px; text-align: left; }"
                                               " QPushButton#ShellLogoutButton:hover { background: %2; }")
                                    .arg(cssColor(t.scheme.error), cssColor(withAlpha(t.scheme.error, 0.08))));
        update();
    });
    // Compact mode depends on the width of the whole window, which can change while the menu keeps
    // its own size, so the menu's resize events would not be enough.
    new WindowResizeWatcher(this, [this] { applyCompactMode(); });
    // Runs before the first model so that the section headers are built once, already in the right
    // size.
    applyCompactMode();
    // The empty model brings the menu to a defined state: no sections, and the quick-access row
    // and settings entry hidden until a real model arrives.
    setModel({});
}

void ClassicShellMenu::select(int index)
{
    // The callback may replace the content or even delete this menu, so a local copy is run and no
    // member is used afterwards.
    const std::function<void(int)> onSelect = m_onSelect;
    if (onSelect)
        onSelect(index);
}

// At a window width of 479 the header margins are 12 and the section headers 40 high; from 480
// they are 20 and 44. The header height is fixed when a button is built, so crossing the limit
// rebuilds the sections; before the first model just the flag is stored.
void ClassicShellMenu::applyCompactMode()
{
    const bool compact = KorvanTheme::windowSize(this).width() < 480;
    const int side = compact ? 12 : 20;
    m_header->layout()->setContentsMargins(side, side, side, 0);
    if (compact != m_compact) {
        m_compact = compact;
        if (m_hasModel)
            rebuildSections();
    }
}

// Applies a new model with as little rebuilding as possible. When only the current module changes,
// the widgets stay, and so do the scroll position, the focus and the sections the user has opened
// by hand; just the selection marks move.
void ClassicShellMenu::setModel(const ClassicShellMenuModel &model)
{
    if (m_hasModel && model == m_model)
        return;
    const ClassicShellMenuModel before = std::exchange(m_model, model);
    const bool first = !std::exchange(m_hasModel, true);
    bool sectionsChanged = first || before.expandedSection != model.expandedSection
                           || before.sections.size() != model.sections.size();
    // Runs only when both lists have the same length, because a difference in size has already set
    // the flag; that keeps the index valid for both.
    for (int i = 0; !sectionsChanged && i < model.sections.size(); ++i)
        sectionsChanged = before.sections[i].title != model.sections[i].title
                          || before.sections[i].indexes != model.sections[i].indexes;
    if (sectionsChanged)
        rebuildSections();
    // Compares what would be shown, not the raw recents: a fifth valid module added after four
    // shown ones changes nothing here.
    const bool quickChanged = first || quickAccessIndexes(before.recentIndexes) != quickAccessIndexes(model.recentIndexes);
    if (quickChanged)
        rebuildQuickAccess();
    if (sectionsChanged || quickChanged)
        fixTabOrder();
    // Needed even without a rebuild, since the kept tiles still mark the previous module; after a
    // rebuild it also sets the settings entry, which is not rebuilt.
    updateSelection();
}

// Qt puts new widgets at the end of the focus chain, so after a rebuild the sections would come
// after the logout button. The whole chain is therefore linked again, pair by pair. Entries of
// collapsed sections are included; Tab passes over hidden widgets, and they have their place once
// the section opens.
void ClassicShellMenu::fixTabOrder()
{
    // Tab follows the visual order, whatever was rebuilt last.
    QList<QWidget *> order{m_header->findChild<QToolButton *>(), m_home};
    for (ShellNavButton *entry : quickAccessEntries())
        order << entry;
    for (QAbstractButton *candidate : m_sectionsHost->findChildren<QAbstractButton *>())
        order << candidate;
    order << m_settings << m_logout;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Deletes the section widgets and builds them again from m_model, then gives the focus back and
// shows or hides the settings entry. The new tiles get their selection directly, so a rebuild from
// applyCompactMode needs no updateSelection.
void ClassicShellMenu::rebuildSections()
{
    // A rebuilt menu keeps the keyboard where it was.
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && m_sectionsHost->isAncestorOf(focused);
    // Copied out now, because the focused widget may be deleted in the loop below. A module entry
    // is found again by its id; a header, when that id is empty, by its section title.
    const QString focusedId = hadFocus ? focused->property("moduleId").toString() : QString();
    const QString focusedSection = hadFocus ? focused->property("sectionTitle").toString() : QString();

    // A layout item does not own its widget, so both are deleted. Deleting the tile takes its
    // header, body and entries along; the stretch at the end has no widget, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_sectionsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ModuleSection &section : std::as_const(m_model.sections)) {
        // These two have fixed places of their own, the home button and the settings entry, so
        // listing them would show them twice.
        if (section.title == QLatin1String("Inicio") || section.title == QLatin1String("Ajustes"))
            continue;
        const bool expanded = section.title == m_model.expandedSection;
        auto *tile = new QWidget(m_sectionsHost);
        tile->setObjectName(QStringLiteral("%1-%2").arg(section.title, expanded ? "true" : "false"));
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(0, 0, 0, 0);
        tileColumn->setSpacing(0);
        auto *header = new SectionHeaderButton(section.title, expanded, m_compact, tile);
        tileColumn->addWidget(header);
        auto *body = new SectionBody(tile);
        // Entries are built for collapsed sections too. Opening one then just shows its body, and
        // updateSelection keeps the hidden entries right in the meantime.
        for (int index : section.indexes) {
            auto *entry = new DrawerModuleTile(index, index == m_model.currentIndex, body);
            connect(entry, &QAbstractButton::clicked, this, [this, index] { select(index); });
            body->column()->addWidget(entry);
        }
        tileColumn->addSpacing(expanded ? 4 : 0);
        tileColumn->addWidget(body);
        tileColumn->addSpacing(expanded ? 6 : 0);
        body->setVisible(expanded);
        const QString title = section.title;
        // The header is captured as a plain pointer because its own signal runs the handler, so it
        // exists then; the body is a separate object and is checked first.
        QPointer<SectionBody> bodyRef(body);
        // A click toggles this section alone, so several can be open together until the next
        // rebuild, which opens just the one named in the model. Closing is not reported to the
        // owner.
        connect(header, &QAbstractButton::clicked, this, [this, header, bodyRef, title] {
            const bool expand = !header->expanded();
            header->setExpanded(expand);
            if (bodyRef)
                bodyRef->setVisible(expand);
            if (expand) {
                // The owner may answer with a new model that rebuilds the sections and deletes
                // this header, so the report comes last and runs from a copy.
                const std::function<void(const QString &)> report = m_onSectionExpanded;
                if (report)
                    report(title);
            }
        });
        m_sectionsLayout->addWidget(tile);
        tile->show(); // now, so the keyboard can move into it at once
        if (hadFocus && focusedId.isEmpty() && focusedSection == section.title)
            header->setFocus(Qt::OtherFocusReason);
    }
    // Takes the spare height, so the sections stay together at the top when they do not fill the
    // area.
    m_sectionsLayout->addStretch(1);
    if (!focusedId.isEmpty()) {
        // isVisibleTo asks whether the entry would show if the menu did, so this also works while
        // the menu itself is hidden. An entry in a collapsed section is passed over, as the focus
        // would be on something the user cannot see.
        for (ShellNavButton *entry : sectionModuleEntries())
            if (entry->moduleId() == focusedId && entry->isVisibleTo(this)) {
                entry->setFocus(Qt::OtherFocusReason);
                break;
            }
    }

    // The settings entry is there once the rights are known (then "configuracion" is always allowed).
    bool hasSettings = false;
    for (const ModuleSection &section : std::as_const(m_model.sections))
        if (section.title == QLatin1String("Ajustes") && !section.indexes.isEmpty())
            hasSettings = true;
    m_settings->setVisible(hasSettings);
    // The upper divider stays in both cases and still separates the sections from the logout
    // button; hiding the lower one avoids two lines in a row.
    m_settingsDividerBelow->setVisible(hasSettings);
}

// Replaces the icons with those for the current recents; setIcons deletes the earlier ones. With
// nothing to show the whole row is hidden and takes no space.
void ClassicShellMenu::rebuildQuickAccess()
{
    const QList<int> indexes = quickAccessIndexes(m_model.recentIndexes);
    // The member is a plain QWidget because the row class is private to this file; the constructor
    // creates it as a QuickAccessRow, which makes the cast valid.
    auto *row = static_cast<QuickAccessRow *>(m_quickAccess);
    QList<QuickAccessIcon *> icons;
    for (int index : indexes) {
        auto *icon = new QuickAccessIcon(index, index == m_model.currentIndex, row);
        connect(icon, &QAbstractButton::clicked, this, [this, index] { select(index); });
        icons << icon;
    }
    row->setIcons(icons);
    row->setContentsMargins(0, 0, 0, 0);
    m_quickAccess->setVisible(!indexes.isEmpty());
    // The height is the lines of icons plus 12 of free space below. Four icons at a width of 320
    // fit in one line, which gives 30 + 12 = 42.
    if (!indexes.isEmpty())
        m_quickAccess->setFixedHeight(row->heightForWidth(width() > 0 ? width() : panelWidth) + 12);
}

// Moves the selection marks on the existing widgets to m_model.currentIndex. Both helper lists
// hold a single class each, DrawerModuleTile and QuickAccessIcon, which is what makes the casts
// here valid.
void ClassicShellMenu::updateSelection()
{
    for (ShellNavButton *entry : sectionModuleEntries())
        static_cast<DrawerModuleTile *>(entry)->setSelectedAnimated(
            static_cast<DrawerModuleTile *>(entry)->index() == m_model.currentIndex);
    for (ShellNavButton *entry : quickAccessEntries())
        entry->setSelected(static_cast<QuickAccessIcon *>(entry)->index() == m_model.currentIndex);
    // The settings entry counts as selected when the current module is the first one of the
    // "Ajustes" section. The -1 means there is no such module, and the test below keeps it from
    // matching a current index of -1.
    int settingsTarget = -1;
    for (const ModuleSection &section : std::as_const(m_model.sections))
        if (section.title == QLatin1String("Ajustes") && !section.indexes.isEmpty())
            settingsTarget = section.indexes.first();
    m_settings->setSelected(settingsTarget >= 0 && m_model.currentIndex == settingsTarget);
}

// Returns the titles as shown, in capitals. The button classes in this file have no Q_OBJECT, so
// qobject_cast cannot tell them apart and dynamic_cast does it.
QStringList ClassicShellMenu::sectionHeaders() const
{
    QStringList headers;
    for (QAbstractButton *candidate : m_sectionsHost->findChildren<QAbstractButton *>())
        if (auto *header = dynamic_cast<SectionHeaderButton *>(candidate))
            headers << header->text();
    return headers;
}

// Lists the module tiles of open and collapsed sections alike; a caller that needs just the
// visible ones must test for that, as rebuildSections does for the focus.
QList<ShellNavButton *> ClassicShellMenu::sectionModuleEntries() const
{
    QList<ShellNavButton *> entries;
    for (QAbstractButton *candidate : m_sectionsHost->findChildren<QAbstractButton *>())
        if (auto *tile = dynamic_cast<DrawerModuleTile *>(candidate))
            entries << tile;
    return entries;
}

QList<ShellNavButton *> ClassicShellMenu::quickAccessEntries() const
{
    QList<ShellNavButton *> entries;
    for (QuickAccessIcon *icon : static_cast<QuickAccessRow *>(m_quickAccess)->icons())
        entries << icon;
    return entries;
}

// The drawer colour is optional in the theme: when it is not valid the container tone is used, and
// after that the plain surface.
void ClassicShellMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KorvanThemeData t = KorvanTheme::of(this);
    QColor fill = t.drawerBackground;
    if (!fill.isValid())
        fill = t.scheme.surfaceContainer.isValid() ? t.scheme.surfaceContainer : t.scheme.surface;
    painter.fillRect(rect(), fill);
}

// Takes over the menu as a child and lies over its parent, which must not be null because the
// event filter is installed on it. m_slide runs from 0 (closed) to 1 (open) and drives both the
// menu's position and the darkness behind it.
ClassicShellDrawer::ClassicShellDrawer(ClassicShellMenu *menu, QWidget *parent)
    : QWidget(parent)
    , m_menu(menu)
    , m_slide(new ShellTween(0, 250, QEasingCurve::OutCubic, this))
{
    setObjectName(QStringLiteral("ClassicShellDrawer"));
    m_menu->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    parent->installEventFilter(this);
    connect(m_slide, &ShellTween::valueChanged, this, [this](double v) {
        place();
        // Hides only at the end of a closing slide. Without the m_open test, a value of 0 at the
        // start of opening would hide the drawer again.
        if (v <= 0 && !m_open)
            hide();
    });
    hide();
}

// The flag is set first so that the slide handler does not hide the drawer, and it is placed
// before show() so that the first frame has the parent's current size. raise() puts it over
// siblings created later.
void ClassicShellDrawer::open()
{
    m_open = true;
    place();
    show();
    raise();
    m_slide->animateTo(1);
    // Keyboard users land on the first entry of the menu.
    m_menu->homeButton()->setFocus(Qt::OtherFocusReason);
}

// Only starts the slide back; the drawer stays visible until the handler in the constructor sees
// it reach 0. A second call while it is closing does nothing.
void ClassicShellDrawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_slide->animateTo(0);
}

void ClassicShellDrawer::place()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // The menu slides in from beyond the left edge: with a drawerWidth of 320 it is at -320 when
    // closed, at -240 when the slide is at 0.25 and at 0 when open.
    m_menu->setGeometry(int(-drawerWidth * (1 - m_slide->value())), 0, drawerWidth, height());
    update();
}

void ClassicShellDrawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor scrim = KorvanTheme::of(this).scheme.scrim;
    if (!scrim.isValid())
        scrim = withAlpha(Qt::black, 0.54);
    // The scrim fades with the slide: the fallback alpha of 0.54 is 0.27 halfway.
    painter.fillRect(rect(), withAlpha(scrim, scrim.alphaF() * m_slide->value()));
}

// The base class is not called, because it would mark the press as ignored and pass it on to the
// parent; this way the press that closes the drawer has no effect on the content behind it.
void ClassicShellDrawer::mousePressEvent(QMouseEvent *)
{
    close();
}

// Qt passes a key that the focused button does not use up to its parents, so Escape arrives here
// from inside the menu too. Other keys go on to the base class.
void ClassicShellDrawer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ClassicShellDrawer::eventFilter(QObject *watched, QEvent *event)
{
    // Follows the parent's size while shown; a hidden drawer can wait, since open() places it
    // again. The event is only observed and still reaches the parent.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}
