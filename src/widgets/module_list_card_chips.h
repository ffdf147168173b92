#pragma once

#include <QMargins>
#include <QModelIndex>
#include <QPointF>
#include <QRect>

#include <optional>

class QWidget;

// The chip of a ModuleDataMasterListDelegate row (ChipsRole) painted under
// `pos`, by its position in the list, for a row drawn in `rect` with the
// delegate's `margin`; none off the chips.
std::optional<int> moduleDataMasterListChipAt(const QWidget *context, const QMargins &margin, const QRect &rect,
                                              const QModelIndex &index, const QPointF &pos);
