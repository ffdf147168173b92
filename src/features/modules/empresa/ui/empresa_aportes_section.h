/*
 * Declares a section that draws its list and its form from a shared EmpresaFinanzasState. The
 * accessors hand out the live child widgets, so a caller works on the same objects that the
 * section updates. Updates pass through the private refresh(), and rows() reflects the last one.
 */
#pragma once

#include "features/modules/empresa/ui/empresa_finanzas_parts.h"

#include <QWidget>

class CircularProgressIndicator;
class EmpresaFinanzasState;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

// "Aportes de capital": the active contributions, the register form and the
// deactivation; contributions are not edited.
class EmpresaAportesSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaAportesSection(EmpresaFinanzasState &state, QWidget *parent = nullptr);

    QPushButton *registrarButton() const { return m_registrar; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *formView() const { return m_form; }
    QLineEdit *aliasEdit() const { return m_alias.edit; }
    QLineEdit *aportanteEdit() const { return m_aportante.edit; }
    QLineEdit *montoEdit() const { return m_monto.edit; }
    QComboBox *monedaBox() const { return m_moneda.box; }
    QComboBox *condicionBox() const { return m_condicion.box; }
    QComboBox *cuentaBox() const { return m_cuenta.box; }
    QPlainTextEdit *acuerdoEdit() const { return m_acuerdo; }
    QWidget *acuerdoField() const { return m_acuerdoField; }
    QPushButton *guardarButton() const { return m_botones.guardar; }
    QList<QWidget *> rows() const;

private:
    void refresh();

    // Held by reference and not owned: the state must exist before the section and stay valid
    // while the section handles events.
    EmpresaFinanzasState &m_state;
    QLabel *m_error;
    CircularProgressIndicator *m_spinner;
    QLabel *m_empty;
    QWidget *m_rowsBox;
    // Lies in m_rowsBox and holds one row for each contribution; its content is replaced on each
    // refresh.
    QVBoxLayout *m_rows;
    QPushButton *m_registrar;
    QLabel *m_sinCuenta;
    QWidget *m_form;
    empresa_finanzas_ui::CampoTexto m_alias;
    empresa_finanzas_ui::CampoTexto m_aportante;
    empresa_finanzas_ui::CampoTexto m_monto;
    empresa_finanzas_ui::CampoLista m_moneda;
    empresa_finanzas_ui::CampoLista m_condicion;
    empresa_finanzas_ui::CampoLista m_cuenta;
    QWidget *m_acuerdoField;
    QPlainTextEdit *m_acuerdo;
    empresa_finanzas_ui::BotonesForm m_botones;
};
