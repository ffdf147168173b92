#include "features/modules/clientes/ui/clientes_screen.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/ui/cliente_sheet.h"

#include <QPointer>

namespace {

RegisterListScreenTexts clientesTexts()
{
    return {QStringLiteral("maes_clientes"),
            QStringLiteral("Clientes"),
            QStringLiteral("people_outline"),
            QStringLiteral("Buscar cliente…"),
            QStringLiteral("Buscar por nombre, RUC o correo…"),
            QStringLiteral("Error al cargar clientes"),
            QStringLiteral("No hay clientes registrados"),
            QStringLiteral("Nuevo cliente")};
}

// After the sheet closed: reload, then say what happened.
QCoro::Task<void> afterSheet(QPointer<ClientesScreen> screen, ClientesController *controller,
                             ClienteSheetOutcome outcome)
{
    QCoro::Task<void> reload = controller->refresh(true);
    co_await std::move(reload);
    if (!screen)
        co_return;
    if (const auto *saved = std::get_if<ClienteSheetSaved>(&outcome))
        MirethFeedback::success(saved->isNew ? QStringLiteral("Cliente guardado") : QStringLiteral("Cliente actualizado"));
    else
        MirethFeedback::info(QStringLiteral("Cliente enviado a papelera"));
}

} // namespace

ClientesScreen::ClientesScreen(ClientesController &controller, UbigeosApi &ubigeos, ShellVariantNotifier *shellVariant,
                               QWidget *parent)
    : RegisterListScreen(controller, shellVariant, clientesTexts(), parent)
    , m_clientes(controller)
    , m_ubigeos(ubigeos)
{
}

QList<RegisterListRow> ClientesScreen::rows() const
{
    m_shown = m_clientes.activeFiltered();
    QList<RegisterListRow> out;
    out.reserve(m_shown.size());
    for (const Cliente &c : m_shown) {
        RegisterListRow row{c.displayName(), {QStringLiteral("RUC: ") + c.rucCliente}};
        if (c.email && !c.email->isEmpty())
            row.lines << QStringLiteral("Email: ") + *c.email;
        out << row;
    }
    return out;
}

void ClientesScreen::openSheet(std::optional<int> row)
{
    std::optional<Cliente> cliente;
    if (row && *row >= 0 && *row < m_shown.size())
        cliente = m_shown.at(*row);
    QPointer<ClientesScreen> self(this);
    ClientesController *controller = &m_clientes;
    openClienteSheet(this, m_clientes, m_ubigeos, cliente, [self, controller](std::optional<ClienteSheetOutcome> outcome) {
        if (!outcome || !self)
            return;
        startDetached(afterSheet(self, controller, *outcome), QStringLiteral("[ClientesScreen]"));
    });
}
