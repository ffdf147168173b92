/*
 * Declares the daily summaries tab, the openers through which it shows its sheets, and its
 * registration function. The tab keeps presentation state only: view, filters, ticks and two
 * in-progress flags, while the lists are read from the controller at each redraw. The setters
 * change that state and redraw. The coroutine methods stop without touching the tab if it is
 * destroyed during their wait. Clearing the filters goes through KpiFiltrosHost, with one override
 * to empty them and one to redraw.
 */
#pragma once

#include "features/general/ui/kpi_filtros.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EmpresaRepository;
class FacturacionKpiToolbar;
class FacturacionListadoEstadoPanel;
class OperacionesPaginaError;
class ModuleCreateFab;
class ModuloAlDiaBanner;
class OperacionesController;
class OperacionesResumenesListSection;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// What the daily summaries tab opens; the real sheets unless a test sets its own.
struct OperacionesResumenesTabAperturas
{
    // Receives its own copy of the summary, so it doesn't depend on the row that was tapped.
    std::function<QCoro::Task<void>(QWidget *, OperacionResumen)> detalle;
    // The date is set when the sheet opens from ticked boletas, and empty when it opens from the
    // floating button's menu.
    std::function<QCoro::Task<void>(QWidget *, std::optional<QString> fechaInicial)> nuevoResumen;
    // An empty result means that no month was chosen, and the period stays as it was.
    std::function<QCoro::Task<std::optional<QDate>>(QWidget *, QDate inicial)> mes;
};

// The daily summaries (RC) tab: the pending boletas of the last 7 days and
// the month's summaries, ticks to create one day's summary or to send the
// ticked summaries one after another. It follows the controller and loads
// nothing at start.
class OperacionesResumenesTab : public QWidget, public KpiFiltrosHost
{
    Q_OBJECT
public:
    // The values travel as plain int through the KPI card's callback, and cambiarVista() ignores
    // any other number.
    enum Vista { sinResumen = 0, resumenesRc = 1 };

    OperacionesResumenesTab(OperacionesController &controller, EmpresaRepository *empresa, QWidget *parent = nullptr);

    void setAperturasForTests(OperacionesResumenesTabAperturas aperturas) { m_aperturas = std::move(aperturas); }

    int vista() const { return m_vista; }
    const QSet<qint64> &boletasSeleccionadas() const { return m_boletasSeleccionadas; }
    const QList<qint64> &resumenesSeleccionados() const { return m_resumenesSeleccionados; }
    const std::optional<QString> &filtroEstado() const { return m_filtroEstado; }
    const std::optional<ResumenRcTipo> &filtroTipo() const { return m_filtroTipo; }
    bool enviando() const { return m_enviando; }

    OperacionesResumenesListSection *seccion() const { return m_seccion; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpi; }
    QWidget *barraMes() const { return m_barraMes; }
    QWidget *barraSeleccion() const { return m_barraSeleccion; }
    QLabel *textoSeleccion() const { return m_textoSeleccion; }
    QPushButton *botonCrearRc() const { return m_crearRc; }
    QPushButton *botonEnviar() const { return m_enviar; }
    ModuleCreateFab *fab() const { return m_fab; }
    // Null until a month first comes up empty. Afterwards the last banner is kept even when
    // another page is current, so use paginaActual() to know whether it is on screen.
    ModuloAlDiaBanner *bannerVacio() const { return m_bannerVacio; }
    // Null unless the error page is the current one.
    FacturacionListadoEstadoPanel *panelError() const;
    QWidget *paginaActual() const;
    QWidget *paginaDatos() const { return m_paginaDatos; }
    QWidget *paginaVacia() const { return m_paginaVacia; }
    QWidget *paginaCargando() const { return m_paginaCargando; }

    void toggleBoleta(const SunatDocumento &boleta);
    void toggleResumen(const OperacionResumen &resumen);
    void cambiarVista(int vista);
    void setFiltroEstado(const std::optional<QString> &estado);
    void setFiltroTipo(const std::optional<ResumenRcTipo> &tipo);

    QCoro::Task<void> refresh();
    QCoro::Task<void> crearRcDesdeSeleccion();
    QCoro::Task<void> enviarResumenesSeleccionados();
    QCoro::Task<void> abrirDetalle(OperacionResumen resumen);
    QCoro::Task<void> elegirMes();
    QCoro::Task<void> abrirMenuFab();

    // Only redraws what the controller already holds; refresh() is the call that reads the month
    // again.
    void reconstruir();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { reconstruir(); }

private:
    void syncVistaConDatos();
    void reconstruirKpi();
    void mostrarError(const QString &error);
    void colocarFab();

    // Held by reference, so the controller must outlive the tab.
    OperacionesController &m_ctrl;
    OperacionesResumenesTabAperturas m_aperturas;
    int m_vista = sinResumen;
    // Ids only, in no order; their days are looked up in the controller's pending list when a
    // summary is created.
    QSet<qint64> m_boletasSeleccionadas;
    // In ticking order: the sends follow it.
    QList<qint64> m_resumenesSeleccionados;
    std::optional<QString> m_filtroEstado;
    std::optional<ResumenRcTipo> m_filtroTipo;
    // True from the tap until the detail opener's task ends, even by an exception.
    bool m_abriendoDetalle = false;
    bool m_enviando = false;
    // A send's answer was lost: the month is read again before the next batch.

    QVBoxLayout *m_kpiLayout;
    FacturacionKpiToolbar *m_kpi = nullptr;
    // Inputs that m_kpi was last built from; emptying it forces a rebuild.
    QString m_firmaKpi;
    QStackedWidget *m_paginas;
    QWidget *m_paginaCargando;
    OperacionesPaginaError *m_paginaError;
    QWidget *m_paginaDatos;
    QWidget *m_barraMes;
    QPushButton *m_botonMes;
    OperacionesResumenesListSection *m_seccion;
    QWidget *m_barraSeleccion;
    QLabel *m_textoSeleccion;
    QPushButton *m_crearRc;
    QPushButton *m_enviar;
    QWidget *m_paginaVacia;
    QVBoxLayout *m_vaciaLayout;
    ModuloAlDiaBanner *m_bannerVacio = nullptr;
    ModuleCreateFab *m_fab;
};

// Puts the daily summaries tab in the operations screen's stack.
void registrarOperacionesResumenesTab();
