#pragma once

#include "features/modules/navigation/domain/module_catalog.h"
#include "app/shell/shell_nav_button.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPainter;
class QScrollArea;
class QHBoxLayout;
class QPropertyAnimation;

// Paints a module's icon into `rect` (the owner decides its look; `color` is
// the button's icon colour for icons that take no colour of their own).
using ModuleIconPainter = std::function<void(QPainter &painter, const QRectF &rect, const ModuleItem &item,
                                             bool selected, const QColor &color, const QWidget *context)>;

// How the strip lays out N buttons in the width W it is offered.
struct GroupTopNavBarLayout
{
    bool scrollForm = false;
    int visibleCount = 0;
    // The width of the strip's box (inside the frame).
    double boxWidth = 0;
};
GroupTopNavBarLayout groupTopNavBarLayout(double width, int count);
// Where the list scrolls to bring the button at `position` into view.
double groupTopNavBarScrollTarget(int position, double maximumExtent);

// One button of the strip: the module's icon in a pill that is filled and
// slightly larger while the module is open.
class AnimatedNavPill : public ShellNavButton
{
    Q_OBJECT
public:
    AnimatedNavPill(ModuleItem item, int catalogueIndex, ModuleIconPainter iconPainter, QWidget *parent = nullptr);

    int catalogueIndex() const { return m_index; }
    const ModuleItem &item() const { return m_item; }
    // The pill's current scale (1 … 1.08).
    double scale() const { return 1.0 + 0.08 * progress(); }
    QSize sizeHint() const override { return {cellWidth, 40}; }

    static constexpr int cellWidth = 56;
    static constexpr int iconSize = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ModuleItem m_item;
    int m_index;
    ModuleIconPainter m_iconPainter;
};

// The strip of icon buttons, one per module of the open section, that both
// office shells place above the module's screen. It scrolls sideways when the
// buttons do not fit, follows the mouse wheel and brings the selected button
// into view; it knows nothing of rights or sections.
class GroupTopNavBar : public QWidget
{
    Q_OBJECT
public:
    using ModuleAt = std::function<ModuleItem(int catalogueIndex)>;

    explicit GroupTopNavBar(QWidget *parent = nullptr);

    // The owner hands the fields on each of its rebuilds. Every call counts as a
    // new list, so the selected button is brought into view after the first one.
    void setEntries(const QList<int> &moduleIndexes, int selectedIndex, ModuleAt moduleAt,
                    std::function<void(int)> onSelect, ModuleIconPainter iconPainter);

    const QList<int> &moduleIndexes() const { return m_indexes; }
    int selectedIndex() const { return m_selected; }
    QList<AnimatedNavPill *> buttons() const { return m_buttons; }
    GroupTopNavBarLayout currentLayout() const { return m_layout; }
    int scrollOffset() const;
    int maximumScrollExtent() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The running auto-scroll, for tests that wait for it.
    QPropertyAnimation *scrollAnimation() const { return m_scrollAnimation; }

    QSize sizeHint() const override { return {0, 56}; }
    QSize minimumSizeHint() const override { return {0, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class EdgeFade;
    void rebuildButtons();
    void relayout();
    void autoScrollToSelected();
    double offeredWidth() const;

    QList<int> m_indexes;
    int m_selected = -1;
    ModuleAt m_moduleAt;
    std::function<void(int)> m_onSelect;
    ModuleIconPainter m_iconPainter;
    QList<AnimatedNavPill *> m_buttons;
    bool m_hadEntries = false;
    GroupTopNavBarLayout m_layout;
    QRectF m_frameRect;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QPropertyAnimation *m_scrollAnimation;
    EdgeFade *m_fade = nullptr;
};
