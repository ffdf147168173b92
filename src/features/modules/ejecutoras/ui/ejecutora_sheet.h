#pragma once

#include "core/async/async.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/registers/ui/register_sheet_form.h"

#include <functional>
#include <optional>

class EjecutorasController;
class EjecutoraExistingOptionsField;
class QComboBox;
class QLabel;
class QLineEdit;
class RegisterController;
template <typename T>
class ModuleSheet;

// One record a drop-down of the sheet offers: its id and its line.
struct EjecutoraPickerEntry
{
    qint64 id = 0;
    QString label;
};

// Where a drop-down takes its records from: the register that notifies when
// they change, and its active records as entries.
struct EjecutoraPickerSource
{
    const RegisterController *notifier = nullptr;
    std::function<QList<EjecutoraPickerEntry>()> entries;
};

// The responsible drivers and the vehicles the sheet offers.
struct EjecutoraSheetPickers
{
    EjecutoraPickerSource conductores;
    EjecutoraPickerSource vehiculos;
};

// The form that creates, edits or bins an executing unit: area and unit with
// suggestions from the units already registered, the responsible driver, the
// main and an optional secondary vehicle, and an optional name. While it is
// open the help assistant is told the sub-screen is "formulario".
class EjecutoraSheetForm : public RegisterSheetForm
{
    Q_OBJECT
public:
    EjecutoraSheetForm(EjecutorasController &controller, EjecutoraSheetPickers pickers, std::optional<Ejecutora> ejecutora,
                       ModuleSheet<bool> &sheet, QWidget *parent = nullptr);
    ~EjecutoraSheetForm() override;

    EjecutoraExistingOptionsField *areaField() const { return m_area; }
    EjecutoraExistingOptionsField *unidadField() const { return m_unidad; }
    QLineEdit *nombreField() const { return m_nombre; }
    QComboBox *responsableBox() const { return m_responsable; }
    QComboBox *principalBox() const { return m_principal; }
    QComboBox *secundarioBox() const { return m_secundario; }
    // The text of the error box; none while it is hidden.
    std::optional<QString> errorText() const;

    const std::optional<qint64> &chosenResponsable() const { return m_idResponsable; }
    const std::optional<qint64> &chosenPrincipal() const { return m_idPrincipal; }
    const std::optional<qint64> &chosenSecundario() const { return m_idSecundario; }
    void chooseResponsable(qint64 id);
    void choosePrincipal(qint64 id);
    // None: "Sin secundario".
    void chooseSecundario(std::optional<qint64> id);

    // A failure of a save or a delete in words for the error box.
    static QString humanizedError(const std::exception_ptr &error);

    static inline const QString trashQuestion = QStringLiteral(
        "¿Enviar a la papelera? La ejecutora se ocultará de la lista. Podrás reactivarla cuando quieras.");

protected:
    bool checkBeforeSave() override;
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    QString saveFailureText(const std::exception_ptr &error) const override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;
    QString trashConfirmMessage() const override { return trashQuestion; }
    void showTrashFailure(const std::exception_ptr &error) override;
    void closed() override;
    void setSaving(bool saving) override;
    void showEvent(QShowEvent *event) override;

private:
    void askScrollAreaToFit();
    void setError(const std::optional<QString> &text);
    void syncOptions();
    void syncPickers();

    EjecutorasController &m_controller;
    EjecutoraSheetPickers m_pickers;
    std::optional<Ejecutora> m_ejecutora;
    ModuleSheet<bool> &m_sheet;

    QLineEdit *m_areaInput;
    QLineEdit *m_unidadInput;
    QLineEdit *m_nombre;
    EjecutoraExistingOptionsField *m_area;
    EjecutoraExistingOptionsField *m_unidad;
    QComboBox *m_responsable;
    QComboBox *m_principal;
    QComboBox *m_secundario;
    QWidget *m_errorBox;
    QLabel *m_errorLabel;

    std::optional<qint64> m_idResponsable;
    std::optional<qint64> m_idPrincipal;
    std::optional<qint64> m_idSecundario;
    KorvanExpertContext::Registration m_subpantalla = 0;
    bool m_reportedClosed = false;
};

// Opens the executing-unit sheet over `context` and calls `done` with true
// when the unit was saved or sent to the bin, false when the sheet was
// cancelled or dismissed. Returns at once.
ModuleSheet<bool> *showEjecutoraSheet(QWidget *context, EjecutorasController &controller, EjecutoraSheetPickers pickers,
                                      std::optional<Ejecutora> ejecutora, std::function<void(bool)> done);

class ConductoresController;
class VehiculosController;

// The active drivers, unfiltered by the drivers screen's search, by name.
EjecutoraPickerSource conductoresPickerSource(const ConductoresController &conductores);
// The active vehicles, unfiltered by the vehicles screen's search, as their list labels.
EjecutoraPickerSource vehiculosPickerSource(const VehiculosController &vehiculos);
// Both, as the sheet offers them.
EjecutoraSheetPickers ejecutoraSheetPickers(const ConductoresController &conductores, const VehiculosController &vehiculos);
