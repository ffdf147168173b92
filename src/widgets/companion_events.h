#pragma once

#include <QEvent>

// Whether an event sent to a widget changes where a companion that stands
// beside it among its siblings (a shadow beneath it, a button over its
// corner) has to be: its place, size, visibility, parent or stacking.
inline bool movesCompanions(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        return true;
    default:
        return false;
    }
}
