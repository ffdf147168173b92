#pragma once

#include "features/modules/reportes/forms/reportes_config_niveles_form.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// A field of the dialog: the label and a trailing icon on a rounded tile
// that reacts as a whole; emphasised in "Activos".
class ReportesCampoTile : public QAbstractButton
{
    Q_OBJECT
public:
    ReportesCampoTile(const QString &etiqueta, const QString &icono, QColor colorIcono, bool emphasized,
                      QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icono;
    QColor m_colorIcono;
    bool m_emphasized;
    bool m_hover = false;
};

// The level-configuration dialog's panel: "Disponibles" and "Activos" over
// the form, stacked in windows narrower than 720 and side by side from 720.
// It binds to ReportesConfigNivelesForm and stores nothing itself.
class ReportesConfigNivelesPanel : public QWidget
{
    Q_OBJECT
public:
    ReportesConfigNivelesPanel(const ReportesConfigFamilia &familia, const QStringList &seleccionInicial,
                               QWidget *parent = nullptr);

    ReportesConfigNivelesForm &form() const { return *m_form; }
    QPushButton *cerrarButton() const { return m_cerrar; }
    QPushButton *guardarButton() const { return m_guardar; }
    bool apilado() const { return m_apilado; }

    // The dialog's size for a window of this size.
    static QSize tamanoPara(const QSize &ventana);

signals:
    void cerrado();
    void guardado();

private:
    void reflejar();
    void ajustarDisposicion();
    QWidget *panelShell(const QString &titulo, const QString &subtitulo, bool activos, QScrollArea **scroll);
    QWidget *seccionDisponible(const ReportesNivelConfig &nivel, QWidget *parent);
    QWidget *seccionActiva(const ReportesNivelConfig &nivel, QWidget *parent);
    void agregarTiles(QVBoxLayout *columna, const ReportesNivelConfig &nivel, const ReportesCampos &campos, bool activos);

    ReportesConfigNivelesForm *m_form;
    QPushButton *m_cerrar = nullptr;
    QPushButton *m_guardar = nullptr;
    QBoxLayout *m_cuerpo = nullptr;
    QWidget *m_flechas = nullptr;
    QScrollArea *m_scrollDisponibles = nullptr;
    QScrollArea *m_scrollActivos = nullptr;
    bool m_apilado = false;
};

// Each opens the report's dialog over the screen and waits: the cleaned
// selection when the user saves, none for "Cerrar", Escape or a tap outside.
QCoro::Task<std::optional<QStringList>> showReportesServiciosConfigDialog(QWidget *context, QStringList seleccion);
QCoro::Task<std::optional<QStringList>> showReportesEventualesConfigDialog(QWidget *context, QStringList seleccion);
QCoro::Task<std::optional<QStringList>> showReportesCuentasConfigDialog(QWidget *context, QStringList seleccion);
