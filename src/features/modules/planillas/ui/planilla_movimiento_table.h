#pragma once

#include "features/general/record_list_model.h"
#include "features/modules/planillas/models/planillas_modelos.h"

#include "theme/korvan_theme_data.h"

#include <QFrame>
#include <QPixmap>
#include <QStyledItemDelegate>

class QTableView;

// The month's lines, one row each, keyed by worker.
class PlanillaMovimientoModelo : public RecordSnapshotListModel<MovimientoPlanilla>
{
public:
    enum Columna { accion, trabajador, modalidad, doc, base, adicionales, ingresos, descuentos, aporte, neto,
                   aporteEmpleador, costo, columnas };
    // The family ("plame", "rh", "locacion") of a row.
    static constexpr int familiaRole = Qt::UserRole + 60;
    // An amount column that is not the row's family: "—".
    static constexpr int guionRole = Qt::UserRole + 61;
    // The support-document chip: 0 none, 1 "Falta", 2 "Listo".
    static constexpr int sustentoRole = Qt::UserRole + 62;

    explicit PlanillaMovimientoModelo(QObject *parent = nullptr);
    void setCorto(bool corto);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const MovimientoPlanilla &m, int column, int role) const override;

private:
    bool m_corto = false;
};

// Paints the family fill and bar, the chips, the amounts and "Editar".
class PlanillaMovimientoDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The colours and icons of a theme, read once per theme change rather than per cell.
    void setTema(const KorvanThemeData &tema, const QColor &iconoMarca, qreal dpr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void editar(int row);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    bool m_dark = false;
    QColor m_borde;
    QColor m_texto;
    QColor m_tenue;
    QPixmap m_editar;
    QPixmap m_falta;
    QPixmap m_listo;
};

// The table in its rounded frame: at least 1,560 px wide (sideways inside
// the frame), as high as its rows up to a limit, past which it scrolls
// inside the frame so every row stays reachable.
class PlanillaMovimientoTable : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kAnchoMinimo = 1560;
    static constexpr int kAltoFila = 52;
    static constexpr int kAltoCabecera = 56;
    static constexpr int kAltoMaximo = 720;

    explicit PlanillaMovimientoTable(QWidget *parent = nullptr);

    // The lines as given (the table sorts its own copy) and the closed flag.
    void setLineas(const QList<MovimientoPlanilla> &lineas, bool cerrado);
    PlanillaMovimientoModelo *modelo() const { return m_modelo; }
    QTableView *vista() const { return m_tabla; }
    // Where the table's own height stops and it scrolls inside: rows × 52 + 56, 200 to the limit.
    static int altoPara(int filas);

signals:
    void abrir(const MovimientoPlanilla &linea);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ajustarColumnas();

    PlanillaMovimientoModelo *m_modelo = nullptr;
    PlanillaMovimientoDelegate *m_delegate = nullptr;
    QTableView *m_tabla = nullptr;
    bool m_cerrado = false;
};
