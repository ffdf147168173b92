/*
 * Shows the vehicles of the controller's store as a searchable list and opens the sheet for one of
 * them. The constructor gives the base screen a row source built from the store and rowOf.
 * openSheet turns a list position into a vehicle, and the sheet's result comes back through a
 * callback that reloads the list and shows a toast.
 */
#include "features/modules/vehiculos/ui/vehiculos_screen.h"

#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/ui/vehiculo_sheet.h"

#include <QPointer>

namespace {

RegisterListScreenTexts vehiculosTexts()
{
    return {QStringLiteral("maes_vehiculos"),
            QStringLiteral("Vehículos"),
            QStringLiteral("directions_car_outlined"),
            QStringLiteral("Buscar vehículo…"),
            QStringLiteral("Buscar por placa, marca o modelo…"),
            QStringLiteral("Error al cargar vehículos"),
            QStringLiteral("No hay vehículos registrados"),
            QStringLiteral("Nuevo vehículo")};
}

} // namespace

VehiculosScreen::VehiculosScreen(VehiculosController &controller, ShellVariantNotifier *shellVariant, QWidget *parent)
    : RegisterListScreen(controller,
                         std::make_unique<RegisterStoreListSource<Vehiculo>>(controller.store(), controller,
                                                                             &VehiculosScreen::rowOf),
                         shellVariant, vehiculosTexts(), parent)
    , m_vehiculos(controller)
{
}

RegisterListRow VehiculosScreen::rowOf(const Vehiculo &v)
{
    RegisterListRow row{v.displayName(), {}, v.placa};
    // Make and model share one line and the year gets its own; a vehicle with none of the three
    // has no lines under its title.
    if (v.marca && v.modelo)
        row.lines << *v.marca + QStringLiteral(" · ") + *v.modelo;
    else if (v.marca)
        row.lines << *v.marca;
    else if (v.modelo)
        row.lines << *v.modelo;
    if (v.anio)
        row.lines << QString::number(*v.anio);
    return row;
}

void VehiculosScreen::openSheet(std::optional<int> recordIndex)
{
    std::optional<Vehiculo> vehiculo;
    // No index, or one outside the current items, leaves the vehicle empty, so the sheet opens
    // without a stored one.
    if (recordIndex && *recordIndex >= 0 && *recordIndex < m_vehiculos.items().size())
        vehiculo = m_vehiculos.items().at(*recordIndex);
    // The sheet reports back later, when this screen may already be destroyed; the guarded pointer
    // then reads null and the result is dropped.
    QPointer<VehiculosScreen> self(this);
    openVehiculoSheet(this, m_vehiculos, vehiculo, [self](std::optional<TerceroSheetResult> result) {
        if (!result || !self)
            return;
        switch (*result) {
        case TerceroSheetResult::deleted:
            self->reloadThenToast(Toast::info, QStringLiteral("Vehículo enviado a papelera"));
            break;
        case TerceroSheetResult::updated:
            self->reloadThenToast(Toast::success, QStringLiteral("Vehículo actualizado"));
            break;
        case TerceroSheetResult::saved:
            self->reloadThenToast(Toast::success, QStringLiteral("Vehículo guardado"));
            break;
        }
    });
}
