#pragma once

#include "theme/korvan_theme_data.h"

#include <QObject>
#include <QPalette>
#include <QPointer>

class ThemeModeNotifier;

// Applies the light or dark theme to the whole application as the theme mode
// says, at once and again on every change of the mode. In the system mode it
// follows the platform's colour scheme, also when the platform changes it.
class KorvanThemeApplier : public QObject
{
    Q_OBJECT
public:
    // Must be created before anything else sets the application palette: the
    // palette in force then is taken as the platform's.
    explicit KorvanThemeApplier(ThemeModeNotifier *notifier, QObject *parent = nullptr);
    ~KorvanThemeApplier() override;

    bool darkInForce() const { return m_dark; }

    // The style, palette, style sheet and default text size of one theme, for every widget.
    static void applyTheme(const KorvanThemeData &theme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void refreshPlatformPalette();

    QPointer<ThemeModeNotifier> m_notifier;
    QPalette m_platformPalette;
    bool m_dark = false;
    bool m_applied = false;
    bool m_platformRefreshQueued = false;
};
