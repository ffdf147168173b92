#pragma once

#include <functional>

class QWidget;

// Runs `apply` now and again whenever the theme in effect at `widget` turns
// between light and dark, for as long as the widget lives. For views that take
// colours or fonts from the theme (text styles, status colours, icons in a
// fixed colour) rather than from the palette the application sets.
void followKorvanTheme(QWidget *widget, std::function<void()> apply);
