#pragma once

#include "features/modules/reportes/ui/reportes_export.h"
#include "widgets/module_sliding_pill_selector.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// What the bar is built from; the screen owns every value and rebuilds the
// bar (setValores) when the format, the busy mark or the view changes.
struct ReportesExportBarValores
{
    ExportFormatoReporte formato = ExportFormatoReporte::pdf;
    std::function<void(ExportFormatoReporte)> onFormato;
    // The screen's busy mark: while it holds, every tap is ignored.
    std::function<bool()> exportando;
    QList<ExportFormatoReporte> formatos; // never empty
    std::function<void()> onConfigurar;    // none: no settings segment
    bool vistaTabla = true;
    std::function<void(bool)> onVistaTabla;
};

// The segments in order and what a tap at each position does. Pure.
struct ReportesExportBarSegmentos
{
    QList<SlidingPillOption> opciones;
    int seleccionada = 0;
    std::optional<int> posicionVista;
    std::optional<int> posicionConfigurar;

    // `amplio`: the module uses its wide table (no view switch then).
    static ReportesExportBarSegmentos para(const QList<ExportFormatoReporte> &formatos, ExportFormatoReporte formato,
                                           bool amplio, bool conConfigurar, bool vistaTabla);
};

// The icon and label of a format segment.
SlidingPillOption reportesExportBarOpcion(ExportFormatoReporte formato);
// A third of the screen width, clamped to 300 .. 440.
int reportesExportBarAncho(int anchoPantalla);

// The small right-aligned bar above a report: the format segments, the view
// switch on narrow layouts and the column settings. It never exports and
// never changes its own selection: taps only call the screen's actions.
class ReportesExportBar : public QWidget
{
    Q_OBJECT
public:
    explicit ReportesExportBar(ReportesExportBarValores valores, QWidget *parent = nullptr);

    void setValores(ReportesExportBarValores valores);
    const ReportesExportBarValores &valores() const { return m_valores; }
    const ReportesExportBarSegmentos &segmentos() const { return m_segmentos; }
    ModuleSlidingPillSelector *selector() const { return m_selector; }
    // What a tap at `posicion` does (also what the selector calls).
    void tocar(int posicion);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reconstruir();
    void colocar();

    ReportesExportBarValores m_valores;
    ReportesExportBarSegmentos m_segmentos;
    ModuleSlidingPillSelector *m_selector = nullptr;
};
