#pragma once

#include <QString>

class QWidget;

// With KORVAN_SNAPSHOT_DIR set, saves the widget's picture there as <name>.png
// for a person to look at. Returns the path written, or empty.
QString saveSnapshot(QWidget *widget, const QString &name);
