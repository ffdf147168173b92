#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/finance/models/billetera_digital.h"
#include "features/finance/models/instrumento_financiero.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"
#include "features/modules/pagos/models/pago_con_items_detalle.h"
#include "features/modules/pagos/api/pagos_api.h"
#include "features/modules/pagos/models/pago_vouchers.h"
#include "features/modules/proveedores/models/proveedor.h"
#include "features/finance/domain/excepcion_tesoreria.h"
#include "core/api/ordered_json.h"
#include "features/general/form_state.h"

#include <QJsonObject>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The listing view the payment sheet was opened from.
enum class RegistrarPagoSheetContexto { alta, parcial, pagados };

// The sheet's three views. `verificando` → `editable` or `soloLectura`;
// nothing leaves `soloLectura`.
enum class RegistrarPagoVista { verificando, soloLectura, editable };

// What the sheet runs once it is shown.
enum class RegistrarPagoArranque {
    nuevo,             // loaders, then thumbnails
    cargarSoloLectura, // the full payment, then the loaders
    verificarBorrador, // the server check of the draft first
};

// The split check panel's three looks.
enum class RegistrarPagoRepartoLook { cuadrado, guia, aviso };

// A voucher attached to the payment; the thumbnail comes later.
struct RegistrarPagoVoucherLocal
{
    QString fileId;
    QString nombre;
    QByteArray miniaturaPng;
};

// The voucher modes of a payment of several expenses, in the order shown.
enum class RegistrarPagoSegComp { paraTodos, cadaGasto, agrupacionLibre, sinComprobante };

// Where a refusal sends the user in the company module.
enum class RegistrarPagoDestino { ninguno, billeteras, cuentasBancarias };

// What a write sends, as the checks left it.
struct RegistrarPagoPreparado
{
    qint64 idLibro = 0;
    QList<PagoItemAplicado> items;
    QString moneda;
    Decimal total;
};

// The preparation's outcome: the data, or why not (an empty warning means a
// panel or a loader already tells).
struct RegistrarPagoPreparacion
{
    std::optional<RegistrarPagoPreparado> datos;
    QString aviso;
    RegistrarPagoDestino destino = RegistrarPagoDestino::ninguno;
};

// What the sheet is given.
struct RegistrarPagoEntrada
{
    QList<GastoPendiente> gastos;
    QList<CuentaBancaria> cuentas;
    std::optional<CuentaBancaria> cuentaDetracciones;
    CuentaBancaria cuentaInicial;
    std::optional<PagoConGastosGrupo> grupo;
    RegistrarPagoSheetContexto contexto = RegistrarPagoSheetContexto::alta;
    bool soloLectura = false;
    // The payment date of a new payment.
    QDate hoy;
};

// The payment sheet's state apart from its widgets: view, method, account,
// wallet, credit instrument, balance and amounts. Every amount is read by
// parseMonto and compared in Decimal.
class RegistrarPagoForm
{
public:
    static constexpr int kMaxBilleterasVisibles = 4;

    explicit RegistrarPagoForm(RegistrarPagoEntrada entrada);

    const RegistrarPagoEntrada &entrada() const { return m_in; }
    const QList<GastoPendiente> &gastos() const { return m_gastos; }
    void setGastos(const QList<GastoPendiente> &gastos) { m_gastos = gastos; }
    bool unGasto() const { return m_gastos.size() == 1; }
    QString moneda() const;

    // View and lifecycle.
    RegistrarPagoArranque arranque() const;
    RegistrarPagoVista vista() const;
    std::optional<bool> borradorVerificado() const { return m_borradorVerificado; }
    // The server's word on the draft; false once the view left verifying.
    bool verificacionResuelta(bool sigueEnBorrador);
    void verificacionFallida();
    bool camposOperacionHabilitados() const;
    bool interaccionBloqueada() const;
    // Saving is the form's write, confirming the other one.
    void setGuardando(bool v) { m_busy.setSaving(v); }
    void setConfirmando(bool v) { m_busy.setWorking(v); }
    const FormBusy &busy() const { return m_busy; }
    bool hayPagoParcialPrevioEnGastos() const;
    // Restores the sheet from the fetched stored payment.
    void aplicarBorradorInicial(const PagoConItemsDetalle &detalle);
    const QList<PagoAplicacionGastoLine> &lineasGuardadas() const { return m_lineasGuardadas; }
    const QList<RegistrarPagoVoucherLocal> &vouchers() const { return m_vouchers; }
    void setMiniatura(const QString &fileId, const QByteArray &png);
    std::optional<QDate> fechaPago() const { return m_fechaPago; }
    void setFechaPago(QDate fecha) { m_fechaPago = fecha; }
    QString referencia() const { return m_referencia; }
    void setReferencia(const QString &texto) { m_referencia = texto; }
    bool requiereComprobante(qint64 idGasto) const { return m_requiereComprobante.value(idGasto, true); }
    void setRequiereComprobante(qint64 idGasto, bool v) { m_requiereComprobante.insert(idGasto, v); }
    bool comprobantePorGasto() const { return m_comprobantePorGasto; }
    bool agrupacionLibre() const { return m_agrupacionLibre; }
    const std::optional<QList<ComprobanteGrupoAgrupacion>> &gruposAgrupacionLibre() const { return m_grupos; }
    bool planAgrupacionLibreConFilas() const;

