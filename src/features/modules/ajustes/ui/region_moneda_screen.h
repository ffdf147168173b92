#pragma once

#include "features/modules/ajustes/models/ajustes_localizacion.h"
#include "features/modules/ajustes/ui/ajustes_deps.h"

#include <QList>
#include <QWidget>

#include <optional>

class AjustesChoiceRow;
class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// One currency of the grid (its symbol shows only there).
struct CurrencyOption
{
    QString code;
    QString name;
    QString symbol;
};
const QList<CurrencyOption> &currencyOptions();

// The "Región y Moneda" page: country, zone, currency and how amounts show
// it. Every tap saves: the profile first, then the local settings. A tap
// while a save runs waits for it; only the latest waiting choice is sent next.
class RegionMonedaScreen : public QWidget
{
    Q_OBJECT
public:
    explicit RegionMonedaScreen(AjustesDeps deps, QWidget *parent = nullptr);

    // The value a tap would save, as each control builds it.
    static AjustesLocalizacion forCountry(const CountryOption &country, const AjustesLocalizacion &current);

    QList<QAbstractButton *> countryCards() const { return m_countryCards; }
    QList<QAbstractButton *> zoneRows() const { return m_zoneRows; }
    QList<QAbstractButton *> currencyCells() const { return m_currencyCells; }
    AjustesChoiceRow *displayChoices() const { return m_display; }
    int currencyColumns() const { return m_columns; }
    bool saving() const { return m_saving; }
    bool showsSpinner() const;

    void save(AjustesLocalizacion value);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildZones(const QStringList &zones, const QString &selected);
    void layoutCurrencies();
    QCoro::Task<void> runSaves();

    AjustesDeps m_deps;
    QStackedLayout *m_stack;
    QWidget *m_spinner;
    QWidget *m_page;
    QScrollArea *m_strip;
    QWidget *m_stripFrame;
    QHBoxLayout *m_stripRow;
    QVBoxLayout *m_zones;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    AjustesChoiceRow *m_display;
    QList<QAbstractButton *> m_countryCards;
    QList<QAbstractButton *> m_zoneRows;
    QList<QAbstractButton *> m_currencyCells;
    int m_columns = 0;
    bool m_saving = false;
    std::optional<AjustesLocalizacion> m_waiting;
};
