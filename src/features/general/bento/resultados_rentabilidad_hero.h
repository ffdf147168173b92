#pragma once

#include "core/formatting/decimal.h"

#include <QWidget>

class HeroMetricCard;

// The profitability hero: the period's net profit with its margin pill, then
// the operating, gross and net profit as metric cards with their share of the
// freight. Green from 0, amber below; compact below 720 px of window.
class ResultadosRentabilidadHero : public QWidget
{
    Q_OBJECT
public:
    ResultadosRentabilidadHero(Decimal utilidadNeta, Decimal utilidadOperativa, Decimal utilidadBruta, Decimal flete,
                               double margen, QWidget *parent = nullptr);

    // "12.5% del flete": value over freight within ±999, 0 without freight.
    static QString porcentajeDelFlete(Decimal valor, Decimal flete);
    // "Margen 12.5%", not clamped.
    static QString margenTexto(double margen);

    QColor colorSigno() const;
    QString montoTexto() const;
    QList<HeroMetricCard *> tarjetas() const { return m_tarjetas; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool compacto() const;
    int altoCabecera() const;
    void colocar();

    Decimal m_utilidadNeta;
    Decimal m_flete;
    double m_margen;
    QList<HeroMetricCard *> m_tarjetas;
    QList<std::tuple<QString, Decimal, QRgb, QString>> m_metricas;
    bool m_tarjetasCompactas = false;
};