    // Vouchers, suppliers and voucher modes.
    static bool comprobanteFijadoSin(const GastoPendiente &g);
    void agregarVoucher(const RegistrarPagoVoucherLocal &v) { m_vouchers.append(v); }
    void quitarVoucher(int indice);
    std::optional<PagoVoucherRef> voucherPrimario() const;
    // None means "Varios".
    std::optional<Proveedor> proveedorElegido(qint64 idGasto) const;
    void setProveedorElegido(qint64 idGasto, const std::optional<Proveedor> &p);
    RegistrarPagoSegComp segCompMultiActual() const;
    // Returns whether the free-grouping dialog is to be opened.
    bool aplicarSegCompMulti(RegistrarPagoSegComp modo);
    void setGruposAgrupacionLibre(const QList<ComprobanteGrupoAgrupacion> &grupos) { m_grupos = grupos; }
    Decimal montoGastoParaAgrupacion(qint64 idGasto) const { return montoAplicadoEnEstePago(idGasto); }
    // The plan check before a save: the warning, or none when it passes.
    std::optional<QString> validarAgrupacionLibreParaGuardar() const;
    // The day/month/year of the payment date; a stored date that could not
    // be read shows nothing until one is picked.
    QString fechaPagoTexto() const;
    static QDate primeraFechaPago() { return QDate(2020, 1, 1); }
    QDate ultimaFechaPago() const { return m_in.hoy.addDays(365); }

    // Saving.
    bool requiereComprobanteParaItem(qint64 idGasto) const;
    QList<PagoItemAplicado> items() const;
    static Decimal sumMontoItems(const QList<PagoItemAplicado> &items);
    std::optional<OrderedJsonObject> metaJsonParaGuardar(const QList<PagoItemAplicado> &items) const;
    // None: no commission key; `ceroSiNoAplica` gives 0 instead.
    std::optional<Decimal> comisionBancariaParaApi(bool ceroSiNoAplica) const;
    // What the controller is handed for a create; an update states the
    // commission always (`ceroSiNoAplica`).
    PagoRegistro registro(const RegistrarPagoPreparado &datos, const std::optional<QString> &modalidad,
                          bool confirmarMontoAlto, bool ceroSiNoAplica) const;
    // The checks in their order; marks the split's errors as shown.
    RegistrarPagoPreparacion prepararDatosPagoSinSaldo();
    // The modality options of a "MODALIDAD_REQUERIDA" refusal: trimmed,
    // without blanks or repeats, sorted.
    static QStringList opcionesModalidad(const std::optional<QJsonObject> &advertencia);
    // The payment medium and wallet of a wallet method; none otherwise.
    std::optional<QString> medioPagoParaApi() const;
    std::optional<qint64> idBilleteraParaApi() const;
    // Confirm after a save: the lines that need a treasury exception. The
    // local rule for when the service cannot tell: an expense found nowhere
    // or paid past its total.
    static bool requiereExcepcionLocal(const QList<PagoAplicacionGastoLine> &lineas,
                                       const QList<GastoPendiente> &delController,
                                       const QList<GastoPendiente> &delSheet);
    static std::optional<ExcepcionTesoreriaResumen>
    resumenExcepcionTesoreria(const QList<PagoAplicacionGastoLine> &lineas, const QList<GastoPendiente> &delController,
                              const QList<GastoPendiente> &delSheet, const QSet<qint64> &idsRequeridos);

