#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <array>

class EmpresaDatosState;
class EmpresaFiscalState;
class EmpresaUbigeoDropdown;
class ModuleMasterSheetSaveButton;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// "Sucursales": the branches as Fiscora has them, completed from SUNAT's
// register and the company's fiscal address, the SUNAT import and the
// inline form that edits a branch's address, contact and series.
class EmpresaSucursalesSection : public QWidget
{
    Q_OBJECT
public:
    EmpresaSucursalesSection(const EmpresaDatosState &datos, EmpresaFiscalState &state, QWidget *parent = nullptr);

    // The cards on show, principal first.
    QList<QWidget *> cards() const { return m_cards; }
    QPushButton *importButton() const { return m_import; }
    QWidget *form() const { return m_form; }
    QLineEdit *nombreField() const { return m_nombre; }
    QLineEdit *seriesField(int index) const { return m_series[index]; }
    QCheckBox *activoSwitch() const { return m_activo; }
    QCheckBox *defaultSeriesSwitch() const { return m_defaultSeries; }
    ModuleMasterSheetSaveButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QScrollArea *seriesScroll() const { return m_seriesScroll; }

private:
    void refresh();
    // Arranges the form and the cards for the window's width.
    void relayout();
    void rebuildCards();
    QWidget *buildCard(const QJsonObject &branch, bool principal);

    const EmpresaDatosState &m_datos;
    EmpresaFiscalState &m_state;
    QVBoxLayout *m_cardsLayout;
    QList<QWidget *> m_cards;
    QList<QJsonObject> m_shownBranches;
    QLabel *m_empty;
    QWidget *m_spinner;
    QPushButton *m_import;
    QWidget *m_form;
    QLabel *m_codigo;
    QLabel *m_nombreLabel;
    QLineEdit *m_nombre;
    QCheckBox *m_activo;
    EmpresaUbigeoDropdown *m_dep;
    EmpresaUbigeoDropdown *m_prov;
    EmpresaUbigeoDropdown *m_dist;
    QLineEdit *m_direccion;
    QLineEdit *m_telefono;
    QLineEdit *m_email;
    std::array<QLineEdit *, 5> m_series{};
    std::array<QWidget *, 5> m_seriesFields{};
    QScrollArea *m_seriesScroll;
    QVBoxLayout *m_formColumn;
    QBoxLayout *m_identidadRow;
    QBoxLayout *m_ubigeoRow;
    QBoxLayout *m_contactoRow;
    QWidget *m_codigoBox;
    bool m_compactCards = false;
    QCheckBox *m_defaultSeries;
    ModuleMasterSheetSaveButton *m_save;
    QPushButton *m_cancel;
};
