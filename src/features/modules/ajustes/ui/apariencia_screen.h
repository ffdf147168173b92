#pragma once

#include "features/modules/ajustes/ui/ajustes_deps.h"

#include <QWidget>

class AjustesChoiceRow;
class AjustesSectionTitle;
class AjustesSwitchRow;
class QLabel;

// The "Apariencia" page: theme, shell style, its navigation options and the
// buttons' looks, each taking effect at once through the two notifiers.
class AparienciaScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AparienciaScreen(AjustesDeps deps, QWidget *parent = nullptr);

    AjustesChoiceRow *themeChoices() const { return m_theme; }
    AjustesChoiceRow *styleCards() const { return m_style; }
    AjustesChoiceRow *expertChoices() const { return m_expert; }
    AjustesChoiceRow *hubChoices() const { return m_hub; }
    QLabel *optionsHead() const { return m_optionsHead; }
    AjustesSwitchRow *titleBarSwitch() const { return m_titleBar; }
    AjustesSwitchRow *iconsBarSwitch() const { return m_iconsBar; }
    AjustesSwitchRow *expertSwitch() const { return m_expertShown; }
    // Whether each optional section is shown.
    bool expertSectionShown() const;
    bool hubSectionShown() const;

private:
    void refresh();

    AjustesDeps m_deps;
    AjustesChoiceRow *m_theme;
    AjustesChoiceRow *m_style;
    QLabel *m_optionsHead;
    AjustesSwitchRow *m_titleBar;
    AjustesSwitchRow *m_iconsBar;
    AjustesSwitchRow *m_expertShown;
    AjustesSectionTitle *m_expertTitle;
    AjustesChoiceRow *m_expert;
    AjustesSectionTitle *m_hubTitle;
    AjustesChoiceRow *m_hub;
};

// The three-way theme choice both settings screens show.
AjustesChoiceRow *ajustesThemeChoices(ThemeModeNotifier *themeMode, QWidget *parent);
