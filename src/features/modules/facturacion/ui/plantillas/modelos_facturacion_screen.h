/*
 * Declares the widgets of a tab that lists clients as cards which unfold into their billing
 * templates. The screen owns the data: a flat template list, the same templates grouped by client,
 * and the set of unfolded clients. The list model borrows the grouping and that set through
 * pointers, and the delegate paints the folded rows from the model's roles. User actions travel
 * the other way as signals, from tile to accordion, and end in the screen's coroutines, which open
 * dialogs through replaceable functions.
 */
#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"
#include "features/modules/facturacion/ui/plantillas/modelo_facturacion_editor_screen.h"
#include "features/modules/facturacion/ui/shared/operaciones_tab_navigation.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The active clients shown by the templates screen, one card a row, with
// the count of each one's templates from the grouping made once per load.
class ModelosClientesListModel : public RecordSnapshotListModel<Cliente>
{
public:
    enum Role
    {
        // Qt::UserRole is 256, so the three roles are 296, 297 and 298. A role put in between
        // shifts the ones after it, so readers must use the names and not the numbers.
        RucRole = Qt::UserRole + 40,
        ConteoRole,
        ExpandidoRole,
    };
    explicit ModelosClientesListModel(QObject *parent = nullptr);
    // Takes the address of a hash that stays with the caller. That hash has to outlive the model,
    // and a change to its content does not by itself tell the views to repaint.
    void setGrupos(const QHash<qint64, QList<ModeloFacturacion>> *grupos);
    void setExpandidos(const QSet<qint64> *expandidos);

protected:
    QVariant cellData(const Cliente &cliente, int column, int role) const override;

private:
    // Borrowed, never deleted here, and null until the setters run, so cellData can be asked for a
    // value before either one is there.
    const QHash<qint64, QList<ModeloFacturacion>> *m_grupos = nullptr;
    const QSet<qint64> *m_expandidos = nullptr;
};

// A folded client card: avatar, name, "RUC: …" and the templates count.
// An open card is a widget of its own over the row.
class ModelosClienteCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ModelosClienteCardDelegate(QListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Qt's item views call this to place a widget that sits over a row, which is how an open card
    // gets its geometry; paint covers the folded look.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    QListView *m_view;
};

// One template of an open client card.
class ModeloFacturacionTile : public QFrame
{
    Q_OBJECT
public:
    explicit ModeloFacturacionTile(const ModeloFacturacion &modelo, QWidget *parent = nullptr);
    // A reference into the tile itself, valid only while the tile lives. Code that may rebuild the
    // tiles, or that suspends, needs its own copy.
    const ModeloFacturacion &modelo() const { return m_modelo; }
    QToolButton *clonarButton() const { return m_clonar; }
    QToolButton *eliminarButton() const { return m_eliminar; }
    QList<QLabel *> chips() const;

signals:
    // The tile's signals carry no template; a listener reads it from modelo(), whereas the
    // accordion's signals pass it along.
    void abrir();
    void clonar();
    void eliminar();

protected:
    // QFrame has no clicked signal, so a click on the body of the tile has to be recognised from
    // the mouse release.
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Held by value, so the tile does not depend on the list it was built from, which a reload may
    // replace.
    ModeloFacturacion m_modelo;
    QToolButton *m_clonar;
    QToolButton *m_eliminar;
};

// An open client card: its header folds it again; its templates, then "Crear modelo".
class ModelosClienteAccordion : public QFrame
{
    Q_OBJECT
public:
    ModelosClienteAccordion(const Cliente &cliente, QWidget *parent = nullptr);
    void setModelos(const QList<ModeloFacturacion> &modelos);
    const QList<ModeloFacturacionTile *> &tiles() const { return m_tiles; }
    QPushButton *crearButton() const { return m_crear; }
    bool hasHeightForWidth() const override { return true; }
    // The height depends on the width, so whoever sizes the open card must pass the width the card
    // will really get; a height worked out for another width does not fit.
    int heightForWidth(int width) const override;

signals:
    void plegar();
    void crear();
    void abrirModelo(const ModeloFacturacion &modelo);
    void clonarModelo(const ModeloFacturacion &modelo);
    void eliminarModelo(const ModeloFacturacion &modelo);

protected:
    // Runs before the watched object handles its event. Returning true swallows the event, so
    // whatever is not handled here has to go on to QFrame.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Cliente m_cliente;
    QWidget *m_header;
    QLabel *m_conteo;
    QWidget *m_lista;
    // Plain pointers that own nothing: the list has to be emptied whenever the tiles are deleted.
    QList<ModeloFacturacionTile *> m_tiles;
    QPushButton *m_crear;
};

