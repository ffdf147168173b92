#pragma once

#include <QFrame>
#include <QList>

class PeriodoWheel;

// The SIRE period to download: a year wheel and a month wheel over a tinted
// selection band. Every scroll update reports the period; the years are the
// period picker's (the later of 2030 and this year, down to 2018).
class SirePeriodoRuedas : public QFrame
{
    Q_OBJECT
public:
    SirePeriodoRuedas(int anio, int mes, bool compacto, QWidget *parent = nullptr);

    static int altoItem(bool compacto) { return compacto ? 36 : 42; }
    static int altoCaja(bool compacto) { return compacto ? 132 : 160; }

    // Moves the wheels; a year not offered leaves the year wheel where it is.
    void mover(int anio, int mes);
    PeriodoWheel *ruedaAnio() const { return m_anio; }
    PeriodoWheel *ruedaMes() const { return m_mes; }
    const QList<int> &anios() const { return m_anios; }

signals:
    void periodoCambiado(int anio, int mes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<int> m_anios;
    bool m_compacto;
    PeriodoWheel *m_anio;
    PeriodoWheel *m_mes;
    int m_anioElegido;
    int m_mesElegido;
};
