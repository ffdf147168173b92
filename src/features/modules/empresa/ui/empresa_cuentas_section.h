/*
 * Declares the bank accounts section: a widget whose accessors hand out its controls and whose
 * private refresh methods redraw it from the finance state. The widgets behind the members are
 * made once in the constructor, while the rows inside m_rows are replaced on each refresh.
 */
#pragma once

#include "features/modules/empresa/ui/empresa_finanzas_parts.h"

#include <QPointer>
#include <QWidget>

class CircularProgressIndicator;
class EmpresaFinanzasState;
class QLabel;
class QVBoxLayout;

// "Cuentas bancarias": the company's accounts, petty cash and the
// detraction account first, the add form and the detraction-number form.
class EmpresaCuentasSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaCuentasSection(EmpresaFinanzasState &state, QWidget *parent = nullptr);

    QPushButton *agregarButton() const { return m_agregar; }
    QWidget *formView() const { return m_form; }
    QLineEdit *bancoEdit() const { return m_banco.edit; }
    QLineEdit *numeroEdit() const { return m_numero.edit; }
    QLineEdit *cciEdit() const { return m_cci.edit; }
    QLineEdit *saldoEdit() const { return m_saldo.edit; }
    QComboBox *tipoBox() const { return m_tipo.box; }
    QComboBox *monedaBox() const { return m_moneda.box; }
    QPushButton *guardarButton() const { return m_botones.guardar; }
    QPushButton *cancelarButton() const { return m_botones.cancelar; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *errorLabel() const { return m_error; }
    // The rows shown, in order.
    QList<QWidget *> rows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuildRows();
    void refreshForm();

    // Not owned: it must outlive the section, which reads it on each refresh and writes the typed
    // text into it.
    EmpresaFinanzasState &m_state;
    CircularProgressIndicator *m_spinner;
    QLabel *m_error;
    QLabel *m_empty;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rows;
    QPushButton *m_agregar;
    QWidget *m_form;
    QLabel *m_formTitle;
    QLabel *m_formNote;
    empresa_finanzas_ui::CampoTexto m_banco;
    empresa_finanzas_ui::CampoLista m_tipo;
    empresa_finanzas_ui::CampoTexto m_numero;
    empresa_finanzas_ui::CampoTexto m_cci;
    empresa_finanzas_ui::CampoTexto m_saldo;
    empresa_finanzas_ui::CampoLista m_moneda;
    empresa_finanzas_ui::BotonesForm m_botones;
    // The mode the number field was last set up for: 0 for adding an account, 1 for the detraction
    // number. The start value -1 matches neither, so the first refresh sets the field up in both
    // cases.
    int m_formMode = -1;
};
