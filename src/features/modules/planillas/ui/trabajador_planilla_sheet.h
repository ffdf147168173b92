/*
 * Declares the sheet widget that edits one payroll worker, with the state held in a
 * TrabajadorPlanillaForm and the widgets held in arrays. The form's own enumerators index those
 * arrays, so a caller names a field by enumerator and gets its widget back. Picking a date and
 * saving are coroutines, and the outcome leaves through the signals guardado and cancelado. The
 * free function at the end opens the sheet and turns its outcome into an awaited value.
 */
#pragma once

#include "features/modules/planillas/forms/trabajador_planilla_form.h"
#include "features/registers/ui/register_sheet_frame.h"

#include <qcoro/qcorotask.h>

#include <optional>

class KorvanLabeledField;
class KorvanMoneyField;
class PlanillasController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class RegisterLookupButton;

// The worker form's sheet: a view over TrabajadorPlanillaForm. Fields by
// family; the DNI lookup fills the name after the frame in which it is first
// seen; the save runs on the form's busy mark, which disables the footer and
// keeps the sheet open.
class TrabajadorPlanillaSheetForm : public RegisterSheetFrame
{
    Q_OBJECT
public:
    // The controller is kept by reference, so it has to outlive the sheet.
    TrabajadorPlanillaSheetForm(PlanillasController &controller, std::optional<TrabajadorPlanilla> trabajador,
                                QWidget *parent = nullptr);

    TrabajadorPlanillaForm &form() { return *m_form; }
    // The enumerator's integer value is the array position: a Lista of value 2 gives m_combos[2].
    // There is no range check, and the result is null until that slot has been filled.
    QComboBox *combo(TrabajadorPlanillaForm::Lista lista) const { return m_combos[int(lista)]; }
    QLineEdit *campo(TrabajadorPlanillaForm::Texto texto) const { return m_edits[int(texto)]; }
    KorvanMoneyField *montoField() const { return m_monto; }
    KorvanLabeledField *envoltura(TrabajadorPlanillaForm::Texto texto) const { return m_fields[int(texto)]; }
    KorvanLabeledField *envolturaLista(TrabajadorPlanillaForm::Lista lista) const { return m_listFields[int(lista)]; }
    QCheckBox *interruptor(TrabajadorPlanillaForm::Interruptor i) const { return m_switches[int(i)]; }
    RegisterLookupButton *consultaDni() const { return m_lookup; }

    void guardarAhora();

signals:
    void guardado();
    void cancelado();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *seccionIdentidad();
    QWidget *seccionVinculo();
    QComboBox *nuevaLista(TrabajadorPlanillaForm::Lista lista, const QString &etiqueta, const QString &icono);
    QLineEdit *nuevoCampo(TrabajadorPlanillaForm::Texto texto, const QString &etiqueta, const QString &icono,
                          QWidget *sufijo = nullptr);
    QCheckBox *nuevoInterruptor(TrabajadorPlanillaForm::Interruptor i, const QString &titulo, const QString &subtitulo,
                                QWidget *parent);
    QWidget *campoFecha(TrabajadorPlanillaForm::Texto texto, const QString &etiqueta, const QString &icono);
    void reflejar();
    void aplicarLookupTrasFrame();
    QCoro::Task<void> elegirFecha(TrabajadorPlanillaForm::Texto texto);
    QCoro::Task<void> guardar();
    TrabajadorPlanillaForm::Acciones acciones();

    PlanillasController &m_controller;
    // Has no initializer, unlike the widget pointers below, so the constructor must set it before
    // form() can dereference it.
    TrabajadorPlanillaForm *m_form;
    // Array lengths have to cover the matching enum: values 0 to 6 for Lista, 0 to 7 for Texto and
    // 0 to 3 for Interruptor. An enumerator added to the form needs a longer array here.
    QComboBox *m_combos[7] = {};
    KorvanLabeledField *m_listFields[7] = {};
    QLineEdit *m_edits[8] = {};
    KorvanLabeledField *m_fields[8] = {};
    QCheckBox *m_switches[4] = {};
    QWidget *m_filaSwitch[4] = {};
    KorvanMoneyField *m_monto = nullptr;
    RegisterLookupButton *m_lookup = nullptr;
    QWidget *m_filaJornada = nullptr;
    QWidget *m_cajaCese = nullptr;
    bool m_reflejando = false;
    bool m_lookupPendiente = false;
};

// Opens the worker form (none = a new worker); true after a save.
QCoro::Task<std::optional<bool>> showTrabajadorPlanillaSheet(QWidget *context, PlanillasController &controller,
                                                             std::optional<TrabajadorPlanilla> trabajador);
