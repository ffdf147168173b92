#pragma once

#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/reportes/ui/reportes_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ExpandableSearchToolbar;
class FinancialKpiRowWithClearOverlay;
class ModuleCreateFab;
class QVBoxLayout;
class ReportesApi;
class ReportesExportBar;
class ShellVariantNotifier;
struct FinancialKpiCardSizes;

// The fixed texts of one report screen.
struct ReportesFrameTextos
{
    QString scope;      // the module id, also the months' scope
    QString icono;
    QString titulo;
    QString hint;
    QString hintLargo;
    int gapAcciones = 10;
    QString tituloGuardar;
    QString basePdf;
    QString basePlano;
    QString vacio;      // "Sin … en ", followed by the period label
};

// The frame every report screen stands on: the month list's period button
// and picker, the search in both layouts, the KPI row with its clear-filters
// overlay, the export bar, the body's loading, error and empty states over
// the report view, and the download button. It loads, exports and saves the
// level selection through runOperation; each load takes a generation and an
// older answer changes nothing. The screens say what a load asks, what the
// KPI cards are and what an export holds.
class ReportesScreenFrame : public MonthListScreen
{
    Q_OBJECT
public:
    ~ReportesScreenFrame() override;

    // A load, an export and the configuration flow; each can be awaited by tests.
    QCoro::Task<void> cargar();
    QCoro::Task<void> exportar(ExportFormatoReporte formato);
    QCoro::Task<void> configurarBloques();

    bool cargando() const { return m_cargando; }
    bool exportando() const { return m_exportando; }
    const std::optional<QString> &error() const { return m_error; }
    // Successful loads so far.
    int generacion() const { return m_generacion; }
    const QStringList &seleccion() const { return m_seleccion; }
    ExportFormatoReporte formato() const { return m_formato; }
    void setFormato(ExportFormatoReporte formato);
    // The wide table whenever the module uses it, else the user's choice (cards until then).
    bool vistaTablaActiva() const;
    void setVistaTabla(bool tabla);
    QString busqueda() const { return m_busqueda; }
    // The view's identity: a new one after every successful load and every switch of layout.
    QString claveVista() const;

    ReportesExportBar *exportBar() const { return m_exportBar; }
    ModuleCreateFab *fab() const { return m_fab; }
    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    FinancialKpiRowWithClearOverlay *kpiRow() const { return m_kpiRow; }
    QWidget *errorPage() const { return m_errorPage; }
    // The period picker (tests answer it themselves).
    void setPicker(PeriodoPicker picker) { setPeriodoPicker(std::move(picker)); }
    // The months as a set, for the file names.
    QSet<QString> mesesSet() const;

    // "Generado": now in Lima, ISO 8601 to the second.
    static QString generadoAhora();
    // The download button's label for a format.
    static QString etiquetaDescarga(ExportFormatoReporte formato);

protected:
    ReportesScreenFrame(ReportesApi &api, FinanzasPeriodoStore *store, ReportesFrameTextos textos,
                        const ShellVariantNotifier *shellVariant, QWidget *parent);

    // The screen's view goes in the body; called once from the screen's constructor.
    void montarVista(QWidget *vista);
    ReportesApi &api() const { return m_api; }
    void setSeleccion(QStringList seleccion) { m_seleccion = std::move(seleccion); }
    const ReportesFrameTextos &textos() const { return m_textos; }

    // The load's requests; the step it returns takes the answer in (run only
    // when the answer is the latest asked and the screen is still there).
    virtual QCoro::Task<std::function<void()>> pedirReporte() = 0;
    virtual bool hayReporte() const = 0;
    // The rows the body would show; none gives the empty state and no export.
    virtual int filasVisibles() const = 0;
    // The derived lists and the view brought in line with the report and filters.
    virtual void actualizarDatos() = 0;
    virtual QList<QWidget *> tarjetasKpi(QWidget *parent, const FinancialKpiCardSizes &sizes) = 0;
    virtual bool hayFiltrosKpi() const = 0;
    virtual QCoro::Task<QByteArray> contenidoExport(ExportFormatoReporte formato) = 0;
    virtual QCoro::Task<std::optional<QStringList>> dialogoConfiguracion(QStringList seleccion) = 0;
    virtual QCoro::Task<QStringList> guardarSeleccion(QStringList seleccion) = 0;
    // After the view's identity changed (all rows closed again).
    virtual void vistaReiniciada() {}

    // Everything drawn again from the state: derived lists, KPI row, bar, button, body.
    void redibujar();

    bool listLoading() const override { return m_cargando; }
    std::optional<QString> listError() const override;
    QString listSearch() const override { return m_busqueda; }
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    bool loadingStateShown() const override { return m_cargando && !hayReporte(); }
    int listRowCount() const override { return filasVisibles(); }
    EmptyState emptyState(bool searching) const override;
    // The first load only: these screens have no self-refresh.
    void afterFirstFrame() override;
    void periodoElegido(const MesesSeleccion &meses) override;
    void kpiFiltersCleared() override { redibujar(); }
    void widthChanged() override { redibujar(); }

    // A load started and not waited for.
    void arrancarCarga();

private:
    QCoro::Task<void> correrCarga();
    void setExportando(bool on);
    void reconstruirKpis();
    void actualizarBarra();

    ReportesApi &m_api;
    ReportesFrameTextos m_textos;
    QStringList m_seleccion;
    QString m_busqueda;
    ExportFormatoReporte m_formato = ExportFormatoReporte::pdf;
    std::optional<bool> m_vistaTabla;
    bool m_cargando = false;
    bool m_exportando = false;
    std::optional<QString> m_error;
    int m_generacion = 0;
    // Every load asked; only the latest one's answer is taken.
    quint64 m_pedido = 0;
    QString m_claveVista;
    bool m_redibujando = false;

    QVBoxLayout *m_kpiLayout = nullptr;
    QWidget *m_kpiHost = nullptr;
    FinancialKpiRowWithClearOverlay *m_kpiRow = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    ReportesExportBar *m_exportBar = nullptr;
    ModuleCreateFab *m_fab = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_vista = nullptr;
};
