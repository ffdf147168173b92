/*
 * Holds one quarter's refund report together with the filters, flags and widgets that present it.
 * The base record list reads the loading flag, error and search text through the protected
 * overrides, which use the same members as the public getters, so both see one state. Loading,
 * choosing a quarter and exporting are coroutines whose callers await a task. Services come in
 * through a struct of plain pointers that the screen keeps as a member.
 */
#pragma once

#include "core/ui/external_url.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/reportes/domain/reportes_devolucion_isc_vista.h"
#include "features/modules/reportes/ui/reportes_export.h"
#include "features/modules/reportes/ui/reportes_export_devolucion_isc.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class ComprobantesApi;
class EmpresaRepository;
class FinanzasTesoreriaSync;
class ModuleCreateFab;
class QBoxLayout;
class QPushButton;
class ReportesApi;
class ReportesExportBar;
class ReportesLineasView;

// What the refund screen is built over; the shell takes it from the login.
struct ReportesDevolucionIscDeps
{
    // Copying this struct copies only the pointers, so the services must outlive every screen that
    // uses them. Each one is null until the caller fills it in.
    ReportesApi *reportes = nullptr;
    EmpresaRepository *empresa = nullptr;
    ComprobantesApi *comprobantes = nullptr;
    FinanzasTesoreriaSync *tesoreria = nullptr;
    MacroSource macro = MacroSource::delPrograma();
    ExternalUrlOpener abrirUrl; // none: the system's
};

// The quarter picker: the years offered, newest first, and one tile per
// quarter of the year shown; a tile closes it with its key.
QCoro::Task<std::optional<QString>> elegirTrimestreDialog(QWidget *context, devolucion_isc_vista::TrimestreOferta oferta,
                                                          QString trimestre);

// The fuel ISC refund report of one quarter: its purchase lines by tab,
// search and executing unit, the quarter's figures and pre-check, and the
// macro pack and PDF guide exports.
class ReportesDevolucionIscScreen : public RecordListScreen
{
    Q_OBJECT
public:
    explicit ReportesDevolucionIscScreen(ReportesDevolucionIscDeps deps, QWidget *parent = nullptr);
    // Declared here and defined in the source file because m_indice points to a type that is only
    // forward declared; unique_ptr needs the complete type where it is destroyed.
    ~ReportesDevolucionIscScreen() override;

    // The getters that return references expose the members themselves: the content can change
    // with a later load or filter, so copy what has to be kept across a co_await.
    const QString &trimestre() const { return m_trimestre; }
    const std::optional<ReporteDevolucionIscResponse> &reporte() const { return m_reporte; }
    bool cargando() const { return m_cargando; }
    bool exportando() const { return m_exportando; }
    devolucion_isc_vista::Tab tab() const { return m_tab; }
    const std::optional<QString> &ejecutora() const { return m_ejecutora; }
    ExportFormatoReporte formato() const { return m_formato; }
    const QList<SubsidioDieselLinea> &lineasFiltradas() const { return m_filtradas; }
    bool tablaActiva() const;

    void setTab(devolucion_isc_vista::Tab tab);
    void setEjecutora(std::optional<QString> key);
    void setFormato(ExportFormatoReporte formato);
    void limpiarFiltrosKpi();

    QCoro::Task<void> cargar();
    QCoro::Task<void> elegirTrimestre();
    QCoro::Task<void> exportar();

    QPushButton *botonTrimestre() const { return m_botonTrimestre; }
    ModuleCreateFab *fab() const { return m_fab; }
    ReportesExportBar *barra() const { return m_barra; }
    ReportesLineasView *tabla() const { return m_tabla; }
    ReportesLineasView *tarjetas() const { return m_tarjetas; }
    QWidget *cabeceraReporte() const { return m_cabeceraReporte; }

protected:
    bool listLoading() const override { return m_cargando; }
    std::optional<QString> listError() const override { return m_error; }
    QString listSearch() const override { return m_busqueda; }
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void afterFirstFrame() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> exportarZipMacro();
    QCoro::Task<void> exportarPdfGuia();
    void setExportando(bool on);
    void refiltrar();
    void reconstruirCabecera();
    QWidget *filaKpi();
    void actualizarFab();
    QString money(Decimal monto) const;

    ReportesDevolucionIscDeps m_deps;
    // A quarter key is the four-digit year, a Q and the quarter number, so this initial value is
    // the second quarter of 2026.
    QString m_trimestre = QStringLiteral("2026Q2");
    std::optional<ReporteDevolucionIscResponse> m_reporte;
    std::optional<QString> m_error;
    bool m_cargando = false;
    bool m_exportando = false;
    quint64 m_generacion = 0;
    devolucion_isc_vista::Tab m_tab = devolucion_isc_vista::Tab::todos;
    std::optional<QString> m_ejecutora;
    QString m_busqueda;
    ExportFormatoReporte m_formato = ExportFormatoReporte::pdf;
    // Three states: an empty optional means that no view has been set, which is different from a
    // stored false.
    std::optional<bool> m_vistaTabla;
    QList<SubsidioDieselLinea> m_filtradas;
    // Defined outside the header, so the search index can change without touching the files that
    // include this one.
    struct Indice;
    std::unique_ptr<Indice> m_indice;

    QPushButton *m_botonTrimestre = nullptr;
    QWidget *m_cabeceraReporte = nullptr;
    QBoxLayout *m_cabeceraLayout = nullptr;
    ReportesExportBar *m_barra = nullptr;
    ModuleCreateFab *m_fab = nullptr;
    ReportesLineasView *m_tabla = nullptr;
    ReportesLineasView *m_tarjetas = nullptr;
};
