#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/registers/ui/register_sheet_form.h"
#include "features/general/tercero_sheet_result.h"

#include <functional>
#include <optional>
#include <variant>

class ClientesController;
class RegisterCommercialFields;
class RegisterUbigeoFields;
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

    RegisterCommercialFields *fields() const { return m_fields; }
    RegisterUbigeoFields *ubigeo() const { return m_ubigeo; }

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
    // The departments, then for an edit the stored location.
    QCoro::Task<void> start();

    ClientesController &m_controller;
    std::optional<Cliente> m_cliente;
    ModuleSheet<ClienteSheetOutcome> &m_sheet;
    RegisterCommercialFields *m_fields;
    RegisterUbigeoFields *m_ubigeo;
    bool m_started = false;
};

// Opens the customer sheet over `context` and calls `done` with how it closed
// (none when cancelled or dismissed). Returns at once.
ModuleSheet<ClienteSheetOutcome> *openClienteSheet(QWidget *context, ClientesController &controller, UbigeosApi &ubigeos,
                                                  std::optional<Cliente> cliente,
                                                  std::function<void(std::optional<ClienteSheetOutcome>)> done);
