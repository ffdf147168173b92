/*
 * Declares a section that lists wallets and links new ones, with its data kept in a shared
 * EmpresaFinanzasState. The accessors return the live child widgets, and rows() returns those of
 * the last refresh(). The section keeps no copy of the wallets.
 */
#pragma once

#include "features/modules/empresa/ui/empresa_finanzas_parts.h"

#include <QWidget>

class CircularProgressIndicator;
class EmpresaFinanzasState;
class QLabel;
class QVBoxLayout;

// "Billeteras digitales": the wallets linked to the company's ordinary
// accounts (never petty cash or the detraction account), the link form and
// the removal.
class EmpresaBilleterasSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaBilleterasSection(EmpresaFinanzasState &state, QWidget *parent = nullptr);

    QPushButton *vincularButton() const { return m_vincular; }
    QWidget *formView() const { return m_form; }
    QComboBox *cuentaBox() const { return m_cuenta.box; }
    QComboBox *plataformaBox() const { return m_plataforma.box; }
    QLineEdit *aliasEdit() const { return m_alias.edit; }
    QPushButton *guardarButton() const { return m_botones.guardar; }
    QLabel *sinCuentasLabel() const { return m_sinCuentas; }
    QLabel *emptyLabel() const { return m_empty; }
    QList<QWidget *> rows() const;

private:
    void refresh();

    // Not owned; it must outlive the section's use of it, because handlers and refresh() read it
    // directly.
    EmpresaFinanzasState &m_state;
    QLabel *m_error;
    // Shown when no account can take a wallet, whereas m_empty is for the case with accounts but
    // no wallets.
    QLabel *m_sinCuentas;
    CircularProgressIndicator *m_spinner;
    QLabel *m_empty;
    QWidget *m_rowsBox;
    QVBoxLayout *m_rows;
    QPushButton *m_vincular;
    QWidget *m_form;
    empresa_finanzas_ui::CampoLista m_cuenta;
    empresa_finanzas_ui::CampoLista m_plataforma;
    empresa_finanzas_ui::CampoTexto m_alias;
    empresa_finanzas_ui::BotonesForm m_botones;
};
