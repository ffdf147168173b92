/*
 * Creates scroll areas that show the background behind them, in two kinds that differ in the
 * height they ask for. The content kind derives its size hint from the widget inside and reports
 * that widget's layout changes to the surrounding layout. Otherwise both kinds get the same setup.
 */
#include "widgets/transparent_scroll_area.h"

#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Asks for its content's height; a change of the content's layout reaches the
// layout the area sits in, which the plain area never tells.
class ContentHeightScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // The width includes the vertical bar, so content at its hinted width still fits when the bar
    // appears. Before a widget is set, the plain hint applies.
    QSize sizeHint() const override
    {
        const QWidget *w = widget();
        if (!w)
            return QScrollArea::sizeHint();
        const QSize content = w->sizeHint();
        return {content.width() + verticalScrollBar()->sizeHint().width(), content.height()};
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QScrollArea filters the events of its own widget, so no extra installEventFilter() is
        // needed. The base filter must still run afterwards to follow the content's resizes.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

QScrollArea *transparentVerticalScrollArea(QWidget *parent, const QString &objectName, ScrollAreaHeight height)
{
    QScrollArea *scroll = height == ScrollAreaHeight::content ? new ContentHeightScrollArea(parent) : new QScrollArea(parent);
    if (!objectName.isEmpty())
        scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector goes through the viewport to the content widget, whose own background
    // would otherwise cover the page. Widgets deeper inside are not matched.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}
