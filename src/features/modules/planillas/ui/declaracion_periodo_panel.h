#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class PlanillasController;
class QPushButton;
class QVBoxLayout;

// The "Declaración" tab: the month's three filing packages, the two amounts,
// the export buttons and the filing guide, all from the service's
// declaration record; the search narrows the guide's item lists only.
class DeclaracionPeriodoPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DeclaracionPeriodoPanel(PlanillasController &controller, QWidget *parent = nullptr);

    void setBusqueda(const QString &texto);
    // The window's width changed: the narrow layout and the cards' arrangement follow it.
    void seguirAncho();
    // The export bar's buttons, in order.
    QList<QPushButton *> botonesExport() const { return m_exports; }
    QList<QPushButton *> botonesBoleta() const { return m_boletas; }

    // Downloads one export (its index in the bar) and saves it.
    QCoro::Task<void> exportar(int indice);
    QCoro::Task<void> descargarBoleta(qint64 idTrabajador, QString documento);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reconstruir();
    int anchoContenido() const;
    void mostrarNuevos();
    QWidget *guia(QWidget *parent);

    PlanillasController &m_controller;
    QString m_busqueda;
    QWidget *m_contenido = nullptr;
    QVBoxLayout *m_columna = nullptr;
    QList<QPushButton *> m_exports;
    QList<QPushButton *> m_boletas;
    int m_anchoConstruido = -1;
};
