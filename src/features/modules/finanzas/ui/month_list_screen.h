#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/kpi_filtros.h"
#include "features/general/ui/periodo_boton.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class CircularProgressIndicator;


// A module's month button: its scope's months as the label (fitted to the
// button as PeriodoBoton fits it, the whole text in "fullLabel" and the tip),
// outlined, as wide as the bar's period buttons, or two shares of the search
// row on narrow windows. A widget of its own, so screens that are not record
// lists take it too.
class PeriodoFiltroButton : public PeriodoBoton
{
    Q_OBJECT
public:
    enum class IconTone { primary, onSurfaceVariant };
    struct Look
    {
        QString icon;
        IconTone tone = IconTone::primary;
        // Windows narrower than this use the compact look.
        int compactBelowWidth = 720;
        // The months shown when the screen keeps its own (none: the store scope's).
        std::function<MesesSeleccion()> source;
        // A share of its own layout beside other controls, at every width.
        bool flexible = false;
    };

    PeriodoFiltroButton(FinanzasPeriodoStore *store, QString scope, Look look, QWidget *parent = nullptr);

    MesesSeleccion meses() const;
    // The search row whose width the compact button shares.
    void setRow(QWidget *row) { m_row = row; }
    // Label, colours and width for the store's months and the window's width.
    void refresh();
    // While the screen loads: disabled, a progress ring where the icon was.
    void setCargando(bool cargando);
    bool cargando() const { return m_cargando; }

private:
    QPointer<FinanzasPeriodoStore> m_store;
    QString m_scope;
    Look m_look;
    QPointer<QWidget> m_row;
    bool m_cargando = false;
    CircularProgressIndicator *m_anillo = nullptr;
};

// The month chrome of a screen: one scope of the months store, the period
// picker, the clearing of the KPI filters, the floating create buttons at the
// bottom right and what follows the width. A screen that is not a record
// list takes MonthListPage; record lists take MonthListScreen.
class MonthListChrome : public KpiFiltrosHost
{
public:
    // Opens a month picker at `anchor` with the months shown; `chosen` gets the choice.
    using PeriodoPicker = std::function<void(QWidget *anchor, const MesesSeleccion &meses,
                                             std::function<void(const MesesSeleccion &)> chosen)>;

    // The months in force: by default the store scope's; none for all months (or with no store).
    virtual MesesSeleccion mesesFiltro() const;
    // The one-month picker (no "Todos") under the anchor, for screens of one month.
    static PeriodoPicker pickerDeUnMes();
    // The picker at the period anchor; the choice goes to the store, between
    // periodoPorGuardar() and periodoElegido().
    void abrirPeriodo();
    QPushButton *periodoButton() const { return m_periodoButton; }

protected:
    MonthListChrome(QWidget *host, FinanzasPeriodoStore *store, QString scope);
    ~MonthListChrome() override;

    FinanzasPeriodoStore *periodoStore() const { return m_store; }
    const QString &periodoScope() const { return m_scope; }

    // The period button of this screen (its clicks open the picker).
    PeriodoFiltroButton *createPeriodoButton(const QString &objectName, PeriodoFiltroButton::Look look,
                                             QWidget *parent);
    // The button's label, colours and width again (none made: nothing).
    void refreshPeriodoButton();
    // By default the multi-month dialog, parented to the screen.
    void setPeriodoPicker(PeriodoPicker picker) { m_picker = std::move(picker); }
    // The single-month picker without "Todos", for screens of one month.
    void setPeriodoPickerUnMes();
    // Where the picker opens: by default the period button, else the screen.
    virtual QWidget *periodoAnchor() const;
    // Just before a choice is kept, and after it was (the same months again
    // do not notify the store).
    virtual void periodoPorGuardar(const MesesSeleccion &) {}
    virtual void periodoElegido(const MesesSeleccion &) {}
    // Keeps a choice: by default in the store's scope; false when there is
    // nowhere to keep it. A screen that keeps its months itself says so here
    // and in mesesFiltro().
    virtual bool guardarPeriodo(const MesesSeleccion &meses);

    // The floating buttons, each placed by placeFab(), again when one is shown or hidden.
    void setFabs(QList<QWidget *> fabs);
    // Every floating button 16 px in from the bottom right corner, at its own
    // size, on top; the screen's lists keep their rows above the shown ones
    // (RecordListScreen::setFloatingButtonRoom).
    void placeFab();
    // The host's resize: the buttons placed, the period button again, then widthChanged().
    void followWidth();
    virtual void widthChanged() {}

private:
    QWidget *m_host;
    QPointer<FinanzasPeriodoStore> m_store;
    QString m_scope;
    PeriodoPicker m_picker;
    PeriodoFiltroButton *m_periodoButton = nullptr;
    QList<QWidget *> m_fabs;
    QObject *m_fabWatch = nullptr;
};

// A widget with the month chrome, its buttons placed on show and followed on
// resize; the arguments after the scope are the widget's.
template<typename Widget>
class MonthListChromeOn : public Widget, public MonthListChrome
{
protected:
    template<typename... WidgetArgs>
    MonthListChromeOn(FinanzasPeriodoStore *store, QString scope, WidgetArgs &&...widgetArgs)
        : Widget(std::forward<WidgetArgs>(widgetArgs)...)
        , MonthListChrome(this, store, std::move(scope))
    {
    }

    void showEvent(QShowEvent *event) override
    {
        Widget::showEvent(event);
        placeFab();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        Widget::resizeEvent(event);
        followWidth();
    }
};

// A month screen that is not a record list.
using MonthListPage = MonthListChromeOn<QWidget>;
// The base of the month-list screens: a record list with the month chrome.
using MonthListScreen = MonthListChromeOn<RecordListScreen>;

// The base with its list data read from a controller, as RecordListScreenOver.
template<typename Controller>
using MonthListScreenOver = RecordListScreenOver<Controller, MonthListScreen>;
