#include "widgets/transparent_scroll_area.h"

#include <QFrame>
#include <QScrollArea>

QScrollArea *transparentVerticalScrollArea(QWidget *parent, const QString &objectName)
{
    auto *scroll = new QScrollArea(parent);
    if (!objectName.isEmpty())
        scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}
