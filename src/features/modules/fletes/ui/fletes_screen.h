#pragma once

#include "features/modules/fletes/models/flete.h"
#include "features/modules/fletes/ui/flete_card.h"
#include "features/modules/fletes/ui/flete_sheet.h"
#include "features/registers/ui/register_list_screen.h"
#include "widgets/module_sheets.h"

#include <QHash>
#include <QPointer>

class ClientesController;
class FletesController;
class FletesListSource;
class ShellVariantNotifier;
class UbigeosApi;

// The freight-rates register: the active rates named by their customers,
// searchable by customer, route and rate type, and the sheet to create a
// rate, change its price or bin it.
class FletesScreen : public RegisterListScreen
{
    Q_OBJECT
public:
    FletesScreen(FletesController &fletes, ClientesController &clientes, UbigeosApi &ubigeos,
                 ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);

    // The sheet open now, if any.
    ModuleSheet<FleteSheetResult> *currentSheet() const { return m_sheet; }
    // What a row's card shows.
    std::optional<FleteCardTexts> cardAt(int row) const;
    FleteCardDelegate *cardDelegate() const { return m_delegate; }

    // Per customer id, the texts a rate search finds that customer's rates by.
    static QHash<qint64, QString> clienteSearchTexts(const ClientesController &clientes);

protected:
    void openSheet(std::optional<int> recordIndex) override;
    bool showsLoadingState() const override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FletesScreen(FletesController &fletes, ClientesController &clientes, UbigeosApi &ubigeos,
                 ShellVariantNotifier *shellVariant, QWidget *parent, FletesListSource *source);

    void openSheetFor(std::optional<Flete> flete);
    void onSheetClosed(std::optional<FleteSheetResult> result);
    void followClientes();
    QCoro::Task<void> firstLoad();
    QCoro::Task<void> openExisting(qint64 idFlete);

    FletesController &m_fletes;
    ClientesController &m_clientes;
    UbigeosApi &m_ubigeos;
    FletesListSource *m_source;
    FleteCardDelegate *m_delegate;
    quint64 m_clientesGeneration = 0;
    bool m_clientesSeen = false;
    bool m_firstShown = false;
    QPointer<ModuleSheet<FleteSheetResult>> m_sheet;
};
