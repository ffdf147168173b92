/*
 * Shows the drivers as a searchable register and opens the driver sheet for a new or chosen one.
 * The base screen draws the list from the controller's store through rowOf. When the sheet closes
 * with a result, the screen reloads the list and shows a toast that matches it.
 */
#include "features/modules/conductores/ui/conductores_screen.h"

#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/ui/conductor_sheet.h"

#include <QPointer>

namespace {

RegisterListScreenTexts conductoresTexts()
{
    return {QStringLiteral("maes_conductores"),
            QStringLiteral("Conductores"),
            QStringLiteral("badge_outlined"),
            QStringLiteral("Buscar conductor…"),
            QStringLiteral("Buscar por nombre, DNI o licencia…"),
            QStringLiteral("Error al cargar conductores"),
            QStringLiteral("No hay conductores registrados"),
            QStringLiteral("Nuevo conductor")};
}

} // namespace

ConductoresScreen::ConductoresScreen(ConductoresController &controller, ShellVariantNotifier *shellVariant, QWidget *parent)
    : RegisterListScreen(controller,
                         std::make_unique<RegisterStoreListSource<Conductor>>(controller.store(), controller,
                                                                             &ConductoresScreen::rowOf),
                         shellVariant, conductoresTexts(), parent)
    , m_conductores(controller)
{
}

RegisterListRow ConductoresScreen::rowOf(const Conductor &c)
{
    return {c.displayName(), {QStringLiteral("DNI: ") + c.dniConductor, QStringLiteral("Licencia: ") + c.licenciaConductor}};
}

void ConductoresScreen::openSheet(std::optional<int> recordIndex)
{
    // The driver is copied, so the sheet does not depend on the list, which may reload while it is
    // open. No index, or one outside the list, opens the sheet for a new driver.
    std::optional<Conductor> conductor;
    if (recordIndex && *recordIndex >= 0 && *recordIndex < m_conductores.items().size())
        conductor = m_conductores.items().at(*recordIndex);
    // The sheet may close after this screen is gone; the QPointer then turns null and the callback
    // does nothing.
    QPointer<ConductoresScreen> self(this);
    showConductorSheet(this, m_conductores, conductor, [self](std::optional<TerceroSheetResult> result) {
        // No result means the sheet was cancelled or dismissed, so there is nothing to reload.
        if (!result || !self)
            return;
        switch (*result) {
        case TerceroSheetResult::deleted:
            self->reloadThenToast(Toast::info, QStringLiteral("Conductor enviado a papelera"));
            break;
        case TerceroSheetResult::updated:
            self->reloadThenToast(Toast::success, QStringLiteral("Conductor actualizado"));
            break;
        case TerceroSheetResult::saved:
            self->reloadThenToast(Toast::success, QStringLiteral("Conductor guardado"));
            break;
        }
    });
}
