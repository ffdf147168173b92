/*
 * Builds the row of pills above a report and passes taps on to the screen. New values or a window
 * resize lead to reconstruir, which asks para for the wanted segments, replaces the selector only
 * when an icon or label differs, and then places it at the right edge. A tap comes back through
 * tocar, which compares its position with the stored segments and calls the matching callback, if
 * one is set.
 */
#include "features/modules/reportes/ui/reportes_export_bar.h"

#include "theme/korvan_theme.h"
#include "widgets/window_resize_watcher.h"

#include <QResizeEvent>

#include <algorithm>

SlidingPillOption reportesExportBarOpcion(ExportFormatoReporte formato)
{
    switch (formato) {
    case ExportFormatoReporte::pdf:
        return {QStringLiteral("picture_as_pdf_outlined"), QStringLiteral("PDF")};
    case ExportFormatoReporte::excel:
        return {QStringLiteral("table_chart_outlined"), QStringLiteral("Excel")};
    case ExportFormatoReporte::csv:
        return {QStringLiteral("description_outlined"), QStringLiteral("CSV")};
    case ExportFormatoReporte::zip:
        return {QStringLiteral("folder_zip_outlined"), QStringLiteral("ZIP")};
    case ExportFormatoReporte::atu:
        return {QStringLiteral("assignment_outlined"), QStringLiteral("ATU")};
    }
    return {};
}

// A 600 px screen gives 200, raised to 300; 1200 gives 400; 1500 gives 500, cut to 440.
int reportesExportBarAncho(int anchoPantalla)
{
    return std::clamp(anchoPantalla / 3, 300, 440);
}

ReportesExportBarSegmentos ReportesExportBarSegmentos::para(const QList<ExportFormatoReporte> &formatos,
                                                           ExportFormatoReporte formato, bool amplio,
                                                           bool conConfigurar, bool vistaTabla)
{
    ReportesExportBarSegmentos s;
    for (const ExportFormatoReporte f : formatos)
        s.opciones.append(reportesExportBarOpcion(f));
    const int n = int(formatos.size());
    if (!amplio) {
        // The size before the append is the new segment's position. With five formats on a narrow
        // layout the view switch lands at 5 and the settings at 6; on a wide one the settings take
        // 5.
        s.posicionVista = int(s.opciones.size());
        s.opciones.append({vistaTabla ? QStringLiteral("table_rows_outlined") : QStringLiteral("view_agenda_outlined"),
                           QString()});
    }
    if (conConfigurar) {
        s.posicionConfigurar = int(s.opciones.size());
        s.opciones.append({QStringLiteral("settings_outlined"), QString()});
    }
    const int at = int(formatos.indexOf(formato));
    // A format missing from the list selects the first segment. The inner max keeps the upper
    // bound from being -1 for an empty list, since std::clamp needs low <= high.
    s.seleccionada = std::clamp(at < 0 ? 0 : at, 0, std::max(0, n - 1));
    return s;
}

ReportesExportBar::ReportesExportBar(ReportesExportBarValores valores, QWidget *parent)
    : QWidget(parent)
    , m_valores(std::move(valores))
{
    setObjectName(QStringLiteral("ReportesExportBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rebuilds instead of only placing again, because a new window width can add or remove the
    // view segment.
    new WindowResizeWatcher(this, [this] { reconstruir(); });
    reconstruir();
}

void ReportesExportBar::setValores(ReportesExportBarValores valores)
{
    m_valores = std::move(valores);
    reconstruir();
}

void ReportesExportBar::tocar(int posicion)
{
    if (m_valores.exportando && m_valores.exportando())
        return;
    if (m_segmentos.posicionVista && posicion == *m_segmentos.posicionVista) {
        if (m_valores.onVistaTabla)
            m_valores.onVistaTabla(!m_valores.vistaTabla);
        return;
    }
    if (m_segmentos.posicionConfigurar && posicion == *m_segmentos.posicionConfigurar) {
        if (m_valores.onConfigurar)
            m_valores.onConfigurar();
        return;
    }
    // Formats come first in the segment list, so the position indexes formatos directly.
    if (posicion >= 0 && posicion < m_valores.formatos.size() && m_valores.onFormato)
        m_valores.onFormato(m_valores.formatos.at(posicion));
}

void ReportesExportBar::reconstruir()
{
    ReportesExportBarSegmentos nuevos = ReportesExportBarSegmentos::para(
        m_valores.formatos, m_valores.formato, KorvanTheme::moduleUsesWideDataTable(this),
        bool(m_valores.onConfigurar), m_valores.vistaTabla);
    const auto mismas = [](const QList<SlidingPillOption> &a, const QList<SlidingPillOption> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a.at(i).icon != b.at(i).icon || a.at(i).label != b.at(i).label)
                return false;
        return true;
    };
    // m_segmentos still describes the selector on show, so it must not be overwritten before this
    // comparison. A change of format alone only moves the selection.
    if (!m_selector || !mismas(m_segmentos.opciones, nuevos.opciones)) {
        if (m_selector) {
            // Gone from sight now; deleted once the event that asked for it has ended.
            m_selector->hide();
            m_selector->deleteLater();
        }
        m_selector = new ModuleSlidingPillSelector(nuevos.opciones, [this](int i) { tocar(i); }, nuevos.seleccionada, 24,
                                                   this);
        m_selector->setObjectName(QStringLiteral("ReportesExportBarSelector"));
        m_selector->show();
    } else {
        m_selector->setSelectedIndex(nuevos.seleccionada);
    }
    m_segmentos = std::move(nuevos);
    colocar();
    // sizeHint depends on the window's width, so the layout has to ask for it again.
    updateGeometry();
}

void ReportesExportBar::colocar()
{
    if (!m_selector)
        return;
    // In a 1200 px window a bar 1000 wide gets a 400 px selector at x = 600; a bar narrower than
    // the result is filled whole.
    const int ancho = std::min(width(), reportesExportBarAncho(KorvanTheme::windowSize(this).width()));
    m_selector->setGeometry(width() - ancho, 0, ancho, ModuleSlidingPillSelector::trackHeight);
}

QSize ReportesExportBar::sizeHint() const
{
    return {reportesExportBarAncho(KorvanTheme::windowSize(this).width()), ModuleSlidingPillSelector::trackHeight};
}

void ReportesExportBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    colocar();
}
