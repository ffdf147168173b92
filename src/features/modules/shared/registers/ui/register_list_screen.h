#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class ModuleCreateFab;
class ModuleDataListSearchBar;
class QLabel;
class QListView;
class QStackedWidget;
class QStandardItemModel;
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
};

// One row of the list: the title and the lines under it.
struct RegisterListRow
{
    QString title;
    QStringList lines;
};

// The list screen of a master-data register: optional title, search bar, the
// four list states (loading, error with "Reintentar", empty, list drawn by the
// painted list card) and the create button. It refreshes by itself after its
// first frame, when the application comes back to the foreground, and on
// notifications once 5 s have passed since the last load ended.
class RegisterListScreen : public QWidget
{
    Q_OBJECT
public:
    enum class ListState { loading, error, empty, list };

    ListState listState() const { return m_state; }
    QListView *listView() const { return m_list; }
    ModuleDataListSearchBar *searchBar() const { return m_searchBar; }
    QLineEdit *searchField() const { return m_search; }
    ModuleCreateFab *createButton() const { return m_fab; }
    QWidget *contentColumn() const { return m_column; }
    QLabel *emptySearchHint() const { return m_emptyHint; }
    QLabel *errorText() const { return m_errorText; }

    // Time a non-forced check waits after the last load ended.
    static constexpr int autoRefreshAfterMs = 5000;

protected:
    RegisterListScreen(RegisterController &controller, ShellVariantNotifier *shellVariant, RegisterListScreenTexts texts,
                       QWidget *parent = nullptr);

    // The rows of the list, in order; row i stands for the i-th record the screen shows.
    virtual QList<RegisterListRow> rows() const = 0;
    // Opens the register's sheet: for a new record (none) or the row's record.
    virtual void openSheet(std::optional<int> row) = 0;

    // Rebuilds the list area from the controller.
    void refreshView();
    RegisterController &controller() const { return m_controller; }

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
    bool m_wasLoading = false;
    QDateTime m_lastAutoRefresh;
    QDateTime m_lastLoadEnd;
    QWidget *m_column;
    QWidget *m_titleRow = nullptr;
    QLineEdit *m_search;
    ModuleDataListSearchBar *m_searchBar;
    QStackedWidget *m_states;
    QLabel *m_errorText;
    QLabel *m_emptyHint;
    QListView *m_list;
    QStandardItemModel *m_model;
    ModuleCreateFab *m_fab;
};
