#pragma once

#include "core/api/issue_once.h"
#include "core/api/operation.h"
#include "features/finance/models/pago.h"
#include "features/modules/pagos/forms/registrar_pago_form.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class CajaBancosRepository;
class FinanzasAdjuntoField;
class FinanzasRegistroSheetFooter;
class ModuleMasterSheetSaveButton;
struct FinanzasAdjuntoEntry;
class TesoreriaApiException;
class CobrosRepository;
class ComprobanteGrupoResumenCard;
class CuentasEmpresaSource;
class EconomicosRepository;
class ProveedorAutocompleteVarios;
class ProveedoresRepository;
class FinanzasPeriodoStore;
class KorvanMoneyField;
class ModulesProviders;
class PagosController;
class PagosRepository;
class PermissionsNotifier;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// What the payment sheet works with, taken from the login's objects by its opener.
struct RegistrarPagoDependencias
{
    PagosController *controller = nullptr;
    PagosRepository *pagos = nullptr;
    // The company's wallets and credit instruments.
    CuentasEmpresaSource *empresa = nullptr;
    CobrosRepository *cobros = nullptr;
    CajaBancosRepository *cajaBancos = nullptr;
    FinanzasPeriodoStore *periodo = nullptr;
    const PermissionsNotifier *permisos = nullptr;
    // For the read-only concept field; without it the concept shows as text.
    EconomicosRepository *economicos = nullptr;
    // The supplier catalogue of the no-voucher lines; without it only the suggestions.
    ProveedoresRepository *proveedores = nullptr;

    // How long, after a create whose answer was lost, the drafts are looked
    // at for the one it made; none: the issue-once routine's own window.
    std::optional<std::chrono::milliseconds> plazoBorradorPerdido;

    static RegistrarPagoDependencias desde(ModulesProviders &providers, const PermissionsNotifier *permisos);
};

// What the opener gives besides the collaborators.
struct RegistrarPagoSheetArgs
{
    RegistrarPagoEntrada entrada;
    // Run once after a successful save, right after the sheet closed.
    std::function<void()> onSaved;
};

// The payment sheet: a new payment, a stored draft (checked with the service
// first) or a payment shown read-only. The form state decides; the widgets
// are built once and follow it.
class RegistrarPagoSheet : public QWidget
{
    Q_OBJECT
public:
    RegistrarPagoSheet(RegistrarPagoDependencias deps, RegistrarPagoSheetArgs args, QWidget *parent = nullptr);
    ~RegistrarPagoSheet() override;

    const RegistrarPagoForm &form() const { return m_form; }
    // What a write needs to stop the sheet from being dismissed.
    bool ocupado() const { return m_form.interaccionBloqueada() && m_ocupado; }

