#pragma once

#include <QColor>
#include <QRectF>

class QEvent;
class QFont;
class QPainter;
class QPointF;
class QTableView;
class QWidget;

// The look of the treasury screens' wide tables (payables, collections):
// rows tinted on-surface at 6 % while the pointer is over them and no colour
// otherwise, no row dividers, and tick boxes in the tertiary colour.
class TesoreriaTablaTheme
{
public:
    TesoreriaTablaTheme() = delete;

    static constexpr double divisorFilas = 0;

    // The tint of a hovered (or pressed, where a table says so) row.
    static QColor filaActiva(const QWidget *context);
    // `fondo` with the active tint laid over it.
    static QColor sobreFondo(const QWidget *context, const QColor &fondo);

    struct CasillaColores
    {
        QColor relleno;
        QColor borde;
        QColor marca;
    };
    static CasillaColores casilla(const QWidget *context, bool marcada, bool habilitada);
    // An 18 × 18 tick box centred in `rect`.
    static void pintarCasilla(QPainter *painter, const QRectF &rect, const QWidget *context, bool marcada,
                              bool habilitada = true);

    // The colours of a child row under a group: its fill and the bar before its first cell.
    struct JerarquiaColores
    {
        QColor fondo;
        QColor acento;
    };
    static JerarquiaColores jerarquiaHijo(const QWidget *context);

    // The count pill of a group row (11 px bold from `cuerpo`), its left edge
    // at `izquierdaCentro`; returns its width.
    static QFont fuenteContador(const QFont &cuerpo);
    static double pintarContador(QPainter *painter, const QFont &fuente, const QColor &primary,
                                 const QPointF &izquierdaCentro, int n);

    // The row under the pointer, from an event of `table`'s viewport: moves and
    // presses set it, leaving clears it (-1). True when `fila` changed.
    static bool seguirFilaActiva(const QTableView *table, const QEvent *event, int &fila);
};
