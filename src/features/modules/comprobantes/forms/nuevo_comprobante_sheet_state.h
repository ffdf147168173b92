#pragma once

#include "core/formatting/decimal.h"
#include "core/formatting/number_field_rule.h"
#include "core/api/ordered_json.h"
#include "features/finance/domain/constancia_sustento.h"
#include "features/finance/ejecutora_scope.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/general/form_state.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_registro_logic.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_detalle.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_pasos.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;
class ClientesRepository;
class ComprobantesApi;
class ComprobantesGastosFuente;
class ContabilidadRepository;
class EmpresaRepository;
class NuevoComprobanteOrigen;
class ServiciosRepository;

// The largest voucher file the sheet reads and sends (picked or captured).
inline constexpr qint64 kMaxBytesAdjuntoComprobante = 15 * 1024 * 1024;

// What the voucher sheet works with, taken once from the login's objects by
// the screen that opens it. It owns nothing.
struct NuevoComprobanteDependencias
{
    ComprobantesApi *api = nullptr;
    // The payables lists (expenses and payments).
    ComprobantesGastosFuente *gastos = nullptr;
    EmpresaRepository *empresa = nullptr;
    ClientesRepository *clientes = nullptr;
    ServiciosRepository *servicios = nullptr;
    ContabilidadRepository *contabilidad = nullptr;
    // The executing units the user may see (none: all).
    EjecutorasPermitidas ejecutoras;
    // appClock() when none.
    const Clock *reloj = nullptr;
    // What the collaborators live in (the login's providers): the sheet
    // closes when it goes.
    QPointer<QObject> alcance;
    // The byte ceiling of a voucher file (tests pass a small one).
    qint64 maxBytesAdjunto = kMaxBytesAdjuntoComprobante;
};

// The listing's state filter when it opened the sheet.
using ComprobanteRegistroContexto = comprobantes_banda::ContextoRegistro;

// How the listing opens the sheet.
struct NuevoComprobanteEntrada
{
    // A copy of the listing's voucher rows.
    QList<QJsonObject> comprobantes;
    // The expenses the voucher is for (the selection, or those of the voucher opened).
    QList<GastoPendiente> gastosIniciales;
    ComprobanteRegistroContexto contexto = ComprobanteRegistroContexto::alta;
    bool soloLectura = false;
    // The draft being edited; none for a new voucher.
    std::optional<qint64> comprobanteBorradorId;
    std::optional<QJsonObject> comprobanteInicial;
};

// The origin of the voucher chosen on the first step.
enum class NuevoComprobanteModo { libro, escanear, subir };

// The fields whose message shows under them.
enum class NuevoComprobanteCampo { serie, numero, total };

// One of the three lists the sheet reads when it opens.
struct NuevoComprobanteLectura
{
    // As many rows as the limit: the service may have left some out.
    bool cortada = false;
    // The friendly text of the last failed read; none once a read succeeded.
    std::optional<QString> error;
    bool leida = false;
};

