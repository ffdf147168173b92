#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tab_partes.h"
#include "features/general/record_list_model.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_reenvios_kpi.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_sections.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvio_detalle_flow.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FacturacionKpiToolbar;
class FacturacionListadoEstadoPanel;
class OperacionesPaginaError;
class OperacionesController;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// The resend queue's rows, for the table and the cards alike, kept by type, id and number.
class OperacionesReenviosModel : public RecordSnapshotListModel<OperacionReenvioPendiente>
{
public:
    enum Column { Abrir, Numero, Tipo, Cliente, Emision, Accion, Estado, Codigo, Detalle, TableColumns, Card = TableColumns };
    static constexpr int EstadoRole = Qt::UserRole + 40;
    static const QList<int> &cajas();

    explicit OperacionesReenviosModel(QWidget *context, QObject *parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return data(index(row, column), Qt::DisplayRole).toString(); }
    // "—" for an empty or "—" date, else the date in the user's format.
    static QString fechaTexto(const QString &fecha);

protected:
    QVariant cellData(const OperacionReenvioPendiente &fila, int column, int role) const override;

private:
    QPointer<QWidget> m_context;
};

// The queue's list: the table from 800 px of width, the cards below, and
// the empty banner in place of the rows.
class OperacionesReenviosListSection : public OperacionesBajasSeccion
{
    Q_OBJECT
public:
    struct Acciones
    {
        std::function<void()> refrescar;
        std::function<void(const OperacionReenvioPendiente &)> abrir;
    };
    explicit OperacionesReenviosListSection(Acciones acciones, QWidget *parent = nullptr);

    void setDatos(QList<OperacionReenvioPendiente> filas, const OperacionesVacioBanner &vacio);
    OperacionesReenviosModel *listModel() const { return m_model; }

protected:
    bool listLoading() const override { return false; }
    std::optional<QString> listError() const override { return std::nullopt; }
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    void filaTocada(int row) override;

private:
    void mostrarBanner(const OperacionesVacioBanner &vacio);

    Acciones m_acciones;
    OperacionesReenviosModel *m_model;
    std::optional<OperacionesVacioBanner> m_vacio;
};

// What the resends tab opens; the real sheets unless a test sets its own.
struct OperacionesReenviosTabAperturas
{
    std::function<QCoro::Task<void>(QWidget *, OperacionReenvioPendiente)> detalle;
    OperacionesAperturaPeriodo periodo;
};

// The "Reenvíos" tab: the documents the service queued to send again or to
// correct, narrowed by search, issue month and the KPI filters (the strip
// counts the rows before the KPI filters). Each row's search text is joined
// and folded once per load, so a keystroke only scans.
class OperacionesReenviosTab : public QWidget, public OperacionesFiltrosEstadoTipo, public MonthListChrome
{
    Q_OBJECT
public:
    OperacionesReenviosTab(OperacionesController &controller, OperacionesReenvioDetalleAperturas detalle,
                           QWidget *parent = nullptr);

    void setAperturasForTests(OperacionesReenviosTabAperturas aperturas) { m_aperturas = std::move(aperturas); }

    QLineEdit *buscador() const { return m_buscar; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpi; }
    OperacionesReenviosListSection *seccion() const { return m_seccion; }
    FacturacionListadoEstadoPanel *panelError() const;
    bool cargandoPrimera() const;
    const QList<OperacionReenvioPendiente> &visibles() const { return m_visibles; }
    const MesesSeleccion &meses() const { return m_meses; }
    const std::optional<QString> &filtroAccion() const { return m_filtroAccion; }
    bool abriendo() const { return m_abriendo; }
    bool hayFiltrosListado() const;

    void setFiltroAccion(const std::optional<QString> &v);
    void aplicarPeriodo(const MesesSeleccion &meses);
    QCoro::Task<void> abrirDetalle(OperacionReenvioPendiente fila);

    void reconstruir();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The tab keeps its months itself, not in the months store.
    MesesSeleccion mesesFiltro() const override;
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    QWidget *periodoAnchor() const override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { reconstruir(); }

private:
    void filtrosCambiados() override { reconstruir(); }
    void reconstruirBarra();
    void reconstruirKpi(const ReenviosBusqueda::Resultado &r);
    void mostrarError(const QString &error);

    OperacionesController &m_ctrl;
    OperacionesReenviosTabAperturas m_aperturas;
    QLineEdit *m_buscar;
    MesesSeleccion m_meses;
    std::optional<QString> m_filtroAccion;
    bool m_abriendo = false;
    ReenviosBusqueda m_busqueda;
    QList<OperacionReenvioPendiente> m_visibles;

    QVBoxLayout *m_barraLayout;
    QWidget *m_barra = nullptr;
    QString m_firmaBarra;
    QVBoxLayout *m_kpiLayout;
    FacturacionKpiToolbar *m_kpi = nullptr;
    QString m_firmaKpi;
    QStackedWidget *m_paginas;
    QWidget *m_paginaCargando;
    OperacionesPaginaError *m_paginaError;
    OperacionesReenviosListSection *m_seccion;
};

// Puts the resends tab in the operations screen's stack, opening the detail sheets through `detalle`.
void registrarOperacionesReenviosTab(OperacionesReenvioDetalleAperturas detalle);
