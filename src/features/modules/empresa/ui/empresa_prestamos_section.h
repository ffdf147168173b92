/*
 * Declares the loans part of the finance tabs as a widget bound to a shared finance state. It
 * keeps no loan data itself: apart from its widgets, the only thing it holds is the reference to
 * that state. Each form field is a small struct, and the accessors hand out the editor, list or
 * button inside it.
 */
#pragma once

#include "features/modules/empresa/ui/empresa_finanzas_parts.h"

#include <QWidget>

class CircularProgressIndicator;
class EmpresaFinanzasState;
class QLabel;
class QVBoxLayout;

// "Préstamos": the active loans with their plan line and next-instalment
// chip, the register and edit form, and the deactivation.
class EmpresaPrestamosSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaPrestamosSection(EmpresaFinanzasState &state, QWidget *parent = nullptr);

    // The accessors return the live widgets, not copies, so changing one through its pointer
    // changes the form on show.
    QPushButton *registrarButton() const { return m_registrar; }
    QLabel *sinCuentaLabel() const { return m_sinCuenta; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *formView() const { return m_form; }
    QLineEdit *aliasEdit() const { return m_alias.edit; }
    QLineEdit *bancoEdit() const { return m_banco.edit; }
    QComboBox *monedaBox() const { return m_moneda.box; }
    QLineEdit *montoEdit() const { return m_monto.edit; }
    QLineEdit *cuotasEdit() const { return m_cuotas.edit; }
    QComboBox *frecuenciaBox() const { return m_frecuencia.box; }
    QLineEdit *fechaEdit() const { return m_fecha.edit; }
    QComboBox *cuentaBox() const { return m_cuenta.box; }
    QPushButton *guardarButton() const { return m_botones.guardar; }
    QList<QWidget *> rows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    // Held by reference, so the state must outlive the section. EmpresaScreen meets this by
    // keeping the state itself and deleting the sections whenever the group or tab changes.
    EmpresaFinanzasState &m_state;
    QLabel *m_error;
    CircularProgressIndicator *m_spinner;
    QLabel *m_empty;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rows;
    QPushButton *m_registrar;
    QLabel *m_sinCuenta;
    QWidget *m_form;
    empresa_finanzas_ui::CampoTexto m_alias;
    empresa_finanzas_ui::CampoTexto m_banco;
    empresa_finanzas_ui::CampoLista m_moneda;
    empresa_finanzas_ui::CampoTexto m_monto;
    empresa_finanzas_ui::CampoTexto m_cuotas;
    empresa_finanzas_ui::CampoLista m_frecuencia;
    empresa_finanzas_ui::CampoTexto m_fecha;
    empresa_finanzas_ui::CampoLista m_cuenta;
    empresa_finanzas_ui::BotonesForm m_botones;
};
