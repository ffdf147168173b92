#pragma once

#include "theme/korvan_theme.h"

#include <QApplication>

namespace test_support {

// The light or dark theme on the whole application, as the program sets it.
inline void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

} // namespace test_support