// The voucher sheet's state apart from its widgets: the document fields as
// typed, the item lines and the amounts derived from them, the expenses and
// the payment the voucher justifies, the steps and the opening load. Every
// amount is read from its text on use (nothing cached); the typed texts are
// never rewritten except by the rules that write them on purpose.
class NuevoComprobanteSheetState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimiteGastos = 300;
    static constexpr int kLimitePagos = 200;
    static constexpr int kLimiteComprobantes = 500;

    NuevoComprobanteSheetState(NuevoComprobanteDependencias deps, NuevoComprobanteEntrada entrada,
                               QObject *parent = nullptr);
    ~NuevoComprobanteSheetState() override;

    const NuevoComprobanteEntrada &entrada() const { return m_entrada; }
    const NuevoComprobanteDependencias &dependencias() const { return m_deps; }
    bool esBorradorEnEdicion() const;
    bool esNuevo() const { return !m_entrada.comprobanteBorradorId && !m_entrada.soloLectura; }

    // ---- opening and loading ----
    // Starts the opening reads (the expenses, payments and vouchers, and the
    // company RUC) as the kind of opening asks. Call once, after connecting.
    void abrir();
    // The three lists again; `segundoPlano` keeps the loading mark down.
    QCoro::Task<void> cargarGastosYPagos(bool segundoPlano = false);
    QCoro::Task<void> cargarRucEmpresa();
    // The failed lists read again (the "Reintentar" of the first step).
    void reintentarCarga();
    bool cargando() const { return m_busy.loading(); }
    // The marks of a save and of a confirmation (both the sheet's saving mark).
    bool guardando() const { return m_busy.saving(); }
    bool confirmando() const { return m_busy.working(); }
    void setGuardando(bool on);
    void setConfirmando(bool on);
    const FormBusy &busy() const { return m_busy; }
    const NuevoComprobanteLectura &lecturaGastos() const { return m_lecturaGastos; }
    const NuevoComprobanteLectura &lecturaPagos() const { return m_lecturaPagos; }
    const NuevoComprobanteLectura &lecturaComprobantes() const { return m_lecturaComprobantes; }
    // False when the voucher rows are only the listing's (their read failed).
    bool comprobantesDelServicio() const { return m_comprobantesDelServicio; }
    // "primeros 300 gastos · primeros 200 pagos"; empty when no list was cut.
    QString notaListasCortadas() const;
    // The failed reads in one friendly line; empty when none failed.
    QString errorCarga() const;
    // A draft whose expenses or payments did not load would be saved with its
    // payment and relations rebuilt from lists that are not there.
    bool cargaImpideGuardar() const;
    // The text to show when it does.
    static QString textoCargaImpideGuardar();

    // ---- steps ----
    NuevoComprobantePaso paso() const { return m_paso; }
    // The checks of leaving the current step forward: none when it may be
    // left, else the text to show (a field's own message stays under it).
    std::optional<QString> problemaPasoSiguiente();
    // Forward after the checks; on the items step nothing moves (saving is
    // NuevoComprobanteEnvio's). Whether the step moved.
    bool pasoSiguiente();
    // Back one step; false on the first (the sheet closes).
    bool pasoAnterior();
    // Whether the problem of pasoSiguiente is an error rather than a warning.
    bool problemaEsError() const { return m_problemaEsError; }
    const FieldChecks<NuevoComprobanteCampo> &campos() const { return m_campos; }
    // The voucher could be saved as a new draft now.
    bool listoParaGuardarBorradorNuevo() const;
    // The rules the fields and this state read their numbers by.
    static NumberFieldRule reglaTotal();
    static NumberFieldRule reglaUnitario();
    static NumberFieldRule reglaCantidad();
    // The message of a line's number field that cannot be read; none when both read.
    std::optional<QString> problemaLinea(int indice) const;

    // ---- typed document fields (the setters are the user's edits) ----
    NuevoComprobanteModo modo() const { return m_modo; }
    void setModo(NuevoComprobanteModo modo);
    const QString &tipo() const { return m_tipo; }
    void setTipo(const QString &tipo);
    bool aplicaRetencionRh() const { return m_aplicaRetencionRh; }
    void setAplicaRetencionRh(bool aplica);
    const QString &moneda() const { return m_moneda; }
    void setMoneda(const QString &moneda);
    QDate fechaEmision() const { return m_fechaEmision; }
    void setFechaEmision(const QDate &fecha);
    const QString &serie() const { return m_serie; }
    void setSerie(const QString &texto);
    const QString &numero() const { return m_numero; }
    void setNumero(const QString &texto);
    const QString &ruc() const { return m_ruc; }
    void setRuc(const QString &texto);
    const QString &razonSocial() const { return m_razonSocial; }
    void setRazonSocial(const QString &texto);
    const QString &totalTexto() const { return m_totalTexto; }
    void setTotalTexto(const QString &texto);
    // The program's write of the total: two decimals when above 0, else empty.
    void setTotal(Decimal monto);
    const QString &rucClienteDocumento() const { return m_rucClienteDocumento; }
    void setRucClienteDocumento(const QString &ruc) { m_rucClienteDocumento = ruc; }
    const std::optional<QString> &rucEmpresa() const { return m_rucEmpresa; }
    void setRucEmpresa(std::optional<QString> ruc) { m_rucEmpresa = std::move(ruc); }
    const std::optional<QJsonObject> &compraLibroSel() const { return m_compraLibroSel; }
    void setCompraLibroSel(std::optional<QJsonObject> fila) { m_compraLibroSel = std::move(fila); }
    bool detalleDesdeDocumento() const { return m_detalleDesdeDocumento; }
    void setDetalleDesdeDocumento(bool desde) { m_detalleDesdeDocumento = desde; }
    const std::optional<QString> &nombreArchivo() const { return m_nombreArchivo; }
    void setAdjunto(std::optional<qint64> idArchivo, std::optional<QString> nombre);

    // Something was typed since the sheet opened (a background refresh then
    // leaves the fields alone).
    bool sucio() const { return m_sucio; }

    // The type list, in order: (label, value).
    static const QList<std::pair<QString, QString>> &tiposComprobante();
    static const QStringList &monedas();
    // The label of a type value; the value itself when not listed.
    static QString etiquetaTipo(const QString &valor);

    // ---- derived amounts ----
    // parseMonto of the total; an unreadable text counts 0.
    Decimal totalComprobante() const;
    bool esRh() const;
    bool usaIgvAutomatico() const;
    Decimal subtotalCalculado() const;
    Decimal igvCalculado() const;
    Decimal retencionRhCalculada() const;
    Decimal totalParaCuadrePago() const;
    // The company-RUC check of the document's customer RUC.
    std::optional<QString> mensajeSiRucClienteNoCoincideConEmpresa() const;

    // ---- item lines ----
    const QList<NuevoComprobanteLinea> &detalle() const { return m_detalle; }
    // The user's edits of a line (the listeners run unless the program is writing).
    void setDescripcion(int indice, const QString &texto);
    void setCantidadTexto(int indice, const QString &texto);
    void setUnitarioTexto(int indice, const QString &texto);
    std::optional<int> indiceLineaSaldo() const;
    bool lineaEsLibre(int indice) const;
    std::optional<Decimal> importeSaldoFijoLinea(int indice) const;
    bool lineaUsaCalculoSaldoFijo(int indice) const;
    Decimal sumaImporteLineasLibres() const;
    Decimal importeItemEfectivoLinea(int indice) const;
    Decimal detalleImporteBruto() const;
    Decimal igvDeItems() const;
    Decimal totalItems() const;
    Decimal diferenciaConTotalComprobante() const;
    bool cuadraCorrectamente() const;
    // The non-empty lines as the voucher client takes them, in order.
    QList<ComprobanteDetalleApiDraft> detalleApiItems() const;

    void recalcularUnitarioDesdeCantidadSaldo(int indice);
    void recalcularCantidadDesdeUnitarioSaldo(int indice);
    void propagarSaldoALineaFija();
    void sincronizarLineaUnicaDesdeTotalComprobante();
    void actualizarLineaCantidadYUnitario(int indice, Decimal cantidad, Decimal unitario);
    // ±0.001, never below 0.001.
    void nudgeCantidadMilesimo(int indice, int delta);
    void agregarDetalleInicial();
    void agregarDetalle();
    // Refused with fewer than two lines or while the lines are fixed.
    bool quitarDetalle(int indice);
    void usarUnSoloItem();
    void reemplazarDetalleItems(QList<NuevoComprobanteLinea> lineas);
    NuevoComprobanteLinea crearDetalleDraft(const QString &descripcion, const std::optional<GastoPendiente> &gasto,
                                            Decimal cantidad, Decimal unitario,
                                            const std::optional<QJsonObject> &desdeMapa = std::nullopt) const;
    bool detalleMultiGastoFijo() const;
    bool esPlanAgrupacionLibre() const;
    void normalizarDescripcionesDetalle();
    void limpiarParteGeneral();
    bool ignorandoCambioCantidad() const { return m_ignorarCambioCantidad; }
    bool ignorandoCambioUnitario() const { return m_ignorarCambioUnitario; }

    // ---- expenses and payment ----
    const QList<GastoPendiente> &gastos() const { return m_gastos; }
    const QList<Pago> &pagos() const { return m_pagos; }
    const QList<QJsonObject> &comprobantesExistentes() const { return m_comprobantesExistentes; }
    const std::optional<GastoPendiente> &gastoPrincipal() const { return m_gastoPrincipal; }
    void setGastoPrincipal(std::optional<GastoPendiente> gasto);
    // In insertion order, each id once.
    const QList<qint64> &gastosRelacionadosIds() const { return m_gastosRelacionadosIds; }
    void setGastosRelacionadosIds(const QList<qint64> &ids);
    const std::optional<Pago> &pagoSel() const { return m_pagoSel; }
    void setPagoSel(std::optional<Pago> pago);
    const std::optional<QJsonObject> &comprobanteCargado() const { return m_comprobanteCargado; }
    // Test seam: the lines exactly as given (their own expense ties), no rule run.
    void setDetalleTalCual(QList<NuevoComprobanteLinea> lineas);
    // Test and later-flow seams: the lists as a load would leave them.
    void setListasCargadas(QList<GastoPendiente> gastos, QList<Pago> pagos, QList<QJsonObject> comprobantes);

    QList<GastoPendiente> gastosSeleccionados() const;
    bool seleccionDesdeListado() const { return !m_entrada.gastosIniciales.isEmpty(); }
    std::optional<GastoPendiente> gastoInicialCoincidente(const GastoPendiente &g) const;
    GastoPendiente fusionarGastoConInicialSiHaceFalta(const GastoPendiente &g) const;
    std::optional<GastoPendiente> gastoPendienteParaTotales(qint64 idGasto) const;
    QList<GastoPendiente> gastosLineasPlanAgrupacionLibre(const GastoPendiente &grupo) const;
    std::optional<GastoPendiente> anclaGrupoAgrupacionLibre() const;
    void asegurarGastosExtraPlanAgrupacionLibre();
    void asegurarGastosExtraPagoParaTodos();
    std::optional<qint64> idPagoAnclaOperacion() const;
    std::optional<Pago> pagoAnclaOperacion() const;
    static bool pagoMetaEsParaTodos(const std::optional<Pago> &pago);
    bool pagoMetaCubreGastosSeleccion(const Pago &pago) const;
    bool esPagoComprobanteParaTodos() const;
    bool operacionFiscalEsParaTodos() const;
    std::optional<Decimal> montoPagoParaTodosAncla() const;
    std::optional<qint64> idPagoPersistirComprobante() const;
    std::optional<qint64> idAplicacionPersistirComprobante() const;
    QList<QJsonObject> comprobantesUnion() const;
    std::optional<QJsonObject> mapComprobanteBorradorEnEdicion() const;
    std::optional<QJsonObject> comprobanteMapEnEdicion(std::optional<qint64> idComprobante) const;

    // ---- paid and justified amounts of the selection ----
    // An amount counts when above 0.01; sums are held against the total
    // within 0.10, lines against payments within 0.15.
    std::optional<qint64> idPagoVinculadoComprobante() const;
    // What treasury paid for the expense, as the balance takes it.
    Decimal pagadoEfectivoGastoParaCuadre(const GastoPendiente &g) const;
    Decimal pagadoVistaSheetParaGasto(const GastoPendiente &g) const;
    Decimal pagadoTotalOperacionPago(qint64 idPago) const;
    // The draft being edited is left out of what is justified.
    MontosFiscalesOperacion montosFiscalesReferencia(const GastoPendiente &g) const;
    Decimal pagadoFiscalReferencia(const GastoPendiente &g) const;
    Decimal rendidoFiscalReferencia(const GastoPendiente &g) const;
    // Summed once per dedupe key over the selection, to cents.
    Decimal sumaFiscalDedupeSeleccion(const std::function<Decimal(const GastoPendiente &)> &monto) const;
    Decimal pagadoSeleccionado() const;
    // What the other vouchers (drafts too) justify of the expense, never the
    // draft being edited.
    Decimal rendidoFiscalOtrosSinBorradorEnEdicion(qint64 idGasto) const;
    // 0 for an exempt expense.
    Decimal porRendirGasto(const GastoPendiente &g) const;
    bool gastoSinMasPagosPorAplicar(const GastoPendiente &g) const;
    // What line `indice` justifies (scaled to the net for a fee receipt with withholding).
    Decimal importeBrutoLineaParaRendicionFiscal(int indice) const;
    // Lines worth 0.01 or less are left out.
    QList<Decimal> importesBrutosLineasDetalle() const;
    std::optional<int> indiceLineaDetalleParaGasto(qint64 idGasto) const;
    Decimal sumaImporteLineasDetalleParaGasto(qint64 idGasto) const;
    // Same length, not empty, and pairwise within 10 cents once sorted.
    static bool multisetMontosCoincideCentavos(const QList<Decimal> &a, const QList<Decimal> &b);
    bool cuadreMultiGastoLineasConPagos() const;
    bool desgloseReconciliableConTotalPago() const;

    // ---- preparing, checking and writing a draft ----
    // The economic classification of a line from its stored map, else the
    // expense; the line's expense id is left alone.
    static void aplicarRelacionEconomicaAlDetalle(NuevoComprobanteLinea &linea, const std::optional<GastoPendiente> &gasto,
                                                  const std::optional<QJsonObject> &desdeMapa = std::nullopt);
    // Ties each line to its expense and classification after the selection changed.
    void sincronizarRelacionEconomicaDetallePorIndice(bool force = false);
    void emparejarDetalleConGastosSiMultiples();
    // As many lines as expenses (two or more): the k-th largest line to the
    // k-th largest payment when the amounts match to 10 cents, else each line,
    // largest first, to the nearest free payment (the first on a tie).
    void emparejarDraftsListaConGastosPorImporte(QList<NuevoComprobanteLinea> &lineas,
                                                 const QList<GastoPendiente> &gastos) const;
    void prepararDetalleAntesDeGuardar();
    struct ProblemaContenido
    {
        QString texto;
        bool esError = false;
    };
    // The content checks of a save or a confirmation, the first that fails.
    std::optional<ProblemaContenido> validarContenidoComprobante();
    // The item maps as the body carries them.
    QList<OrderedJsonObject> detalleApiItemsJson() const;
    // The same read back as the voucher rules read item lines.
    QList<QJsonObject> detalleApiItemsMapas() const;
    OrderedJsonObject metaJsonParaApi() const;
    // What the voucher client writes into the create and update bodies.
    ComprobanteCompraCuerpo cuerpoParaApi() const;
    // The expense ids the body's meta data justifies ("ids_gasto").
    QList<qint64> idsGastoMetaParaApi() const;
    std::optional<QList<qint64>> idsGastoMetaSustitutos() const;
    bool tipoSoloOperativo() const;

    // ---- confirming ----
    bool comprobanteBorradorEnEdicionTieneCierreExcepcionRendicion() const;
    bool detalleCubreGastosModoPagoParaConfirmar() const;
    bool rendicionFiscalSuficienteParaConfirmar() const;
    bool puedeConfirmarBorradorEnFirme() const;
    QList<GapConstanciaSustento> gapsConstanciaSustentoParaConfirmar() const;
    bool hayGapsConstanciaSustento() const { return !gapsConstanciaSustentoParaConfirmar().isEmpty(); }
    bool puedeProcederAConfirmarOConstancia() const;
    bool sugiereExcepcionRendicionPorGapPagoParaTodos() const;
    std::optional<QString> mensajeSiVinculoFiscalIncompletoParaPersistir() const;

    // ---- the balance card ----
    enum class TonoCuadre { verde, naranja, ambar, neutro };
    struct EstadoVisualCuadre
    {
        TonoCuadre tono = TonoCuadre::ambar;
        QString icono;
        QString texto;
    };
    EstadoVisualCuadre estadoVisualCuadre() const;
    // The items' share of the total, 0..1 (0 without a total).
    double progresoCuadre() const;

    // ---- a confirmed voucher's title and header ----
    QString tituloComprobanteConfirmado() const;
    struct CabeceraConfirmado
    {
        // The razón social, else the type's label.
        QString principal;
        // "RUC …", else the type's label under a razón social; empty for none.
        QString secundaria;
        QString fecha;
    };
    CabeceraConfirmado cabeceraConfirmado() const;

    // ---- description suggestions (nuevo_comprobante_sugerencias.cpp) ----
    // The expense a line stands for: its own, else the selected one at its
    // place, else the principal one.
    std::optional<GastoPendiente> gastoParaLineaDetalle(int indice) const;
    // The first of the RUC field, the register row's and the principal
    // expense's that reads as 11 digits; empty for none.
    QString rucProveedorActualParaSugerencias() const;
    static bool textoEsEtiquetaClasificadorEconomico(const QString &texto, const QString &especifica,
                                                     const QString &generica, const QString &grupo);
    // The descriptions of other vouchers for the line, best first.
    QStringList opcionesDescripcionParaLinea(int indice) const;
    QStringList opcionesDescripcionItemComprobante(const QString &especifica, const QString &generica,
                                                   const QString &grupo, std::optional<qint64> idEconomico,
                                                   std::optional<qint64> idPago, const QString &ruc) const;
    // What the line's field offers for the typed text: at most 30.
    QStringList opcionesDescripcionFiltradasParaLinea(int indice, const QString &valor) const;
    static QStringList sugerenciasDescripcionSinPrefijosRedundantes(const QStringList &textos);
    static constexpr int kMaxSugerenciasDescripcion = 30;
    bool sugerenciaDescripcionSuprimida(int indice) const;
    // The user tapped or edited the line's description: its list may open again.
    void reabrirSugerenciasDescripcion(int indice);
    void suprimirSugerenciasDescripcion();
    void asignarDescripcionProgramatica(int indice, const QString &texto, bool suprimirOverlay = true);
    bool asignandoDescripcion() const { return m_asignandoDescripcion > 0; }
    void aplicarSugerenciaDescripcionDesdeGastoSiAplica();

    // ---- unit prices and per-expense lines (nuevo_comprobante_precios.cpp) ----
    void aplicarDetalleMultiplesGastosOperacion(const QList<GastoPendiente> &gastos);
    void aplicarDetalleLineasSiPlanAgrupacionLibre();
    void aplicarDetalleUnicoSiPagoParaTodos();
    // One request per economic item, one after the other; only the newest
    // load stores what it got.
    QCoro::Task<void> cargarSugerenciasPrecioUnitario();
    std::optional<qint64> idEconomicoParaLibroDesdeListas(const GastoPendiente &g) const;
    std::optional<Decimal> precioUnitarioSugeridoParaDetalle(int indice) const;
    Decimal montoDefinidoEnPagoParaGasto(const GastoPendiente &g) const;
    void aplicarPrecioUnitarioSugeridoALinea(int indice, std::optional<Decimal> monto);
    void sembrarPreciosUnitariosDetalleMulti(const QList<GastoPendiente> &gastos);
    void aplicarSugerenciasPrecioUnitarioEnDetalle();
    const QHash<qint64, Decimal> &preciosUnitariosSugeridos() const { return m_preciosUnitariosSugeridos; }
    const std::optional<QString> &rucSugerenciasPrecios() const { return m_rucSugerenciasPrecios; }
    // Test seam: the suggestions as a load would leave them.
    void setPreciosUnitariosSugeridos(QHash<qint64, Decimal> precios, std::optional<QString> ruc = std::nullopt);

    // ---- the attachment (nuevo_comprobante_adjunto.cpp) ----
    // What a picked file may weigh; a larger one is refused before it is read.
    static constexpr qint64 kTechoBytesAdjunto = kMaxBytesAdjuntoComprobante;
    const std::optional<qint64> &idArchivo() const { return m_idArchivo; }
    // The thumbnail (or picture) shown for the attachment, not the file.
    const QByteArray &archivoBytes() const { return m_archivoBytes; }
    void setArchivoBytes(QByteArray bytes);
    bool subiendoAdjunto() const { return m_subiendoAdjunto; }
    static std::optional<QString> mimeTypeParaAdjuntoComprobante(const QString &nombre);
    // Makes the thumbnail of the file when the pick gave none.
    using MiniaturaAdjunto = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray)>;
    // Sends the file once; the error text to show, none when it was stored
    // (or the sheet went). The attachment stays as it was on any failure.
    QCoro::Task<std::optional<QString>> uploadAdjuntoDesdeBytes(QByteArray bytes, QString nombre,
                                                               std::optional<QString> mimeType,
                                                               std::optional<QByteArray> miniatura,
                                                               MiniaturaAdjunto hacerMiniatura = {});
    // Clears the whole general part of the voucher, the attachment with it.
    void quitarAdjunto();

    // ---- the read-only consultation (nuevo_comprobante_consulta.cpp) ----
    // The loaded voucher, else the listing's.
    std::optional<QJsonObject> comprobanteMapActivo() const;
    QList<qint64> idsAdjuntoComprobanteActivos() const;
    bool tieneAdjuntoComprobanteAbierto() const;
    // The file ids tried for a voucher's attachment, in order.
    QList<qint64> idsArchivoAdjuntoCandidatos(const QJsonObject &comprobante) const;
    // The attachment's name as a stored voucher holds it ("comprobante_adjunto_N.pdf" last).
    static std::optional<QString> nombreAdjuntoDesdeComprobante(const QJsonObject &comprobante);
    // The stored voucher over the listing's row (the listing's alone when
    // the read fails), applied to the fields.
    QCoro::Task<void> cargarConsultaSoloLectura();

    // Runs on each load's end after the lists are stored; the later flows
    // (stored-voucher prefill, description and price suggestions, payment
    // autoselection) hook here. None by default.
    struct TrasCarga
    {
        std::function<void()> prefillDesdeComprobanteExistente;
        std::function<void()> sugerenciaDescripcion;
        std::function<void()> cargarHistorialEconomico;
        std::function<void()> autoseleccionPago;
        // After the payment is settled: one line per expense where the
        // payment or plan asks for it.
        std::function<void()> detallePorGasto;
    };
    void setTrasCarga(TrasCarga hooks) { m_trasCarga = std::move(hooks); }

    // ---- first step: origin, purchase register, extraction ----
    NuevoComprobanteOrigen &origen() { return *m_origen; }
    const NuevoComprobanteOrigen &origen() const { return *m_origen; }
    const QByteArray &miniaturaAdjunto() const { return m_archivoBytes; }
    std::optional<qint64> idArchivoAdjunto() const { return m_idArchivo; }
    std::optional<qint64> idCapturaAdjunta() const { return m_idCapturaAdjunta; }
    // Item lines from a document's lines: the extracted or fiscal items when
    // there are any, else the stored lines, each tied to the expense at its
    // position (or the only one); paired by amount when they match in number.
    QList<NuevoComprobanteLinea> draftsDesdeLineasDetalleYItems(const QList<QJsonObject> &lineas,
                                                                const QList<QJsonObject> &items, bool llevaIgv,
                                                                const std::optional<QList<GastoPendiente>> &gastosParaLineas,
                                                                const std::optional<QJsonObject> &comprobante);
    // A voucher's "detalle_lineas" and "items", by "orden" then id.
    static QList<QJsonObject> lineasOrdenadasDesdeComprobante(const QJsonObject &c);
    static QList<QJsonObject> itemsOrdenadosDesdeComprobante(const QJsonObject &c);
    // The draft's fresh copy, applied while nothing was typed.
    QCoro::Task<void> refrescarBorradorEnSheet();
    // A draft applied before the payments loaded carries a payment built from it.
    bool pagoConstruidoDesdeComprobante() const { return m_pagoConstruido; }

