#pragma once

#include "features/lookups/identity_lookups.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/registers/ui/register_field_table.h"
#include "features/registers/ui/register_sheet_form.h"
#include "features/general/tercero_sheet_result.h"

#include <functional>
#include <optional>

class ConductoresController;
class QLabel;
class QLineEdit;
class QToolButton;
class RegisterLookupButton;
template <typename T>
class ModuleSheet;

// The form that creates, edits or bins a driver: DNI with its lookup, which
// prefills the name and licence the user has not typed, and the licence.
class ConductorSheetForm : public RegisterSheetForm
{
    Q_OBJECT
public:
    ConductorSheetForm(ConductoresController &controller, std::optional<Conductor> conductor,
                       ModuleSheet<TerceroSheetResult> &sheet, QWidget *parent = nullptr);

    QLineEdit *dniField() const { return m_fields->edit(QStringLiteral("dni")); }
    QLineEdit *nombreField() const { return m_fields->edit(QStringLiteral("nombre")); }
    QLineEdit *licenciaField() const { return m_fields->edit(QStringLiteral("licencia")); }
    QToolButton *consultarDniButton() const;
    // "Detectando datos…", "No se pudo detectar. Completa manualmente.", "Datos detectados" or hidden.
    QLabel *dniStatusLine() const { return m_status; }
    std::optional<QString> dniMessage() const { return m_fields->message(QStringLiteral("dni")); }
    std::optional<QString> nombreMessage() const { return m_fields->message(QStringLiteral("nombre")); }
    std::optional<QString> licenciaMessage() const { return m_fields->message(QStringLiteral("licencia")); }

    // The search button: eight digits are looked up at once, anything else
    // gets the DNI message.
    QCoro::Task<void> triggerDniLookup();

protected:
    void showEvent(QShowEvent *event) override;
    bool checkBeforeSave() override;
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;

private:
    // The controller's lookup result and error as this form may use them: an
    // edit heeds only lookups that ended after it opened, so a result held
    // from an earlier lookup never replaces the stored driver's data.
    const std::optional<DniLookupResult> *usableResult() const;
    bool usableError() const;
    void syncLookupState();
    void applyLookupIfNeeded();

    ConductoresController &m_controller;
    std::optional<Conductor> m_conductor;
    ModuleSheet<TerceroSheetResult> &m_sheet;
    quint64 m_lookupsAtOpen;

    RegisterLookupButton *m_lookup;
    RegisterFieldTable *m_fields;
    QLabel *m_status = nullptr;
    bool m_nombreEdited = false;
    bool m_licenciaEdited = false;
    std::optional<QString> m_appliedDni;
    bool m_started = false;
};

// Opens the driver sheet over `context` (no driver: a new one) and calls
// `done` with how it closed, none when cancelled or dismissed. Returns at once.
ModuleSheet<TerceroSheetResult> *showConductorSheet(QWidget *context, ConductoresController &controller,
                                                    std::optional<Conductor> conductor,
                                                    std::function<void(std::optional<TerceroSheetResult>)> done);
