#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

enum class ThemeMode { light, dark, system };

// The light, dark or system mode the application frame applies; system until
// load() has read the stored choice.
class ThemeModeNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ThemeModeNotifier(QObject *parent = nullptr);

    ThemeMode themeMode() const { return m_themeMode; }

    // Reads the stored mode; notifies only when it differs from the current one.
    QCoro::Task<void> load();
    // Sets, stores and notifies; choosing the mode in force writes nothing.
    QCoro::Task<void> setThemeMode(ThemeMode mode);

signals:
    void changed();

private:
    ThemeMode m_themeMode = ThemeMode::system;
};
