#pragma once

#include "features/modules/impuestos/domain/igv_resumen.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace igv_ui {
class Etiqueta;
class TarjetaTocable;
}
class KorvanSurface;

// A rounded bar: an amber track, filled in green from the left to `fraccion`
// (limited to 0…1).
class IgvCoberturaBar : public QWidget
{
    Q_OBJECT
public:
    explicit IgvCoberturaBar(QWidget *parent = nullptr);
    void setFraccion(double fraccion);
    double fraccion() const { return m_fraccion; }
    QSize sizeHint() const override { return {120, 10}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraccion = 0;
};

// The same small line for every month: only its colour follows the status.
class IgvSparkline : public QWidget
{
    Q_OBJECT
public:
    explicit IgvSparkline(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    // The fixed points at `size`, y measured downwards.
    static QList<QPointF> puntos(const QSizeF &size);
    QSize sizeHint() const override { return {64, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The top of the page: the status badge, the net IGV without its sign, the
// trend mark and how much of the debit the credit and detraction cover.
class ExecutiveHeroCard : public QWidget
{
    Q_OBJECT
public:
    explicit ExecutiveHeroCard(QWidget *parent = nullptr);
    void setResumen(const IgvResumen &resumen);

    QLabel *badge() const;
    QLabel *neto() const;
    QLabel *cobertura() const;
    IgvCoberturaBar *barra() const { return m_barra; }
    QColor acento() const { return m_acento; }

private:
    QColor m_acento;
    KorvanSurface *m_marco = nullptr;
    igv_ui::Etiqueta *m_badge = nullptr;
    KorvanSurface *m_pildora = nullptr;
    igv_ui::Etiqueta *m_neto = nullptr;
    igv_ui::Etiqueta *m_porcentaje = nullptr;
    QWidget *m_regla = nullptr;
    QWidget *m_reglaVertical = nullptr;
    IgvSparkline *m_sparkline = nullptr;
    IgvCoberturaBar *m_barra = nullptr;
};

// How the pending list was read, for what the cards say of it.
struct IgvPendientesEstado
{
    int cargados = 0;
    // The list failed: its text stands where the services would.
    std::optional<QString> error;
    // The list came back full: only its first rows were read.
    bool enLimite = false;
};

// "Insights del Periodo": invoiced against still to invoice, and the
// services counted; both open the projection on a tap.
class FiscalHealthCards : public QWidget
{
    Q_OBJECT
public:
    explicit FiscalHealthCards(QWidget *parent = nullptr);
    void setDatos(const IgvResumen &resumen, const IgvPendientesEstado &pendientes);

    QLabel *participacion() const;
    QLabel *porFacturarMonto() const;
    // "1" and " / 3", or "Ninguno" alone.
    QLabel *conteo() const;
    QLabel *conteoTotal() const;
    // "primeros 200", or why the list could not be read.
    QLabel *conteoNota() const;
    IgvCoberturaBar *barra() const { return m_barra; }
    igv_ui::TarjetaTocable *tarjetaFacturado() const { return m_facturado; }
    igv_ui::TarjetaTocable *tarjetaConteo() const { return m_conteoCard; }

    QSize minimumSizeHint() const override;
    // Narrower than this, the two cards stand one above the other.
    static constexpr int kApiladasBajo = 480;

signals:
    void abrirProyeccion();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class QBoxLayout *m_fila = nullptr;
    igv_ui::TarjetaTocable *m_facturado = nullptr;
    igv_ui::TarjetaTocable *m_conteoCard = nullptr;
    igv_ui::Etiqueta *m_ventas = nullptr;
    igv_ui::Etiqueta *m_porcentaje = nullptr;
    igv_ui::Etiqueta *m_porFacturar = nullptr;
    IgvCoberturaBar *m_barra = nullptr;
    igv_ui::Etiqueta *m_conteo = nullptr;
    igv_ui::Etiqueta *m_total = nullptr;
    igv_ui::Etiqueta *m_nota = nullptr;
};
