#pragma once

#include "features/modules/resultados/domain/egresos_vista.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class ResultadosBentoSectionCard;

// The sections of the "Egresos" screen under its KPI strip. They show what
// they are given and keep only which accordion rows are open.

// The frame of a list section: frosted glass in the dark theme, white with
// soft shadows in the light one, a faint green border.
QWidget *egresosListChrome(QWidget *parent, QWidget *child);

// "Vista operativa: <unit>. …" with "Quitar".
class FiltroEjecutoraBanner : public QWidget
{
    Q_OBJECT
public:
    FiltroEjecutoraBanner(std::function<void()> onQuitar, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QLabel *texto() const { return m_texto; }
    QPushButton *quitar() const { return m_quitar; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_texto = nullptr;
    QPushButton *m_quitar = nullptr;
};

// "Destino del egreso": the slices as a donut from 640 px of width, as a
// stacked bar below, their legend and the largest generic items.
class EgresosDestinoDineroCard : public QWidget
{
    Q_OBJECT
public:
    explicit EgresosDestinoDineroCard(QWidget *parent = nullptr);
    void mostrar(const EgresosDestino &destino);
    const EgresosDestino &destino() const { return m_destino; }
    bool ancho() const { return m_ancho; }
    ResultadosBentoSectionCard *card() const { return m_card; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rehacer();

    EgresosDestino m_destino;
    ResultadosBentoSectionCard *m_card = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_total = nullptr;
    bool m_ancho = false;
};

// The lines under an opened specific row.
class InlineDetalleFiscal : public QWidget
{
    Q_OBJECT
public:
    InlineDetalleFiscal(const QList<EgresoDetalleMetrica> &detalles, const QColor &acento, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_acento;
};

// "GASTOS": scope → generic → specific, each level with its own open rows,
// and the "Resultado" block.
class GastosTripleNivelSection : public QWidget
{
    Q_OBJECT
public:
    explicit GastosTripleNivelSection(QWidget *parent = nullptr);
    void mostrar(const QList<AmbitoEgresoTotales> &ambitos);

    void toggleAmbito(int ambito);
    void toggleGenerica(int ambito, int generica);
    void toggleEspecifica(int ambito, int generica, int especifica);
    const QSet<int> &ambitosAbiertos() const { return m_ambitos; }
    QSet<int> genericasAbiertas(int ambito) const { return m_genericas.value(ambito); }
    QSet<int> especificasAbiertas(int ambito, int generica) const { return m_especificas.value({ambito, generica}); }

private:
    void rehacer();
    QWidget *filaAmbito(int a, QWidget *parent);
    QWidget *filaGenerica(int a, int g, const QColor &acento, bool ultima, QWidget *parent);
    QWidget *filaEspecifica(int a, int g, int e, const QColor &acento, bool ultima, QWidget *parent);
    QWidget *resultado(QWidget *parent);

    QList<AmbitoEgresoTotales> m_datos;
    QSet<int> m_ambitos;
    QHash<int, QSet<int>> m_genericas;
    QHash<QPair<int, int>, QSet<int>> m_especificas;
    QWidget *m_cuerpo = nullptr;
    QVBoxLayout *m_lista = nullptr;
};

// "IMPUESTOS Y CARGAS" or "CARGAS LABORALES": the taxes and labour view of
// the period, or its one-line message.
class EgresosFiscalSection : public QWidget
{
    Q_OBJECT
public:
    explicit EgresosFiscalSection(QWidget *parent = nullptr);
    void mostrar(const QString &titulo, const QString &textoVacio, const EgresosFiscalVista &vista,
                 const GastosRawCache &raw, bool mostrarIgv, bool mostrarRenta, Decimal cargasLaborales);
    QLabel *titulo() const { return m_titulo; }
    QLabel *vacio() const { return m_vacio; }
    // The taxes and labour view, once shown.
    QWidget *desglose() const { return m_desglose; }

private:
    QLabel *m_titulo = nullptr;
    QLabel *m_vacio = nullptr;
    QWidget *m_divisor = nullptr;
    QVBoxLayout *m_cuerpo = nullptr;
    QWidget *m_desglose = nullptr;
};
