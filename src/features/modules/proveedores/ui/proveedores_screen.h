#pragma once

#include "features/modules/proveedores/models/proveedor.h"
#include "features/registers/ui/register_list_screen.h"

class ProveedoresController;
class ProveedoresRepository;
class ShellVariantNotifier;

// The suppliers register: the active suppliers in the service's order,
// searchable, and the supplier sheet to create, edit or bin one.
class ProveedoresScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    ProveedoresScreen(ProveedoresController &controller, ProveedoresRepository &repository,
                      ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);

    // A supplier's row: its name, "RUC: …" and, when it has one, "Email: …".
    static RegisterListRow rowOf(const Proveedor &proveedor);

protected:
    void openSheet(std::optional<int> recordIndex) override;
    // A check after a rebuild asks an unforced load.
    bool autoRefreshAlwaysForced() const override { return false; }

private:
    ProveedoresController &m_proveedores;
    ProveedoresRepository &m_repository;
};
