#pragma once

#include <QString>

class QScrollArea;
class QWidget;

// How tall the area asks to be: as a page (what its parent gives it) or as
// its content, so a box with a maximum height shrinks to short content and
// scrolls long content inside.
enum class ScrollAreaHeight { page, content };

// A page's vertical scroll area that lets the page's own background show:
// resizable content, no frame, no horizontal bar, transparent viewport.
QScrollArea *transparentVerticalScrollArea(QWidget *parent, const QString &objectName = QString(),
                                           ScrollAreaHeight height = ScrollAreaHeight::page);
