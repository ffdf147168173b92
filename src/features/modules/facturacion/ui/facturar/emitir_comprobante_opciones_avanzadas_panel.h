/*
 * Declares the widget that edits the less common options of a voucher through a controller it
 * holds by reference. The facts it cannot take from that controller, such as the total, the
 * currency and the issue date, come in as one Inputs value. Edits go out through a callback, which
 * lets the owner redraw what depends on them. The accessors hand out the controls themselves, so a
 * caller can read or drive them directly.
 */
#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class EmitirComprobanteAvanzadoController;
class KorvanMoneyField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The body of the "Opciones avanzadas" card: the controller's fields, each
// change written into it and followed by onChanged. Built once; setInputs
// brings the controls in line with the controller and the wizard.
class EmitirComprobanteOpcionesAvanzadasPanel : public QWidget
{
    Q_OBJECT
public:
    // The sheet fills a fresh Inputs each time it recalculates its totals, so a field left unset
    // there falls back to the default written here and does not keep its earlier value.
    struct Inputs
    {
        bool habilitado = true;
        bool esFactura = true;
        bool aplicaDetraccion = false;
        Decimal total;
        QString moneda = QStringLiteral("PEN");
        QDate fechaEmision;
    };

    // The controller is kept as a reference and not copied. The caller has to keep it in existence
    // for as long as the panel may use it.
    EmitirComprobanteOpcionesAvanzadasPanel(EmitirComprobanteAvanzadoController &controller,
                                            std::function<void()> onChanged, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }

    QLineEdit *codLocalField() const { return m_codLocal; }
    QComboBox *tipoOperacionBox() const { return m_tipoOperacion; }
    QLabel *tipoOperacionNota() const { return m_notaOperacion; }
    QCheckBox *percepcionSwitch() const { return m_conPercepcion; }
    QComboBox *regimenBox() const { return m_regimen; }
    KorvanMoneyField *pctPercepcionField() const { return m_pctPercepcion; }
    KorvanMoneyField *basePercepcionField() const { return m_basePercepcion; }
    QCheckBox *detraccionBoletaSwitch() const { return m_detraccionBoleta; }
    QCheckBox *vencimientoSwitch() const { return m_conVencimiento; }
    QPushButton *vencimientoButton() const { return m_vencimiento; }
    KorvanMoneyField *montoPagoField() const { return m_montoPago; }

    // The due-date picker: from the issue date to 730 days after it.
    static QDate primerDiaVencimiento(QDate fechaEmision) { return fechaEmision; }
    // Counts days and not calendar years: an issue date of 2025-01-01 gives 2027-01-01, but
    // 2024-01-01 gives 2025-12-31 because 2024 has 366 days.
    static QDate ultimoDiaVencimiento(QDate fechaEmision) { return fechaEmision.addDays(730); }

private:
    QCoro::Task<void> pickFechaVencimiento();
    void cambio();
    void refrescar();

    EmitirComprobanteAvanzadoController &m_controller;
    std::function<void()> m_onChanged;
    Inputs m_inputs;
    bool m_sincronizando = false;

    // These pointers have no default value, so the constructor has to assign each one before an
    // accessor or a refresh reads it.
    QLineEdit *m_codLocal;
    QComboBox *m_tipoOperacion;
    QLabel *m_notaOperacion;
    QCheckBox *m_conVencimiento;
    QPushButton *m_vencimiento;
    QWidget *m_vencimientoFila;
    QCheckBox *m_conPercepcion;
    QLabel *m_percepcionHint;
    QWidget *m_percepcionCuerpo;
    QComboBox *m_regimen;
    KorvanMoneyField *m_basePercepcion;
    KorvanMoneyField *m_pctPercepcion;
    QCheckBox *m_conAnticipo;
    QWidget *m_anticipoCuerpo;
    QComboBox *m_tipoDocAnticipo;
    QLineEdit *m_serieAnticipo;
    QLineEdit *m_correlativoAnticipo;
    KorvanMoneyField *m_montoAnticipo;
    QCheckBox *m_conDescuento;
    QWidget *m_descuentoCuerpo;
    QComboBox *m_tipoDescuento;
    KorvanMoneyField *m_montoDescuento;
    KorvanMoneyField *m_baseDescuento;
    QCheckBox *m_conLeyenda;
    QWidget *m_leyendaCuerpo;
    QComboBox *m_codigoLeyenda;
    QPlainTextEdit *m_textoLeyenda;
    QCheckBox *m_conPago;
    QWidget *m_pagoCuerpo;
    QComboBox *m_metodoPago;
    KorvanMoneyField *m_montoPago;
    QLineEdit *m_referenciaPago;
    QWidget *m_detraccionBoletaFila;
    QCheckBox *m_detraccionBoleta;
};
