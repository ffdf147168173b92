#pragma once

#include "features/modules/contabilidad/domain/renta_figuras.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "theme/korvan_text_style.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

// The small pieces the income-tax screen and its steps share.
namespace renta_ui {

// A plain-text label whose style is computed again on every theme change.
QLabel *texto(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> estilo,
              const QString &valor = {});
// The theme's body style at `size` and `weight`, in `color` (none: on-surface).
KorvanTextStyle estilo(const QWidget *context, double size, int weight, std::optional<QColor> color = std::nullopt);
QColor apagado(const QWidget *context);
// "S/ 1,234.50".
QString monto(Decimal amount);

// A rounded box painted in the colours its functions give at each paint.
class RentaCaja : public QWidget
{
public:
    using ColorOf = std::function<QColor(const QWidget *)>;
    RentaCaja(ColorOf fondo, ColorOf borde, double radio, QWidget *parent = nullptr);
    void setBorde(ColorOf borde, double grosor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorOf m_fondo;
    ColorOf m_borde;
    double m_radio;
    double m_grosor = 1;
};

} // namespace renta_ui

// A section heading: the title in small extra-bold capitals, an optional
// green badge, the subtitle under it.
class RentaSectionLabel : public QWidget
{
    Q_OBJECT
public:
    explicit RentaSectionLabel(QWidget *parent = nullptr);
    void set(const QString &titulo, const QString &subtitulo, const std::optional<QString> &badge = std::nullopt);
    QString titulo() const;
    QString subtitulo() const;
    std::optional<QString> badge() const;

private:
    QLabel *m_titulo;
    QLabel *m_badge;
    QLabel *m_subtitulo;
};

// The label of a form-710 box (or of a group of boxes) at its level.
class RentaCasillaLabel : public QLabel
{
    Q_OBJECT
public:
    RentaCasillaLabel(const QStringList &casillas, renta::RentaCasillaNivel nivel, QWidget *parent = nullptr);
};

// One expense item's tile: badge, title, subtitle, date, the inferred mark
// and the amount. It does not react to taps.
class RentaDetalleTile : public QWidget
{
    Q_OBJECT
public:
    RentaDetalleTile(const renta::RentaDetalleTileDatos &datos, std::function<QString(Decimal)> formatMonto,
                     QWidget *parent = nullptr);
    QString montoTexto() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_monto;
};

// The selected month's hero card: tax and payment on account first, the
// amount paid at closing, then income, cost of sales and labour cost.
class RentaMesHeroCard : public QWidget
{
    Q_OBJECT
public:
    explicit RentaMesHeroCard(QWidget *parent = nullptr);
    void setDatos(const renta::RentaHeroDatos &datos);
    QColor acento() const;
    bool sinDatos() const { return m_datos.sinDatos; }
    QWidget *franjaPagado() const { return m_pagado; }
    QWidget *metricaGastos() const { return m_gastos; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    renta::RentaHeroDatos m_datos;
    QLabel *m_sinDatos;
    QWidget *m_cuerpo;
    QLabel *m_impuesto;
    QLabel *m_pagoCuenta;
    QWidget *m_pagado;
    QLabel *m_pagadoMonto;
    QLabel *m_ingresos;
    QLabel *m_costo;
    QWidget *m_gastos;
    QWidget *m_gastosDivisor;
    QLabel *m_gastosMonto;
    QWidget *m_divisor;
};

// The "A revisar" block of the service's warnings.
class RentaValidacionesBlock : public QWidget
{
    Q_OBJECT
public:
    explicit RentaValidacionesBlock(QWidget *parent = nullptr);
    void setResumenes(const QList<renta::ValidacionResumen> &resumenes);
    int cuantas() const { return m_cuantas; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_contador;
    QVBoxLayout *m_filas;
    int m_cuantas = 0;
};
