#pragma once

#include "features/modules/contabilidad/domain/renta_figuras.h"
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "theme/korvan_text_style.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

// The small pieces the income-tax screen and its steps share.
namespace renta_ui {

// A plain-text label whose style is computed again on every theme change.
QLabel *texto(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> estilo,
              const QString &valor = {});
// One plain-text line cut with an ellipsis at whatever width it is given;
// the whole text is its tooltip.
QLabel *recortada(QWidget *parent, const QString &objectName, std::function<KorvanTextStyle(const QWidget *)> estilo,
                  const QString &completo);
// The theme's body style at `size` and `weight`, in `color` (none: on-surface).
KorvanTextStyle estilo(const QWidget *context, double size, int weight, std::optional<QColor> color = std::nullopt);
QColor apagado(const QWidget *context);
// "S/ 1,234.50".
QString monto(Decimal amount);
// A fixed colour (0xAARRGGBB) at `alfa` of its opacity.
QColor color(quint32 argb, double alfa = 1);
// `estilo` in a family whose digits all have one width, so right-aligned
// amounts line up in columns.
KorvanTextStyle cifras(const QWidget *context, double size, int weight, std::optional<QColor> color = std::nullopt);
// Runs `accion` on a left click released inside `w`, or on Space or Enter
// while it has the focus; `w` takes the focus by tab and shows a hand.
void alPulsar(QWidget *w, std::function<void()> accion);
// Eases `w` from `antes` to the height its layout now asks, over 220 ms.
void animarAltura(QWidget *w, int antes);

// A horizontal bar of parts sharing its width by their units, over a track,
// with rounded ends; a part may carry a small centred text.
class RentaBarra : public QWidget
{
public:
    struct Parte
    {
        int unidades = 0;
        QColor color;
        QString texto;
    };
    RentaBarra(int alto, double radio, QWidget *parent = nullptr);
    void setPartes(QList<Parte> partes);
    // One fill of `fraccion` (0…1) in `color` over the track.
    void setProgreso(double fraccion, QColor color);
    void setPista(std::function<QColor(const QWidget *)> pista);
    const QList<Parte> &partes() const { return m_partes; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Parte> m_partes;
    std::function<QColor(const QWidget *)> m_pista;
    double m_radio;
};

// A Material icon whose name can change (a chevron that turns).
class RentaIcono : public QWidget
{
public:
    using ColorOf = std::function<QColor(const QWidget *)>;
    RentaIcono(const QString &icono, int size, ColorOf color, QWidget *parent = nullptr);
    void setIcono(const QString &icono);
    QString icono() const { return m_icono; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icono;
    ColorOf m_color;
};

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

// A card whose header flips one open flag. The body is built only while it
// is open, by the function given, and the flip rebuilds this card alone; an
// animated card eases its height over 220 ms.
class RentaDesplegable : public renta_ui::RentaCaja
{
    Q_OBJECT
public:
    RentaDesplegable(ColorOf fondo, ColorOf borde, double radio, QWidget *parent = nullptr);

    // The header's row: the owner fills it; the chevron is added last.
    QHBoxLayout *filaCabecera() const { return m_fila; }
    QWidget *cabecera() const { return m_cabecera; }
    QVBoxLayout *columnaCabecera() const { return m_columnaCabecera; }
    // Without a body nothing opens: no chevron and taps are ignored. The
    // chevron goes at the end of `dondeChevron` (none: the header's row).
    void setCuerpo(std::function<void(QWidget *cuerpo, QVBoxLayout *col)> construir, QBoxLayout *dondeChevron = nullptr,
                   int tamanoChevron = 22);
    void setAnimado(bool animado) { m_animado = animado; }
    void setMargenes(const QMargins &m);
    bool expandible() const { return static_cast<bool>(m_construir); }
    bool abierto() const { return m_abierto; }
    QWidget *cuerpo() const { return m_cuerpo; }
    renta_ui::RentaIcono *chevron() const { return m_chevron; }
    // The tap on the header.
    void alternar();

signals:
    void alternado(bool abierto);

private:
    QVBoxLayout *m_raiz;
    QWidget *m_cabecera;
    QVBoxLayout *m_columnaCabecera;
    QHBoxLayout *m_fila;
    renta_ui::RentaIcono *m_chevron = nullptr;
    QWidget *m_cuerpo = nullptr;
    std::function<void(QWidget *, QVBoxLayout *)> m_construir;
    bool m_abierto = false;
    bool m_animado = false;
};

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
