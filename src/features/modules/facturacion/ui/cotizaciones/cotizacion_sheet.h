/*
 * Declares the form that writes a new quote or edits an existing one, the services it needs and
 * the function that opens it. The form owns a CotizacionSheetState that holds the data, and its
 * widgets are a picture of that state. User actions come in through the public methods, while the
 * slow work sits behind private coroutines. Two signals tell the outside that the user wants to
 * close or that a quote was saved. The view getters expose widgets so that other code can find and
 * read them without knowing the layout.
 */
#pragma once

#include "features/modules/facturacion/cotizaciones/forms/cotizacion_sheet_state.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_linea_editores.h"

#include <QList>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Forward declarations are enough because this header uses these types through pointers and
// references alone. Code that calls into one of them has to include its real header.
class ClientesController;
class CotizacionComprobantePanel;
class FinanzasChoiceChip;
class KorvanMoneyField;
class ModuleMasterSheetSaveButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class UbigeosApi;

// What the quote editor works with, taken once when it opens.
struct CotizacionSheetDeps
{
    // These are references, so the struct cannot be default-constructed or reassigned, and it owns
    // nothing. The services have to outlive any form that was given them.
    CotizacionesFacturacionRepository &cotizacionesRepository;
    // The descriptions used before on vouchers, offered for the lines.
    FacturacionRepository &facturacionRepository;
    ClientesController &clientesController;
    UbigeosApi &ubigeosApi;
};
// The result refers to services and does not copy them, so it must not be kept longer than what
// the bag refers to.
CotizacionSheetDeps cotizacionSheetDepsOf(const FacturacionSheetScopeBag &bag);

// The editor of a new or an existing quote. Its state is a
// CotizacionSheetState; the views are built once and brought in line with
// the state after every change.
class CotizacionSheetForm : public FacturacionEmisionSheetShell, public FacturacionLineasEditoresVista
{
    Q_OBJECT
public:
    // Passing `deps` by value copies four references, not the services behind them.
    CotizacionSheetForm(CotizacionSheetDeps deps, const CotizacionSheetState::Entradas &entradas,
                        QWidget *parent = nullptr);

    // Read access for callers. The reference is const and lasts as long as the form, so changes
    // have to go through the form's own methods.
    const CotizacionSheetState &state() const { return m_state; }

    // What the user does.
    void guardar();
    void enviar();
    void aceptar();
    void agregarLinea();
    void quitarLinea(int indice);
    void reintentarCarga();

