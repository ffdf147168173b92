#pragma once

#include <functional>

class QEvent;
class QLabel;
class QString;
class QWidget;
struct KorvanTextStyle;

// Runs `apply` now and again whenever the theme in effect at `widget` turns
// between light and dark, for as long as the widget lives. For views that take
// colours or fonts from the theme (text styles, status colours, icons in a
// fixed colour) rather than from the palette the application sets.
void followKorvanTheme(QWidget *widget, std::function<void()> apply);

// Whether `event` at `widget` is a theme reaching it (a palette or style
// change, a move to another window) that turned it from `dark`; `dark` then
// says the new theme.
bool korvanThemeTurned(QWidget *widget, const QEvent *event, bool &dark);

// A centred, wrapping label whose text style follows the theme: the state
// texts of list screens (empty, error).
QLabel *centredThemedLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style);
