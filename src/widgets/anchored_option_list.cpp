/*
 * Floats a list of options over the window of a field, without taking the focus, and reports picks
 * and presses elsewhere as signals. open() fixes height and direction through placeAnchoredList();
 * follow() then sets position and width, and does so again when the field or one of its parents
 * moves. Those moves arrive through an application-wide event filter that is installed while the
 * list is open. The highlight is a row number mirrored in the view's selection, which the delegate
 * paints. Neither signal closes the list here: it stays open until dismiss().
 */
#include "widgets/anchored_option_list.h"

#include "theme/korvan_theme.h"
#include "widgets/painting_helpers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBrush>
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr double kOptionListRadius = 16;

// Returns a view without a parent; the constructor hands it to KorvanSurface as its child. Neither
// the view nor its scroll bar takes focus, so typing stays with the field.
QListView *makeOptionListView()
{
    auto *view = new QListView;
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setUniformItemSizes(true);
    // Stops clicks from selecting; setHighlight() can still select through the selection model.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Move events without a pressed button are needed for the hover colour of the rows.
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    // View and viewport stay transparent so that the rounded fill of the surface shows through.
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    view->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    return view;
}

// The returned function outlives this call, so it holds the opacity by value. It reads the theme
// each time it is called, and so follows a change of scheme.
KorvanSurface::LookOf standardLook(double shadowOpacity)
{
    return [shadowOpacity](const QWidget *context) {
        const KorvanColorScheme s = KorvanTheme::of(context).scheme;
        KorvanSurfaceLook look;
        look.fill = s.surfaceContainerHighest;
        look.radius = kOptionListRadius;
        const QColor shadow = s.shadow.isValid() ? s.shadow : QColor(Qt::black);
        look.shadow = korvan_color::withAlpha(shadow, shadowOpacity);
        look.shadowOffset = QPointF(0, 3);
        look.shadowBlur = 18;
        return look;
    };
}

} // namespace

// Chooses direction and height from the room on each side. With a window of 600, a field at 500
// that is 40 high, a margin of 8 and no insets, there is 52 below and 492 above. Five rows of 48
// with padding 8 need 256; with a minimum of 100 and no upwards threshold, 52 is too little, so
// the list opens upwards at min(256, 492) = 256.
AnchoredListPlacement placeAnchoredList(int fieldTop, int fieldHeight, int windowHeight, int bottomInset, int topInset,
                                        int optionCount, const AnchoredOptionListSizes &sizes)
{
    const int below = windowHeight - fieldTop - fieldHeight - bottomInset - sizes.edgeMargin;
    const int above = fieldTop - topInset - sizes.edgeMargin;
    const int needed = optionCount * sizes.rowHeight + 2 * sizes.verticalPadding;
    const int m = sizes.minHeight;
    AnchoredListPlacement p;
    // With a threshold set, the list goes up when the room below is under it and there is more
    // above. With threshold 200, 150 below and 120 above, it stays below.
    if (sizes.upwardsWhenBelowUnder > 0) {
        p.upwards = below < sizes.upwardsWhenBelowUnder && above > below;
        p.height = std::min(needed, std::max(m, p.upwards ? above : below));
    } else if (below >= needed || below >= m) {
        // Below is preferred even if the list has to scroll: 150 of room for 256 of rows, with a
        // minimum of 100, gives 150.
        p.height = std::min(needed, std::max(m, below));
    } else if (above > below) {
        p.upwards = true;
        p.height = std::min(needed, std::max(m, above));
    } else {
        p.height = std::max(m, below);
    }
    // Applied last, so the maximum wins over the minimum height.
    p.height = std::min(p.height, sizes.maxHeight);
    return p;
}