// The "Modelos" tab of the operations screen: every active client of the
// company as a card with its billing templates; create, edit, clone and
// delete from there.
class ModelosFacturacionScreen : public QWidget, public OperacionesEmbeddedTabState
{
    Q_OBJECT
public:
    // How the editor and the clone dialog are opened; tests drive them.
    struct Aperturas
    {
        // An empty result is different from false, so the caller has to tell three outcomes apart.
        // The function must be set, since calling an empty std::function throws.
        std::function<QCoro::Task<std::optional<bool>>(QWidget *, ModeloFacturacionDeps,
                                                       ModeloFacturacionEditorScreen::Inputs)>
            editor;
        // Yields a client or nothing; check the optional before using it.
        std::function<QCoro::Task<std::optional<Cliente>>(QWidget *, qint64, ClientesController &, QString)> clonar;
        std::function<QCoro::Task<bool>(QWidget *, QString nombre)> confirmarEliminar;
    };
    static Aperturas aperturasPorDefecto();

    explicit ModelosFacturacionScreen(ModeloFacturacionDeps deps, QWidget *parent = nullptr);
    ModelosFacturacionScreen(ModeloFacturacionDeps deps, Aperturas aperturas, QWidget *parent = nullptr);

    // Position of this tab, counted from 0; it has to follow any change in the order of the tabs.
    int embeddedTabIndex() const override { return 0; }
    void loadEmbedded() override;

    QCoro::Task<void> iniciarCarga();
    QCoro::Task<void> cargarModelos();
    // The arguments are taken by value because the coroutine suspends while a dialog is open. A
    // reference into m_modelos or a tile could dangle after a reload.
    QCoro::Task<void> abrirEditor(Cliente cliente, std::optional<ModeloFacturacion> modelo,
                                  std::optional<ModeloFacturacionDraft> draftInicial);
    QCoro::Task<void> clonar(ModeloFacturacion modelo);
    QCoro::Task<void> eliminar(ModeloFacturacion modelo);
    void setExpandido(qint64 idCliente, bool expandido);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QStackedWidget *body() const { return m_body; }
    QListView *lista() const { return m_lista; }
    ModelosClientesListModel *modelo() const { return m_modelo; }
    QLabel *vacioTitulo() const { return m_vacioTitulo; }
    QLabel *errorModelosTexto() const { return m_errorModelos; }
    ModelosClienteAccordion *accordion(qint64 idCliente) const;
    const QList<ModeloFacturacion> &modelos() const { return m_modelos; }
    bool cargandoModelos() const { return m_cargando; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncClientes();
    void syncBody();
    void syncAccordions();

    ModeloFacturacionDeps m_deps;
    Aperturas m_aperturas;
    QList<ModeloFacturacion> m_modelos;
    // Derived from m_modelos and keyed by client id, so the two must change together or the counts
    // on the cards no longer match the templates.
    QHash<qint64, QList<ModeloFacturacion>> m_grupos;
    // Holds client ids and not row numbers, so filtering or reordering the rows does not unfold a
    // different client.
    QSet<qint64> m_expandidos;
    bool m_cargando = false;
    // Empty means no error, which keeps that case apart from an error whose text is empty.
    std::optional<QString> m_error;
    int m_cargaGen = 0;

    QWidget *m_columna;
    QLineEdit *m_search;
    QToolButton *m_clear;
    QStackedWidget *m_body;
    QWidget *m_spinner;
    QWidget *m_errorModelosPage;
    QLabel *m_errorModelos;
    QWidget *m_errorClientesPage;
    QLabel *m_errorClientes;
    QWidget *m_vacioPage;
    QLabel *m_vacioTitulo;
    QListView *m_lista;
    // The list model of the clients, unlike the member of the same name in ModeloFacturacionTile,
    // which is a single template.
    ModelosClientesListModel *m_modelo;
};

// The content of the "Modelos" tab.
class ModelosScreen
{
public:
    static QWidget *build(ModeloFacturacionDeps deps, QWidget *parent);
};

