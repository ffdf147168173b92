/*
 * Chooses between light and dark and puts the matching style, text size, palette and style sheet
 * on the QApplication. Mode changes and platform theme changes both end in apply(), which does
 * nothing when the same choice is already in force. The platform's own palette is kept aside to
 * judge the system mode, since the application palette is overwritten here. The style sheet can
 * grow from the start one to the full one, but never shrinks back.
 */
#include "app/korvan_theme_applier.h"

#include "services/preferences/theme_mode_notifier.h"
#include "theme/korvan_fonts.h"
#include "theme/korvan_style.h"
#include "theme/korvan_theme.h"
#include "theme/system_color_scheme.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

KorvanThemeApplier::KorvanThemeApplier(ThemeModeNotifier *notifier, QObject *parent, Sheet sheet)
    : QObject(parent)
    , m_notifier(notifier)
    , m_platformPalette(QGuiApplication::palette())
    , m_fullSheet(sheet == Sheet::full)
{
    if (notifier)
        connect(notifier, &ThemeModeNotifier::changed, this, &KorvanThemeApplier::apply);
    // On the application, the filter sees the events of every window and widget, which both checks
    // in eventFilter() need.
    qApp->installEventFilter(this);
    apply();
}

KorvanThemeApplier::~KorvanThemeApplier()
{
    // qApp is null once the QApplication has been destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

KorvanThemeApplier *KorvanThemeApplier::of(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    // Finds the applier only when its parent is the top-level window itself, as with AppFrame.
    return window ? window->findChild<KorvanThemeApplier *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void KorvanThemeApplier::useFullStyleSheet()
{
    if (m_fullSheet)
        return;
    m_fullSheet = true;
    // Before a first apply() there is nothing to replace; that call picks the full sheet from
    // m_fullSheet.
    if (m_applied)
        qApp->setStyleSheet(KorvanTheme::styleSheet(m_dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight()));
}

void KorvanThemeApplier::applyTheme(const KorvanThemeData &theme, Sheet sheet)
{
    if (!qobject_cast<KorvanStyle *>(QApplication::style())) {
        KorvanFonts::registerStartFonts();
        QApplication::setStyle(new KorvanStyle);
    }
    // Plain text takes bodyMedium; the family stays the platform's.
    QFont font = QApplication::font();
    const QFont body = theme.text.bodyMedium.font();
    // Only the size is compared, so an equal one spares the widgets a font change.
    if (font.pointSizeF() != body.pointSizeF()) {
        font.setPointSizeF(body.pointSizeF());
        QApplication::setFont(font);
    }
    QApplication::setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(sheet == Sheet::full ? KorvanTheme::styleSheet(theme) : KorvanTheme::startStyleSheet(theme));
}

void KorvanThemeApplier::apply()
{
    // Without a notifier, or after it is destroyed, the system mode holds.
    const ThemeMode mode = m_notifier ? m_notifier->themeMode() : ThemeMode::system;
    bool dark = false;
    switch (mode) {
    case ThemeMode::light:
        dark = false;
        break;
    case ThemeMode::dark:
        dark = true;
        break;
    case ThemeMode::system:
        dark = platformPrefersDarkScheme(m_platformPalette);
        break;
    }
    // m_dark starts as false, which is no choice yet: without m_applied a first light theme would
    // be skipped.
    if (m_applied && dark == m_dark)
        return;
    m_dark = dark;
    m_applied = true;
    applyTheme(dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight(),
               m_fullSheet ? Sheet::full : Sheet::start);
}

void KorvanThemeApplier::refreshPlatformPalette()
{
    m_platformRefreshQueued = false;
    // An application palette without resolved roles takes every colour from
    // the platform; ours is put back right after when the mode says so.
    QPalette unset = QGuiApplication::palette();
    unset.setResolveMask(0);
    QApplication::setPalette(unset);
    m_platformPalette = QGuiApplication::palette();
    // Our palette was just replaced, so apply() must not return early. In a fixed dark mode the
    // choice stays dark, and the platform's colours would otherwise remain.
    m_applied = false;
    apply();
}

bool KorvanThemeApplier::eventFilter(QObject *watched, QEvent *event)
{
    // A subtree marked with a derived theme needs the rules the start sheet leaves out.
    if (!m_fullSheet && event->type() == QEvent::DynamicPropertyChange && watched->isWidgetType()
        && KorvanTheme::hasScope(static_cast<QWidget *>(watched)))
        useFullStyleSheet();
    // The platform announces a new colour scheme to every window; one refresh
    // after they have all been told is enough.
    if (event->type() == QEvent::ThemeChange && !m_platformRefreshQueued) {
        m_platformRefreshQueued = true;
        QTimer::singleShot(0, this, &KorvanThemeApplier::refreshPlatformPalette);
    }
    return QObject::eventFilter(watched, event);
}
