/*
 * Shows the rates register and keeps it in step with two controllers, one for the rates and one
 * for the customers. Customer changes arrive in followClientes, which hands short names to the
 * list source and search texts to the rates controller; a card is then put together in cardAt from
 * a rate and those names. The first show starts the loads. A sheet opened from the list reports
 * back to onSheetClosed, which reloads the rates after a change or opens the existing rate after a
 * duplicate.
 */
#include "features/modules/fletes/ui/fletes_screen.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "core/async/alive_guard.h"
#include "widgets/module_sheets.h"

#include <QListView>
#include <QTimer>

// The active rates the controller's search keeps, named by their customers.
class FletesListSource : public RegisterStoreListSource<Flete, FleteClienteTexts>
{
public:
    // The base receives this lambda before m_shortNames is constructed, so it may run only once
    // construction is over. It reads the hash at each call, so names set later are picked up
    // without a new source.
    explicit FletesListSource(const FletesController &fletes)
        : RegisterStoreListSource(fletes.store(), fletes, [this](const Flete &f) {
            const FleteCardTexts card = FleteCardTexts::of(f, m_shortNames);
            return RegisterListRow{card.cliente, {card.ruta, card.lugar}};
        })
    {
    }

    // Swaps the whole hash and tells nobody; the caller has to refresh the view, as followClientes
    // does.
    void setShortNames(QHash<qint64, QString> shortNames) { m_shortNames = std::move(shortNames); }
    const QHash<qint64, QString> &shortNames() const { return m_shortNames; }

private:
    QHash<qint64, QString> m_shortNames;
};

namespace {

RegisterListScreenTexts fletesTexts()
{
    RegisterListScreenTexts t{QStringLiteral("maes_fletes"),
                              QStringLiteral("Fletes"),
                              QStringLiteral("route_outlined"),
                              QStringLiteral("Buscar flete…"),
                              QStringLiteral("Buscar por cliente, ruta o tarifa…"),
                              QStringLiteral("Error al cargar fletes"),
                              QStringLiteral("No hay fletes registrados"),
                              QStringLiteral("Nuevo flete")};
    t.emptyTitleSearching = QStringLiteral("No se encontraron fletes");
    t.emptyBody = QStringLiteral("Registra tu primer flete para comenzar");
    return t;
}

} // namespace

FletesScreen::FletesScreen(FletesController &fletes, ClientesController &clientes, UbigeosApi &ubigeos,
                           ShellVariantNotifier *shellVariant, QWidget *parent)
    : FletesScreen(fletes, clientes, ubigeos, shellVariant, parent, new FletesListSource(fletes))
{
}

// Takes the source as a raw pointer so that it can be both handed to the base, which owns it from
// then on, and kept in m_source for setting names. m_source must not be deleted here.
FletesScreen::FletesScreen(FletesController &fletes, ClientesController &clientes, UbigeosApi &ubigeos,
                           ShellVariantNotifier *shellVariant, QWidget *parent, FletesListSource *source)
    : RegisterListScreen(fletes, std::unique_ptr<RegisterListSource>(source), shellVariant, fletesTexts(), parent)
    , m_fletes(fletes)
    , m_clientes(clientes)
    , m_ubigeos(ubigeos)
    , m_source(source)
    , m_delegate(new FleteCardDelegate(listView(), [this](const QModelIndex &index) { return cardAt(index.row()); }, this))
{
    listView()->setItemDelegate(m_delegate);
    // Rows differ in height (routes of one to four lines).
    followClientes();
    // The direct call above covers customers loaded before this screen existed; the signal covers
    // later ones.
    connect(&m_clientes, &ClientesController::changed, this, &FletesScreen::followClientes);
}

// Joins each customer's non-blank texts with spaces: short name "Norte", display name "Norte SAC"
// and number "123" give "Norte Norte SAC 123". Repeated names stay, and a customer without any
// text still gets an entry, an empty one.
QHash<qint64, QString> FletesScreen::clienteSearchTexts(const ClientesController &clientes)
{
    QHash<qint64, QString> out;
    for (const Cliente &c : clientes.items()) {
        QStringList parts;
        for (const std::optional<QString> &text :
             {std::optional<QString>(c.displayShortName()), std::optional<QString>(c.displayName()),
              std::optional<QString>(c.rucCliente), c.nombreComercial, c.razonSocial})
            if (text && !text->trimmed().isEmpty())
                parts << *text;
        // Of two customers with one id the later one wins.
        out.insert(c.idCliente, parts.join(QLatin1Char(' ')));
    }
    return out;
}

void FletesScreen::followClientes()
{
    const quint64 generation = m_clientes.store().generation();
    // A signal that brings no new store generation ends here, sparing the search texts and the
    // repaint. m_clientesSeen lets the first call through even when the store's generation is
    // still 0, the field's initial value.
    if (m_clientesSeen && generation == m_clientesGeneration)
        return;
    m_clientesSeen = true;
    m_clientesGeneration = generation;
    QHash<qint64, QString> shortNames;
    for (const Cliente &c : m_clientes.items())
        shortNames.insert(c.idCliente, c.displayShortName());
    // Names and search texts are both replaced before the view is refreshed, so that cards and
    // search follow the same customer list.
    m_source->setShortNames(std::move(shortNames));
    // The search finds the rates by these once they are folded again.
    m_fletes.setClienteTexts(clienteSearchTexts(m_clientes));
    refreshView();
    // The rows stay; their customer names may not.
    listView()->viewport()->update();
}

