#pragma once

#include "features/modules/resultados/domain/productividad_timeline_geometria.h"

#include <QHash>
#include <QScrollArea>
#include <QWidget>

#include <memory>

class OneShotTimer;

// The productivity windows of many services side by side on one day axis:
// one row per worked window and per stoppage, newest first, the label column
// at the left. Short periods stretch to the width; long ones keep a minimum
// width per day and scroll sideways (the wheel's horizontal part only, so the
// page keeps the vertical one). A bar's tooltip shows after a short hover.
class ProductividadTimelineComparativo : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEjeAlto = 56;
    static constexpr int kMargen = 12;
    static constexpr std::chrono::milliseconds kEsperaTooltip{450};

    explicit ProductividadTimelineComparativo(QWidget *parent = nullptr);
    ~ProductividadTimelineComparativo() override;

    void setDatos(QList<ProductividadSecuenciaItem> items, QHash<qint64, QString> ejecutoraNombres,
                  const QDateTime &rangoDesde, const QDateTime &rangoHasta);

    const QList<ProductividadGanttFila> &filas() const { return m_filas; }
    const productividad_timeline::Layout &layout() const { return m_layout; }
    const productividad_timeline::Leyenda &leyenda() const { return m_leyenda; }
    double anchoEtiquetas() const { return m_anchoEtiquetas; }
    QScrollArea *scroll() const { return m_scroll; }
    QWidget *lienzo() const { return m_lienzo; }
    // The tooltip on show (empty when none), one line per item.
    const QString &tooltipTexto() const { return m_tooltip; }
    // Where the bar of row `fila` lies, in the canvas' coordinates.
    QRectF barraDe(int fila) const;

    QColor laneColor(std::optional<qint64> idEjecutora) const;
    QString ejecutoraLabel(std::optional<qint64> idEjecutora) const;

    // Hover and leave at a point of the canvas (what its mouse events call).
    void hoverEn(const QPointF &punto);
    void salir();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ProductividadTimelineLienzo;
    friend class ProductividadTimelineLeyenda;

    void recalcular();
    double medirEtiquetas(bool compacto) const;
    void pintarLienzo(QPainter &p) const;

    QList<ProductividadSecuenciaItem> m_items;
    QList<ProductividadGanttFila> m_filas;
    QList<productividad_timeline::FilaDias> m_dias;
    QHash<qint64, QString> m_nombres;
    QDateTime m_desde;
    QDateTime m_hasta;
    productividad_timeline::Layout m_layout;
    productividad_timeline::Leyenda m_leyenda;
    double m_anchoEtiquetas = 92;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_lienzo = nullptr;
    QWidget *m_leyendaWidget = nullptr;
    std::unique_ptr<OneShotTimer> m_espera;
    int m_filaHover = -1;
    QString m_tooltip;
};