signals:
    void changed();
    // The sheet's saving mark (a save or a confirmation from its first await).
    void savingChanged(bool saving);
    void pasoChanged(NuevoComprobantePaso paso);
    // The content changed height: the sheet fits itself after the next frame.
    void ajusteAlturaPedido(bool animado);
    // Every description's list was closed: the views take the focus from
    // the description fields.
    void sugerenciasSuprimidas();

private:
    friend struct NuevoComprobanteCarga;
    friend class NuevoComprobanteOrigen;
    QDate hoy() const;
    void marcarSucio();
    void onTotalCambiado();
    void onCantidadCambiada(int indice);
    void onUnitarioCambiado(int indice);
    void escribirCantidad(int indice, Decimal q);
    void escribirUnitario(int indice, Decimal u);
    void agregarLinea(NuevoComprobanteLinea linea);
    void aplicarBorradorCargado(const QJsonObject &fila);
    void aplicarTrasCarga();
    void setLoading(bool on);
    bool validarCamposPaso2();

    NuevoComprobanteDependencias m_deps;
    NuevoComprobanteEntrada m_entrada;
    FormBusy m_busy;
    FieldChecks<NuevoComprobanteCampo> m_campos;
    NuevoComprobantePaso m_paso = NuevoComprobantePaso::origen;
    bool m_problemaEsError = false;
    bool m_sucio = false;

    NuevoComprobanteModo m_modo = NuevoComprobanteModo::libro;
    QString m_tipo = QStringLiteral("factura");
    bool m_aplicaRetencionRh = false;
    QString m_moneda = QStringLiteral("PEN");
    QDate m_fechaEmision;
    QString m_serie;
    QString m_numero;
    QString m_ruc;
    QString m_razonSocial;
    QString m_totalTexto;
    QString m_rucClienteDocumento;
    std::optional<QString> m_rucEmpresa;
    std::optional<QJsonObject> m_compraLibroSel;
    bool m_detalleDesdeDocumento = false;
    std::optional<qint64> m_idArchivo;
    std::optional<QString> m_nombreArchivo;
    QByteArray m_archivoBytes;
    std::optional<qint64> m_idRowCapturaAdjunta;
    std::optional<qint64> m_idCapturaAdjunta;

    QList<NuevoComprobanteLinea> m_detalle;
    quint64 m_siguienteUid = 1;
    bool m_ignorarCambioCantidad = false;
    bool m_ignorarCambioUnitario = false;

    QList<GastoPendiente> m_gastos;
    QList<Pago> m_pagos;
    QList<QJsonObject> m_comprobantesExistentes;
    bool m_comprobantesDelServicio = true;
    std::optional<GastoPendiente> m_gastoPrincipal;
    QList<qint64> m_gastosRelacionadosIds;
    std::optional<Pago> m_pagoSel;
    std::optional<QJsonObject> m_comprobanteCargado;

    // Suggestions and prices.
    QList<quint64> m_sugerenciaSuprimida;
    int m_asignandoDescripcion = 0;
    // Bumped whenever the lists the suggestions read are replaced.
    quint64 m_versionListas = 0;
    struct CacheSugerencias;
    mutable std::shared_ptr<CacheSugerencias> m_cacheSugerencias;
    QHash<qint64, Decimal> m_preciosUnitariosSugeridos;
    std::optional<QString> m_rucSugerenciasPrecios;
    int m_generacionPrecios = 0;
    bool m_subiendoAdjunto = false;

    NuevoComprobanteLectura m_lecturaGastos;
    NuevoComprobanteLectura m_lecturaPagos;
    NuevoComprobanteLectura m_lecturaComprobantes;
    // Only the newest load stores its lists.
    int m_generacionCarga = 0;
    TrasCarga m_trasCarga;
    NuevoComprobanteOrigen *m_origen = nullptr;
    bool m_pagoConstruido = false;
};

namespace nuevo_comprobante_ids {

// Ids count from 1.
inline bool positivo(const std::optional<qint64> &id)
{
    return id && *id >= 1;
}

// Nothing is left to justify: no voucher applies, or closed by exception.
inline bool exentoDeRendir(const GastoPendiente &g)
{
    return g.comprobanteNoAplica() || g.cierreExcepcionRendicionRegistrado();
}

// The confirmed payment of a row, else its draft one; none below 1.
inline std::optional<qint64> pagoDeFila(const GastoPendiente &g)
{
    const std::optional<qint64> id = g.idPagoReferenciaComprobantes ? g.idPagoReferenciaComprobantes : g.idPagoBorrador;
    return positivo(id) ? id : std::nullopt;
}

} // namespace nuevo_comprobante_ids
