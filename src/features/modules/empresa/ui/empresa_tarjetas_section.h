/*
 * Declares a widget that keeps no records of its own: the list, the form's values and the busy and
 * error flags live in the EmpresaFinanzasState it is given, which must outlive it. The inline
 * getters hand out child widgets that remain owned by the section.
 */
#pragma once

#include "features/modules/empresa/ui/empresa_finanzas_parts.h"

#include <QWidget>

class CircularProgressIndicator;
class EmpresaFinanzasState;
class QLabel;
class QVBoxLayout;

// "Tarjetas y líneas de crédito": the cards and credit lines of the
// financial master, their add form and their deactivation.
class EmpresaTarjetasSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaTarjetasSection(EmpresaFinanzasState &state, QWidget *parent = nullptr);

    QPushButton *agregarButton() const { return m_agregar; }
    QWidget *formView() const { return m_form; }
    QComboBox *tipoBox() const { return m_tipo.box; }
    QComboBox *monedaBox() const { return m_moneda.box; }
    QLineEdit *aliasEdit() const { return m_alias.edit; }
    QLineEdit *bancoEdit() const { return m_banco.edit; }
    QLineEdit *limiteEdit() const { return m_limite.edit; }
    QLineEdit *corteEdit() const { return m_corte.edit; }
    QLineEdit *pagoEdit() const { return m_pago.edit; }
    QPushButton *guardarButton() const { return m_botones.guardar; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *errorLabel() const { return m_error; }
    // Reads the widgets from the rows layout; refresh() replaces them, so the pointers should not
    // be kept across a change of state.
    QList<QWidget *> rows() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // The width-dependent part of refresh(), separate so that a resize can run it alone.
    void refreshTipo();

    EmpresaFinanzasState &m_state;
    QLabel *m_error;
    CircularProgressIndicator *m_spinner;
    QLabel *m_empty;
    // Container of m_rows, hidden as a whole when the list is empty.
    QWidget *m_rowsBox;
    QVBoxLayout *m_rows;
    QPushButton *m_agregar;
    QWidget *m_form;
    empresa_finanzas_ui::CampoLista m_tipo;
    empresa_finanzas_ui::CampoLista m_moneda;
    empresa_finanzas_ui::CampoTexto m_alias;
    empresa_finanzas_ui::CampoTexto m_banco;
    empresa_finanzas_ui::CampoTexto m_limite;
    empresa_finanzas_ui::CampoTexto m_corte;
    empresa_finanzas_ui::CampoTexto m_pago;
    empresa_finanzas_ui::BotonesForm m_botones;
};
