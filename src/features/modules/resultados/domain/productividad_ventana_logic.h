#pragma once

#include "features/modules/resultados/models/productividad_ventana.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A worked window of a service: its bar runs over the work dates.
struct ProductividadGanttFilaServicio
{
    // Points into the list given to expandFilasGantt, which must outlive the rows.
    const ProductividadSecuenciaItem *item = nullptr;
};

// A stoppage before a service's work, on calendar days.
struct ProductividadGanttFilaParalizacion
{
    QDateTime inicioGantt;
    QDateTime finGantt;
    std::optional<qint64> idEjecutora;
    QString servicioLabel;
};

// One row of the comparative timeline, of either kind.
class ProductividadGanttFila
{
public:
    static ProductividadGanttFila servicio(const ProductividadSecuenciaItem &item);
    static ProductividadGanttFila paralizacion(ProductividadGanttFilaParalizacion p);

    bool esParalizacion() const { return !m_item; }
    const ProductividadSecuenciaItem *item() const { return m_item; }
    const QString &servicioLabel() const { return m_servicioLabel; }

    const QDateTime &inicioGantt() const { return m_inicio; }
    const QDateTime &finGantt() const { return m_fin; }
    std::optional<qint64> idEjecutora() const { return m_idEjecutora; }
    const QString &rowLabel() const { return m_rowLabel; }
    // inicioGantt() as milliseconds since the epoch, the row order's first key.
    qint64 inicioMs() const { return m_inicioMs; }

private:
    friend QList<ProductividadGanttFila> expandFilasGantt(const QList<ProductividadSecuenciaItem> &items);
    static ProductividadGanttFila servicio(const ProductividadSecuenciaItem &item, QString label);

    const ProductividadSecuenciaItem *m_item = nullptr;
    QDateTime m_inicio;
    qint64 m_inicioMs = 0;
    QDateTime m_fin;
    std::optional<qint64> m_idEjecutora;
    QString m_rowLabel;
    QString m_servicioLabel;
};

// A month of the time axis, cut to the axis' ends.
struct MonthBandLabel
{
    QDateTime start;
    QDateTime end;
    QString label;

    bool operator==(const MonthBandLabel &) const = default;
};

// One row per stoppage and per worked window, newest start first, then by
// label in code-unit order; rows equal in both keep their input order.
QList<ProductividadGanttFila> expandFilasGantt(const QList<ProductividadSecuenciaItem> &items);

// The months from `desde` to `hasta`, oldest first; the year is named when
// the two fall in different years.
QList<MonthBandLabel> monthsBand(const QDateTime &desde, const QDateTime &hasta);
