#pragma once

#include "features/lookups/identity_lookups.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/registers/ui/register_sheet_form.h"
#include "features/general/tercero_sheet_result.h"

#include <functional>
#include <optional>
#include <variant>

class CircularProgressIndicator;
class ClientesController;
class QComboBox;
class QLineEdit;
class RegisterCommercialFields;
class UbigeoCascade;
class UbigeosApi;
template <typename T>
class ModuleSheet;

// A saved customer and whether it was created (true) or updated.
struct ClienteSheetSaved
{
    Cliente cliente;
    bool isNew = false;
};
// How the customer sheet closed: saved, or sent to the bin (TerceroSheetResult::deleted).
using ClienteSheetOutcome = std::variant<ClienteSheetSaved, TerceroSheetResult>;

// The form that creates, edits or bins a customer: RUC with its lookup,
// commercial data, location from the ubigeo catalogue, contact.
class ClienteSheetForm : public RegisterSheetForm
{
    Q_OBJECT
public:
    ClienteSheetForm(ClientesController &controller, UbigeosApi &ubigeos, std::optional<Cliente> cliente,
                     ModuleSheet<ClienteSheetOutcome> &sheet, QWidget *parent = nullptr);
    ~ClienteSheetForm() override;

    QLineEdit *razonSocialField() const;
    QLineEdit *nombreComercialField() const;
    QLineEdit *direccionField() const;
    QLineEdit *telefonoField() const;
    QLineEdit *emailField() const;
    QComboBox *departamentoBox() const { return m_dpto; }
    QComboBox *provinciaBox() const { return m_prov; }
    QComboBox *distritoBox() const { return m_dist; }
    std::optional<QString> emailMessage() const;
    const std::optional<QString> &chosenDepartamento() const;
    const std::optional<QString> &chosenProvincia() const;
    const std::optional<QString> &chosenDistrito() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool checkBeforeSave() override;
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;
    QCoro::Task<bool> lookupAndApplyRuc(QString ruc) override;
    std::optional<QString> rucLookupError() const override;
    void closed() override;
    void setSaving(bool saving) override;

private:
    QCoro::Task<void> start();
    QCoro::Task<void> hydrateLocation();
    // Chooses the ubigeo of a six-digit code; false when the code or its lookup gives none.
    QCoro::Task<bool> chooseFromCode(QString code);
    QCoro::Task<void> applyRucLocation(RucLookupResult reply);
    QCoro::Task<ClienteUbicacionInput> resolveLocation();

    void syncLists();

    ClientesController &m_controller;
    UbigeosApi &m_ubigeos;
    std::optional<Cliente> m_cliente;
    ModuleSheet<ClienteSheetOutcome> &m_sheet;
    UbigeoCascade *m_cascade;

    RegisterCommercialFields *m_fields;
    QComboBox *m_dpto;
    QComboBox *m_prov;
    QComboBox *m_dist;
    CircularProgressIndicator *m_dptoSpinner = nullptr;
    CircularProgressIndicator *m_provSpinner = nullptr;
    CircularProgressIndicator *m_distSpinner = nullptr;
    bool m_started = false;
};

// Opens the customer sheet over `context` and calls `done` with how it closed
// (none when cancelled or dismissed). Returns at once.
ModuleSheet<ClienteSheetOutcome> *openClienteSheet(QWidget *context, ClientesController &controller, UbigeosApi &ubigeos,
                                                  std::optional<Cliente> cliente,
                                                  std::function<void(std::optional<ClienteSheetOutcome>)> done);
