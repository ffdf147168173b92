#pragma once

#include "features/modules/empresa/ui/empresa_fiscal_dialogs.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class DualPillToggleButton;
class EmpresaFiscalState;
class EmpresaSecretField;
class EmpresaUploaderToggle;
class ModuleMasterSheetSaveButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Facturación electrónica": the BETA/PROD switch with the requirement icons,
// the signing certificate, "Validar requisitos" and, when the service allows
// it, the technical credentials panel of the e-invoicing link. The card opens
// the certificate picker and the password prompt and hands the state what the
// user chose.
class EmpresaFacturacionElectronicaCard : public QWidget
{
    Q_OBJECT
public:
    // Empty dialogs are the real ones.
    explicit EmpresaFacturacionElectronicaCard(EmpresaFiscalState &state, EmpresaFiscalDialogs dialogs = {},
                                               QWidget *parent = nullptr);

    DualPillToggleButton *betaPill() const { return m_beta; }
    DualPillToggleButton *prodPill() const { return m_prod; }
    QList<QLabel *> requisitoIcons() const { return m_requisitos; }
    EmpresaUploaderToggle *certificadoToggle() const { return m_certificado; }
    EmpresaSecretField *certPasswordField() const { return m_certPassword; }
    EmpresaSecretField *certNuevaField() const { return m_certNueva; }
    QPushButton *uploadButton() const { return m_upload; }
    EmpresaUploaderToggle *validarButton() const { return m_validar; }
    QWidget *technicalPanel() const { return m_tecnico; }
    QToolButton *technicalTile() const { return m_tile; }
    QLineEdit *tecnicoField(int index) const;
    EmpresaSecretField *tecnicoPassword() const { return m_tecPassword; }
    QPushButton *probarButton() const { return m_probar; }
    ModuleMasterSheetSaveButton *tecnicoSaveButton() const { return m_tecSave; }

private:
    void refresh();
    QWidget *buildTechnicalPanel();
    // The password first, then the file, then the upload by the state.
    QCoro::Task<void> elegirYSubirCertificado();
    // The password prompt, then the switch by the state.
    QCoro::Task<void> cambiarModo(bool produccion);

    EmpresaFiscalState &m_state;
    EmpresaFiscalDialogs m_dialogs;
    QWidget *m_spinner;
    QWidget *m_body;
    DualPillToggleButton *m_beta;
    DualPillToggleButton *m_prod;
    QList<QLabel *> m_requisitos;
    EmpresaUploaderToggle *m_certificado;
    QWidget *m_certPanel;
    EmpresaSecretField *m_certPassword;
    EmpresaSecretField *m_certNueva;
    QPushButton *m_upload;
    QPushButton *m_certCancel;
    EmpresaUploaderToggle *m_validar;
    QWidget *m_tecnico;
    QToolButton *m_tile;
    QWidget *m_tileBody;
    QWidget *m_tecSpinner;
    QWidget *m_tecForm;
    QLineEdit *m_tecEmail;
    QLineEdit *m_tecUrl;
    EmpresaSecretField *m_tecPassword;
    QLineEdit *m_tecCompany;
    QLineEdit *m_tecBranch;
    QPushButton *m_probar;
    ModuleMasterSheetSaveButton *m_tecSave;
};
