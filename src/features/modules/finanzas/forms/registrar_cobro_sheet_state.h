#pragma once

#include "core/formatting/decimal.h"
#include "core/formatting/number_field_rule.h"
#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/instrumento_financiero.h"
#include "features/general/form_state.h"
#include "features/modules/cobros/api/cobros_api.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/servicio_pendiente.h"
#include "features/modules/economicos/models/economico_item.h"
#include "features/modules/finanzas/ui/registrar_cobro_sheet_params.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

class CobrosController;
class CuentasEmpresaSource;
class EconomicosRepository;
class FinanzasPeriodoStore;
class PermissionsNotifier;

// What the register-collection sheet works with, taken once from the login's
// objects by its opener.
struct RegistrarCobroDependencias
{
    CobrosController *controller = nullptr;
    // The company's wallets.
    CuentasEmpresaSource *empresa = nullptr;
    EconomicosRepository *economicos = nullptr;
    FinanzasPeriodoStore *periodo = nullptr;
    // Confirming needs `puede_confirmar`; none or not loaded denies it.
    const PermissionsNotifier *permisos = nullptr;
    // How long, after a write whose answer was lost, the reloaded lists are
    // looked at; none: the issue-once routine's own window.
    std::optional<std::chrono::milliseconds> plazoRespuestaPerdida;
};

// The sheet's mode, fixed at opening.
enum class RegistrarCobroModo { nuevo, edicionBorrador, soloLectura };

// What the body shows: the detraction decision first, or the full form. The
// step only ever gives way to the form.
enum class RegistrarCobroCuerpo { pasoDetraccion, formulario };

// The write under way (the one busy mark's stage, with the two kinds of its
// second write told apart).
enum class RegistrarCobroOcupado { ninguno, guardando, confirmando, aplicandoExcepcion };

// What the sheet does after a detraction decision of its first step.
enum class RegistrarCobroTrasDecision { nada, cerrar, mostrarFormulario };

// What a save sends, as the checks left it.
struct RegistrarCobroPreparado
{
    qint64 idLibro = 0;
    std::optional<qint64> idBilleteraBody;
    std::optional<QString> medioPagoBody;
    std::optional<qint64> idEconomico;
    std::optional<Decimal> montoSingle;
    std::optional<QString> ref;
    std::optional<QString> voucherFileId;
    std::optional<QString> voucherNombre;
};

// The preparation's outcome: the data, or why not (an empty warning: the
// form's own field messages tell).
struct RegistrarCobroPreparacion
{
    std::optional<RegistrarCobroPreparado> datos;
    QString aviso;
    // The warning sends the user to the company's wallets.
    bool irABilleteras = false;
};

// The voucher a collection is saved with.
struct RegistrarCobroVoucher
{
    std::optional<QString> fileId;
    std::optional<QString> nombre;
};

// The footer as the state allows it.
struct RegistrarCobroPie
{
    bool soloCerrar = false;
    bool puedeCancelar = false;
    bool puedeGuardar = false;
    bool puedeConfirmar = false;
    // "Aplicar excepción" takes the confirm button's place.
    bool muestraExcepcion = false;
    bool puedeExcepcion = false;
};

// The register-collection sheet's state apart from its widgets: mode and
// body, type, method, wallet and account, amount and its cap, the drafts the
// sheet holds and the one busy mark. Amounts are read by parseMonto and
// compared in Decimal.
class RegistrarCobroSheetState
{
public:
    static constexpr int kMaxPlataformasGrilla = 4;

    // Runs the opening steps in order: type, amount, date and account, the
    // given collections, the account's alignment.
    RegistrarCobroSheetState(RegistrarCobroSheetParams params, QDateTime ahora);

    const RegistrarCobroSheetParams &params() const { return m_params; }

