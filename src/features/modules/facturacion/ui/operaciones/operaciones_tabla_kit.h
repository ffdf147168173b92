#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class ModuleWideDataTableShell;
class QTableView;
class QWidget;

// The cells of the operations tables as their models hand them to the view:
// a model answers each role of a cell from one of these.
struct OperacionesCeldaTexto
{
    QString texto;
    // The whole text, for texts cut in their box.
    std::optional<QString> tooltip;
    int ancho = 0;
    QFont fuente;
    QColor color;

    // The size hint is the box's width.
    QVariant dato(int role) const;
};

// The table's header: start-aligned titles, none where `titulos` has none.
QVariant operacionesEncabezadoTabla(const QStringList &titulos, int section, Qt::Orientation orientation, int role);

// The text trimmed ("—" when blank), on one line in the body-medium style,
// start-aligned, in a box `ancho` wide; 37 characters or more carry a tooltip.
OperacionesCeldaTexto operacionesCeldaTabla(const QWidget *context, const QString &texto, int ancho,
                                            std::optional<int> fontWeight = std::nullopt);

// The 54 px leading chevron: tertiary when it acts, dim and inert otherwise.
struct OperacionesCeldaLeading
{
    static constexpr int ancho = 54;
    bool activa = false;
    QString tooltip;
    QColor color;
    QIcon icono;

    QVariant dato(int role) const;
};

OperacionesCeldaLeading operacionesTablaCeldaLeading(const QWidget *context, bool activa,
                                                     const QString &tooltip = QStringLiteral("Ver detalle"));

// Each column's box plus its share of the 24 px gaps and 20 px margins, so a
// view's column widths add up to the laid-out table.
QList<int> operacionesAnchosColumnas(const QList<int> &cajas);

// The table without dividers, at least `minWidth` wide (its last column takes
// what is missing), in the module's wide-table frame; it scrolls sideways
// when the frame is narrower.
ModuleWideDataTableShell *operacionesDataTableShell(QWidget *parent, QTableView *table, int minWidth);

// The voids communications table: 926 px of boxes, two margins of 20 and seven gaps of 24.
constexpr int operacionesDataTableMinWidth()
{
    return 1134;
}
