/*
 * Declares the webhooks tab: a list model for its table, a set of replaceable functions that open
 * the form, the delete question and the deliveries, and the screen that holds the rows, two
 * optional filters and the widgets. A row menu's choice reaches the screen as text through
 * accionFila, while the operations on one webhook are coroutines that take it by value. Loading,
 * error and current view live in plain members with getters, so a caller can read the state
 * without asking the widgets.
 */
#pragma once

#include "features/general/ui/kpi_filtros.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_paginas_estado.h"
#include "features/general/record_list_model.h"
#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_screen.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Forward declarations are enough for types used here as pointers or references.
// OperacionesPaginasEstado needs its full header, because panelError() calls into it inline.
class FacturacionKpiToolbar;
class FacturacionListadoEstadoPanel;
class ModuleCreateFab;
class ModuleDataListSearchBar;
class OperacionesRepository;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

// The webhooks as the table shows them, kept by id.
class WebhooksListModel : public RecordSnapshotListModel<FacturacionWebhook>
{
public:
    // columnas comes last and so equals the number of real columns: menu is 7, columnas is 8. A
    // new column must go before it.
    enum Columna { nombre, url, estado, ultimoEnvio, exitos, fallos, eventos, menu, columnas };
    explicit WebhooksListModel(const QWidget *context, QObject *parent = nullptr);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    QVariant cellData(const FacturacionWebhook &w, int column, int role) const override;

private:
    const QWidget *m_context;
};

// What the webhooks tab opens; the real sheet and dialogs unless a test sets its own.
struct WebhooksAperturas
{
    // The result has three states, no value, false and true, so test for a value before reading
    // the bool. The webhook comes by value, which lets a coroutine keep its own copy while it is
    // suspended.
    std::function<QCoro::Task<std::optional<bool>>(QWidget *, std::optional<FacturacionWebhook>)> formulario;
    std::function<QCoro::Task<bool>(QWidget *, FacturacionWebhook)> confirmarEliminar;
    // Returns nothing to await, unlike the two above.
    std::function<void(QWidget *, FacturacionWebhook, FacturacionWebhookEntregas)> entregas;
};

// The webhooks tab of "Gestión" (stack index 5): search, KPI strip with the
// "Estado" and "Último envío" donuts, the table (list area 800 px or wider)
// or the cards, and the create button. It loads itself the first time its
// tab is in front; loads carry a generation, so only the newest answer counts.
class WebhooksScreen : public QWidget, public OperacionesEmbeddedTabState, public KpiFiltrosHost
{
    Q_OBJECT
public:
    static constexpr int kTablaDesde = 800;
    enum class Vista { cargando, error, vacio, sinResultados, tabla, tarjetas };

    explicit WebhooksScreen(OperacionesRepository &repository, QWidget *parent = nullptr);

    int embeddedTabIndex() const override { return 5; }
    void loadEmbedded() override;

    // Replaces the three functions together. A caller that wants to change one must fill the
    // others too, since calling an empty std::function throws.
    void setAperturas(WebhooksAperturas aperturas) { m_aperturas = std::move(aperturas); }

    // A reference to the live list: copy it before awaiting anything that may load again.
    const QList<FacturacionWebhook> &webhooks() const { return m_webhooks; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &filtroEstado() const { return m_filtroEstado; }
    const std::optional<QString> &filtroEnvio() const { return m_filtroEnvio; }
    Vista vista() const { return m_vista; }
    QList<FacturacionWebhook> baseBusqueda() const;
    QList<FacturacionWebhook> filtrados() const;

    QLineEdit *buscador() const { return m_buscar; }
    QWidget *barraBusqueda() const { return m_barra; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpi; }
    QTableView *tabla() const { return m_tabla; }
    WebhooksListModel *modelo() const { return m_modelo; }
    QWidget *tarjetas() const { return m_tarjetas; }
    ModuleCreateFab *fab() const { return m_fab; }
    FacturacionListadoEstadoPanel *panelError() const { return m_estado->panel(); }

    QCoro::Task<void> cargar();
    QCoro::Task<void> abrirForm(std::optional<FacturacionWebhook> existente);
    // By value on purpose for a coroutine: a reference to a row could dangle once the list is
    // replaced during a wait.
    QCoro::Task<void> probar(FacturacionWebhook webhook);
    QCoro::Task<void> verEntregas(FacturacionWebhook webhook);
    QCoro::Task<void> eliminar(FacturacionWebhook webhook);
    void setFiltroEstado(const std::optional<QString> &filtro);
    void setFiltroEnvio(const std::optional<QString> &filtro);
    // The row menu's choice: "edit", "test", "deliveries", "delete".
    void accionFila(const FacturacionWebhook &webhook, const QString &accion);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { reconstruir(); }

private:
    void reconstruir();
    void reconstruirKpi(const QList<FacturacionWebhook> &base);
    void reconstruirTarjetas(const QList<FacturacionWebhook> &filas);
    void mostrarError(const QString &error);
    void setBusy(bool busy);
    void abrirMenu(const FacturacionWebhook &webhook, QWidget *anchor, const QPoint &at);

    // Held by reference, so the repository must outlive the screen.
    OperacionesRepository &m_repository;
    WebhooksAperturas m_aperturas;
    QList<FacturacionWebhook> m_webhooks;
    bool m_cargadaUnaVez = false;
    bool m_loading = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_filtroEstado;
    std::optional<QString> m_filtroEnvio;
    quint64 m_generacion = 0;
    Vista m_vista = Vista::vacio;

    // Pointers without an initializer must be set by the constructor. m_kpi and m_tarjetas start
    // null instead and need a test until they are built.
    QLineEdit *m_buscar;
    QWidget *m_barra;
    QVBoxLayout *m_kpiLayout;
    FacturacionKpiToolbar *m_kpi = nullptr;
    QString m_firmaKpi;
    QStackedWidget *m_paginas;
    // Destroyed with the members, which is before the QWidget base deletes the child widgets.
    std::unique_ptr<OperacionesPaginasEstado> m_estado;
    QWidget *m_paginaVacia;
    QWidget *m_paginaSinResultados;
    QWidget *m_paginaTabla;
    QTableView *m_tabla;
    WebhooksListModel *m_modelo;
    QScrollArea *m_scrollTarjetas;
    QWidget *m_tarjetas = nullptr;
    QList<FacturacionWebhook> m_filasTarjetas;
    ModuleCreateFab *m_fab;
};

// Puts the webhooks tab in the operations screen's stack.
void registrarWebhooksTab();
