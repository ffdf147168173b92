#pragma once

#include "features/modules/planillas/controllers/planilla_detalle_linea.h"

#include <QPointer>
#include <QWidget>

class CircularProgressIndicator;
class DualPillToggleButton;
class QLabel;
class QPushButton;
class QScrollArea;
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
    QScrollArea *areaContenido() const { return m_scroll; }
    // At most 0.7 of the window's height, 280 to 620.
    static int altoMaximoPara(double altoVentana);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reflejar();
    void reconstruirContenido();
    void ajustarAlto();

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
    CircularProgressIndicator *m_anilloAdjuntar = nullptr;
    QToolButton *m_quitar = nullptr;
    CircularProgressIndicator *m_anilloQuitar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_ventana;
    QVBoxLayout *m_area = nullptr;
    QWidget *m_contenido = nullptr;
    // What the section was built from: rebuilt only when it changes.
    QString m_claveContenido;
};
