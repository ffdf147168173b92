#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/shared/registers/ui/register_list_screen.h"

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

    // The customers the list shows, in its order.
    const QList<Cliente> &shown() const { return m_shown; }

protected:
    QList<RegisterListRow> rows() const override;
    void openSheet(std::optional<int> row) override;

private:
    ClientesController &m_clientes;
    UbigeosApi &m_ubigeos;
    mutable QList<Cliente> m_shown;
};
