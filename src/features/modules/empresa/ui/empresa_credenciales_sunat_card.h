#pragma once

#include <QWidget>

class EmpresaFiscalState;
class EmpresaSecretField;
class EmpresaUploaderToggle;
class ModuleMasterSheetSaveButton;
class QLineEdit;
class QPushButton;

// "Credenciales SUNAT": the SIRE API credentials and the SOL user, each in
// its own unfolding section, and the SIRE test. Stored secrets show only a
// fixed mask; a new one is typed in replace mode.
class EmpresaCredencialesSunatCard : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaCredencialesSunatCard(EmpresaFiscalState &state, QWidget *parent = nullptr);

    EmpresaUploaderToggle *sireToggle() const { return m_sire; }
    EmpresaUploaderToggle *solToggle() const { return m_sol; }
    EmpresaUploaderToggle *validarButton() const { return m_validar; }
    QLineEdit *clientIdField() const { return m_clientId; }
    QLineEdit *usuarioSolField() const { return m_usuarioSol; }
    // The stored (or only) secret field and the replacement field of a set.
    EmpresaSecretField *secretField(bool sire) const { return sire ? m_sireSecret : m_solSecret; }
    EmpresaSecretField *replacementField(bool sire) const { return sire ? m_sireNuevo : m_solNuevo; }
    ModuleMasterSheetSaveButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    EmpresaFiscalState &m_state;
    QWidget *m_spinner;
    QWidget *m_body;
    EmpresaUploaderToggle *m_sire;
    EmpresaUploaderToggle *m_sol;
    EmpresaUploaderToggle *m_validar;
    QWidget *m_sireSection;
    QWidget *m_solSection;
    QLineEdit *m_clientId;
    QLineEdit *m_usuarioSol;
    EmpresaSecretField *m_sireSecret;
    EmpresaSecretField *m_sireNuevo;
    EmpresaSecretField *m_solSecret;
    EmpresaSecretField *m_solNuevo;
    QWidget *m_buttons;
    ModuleMasterSheetSaveButton *m_save;
    QPushButton *m_cancel;
};