// The base class is built before the members, so child() already returns the view made here and
// the cast holds. The surface is a child of the field's window. m_inside is the area whose presses
// count as inside the field, by default the field itself.
AnchoredOptionList::AnchoredOptionList(QWidget *anchor, QWidget *inside, AnchoredOptionListSizes sizes,
                                       QAbstractItemModel *model, QAbstractItemDelegate *delegate, LookOf lookOf)
    : KorvanSurface(makeOptionListView(),
                    QMargins(sizes.horizontalPadding, sizes.verticalPadding, sizes.horizontalPadding,
                             sizes.verticalPadding),
                    lookOf ? std::move(lookOf) : standardLook(sizes.shadowOpacity), anchor->window()),
      m_anchor(anchor), m_inside(inside ? inside : anchor), m_sizes(sizes),
      m_list(static_cast<QListView *>(child()))
{
    setObjectName(QStringLiteral("anchoredOptionList"));
    setFocusPolicy(Qt::NoFocus);
    // The view does not take ownership of the model or the delegate; the caller keeps both alive.
    m_list->setModel(model);
    // Without a delegate of the caller's the view keeps its own; none would paint nothing.
    if (delegate)
        m_list->setItemDelegate(delegate);
    // A click on a row that cannot be picked is dropped without a signal.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && isPickable(index.row()))
            emit picked(index.row());
    });
    // A child that was not hidden explicitly would appear together with its parent window.
    hide();
}

AnchoredOptionList::~AnchoredOptionList()
{
    qApp->removeEventFilter(this);
    watchAnchorChain(false);
}

// Also serves to place an open list anew, so it dismisses first. It returns false, with the list
// closed, if the field is hidden or has no width, or if there are no rows.
bool AnchoredOptionList::open()
{
    dismiss();
    QAbstractItemModel *model = m_list->model();
    if (!m_anchor || !m_anchor->isVisible() || m_anchor->width() <= 0 || !model || model->rowCount() == 0)
        return false;
    QWidget *window = m_anchor->window();
    // The field may have moved to another window since the last time. setParent() hides the
    // widget; follow() shows it again.
    if (parentWidget() != window)
        setParent(window);
    const QPoint topLeft = m_anchor->mapTo(window, QPoint(0, 0));
    // A desktop window has no on-screen keyboard or safe-area insets.
    m_placement = placeAnchoredList(topLeft.y(), m_anchor->height(), window->height(), 0, 0, model->rowCount(), m_sizes);
    m_list->scrollToTop();
    // Every opening starts at the top without a highlight, including the one after a window
    // resize.
    setHighlight(-1);
    // Must be set before follow(), which does nothing while the list is closed.
    m_open = true;
    watchAnchorChain(true);
    qApp->installEventFilter(this);
    follow();
    return true;
}

void AnchoredOptionList::dismiss()
{
    if (!m_open)
        return;
    // Cleared before hide(), so that anything triggered by hiding already finds the list closed.
    m_open = false;
    qApp->removeEventFilter(this);
    watchAnchorChain(false);
    hide();
}

// Sets position, width and visibility but keeps the height and direction chosen by open().
void AnchoredOptionList::follow()
{
    if (!m_open || !m_anchor)
        return;
    QWidget *window = m_anchor->window();
    if (parentWidget() != window) {
        // open() moves the list to the new window and calls follow() again; the parents then
        // match, so this does not repeat.
        open();
        return;
    }
    const QPoint topLeft = m_anchor->mapTo(window, QPoint(0, 0));
    // Field at 500, 40 high, gap 4, list 256 high: upwards starts at 500 - 4 - 256 = 240,
    // downwards at 544.
    const int top = m_placement.upwards ? topLeft.y() - m_sizes.gap - m_placement.height
                                        : topLeft.y() + m_anchor->height() + m_sizes.gap;
    const int width = m_sizes.maxWidth > 0 ? std::min(m_anchor->width(), m_sizes.maxWidth) : m_anchor->width();
    setGeometry(topLeft.x(), top, width, m_placement.height);
    // A field scrolled out of view has an empty visible region. The list is then hidden but still
    // counts as open, so it returns with the field.
    const bool onScreen = m_anchor->isVisible() && !m_anchor->visibleRegion().isEmpty();
    setVisible(onScreen);
    if (onScreen)
        raise();
}

