#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_tab_partes.h"
#include "features/general/record_search_index.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_kpi.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_dar_baja_sheet.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EmpresaRepository;
class FacturacionKpiToolbar;
class FacturacionListadoEstadoPanel;
class OperacionesPaginaError;
class OperacionesBajasComprobantesSection;
class OperacionesBajasListSection;
class OperacionesController;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// What the voids tab opens; the real sheets unless a test sets its own.
struct OperacionesBajasTabAperturas
{
    std::function<QCoro::Task<std::optional<OperacionesDarBajaResultado>>(QWidget *, OperacionesBajaComprobante)> darDeBaja;
    std::function<QCoro::Task<void>(QWidget *, OperacionBaja)> detalleRa;
    std::function<QCoro::Task<void>(QWidget *, OperacionResumen)> detalleRc;
    // Asks for months; the callback gets the choice.
    OperacionesAperturaPeriodo periodo;
};

// The "Bajas" tab: the period's vouchers with their void verdict, and the
// void communications (RA and voiding RC), each with its search, KPI strip and
// filters. It observes the operations controller and loads nothing at start.
// The search text of every row is joined and folded once per load, so a
// keystroke only scans.
class OperacionesBajasTab : public QWidget, public OperacionesFiltrosEstadoTipo, public MonthListChrome
{
    Q_OBJECT
public:
    enum Vista { comprobantes = 0, comunicaciones = 1 };

    OperacionesBajasTab(OperacionesController &controller, EmpresaRepository *empresa, QWidget *parent = nullptr);

    void setAperturasForTests(OperacionesBajasTabAperturas aperturas) { m_aperturas = std::move(aperturas); }

    int vista() const { return m_vista; }
    const std::optional<QString> &filtroElegibilidad() const { return m_filtroElegibilidad; }
    const MesesSeleccion &mesesSeleccionados() const { return m_meses; }
    bool abriendo() const { return m_abriendo; }

    QLineEdit *buscador() const { return m_buscar; }
    QWidget *barra() const { return m_barra; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpi; }
    OperacionesBajasComprobantesSection *seccionComprobantes() const { return m_seccionComprobantes; }
    OperacionesBajasListSection *seccionComunicaciones() const { return m_seccionComunicaciones; }
    // The first-load error panel, none while the lists show.
    FacturacionListadoEstadoPanel *panelError() const;
    // The items the current view shows, after search and filters.
    const QList<OperacionAnulacionItem> &comunicacionesVisibles() const { return m_comunicacionesVisibles; }
    const QList<OperacionesBajaComprobante> &comprobantesVisibles() const { return m_comprobantesVisibles; }

    // The view card, the donut cards and the toolbar's clear action.
    void cambiarVista(int vista);
    void setFiltroElegibilidad(const std::optional<QString> &filtro);
    // What the period picker's choice does.
    void aplicarPeriodo(const MesesSeleccion &meses);

    // Taps on the sections' rows.
    QCoro::Task<void> onTapComunicacion(OperacionAnulacionItem item);
    QCoro::Task<void> onTapComprobante(OperacionesBajaComprobante fila);

    // Brings the tab in line with the controller and its own state.
    void reconstruir();

private:
    void filtrosCambiados() override { reconstruir(); }
    void sincronizarIndices();
    void reconstruirBarra();
    void reconstruirKpi(const QList<OperacionAnulacionItem> &baseComunicaciones,
                        const OperacionesBajasBusquedaComprobantes::Resultado &comprobantes);
    void mostrarError(const QString &error);
    MesesSeleccion mesesEnVigor() const;
    // The tab keeps its months itself, not in the months store.
    MesesSeleccion mesesFiltro() const override;
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    QWidget *periodoAnchor() const override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { reconstruir(); }

    OperacionesController &m_ctrl;
    EmpresaRepository *m_empresa;
    OperacionesBajasTabAperturas m_aperturas;

    QLineEdit *m_buscar;
    int m_vista = comprobantes;
    std::optional<QString> m_filtroElegibilidad;
    bool m_abriendo = false;
    MesesSeleccion m_meses;

    RecordSearchIndex<OperacionAnulacionItem> m_indiceComunicaciones;
    OperacionesBajasBusquedaComprobantes m_busquedaComprobantes;
    QList<OperacionBaja> m_bajasIndexadas;
    QList<OperacionResumen> m_rcIndexados;
    bool m_indexado = false;
    QList<OperacionAnulacionItem> m_comunicacionesVisibles;
    QList<OperacionesBajaComprobante> m_comprobantesVisibles;

    QVBoxLayout *m_barraLayout;
    QWidget *m_barra = nullptr;
    QString m_firmaBarra;
    QVBoxLayout *m_kpiLayout;
    FacturacionKpiToolbar *m_kpi = nullptr;
    QString m_firmaKpi;
    QStackedWidget *m_paginas;
    OperacionesBajasComprobantesSection *m_seccionComprobantes;
    OperacionesBajasListSection *m_seccionComunicaciones;
    OperacionesPaginaError *m_paginaError;
};

// Puts the voids tab in the operations screen's stack.
void registrarOperacionesBajasTab();
