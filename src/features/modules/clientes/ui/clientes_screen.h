#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/registers/ui/register_list_screen.h"

class ClientesController;
class ShellVariantNotifier;
class UbigeosApi;

// The customers register: the active customers, searchable, and the customer
// sheet to create, edit or bin one.
class ClientesScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    ClientesScreen(ClientesController &controller, UbigeosApi &ubigeos, ShellVariantNotifier *shellVariant,
                   QWidget *parent = nullptr);

    // A customer's row: its name, "RUC: …" and, when it has one, "Email: …".
    static RegisterListRow rowOf(const Cliente &cliente);

protected:
    void openSheet(std::optional<int> recordIndex) override;

private:
    ClientesController &m_clientes;
    UbigeosApi &m_ubigeos;
};