// A model that does not supply NotPickableRole gives an invalid value, which reads as false, so
// its rows are pickable.
bool AnchoredOptionList::isPickable(int row) const
{
    const QAbstractItemModel *model = m_list->model();
    return model && row >= 0 && row < model->rowCount()
           && !model->index(row, 0).data(NotPickableRole).toBool();
}

// Checks the stored row again, as the model may have changed since it was set.
int AnchoredOptionList::highlightedRow() const
{
    return m_open && isPickable(m_highlighted) ? m_highlighted : -1;
}

// Uses just the sign of the step and moves to the next pickable row, without wrapping. If none
// follows, the highlight stays.
void AnchoredOptionList::moveHighlight(int step)
{
    const QAbstractItemModel *model = m_list->model();
    if (!m_open || !model || step == 0)
        return;
    const int rows = model->rowCount();
    const int dir = step > 0 ? 1 : -1;
    int row = highlightedRow();
    // Starts just outside the list, so that with 5 rows the first step down tries row 0 and the
    // first step up row 4.
    if (row < 0)
        row = dir > 0 ? -1 : rows;
    for (int next = row + dir; next >= 0 && next < rows; next += dir) {
        if (isPickable(next)) {
            setHighlight(next);
            return;
        }
    }
}

// Emits the same signal as a click; false means there was no row to pick.
bool AnchoredOptionList::pickHighlighted()
{
    const int row = highlightedRow();
    if (row < 0)
        return false;
    emit picked(row);
    return true;
}

void AnchoredOptionList::setHighlight(int row)
{
    // The view takes no selection from the user; the highlight is shown as its selection.
    m_highlighted = row;
    QItemSelectionModel *selection = m_list->selectionModel();
    if (!selection)
        return;
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = m_list->model()->index(row, 0);
    selection->select(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

// Rebuilds the chain from the field up to and including its window. Clearing first lets it be
// called again while the list is open.
void AnchoredOptionList::watchAnchorChain(bool watch)
{
    // The application filter already sees these widgets' events; the chain
    // says which of them move the list.
    m_watched.clear();
    if (!watch || !m_anchor)
        return;
    for (QWidget *w = m_anchor; w; w = w->isWindow() ? nullptr : w->parentWidget())
        m_watched.append(w);
}

// Returns false on every path: it observes events and consumes none.
bool AnchoredOptionList::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_open)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The application filter sees a press again for each parent it is
        // passed on to, so it is judged by where it happened, not by receiver.
        const QWidget *target = qobject_cast<QWidget *>(watched);
        // Presses in other windows are ignored, and so are receivers that are not widgets, such as
        // the QWindow that gets the event first.
        if (!target || !m_anchor || target->window() != m_anchor->window())
            return false;
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const bool inField = m_inside && m_inside->rect().contains(m_inside->mapFromGlobal(global));
        const bool inList = isVisible() && rect().contains(mapFromGlobal(global));
        // One press can emit this several times as it passes up the parents; once a handler
        // dismisses the list, the check of m_open ends that.
        if (!inField && !inList)
            emit pressedOutside();
        return false;
    }
    default:
        break;
    }
    // The application filter sees every object's events; only the field and
    // its parents move the list.
    const bool inChain = std::any_of(m_watched.cbegin(), m_watched.cend(),
                                     [watched](const QPointer<QWidget> &w) { return w.data() == watched; });
    if (!inChain)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        if (m_anchor && watched == m_anchor->window()) {
            // A new window size: size and direction again, once the window's
            // own layout has followed.
            QMetaObject::invokeMethod(this, [this] {
                // The call is queued, so the list may have been dismissed before it runs.
                if (m_open)
                    open();
            }, Qt::QueuedConnection);
            return false;
        }
        // When a parent other than the window is resized, position and width are enough.
        follow();
        return false;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        follow();
        return false;
    case QEvent::ParentChange:
        // The old chain names parents the field may no longer have.
        watchAnchorChain(true);
        follow();
        return false;
    default:
        return false;
    }
}

