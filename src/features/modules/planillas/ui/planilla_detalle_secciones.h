#pragma once

#include "features/modules/planillas/controllers/planilla_detalle_linea.h"
#include "features/modules/planillas/forms/novedades_mes_form.h"

#include <QWidget>

#include <array>

class CircularProgressIndicator;
class KorvanNumberField;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The "Del mes" section of a line: a view over NovedadesMesForm. The four
// amounts are money fields, days and hours quantity fields; a failed save
// shows its text as a toast and keeps what was typed.
class TabNovedadesSimplificada : public QWidget
{
    Q_OBJECT
public:
    TabNovedadesSimplificada(PlanillaDetalleLinea &detalle, QWidget *parent = nullptr);

    NovedadesMesForm &form() const { return *m_form; }
    KorvanNumberField *campo(NovedadesMesForm::Campo campo) const { return m_campos.at(size_t(campo)); }
    QPushButton *botonGuardar() const { return m_guardar; }
    QCheckBox *asignacionSwitch() const { return m_asignacion; }
    QCheckBox *ceseSwitch() const { return m_cese; }
    QPlainTextEdit *observaciones() const { return m_observaciones; }
    void guardar();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reflejar();

    PlanillaDetalleLinea &m_detalle;
    NovedadesMesForm *m_form = nullptr;
    std::array<KorvanNumberField *, NovedadesMesForm::kCampos> m_campos{};
    QCheckBox *m_asignacion = nullptr;
    QCheckBox *m_cese = nullptr;
    QPlainTextEdit *m_observaciones = nullptr;
    QPushButton *m_guardar = nullptr;
    CircularProgressIndicator *m_anilloGuardar = nullptr;
};

// The "Resumen" section: the payslip of the line (read-only) and, for
// plame lines, the payslip download.
class TabResumenBoleta : public QWidget
{
    Q_OBJECT
public:
    TabResumenBoleta(PlanillaDetalleLinea &detalle, PlanillasController &controller, QWidget *parent = nullptr);

    QPushButton *botonDescarga() const { return m_descarga; }
    void descargarBoleta();

private:
    PlanillaDetalleLinea &m_detalle;
    PlanillasController &m_controller;
    QPushButton *m_descarga = nullptr;
    CircularProgressIndicator *m_anilloDescarga = nullptr;
    bool m_descargando = false;
};