    // Suppliers: the service's candidates in its order, each matched to the
    // catalogue by id, then by RUC, else made from its RUC; a candidate with
    // neither is dropped, and repeats are left out.
    static QList<Proveedor> resolverCandidatos(const QList<QJsonObject> &candidatos, const QList<Proveedor> &catalogo);
    // The suggestions first, then the rest of the catalogue.
    static QList<Proveedor> opcionesProveedor(const QList<Proveedor> &sugeridos, const QList<Proveedor> &catalogo);
    // The options whose name, RUC or trade name holds the query (all for a blank one).
    static QList<Proveedor> filtrarProveedores(const QList<Proveedor> &opciones, const QString &query);
    // "Varios" for none, else the name, "  ·  " and the RUC.
    static QString textoProveedor(const std::optional<Proveedor> &p);

    // The read-only view's labels.
    QString tituloPagoConfirmado() const;
    QString labelMedioPagoConsulta() const;
    QString labelCuentaConsulta() const;
    // "Caja", "Billetera" or "Cuenta".
    QString etiquetaCuentaConsulta() const;
    static QString labelRubroConsulta(const GastoPendiente &g);
    static QString textoExpedienteConsulta(const GastoPendiente &g);
    // The commission the view shows: the field's, else the stored one.
    std::optional<Decimal> comisionConsulta() const;
    QString monedaConsulta() const;
    // "Rubro" rows by distinct concept, or "Sin clasificación" when one lacks it.
    QList<std::pair<QString, QString>> rubrosConsulta() const;

    // Method.
    QString medio() const { return m_medio; }
    bool esMedioCredito() const;
    bool esMedioDigital() const;
    bool esEfectivo() const { return m_medio == QLatin1String("efectivo"); }
    static QString labelDePlataforma(const QString &plataforma);
    // Returns whether the balance of the chosen account is to be loaded.
    bool elegirMedioPrincipal(const QString &id);
    bool elegirBilletera(const QString &plataforma);

    // Wallets and credit instruments.
    void setCargandoBilleteras() { m_cargandoBilleteras = true; m_errorBilleteras.reset(); }
    // Keeps the active wallets; returns whether the wallet's account balance is to be loaded.
    bool setBilleteras(const QList<BilleteraDigital> &todas);
    void setErrorBilleteras(const QString &texto);
    bool cargandoBilleteras() const { return m_cargandoBilleteras; }
    const std::optional<QString> &errorBilleteras() const { return m_errorBilleteras; }
    const QList<BilleteraDigital> &billeteras() const { return m_billeteras; }
    // The visible platforms, sorted alphabetically.
    QStringList billeterasVisibles() const;
    // Every platform the chooser offers, sorted.
    QStringList plataformasBilleteras() const;
    // The chooser's "Aplicar"; returns whether the balance is to be loaded.
    bool aplicarBilleterasVisibles(const QStringList &plataformas);
    const std::optional<BilleteraDigital> &billeteraSeleccionada() const { return m_billetera; }
    // The wallet's own account is not among the accounts: saving is refused.
    bool billeteraSinCuenta() const;
    void setCargandoInstrumentos(bool v) { m_cargandoInstrumentos = v; }
    bool cargandoInstrumentos() const { return m_cargandoInstrumentos; }
    void setInstrumentosCredito(const QList<InstrumentoFinanciero> &lista);
    QList<InstrumentoFinanciero> instrumentosCreditoFiltrados() const;
    const std::optional<InstrumentoFinanciero> &instrumentoSeleccionado() const { return m_instrumento; }
    void elegirInstrumento(qint64 idInstrumento);
    // After the loaders: the stored wallet and instrument of a restored payment.
    void syncSeleccionDesdePago();

    // Accounts.
    bool pagoPermiteOpcionDetracciones() const;
    QString modoCuentaPago() const;
    bool enModoCuentaDetracciones() const;
    bool modoComplementoOperativo() const { return m_complemento; }
    QList<CuentaBancaria> cuentasPermitidas() const;
    void alinearCuentaConPermitidas();
    const CuentaBancaria &cuentaSeleccionada() const { return m_cuenta; }
    void elegirCuenta(qint64 idCuenta);
    // A stored payment whose ledger account matches none: nothing is saved
    // until the user picks one.
    bool cuentaGuardadaSinResolver() const { return m_cuentaSinResolver; }
    std::optional<qint64> idInstrumentoLibro() const;

    // Balance. A request takes a number; only the latest one's answer counts.
    quint64 pedirSaldo();
    bool recibirSaldo(quint64 numero, std::optional<Decimal> saldo);
    bool cargandoSaldo() const { return m_cargandoSaldo; }
    const std::optional<Decimal> &saldo() const { return m_saldo; }
    // A credit method shows no balance.
    bool muestraSaldo() const { return !esMedioCredito(); }
    // The cap and check of the detractions account hold only when paying from it.
    bool topeDetraccionesAplica() const;
    std::optional<Decimal> excedenteDetracciones() const;
    bool cambiarAComplementoOperativo();

