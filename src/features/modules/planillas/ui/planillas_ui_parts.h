#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

class QLabel;
class QWidget;

// A plain-text label of the payroll views at a pixel size and weight.
QLabel *textoPlanilla(QWidget *parent, const QString &objectName, int px, int peso);

// The colour a payroll label takes from the theme.
enum class TonoTexto { normal, atenuado, error, primario };
// textoPlanilla in a theme colour, kept as the theme changes.
QLabel *textoPlanillaEn(QWidget *parent, const QString &objectName, int px, int peso, TonoTexto tono);

// A box painted in the theme: its fill and border (from the theme, each with
// its alpha) with rounded corners; the tinted rows and cards of the tabs.
class CajaPlanilla : public QWidget
{
public:
    using Colores = std::function<std::pair<QColor, QColor>(const QWidget *)>;
    CajaPlanilla(Colores colores, qreal radio, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Colores m_colores;
    qreal m_radio;
};

// One figure of the month: icon, label and value in its accent, on a card
// tinted with it.
class PlanillaMetricCard : public QWidget
{
public:
    PlanillaMetricCard(const QColor &acento, const QString &icono, const QString &etiqueta, const QString &corta,
                       const QString &tip, QWidget *parent);
    QLabel *valor() const { return m_valor; }
    void setValor(const QString &texto);
    // Below 600 px the short label and a smaller value.
    void setCompacto(bool compacto);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The whole amount always shows: on a narrow card the figure gets smaller
    // rather than cut.
    void ajustarValor();

    QColor m_acento;
    QString m_etiqueta;
    QString m_corta;
    QLabel *m_label = nullptr;
    QLabel *m_valor = nullptr;
    bool m_compacto = false;
};
