/*
 * Shows modules as a centred, outlined strip of icon buttons that scrolls sideways when they do
 * not fit. setEntries takes the list, the selection and the callbacks, rebuilds the buttons if the
 * list differs or none exist, marks the selection and lays the strip out. The layout result is
 * kept in m_layout, which the wheel handling and the animated scroll read later, so relayout has
 * to run before either. Both move the hidden horizontal scroll bar, whose value is the strip's
 * offset.
 */
#include "app/shell/group_top_nav_bar.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

using korvan_color::withAlpha;

namespace {

constexpr int cell = AnimatedNavPill::cellWidth;
constexpr int boxHeight = 44;
constexpr int sidePadding = 8;
// Both sides together make the 24 that groupTopNavBarLayout subtracts from the width, so the two
// must change together.
constexpr int framePaddingX = 12;
constexpr int framePaddingY = 6;
constexpr int pillDurationMs = 140;
constexpr int autoScrollDurationMs = 200;

// The step is at exactly 600: a width of 600 gives 8 buttons, 599 gives 4.
int visibleCountFor(double width)
{
    return width >= 600 ? 8 : 4;
}

double contentWidth(int count)
{
    return count * cell + 2.0 * sidePadding;
}

} // namespace

// Both ends of the strip fade out, so a cut button reads as "more this way".
// Drawn as the surface colour over the buttons: an opacity mask over the list
// would need an offscreen pass whose background the list does not paint.
class GroupTopNavBar::EdgeFade final : public QWidget
{
public:
    explicit EdgeFade(QWidget *parent)
        : QWidget(parent)
    {
        // The fade lies on top of the buttons, so clicks and hovering have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor surface = KorvanTheme::of(this).scheme.surface;
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, surface);
        // Each fade spans a tenth of the strip: 30 pixels at either end of a 300 pixel box.
        fade.setColorAt(0.1, withAlpha(surface, 0));
        fade.setColorAt(0.9, withAlpha(surface, 0));
        fade.setColorAt(1, surface);
        painter.fillRect(rect(), fade);
    }
};

// Pure arithmetic on the width and the number of entries. If everything fits, the box is exactly
// as wide as its content; otherwise it shows visibleCount buttons, or fewer when even those exceed
// the available width.
GroupTopNavBarLayout groupTopNavBarLayout(double width, int count)
{
    GroupTopNavBarLayout layout;
    // The floor keeps the box width positive on very narrow bars: a width of 50 still yields 80,
    // not 26.
    const double available = std::max(width - 24, 80.0);
    layout.visibleCount = visibleCountFor(width);
    // A short list can scroll too: four entries are within the count, but may be wider than the
    // space available.
    layout.scrollForm = count > layout.visibleCount || contentWidth(count) > available;
    layout.boxWidth = layout.scrollForm ? std::min(contentWidth(layout.visibleCount), available) : contentWidth(count);
    return layout;
}

// Leaves one and a half cells before the chosen button, so its predecessor stays in view.
// Positions 0 and 1 give 0, position 4 gives 2.5 cells, and the end of the list caps the rest. The
// inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
double groupTopNavBarScrollTarget(int position, double maximumExtent)
{
    return std::clamp((position - 1.5) * cell, 0.0, std::max(0.0, maximumExtent));
}

AnimatedNavPill::AnimatedNavPill(ModuleItem item, int catalogueIndex, ModuleIconPainter iconPainter, QWidget *parent)
    : ShellNavButton(parent)
    , m_item(std::move(item))
    , m_index(catalogueIndex)
    , m_iconPainter(std::move(iconPainter))
{
    // Reads m_item because the item parameter has already been moved from.
    setModuleId(m_item.id);
    setToolTip(m_item.title);
    setAccessibleName(m_item.title);
    // The 4 pixels left out are the row's top and bottom margins of 2 each.
    setFixedSize(cellWidth, boxHeight - 4);
    setSelectionAnimation(pillDurationMs, QEasingCurve::OutCubic);
}

void AnimatedNavPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KorvanColorScheme s = KorvanTheme::of(this).scheme;
    const QSizeF pill(iconSize + 20, iconSize + 12);
    const double k = scale();
    // Scaled about the button's centre, so the pill grows evenly while the widget keeps its size.
    const QRectF pillRect(QPointF(width() / 2.0 - pill.width() * k / 2, height() / 2.0 - pill.height() * k / 2),
                          pill * k);
    const QColor container = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
    painter.setPen(Qt::NoPen);
    if (progress() > 0) {
        // Multiplying by the colour's own alpha keeps a translucent container colour from turning
        // opaque at full progress.
        painter.setBrush(withAlpha(container, container.alphaF() * progress()));
        painter.drawRoundedRect(pillRect, 16, 16);
    }
    if (isDown() || hovered()) {
        painter.setBrush(withAlpha(s.onSurface, isDown() ? 0.12 : 0.08));
        painter.drawRoundedRect(pillRect, 16, 16);
    }
    if (keyboardFocus())
        paintFocusRing(painter, pillRect, 16);
    const double icon = iconSize * k;
    const QRectF iconRect(pillRect.center().x() - icon / 2, pillRect.center().y() - icon / 2, icon, icon);
    // The colour follows selected() and so switches in one step, while the pill behind it fades
    // with progress().
    if (m_iconPainter)
        m_iconPainter(painter, iconRect, m_item, selected(), selected() ? s.primary : s.onSurfaceVariant, this);
}

