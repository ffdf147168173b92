#pragma once

#include "core/time/refresh_throttle.h"
#include "features/registers/register_list_model.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ModuleCreateFab;
class ModuleDataListSearchBar;
class QLabel;
class QListView;
class QStackedWidget;
class RegisterController;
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

// The list screen of a master-data register: optional title, search bar, the
// four list states (loading, error with "Reintentar", empty, list drawn by the
// painted list card over a model updated in place) and the create button. It
// refreshes by itself after its first frame, when the application comes back
// to the foreground, and on notifications once 5 s have passed since the last
// load ended; only while it is the top view (no sheet or dialog over it).
class RegisterListScreen : public QWidget
{
    Q_OBJECT
public:
    enum class ListState { loading, error, empty, list };

    ListState listState() const { return m_state; }
    QListView *listView() const { return m_list; }
    RegisterListModel *listModel() const { return m_model; }
    ModuleDataListSearchBar *searchBar() const { return m_searchBar; }
    QLineEdit *searchField() const { return m_search; }
    ModuleCreateFab *createButton() const { return m_fab; }
    QWidget *contentColumn() const { return m_column; }
    QLabel *emptySearchHint() const { return m_emptyHint; }
    QLabel *errorText() const { return m_errorText; }
    QLabel *emptyTitle() const { return m_emptyTitle; }

    // The second view (none unless set) and whether it shows in place of the list.
    QWidget *secondView() const { return m_secondView; }
    bool showingSecondView() const { return m_showingSecond; }

    // Time a non-forced check waits after the last load ended.
    static constexpr int autoRefreshAfterMs = 5000;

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
    // A second view of the same records (a tree), built once and kept, so each
    // view keeps its scroll position; it takes the list's place in the list
    // state while showing.
    void setSecondView(QWidget *view);
    void setShowingSecondView(bool showing);
    // Whether the second view shows the spinner; by default as the list.
    virtual bool secondViewShowsLoadingState() const { return showsLoadingState(); }
    // The empty state's line under its title; none keeps the default (the
    // search hint while searching, else the texts' empty body).
    virtual std::optional<QString> emptyBodyText() const { return std::nullopt; }

    // Rebuilds the list area from the controller.
    void refreshView();
    // Whether the list area shows the spinner: by default while any load runs.
    virtual bool showsLoadingState() const;
    RegisterController &controller() const { return m_controller; }
    // Nothing covers the screen: it is shown and no modal sheet or dialog is open.
    bool isTopView() const;
    // Whether every automatic check forces its load; off, a check after a
    // rebuild asks an unforced one (subject to the controller's interval).
    virtual bool autoRefreshAlwaysForced() const { return true; }

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void requestAutoRefresh(bool force);
    void runAutoRefresh(bool force);
    void placeColumn();

    RegisterController &m_controller;
    ShellVariantNotifier *m_shellVariant;
    RegisterListScreenTexts m_texts;
    ListState m_state = ListState::loading;
    bool m_started = false;
    bool m_checkPending = false;
    RefreshThrottle m_throttle;
    QWidget *m_column;
    QWidget *m_titleRow = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_secondView = nullptr;
    bool m_showingSecond = false;
    QLineEdit *m_search;
    ModuleDataListSearchBar *m_searchBar;
    QStackedWidget *m_states;
    QLabel *m_errorText;
    QLabel *m_emptyHint;
    QLabel *m_emptyTitle = nullptr;
    QListView *m_list;
    std::unique_ptr<RegisterListSource> m_source;
    RegisterListModel *m_model;
    ModuleCreateFab *m_fab;
};
