#pragma once

#include "theme/material_icon_cache.h"

#include "features/general/record_list_model.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "features/modules/gastos/models/gasto_eventual.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <memory>

// The eventual expenses shown, for the table and the cards alike: rows are
// kept by `id_gasto`, so a reload touches only rows that came, went or changed.
class GastosEventualesListModel : public RecordSnapshotListModel<GastoEventual>
{
public:
    enum Column { Abrir, Fecha, Ejecutora, Responsable, Generica, Especifica, Monto, Gastos, TableColumns, Card = TableColumns };

    // `context` gives the theme the marks are drawn in.
    GastosEventualesListModel(GastosAmbitoModulo ambito, QWidget *context, QObject *parent = nullptr);

    void setGastos(QList<GastoEventual> gastos) { setRecords(std::move(gastos)); }
    // The concept texts, frequency and tooltips follow the catalogue: every row repaints.
    void setCatalogo(const QList<Economico> &catalogo);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const GastoEventual &g, int column, int role) const override;

private:
    QVariant cardData(const GastoEventual &g, int role) const;
    const Economico *concepto(const GastoEventual &g) const;
    QColor estadoColor(const GastoEventual &g) const;
    QIcon markIcon(const QString &name, const QColor &color) const;

    GastosAmbitoModulo m_ambito;
    QPointer<QWidget> m_context;
    QList<Economico> m_catalogo;
    std::unique_ptr<EconomicosPorId> m_porId;
    MaterialIconCache m_icons;
};
