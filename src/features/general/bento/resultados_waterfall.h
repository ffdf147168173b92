#pragma once

#include "core/formatting/decimal.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class FinancialKpiRow;

// One step of a waterfall: its amount (deductions positive) and share of the freight.
struct ResultadosWaterfallNode
{
    QString label;
    Decimal monto;
    double porcentajeFlete = 0;
    QColor color;
    bool esDeduccion = false;
    bool esFinal = false;

    bool operator==(const ResultadosWaterfallNode &) const = default;
};

// "12.5% del flete".
QString resultadosWaterfallPorcentajeTexto(double porcentaje);

// One chip: label, amount and share; a regular chip is one of a row, a
// compact one a 108 px square of the sideways strip.
class ResultadosWaterfallNodeChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLado = 108;

    ResultadosWaterfallNodeChip(ResultadosWaterfallNode node, bool compact, QWidget *parent = nullptr);

    const ResultadosWaterfallNode &node() const { return m_node; }
    bool compact() const { return m_compact; }
    QString montoTexto() const;
    QString porcentajeTexto() const { return resultadosWaterfallPorcentajeTexto(m_node.porcentajeFlete); }
    // The height the chip's texts need at a width.
    int altoPara(int ancho) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ResultadosWaterfallNode m_node;
    bool m_compact;
};

// The nodes from 480 px of its own width as one row of equal chips joined by
// arrows; narrower, a strip of squares dragged sideways (the KPI strip's row).
class ResultadosWaterfallFlow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFilaDesde = 480;

    explicit ResultadosWaterfallFlow(QList<ResultadosWaterfallNode> nodes, QWidget *parent = nullptr);

    const QList<ResultadosWaterfallNode> &nodes() const { return m_nodes; }
    bool enFila() const { return m_enFila; }
    QList<ResultadosWaterfallNodeChip *> chips() const { return m_chips; }
    FinancialKpiRow *tira() const { return m_tira; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void disponer(int width);

    QList<ResultadosWaterfallNode> m_nodes;
    QList<ResultadosWaterfallNodeChip *> m_chips;
    QList<QWidget *> m_flechas;
    FinancialKpiRow *m_tira = nullptr;
    bool m_enFila = true;
    bool m_dispuesto = false;
};

// The waterfall card: icon badge, title, the headline at the end, the flow
// below, on a frame bordered in the accent.
class ResultadosBentoWaterfallCard : public QWidget
{
    Q_OBJECT
public:
    ResultadosBentoWaterfallCard(const QString &title, const QString &headlineLabel, const QString &headlineValue,
                                 const QColor &color, QList<ResultadosWaterfallNode> nodes, const QString &icon,
                                 QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString headlineValue() const { return m_headlineValue; }
    QColor color() const { return m_color; }
    ResultadosWaterfallFlow *flow() const { return m_flow; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_headlineValue;
    QColor m_color;
    ResultadosWaterfallFlow *m_flow;
};