    // Mode and body.
    RegistrarCobroModo modo() const;
    bool singleServicio() const { return m_params.servicios.size() == 1; }
    bool enEdicionBorrador() const { return modo() == RegistrarCobroModo::edicionBorrador; }
    bool soloLectura() const { return modo() == RegistrarCobroModo::soloLectura; }
    RegistrarCobroCuerpo cuerpo() const;
    bool pasoDetraccionPendiente() const;
    bool debeElegirDetraccion() const;
    std::optional<ServicioPendiente> servicioDetraccion() const;
    bool mostrarDetraccionEstadoInline() const;
    // Whether a service still needs the detraction decision: none taken, and
    // the service asks for it or SUNAT's SPOT subjects it.
    static bool necesitaDecisionDetraccion(const ServicioPendiente &s);

    // Services and drafts.
    QList<ServicioPendiente> serviciosActivos() const;
    const ServicioPendiente &servicioActivo() const;
    const std::optional<ServicioPendiente> &servicioRefrescado() const { return m_servicioRefrescado; }
    void setServicioRefrescado(const ServicioPendiente &s) { m_servicioRefrescado = s; }
    Decimal pendienteTotal() const;
    const QList<Cobro> &borradoresPorId() const { return m_borradores; }
    // Stores a collection the service returned, replacing the entry of its id.
    void guardarBorrador(const Cobro &c);
    std::optional<Cobro> borradorParaServicioYTipo(qint64 idServicio, const QString &tipo) const;
    std::optional<Cobro> borradorEnEdicionSingle() const;
    std::optional<QString> tipoCobroPersistido() const;
    bool hayCambiosTipoSinGuardar() const;
    bool contextoCobradoPagoTotalBorrador() const;

    // Amounts.
    QString montoTexto() const { return m_montoTexto; }
    void setMontoTexto(const QString &t) { m_montoTexto = t; }
    // The typed amount; 0 for a text that does not read.
    Decimal montoTecleado() const;
    Decimal montoAplicadoEnEsteCobro(const ServicioPendiente &s) const;
    // None: the service has no cap.
    std::optional<Decimal> topeMontoCobroServicio(const ServicioPendiente &s) const;
    bool hayDesfasePagoTotal() const;
    bool excepcionPendienteAntesConfirmar() const;
    bool puedeConfirmarTrasExcepcion() const;
    static bool montoLiquidaPendiente(Decimal monto, Decimal pendiente);
    // The field's rule and check: the message under the field, none when valid.
    static NumberFieldRule reglaMonto();
    std::optional<QString> validarMonto(const QString &texto) const;
    bool montoSoloLectura() const { return !singleServicio() || soloLectura(); }
    QString etiquetaMonto() const;
    static QString dosDecimales(Decimal d) { return d.roundedToCents().toString(2); }

    // Type.
    const QString &tipoCobro() const { return m_tipoCobro; }
    QStringList tiposCobroVisibles() const;
    bool esFlujoAdelantoSinTotal() const;
    // The type segment: adopts the voucher and exception of this type's draft.
    void elegirTipoCobro(const QString &id);

    // Method, wallets and account.
    const QString &metodo() const { return m_metodo; }
    bool esMedioDigital() const;
    bool esEfectivo() const { return m_metodo == QLatin1String("efectivo"); }
    bool mostrarGrillaBilleterasDigitales() const;
    // The base segment highlighted: a method other than the three shows "transferencia".
    QString metodoBaseResaltado() const;
    void elegirMetodo(const QString &id);
    // A wallet segment of the row; a platform outside the row changes nothing.
    void elegirPlataforma(const QString &plataforma);
    // The wallet dropdown.
    void elegirBilletera(qint64 idBilletera);
    void elegirInstrumento(qint64 idInstrumento);
    static QString labelDePlataforma(const QString &plataforma);
    static bool esCajaChica(const InstrumentoFinanciero &i);
    QList<InstrumentoFinanciero> instrumentosPermitidos() const;
    const InstrumentoFinanciero &instrumentoSeleccionado() const { return m_instrumento; }
    const std::optional<BilleteraDigital> &billeteraSeleccionada() const { return m_billetera; }
    QList<BilleteraDigital> billeterasDelMetodo() const;

