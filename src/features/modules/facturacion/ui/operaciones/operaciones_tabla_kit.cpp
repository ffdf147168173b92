/*
 * Turns texts, widths and theme styles into the values a table model returns per role. The cell
 * builders resolve font, colour and icon when called and dato() hands those stored values back, so
 * a theme change shows once the cells are built again. Column widths carry the margins and gaps,
 * and the shell measures them as they stand, so it comes after the model and its widths are set.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_tabla_kit.h"

#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_data_table.h"

#include <QHeaderView>
#include <QSize>
#include <QTableView>

namespace {

constexpr int kOperacionesTablaMargen = 20;
constexpr int kOperacionesTablaHueco = 24;
constexpr int kOperacionesTooltipDesde = 37;

} // namespace

QVariant OperacionesCeldaTexto::dato(int role) const
{
    switch (role) {
    case Qt::DisplayRole: return texto;
    case Qt::ToolTipRole: return tooltip ? QVariant(*tooltip) : QVariant();
    case Qt::FontRole: return fuente;
    case Qt::ForegroundRole: return color.isValid() ? QVariant(color) : QVariant();
    case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // The height is 0 because the hint is there for the width alone.
    case Qt::SizeHintRole: return QSize(ancho, 0);
    default: return {};
    }
}

QVariant operacionesEncabezadoTabla(const QStringList &titulos, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // A section outside the titles yields an empty value instead of an out-of-range at().
    return section >= 0 && section < titulos.size() ? titulos.at(section) : QVariant();
}

OperacionesCeldaTexto operacionesCeldaTabla(const QWidget *context, const QString &texto, int ancho,
                                            std::optional<int> fontWeight)
{
    OperacionesCeldaTexto celda;
    const QString limpio = texto.trimmed();
    celda.texto = limpio.isEmpty() ? QStringLiteral("—") : limpio;
    // Counted after trimming, so surrounding blanks never bring a tooltip: 36 characters give
    // none, 37 do.
    if (celda.texto.size() >= kOperacionesTooltipDesde)
        celda.tooltip = celda.texto;
    celda.ancho = ancho;
    KorvanTextStyle estilo = KorvanTheme::of(context).text.bodyMedium;
    if (fontWeight)
        estilo = estilo.withWeight(*fontWeight);
    celda.fuente = estilo.font(context);
    celda.color = estilo.color;
    return celda;
}

QVariant OperacionesCeldaLeading::dato(int role) const
{
    switch (role) {
    case Qt::DecorationRole: return icono;
    case Qt::ToolTipRole: return tooltip;
    case Qt::TextAlignmentRole: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

OperacionesCeldaLeading operacionesTablaCeldaLeading(const QWidget *context, bool activa, const QString &tooltip)
{
    const auto theme = KorvanTheme::of(context);
    OperacionesCeldaLeading celda;
    celda.activa = activa;
    celda.tooltip = tooltip;
    if (activa) {
        celda.color = theme.scheme.tertiary.isValid() ? theme.scheme.tertiary : theme.scheme.secondary;
    } else {
        celda.color = theme.scheme.onSurface;
        celda.color.setAlphaF(0.28);
    }
    // The icon is drawn in the cell's colour, so the colour has to be settled first.
    celda.icono = MaterialIcons::icon(QStringLiteral("chevron_right"), celda.color);
    return celda;
}

// The first column takes the left margin, the last one the right margin, and the others a gap
// after them. Boxes of 54, 100 and 80 become 98, 124 and 100, which is 322 in total: 234 of boxes,
// 40 of margins and 48 of gaps. A single column gets both margins, and an empty list stays empty.
QList<int> operacionesAnchosColumnas(const QList<int> &cajas)
{
    QList<int> anchos;
    anchos.reserve(cajas.size());
    for (qsizetype i = 0; i < cajas.size(); ++i) {
        int ancho = cajas.at(i);
        if (i == 0)
            ancho += kOperacionesTablaMargen;
        if (i + 1 < cajas.size())
            ancho += kOperacionesTablaHueco;
        else
            ancho += kOperacionesTablaMargen;
        anchos.append(ancho);
    }
    return anchos;
}

ModuleWideDataTableShell *operacionesDataTableShell(QWidget *parent, QTableView *table, int minWidth)
{
    table->setShowGrid(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView *header = table->horizontalHeader();
    int total = 0;
    int ultima = -1;
    for (int c = 0; c < header->count(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        total += table->columnWidth(c);
        ultima = c;
    }
    // With visible columns adding up to 1000 and a minimum of 1134, the last visible one grows by
    // 134. When there is no visible column, nothing is widened.
    if (ultima >= 0 && total < minWidth)
        table->setColumnWidth(ultima, table->columnWidth(ultima) + minWidth - total);
    return KorvanTableViews::moduleWideDataTableShell(parent, table);
}
