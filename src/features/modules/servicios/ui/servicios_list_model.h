#pragma once

#include "features/modules/servicios/domain/servicios_kpi.h"
#include "features/modules/servicios/models/servicio.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class QWidget;

// The services the screen lists, for the 15-column table and, in its last
// column, for the painted cards (the roles of ModuleDataMasterListDelegate).
// Thousands of rows stay cheap: cells are formatted when a view asks.
class ServiciosListModel : public QAbstractTableModel
{
    Q_OBJECT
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

    // The same services in the same order only refresh their cells, so the
    // views keep their scroll position and current row.
    void setServicios(QList<Servicio> servicios);
    void setNombresEjecutora(servicios_kpi::NombresEjecutora nombres);
    const QList<Servicio> &servicios() const { return m_servicios; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A status cell's text and tooltip, as the table shows them.
    QString cellText(int row, int column) const;
    QString cellTooltip(int row, int column) const;

private:
    QVariant cardData(const Servicio &s, int role) const;
    QIcon markIcon(const QString &name, const QColor &color) const;
    void cellsChanged();

    QPointer<QWidget> m_context;
    QList<Servicio> m_servicios;
    servicios_kpi::NombresEjecutora m_nombres;
    mutable QHash<QString, QIcon> m_icons;
};

// Table cells drawn straight with the painter: the style sheet's item
// drawing costs more than a frame for a screenful of fifteen columns.
class ServiciosTableCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
