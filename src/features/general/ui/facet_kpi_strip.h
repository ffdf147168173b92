#pragma once

#include "features/general/facet_engine.h"
#include "widgets/financial_kpi_theme.h"

#include <QColor>
#include <QHash>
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

// The KPI strip of a list screen: metric cards, a double gap, then the
// facets' donut filter cards, in one sideways-scrolling row with the
// clear-filters button over it while filters are active. Each slot (a tab
// or kind of listing the screen shows) keeps its own scroll position. The
// same cards at the same sizes take new figures in place; a row under an
// open menu waits for the menu to close.
class FacetKpiStrip : public QWidget
{
    Q_OBJECT
public:
    struct Metrica
    {
        QString icon;
        QColor color;
        QString title;
        QString value;
        bool destacado = false;
        // A line under the value (a cut list's "primeros N"); none when empty.
        QString detalle;
    };
    struct Donut
    {
        facets::FacetCard card;
        std::function<void(const QVariant &value)> onSelected;
        // Without rows the card shows its leader ("—", 0 %) and an empty
        // ring rather than "Sin datos".
        bool vacioComoLider = false;
    };

    // `nombre` names the strip ("<nombre>Strip") and its donuts ("<nombre>_<key>").
    FacetKpiStrip(const QString &nombre, std::function<void()> onLimpiarFiltros, QWidget *parent = nullptr);

    void mostrar(int slot, QList<Metrica> metricas, QList<Donut> donuts, bool filtrosActivos);

    int slot() const { return m_slot; }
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
    void guardarScroll();
    QString estructura() const;

    QString m_nombre;
    std::function<void()> m_onLimpiar;
    int m_slot = 0;
    QList<Metrica> m_metricas;
    QList<Donut> m_donuts;
    bool m_activos = false;

    FinancialKpiCardSizes m_metrics;
    QString m_estructura;
    QHash<int, int> m_scroll;
    FinancialKpiRowWithClearOverlay *m_overlay = nullptr;
    QList<FinancialKpiMetricContent *> m_metricaViews;
    QList<FinancialKpiDonutFilterCard *> m_donutViews;
    QPointer<QMenu> m_menu;
    bool m_pendiente = false;
};