    // Amounts.
    QString montoTexto() const { return m_montoTexto; }
    void setMontoTexto(const QString &t) { m_montoTexto = t; }
    QString lineaTexto(qint64 idGasto) const { return m_lineas.value(idGasto); }
    void setLineaTexto(qint64 idGasto, const QString &t) { m_lineas.insert(idGasto, t); }
    bool comisionActiva() const { return m_comisionActiva; }
    void setComisionActiva(bool v);
    QString comisionTexto() const { return m_comisionTexto; }
    void setComisionTexto(const QString &t) { m_comisionTexto = t; }
    bool repartoManual() const { return m_repartoManual; }
    bool segundoReparto() const { return m_segundoReparto; }
    void setSegundoReparto(bool v) { m_segundoReparto = v; }
    void asegurarRepartoManualMulti();

    static Decimal leerMonto(const QString &texto);
    Decimal montoTotalHero() const { return leerMonto(m_montoTexto); }
    Decimal totalFromRows() const;
    Decimal totalAplicado() const;
    Decimal montoAplicadoEnEstePago(qint64 idGasto) const;
    Decimal topeMontoAplicableLinea(const GastoPendiente &gasto) const;
    Decimal montoPorPagarTotal() const;
    bool esMontoTotalExceso(Decimal x) const;
    bool hayInteraccionRepartoManual() const;
    bool usaDistribucionManualMontos() const;
    std::optional<QString> mensajeValidacionMonto(const GastoPendiente &gasto, const QString &texto) const;
    bool operacionPagoCompletaEnSheet() const;
    bool aplicaCargoBancario() const;
    bool comisionEditableEnSheet() const;
    std::optional<Decimal> parseComisionBancaria() const;
    std::optional<Decimal> comisionProrrateadaParaVisual() const;
    std::optional<QString> mensajeValidacionComision() const;
    void actualizarComisionVisualSegunCompletitud();
    std::pair<bool, QString> resumenValidacionRepartoManual(bool mostrarErrores) const;
    QString mensajeGuiaRepartoManual() const;
    // The panel's look and text; none when it is hidden.
    std::optional<std::pair<RegistrarPagoRepartoLook, QString>> panelReparto() const;

    // Why the account cannot be saved as it stands, or none.
    std::optional<QString> avisoCuentaParaGuardar() const;
    // The warning of an amount above the detractions balance, or none.
    std::optional<QString> avisoSaldoDetracciones() const;

    static QString dosDecimales(Decimal d) { return d.roundedToCents().toString(2); }

private:
    std::optional<Decimal> montoGuardado() const;
    std::optional<Decimal> comisionGuardada() const;
    void sincronizarBilleteraConMedio();
    void sincronizarCreditoConMedio();
    void aplicarTopeMontoDetracciones();
    void reiniciarRequiereComprobante();

    RegistrarPagoEntrada m_in;
    QList<GastoPendiente> m_gastos;
    QString m_montoTexto;
    QString m_comisionTexto;
    bool m_comisionActiva = false;
    QString m_referencia;
    FormBusy m_busy;
    std::optional<QDate> m_fechaPago;
    QString m_medio = QStringLiteral("transferencia");
    QHash<qint64, QString> m_lineas;
    bool m_repartoManual = false;
    bool m_segundoReparto = false;
    QHash<qint64, bool> m_requiereComprobante;
    bool m_comprobantePorGasto = true;
    bool m_agrupacionLibre = false;
    std::optional<QList<ComprobanteGrupoAgrupacion>> m_grupos;
    QHash<qint64, Proveedor> m_proveedores;
    std::optional<bool> m_borradorVerificado;
    QList<PagoAplicacionGastoLine> m_lineasGuardadas;
    QList<RegistrarPagoVoucherLocal> m_vouchers;
    CuentaBancaria m_cuenta;
    bool m_cuentaSinResolver = false;
    bool m_complemento = false;
    std::optional<Decimal> m_saldo;
    bool m_cargandoSaldo = false;
    quint64 m_saldoSeq = 0;
    QList<BilleteraDigital> m_billeteras;
    QStringList m_visibles;
    std::optional<BilleteraDigital> m_billetera;
    bool m_cargandoBilleteras = false;
    std::optional<QString> m_errorBilleteras;
    QList<InstrumentoFinanciero> m_instrumentos;
    std::optional<InstrumentoFinanciero> m_instrumento;
    bool m_cargandoInstrumentos = false;
};