    QStackedWidget *vistas() const { return m_vistas; }
    KorvanMoneyField *montoField() const { return m_monto; }
    QLineEdit *lineaEdit(qint64 idGasto) const;
    QCheckBox *comisionSwitch() const { return m_comisionSwitch; }
    KorvanMoneyField *comisionField() const { return m_comision; }
    QAbstractButton *medioButton(const QString &id) const;
    QAbstractButton *billeteraButton(const QString &plataforma) const;
    QComboBox *cuentaBox() const { return m_cuentaBox; }
    QComboBox *instrumentoBox() const { return m_instrumentoBox; }
    QLabel *cuentaFija() const { return m_cuentaFija; }
    QLabel *cuentaAviso() const { return m_cuentaAviso; }
    QLabel *saldoView() const { return m_saldoView; }
    QLabel *saldoNota() const { return m_saldoNota; }
    QLabel *detraccionesAviso() const { return m_detraccionesAviso; }
    QPushButton *complementoButton() const { return m_complemento; }
    QLabel *repartoPanel() const { return m_reparto; }
    QLabel *guardarAviso() const { return m_guardarAviso; }
    QWidget *desgloseSection() const { return m_desglose; }
    QLabel *soloLecturaTitulo() const { return m_tituloLectura; }
    QWidget *soloLecturaCuerpo() const { return m_lecturaCuerpo; }
    // The footer's buttons for the sheet's context: the save button, the
    // confirm button (a draft opened from "Pagados" only), and the closing
    // button ("Cancelar" of a new payment, "Cerrar" of a payment that cannot
    // be edited; none otherwise).
    QPushButton *guardarButton() const;
    QPushButton *confirmarButton() const;
    QPushButton *cancelarButton() const;
    FinanzasRegistroSheetFooter *pieRegistro() const { return m_pieRegistro; }
    QPushButton *comprobarButton() const { return m_comprobar; }
    QPushButton *fechaButton() const { return m_fecha; }
    QLineEdit *referenciaEdit() const { return m_referencia; }
    QPushButton *requiereButton(bool con) const { return con ? m_conComprobante : m_sinComprobante; }
    FinanzasAdjuntoField *voucherField() const { return m_voucherField; }
    QAbstractButton *modoCard(RegistrarPagoSegComp modo) const { return m_modoCards.value(int(modo)); }
    // The summary cards of the voucher plan, in plan order, and the flat rows' host.
    QList<ComprobanteGrupoResumenCard *> planTarjetas() const { return m_planTarjetas; }
    QWidget *filasPlano() const { return m_filasPlano; }
    QWidget *filaGasto(qint64 idGasto) const { return m_filasGasto.value(idGasto); }
    QPushButton *planButton() const { return m_planButton; }
    QLabel *headerTitulo() const { return m_headerTitulo; }
    QWidget *clasificacion() const { return m_clasificacion; }
    QCheckBox *exigeSwitch(qint64 idGasto) const { return m_exige.value(idGasto); }
    ProveedorAutocompleteVarios *proveedorField(qint64 idGasto) const { return m_proveedorFields.value(idGasto); }
    const QList<Proveedor> &catalogoProveedores() const { return m_catalogo; }
    QCoro::Task<void> loadProveedores();
    QCoro::Task<void> cargarSugerenciasParaGasto(qint64 idGasto);

    // The write flows and the voucher actions (public for tests).
    QCoro::Task<void> guardarBorradorNuevo();
    QCoro::Task<void> guardarCambiosBorradorEdicion(std::optional<QString> modalidadOverride = std::nullopt);
    QCoro::Task<void> confirmarBorradorDesdeEdicion();
    QCoro::Task<void> pickFileVoucher();
    QCoro::Task<void> uploadVoucherBytes(QByteArray bytes, QString nombre, std::optional<QByteArray> thumbnailBytes);
    QCoro::Task<void> abrirVouchersConsulta();
    QCoro::Task<void> abrirModalAgrupacionLibre();

    // The grid's rows, as laid out for the width now.
    int filasMetodo() const { return m_filasMetodo; }