void AnchoredOptionList::resizeEvent(QResizeEvent *event)
{
    KorvanSurface::resizeEvent(event);
    // Rows are clipped to the rounded corners.
    m_list->viewport()->setMask(QRegion());
    // A mask is given in the viewport's own coordinates: if the viewport starts 8 px down in the
    // surface, the surface's top edge is at -8 there.
    const QRect inViewport = rect().translated(-m_list->viewport()->mapTo(this, QPoint(0, 0)));
    m_list->viewport()->setMask(
        QRegion(roundedRectPath(QRectF(inViewport), look().radius).toFillPolygon().toPolygon()));
}

// ---- AnchoredOptionDelegate

AnchoredOptionDelegate::AnchoredOptionDelegate(int rowHeight, QObject *parent)
    : QStyledItemDelegate(parent), m_rowHeight(rowHeight)
{
}

void AnchoredOptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const KorvanColorScheme s = KorvanTheme::of(option.widget).scheme;
    const QRect r = option.rect;
    // Paired with a restore on both ways out, so font and pen do not leak into the next row.
    painter->save();
    if (index.data(AnchoredOptionList::DividerRole).toBool()) {
        painter->fillRect(QRect(r.left(), r.top() + r.height() / 2, r.width(), 1), s.outlineVariant);
        painter->restore();
        return;
    }
    const bool pickable = !index.data(AnchoredOptionList::NotPickableRole).toBool();
    // Selection wins over hover when a row has both, and rows that cannot be picked get neither.
    if (pickable && (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)))
        painter->fillRect(r, korvan_color::withAlpha(s.onSurface, option.state & QStyle::State_Selected ? 0.12 : 0.06));

    int x = r.left() + 12;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        icon.paint(painter, QRect(x, r.top() + (r.height() - 20) / 2, 20, 20));
        x += 20 + 12;
    }
    // Keeps 12 px free on the right. In a row 300 wide at 0, right() is 299, so text after an icon
    // starts at 44 and gets 299 - 12 - 44 = 243. Very narrow rows get 0 instead of a negative
    // width.
    const int width = std::max(0, r.right() - 12 - x);
    QFont titleFont = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        titleFont = f.value<QFont>();
    const QVariant fg = index.data(Qt::ForegroundRole);
    const QColor titleColor = fg.isValid() ? fg.value<QBrush>().color() : s.onSurface;
    const QString subtitle = index.data(AnchoredOptionList::SubtitleRole).toString();
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(11);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subtitleFont);
    const int gap = 2;
    // Title and subtitle are centred as one block: heights of 16 and 13 with the gap make 31,
    // which in a row of 48 starts 8 px down.
    const int block = tm.height() + (subtitle.isEmpty() ? 0 : gap + sm.height());
    const int top = r.top() + (r.height() - block) / 2;
    painter->setFont(titleFont);
    painter->setPen(titleColor);
    painter->drawText(QRect(x, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    if (!subtitle.isEmpty()) {
        painter->setFont(subtitleFont);
        painter->setPen(s.onSurfaceVariant);
        painter->drawText(QRect(x, top + tm.height() + gap, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          sm.elidedText(subtitle, Qt::ElideRight, width));
    }
    painter->restore();
}

// Width 0 leaves the width to the view. A row without a subtitle is 40 high whatever m_rowHeight
// says.
QSize AnchoredOptionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    if (index.data(AnchoredOptionList::DividerRole).toBool())
        return QSize(0, kDividerHeight);
    return QSize(0, index.data(AnchoredOptionList::SubtitleRole).toString().isEmpty() ? 40 : m_rowHeight);
}
