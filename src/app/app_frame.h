#pragma once

#include "app/app_startup.h"

#include <QWidget>

class PageHost;
class QTranslator;

// The application frame: the main window titled "korvanDAltrum" that holds
// the page stack, follows the theme mode and the region's locale, and owns
// the app's navigator and messenger keys.
class AppFrame : public QWidget
{
    Q_OBJECT
public:
    AppFrame(AppNotifiers notifiers, QWidget *home, QWidget *parent = nullptr);
    ~AppFrame() override;

    PageHost *pages() const { return m_pages; }

private:
    void applyLocale();

    AppNotifiers m_notifiers;
    PageHost *m_pages;
    QTranslator *m_translator = nullptr;
    QString m_localeTag;
};
