#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QWidget;

// A plain-text label of the payroll views at a pixel size and weight.
QLabel *textoPlanilla(QWidget *parent, const QString &objectName, int px, int peso);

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
