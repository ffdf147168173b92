#pragma once

#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ModuleMasterSheetSaveButton;
class NuevoComprobanteEnvio;
class OneShotTimer;
class QLabel;
class QPushButton;
class NuevoComprobantePasoDatos;
class NuevoComprobantePasoItems;
class NuevoComprobantePasoOrigen;
class QScrollArea;
class QStackedWidget;
class SheetStepFooter;

// The three bars under a step page: the current one wide in the primary colour.
class NuevoComprobanteStepper : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobanteStepper(QWidget *parent = nullptr);
    void setPaso(int paso);
    int paso() const { return m_paso; }
    QSize sizeHint() const override { return {56, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_paso = 0;
};

// The voucher sheet: the step pages over one NuevoComprobanteSheetState,
// the stepper and the footer ("Cancelar"/"Atrás" and "Siguiente", on the
// last step the save button). The views never build a request body.
class NuevoComprobanteSheet : public QWidget
{
    Q_OBJECT
public:
    NuevoComprobanteSheet(NuevoComprobanteDependencias deps, NuevoComprobanteEntrada entrada, QWidget *parent = nullptr);
    ~NuevoComprobanteSheet() override;

    NuevoComprobanteSheetState &state() { return *m_state; }
    SheetStepFooter *footer() const { return m_footer; }
    NuevoComprobanteStepper *stepper() const { return m_stepper; }
    NuevoComprobantePasoOrigen *pasoOrigen() const { return m_origen; }
    NuevoComprobantePasoDatos *pasoDatos() const { return m_datos; }
    NuevoComprobantePasoItems *pasoItems() const { return m_items; }
    ModuleMasterSheetSaveButton *guardar() const { return m_guardar; }
    // The draft's "Confirmar" (hidden for a new voucher).
    ModuleMasterSheetSaveButton *confirmar() const { return m_confirmar; }
    NuevoComprobanteEnvio &envio() { return *m_envio; }
    // A lost answer's text and its "Comprobar de nuevo".
    QLabel *estadoEnvio() const { return m_estadoEnvio; }
    QPushButton *comprobarDeNuevo() const { return m_comprobarDeNuevo; }
    // The share of the window the sheet takes now (the dialog keeps it).
    void setFraccionActual(double f) { m_fraccion = f; }
    double fraccionActual() const { return m_fraccion; }

    // Runs `accion`, which opens a native dialog (a file picker), with the
    // size handling suspended; afterwards, also when it fails, the open
    // fraction is restored.
    QCoro::Task<void> conMetricasSuspendidas(std::function<QCoro::Task<void>()> accion);
    bool metricasSuspendidas() const { return m_metricasSuspendidas; }
    // The open fraction again, at once, after the next frame and 160 ms later:
    // the window may still be settling after the native dialog.
    void restaurarFraccionTrasDialogoNativo();

signals:
    // The saving mark: Escape, a drag and the barrier wait while it is true.
    void savingChanged(bool saving);
    // "Cancelar" on the first step.
    void cerrado();
    // Saved or confirmed: the sheet closes with true.
    void terminado();
    // The fraction of the window height the sheet should take.
    void alturaPedida(double fraccion);

private:
    void mostrarPaso();
    void siguiente();
    void atras();
    void guardarPulsado();
    void confirmarPulsado();
    void refrescarPie();
    void programarAjuste();
    void ajustarAltura();
    void llevarFocoALaVista(QWidget *campo);

    NuevoComprobanteSheetState *m_state;
    QScrollArea *m_scroll;
    QStackedWidget *m_paginas;
    NuevoComprobantePasoOrigen *m_origen;
    NuevoComprobantePasoDatos *m_datos;
    NuevoComprobantePasoItems *m_items;
    NuevoComprobanteStepper *m_stepper;
    SheetStepFooter *m_footer;
    ModuleMasterSheetSaveButton *m_guardar;
    ModuleMasterSheetSaveButton *m_confirmar;
    NuevoComprobanteEnvio *m_envio;
    QLabel *m_estadoEnvio;
    QPushButton *m_comprobarDeNuevo;
    void restaurarFraccionAbierta();

    bool m_ajusteProgramado = false;
    bool m_metricasSuspendidas = false;
    // Owned here, so a restore never outlives the sheet.
    std::unique_ptr<OneShotTimer> m_restaurarTarde;
    bool m_guardando = false;
    double m_fraccion = nuevo_comprobante_altura::kAbierta;
};

// Opens the sheet as a bottom sheet over `context` at the open fraction; true
// when it saved.
QCoro::Task<bool> abrirNuevoComprobanteSheet(QWidget *context, NuevoComprobanteDependencias deps,
                                             NuevoComprobanteEntrada entrada);
