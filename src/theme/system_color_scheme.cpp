/*
 * Decides between dark and light from the Windows registry first and, where that gives no answer,
 * from the lightness of a palette's window and text colours.
 */
#include "theme/system_color_scheme.h"

#include <QSettings>

bool paletteLooksDark(const QPalette &palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

std::optional<bool> windowsAppsUseDarkTheme()
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // Zero means "not light", hence dark; a missing value leaves the question open.
    if (value.isValid())
        return value.toInt() == 0;
#endif
    return std::nullopt;
}

bool platformPrefersDarkScheme(const QPalette &platformPalette)
{
    if (const auto windows = windowsAppsUseDarkTheme())
        return *windows;
    return paletteLooksDark(platformPalette);
}
