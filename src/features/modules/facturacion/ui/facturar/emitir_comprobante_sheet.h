#pragma once

#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_envio.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_form.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_linea_editores.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FacturacionDetraccionForm;
class FacturacionEmitFilledButton;
class FacturacionEmisionWizardBottomNav;
class FacturacionOpcionAcordeonCard;
class FacturacionOpcionesAcordeonLista;
class FacturacionUnidadSelector;
class EmitirComprobanteOpcionesAvanzadasPanel;
class FinanzasChoiceChip;
class KorvanMoneyField;
class KorvanQuantityField;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The direct issuing wizard: a factura or a boleta in three steps (client
// and issue data, lines, options). Its state is an EmitirComprobanteForm;
// the sheet is built once and brings its views in line with the form after
// every change. The emit button stands on the last step.
class EmitirComprobanteSheet : public FacturacionEmisionSheetShell, public FacturacionLineasEditoresVista
{
    Q_OBJECT
public:
    EmitirComprobanteSheet(const FacturacionSheetScopeBag &bag, qint64 idEmpresa, qint64 idSucursal,
                           const QString &monedaInicial = QStringLiteral("PEN"), QWidget *parent = nullptr);

    // "emitir_" + company + "_" + branch: a sheet of another company or
    // branch never shares a state.
    static QString clave(qint64 idEmpresa, qint64 idSucursal);

    const EmitirComprobanteForm &form() const { return m_form; }
    // The warning the last step change showed; empty when it passed.
    QString ultimoAviso() const { return m_ultimoAviso; }

    // What the user does, for the views and tests alike.
    void onTipoChanged(FactDocumentType tipo);
    void nextStep();
    void prevStep();
    // The emit button's action: checks, preflight, the send once, the wait
    // for SUNAT's state, the result and the close.
    void emitir();

    // The emission as it stands.
    QString mensajeProgreso() const { return m_mensajeProgreso; }
    std::optional<QString> numeroEmitido() const { return m_form.numeroEmitido(); }
    QString estadoEmitido() const { return m_form.estadoEmitido(); }
    // "Comprobar de nuevo": one more look-up of the issue the form holds as unconfirmed.
    void comprobarDeNuevo();
    QPushButton *comprobarButton() const { return m_comprobar; }
    QWidget *resultadoView() const { return m_resultado; }

    // ---- Views
    QPushButton *tipoButton(FactDocumentType tipo) const;
    QStackedWidget *pasos() const { return m_pasos; }
    QWidget *pasoView(int paso) const;
    QLabel *pasoHeader(int paso) const;
    FacturacionEmisionWizardBottomNav *bottomNav() const { return m_nav; }
    FacturacionEmitFilledButton *emitButton() const { return m_emitButton; }
    QLabel *errorCatalogosView() const { return m_errorCatalogos; }
    QLabel *errorEmisionView() const { return m_errorEmision; }
    // Step 0
    FinanzasChoiceChip *tipoItemChip(const QString &tipoItem) const;
    QComboBox *serieBox() const { return m_serie; }
    QLineEdit *previewView() const { return m_preview; }
    QPushButton *fechaButton() const { return m_fecha; }
    QComboBox *monedaBox() const { return m_moneda; }
    QComboBox *clientesBox() const { return m_clientes; }
    QWidget *clienteResumen() const { return m_resumen; }
    QPushButton *otroClienteButton() const { return m_otroCliente; }
    QPushButton *elegirCatalogoButton() const { return m_elegirCatalogo; }
    QComboBox *tipoDocBox() const { return m_tipoDocBox; }
    QLineEdit *tipoDocRucView() const { return m_tipoDocRuc; }
    QLineEdit *numDocEdit() const { return m_numDoc; }
    QLineEdit *razonSocialEdit() const { return m_razonSocial; }
    // Step 1
    QPushButton *agregarLineaButton() const { return m_agregarLinea; }
    QList<FinanzasChoiceChip *> recientesChips() const;
    int lineaCount() const { return m_lineasEditor->cantidadLineas(); }
    FacturacionUnidadSelector *unidadSelector(int linea) const;
    QToolButton *quitarButton(int linea) const;
    // The totals of steps 1 and 2: base, IGV, total and the detraction row.
    QLabel *totalView(int paso) const;
    QLabel *detraccionTotalView(int paso) const;
    // Step 2
    FacturacionOpcionesAcordeonLista *opcionesLista() const { return m_opciones; }
    FacturacionOpcionAcordeonCard *creditoCard() const { return m_cardCredito; }
    FacturacionOpcionAcordeonCard *documentosCard() const { return m_cardDocumentos; }
    FacturacionOpcionAcordeonCard *detraccionCard() const { return m_cardDetraccion; }
    FacturacionOpcionAcordeonCard *observacionCard() const { return m_cardObservacion; }
    FacturacionOpcionAcordeonCard *avanzadoCard() const { return m_cardAvanzado; }
    EmitirComprobanteOpcionesAvanzadasPanel *avanzadoPanel() const { return m_avanzado; }
    FacturacionDetraccionForm *detraccionForm() const { return m_detraccion; }
    QComboBox *numeroCuotasBox() const { return m_numeroCuotas; }
    KorvanQuantityField *cuotaDiasField(int cuota) const;
    KorvanMoneyField *cuotaMontoField(int cuota) const;
    QLabel *cuotaTitulo(int cuota) const;
    QLabel *cuotaSaldoView(int cuota) const;
    QLabel *cuotaFechaView(int cuota) const;
    QLineEdit *guiaRemitenteEdit() const { return m_guiaRemitente; }
    QLineEdit *guiaTransportistaEdit() const { return m_guiaTransportista; }
    QPlainTextEdit *observacionEdit() const { return m_observacion; }

signals:
    // "Cancelar" on the first step: the sheet closes with no answer.
    void cerrarSolicitado();
    // A voucher was issued and the result was shown: the sheet closes with true.
    void emitido();

private:
    const FacturacionLineasEditor *lineasEditor() const override { return m_lineasEditor; }
    struct CuotaViews;

    QCoro::Task<void> cargarCatalogos();
    QCoro::Task<void> enviar(OrderedJsonObject body);
    // Runs an issue or a check under the busy mark and shows how it ended.
    QCoro::Task<void> mostrarEmision(std::function<QCoro::Task<EmisionComprobante>()> work, QString progreso);
    void setEmitiendo(bool on);
    void setProgreso(const QString &texto);
    void mostrarErrorEmision(const QString &texto);
    void mostrarResultado(const EmisionComprobante &emision);
    QCoro::Task<void> pickFecha();
    QWidget *construirPaso0();
    QWidget *construirPaso1();
    QWidget *construirPaso2();
    QWidget *construirTotales(int paso);
    QWidget *construirCredito();
    void agregarCuotaView(int indice);
    void quitarLinea(int indice);
    void aplicarCliente(qint64 id);
    void llenarClientes();
    void alInicio();
    void refrescar();
    void refrescarCabecera();
    void refrescarPaso0();
    void refrescarLineas();
    void refrescarTotales();
    void refrescarOpciones();
    void refrescarCuotas();

    const FacturacionSheetScopeBag m_bag;
    const qint64 m_idEmpresa;
    const qint64 m_idSucursal;
    EmitirComprobanteForm m_form;
    bool m_refrescando = false;
    QString m_ultimoAviso;
    QString m_mensajeProgreso = QStringLiteral("Enviando a SUNAT…");
    QString m_errorEmisionTexto;
    QPushButton *m_comprobar = nullptr;
    QWidget *m_resultado = nullptr;
    QWidget *m_tipos = nullptr;

    QPushButton *m_factura = nullptr;
    QPushButton *m_boleta = nullptr;
    QStackedWidget *m_pasos = nullptr;
    QList<QLabel *> m_headers;
    FacturacionEmisionWizardBottomNav *m_nav = nullptr;
    FacturacionEmitFilledButton *m_emitButton = nullptr;
    QLabel *m_errorCatalogos = nullptr;
    QLabel *m_errorEmision = nullptr;

    FinanzasChoiceChip *m_chipServicio = nullptr;
    FinanzasChoiceChip *m_chipBien = nullptr;
    QComboBox *m_serie = nullptr;
    QLineEdit *m_preview = nullptr;
    QPushButton *m_fecha = nullptr;
    QComboBox *m_moneda = nullptr;
    QWidget *m_modoCatalogo = nullptr;
    QWidget *m_modoManual = nullptr;
    QComboBox *m_clientes = nullptr;
    QFrame *m_resumen = nullptr;
    QLabel *m_resumenNombre = nullptr;
    QLabel *m_resumenDoc = nullptr;
    QLabel *m_resumenDireccion = nullptr;
    QPushButton *m_otroCliente = nullptr;
    QPushButton *m_elegirCatalogo = nullptr;
    QLineEdit *m_tipoDocRuc = nullptr;
    QWidget *m_tipoDocRucField = nullptr;
    QWidget *m_tipoDocBoxField = nullptr;
    QComboBox *m_tipoDocBox = nullptr;
    QLineEdit *m_numDoc = nullptr;
    QWidget *m_numDocField = nullptr;
    QLineEdit *m_razonSocial = nullptr;
    QWidget *m_razonSocialField = nullptr;
    QLineEdit *m_direccion = nullptr;
    QLineEdit *m_telefono = nullptr;
    QLineEdit *m_email = nullptr;

    QPushButton *m_agregarLinea = nullptr;
    QWidget *m_recientes = nullptr;
    QWidget *m_recientesChips = nullptr;
    QStringList m_recientesMostradas;
    FacturacionLineasEditor *m_lineasEditor = nullptr;
    struct TotalesViews
    {
        QLabel *base = nullptr;
        QLabel *igv = nullptr;
        QLabel *total = nullptr;
        QWidget *detraccionFila = nullptr;
        QLabel *detraccionEtiqueta = nullptr;
        QLabel *detraccion = nullptr;
    };
    TotalesViews m_totales[2];

    FacturacionOpcionesAcordeonLista *m_opciones = nullptr;
    FacturacionOpcionAcordeonCard *m_cardCredito = nullptr;
    FacturacionOpcionAcordeonCard *m_cardDocumentos = nullptr;
    FacturacionOpcionAcordeonCard *m_cardDetraccion = nullptr;
    FacturacionOpcionAcordeonCard *m_cardObservacion = nullptr;
    FacturacionOpcionAcordeonCard *m_cardAvanzado = nullptr;
    QVBoxLayout *m_detraccionFacturaHost = nullptr;
    QWidget *m_detraccionBoletaHost = nullptr;
    FacturacionDetraccionForm *m_detraccion = nullptr;
    // The detraction form's inputs, kept here as its owner's fields.
    QLineEdit *m_pctDetraccion = nullptr;
    QLineEdit *m_lugarOrigen = nullptr;
    QLineEdit *m_lugarDestino = nullptr;
    EmitirComprobanteOpcionesAvanzadasPanel *m_avanzado = nullptr;
    QComboBox *m_numeroCuotas = nullptr;
    QVBoxLayout *m_cuotasColumna = nullptr;
    QList<std::shared_ptr<CuotaViews>> m_cuotas;
    QLineEdit *m_guiaRemitente = nullptr;
    QLineEdit *m_guiaTransportista = nullptr;
    QPlainTextEdit *m_observacion = nullptr;
};

// Opens the direct issuing wizard over the window of `context` for the
// company and branch given. `done` receives true when a voucher was issued
// and the sheet closed itself; nothing when it was cancelled or dragged away.
// The sheet closes when the bag's providers go.
ModuleSheet<bool> *showEmitirComprobanteSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                              qint64 idSucursal, qint64 idEmpresa,
                                              std::function<void(std::optional<bool>)> done = {});
