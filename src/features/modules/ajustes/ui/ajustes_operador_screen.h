#pragma once

#include "features/modules/ajustes/ui/ajustes_deps.h"

#include <QWidget>

#include <functional>

class AjustesChoiceRow;
class AjustesSettingsGroup;
class AjustesUserHeader;
class QLabel;

// The drivers' settings: who is signed in, the theme, the company's currency
// and zone (read only), the version and the logout.
class AjustesOperadorScreen : public QWidget
{
    Q_OBJECT
public:
    AjustesOperadorScreen(QString email, std::function<QCoro::Task<void>()> onLogout, AjustesDeps deps,
                          QWidget *parent = nullptr);

    AjustesUserHeader *header() const { return m_header; }
    AjustesChoiceRow *themeChoices() const { return m_theme; }
    // The "Moneda y zona" row's subtitle; empty while the settings are absent.
    QString monedaYZona() const;
    bool empresaShown() const;
    QLabel *versionLine() const { return m_version; }

private:
    void refresh();

    std::function<QCoro::Task<void>()> m_onLogout;
    AjustesDeps m_deps;
    AjustesUserHeader *m_header;
    AjustesChoiceRow *m_theme;
    QWidget *m_empresa;
    QLabel *m_monedaZona;
    QLabel *m_version;
};
