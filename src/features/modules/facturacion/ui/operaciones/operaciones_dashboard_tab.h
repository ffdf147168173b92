#pragma once

#include "features/modules/facturacion/ui/operaciones/operaciones_paginas_estado.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FacturacionListadoEstadoPanel;
class OperacionesController;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ResultadosBentoAccordionPanel;
class ResultadosBentoKpiGrid;

// The SUNAT dashboard's body: the period button, four KPI tiles, the
// rejections that can still be fixed, the SUNAT states and the documents by
// type. It reads the month selection of "fact_operaciones" (the same as the
// "Gestión" module's) and loads through the operations controller, again
// only when that selection's key changes.
class OperacionesDashboardTab : public QWidget, public MonthListChrome
{
    Q_OBJECT
public:
    static inline const QString kScope = QStringLiteral("fact_operaciones");

    enum class Vista { cargando, error, vacio, contenido };

    OperacionesDashboardTab(OperacionesController &controller, FinanzasPeriodoStore &periodos,
                            QWidget *parent = nullptr);

    // What the period button opens; the shared month-set picker unless a test sets its own.
    void setPeriodoPicker(PeriodoPicker picker) { m_picker = std::move(picker); }

    Vista vista() const { return m_vista; }
    QPushButton *periodoButton() const { return m_periodoButton; }
    ResultadosBentoKpiGrid *kpiGrid() const { return m_grid; }
    ResultadosBentoAccordionPanel *estadosPanel() const { return m_estados; }
    ResultadosBentoAccordionPanel *tiposPanel() const { return m_tipos; }
    QWidget *rechazosPanel() const { return m_rechazos; }
    FacturacionListadoEstadoPanel *panelError() const { return m_estado->panel(); }
    QWidget *contenido() const { return m_contenido; }

    QString mesReferencia() const;

    // Starts a load for the months in force, not awaited.
    void cargarDashboard(bool force = false);
    // The refresh the user asks for (F5): awaits a forced load, then the documents.
    QCoro::Task<void> refrescar();

protected:
    QWidget *periodoAnchor() const override { return m_periodoButton; }

private:
    void onPeriodoChanged();
    void reconstruir();
    void mostrarError(const QString &error);
    void construirContenido(const OperacionesKpis &kpis);
    QWidget *periodoToolbar(QWidget *parent);
    QWidget *seccionEstados(const OperacionesKpis &kpis, QWidget *parent);
    QWidget *seccionTipos(const OperacionesKpis &kpis, QWidget *parent);
    QWidget *seccionRechazos(const QList<OperacionesRechazoReciente> &rechazos, QWidget *parent);
    QWidget *desglose(const OperacionesKpis &kpis, const QString &estado, const QColor &color, QWidget *parent);
    QWidget *listaComprobantes(const QList<OperacionesComprobanteFila> &documentos, bool cargando,
                               const QString &vacio, QWidget *parent);
    QString textoVacioTipo(const QString &tipoClave, qint64 count) const;
    void cargarDetalle();

    OperacionesController &m_ctrl;
    PeriodoPicker m_picker;
    QString m_periodoKey;
    Vista m_vista = Vista::cargando;

    QStackedWidget *m_paginas;
    std::unique_ptr<OperacionesPaginasEstado> m_estado;
    QWidget *m_paginaVacia;
    QScrollArea *m_scroll;
    QWidget *m_contenido = nullptr;
    QPushButton *m_periodoButton = nullptr;
    ResultadosBentoKpiGrid *m_grid = nullptr;
    ResultadosBentoAccordionPanel *m_estados = nullptr;
    ResultadosBentoAccordionPanel *m_tipos = nullptr;
    QWidget *m_rechazos = nullptr;
    QSet<int> m_abiertosEstados;
    QSet<int> m_abiertosTipos;

    // What the content was made from: made again only when one changes.
    struct Firma
    {
        OperacionesKpis kpis;
        bool cargandoDetalle = false;
        QStringList fallidos;
        QStringList cortados;
        QString periodo;
        bool ancho = false;
        bool dark = false;
        bool operator==(const Firma &) const = default;
    };
    std::optional<Firma> m_firma;
};

// The "fact_dashboard" module screen: the title above the tab, at most
// 1400 px wide; it tells the help assistant its sub-screen "dashboard".
class DashboardScreen : public QWidget
{
    Q_OBJECT
public:
    DashboardScreen(OperacionesController &controller, FinanzasPeriodoStore &periodos, QWidget *parent = nullptr);

    OperacionesDashboardTab *tab() const { return m_tab; }

private:
    OperacionesDashboardTab *m_tab;
};
