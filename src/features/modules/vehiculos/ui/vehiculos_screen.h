#pragma once

#include "features/registers/ui/register_list_screen.h"
#include "features/modules/vehiculos/models/vehiculo.h"

class ShellVariantNotifier;
class VehiculosController;

// The vehicles register: the active vehicles, searchable, and the vehicle
// sheet to create, edit or bin one.
class VehiculosScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    VehiculosScreen(VehiculosController &controller, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);

    // A vehicle's row: its name with the stored plate at the end of the title
    // row; under it make " · " model (or the one present) and the year.
    static RegisterListRow rowOf(const Vehiculo &vehiculo);

protected:
    void openSheet(std::optional<int> recordIndex) override;

private:
    VehiculosController &m_vehiculos;
};
