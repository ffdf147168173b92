/*
 * Keeps the current theme mode in memory and mirrors it as text in StorageService. Both load and
 * setThemeMode compare first, so changed is emitted just when the mode differs, after the member
 * is updated.
 */
#include "services/preferences/theme_mode_notifier.h"

#include "services/storage/storage_service.h"

namespace {
ThemeMode fromStored(const QString &text)
{
    if (text == QLatin1String("light"))
        return ThemeMode::light;
    if (text == QLatin1String("dark"))
        return ThemeMode::dark;
    // Unknown text, such as "Dark" with a capital, falls back to system.
    return ThemeMode::system;
}

QString storedText(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    // The system case leaves the switch for this return, which also covers a value outside the
    // enum.
    return QStringLiteral("system");
}
} // namespace

ThemeModeNotifier::ThemeModeNotifier(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<void> ThemeModeNotifier::load()
{
    const ThemeMode stored = fromStored(StorageService::getThemeMode());
    if (stored != m_themeMode) {
        m_themeMode = stored;
        emit changed();
    }
    co_return;
}

QCoro::Task<void> ThemeModeNotifier::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        co_return;
    m_themeMode = mode;
    StorageService::setThemeMode(storedText(mode));
    emit changed();
}