GroupTopNavBar::GroupTopNavBar(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
    , m_scrollAnimation(new QPropertyAnimation(this))
{
    setObjectName(QStringLiteral("GroupTopNavBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The box height of 44 plus 6 of frame padding above and below.
    setFixedHeight(56);
    KorvanTheme::setScope(this, KorvanThemeScope::topNavBar);

    m_rowLayout->setContentsMargins(sidePadding, 2, sidePadding, 2);
    m_rowLayout->setSpacing(0);
    m_row->setAutoFillBackground(false);
    m_scroll->setObjectName(QStringLiteral("GroupTopNavBarScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the size relayout gives it; a resizable one would be fitted to the viewport by
    // the scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area takes ownership of the row, which was created without a parent.
    m_scroll->setWidget(m_row);
    // setWidget fills the content's background; the shell's surface shows through.
    m_row->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#GroupTopNavBarScroll, QScrollArea#GroupTopNavBarScroll > QWidget"
                                           " { background: transparent; border: none; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    m_fade = new EdgeFade(this);

    // A hidden scroll bar still holds the offset, so animating its value moves the row.
    m_scrollAnimation->setTargetObject(m_scroll->horizontalScrollBar());
    m_scrollAnimation->setPropertyName("value");
    m_scrollAnimation->setDuration(autoScrollDurationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutQuad);
    followKorvanTheme(this, [this] { update(); });
}

// With an unchanged list the buttons are kept, and moduleAt is not called again. The new onSelect
// and iconPainter still take effect, since the buttons read them through the bar when clicked or
// painted.
void GroupTopNavBar::setEntries(const QList<int> &moduleIndexes, int selectedIndex, ModuleAt moduleAt,
                                std::function<void(int)> onSelect, ModuleIconPainter iconPainter)
{
    const bool sameList = moduleIndexes == m_indexes && !m_buttons.isEmpty();
    m_indexes = moduleIndexes;
    m_selected = selectedIndex;
    m_moduleAt = std::move(moduleAt);
    m_onSelect = std::move(onSelect);
    m_iconPainter = std::move(iconPainter);
    if (!sameList)
        rebuildButtons();
    for (AnimatedNavPill *button : std::as_const(m_buttons))
        button->setSelected(button->catalogueIndex() == m_selected);
    relayout();
    // The first appearance stays unscrolled; every later update brings the selection into view.
    if (std::exchange(m_hadEntries, true))
        autoScrollToSelected();
}

void GroupTopNavBar::rebuildButtons()
{
    const QWidget *focused = focusWidget();
    // The id is noted before the buttons are deleted, so focus can return to the new button for
    // the same module.
    const QString focusedId = focused && isAncestorOf(focused) ? focused->property("moduleId").toString() : QString();
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int index : std::as_const(m_indexes)) {
        // Without a lookup no buttons are made, and the empty m_buttons makes the next setEntries
        // try again.
        if (!m_moduleAt)
            break;
        // The painter is read at paint time, so the owner may change the icons' look.
        QPointer<GroupTopNavBar> self(this);
        auto *button = new AnimatedNavPill(
            m_moduleAt(index), index,
            [self](QPainter &p, const QRectF &r, const ModuleItem &item, bool selected, const QColor &color,
                   const QWidget *context) {
                if (self && self->m_iconPainter)
                    self->m_iconPainter(p, r, item, selected, color, context);
            },
            m_row);
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (m_onSelect) {
                // The copy keeps the function alive while it runs, even if it calls setEntries and
                // so replaces m_onSelect.
                const std::function<void(int)> onSelect = m_onSelect;
                onSelect(index);
            }
        });
        m_rowLayout->addWidget(button);
        m_buttons << button;
        if (!focusedId.isEmpty() && focusedId == button->moduleId())
            button->setFocus(Qt::OtherFocusReason);
    }
}

// At zero width the window's width stands in; otherwise the layout would fall to its 80 pixel
// floor.
double GroupTopNavBar::offeredWidth() const
{
    if (width() > 0)
        return width();
    return KorvanTheme::windowSize(this).width();
}

void GroupTopNavBar::relayout()
{
    const int count = int(m_indexes.size());
    m_layout = groupTopNavBarLayout(offeredWidth(), count);
    const int content = int(contentWidth(count));
    m_row->setFixedSize(content, boxHeight);
    const int box = int(m_layout.boxWidth);
    m_scroll->setFixedSize(box, boxHeight);
    const double frameWidth = box + 2.0 * framePaddingX;
    // Centres the frame; the scroll area is then placed inside it by the padding.
    m_frameRect = QRectF((width() - frameWidth) / 2.0, 0, frameWidth, boxHeight + 2.0 * framePaddingY);
    m_scroll->move(int(m_frameRect.left()) + framePaddingX, framePaddingY);
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    // Sets the range right after the sizes change, which also pulls back an offset beyond the new
    // end.
    bar->setRange(0, maximumScrollExtent());
    bar->setPageStep(box);

    m_fade->setGeometry(m_scroll->geometry());
    // The fade is a sibling of the scroll area and must stay above it to cover the buttons.
    m_fade->raise();
    update();
}

int GroupTopNavBar::scrollOffset() const
{
    return m_scroll->horizontalScrollBar()->value();
}

int GroupTopNavBar::maximumScrollExtent() const
{
    if (!m_layout.scrollForm)
        return 0;
    // With room for 8 full buttons, 10 entries leave two cells to scroll, as the side padding
    // cancels out.
    return std::max(0, int(contentWidth(int(m_indexes.size())) - m_layout.boxWidth));
}

void GroupTopNavBar::autoScrollToSelected()
{
    const int visible = visibleCountFor(KorvanTheme::windowSize(this).width());
    if (m_indexes.size() <= visible)
        return;
    const int position = int(m_indexes.indexOf(m_selected));
    if (position < 0)
        return;
    QPointer<GroupTopNavBar> self(this);
    // Deferred to the event loop, so the form, range and offset are read when it runs, after any
    // layout change made meanwhile. The position is the one found at the call.
    QTimer::singleShot(0, this, [self, position] {
        if (!self || !self->m_layout.scrollForm)
            return;
        QScrollBar *bar = self->m_scroll->horizontalScrollBar();
        bar->setRange(0, self->maximumScrollExtent());
        self->m_scrollAnimation->stop();
        // Starting from the current offset lets an interrupted scroll go on from where it stands.
        self->m_scrollAnimation->setStartValue(bar->value());
        self->m_scrollAnimation->setEndValue(int(groupTopNavBarScrollTarget(position, self->maximumScrollExtent())));
        self->m_scrollAnimation->start();
    });
}

void GroupTopNavBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(KorvanTheme::of(this).scheme.outlineVariant, 0.8));
    // The inset of 0.4 is half the pen width, so the outline stays inside the frame.
    painter.drawRoundedRect(m_frameRect.adjusted(0.4, 0.4, -0.4, -0.4), 18, 18);
}

void GroupTopNavBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool GroupTopNavBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // The wheel event is consumed even with nothing to scroll, so the scroll area does not
        // handle it.
        if (!m_layout.scrollForm || maximumScrollExtent() == 0)
            return true;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // The vertical delta moves the list at once, the way a wheel reads.
        const int dy = wheel->pixelDelta().isNull() ? -wheel->angleDelta().y() : -wheel->pixelDelta().y();
        // A running animation would overwrite the wheel's offset on its next step.
        m_scrollAnimation->stop();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() + dy, 0, maximumScrollExtent()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
