#pragma once

#include <QString>

class QLabel;
class QWidget;

// A plain-text label of the payroll views at a pixel size and weight.
QLabel *textoPlanilla(QWidget *parent, const QString &objectName, int px, int peso);
