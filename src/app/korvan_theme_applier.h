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
    // How much of the style sheet is in force.
    enum class Sheet {
        // KorvanTheme::startStyleSheet until useFullStyleSheet() or the first
        // scoped subtree: the sign-in's first frame waits for half the text.
        start,
        full,
    };

    // Must be created before anything else sets the application palette: the
    // palette in force then is taken as the platform's.
    explicit KorvanThemeApplier(ThemeModeNotifier *notifier, QObject *parent = nullptr, Sheet sheet = Sheet::full);
    ~KorvanThemeApplier() override;

    bool darkInForce() const { return m_dark; }
    bool fullStyleSheetInForce() const { return m_fullSheet; }
    // The whole style sheet from now on. Called as a session starts, before
    // its windows are built, so none of them is polished twice.
    void useFullStyleSheet();
    // The applier that `widget`'s window made, if any.
    static KorvanThemeApplier *of(const QWidget *widget);

    // The style, palette, style sheet and default text size of one theme, for every widget.
    static void applyTheme(const KorvanThemeData &theme, Sheet sheet = Sheet::full);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void refreshPlatformPalette();

    QPointer<ThemeModeNotifier> m_notifier;
    QPalette m_platformPalette;
    bool m_dark = false;
    bool m_applied = false;
    bool m_fullSheet = true;
    bool m_platformRefreshQueued = false;
};
