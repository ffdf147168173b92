/*
 * Places two groups of widgets in one box layout whose direction flips between horizontal and
 * vertical. stackedAt() makes that choice from the fields' minimum widths, and both
 * heightForWidth() and resizeEvent() ask it, so the height promised to the parent matches the form
 * laid out. The box sits on an inner widget that no outer layout manages, so the row sets its
 * geometry and passes on its layout requests by hand.
 */
#include "widgets/stacking_row.h"

#include <QBoxLayout>
#include <QEvent>

#include <algorithm>

namespace {

int minimumWidthOf(const QList<QWidget *> &group, int spacing)
{
    int width = 0;
    for (const QWidget *w : group)
        width += w->minimumSizeHint().width();
    // Three fields have two gaps. The lower bound of 0 keeps an empty group from counting as one
    // negative gap.
    return width + spacing * int(std::max<qsizetype>(0, group.size() - 1));
}

int hintWidthOf(const QList<QWidget *> &group)
{
    int width = 0;
    for (const QWidget *w : group)
        width += w->sizeHint().width();
    return width;
}

int heightOf(const QList<QWidget *> &group)
{
    int height = 0;
    for (const QWidget *w : group)
        height = std::max(height, w->sizeHint().height());
    return height;
}

QBoxLayout *groupLayout(const QList<QWidget *> &group, int spacing)
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget *w : group)
        box->addWidget(w, 1);
    return box;
}

} // namespace

StackingRow::StackingRow(const QList<QWidget *> &first, const QList<QWidget *> &second, QWidget *parent)
    : QWidget(parent)
    , m_first(first)
    , m_second(second)
    , m_inner(new QWidget(this))
    , m_row(new QBoxLayout(QBoxLayout::LeftToRight, m_inner))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kSpacing);
    // The stretch is the number of fields: groups of two and one share the free width 2 to 1.
    m_row->addLayout(groupLayout(first, kSpacing), int(first.size()));
    m_row->addLayout(groupLayout(second, kSpacing), int(second.size()));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_inner->installEventFilter(this);
}

bool StackingRow::eventFilter(QObject *watched, QEvent *event)
{
    // A layout request stops at the inner widget. Without this step the parent's layout would keep
    // using the old size hints.
    if (watched == m_inner && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QSize StackingRow::sizeHint() const
{
    const int fields = int(m_first.size() + m_second.size());
    const int width = hintWidthOf(m_first) + hintWidthOf(m_second) + kSpacing * std::max(0, fields - 1);
    return {width, heightForWidth(width)};
}

QSize StackingRow::minimumSizeHint() const
{
    const int width = std::max(minimumWidthOf(m_first, kSpacing), minimumWidthOf(m_second, kSpacing));
    return {width, heightForWidth(width)};
}

int StackingRow::heightForWidth(int width) const
{
    const int first = heightOf(m_first);
    const int second = heightOf(m_second);
    // Stacked, the heights add up with one gap; side by side, the taller group decides. Groups of
    // 40 and 56 need 106 or 56.
    return stackedAt(width) ? first + kSpacing + second : std::max(first, second);
}

void StackingRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QBoxLayout::Direction direction = stackedAt(width()) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (direction != m_row->direction())
        m_row->setDirection(direction);
    m_inner->setGeometry(rect());
    // Applies the box at once, so the fields do not wait for a later layout request to take their
    // new places.
    m_row->activate();
}

bool StackingRow::stackedAt(int width) const
{
    // With group minimums of 100 and 150 the row needs 260: at 259 it stacks, at 260 it stays side
    // by side.
    return width < minimumWidthOf(m_first, kSpacing) + kSpacing + minimumWidthOf(m_second, kSpacing);
}