    void setCargandoBilleteras();
    // The loaded list: keeps the active wallets, fills an empty row with the
    // first four platforms and follows the method.
    void setBilleteras(const QList<BilleteraDigital> &todas);
    // A failed load: the failure's own text.
    void setErrorBilleteras(const std::exception_ptr &fallo);
    bool cargandoBilleteras() const { return m_cargandoBilleteras; }
    const std::optional<QString> &errorBilleteras() const { return m_errorBilleteras; }
    const QList<BilleteraDigital> &billeteras() const { return m_billeteras; }
    const QStringList &plataformasGrilla() const { return m_grilla; }
    // The row's platforms, in wallet order.
    QStringList plataformasFila() const;
    // Every platform the chooser offers, sorted.
    QStringList plataformasSelector() const;
    // The chooser's "Aplicar" (at most four are kept).
    void aplicarPlataformasGrilla(const QStringList &plataformas);
    // After the wallets load when editing: method, wallet and account of the first draft.
    void alinearContextoDesdeBorradorReferencia();

    // Date, reference, classification, exception and voucher.
    const QDateTime &fechaCobro() const { return m_fechaCobro; }
    void setFechaCobro(const QDateTime &f) { m_fechaCobro = f; }
    QString fechaCobroTexto() const;
    static QDate primeraFechaCobro() { return QDate(2020, 1, 1); }
    static QDate ultimaFechaCobro(const QDateTime &ahora) { return ahora.date().addDays(365); }
    const QString &referencia() const { return m_referencia; }
    void setReferencia(const QString &t) { m_referencia = t.left(200); }
    const std::optional<EconomicoItem> &economicoSeleccionado() const { return m_economico; }
    void setEconomicoSeleccionado(const std::optional<EconomicoItem> &e) { m_economico = e; }
    static std::optional<EconomicoItem> economicoDesdeBorradorOServicio(const Cobro &c,
                                                                        const std::optional<ServicioPendiente> &s);
    const std::optional<ExcepcionCobro> &excepcionActual() const { return m_excepcion; }
    void setExcepcionActual(const std::optional<ExcepcionCobro> &e) { m_excepcion = e; }
    bool listoParaConfirmar() const;
    const std::optional<QString> &voucherFileId() const { return m_voucherFileId; }
    const std::optional<QString> &nombrePdfVoucher() const { return m_nombrePdfVoucher; }
    void setVoucher(const std::optional<QString> &fileId, const std::optional<QString> &nombre, bool subidoAhora);
    // An upload's answer, with the PDF sent and its thumbnail.
    void setVoucherSubido(const QString &fileId, const std::optional<QString> &nombre, const QByteArray &pdf,
                          const std::optional<QByteArray> &miniatura);
    // Clears the reference, name and thumbnail; nothing is deleted remotely.
    void quitarVoucher();
    const std::optional<QByteArray> &voucherMiniatura() const { return m_voucherMiniatura; }
    const std::optional<QByteArray> &voucherPdfBytes() const { return m_voucherPdfBytes; }
    bool cargandoMiniaturaVoucher() const { return m_cargandoMiniaturaVoucher; }
    void setCargandoMiniaturaVoucher(bool v) { m_cargandoMiniaturaVoucher = v; }
    // A stored voucher's download: its bytes, and the thumbnail when one was made.
    void setVoucherDescargado(const QByteArray &pdf, const std::optional<QByteArray> &miniatura);
    // A stored voucher whose thumbnail or bytes are missing and not asked for yet.
    bool debePrecargarMiniaturaVoucher() const;
    void marcarPrecargaVoucherIntentada() { m_precargaIntentadaPara = m_voucherFileId; }

    // The read-only view of a confirmed collection.
    std::optional<Cobro> cobroMostrado() const;
    QString tituloCobroConfirmado() const;
    std::optional<ExcepcionCobro> excepcionSoloLectura() const;
    QString labelTipoCobroResumen() const;
    QString labelMedioPagoResumen() const;
    QString labelCuentaResumen() const;
    // Empty without a detraction above 0.01.
    QString labelDetraccionResumen() const;
    QString monedaConsulta() const;
    Decimal totalConsulta() const;
    QString clienteConsulta() const;
    QString codigoServicioConsulta() const;
    static QString subtituloBannerExcepcion(const ExcepcionCobro &e);
    static QString tituloExcepcion(const ExcepcionCobro &e);
    static QString labelModoDetraccion(const QString &modo);
    static QString labelTipoCobro(const QString &tipo);
    static QString labelMetodo(const QString &metodo);
    bool voucherQuitado() const { return m_voucherQuitado; }
    bool voucherSubidoEnSesion() const { return m_voucherSubidoEnSesion; }
    void setVoucherSubidoEnSesion(bool v) { m_voucherSubidoEnSesion = v; }
    bool subiendoVoucher() const { return m_subiendoVoucher; }
    void setSubiendoVoucher(bool v) { m_subiendoVoucher = v; }

