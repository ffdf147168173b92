#pragma once

#include <QString>

class QFrame;
class QLineEdit;

// Master-data sheet field: half-transparent surfaceContainerLowest fill, radius 12,
// outlineVariant border at rest and a 2 px accent border with focus.
void applyModuleMasterSheetInputStyle(QLineEdit *field, const QString &hintText = {});

// Search field of list screens: the search icon leading, dense insets 14 × 12, an
// outline border; filled only in the dark theme.
void applySearchFieldStyle(QLineEdit *field, const QString &hintText);

// Filter bar box of list screens: surfaceContainerLow, radius 12, outlineVariant at 0.5.
void applyModuleDataListFilterBarStyle(QFrame *bar);
