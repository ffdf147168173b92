#include "app/app_frame.h"

#include "services/preferences/theme_mode_notifier.h"
#include "core/formatting/app_format.h"
#include "core/ui/app_navigator.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "app/korvan_theme_applier.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

AppFrame::AppFrame(AppNotifiers notifiers, QWidget *home, QWidget *parent)
    : QWidget(parent), m_notifiers(notifiers), m_pages(new PageHost(this))
{
    setWindowTitle(QStringLiteral("korvanDAltrum"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    AppNavigator::setHost(m_pages);
    AppMessenger::setWindow(this);

    // Follows the theme mode from now on, the system mode included. The
    // windows before a session have no scoped subtrees: the start sheet serves
    // them until the session root asks for the whole one.
    new KorvanThemeApplier(m_notifiers.themeMode, this, KorvanThemeApplier::Sheet::start);
    if (m_notifiers.ajustesLocalizacion)
        connect(m_notifiers.ajustesLocalizacion, &AjustesLocalizacionNotifier::changed, this, &AppFrame::applyLocale);
    applyLocale();
    if (home)
        m_pages->push(home);
}

AppFrame::~AppFrame()
{
    AppNavigator::clearHost(m_pages);
    AppMessenger::clearWindow(this);
}

void AppFrame::applyLocale()
{
    // "es-PE" until the region settings have loaded.
    QString tag = QStringLiteral("es-PE");
    if (m_notifiers.ajustesLocalizacion && m_notifiers.ajustesLocalizacion->current())
        tag = m_notifiers.ajustesLocalizacion->current()->localeTag();
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    const QLocale locale = localeFromTag(tag);
    QLocale::setDefault(locale);
    setLocale(locale);

    // Qt's own texts (dialog buttons, context menus) in the locale's language.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    auto *translator = new QTranslator(this);
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_translator = translator;
    } else {
        delete translator;
    }
}
