#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class FinancialKpiDonutFilterCard;
class FinancialKpiMetricContent;
class FinancialKpiRowWithClearOverlay;
class QMenu;

// The KPI strip of the expenses screen: plain metric cards, a double gap,
// then the donut filter cards, in one sideways-scrolling row with the
// clear-filters button over it while filters are active. The eventual and
// the recurring strip keep their own scroll positions. The same cards at the
// same sizes take new figures in place; a row under an open menu waits for
// the menu to close.
class GastosKpiStrip : public QWidget
{
    Q_OBJECT
public:
    enum Kind { eventual = 0, recurrente = 1 };

    struct Metrica
    {
        QString icon;
        QColor color;
        QString title;
        QString value;
    };
    struct Donut
    {
        facets::FacetCard card;
        std::function<void(const QVariant &value)> onSelected;
    };

    explicit GastosKpiStrip(std::function<void()> onLimpiarFiltros, QWidget *parent = nullptr);

    void mostrar(Kind kind, QList<Metrica> metricas, QList<Donut> donuts, bool filtrosActivos);

    Kind kind() const { return m_kind; }
    FinancialKpiCardSizes metrics() const { return m_metrics; }
    FinancialKpiRowWithClearOverlay *overlay() const { return m_overlay; }
    const QList<FinancialKpiMetricContent *> &metricas() const { return m_metricaViews; }
    const QList<FinancialKpiDonutFilterCard *> &donuts() const { return m_donutViews; }
    // The card titled `title`, or null.
    FinancialKpiDonutFilterCard *donut(const QString &title) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void aplicar();
    void rehacer();
    void seguirMenu(QMenu *menu);
    QString estructura() const;

    std::function<void()> m_onLimpiar;
    Kind m_kind = eventual;
    QList<Metrica> m_metricas;
    QList<Donut> m_donuts;
    bool m_activos = false;

    FinancialKpiCardSizes m_metrics;
    QString m_estructura;
    int m_scroll[2] = {0, 0};
    FinancialKpiRowWithClearOverlay *m_overlay = nullptr;
    QList<FinancialKpiMetricContent *> m_metricaViews;
    QList<FinancialKpiDonutFilterCard *> m_donutViews;
    QPointer<QMenu> m_menu;
    bool m_pendiente = false;
};
