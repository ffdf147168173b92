#pragma once

#include <QByteArray>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class FinanzasAdjuntoDropZone;
class FinanzasAdjuntoTile;
class NuevoComprobanteLibroPanel;
class NuevoComprobanteSheetState;
class QCheckBox;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ServicioFlowChoiceSegmentedButton;

// The first step of the voucher sheet: the state of the lists read on
// opening (loading, cut short, failed with "Reintentar"), the summary of the
// expenses the voucher justifies with their rows, and the origin of the
// voucher with its panel (the purchase register, the scan notice, or the
// upload of a file whose data the service extracts).
class NuevoComprobantePasoOrigen : public QWidget
{
    Q_OBJECT
public:
    explicit NuevoComprobantePasoOrigen(NuevoComprobanteSheetState &state, QWidget *parent = nullptr);

    // How a native dialog runs (the sheet suspends its size handling).
    using DialogoNativo = std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)>;
    void setDialogoNativo(DialogoNativo d) { m_dialogoNativo = std::move(d); }

    QLabel *notaCorte() const { return m_corte; }
    QLabel *error() const { return m_error; }
    QPushButton *reintentar() const { return m_reintentar; }
    QLabel *porRendir() const { return m_porRendir; }
    QProgressBar *progreso() const { return m_progreso; }
    ServicioFlowChoiceSegmentedButton *selectorOrigen() const { return m_selector; }
    NuevoComprobanteLibroPanel *panelLibro() const { return m_libro; }
    QLabel *avisoEscaneo() const { return m_avisoEscaneo; }
    QCheckBox *recorte() const { return m_recorte; }
    FinanzasAdjuntoDropZone *zonaSubida() const { return m_zona; }
    int columnasGastos() const { return m_columnas; }

    // Pick a file, crop a picture when asked, and extract its data.
    QCoro::Task<void> elegirYExtraerArchivo();
    // The bytes of a picked file after the checks; none when refused.
    QCoro::Task<void> procesarArchivoElegido(QByteArray bytes, QString nombre);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refrescar();
    void refrescarContenido();
    void refrescarGastos();

    NuevoComprobanteSheetState &m_state;
    DialogoNativo m_dialogoNativo;
    QProgressBar *m_cargando;
    QLabel *m_corte;
    QWidget *m_fallo;
    QLabel *m_error;
    QPushButton *m_reintentar;
    QLabel *m_subtitulo;
    QLabel *m_porRendir;
    QLabel *m_porRendirTitulo;
    QProgressBar *m_progreso;
    QLabel *m_pagado;
    QLabel *m_rendido;
    QWidget *m_resumen;
    QLabel *m_resumenVacio;
    QBoxLayout *m_cabeza;
    QBoxLayout *m_cabezaMonto;
    QWidget *m_gastosCard;
    QLabel *m_cuenta;
    QGridLayout *m_gastos;
    QString m_firmaGastos;
    int m_columnas = 1;
    bool m_refrescando = false;
    ServicioFlowChoiceSegmentedButton *m_selector;
    QStackedWidget *m_paneles;
    NuevoComprobanteLibroPanel *m_libro;
    QWidget *m_escanear;
    QLabel *m_avisoEscaneo;
    FinanzasAdjuntoTile *m_tileEscanear;
    QWidget *m_subir;
    QCheckBox *m_recorte;
    FinanzasAdjuntoDropZone *m_zona;
    FinanzasAdjuntoTile *m_tileSubir;
};
