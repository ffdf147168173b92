#pragma once

#include <QString>

class QScrollArea;
class QWidget;

// A page's vertical scroll area that lets the page's own background show:
// resizable content, no frame, no horizontal bar, transparent viewport.
QScrollArea *transparentVerticalScrollArea(QWidget *parent, const QString &objectName = QString());
