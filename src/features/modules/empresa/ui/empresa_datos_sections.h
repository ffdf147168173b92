#pragma once

#include <QWidget>

class EmpresaDatosState;
class EmpresaFiscalState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ModuleMasterSheetSaveButton;

// "Identificación de la Empresa": RUC, razón social, nombre comercial, read-only.
class EmpresaIdentificacionSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaIdentificacionSection(const EmpresaDatosState &datos, QWidget *parent = nullptr);

private:
    void refresh();

    const EmpresaDatosState &m_datos;
    QLabel *m_ruc;
    QLabel *m_razon;
    QLabel *m_nombre;
};

// "Contacto y documentos": trade name, contact, and the two role texts.
class EmpresaContactoSection : public QWidget
{
    Q_OBJECT
public:
    explicit EmpresaContactoSection(const EmpresaDatosState &datos, QWidget *parent = nullptr);

private:
    void refresh();

    const EmpresaDatosState &m_datos;
    QLabel *m_nombre;
    QLabel *m_email;
    QLabel *m_telefono;
    QLabel *m_rolApp;
    QLabel *m_rolFiscora;
};

// "Régimen Tributario": the summary of the registered regime and the inline
// form that saves the regime and the article 85 coefficient.
class EmpresaRegimenTributarioSection : public QWidget
{
    Q_OBJECT
public:
    EmpresaRegimenTributarioSection(const EmpresaDatosState &datos, EmpresaFiscalState &state, QWidget *parent = nullptr);

    QPushButton *editButton() const { return m_edit; }
    QComboBox *regimenBox() const { return m_regimen; }
    QLineEdit *coeficienteField() const { return m_coeficiente; }
    ModuleMasterSheetSaveButton *saveButton() const { return m_save; }

private:
    void refresh();

    const EmpresaDatosState &m_datos;
    EmpresaFiscalState &m_state;
    QWidget *m_resumen;
    QLabel *m_resumenRegimen;
    QLabel *m_resumenTasa;
    QPushButton *m_edit;
    QWidget *m_form;
    QComboBox *m_regimen;
    QWidget *m_coeficienteRow;
    QLineEdit *m_coeficiente;
    ModuleMasterSheetSaveButton *m_save;
};
