#pragma once

#include "features/modules/planillas/controllers/planilla_detalle_linea.h"

#include <QWidget>

class CircularProgressIndicator;
class DualPillToggleButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The open line's card: the coloured header with the person and the month,
// the switcher between "Del mes" and "Resumen", the support-document bar and
// the section (rebuilt from the records whenever a load ends).
class PanelDetalleTecnicoCard : public QWidget
{
    Q_OBJECT
public:
    PanelDetalleTecnicoCard(PlanillaDetalleLinea &detalle, PlanillasController &controller, QWidget *parent = nullptr);

    int seccion() const { return m_seccion; }
    void setSeccion(int seccion);
    QWidget *seccionActual() const { return m_contenido; }
    QLabel *titulo() const { return m_titulo; }
    QLabel *subtitulo() const { return m_subtitulo; }
    QWidget *barraSustento() const { return m_barra; }
    QLabel *textoSustento() const { return m_textoSustento; }
    QPushButton *botonAdjuntar() const { return m_adjuntar; }
    QToolButton *botonQuitar() const { return m_quitar; }
    QToolButton *botonCerrar() const { return m_cerrar; }
    void adjuntarSustento();
    void quitarSustento();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reflejar();
    void reconstruirContenido();

    PlanillaDetalleLinea &m_detalle;
    PlanillasController &m_controller;
    int m_seccion = 0;
    QLabel *m_titulo = nullptr;
    QLabel *m_subtitulo = nullptr;
    QToolButton *m_cerrar = nullptr;
    DualPillToggleButton *m_delMes = nullptr;
    DualPillToggleButton *m_resumen = nullptr;
    QWidget *m_barra = nullptr;
    QLabel *m_textoSustento = nullptr;
    QLabel *m_iconoSustento = nullptr;
    QPushButton *m_adjuntar = nullptr;
    QToolButton *m_quitar = nullptr;
    QVBoxLayout *m_area = nullptr;
    QWidget *m_contenido = nullptr;
    // What the section was built from: rebuilt only when it changes.
    QString m_claveContenido;
};
