#pragma once

#include "theme/material_icon_cache.h"

#include "features/general/record_list_model.h"
#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

// The services of the Recurrente page, for the table and the cards alike:
// rows are kept by `id_servicio`, so a reload touches only the rows that
// came, went or changed.
class GastosRecurrentesListModel : public RecordSnapshotListModel<Servicio>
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
        Total,
        Recurrente,
        Utilidad,
        Estado,
        Detraccion,
        TableColumns,
        Card = TableColumns
    };

    // `context` gives the theme the marks are drawn in.
    explicit GastosRecurrentesListModel(QWidget *context, QObject *parent = nullptr);

    void setServicios(QList<Servicio> servicios) { setRecords(std::move(servicios)); }
    // The unit names follow the loaded units: every row repaints.
    void setEjecutoras(const QList<::Ejecutora> &ejecutoras);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }
    QString cellTooltip(int row, int column) const { return cellData(recordAt(row), column, Qt::ToolTipRole).toString(); }

protected:
    QVariant cellData(const Servicio &s, int column, int role) const override;

private:
    QVariant cardData(const Servicio &s, int role) const;
    QColor estadoColor(const Servicio &s) const;
    QIcon markIcon(const QString &name, const QColor &color) const;

    QPointer<QWidget> m_context;
    gastos_recurrentes_vista::EjecutorasPorId m_ejecutoras;
    MaterialIconCache m_icons;
};
