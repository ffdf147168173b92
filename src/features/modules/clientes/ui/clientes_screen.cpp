/*
 * Shows the customers in the common register list and opens the customer sheet for one of them or
 * for a new one. The base screen gets its rows from the controller's store through `rowOf`, and
 * `openSheet` turns a record index back into a customer. Once the sheet closes with an outcome,
 * the list is reloaded and a toast tells what happened.
 */
#include "features/modules/clientes/ui/clientes_screen.h"

#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/ui/cliente_sheet.h"

#include <QPointer>

namespace {

RegisterListScreenTexts clientesTexts()
{
    // Matched by position, so a text added or moved here must follow the order of
    // `RegisterListScreenTexts`.
    return {QStringLiteral("maes_clientes"),
            QStringLiteral("Clientes"),
            QStringLiteral("people_outline"),
            QStringLiteral("Buscar cliente…"),
            QStringLiteral("Buscar por nombre, RUC o correo…"),
            QStringLiteral("Error al cargar clientes"),
            QStringLiteral("No hay clientes registrados"),
            QStringLiteral("Nuevo cliente")};
}

} // namespace

ClientesScreen::ClientesScreen(ClientesController &controller, UbigeosApi &ubigeos, ShellVariantNotifier *shellVariant,
                               QWidget *parent)
    : RegisterListScreen(controller,
                         std::make_unique<RegisterStoreListSource<Cliente>>(controller.store(), controller, &ClientesScreen::rowOf),
                         shellVariant, clientesTexts(), parent)
    , m_clientes(controller)
    , m_ubigeos(ubigeos)
{
}

RegisterListRow ClientesScreen::rowOf(const Cliente &c)
{
    RegisterListRow row{c.displayName(), {QStringLiteral("RUC: ") + c.rucCliente}};
    if (c.email && !c.email->isEmpty())
        row.lines << QStringLiteral("Email: ") + *c.email;
    return row;
}

void ClientesScreen::openSheet(std::optional<int> recordIndex)
{
    // The index counts in the controller's `items()`. Without one in range, `cliente` stays empty
    // and the sheet opens for a new customer.
    std::optional<Cliente> cliente;
    if (recordIndex && *recordIndex >= 0 && *recordIndex < m_clientes.items().size())
        cliente = m_clientes.items().at(*recordIndex);
    // The callback may run after the screen is destroyed; the pointer then reads null and nothing
    // is reloaded.
    QPointer<ClientesScreen> self(this);
    openClienteSheet(this, m_clientes, m_ubigeos, cliente, [self](std::optional<ClienteSheetOutcome> outcome) {
        if (!outcome || !self)
            return;
        if (const auto *saved = std::get_if<ClienteSheetSaved>(&*outcome))
            self->reloadThenToast(Toast::success,
                                  saved->isNew ? QStringLiteral("Cliente guardado") : QStringLiteral("Cliente actualizado"));
        else
            self->reloadThenToast(Toast::info, QStringLiteral("Cliente enviado a papelera"));
    });
}