    // The start-up that runs once the sheet is shown (public for tests).
    QCoro::Task<void> arrancar();
    // The start-up ran to its end (loaders and thumbnails included).
    bool arrancado() const { return m_arrancado; }

signals:
    void cerrado();
    // After a save or a confirmation: the sheet closes with the result true.
    void guardado();
    void ocupadoChanged(bool ocupado);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static FinanzasAdjuntoEntry entradaVoucher(const QList<RegistrarPagoVoucherLocal> &vouchers, int i,
                                               const QPointer<RegistrarPagoSheet> &self);
    void construirEditable(QWidget *page);
    QWidget *construirCabecera(QWidget *page);
    QWidget *construirClasificacion(QWidget *page);
    QWidget *construirFechaYComprobantes(QWidget *page);
    QWidget *construirModos(QWidget *page);
    QWidget *construirPie(QWidget *page);
    void refrescarComprobantes();
    void colocarPlanEnTarjetas(const QList<ComprobanteGrupoAgrupacion> &plan);
    void refrescarLectura();
    void refrescarPie();
    void setGuardando(bool v);
    void setConfirmando(bool v);
    void avisarOcupado();
    bool puedeConfirmarDerecho() const;
    std::optional<RegistrarPagoPreparado> preparar();
    QCoro::Task<OperationOutcome<void>> escribir(RegistrarPagoPreparado datos, std::optional<QString> modalidad,
                                                 bool montoAlto, bool actualizar, bool validarFondos, bool recargar,
                                                 bool confirmando);
    QCoro::Task<void> guardarConRespuestas(bool actualizar, std::optional<QString> modalidadOverride);
    QCoro::Task<std::optional<QString>> resolverModalidadRequerida(TesoreriaApiException refusal);
    QCoro::Task<OperationOutcome<IssueResult<Pago>>> registrarNuevo(RegistrarPagoPreparado datos,
                                                                    std::optional<QString> modalidad, bool montoAlto);
    QCoro::Task<void> comprobarDeNuevo();
    QCoro::Task<bool> confirmacionRequiereExcepcionTesoreria(qint64 idPago);
    QCoro::Task<std::optional<ExcepcionTesoreriaResumen>> resumenExcepcionTesoreriaParaPago(qint64 idPago);
    QCoro::Task<bool> aplicarExcepcionTesoreriaSiNecesaria(qint64 idPago);
    QCoro::Task<void> confirmarYCerrar(qint64 idPago, bool reintentar);
    QCoro::Task<void> elegirFecha();
    void cerrarTrasGuardado(const QString &mensaje);
    ProveedorAutocompleteVarios *construirProveedor(qint64 idGasto, QWidget *parent);
    void pedirProveedores(QList<qint64> idsGasto);
    QCoro::Task<void> cargarProveedoresYSugerencias(QList<qint64> idsGasto);
    void construirSoloLectura(QWidget *page);
    void refrescar();
    void refrescarCuenta();
    void refrescarMetodos();
    void refrescarMontos();
    void colocarMetodos();
    void elegirMedio(const QString &id);
    void elegirBilletera(const QString &plataforma);
    void mostrarSelectorBilleteras();
    void cargarSaldo();

    QCoro::Task<void> verificarYBootstrapBorrador();
    QCoro::Task<void> cargarPagoExistenteSoloLectura();
    QCoro::Task<void> bootstrapBilleterasYSaldo();
    QCoro::Task<void> loadBilleteras();
    QCoro::Task<void> loadInstrumentosCredito();
    QCoro::Task<void> loadSaldo();
    QCoro::Task<std::optional<Decimal>> saldoDisponible(CuentaBancaria cuenta);
    QCoro::Task<void> precargarMiniaturas();
    void recargarListado();

    RegistrarPagoDependencias m_deps;
    RegistrarPagoSheetArgs m_args;
    RegistrarPagoForm m_form;
    bool m_ocupado = false;
    bool m_refrescando = false;
    bool m_arrancado = false;

