#pragma once

#include "features/modules/ajustes/ui/ajustes_deps.h"

#include <QWidget>

#include <functional>
#include <optional>

class AjustesSettingsTile;
class AjustesCountryFlag;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// The settings module: a short list of pages opened in place under a back
// bar, the user's header, the version and the logout.
class AjustesScreen : public QWidget
{
    Q_OBJECT
public:
    static inline const QString apariencia = QStringLiteral("Apariencia");
    static inline const QString regionMoneda = QStringLiteral("Región y Moneda");
    static inline const QString notificaciones = QStringLiteral("Notificaciones");
    static inline const QString desconfirmar = QStringLiteral("Desconfirmar movimientos");

    AjustesScreen(QString email, std::function<QCoro::Task<void>()> onLogout,
                  std::function<void(const std::optional<QString> &)> onSubrouteChanged, AjustesDeps deps,
                  QWidget *parent = nullptr);

    // The open page's title, or none while the list shows.
    const std::optional<QString> &route() const { return m_route; }
    QWidget *page() const { return m_page; }
    // Opens a page as its tile does, or the list with none.
    void setRoute(const std::optional<QString> &title);

    AjustesSettingsTile *regionTile() const { return m_region; }
    QLabel *versionLine() const { return m_version; }

private:
    void buildList();
    void refresh();
    void guardPages();
    QWidget *buildPage(const QString &title);
    QCoro::Task<void> handleLogout();

    QString m_email;
    std::function<QCoro::Task<void>()> m_onLogout;
    std::function<void(const std::optional<QString> &)> m_onSubrouteChanged;
    AjustesDeps m_deps;
    std::optional<QString> m_route;
    QStackedLayout *m_stack;
    QWidget *m_list = nullptr;
    QWidget *m_pageHost = nullptr;
    QVBoxLayout *m_pageColumn = nullptr;
    QLabel *m_pageTitle = nullptr;
    QWidget *m_page = nullptr;
    AjustesSettingsTile *m_region = nullptr;
    AjustesCountryFlag *m_flag = nullptr;
    AjustesSettingsTile *m_notificaciones = nullptr;
    AjustesSettingsTile *m_desconfirmar = nullptr;
    QLabel *m_version = nullptr;
    bool m_guardQueued = false;
};
