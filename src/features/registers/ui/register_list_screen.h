#pragma once

#include "features/general/ui/record_list_screen.h"
#include "features/registers/register_controller.h"
#include "features/registers/register_list_model.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ModuleCreateFab;
class ModuleDataListSearchBar;
class QLabel;
class QListView;
class ShellVariantNotifier;

// The texts and icons that make one register's list screen.
struct RegisterListScreenTexts
{
    QString moduleId;        // "maes_clientes"
    QString title;           // "Clientes"
    QString titleIcon;       // "people_outline"
    QString searchHint;      // "Buscar cliente…"
    QString searchHintFull;  // "Buscar por nombre, RUC o correo…"
    QString errorTitle;      // "Error al cargar clientes"
    QString emptyTitle;      // "No hay clientes registrados"
    QString createLabel;     // "Nuevo cliente"
    // Optional: the empty state's title while a search text is set (else emptyTitle).
    QString emptyTitleSearching;
    // Optional: a line always shown under the empty title when there is no
    // search text (with one, "Prueba con otros términos de búsqueda").
    QString emptyBody;
};

// The list screen of a master-data register on the record list base:
// optional title, search bar, the four list states (loading, error with
// "Reintentar", empty, list drawn by the painted list card over a model
// updated in place) and the create button, with the base's self-refresh.
class RegisterListScreen : public RecordListScreenOver<RegisterController>
{
    Q_OBJECT
public:
    QListView *listView() const { return m_list; }
    RegisterListModel *listModel() const { return m_model; }
    ModuleDataListSearchBar *searchBar() const { return m_searchBar; }
    ModuleCreateFab *createButton() const { return m_fab; }
    QWidget *contentColumn() const { return m_column; }
    QLabel *emptySearchHint() const { return emptyBody(); }

protected:
    RegisterListScreen(RegisterController &controller, std::unique_ptr<RegisterListSource> source,
                       ShellVariantNotifier *shellVariant, RegisterListScreenTexts texts, QWidget *parent = nullptr);

    // Opens the register's sheet: for a new record (none) or a record of the
    // current load (its index in the controller's items).
    virtual void openSheet(std::optional<int> recordIndex) = 0;

    // After a sheet closed with a result: one forced reload, then the toast
    // (when the screen is still there).
    enum class Toast { success, info };
    void reloadThenToast(Toast kind, QString message);

    // A block of the screen's own in place of its title and search bar.
    void setHeaderBlock(QWidget *header);
    // Whether the second view (setSecondView) shows the spinner; by default as the list.
    virtual bool secondViewShowsLoadingState() const { return showsLoadingState(); }
    // The empty state's line under its title; none keeps the default (the
    // search hint while searching, else the texts' empty body).
    virtual std::optional<QString> emptyBodyText() const { return std::nullopt; }

    // Rebuilds the list area from the controller.
    void refreshView() { updateListState(); }
    // Whether the list area shows the spinner: by default while any load runs.
    virtual bool showsLoadingState() const;
    RegisterController &controller() const { return m_controller; }
    // Whether every automatic check forces its load; off, a check after a
    // rebuild asks an unforced one (subject to the controller's interval).
    virtual bool autoRefreshAlwaysForced() const { return true; }

    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void syncRows() override;

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeColumn();

    RegisterController &m_controller;
    ShellVariantNotifier *m_shellVariant;
    RegisterListScreenTexts m_texts;
    QWidget *m_column;
    QWidget *m_titleRow = nullptr;
    QWidget *m_toolbar = nullptr;
    ModuleDataListSearchBar *m_searchBar;
    QListView *m_list;
    std::unique_ptr<RegisterListSource> m_source;
    RegisterListModel *m_model;
    ModuleCreateFab *m_fab;
};
