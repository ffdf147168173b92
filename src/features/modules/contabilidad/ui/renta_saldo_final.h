#pragma once

#include "features/modules/contabilidad/ui/renta_flujo_anual.h"

class QLabel;
class QScrollArea;

// One line of the balance's formula: a bar, the label, its box, the amount.
class SaldoFormulaLine : public QWidget
{
    Q_OBJECT
public:
    SaldoFormulaLine(const QString &label, const QString &casilla, const QString &montoTexto, QColor color, const QString &prefijo,
                     QWidget *parent = nullptr);
};

// The month table that rebuilds the running sums, and the result band.
class SaldoResultadoCalculoPanel : public QWidget
{
    Q_OBJECT
public:
    SaldoResultadoCalculoPanel(Decimal saldo, const renta::SaldoTitular &titular, const QList<QJsonObject> &meses, QColor acento,
                               QWidget *parent = nullptr);
    // Sideways scrolling when the width falls short of the table.
    bool desplazaHorizontal() const { return m_desplaza; }
    QScrollArea *tabla() const { return m_tabla; }
    QScrollArea *filasArea() const { return m_filasArea; }
    const QList<renta::SaldoMesFila> &filas() const { return m_filas; }
    // The most the rows may take before they scroll.
    int topeFilas() const { return m_topeFilas; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<renta::SaldoMesFila> m_filas;
    QScrollArea *m_tabla;
    QScrollArea *m_filasArea = nullptr;
    bool m_desplaza = false;
    int m_topeFilas = 999;
};

// The card that closes the flow: the balance and its state, the formula at
// level 1, the month table too at level 2.
class SaldoFinalCard : public QWidget
{
    Q_OBJECT
public:
    struct Datos
    {
        Decimal saldo;
        renta::SaldoTitular titular;
        bool aFavor = false;
        bool pendiente = false;
        Decimal impuestoAcumulado;
        Decimal pagosAcumulados;
        QList<QJsonObject> meses;
    };
    explicit SaldoFinalCard(const Datos &datos, QWidget *parent = nullptr);

    int nivel() const { return m_nivel; }
    void toggleNivel1();
    void toggleNivel2();
    QColor acento() const;
    QWidget *cabecera() const { return m_cabecera; }
    QWidget *filaDetalle() const { return m_filaDetalle; }
    SaldoResultadoCalculoPanel *panel() const { return m_panel; }
    QLabel *chip() const { return m_chip; }
    QLabel *saldo() const { return m_saldo; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void construirNivel();

    Datos m_datos;
    int m_nivel = 0;
    QWidget *m_cabecera;
    QLabel *m_chip;
    QLabel *m_saldo;
    renta_ui::RentaIcono *m_flecha;
    QWidget *m_cuerpo = nullptr;
    QWidget *m_filaDetalle = nullptr;
    SaldoResultadoCalculoPanel *m_panel = nullptr;
};
