#pragma once

#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_envio.h"
#include "features/modules/facturacion/comprobantes/forms/previsualizar_factura_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class FacturacionEmitFilledButton;
class FacturacionEmisionWizardBottomNav;
class KorvanMoneyField;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The bottom sheet in which one finished service is invoiced: the service
// assembles the voucher, the sheet shows it read-only, lets the user adjust
// what the service offers (each adjustment prepares again), issues it once
// with the parameters of the preview on screen, follows SUNAT's state and
// closes itself with true 2.2 s after the result.
class PrevisualizarFacturaScreen : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    // `numDocCliente`: the client's document, for the check of a lost answer.
    PrevisualizarFacturaScreen(const FacturacionSheetScopeBag &bag, qint64 idServicio, QString numDocCliente,
                               QWidget *parent = nullptr);

    const PrevisualizarFacturaForm &form() const { return m_form; }

    void emitir();
    // The outcome of the send is unknown: one more look-up ("Comprobar de nuevo").
    void comprobarDeNuevo();
    // A preparation with the parameters as they stand.
    void preparar(bool silent);

    // ---- Views
    FacturacionEmitFilledButton *emitButton() const { return m_emitButton; }
    QPushButton *reintentarButton() const { return m_reintentar; }
    QComboBox *modeloBox() const { return m_modelo; }
    QComboBox *mineralBox() const { return m_mineral; }
    QComboBox *numeroCuotasBox() const { return m_numeroCuotas; }
    KorvanMoneyField *adelantoField() const { return m_adelanto; }
    KorvanMoneyField *cuota1MontoField() const { return m_cuota1Monto; }
    QLineEdit *cuotaFechaEdit(int cuota) const { return cuota == 1 ? m_cuota1Fecha : m_cuota2Fecha; }
    QWidget *ajustesSection() const { return m_ajustes; }
    QLabel *errorTitulo() const { return m_errorTitulo; }
    QLabel *errorMensaje() const { return m_errorMensaje; }
    QLabel *resultadoTitulo() const { return m_resultadoTitulo; }
    QLabel *resultadoMensaje() const { return m_resultadoMensaje; }
    // How the last send ended when nothing was issued; hidden otherwise.
    QLabel *avisoEmisionView() const { return m_avisoEmision; }
    QPushButton *comprobarButton() const { return m_comprobar; }

signals:
    void cerrarSolicitado();
    void emitido();

private:
    QCoro::Task<void> prepararTask(bool silent);
    QCoro::Task<void> enviar(FacturaServicioParametros parametros);
    // Runs an issue or a check under the busy mark and shows how it ended.
    QCoro::Task<void> mostrarEmision(std::function<QCoro::Task<EmisionComprobante>()> work, QString progreso);
    void mostrarAviso(const QString &texto);
    void refrescar();
    void construirContenido();
    void construirAjustes();
    QWidget *campoDinamico(const CampoEmisionRequerido &campo);
    void construirError();
    void construirResultado();
    void setProgreso(const QString &texto);
    void mostrarResultadoSunat();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:

    const FacturacionSheetScopeBag m_bag;
    const QString m_numDocCliente;
    PrevisualizarFacturaForm m_form;
    bool m_refrescando = false;
    QString m_firmaAjustes;

    QStackedWidget *m_paginas = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorTitulo = nullptr;
    QLabel *m_errorMensaje = nullptr;
    QLabel *m_errorHint = nullptr;
    QLabel *m_errorIcono = nullptr;
    QWidget *m_formPage = nullptr;
    QVBoxLayout *m_formColumna = nullptr;
    QWidget *m_ajustes = nullptr;
    QWidget *m_secciones = nullptr;
    QWidget *m_resultadoPage = nullptr;
    QLabel *m_resultadoTitulo = nullptr;
    QLabel *m_resultadoMensaje = nullptr;

    QComboBox *m_modelo = nullptr;
    QComboBox *m_mineral = nullptr;
    QComboBox *m_numeroCuotas = nullptr;
    KorvanMoneyField *m_adelanto = nullptr;
    KorvanMoneyField *m_cuota1Monto = nullptr;
    QLineEdit *m_cuota1Fecha = nullptr;
    QLineEdit *m_cuota2Fecha = nullptr;

    FacturacionEmitFilledButton *m_emitButton = nullptr;
    QPushButton *m_reintentar = nullptr;
    QPushButton *m_comprobar = nullptr;
    QLabel *m_avisoEmision = nullptr;
    ComprobacionEmision m_comprobacion;
    QStackedWidget *m_accion = nullptr;
    FacturacionEmisionWizardBottomNav *m_nav = nullptr;
};

// Opens the preview and issue of the service over the window of `context`.
// `done` receives true once a voucher was issued and the sheet closed itself;
// nothing when the user closed it. The sheet closes when the bag's providers go.
ModuleSheet<bool> *showPrevisualizarFacturaSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                                 qint64 idServicio, const QString &numDocCliente,
                                                 std::function<void(std::optional<bool>)> done = {});