std::optional<FleteCardTexts> FletesScreen::cardAt(int row) const
{
    if (row < 0 || row >= listModel()->rowCount())
        return std::nullopt;
    // A row counts only the records listed now, while the index counts all items: with records 4
    // and 9 listed, row 1 gives index 9. An index outside the items yields no card instead of a
    // read past the list.
    const int index = listModel()->recordIndexAt(row);
    if (index < 0 || index >= m_fletes.items().size())
        return std::nullopt;
    return FleteCardTexts::of(m_fletes.items().at(index), m_source->shortNames());
}

// Asks only for the item count, so reloading an empty register shows the loading state again.
bool FletesScreen::showsLoadingState() const
{
    // Only before anything was loaded: a reload keeps the rates on screen.
    return m_fletes.loading() && m_fletes.items().isEmpty();
}

void FletesScreen::showEvent(QShowEvent *event)
{
    RegisterListScreen::showEvent(event);
    if (m_firstShown)
        return;
    // Set before the load is queued, so hiding and showing the screen again starts no second one.
    // The timer is bound to this screen and is dropped if the screen goes first.
    m_firstShown = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(firstLoad(), QStringLiteral("[FletesScreen]")); });
}

void FletesScreen::resizeEvent(QResizeEvent *event)
{
    RegisterListScreen::resizeEvent(event);
    // Row heights follow the width and the window's shorter side.
    listView()->doItemsLayout();
}

QCoro::Task<void> FletesScreen::firstLoad()
{
    // Taken before the first suspension: the screen can be destroyed while the rates load, and
    // after that no member may be touched. A screen hidden meanwhile does not ask for the
    // customers either.
    const AliveGuard alive(this);
    QCoro::Task<void> load = m_fletes.refresh();
    co_await std::move(load);
    if (!alive || !isVisible())
        co_return;
    // The cards and the search name the customers.
    if (!m_clientes.loading() && m_clientes.items().isEmpty())
        startDetached(m_clientes.refresh(true), QStringLiteral("[FletesScreen]"));
}

// Copies the rate out of the list, so a reload cannot change it under the sheet. Without an index,
// or with one outside the items, the sheet gets no rate.
void FletesScreen::openSheet(std::optional<int> recordIndex)
{
    std::optional<Flete> flete;
    if (recordIndex && *recordIndex >= 0 && *recordIndex < m_fletes.items().size())
        flete = m_fletes.items().at(*recordIndex);
    openSheetFor(std::move(flete));
}

void FletesScreen::openSheetFor(std::optional<Flete> flete)
{
    // One sheet at a time. m_sheet is a QPointer, so it also turns null when the sheet is
    // destroyed without reporting a result.
    if (m_sheet)
        return;
    // The callback can come after the screen is gone, hence a guarded pointer instead of a plain
    // this.
    QPointer<FletesScreen> self(this);
    m_sheet = openFleteSheet(this, m_fletes, m_clientes, m_ubigeos, std::move(flete),
                             [self](std::optional<FleteSheetResult> result) {
                                 if (self)
                                     self->onSheetClosed(std::move(result));
                             });
}

void FletesScreen::onSheetClosed(std::optional<FleteSheetResult> result)
{
    // Cleared first, since openExisting leads back to openSheetFor, which does nothing while
    // m_sheet is set.
    m_sheet = nullptr;
    if (!result || result->action == FleteSheetAction::cancelled)
        return;
    // Ends before the messages and the reload below, because openExisting does its own reload.
    if (result->action == FleteSheetAction::duplicateAbrirEdicion) {
        if (result->idFleteExistente)
            startDetached(openExisting(*result->idFleteExistente), QStringLiteral("[FletesScreen]"));
        return;
    }
    switch (result->action) {
    case FleteSheetAction::created:
        MirethFeedback::success(QStringLiteral("Flete creado exitosamente"));
        break;
    case FleteSheetAction::precioUpdated:
        MirethFeedback::success(QStringLiteral("Precio actualizado exitosamente"));
        break;
    case FleteSheetAction::updated:
        MirethFeedback::success(QStringLiteral("Flete actualizado exitosamente"));
        break;
    case FleteSheetAction::deleted:
        MirethFeedback::info(QStringLiteral("Flete enviado a papelera"));
        break;
    default:
        return;
    }
    startDetached(m_fletes.refresh(true), QStringLiteral("[FletesScreen]"));
}

// Reloads first, as the rate that caused the duplicate may not be among the loaded items. Nothing
// opens when it is still not found, or when another sheet was opened during the wait.
QCoro::Task<void> FletesScreen::openExisting(qint64 idFlete)
{
    const AliveGuard alive(this);
    QCoro::Task<void> reload = m_fletes.refresh(true);
    co_await std::move(reload);
    if (!alive)
        co_return;
    if (std::optional<Flete> existing = m_fletes.findById(idFlete))
        openSheetFor(std::move(existing));
}