    // ---- Views
    QLabel *errorCargaView() const { return m_errorCarga; }
    // The plain view getters return the stored pointer as it is, which is null until the construir
    // methods have made the widget.
    QPushButton *reintentarButton() const { return m_reintentar; }
    QLabel *soloLecturaView() const { return m_soloLectura; }
    QWidget *pdfSection() const { return m_pdfSection; }
    CotizacionComprobantePanel *pdfPanel() const { return m_pdfPanel; }
    QLineEdit *serieEdit() const { return m_serie; }
    QPushButton *fechaButton() const { return m_fecha; }
    QLineEdit *diasEdit() const { return m_dias; }
    QPushButton *monedaButton(const QString &codigo) const;
    QPushButton *formaPagoButton(const QString &codigo) const;
    QComboBox *clientesBox() const { return m_clientes; }
    QPushButton *nuevoClienteButton() const { return m_nuevoCliente; }
    QComboBox *tipoDocBox() const { return m_tipoDoc; }
    QLineEdit *numDocEdit() const { return m_numDoc; }
    QLabel *numDocLabel() const;
    QLineEdit *razonSocialEdit() const { return m_razonSocial; }
    QLineEdit *direccionEdit() const { return m_direccion; }
    QLineEdit *telefonoEdit() const { return m_telefono; }
    QLineEdit *emailEdit() const { return m_email; }
    QPushButton *agregarContactoButton() const { return m_agregarContacto; }
    QWidget *contactoSection() const { return m_contactoSection; }
    QPushButton *quitarContactoButton() const { return m_quitarContacto; }
    QLineEdit *contactoNombreEdit() const { return m_contactoNombre; }
    QLineEdit *contactoEmailEdit() const { return m_contactoEmail; }
    QPushButton *agregarLineaButton() const { return m_agregarLinea; }
    // This one goes through m_lineasEditor without a null check, unlike the plain getters around
    // it, so the line editor must already have been built when it is called.
    int lineasMostradas() const { return m_lineasEditor->cantidadLineas(); }
    QPushButton *quitarLineaButton(int linea) const;
    QComboBox *modoBox(int linea) const;
    QLineEdit *codigoManualEdit(int linea) const;
    QWidget *resumenSection() const { return m_resumenSection; }
    QLabel *resumenValor(int fila) const;
    FinanzasChoiceChip *chip(int indice) const;
    QPlainTextEdit *textoOpcional(int indice) const;
    QLabel *errorGuardadoView() const { return m_errorGuardado; }
    ModuleMasterSheetSaveButton *guardarButton() const { return m_guardar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *cerrarButton() const { return m_cerrar; }
    QPushButton *enviarButton() const { return m_enviar; }
    QPushButton *aceptarButton() const { return m_aceptar; }

signals:
    void cerrarSolicitado();
    void guardado();

private:
    // Answers the FacturacionLineasEditoresVista base class, which can reach the line editor
    // through this override without knowing the form.
    const FacturacionLineasEditor *lineasEditor() const override { return m_lineasEditor; }

    QWidget *construirEmision();
    QWidget *construirCliente();
    QWidget *construirContacto();
    QWidget *construirLineas();
    QWidget *construirResumen();
    QWidget *construirInformacion();
    QWidget *construirPie();
    void llenarClientes();
    void refrescar();
    void refrescarLineas();
    void refrescarResumen();

    QCoro::Task<void> cargarDetalle();
    QCoro::Task<void> cargarDescripcionesHistoricas();
    QCoro::Task<void> elegirFecha();
    QCoro::Task<void> abrirNuevoClienteMaestro();
    QCoro::Task<void> guardarAhora();
    // The body is taken by value on purpose: a coroutine keeps by-value parameters in its own
    // frame, so the form data stays valid after the first suspension, when the caller's copy may
    // be gone.
    QCoro::Task<void> crearAhora(CotizacionFormulario body);
    void comprobarAlta();
    // `work` is also held by value. If the lambda inside is itself a coroutine, its captures live
    // in that function object, which has to exist until the awaited task ends.
    QCoro::Task<void> tomarAlta(std::function<QCoro::Task<IssueResult<CotizacionResumen>>()> work);
    QCoro::Task<void> accionDeFlujo(bool enviar);
    QCoro::Task<void> pedirAccion(bool enviar);
    QCoro::Task<void> ampliarPdf(QByteArray bytes);
    void setOcupado(bool guardando, bool on);

    // Members are initialised in the order they are declared, so m_deps is ready before m_state.
    // Keep this order if the state ever needs a service at construction.
    CotizacionSheetDeps m_deps;
    CotizacionSheetState m_state;
    bool m_refrescando = false;

    // The nullptr defaults matter: the getters above can be called at any time and would otherwise
    // hand out garbage before the widgets exist.
    QLabel *m_errorCarga = nullptr;
    QPushButton *m_reintentar = nullptr;
    QWidget *m_errorCargaFila = nullptr;
    QLabel *m_soloLectura = nullptr;
    QWidget *m_pdfSection = nullptr;
    CotizacionComprobantePanel *m_pdfPanel = nullptr;
    QLineEdit *m_serie = nullptr;
    QPushButton *m_fecha = nullptr;
    QLineEdit *m_dias = nullptr;
    QList<QPushButton *> m_monedas;
    QList<QPushButton *> m_formasPago;
    QComboBox *m_clientes = nullptr;
    QPushButton *m_nuevoCliente = nullptr;
    QComboBox *m_tipoDoc = nullptr;
    QLineEdit *m_numDoc = nullptr;
    QWidget *m_numDocField = nullptr;
    QLineEdit *m_razonSocial = nullptr;
    QWidget *m_razonSocialField = nullptr;
    QLineEdit *m_direccion = nullptr;
    QLineEdit *m_telefono = nullptr;
    QLineEdit *m_email = nullptr;
    QPushButton *m_agregarContacto = nullptr;
    QWidget *m_contactoSection = nullptr;
    QPushButton *m_quitarContacto = nullptr;
    QLineEdit *m_contactoNombre = nullptr;
    QLineEdit *m_contactoTelefono = nullptr;
    QLineEdit *m_contactoEmail = nullptr;
    QPushButton *m_agregarLinea = nullptr;
    FacturacionLineasEditor *m_lineasEditor = nullptr;
    QWidget *m_resumenSection = nullptr;
    QList<QLabel *> m_resumenValores;
    QList<FinanzasChoiceChip *> m_chips;
    QList<QPlainTextEdit *> m_textos;
    QList<QWidget *> m_textosFields;
    QLabel *m_errorGuardado = nullptr;
    QWidget *m_pieEditable = nullptr;
    ModuleMasterSheetSaveButton *m_guardar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_cerrar = nullptr;
    QWidget *m_banner = nullptr;
    QPushButton *m_enviar = nullptr;
    QPushButton *m_aceptar = nullptr;
};

// Opens the editor over `context` for a new quote (no id) or an existing
// one; `done` gets true after a save and none when it was closed.
ModuleSheet<bool> *showCotizacionSheet(QWidget *context, const FacturacionSheetScopeBag &bag, qint64 branchId,
                                       qint64 companyId, std::optional<qint64> cotizacionId,
                                       const QString &serieDefault, std::function<void(std::optional<bool>)> done);
