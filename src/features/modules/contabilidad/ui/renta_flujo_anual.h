#pragma once

#include "features/modules/contabilidad/domain/renta_figuras.h"
#include "features/modules/contabilidad/domain/renta_flujo.h"
#include "features/modules/contabilidad/ui/renta_piezas.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

using RentaFormatoMonto = std::function<QString(Decimal)>;

namespace renta_ui {

// The look every step card shares: radius 16, a thin outline, a surface
// shade (a lighter one in the light theme).
QColor fondoPaso(const QWidget *w);
QColor bordePaso(const QWidget *w);
// A thin rule.
QWidget *divisor(QWidget *parent, RentaCaja::ColorOf color);
// An icon on a tinted square of corner `radio` (below 0: a circle).
QWidget *iconoEnCaja(QWidget *parent, const QString &icono, int size, RentaCaja::ColorOf fondo, RentaCaja::ColorOf color,
                     double radio);
// A plain widget named `objectName` with a margin-free column of `espacio`.
QWidget *columna(QWidget *parent, const QString &objectName, int espacio, QVBoxLayout **col);
// A fixed colour for the ColorOf parameters.
RentaCaja::ColorOf fija(quint32 argb, double alfa = 1);

// What a step's header shows.
struct PasoCabecera
{
    QString titulo;
    QString subtitulo;
    QString casilla;
    QString valor;
    RentaCaja::ColorOf valorColor;
    QString icono;
    RentaCaja::ColorOf iconoFondo;
    RentaCaja::ColorOf iconoColor;
};
// Fills the header's row: the icon's circle, the title with the box label
// and subtitle under it, the value. Returns the value's label.
QLabel *llenarCabeceraPaso(QWidget *owner, QHBoxLayout *fila, const PasoCabecera &c);

} // namespace renta_ui

// A fixed step of the flow; it does not react to taps.
class FlujoPaso : public renta_ui::RentaCaja
{
    Q_OBJECT
public:
    struct Datos
    {
        renta_ui::PasoCabecera cabecera;
        std::optional<QString> nota;
        std::optional<QColor> notaColor;
        std::optional<double> progreso;
        std::optional<QColor> progresoColor;
    };
    explicit FlujoPaso(const Datos &datos, QWidget *parent = nullptr);
    QString valor() const;
    QLabel *nota() const { return m_nota; }
    renta_ui::RentaBarra *progreso() const { return m_progreso; }

private:
    QLabel *m_valor = nullptr;
    QLabel *m_nota = nullptr;
    renta_ui::RentaBarra *m_progreso = nullptr;
};

// The arithmetic between two steps: an indented rule and its label.
class FlechaConector : public QWidget
{
    Q_OBJECT
public:
    explicit FlechaConector(const QString &label, QWidget *parent = nullptr);
    QString label() const;

private:
    QLabel *m_label;
};

// One sales document of a month; not tappable.
class FacturaBaseImponibleTile : public renta_ui::RentaCaja
{
    Q_OBJECT
public:
    FacturaBaseImponibleTile(const QJsonObject &doc, const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
    QColor tono() const { return m_tono; }

private:
    QColor m_tono;
};

// One month of the income step; it opens onto its sales documents.
class MesBaseImponibleAcordeon : public RentaDesplegable
{
    Q_OBJECT
public:
    MesBaseImponibleAcordeon(const QJsonObject &mes, const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
    QLabel *conteo() const { return m_conteo; }

private:
    QLabel *m_conteo;
};

// The income step (box 301): it opens onto the months with a base.
class FlujoBaseImponibleExpandible : public RentaDesplegable
{
    Q_OBJECT
public:
    FlujoBaseImponibleExpandible(const renta_ui::PasoCabecera &cabecera, const QList<QJsonObject> &meses,
                                 const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
};

// One line of a calculation: the sign cell, the label with its box, the amount.
class CalcRow : public QWidget
{
    Q_OBJECT
public:
    CalcRow(const std::optional<QString> &signo, const QString &label, const QString &casilla, Decimal monto, QColor color,
            bool reservarSigno, QWidget *parent = nullptr);
    QWidget *celdaSigno() const { return m_signo; }
    QString montoTexto() const;

private:
    QWidget *m_signo = nullptr;
    QLabel *m_monto;
};

// Month mode: the net income (box 110) and its calculation panel.
class FlujoRentaNetaMesExpandible : public RentaDesplegable
{
    Q_OBJECT
public:
    struct Datos
    {
        Decimal ingresos;
        Decimal costoVentas;
        Decimal gastosOperativos;
        Decimal gastosAdministrativos;
        Decimal rentaNeta;
    };
    FlujoRentaNetaMesExpandible(const Datos &datos, const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
    QLabel *valor() const { return m_valor; }

private:
    QLabel *m_valor;
};

// Month mode: the payment on account (box 312) and its calculation panel.
class FlujoPagoCuentaMesExpandible : public RentaDesplegable
{
    Q_OBJECT
public:
    struct Datos
    {
        Decimal pagoCuenta;
        Decimal ingresos;
        Decimal coeficiente;
        QString regimen;
    };
    FlujoPagoCuentaMesExpandible(const Datos &datos, const RentaFormatoMonto &fmt, QWidget *parent = nullptr);
};

// The annual flow, from the income to the final balance, in month or
// accumulated mode. It keeps no state: the screen hands it new figures and it
// builds its steps again.
class RentaFlujoAnual : public QWidget
{
    Q_OBJECT
public:
    explicit RentaFlujoAnual(QWidget *parent = nullptr);
    void setFiguras(const renta::RentaFlujoFiguras &figuras);
    // The steps and connectors, top to bottom.
    const QList<QWidget *> &filas() const { return m_filas; }

private:
    QVBoxLayout *m_col;
    QList<QWidget *> m_filas;
};
