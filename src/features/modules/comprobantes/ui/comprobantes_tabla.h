#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_fila_estado.h"

#include <QColor>
#include <QStyledItemDelegate>

class ComprobantesFilasModel;
class QFontMetrics;
class QPainter;
class QTableView;
class QRectF;
class QFont;
struct KorvanThemeData;

// The two colours of nested rows: their background and their accent bar.
struct ComprobantesTablaPaleta
{
    QColor fondoFilaHijo;
    QColor acento;
    static ComprobantesTablaPaleta de(const KorvanThemeData &t);
};

// Paints every cell of the vouchers table: the leading tick, consultation
// chevron or group chevron, the expediente behind its accent bar in nested
// rows with the count pill on headers, texts of one or two lines (amounts to
// the right), the attachment mark and the state with its icon.
class ComprobantesTablaDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kAltoFila = 52;
    static constexpr int kAnchoLider = 54;
    explicit ComprobantesTablaDelegate(QTableView *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The attachment button's square inside its cell.
    static QRect botonAdjunto(const QRect &celda);

private:
    QTableView *m_view;
};

// The table's columns for the model's state tab and grouping: the hidden
// ones of other tabs, the fixed leading and expediente widths.
void aplicarColumnasTabla(QTableView *tabla, const ComprobantesFilasModel &filas, int estadoKpi);
// The table's look and behaviour, once.
void configurarTablaComprobantes(QTableView *tabla, ComprobantesFilasModel *filas);

// Painting bits the table and the cards share.
namespace comprobantes_pintura {
// `texto` cut into at most `lineas` lines of `ancho`, the last one elided.
QStringList lineas(const QFontMetrics &fm, const QString &texto, int ancho, int lineas);
// The count pill right after a title; returns its width.
int pintarPill(QPainter *p, const QRectF &donde, const KorvanThemeData &t, int conteo, const QFont &fuente);
// The state of a row: its icon in its tone, then its label.
void pintarEstado(QPainter *p, const QRect &r, const KorvanThemeData &t,
                  const comprobantes_fila_estado::Presentacion &estado, const QFont &fuente);
QColor tono(const KorvanThemeData &t, comprobantes_fila_estado::Tono tono);
} // namespace comprobantes_pintura
