#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PeriodoWheel;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

// What the period selector is built with. Every caller sets the flags it
// needs; the months and callbacks a mode does not use stay empty.
struct PeriodoSelectorSheetConfig
{
    std::optional<QString> mesInicial; // single-month mode: the month shown at opening
    std::function<void(const std::optional<QString> &)> onMesSeleccionado;
    std::function<void()> onCerrar;
    bool compacto = false; // narrow layout: smaller sizes only
    bool permitirTodos = false;
    bool todosCodificaAnio = false; // single-month "Todos" gives "<year>-00" instead of none
    bool showVistaAcumuladaToggle = false;
    bool vistaAcumulada = false;
    std::function<void(bool)> onVistaAcumuladaChanged;
    bool multiMes = false;
    MesesSeleccion mesesIniciales; // multi-month mode: none is all months
    std::function<void(const MesesSeleccion &)> onMesesAplicados;
};

// The month picker: a year wheel and a month wheel, "Aplicar", and optionally
// "Todos" and the "Acumulado" switch. In multi-month mode "+" adds the wheels'
// month to a set shown as removable chips. It never writes to the period
// store: results go to the callbacks.
class PeriodoSelectorSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int firstYear = 2018;
    static constexpr int minimumLastYear = 2030;
    static constexpr int chipIndexWidth = 72; // scroll estimate per chip not yet laid out
    static constexpr int chipScrollDurationMs = 220;

    explicit PeriodoSelectorSheet(PeriodoSelectorSheetConfig config, QWidget *parent = nullptr);

    // The years on the wheel, newest first: the later of 2030 and the current year down to 2018.
    static QList<int> yearsOnWheel();

    int selectedYear() const { return m_selectedYear; }
    int selectedMonth() const { return m_selectedMonth; }
    // The wheels' month: the year, "-", the month padded to 2 digits.
    QString mesRueda() const;
    // Months added with "+", in the order they were added.
    QStringList pending() const { return m_pending; }
    std::optional<QString> lastAdded() const { return m_lastAdded; }
    bool vistaAcumulada() const { return m_vistaAcumulada; }

    PeriodoWheel *yearWheel() const { return m_yearWheel; }
    PeriodoWheel *monthWheel() const { return m_monthWheel; }
    QToolButton *addButton() const { return m_addButton; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *todosButton() const { return m_todosButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    QCheckBox *acumuladoSwitch() const { return m_acumuladoSwitch; }
    QScrollArea *chipStrip() const { return m_chipStrip; }
    // The chip of a pending month, or null.
    QWidget *chipFor(const QString &mes) const { return m_chips.value(mes); }
    QToolButton *chipCloseButton(const QString &mes) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeader(class QVBoxLayout *column);
    void buildWheels(class QVBoxLayout *column);
    void buildChipStrip(class QVBoxLayout *column);
    void buildButtons(class QVBoxLayout *column);
    void seedRuedaDesdeMes(const std::optional<QString> &seed);
    void agregarMesRueda();
    void quitarMes(const QString &mes);
    void rebuildChips();
    void refreshAddButton();
    void scrollChipIntoView(int attemptsLeft = 3);
    void onChipsPointerScroll(int delta);
    void aplicar();
    void todos();
    void applyTheme();
    QStringList pendingSorted() const;

    PeriodoSelectorSheetConfig m_config;
    QList<int> m_years;
    int m_selectedYear = 0;
    int m_selectedMonth = 1;
    QStringList m_pending;
    std::optional<QString> m_lastAdded;
    bool m_vistaAcumulada = false;

    QLabel *m_title = nullptr;
    QLabel *m_acumuladoLabel = nullptr;
    QCheckBox *m_acumuladoSwitch = nullptr;
    QToolButton *m_closeButton = nullptr;
    QWidget *m_wheelBox = nullptr;
    PeriodoWheel *m_yearWheel = nullptr;
    PeriodoWheel *m_monthWheel = nullptr;
    QToolButton *m_addButton = nullptr;
    QScrollArea *m_chipStrip = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    QHash<QString, QPointer<QWidget>> m_chips;
    QVariantAnimation *m_chipScroll = nullptr;
    QPushButton *m_todosButton = nullptr;
    QPushButton *m_applyButton = nullptr;
};
