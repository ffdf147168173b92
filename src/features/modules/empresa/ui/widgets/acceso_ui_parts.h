#pragma once

#include "theme/korvan_text_style.h"

#include <QColor>
#include <QPushButton>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// Small views the members and roles panels share.
namespace acceso_ui {

using StyleOf = std::function<KorvanTextStyle(const QWidget *)>;

// A label whose style follows the theme.
QLabel *label(const QString &text, StyleOf style, QWidget *parent = nullptr);
StyleOf bodySmallMuted();
StyleOf bodySmallIn(std::function<QColor(const QWidget *)> color);
StyleOf titleSmallWeight(int weight);

// A push button with a Material icon; `filled` uses the brand colours.
QPushButton *button(const QString &icon, const QString &text, bool filled, QWidget *parent = nullptr);
// A circular spinner shown in place of a button's icon while it is busy.
void setBusy(QPushButton *button, bool busy, const QString &idleText, const QString &busyText, const QString &icon);

// A vertical gap.
QWidget *gap(int height, QWidget *parent = nullptr);

// The base URL the clients use: the given one trimmed, else the build-time one.
QString serviceBaseUrl(const QString &given);

} // namespace acceso_ui
