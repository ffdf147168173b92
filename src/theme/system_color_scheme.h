#pragma once

#include <QPalette>

#include <optional>

// Whether the platform asks for a dark colour scheme. Qt 6.4 has no API for
// it: on Windows the personalisation setting in the registry answers; elsewhere
// (or when that value is missing) the platform's own palette does.
bool platformPrefersDarkScheme(const QPalette &platformPalette);

// A palette reads as dark when its window is darker than its text.
bool paletteLooksDark(const QPalette &palette);

// Windows' "AppsUseLightTheme" choice; none on other systems or when unset.
std::optional<bool> windowsAppsUseDarkTheme();
