#pragma once

#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QVariantAnimation;

// The calendar date a service's trip ended: ticket, carrier guide, shipper
// guide, else the service date.
std::optional<QDate> fechaFinServicioParaUtilidad(const Servicio &servicio);
// Point dots only on screens from 1200 px.
bool resultadosUtilidadShowSeriesDots(const QWidget *context);

// The chart's figures without widgets: each a pure function of its inputs.
namespace utilidad_chart {

struct Rango
{
    QDate inicio;
    QDate fin;
    QDate acotar(QDate d) const { return d < inicio ? inicio : (d > fin ? fin : d); }
};

struct Bucket
{
    bool inicioMes = false;
    Decimal eventuales;
    Decimal cargas;
    // The operating contribution of each service placed on the day.
    QList<Decimal> contribuciones;
};
using Buckets = QMap<QDate, Bucket>;

struct TooltipDia
{
    QString fecha;
    Decimal operativa;
    Decimal neta;
};

struct Series
{
    QList<QPointF> operativa;
    QList<QPointF> neta;
    // The day label of each point ("5/3") and the positions where one shows.
    QStringList etiquetas;
    QList<int> posicionesEtiqueta;
    QList<TooltipDia> tooltips;
};

struct RangoVertical
{
    double minimo = 0;
    double maximo = 1;
};

std::optional<QDate> dia1DeMes(const QString &mes);
std::optional<QDate> finDeMes(const QString &mes);
// From day 1 of the first month to the end of the last; `hoy` without months.
Rango rangoPeriodo(QStringList meses, QDate hoy);
// The period's eventual and administrative rows with an amount, by date.
QList<std::pair<QDate, Decimal>> eventualesCronologicos(const std::optional<RentabilidadPeriodoSnapshot> &snapshot,
                                                        const QStringList &meses);
// The service's share of the operating profit: its freight when not complete.
Decimal contribucionOperativa(const RentabilidadViajeResult &r);
// One bucket per day with something to show, in one pass over the results:
// month starts, eventual expenses (the unplaced rest on the fallback day),
// services, and the charges (gross less net) spread by contribution, the last
// day taking the rest so the shares add up exactly.
Buckets construirBuckets(const QList<RentabilidadViajeResult> &resultados, const RentabilidadViajeResult &resumen,
                         Decimal utilidadNeta, const std::optional<RentabilidadPeriodoSnapshot> &snapshot,
                         const QStringList &meses, QDate hoy);
// The positions with a bottom label for `n` points.
QList<int> posicionesEtiqueta(int n, const QList<int> &iniciosMes, bool compacto);
Series construirSeries(const Buckets &buckets, const RentabilidadViajeResult &resumen, Decimal utilidadNeta,
                       const Rango &rango, bool compacto);
RangoVertical rangoVertical(const Series &series);
// The left axis' step for a range: 1, 2 or 5 times a power of ten, about four steps.
double intervaloEje(double minimo, double maximo);
// Axis text: "2.5M", "1.5k", "-850", "0".
QString compactMoney(double valor);
// The money text split into (amount, symbol).
std::pair<QString, QString> tooltipMoneyParts(const QWidget *context, Decimal monto);
// The tooltip's three lines, amounts padded to end in one column.
QStringList tooltipLineas(const QWidget *context, const TooltipDia &dia);
// Consolas, Courier New, monospace; the system's fixed font when none is there.
QFont baseTooltipMono(const QWidget *context, bool compacto);
// The monotone cubic through the points (no overshoot between them).
QPainterPath curvaMonotona(const QList<QPointF> &puntos);

} // namespace utilidad_chart

struct ResultadosUtilidadChartDatos
{
    QList<RentabilidadViajeResult> resultados;
    RentabilidadViajeResult resumen;
    // Gross profit less the charges the screen shows (not the aggregate's own field).
    Decimal utilidadNeta;
    std::optional<RentabilidadPeriodoSnapshot> snapshot;
    QStringList meses;
    QString titulo;
    bool mostrarResumen = false;
};

class UtilidadChartArea;

// "Utilidad operativa" and "Utilidad neta" as running totals day by day, in a
// section card. It keeps no screen state: the buckets and series are made
// once per set of data, never on a repaint or a hover.
class ResultadosUtilidadChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAnimacionMs = 720;

    explicit ResultadosUtilidadChart(ResultadosUtilidadChartDatos datos, QWidget *parent = nullptr);
    ~ResultadosUtilidadChart() override;

    void setDatos(ResultadosUtilidadChartDatos datos);
    const ResultadosUtilidadChartDatos &datos() const { return m_datos; }
    const utilidad_chart::Series &series() const { return m_series; }
    const utilidad_chart::RangoVertical &rango() const { return m_rango; }
    UtilidadChartArea *area() const { return m_area; }
    bool compacto() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void recalcular(bool animar = true);

    ResultadosUtilidadChartDatos m_datos;
    bool m_compacto = false;
    utilidad_chart::Series m_series;
    utilidad_chart::RangoVertical m_rango;
    UtilidadChartArea *m_area = nullptr;
    QWidget *m_resumen = nullptr;
    class QVBoxLayout *m_cuerpo = nullptr;
};

// The painted plot: curves, fills, grid, axes, the dashed zero line, the
// touched points and the tooltip box.
class UtilidadChartArea : public QWidget
{
    Q_OBJECT
public:
    explicit UtilidadChartArea(const ResultadosUtilidadChart *chart, QWidget *parent = nullptr);

    // New series: animates from the ones shown (new data), or not (the layout changed).
    void mostrar(const utilidad_chart::Series &series, const utilidad_chart::RangoVertical &rango, bool animar = true);
    // Dots on the points: a screen from 1200 px and at most 18 points.
    bool conPuntos() const;
    // The point index touched at x (nearest within 10 px), or none.
    std::optional<int> indiceEn(double x) const;
    std::optional<int> tocado() const { return m_tocado; }
    void tocar(std::optional<int> indice);
    QRectF areaTrazado() const;
    double xDe(double indice) const;
    double yDe(double valor) const;
    double progreso() const { return m_progreso; }
    QVariantAnimation *animacion() const { return m_animacion; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<QPointF> animados(const QList<QPointF> &nuevos, const QList<QPointF> &viejos) const;

    const ResultadosUtilidadChart *m_chart;
    utilidad_chart::Series m_series;
    utilidad_chart::RangoVertical m_rango;
    QList<QPointF> m_viejosOperativa;
    QList<QPointF> m_viejosNeta;
    utilidad_chart::RangoVertical m_rangoViejo;
    QVariantAnimation *m_animacion;
    double m_progreso = 1;
    std::optional<int> m_tocado;
};
