#pragma once

#include "theme/material_icon_cache.h"

#include "features/general/record_list_model.h"
#include "features/modules/servicios/domain/servicios_kpi.h"
#include "features/modules/servicios/models/servicio.h"

#include <QCache>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class QWidget;

// The services the screen lists, for the 15-column table and, in its last
// column, for the painted cards (the roles of ModuleDataMasterListDelegate).
// Thousands of rows stay cheap: cells are formatted when a view asks, and a
// new list is synced by id, so only the rows that came, went or changed are
// touched.
class ServiciosListModel : public RecordSnapshotListModel<Servicio>
{
public:
    enum Column {
        Abrir,
        Expediente,
        Fecha,
        Cliente,
        Ejecutora,
        Ruta,
        MontoFlete,
        Tarifa,
        Cantidad,
        Total,
        Operacion,
        Remitente,
        Transportista,
        Ticket,
        Gastos,
        TableColumns,
        // Not shown by the table: the card view's column.
        Card = TableColumns,
    };

    // `context` gives the theme the marks are drawn in.
    explicit ServiciosListModel(QWidget *context, QObject *parent = nullptr);

    // The views keep their scroll position, current row and selection.
    void setServicios(QList<Servicio> servicios) { setRecords(std::move(servicios)); }
    // Repaints every row when the names differ from the ones held.
    void setNombresEjecutora(servicios_kpi::NombresEjecutora nombres);
    const QList<Servicio> &servicios() const { return records(); }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A status cell's text and tooltip, as the table shows them.
    QString cellText(int row, int column) const { return cellTextOf(recordAt(row), column); }
    QString cellTooltip(int row, int column) const { return cellTooltipOf(recordAt(row), column); }

protected:
    QVariant cellData(const Servicio &s, int column, int role) const override;

private:
    QString cellTextOf(const Servicio &s, int column) const;
    QString cellTooltipOf(const Servicio &s, int column) const;
    QVariant cardData(const Servicio &s, int role) const;
    QIcon markIcon(const QString &name, const QColor &color) const;

    QPointer<QWidget> m_context;
    servicios_kpi::NombresEjecutora m_nombres;
    MaterialIconCache m_icons;
};

// Table cells drawn straight with the painter: the style sheet's item
// drawing costs more than a frame for a screenful of fifteen columns. Each
// cell's text is elided and shaped once and kept by record id and column
// while its text, its width and the font hold; a repaint of an unchanged row
// only draws the kept glyphs.
class ServiciosTableCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // A widget parent (the table) clears the kept texts when its theme turns.
    explicit ServiciosTableCellDelegate(QObject *parent = nullptr);
    ~ServiciosTableCellDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Line;
    // A screenful of fifteen columns many times over; the least recently drawn go first.
    static constexpr int kMaxLines = 4096;

    void clearLines() const;
    void keepUpWith(const QAbstractItemModel *model) const;

    mutable QCache<QPair<qint64, int>, Line> m_lines;
    mutable QFont m_font;
    mutable double m_dpr = 0;
    mutable QPointer<const QAbstractItemModel> m_model;
};
