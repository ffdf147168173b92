/*
 * Feeds the generic register list with suppliers and opens the supplier sheet from it. The base
 * screen gets its rows through rowOf over the controller's store, and its wording from one bundle
 * of texts. When a sheet closes with a result, the callback reloads the list and shows the toast
 * for that result. The controller and the repository are held by reference, so both must outlive
 * the screen.
 */
#include "features/modules/proveedores/ui/proveedores_screen.h"

#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "features/modules/proveedores/ui/proveedor_sheet.h"

#include <QPointer>

namespace {

RegisterListScreenTexts proveedoresTexts()
{
    // Filled by position, so the order here must follow that of RegisterListScreenTexts.
    return {QStringLiteral("maes_proveedores"),
            QStringLiteral("Proveedores"),
            QStringLiteral("inventory_2_outlined"),
            QStringLiteral("Buscar proveedor…"),
            QStringLiteral("Buscar por nombre, RUC o correo…"),
            QStringLiteral("Error al cargar proveedores"),
            QStringLiteral("No hay proveedores registrados"),
            QStringLiteral("Nuevo proveedor")};
}

} // namespace

ProveedoresScreen::ProveedoresScreen(ProveedoresController &controller, ProveedoresRepository &repository,
                                     ShellVariantNotifier *shellVariant, QWidget *parent)
    : RegisterListScreen(controller,
                         std::make_unique<RegisterStoreListSource<Proveedor>>(controller.store(), controller,
                                                                              &ProveedoresScreen::rowOf),
                         shellVariant, proveedoresTexts(), parent)
    , m_proveedores(controller)
    , m_repository(repository)
{
}

RegisterListRow ProveedoresScreen::rowOf(const Proveedor &p)
{
    RegisterListRow row{p.displayName(), {QStringLiteral("RUC: ") + p.rucProveedor}};
    // A missing email and an empty one are treated alike: the row then has its RUC line alone.
    if (p.email && !p.email->isEmpty())
        row.lines << QStringLiteral("Email: ") + *p.email;
    return row;
}

void ProveedoresScreen::openSheet(std::optional<int> recordIndex)
{
    // Stays empty without an index or with one outside the current items, such as 5 when there are
    // 5.
    std::optional<Proveedor> proveedor;
    if (recordIndex && *recordIndex >= 0 && *recordIndex < m_proveedores.items().size())
        proveedor = m_proveedores.items().at(*recordIndex);
    // The sheet is opened without waiting, so the callback may run after this screen is gone; the
    // pointer then reads null and the result is dropped.
    QPointer<ProveedoresScreen> self(this);
    showProveedorSheet(this, m_proveedores, m_repository, proveedor, [self](std::optional<TerceroSheetResult> result) {
        if (!result || !self)
            return;
        switch (*result) {
        case TerceroSheetResult::deleted:
            self->reloadThenToast(Toast::info, QStringLiteral("Proveedor enviado a papelera"));
            break;
        case TerceroSheetResult::updated:
            self->reloadThenToast(Toast::success, QStringLiteral("Proveedor actualizado"));
            break;
        case TerceroSheetResult::saved:
            self->reloadThenToast(Toast::success, QStringLiteral("Proveedor guardado"));
            break;
        }
    });
}