    // The detraction decision's reactions.
    RegistrarCobroTrasDecision onDetraccionEleccionCompleta(const QString &modo, const ServicioPendiente &actualizado);
    void onServicioDetraccionActualizado(const ServicioPendiente &s);
    void onPendienteRecalculado();

    // The busy mark.
    const FormBusy &busy() const { return m_busy; }
    RegistrarCobroOcupado ocupado() const;
    bool guardando() const { return ocupado() == RegistrarCobroOcupado::guardando; }
    bool confirmando() const { return ocupado() == RegistrarCobroOcupado::confirmando; }
    bool aplicandoExcepcion() const { return ocupado() == RegistrarCobroOcupado::aplicandoExcepcion; }
    // Enters a write only from idle, leaves it only to idle; whether it changed.
    bool setOcupado(RegistrarCobroOcupado stage, bool on);

    // The footer; `derechoConfirmar`: the rights loaded and `puede_confirmar`.
    RegistrarCobroPie pie(bool derechoConfirmar) const;

    // Saving.
    // The checks in their order; `formularioValido` and `economicoValido`
    // are the form's and the selector's own checks (they show their messages).
    RegistrarCobroPreparacion prepararDatosCobro(bool formularioValido, bool economicoValido) const;
    RegistrarCobroVoucher voucherParaPersistencia(const std::optional<Cobro> &borrador,
                                                  const RegistrarCobroPreparado &datos) const;
    // What the client is handed for one service.
    CobroNuevo cobroPara(const ServicioPendiente &s, const RegistrarCobroPreparado &datos,
                         bool confirmarMontoAlto) const;
    // The confirm button's checks; none when it may go on.
    std::optional<QString> avisoConfirmar(bool derechoConfirmar) const;
    std::optional<QString> avisoExcepcion() const;
    QString textoConfirmado() const;
    // Whether the amount is a surplus over the active service's cap.
    bool esExceso() const;

private:
    void aplicarDatosDesdeBorradores();
    void aplicarVoucherActivoDesdeBorrador(const std::optional<Cobro> &borrador);
    QString cuentaTexto(const InstrumentoFinanciero &i) const;
    void sincronizarBilleteraConMedio();
    void alinearInstrumentoConBilletera();
    void alinearInstrumentoConPermitidos();

    RegistrarCobroSheetParams m_params;
    std::optional<ServicioPendiente> m_servicioRefrescado;
    QString m_tipoCobro = QStringLiteral("pago_total");
    QString m_metodo = QStringLiteral("transferencia");
    InstrumentoFinanciero m_instrumento;
    QList<BilleteraDigital> m_billeteras;
    QStringList m_grilla;
    std::optional<BilleteraDigital> m_billetera;
    bool m_cargandoBilleteras = false;
    std::optional<QString> m_errorBilleteras;
    QString m_montoTexto;
    QString m_referencia;
    QDateTime m_fechaCobro;
    QList<Cobro> m_borradores;
    std::optional<ExcepcionCobro> m_excepcion;
    std::optional<EconomicoItem> m_economico;
    std::optional<QString> m_voucherFileId;
    std::optional<QString> m_nombrePdfVoucher;
    std::optional<QByteArray> m_voucherMiniatura;
    std::optional<QByteArray> m_voucherPdfBytes;
    bool m_cargandoMiniaturaVoucher = false;
    // The reference whose thumbnail was asked for (once per reference).
    std::optional<QString> m_precargaIntentadaPara;
    bool m_voucherQuitado = false;
    bool m_voucherSubidoEnSesion = false;
    bool m_subiendoVoucher = false;
    FormBusy m_busy;
    bool m_excepcionEnCurso = false;
};