    QStackedWidget *m_vistas = nullptr;
    QWidget *m_verificando = nullptr;
    QWidget *m_soloLectura = nullptr;
    QWidget *m_editable = nullptr;
    QLabel *m_tituloLectura = nullptr;
    QWidget *m_lecturaCuerpo = nullptr;
    KorvanMoneyField *m_monto = nullptr;
    QCheckBox *m_comisionSwitch = nullptr;
    KorvanMoneyField *m_comision = nullptr;
    QWidget *m_metodosHost = nullptr;
    QGridLayout *m_metodosGrid = nullptr;
    QList<QAbstractButton *> m_metodos;
    int m_filasMetodo = 1;
    QWidget *m_billeterasHost = nullptr;
    QVBoxLayout *m_billeterasColumn = nullptr;
    QStringList m_billeterasPuestas;
    QHash<QString, QAbstractButton *> m_billeteraButtons;
    QLabel *m_billeterasTexto = nullptr;
    QLabel *m_detraccionesAviso = nullptr;
    QPushButton *m_complemento = nullptr;
    QComboBox *m_cuentaBox = nullptr;
    QWidget *m_cuentaBoxField = nullptr;
    QComboBox *m_instrumentoBox = nullptr;
    QWidget *m_instrumentoField = nullptr;
    QLabel *m_cuentaFija = nullptr;
    QLabel *m_cuentaAviso = nullptr;
    QLabel *m_saldoTitulo = nullptr;
    QLabel *m_saldoView = nullptr;
    QLabel *m_saldoNota = nullptr;
    QWidget *m_desglose = nullptr;
    QWidget *m_filasPlano = nullptr;
    QHash<qint64, QWidget *> m_filasGasto;
    // The plan the cards were built for; rebuilt only when it changes.
    QList<ComprobanteGrupoAgrupacion> m_planEnTarjetas;
    QList<ComprobanteGrupoResumenCard *> m_planTarjetas;
    QHash<qint64, KorvanMoneyField *> m_lineas;
    QHash<qint64, QCheckBox *> m_exige;
    QHash<qint64, ProveedorAutocompleteVarios *> m_proveedorFields;
    QList<Proveedor> m_catalogo;
    bool m_cargandoCatalogo = false;
    QHash<qint64, QList<Proveedor>> m_sugerencias;
    QSet<qint64> m_cargandoSugerencias;
    QFrame *m_repartoCaja = nullptr;
    QLabel *m_repartoIcono = nullptr;
    QLabel *m_reparto = nullptr;
    QLabel *m_guardarAviso = nullptr;
    // A new payment and a draft opened from "Pagados" have the registration
    // footer; a draft opened elsewhere one save button; a payment that cannot
    // be edited only "Cerrar".
    FinanzasRegistroSheetFooter *m_pieRegistro = nullptr;
    ModuleMasterSheetSaveButton *m_pieGuardar = nullptr;
    QPushButton *m_pieCerrar = nullptr;
    QPushButton *m_comprobar = nullptr;
    QLabel *m_incierto = nullptr;
    QLabel *m_headerTitulo = nullptr;
    QLabel *m_headerEjecutora = nullptr;
    QWidget *m_clasificacion = nullptr;
    QPushButton *m_fecha = nullptr;
    QLineEdit *m_referencia = nullptr;
    QLabel *m_referenciaTitulo = nullptr;
    QWidget *m_requiereBox = nullptr;
    QPushButton *m_conComprobante = nullptr;
    QPushButton *m_sinComprobante = nullptr;
    FinanzasAdjuntoField *m_voucherField = nullptr;
    bool m_subiendoVoucher = false;
    QWidget *m_modos = nullptr;
    QHash<int, QAbstractButton *> m_modoCards;
    QPushButton *m_planButton = nullptr;
    QLabel *m_planTitulo = nullptr;
    QLabel *m_planResumen = nullptr;
    // A create or a confirmation whose outcome is not known yet: no write
    // is offered again until it is.
    enum class Incierto { ninguno, borrador, confirmacion };
    Incierto m_incertidumbre = Incierto::ninguno;
    // Unknown: one more look, as the data layer gave it.
    std::function<QCoro::Task<IssueResult<Pago>>(const QObject *)> m_comprobarOtraVez;
    // Issued closes; not issued and refused show their text and open the
    // action again; unknown keeps it closed and offers "Comprobar de nuevo".
    void mostrarResultado(Incierto cual, const IssueResult<Pago> &resultado);
    bool m_guardandoFlag = false;
    bool m_confirmandoFlag = false;
    bool m_guardado = false;
};

// Opens the sheet as a bottom sheet over `context` (85 % of the height
// unless given) and completes with true after a save, none when it is closed.
QCoro::Task<std::optional<bool>> abrirRegistrarPagoSheet(QWidget *context, RegistrarPagoDependencias deps,
                                                         RegistrarPagoSheetArgs args, double heightFactor = 0.85);
