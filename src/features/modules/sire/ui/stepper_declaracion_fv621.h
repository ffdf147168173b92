#pragma once

#include <QList>
#include <QString>
#include <QWidget>

enum class StepEstado { ok, pendiente, bloqueado, atencion };

struct StepDeclaracion
{
    QString titulo;
    QString detalle;
    StepEstado estado = StepEstado::pendiente;
};

// The declaration's steps in one painted row: a numbered circle per step
// with its title and detail, joined by connector lines, coloured by state.
// A tap on a step that is not blocked reports its index; the wizard decides.
class StepperDeclaracionFv621 : public QWidget
{
    Q_OBJECT
public:
    // How a step's circle looks, first rule that applies.
    enum class Aspecto { actual, ok, atencion, bloqueado, pendiente };

    explicit StepperDeclaracionFv621(QWidget *parent = nullptr);

    void setPasos(QList<StepDeclaracion> pasos);
    void setPasoActual(int paso);
    const QList<StepDeclaracion> &pasos() const { return m_pasos; }
    int pasoActual() const { return m_actual; }

    Aspecto aspecto(int indice) const;
    bool lineaIzquierdaHecha(int indice) const;
    bool lineaDerechaHecha(int indice) const;
    // The step under a point of the widget; -1 when none.
    int pasoEn(const QPoint &punto) const;
    QRect columna(int indice) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pasoTocado(int indice);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ajustarAlto();

    QList<StepDeclaracion> m_pasos;
    int m_actual = 0;
    int m_presionado = -1;
};
