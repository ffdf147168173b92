#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/ejecutora_scope.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/general/record_search_index.h"
#include "features/modules/comprobantes/controllers/comprobantes_fila_estado.h"
#include "features/modules/comprobantes/controllers/comprobantes_gastos_fuente.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_context.h"
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ComprobantesApi;
class FinanzasPeriodoStore;

// Readers of voucher rows the listing shares with the voucher sheet.
namespace comprobantes_listado {

// The first snapshot entry of the row's expenses, or none.
std::optional<QJsonObject> primerSnapshotGastoRelacionado(const QJsonObject &comprobante);
// The first snapshot entry completed with the row's own descriptive fields
// (and the generic/specific split of its description); none when empty.
std::optional<QJsonObject> snapshotGastoRelacionadoEnriquecido(const QJsonObject &comprobante);
// "Combustible · Diesel B5" → (Combustible, Diesel B5); none without a separator.
std::optional<std::pair<QString, QString>> splitDescripcionGenericaEspecifica(const QString &texto);
// The trimmed text, "—" when empty.
QString textoTablaEconomicoComprobantes(const std::optional<QString> &texto);
// "—" without a date.
QString fmtDateDt(const std::optional<QDate> &fecha);
// "EVE-" and the id padded to 8 digits.
QString codigoExpedienteEventualPad8(qint64 id);
// The row's "id_comprobante" read from its text; none when it does not parse.
std::optional<qint64> idComprobanteDesdeMap(const QJsonObject &comprobante);
// The row's payment: "id_pago" (else "idPago"), else its related expenses,
// else its snapshot entries; positive or none.
std::optional<qint64> idPagoDesdeComprobante(const QJsonObject &comprobante);
// What the tables show as paid for an expense row.
Decimal pagadoVistaTablaPorGastoYLista(const QList<QJsonObject> &comprobantes, const GastoPendiente &gasto,
                                       const std::optional<QList<Pago>> &pagosParaAplicaciones);
// The header total: the declared fiscal total when it is above "total" +
// 0.02 or "total" is nothing, else "total" to cents.
Decimal totalFiscalCabeceraComprobante(const QJsonObject &comprobante);
// Sums over rows distinct by voucher id, attributed to one expense.
Decimal montoRendidoFiscalDesdeListaComprobantes(const QList<QJsonObject> &comprobantes, qint64 idGasto);
int conteoComprobantesConAtribucionFiscalGasto(const QList<QJsonObject> &comprobantes, qint64 idGasto);
Decimal montoRendidoFiscalCabecerasAtribuiblesAGasto(const QList<QJsonObject> &comprobantes, qint64 idGasto);
Decimal montoRendidoFiscalPreferidoParaGasto(const QList<QJsonObject> &comprobantes, qint64 idGasto);
// The smaller of the two, in cents.
Decimal rendidoFiscalCuadreConPagado(Decimal pagado, Decimal rendido);
// Paid minus justified in whole cents; a cent either way and anything
// negative are 0.
Decimal diffPagadoMenosRendidoCentavos(Decimal pagado, Decimal rendido);
// 0 draft with attachment, 1 draft, 2 confirmed, 3 anything else.
int rankComprobantePreferidoLinea(const QJsonObject &comprobante);
// Serie and number joined by "-", without a "-" at either end.
QString serieNumeroDocComprobante(const QJsonObject &comprobante);
// "id:" and the voucher id; without one "doc:" and the type (lower case),
// serie, number and issue date, each trimmed, joined by "|".
QString claveUnicaListadoComprobante(const QJsonObject &comprobante);
// The largest of the expense's total, what any voucher's snapshot declares
// for it and what the tables show as paid for it over `comprobantes`.
Decimal comprometidoVistaTablaPorGastoYLista(const QList<QJsonObject> &comprobantes, const GastoPendiente &gasto,
                                             const std::optional<QList<Pago>> &pagosParaAplicaciones = std::nullopt);
// Sums over the map entries of the voucher's expense snapshot.
struct MontosSnapshotGastos
{
    Decimal montoTotal;
    Decimal aplicado;
    Decimal pendiente;
};
MontosSnapshotGastos montosDesdeMetaGastosRelacionados(const QJsonObject &comprobante);

} // namespace comprobantes_listado

// The vouchers screen's state without its widgets: the loaded lists, their
// loads, the filters and selections the view shows, and the resolution of
// every expense, line, payment and voucher row with their fiscal amounts.
// Everything but the loads reads the loaded state only.
class ComprobantesListadoModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimiteComprobantes = 500;
    static constexpr int kLimiteGastos = 1000;
    static constexpr int kLimitePagos = 500;

    ComprobantesListadoModel(ComprobantesApi &api, ComprobantesGastosFuente &fuente, QObject *parent = nullptr);

    // --- Loaded state --------------------------------------------------
    const QList<QJsonObject> &comprobantes() const { return m_comprobantes; }
    // The purchase rows ("sentido" absent or "compra"), in list order.
    const QList<QJsonObject> &comprobantesCompra() const { return m_comprobantesCompra; }
    const QList<GastoPendiente> &gastosPendientesComprobante() const { return m_pendientes; }
    const QList<GastoPendiente> &gastosTodos() const { return m_todos; }
    const QList<PagoConGastosGrupo> &pagosAgrupados() const { return m_agrupados; }
    const QList<Pago> &pagos() const { return m_pagos; }
    // Moves with every change of the loaded data: what is kept over the
    // listing is kept for one generation.
    quint64 generacionDatos() const { return m_generacionDatos; }

    bool cargandoComprobantes() const { return m_cargandoComprobantes; }
    bool cargandoGastos() const { return m_cargandoGastos; }
    std::optional<QString> errorComprobantes() const { return m_errorComprobantes; }
    std::optional<QString> errorGastos() const { return m_errorGastos; }
    // A list that came back as long as its limit may have left rows out.
    bool comprobantesPosiblementeCortados() const { return m_comprobantesCortados; }
    bool gastosPosiblementeCortados() const { return m_gastosCortados; }
    bool pagosPosiblementeCortados() const { return m_pagosCortados; }

    // --- Screen state --------------------------------------------------
    // 0 Todos, 1 Por rendir, 2 Parcial, 3 Rendido.
    int estadoKpi = 1;
    std::optional<QString> filtroPagoKey;
    std::optional<QString> kpiProveedorKey;
    std::optional<QString> kpiTipoGasto;
    std::optional<QString> kpiAmbito;
    std::optional<QString> kpiGenericaKey;
    std::optional<QString> kpiEspecificaKey;
    std::optional<QString> kpiGrupoKey;
    std::optional<qint64> kpiIdEjecutora;
    std::optional<QString> kpiOperacionFiscal;
    QString busqueda;
    std::optional<QString> periodoFiltroKey;
    QSet<QString> pagosGrupoExpandidos;
    QSet<QString> pagosFiscalVistaExpandidos;
    // Rows by their text grouping key, never by the packed integer.
    QSet<QString> seleccionGastos;
    // Vouchers of the Rendido state, by id.
    QSet<qint64> seleccionComprobantes;

    // The user's executing units; empty (nothing visible) until the
    // permissions are read. It only presents: the service itself limits
    // "/comprobantes" and "/pagos" to the caller's units.
    void setEjecutorasPermitidas(EjecutorasPermitidas permitidas);
    const EjecutorasPermitidas &ejecutorasPermitidas() const { return m_ejecutoras; }

    // --- Loads ----------------------------------------------------------
    // Both loads together; each reports on its own.
    QCoro::Task<void> cargar();
    QCoro::Task<void> cargarComprobantes();
    QCoro::Task<void> cargarGastos();
    // Empties the application lines and the voucher assignment (and what
    // was resolved from them), as before the reload after a justification.
    void reiniciarCachesListado() { reiniciarCaches(); }
    // A voucher row read again: replaces the loaded row of the same id and
    // clears the voucher assignment only.
    void reemplazarComprobante(const QJsonObject &fila);
    // Reads voucher `id` again and puts it over the listing's `fila`; any
    // failure leaves the listing as it is.
    QCoro::Task<void> refrescarComprobante(qint64 id, QJsonObject fila);

    // Attachment bytes of this login, by file id and by voucher id; only
    // what arrived is kept.
    QCoro::Task<std::optional<QByteArray>> adjuntoPorArchivo(qint64 idArchivo);
    QCoro::Task<std::optional<QByteArray>> adjuntoPorComprobante(qint64 idComprobante, qint64 idArchivo);
    bool adjuntoEnCache(qint64 idArchivo) const { return m_adjuntosPorArchivo.contains(idArchivo); }

    // --- Lines and resolution -------------------------------------------
    const QList<GastoPendiente> &lineasAplicacionRequierenComprobante() const;
    std::optional<GastoPendiente> gastoPendienteLocalParaId(qint64 idGasto) const;
    // A positive expense id or a packed selection key.
    std::optional<GastoPendiente> gastoPendienteParaId(qint64 clave) const;
    // A text selection key (FilaRendicionFiscal::groupingKey).
    std::optional<GastoPendiente> gastoPendienteParaClave(const QString &clave) const;
    std::optional<GastoPendiente> gastoAnclaAgregadoParaId(qint64 idGasto) const;
    GastoPendiente gastoConLineaAplicacionFiscal(const GastoPendiente &gasto) const;
    GastoPendiente fusionarCierreExcepcionAnclaEnLinea(const GastoPendiente &linea) const;
    std::optional<qint64> idPagoOperacionDeGasto(const GastoPendiente &linea) const;
    std::optional<qint64> idPagoParaTodosDeGasto(const GastoPendiente &linea) const;
    std::optional<qint64> idPagoReferenciaComprobantesParaGasto(qint64 idGasto) const;
    const Pago *pagoDesdeCache(qint64 idPago) const;
    std::optional<qint64> idPagoParaTodosEstrictoDesdeComprobante(const QJsonObject &comprobante) const;
    std::optional<qint64> idPagoModoParaTodosEstrictoDesdeItem(const ComprobantesListadoItem &item) const;
    QList<qint64> idsGastoParaTodosDesdePago(qint64 idPago) const;
    std::optional<GastoPendiente> lineaAplicacionDesdeComprobante(const QJsonObject &comprobante) const;
    std::optional<GastoPendiente> lineaAplicacionPorIdAplicacion(qint64 idAplicacion) const;
    std::optional<GastoPendiente> lineaAplicacionParaComprobante(const QJsonObject &comprobante) const;
    std::optional<GastoPendiente> lineaAplicacionPorGastoYPago(qint64 idGasto, qint64 idPago) const;
    std::optional<QString> claveLineaListadoPorRendir(const GastoPendiente &linea) const;
    std::optional<GastoPendiente> syntheticGastoPendienteParaId(qint64 idGasto) const;
    GastoPendiente syntheticGastoDesdeComprobante(const QJsonObject &comprobante, qint64 idGasto) const;
    // The expenses a voucher row stands for, as its sheet opens with them: the
    // payment's expenses when one voucher justifies the whole payment, else
    // the linked line, else the row's own expenses.
    QList<GastoPendiente> gastosInicialesDesdeComprobante(const QJsonObject &comprobante) const;

    bool gastoEsPagoModoParaTodos(const GastoPendiente &gasto) const;
    bool pagoOperacionEsPorGasto(const GastoPendiente &gasto) const;
    const ComprobanteFiscalContext &contextoFiscal(const GastoPendiente &gasto) const;
    FilaRendicionFiscal filaRendicionFiscalParaGasto(const GastoPendiente &gasto) const;
    bool usaAgregacionFiscalPorPago(const GastoPendiente &gasto) const;

    Decimal pagadoRendicionFiscalParaGasto(const GastoPendiente &gasto) const;
    Decimal pagadoVistaTablaParaGasto(const GastoPendiente &gasto) const;
    Decimal pagadoTesoreriaParaIdGasto(qint64 idGasto) const;

    // --- Voucher assignment ---------------------------------------------
    // Assignment key → voucher row, built once per load.
    const QHash<QString, QJsonObject> &asignacionComprobantesPorClaveLinea() const;
    QList<QJsonObject> candidatosComprobanteLineaAplicacion(const GastoPendiente &linea,
                                                            const QList<QJsonObject> &filas) const;
    std::optional<QJsonObject> mejorComprobanteEntreCandidatosLinea(const QList<QJsonObject> &candidatos) const;
    std::optional<QJsonObject> comprobanteAsignadoALinea(const GastoPendiente &linea) const;
    std::optional<QJsonObject> comprobantePorId(qint64 idComprobante) const;
    std::optional<GastoPendiente> lineaAplicacionPorComprobanteAsignado(const QJsonObject &comprobante) const;
    QList<QJsonObject> comprobantesVinculadosGastoLinea(const GastoPendiente &linea) const;
    std::optional<QJsonObject> comprobanteVinculadoGastoLinea(const GastoPendiente &linea) const;
    QList<QJsonObject> comprobantesConfirmadosDePago(qint64 idPago) const;
    std::optional<GastoPendiente> gastoVinculadoPorComprobante(const QJsonObject &comprobante) const;
    std::optional<GastoPendiente> gastoAnclaTablaRendidos(const ComprobantesListadoItem &item) const;
    std::optional<qint64> idPagoOperacionParaComprobanteRow(const QJsonObject &comprobante) const;
    std::optional<QJsonObject> comprobanteMapVigenteParaFila(const ComprobantesListadoItem &item) const;
    std::optional<QString> estadoComprobanteFilaItem(const ComprobantesListadoItem &item) const;
    QString comprobantesTablaNumeroComprobante(const ComprobantesListadoItem &item) const;
    QString numeroComprobanteResumenGrupoComprobantes(const QList<ComprobantesListadoItem> &items) const;
    QString operacionFiscalComprobanteGrupoKey(const ComprobantesListadoItem &item) const;

    // --- Fiscal amounts --------------------------------------------------
    Decimal pagadoFiscalPago(qint64 idPago) const;
    Decimal montoRendidoFiscalVinculadosLinea(const GastoPendiente &linea) const;
    Decimal montoRendidoFiscalLineaAplicacion(const GastoPendiente &linea) const;
    Decimal cuadreRendidoFiscalLineaPorGasto(const GastoPendiente &gasto, Decimal rendido) const;
    Decimal rendidoFiscalTablaParaGasto(const GastoPendiente &gasto) const;
    int conteoComprobantesCompraDePago(qint64 idPago) const;
    Decimal montoRendidoFiscalComprobantesDePago(qint64 idPago) const;
    Decimal montoRendidoFiscalPago(qint64 idPago) const;
    Decimal porRendirMontoGlassFabParaGasto(const GastoPendiente &gasto) const;
    Decimal porRendirLineaAplicacionComprobantes(const GastoPendiente &gasto) const;
    // 1 pending, 2 partial, 3 complete or closed; none without a state.
    std::optional<int> estadoRendicionLineaAplicacionCodigo(const GastoPendiente &linea) const;
    bool lineaTieneComprobantesBorradorPendientes(const GastoPendiente &linea) const;

    // --- KPI filters ------------------------------------------------------
    // The eight card filters; none means no filter.
    struct FiltrosKpi
    {
        std::optional<QString> tipoGasto;
        std::optional<QString> ambito;
        std::optional<QString> genericaKey;
        std::optional<QString> especificaKey;
        std::optional<QString> grupoKey;
        std::optional<qint64> idEjecutora;
        std::optional<QString> proveedorKey;
        std::optional<QString> operacionFiscal;
    };
    enum class FiltroKpi { ninguno, tipo, ambito, generica, especifica, grupo, ejecutora, proveedor, operacionFiscal };
    // The screen's filters, with `omitir` left out.
    FiltrosKpi filtrosKpi(FiltroKpi omitir = FiltroKpi::ninguno) const;
    // The filters the listings are built with: all but the operation.
    FiltrosKpi filtrosKpiListado() const { return filtrosKpi(FiltroKpi::operacionFiscal); }

    // The expense whose economic data stand for the row, or none.
    std::optional<GastoPendiente> gastoParaFiltrosKpi(const ComprobantesListadoItem &item) const;
    static QString genericaKey(const GastoPendiente &gasto);
    static QString especificaKey(const GastoPendiente &gasto);
    static QString grupoKey(const GastoPendiente &gasto);
    QString proveedorKpiKeyFromItem(const ComprobantesListadoItem &item) const;
    // The supplier a table shows: the linked voucher's for a line row, "—" without one.
    QString proveedorTablaComprobantesItem(const ComprobantesListadoItem &item) const;
    // Tested in the order type, scope, generic, specific, group, executing
    // unit, supplier, operation; stops at the first failure.
    bool itemPasaFiltrosKpi(const ComprobantesListadoItem &item, const FiltrosKpi &filtros) const;
    // "borrador", "confirmado", "por_definir"; any other value keeps the row.
    bool itemPasaFiltroOperacionFiscal(const ComprobantesListadoItem &item, const QString &valor) const;
    bool itemSinOperacionFiscalComprobante(const ComprobantesListadoItem &item) const;

    // --- Search -----------------------------------------------------------
    // The search text trimmed and lower-cased.
    QString textoBusqueda() const { return busqueda.trimmed().toLower(); }
    // The searched voucher id of an "id 12" search, or none.
    std::optional<qint64> idBusqueda() const;
    // Expense rows never match an id search. Both look the row up in a
    // search index of the load (its texts folded once), and fold its texts
    // only when the row is not the loaded one.
    bool gastoCoincideBusqueda(const GastoPendiente &gasto) const;
    bool comprobanteCoincideBusqueda(const QJsonObject &comprobante) const;

    // --- Canonical listing ------------------------------------------------
    // The months the screen shows ("YYYY-MM"); none or empty is all months.
    MesesSeleccion mesesFiltro;

    // "fecha_emision" as an ISO date or date-time; none when blank or bad.
    static std::optional<QDateTime> fechaComprobante(const QJsonObject &comprobante);
    std::optional<QDate> fechaPagoDesdeCacheParaGasto(const GastoPendiente &gasto) const;
    // The reference payment's date, else the expense's own date.
    std::optional<QDate> fechaListadoPorRendirEfectiva(const GastoPendiente &gasto) const;
    bool comprobanteEnPeriodo(const QJsonObject &comprobante) const;
    bool gastoPendienteEnMes(const GastoPendiente &gasto) const;
    // In period when the voucher's date or, failing that, the line's is.
    bool filaCanonicaEnPeriodo(const GastoPendiente *linea, const QJsonObject *comprobante) const;
    // Newest first; rows without a date last.
    void ordenarPorFecha(QList<ComprobantesListadoItem> &filas) const;
    static bool comprobanteConfirmadoEsAnclaPreferida(const QJsonObject &candidato,
                                                      const std::optional<QJsonObject> &actual);
    bool lineaEstaEnListadoParcialFiscal(const GastoPendiente &linea) const;
    // The tests of the Por rendir and Parcial states on a canonical row.
    bool esFilaPendiente(const ComprobantesListadoItem &item) const;
    bool esFilaParcial(const ComprobantesListadoItem &item) const;

    // Each thing to justify once: the line waiting for a voucher or the
    // voucher that justifies it, sorted by date.
    QList<ComprobantesListadoItem> listadoCanonico() const;
    // Rendido: one row per justified expense key; one row per confirmed voucher.
    QList<ComprobantesListadoItem> listadoRendidosTablaPorGasto() const;
    QList<ComprobantesListadoItem> listadoRendidosPorComprobante() const;
    QList<GastoPendiente> gastosCerradosSinComprobanteEnListado() const;
    QList<GastoPendiente> gastosExentoComoPendienteEnListado() const;
    // The rows of the state filter `estadoKpi`.
    QList<ComprobantesListadoItem> listadoComprobantesBase() const;
    // Both listings are kept until the data, the months, the search or a
    // filter they read changes: a rebuild and its normalisation share them.
    int construccionesListadoCanonico() const { return m_construccionesCanonico; }

    // --- Listing filters --------------------------------------------------
    // "pago:" and the row's payment operation, or "__sin_pago__".
    QString pagoFiltroOperacionKey(const ComprobantesListadoItem &item) const;
    std::optional<qint64> idPagoOperacionDesdeItemListado(const ComprobantesListadoItem &item) const;
    QList<ComprobantesListadoItem> applyFiltroPago(const QList<ComprobantesListadoItem> &filas) const;
    QList<ComprobantesListadoItem> applyFiltroProveedor(const QList<ComprobantesListadoItem> &filas) const;
    QList<ComprobantesListadoItem> applyFiltrosEconomicos(const QList<ComprobantesListadoItem> &filas) const;
    struct EntradaMenuPago
    {
        QString valor;
        QString etiqueta;
        bool habilitada = true;
        bool operator==(const EntradaMenuPago &) const = default;
    };
    static inline const QString kMenuPagoTodos = QStringLiteral("__menu_pago_todos__");
    // "Todos los pagos", then every payment of the rows and every para_todos
    // or free-grouping payment of the cache, highest id first.
    QList<EntradaMenuPago> pagoFilterMenuEntries(const QList<ComprobantesListadoItem> &filas) const;
    static QString etiquetaFiltroPagoSoloId(const QString &clave);
    QHash<QString, int> conteoPorClavePago(const QList<ComprobantesListadoItem> &filas) const;
    bool puedeMostrarControlAgruparPorPago(const QList<ComprobantesListadoItem> &filas) const;

    // The base after the economic and supplier filters (metric cards).
    QList<ComprobantesListadoItem> listadoComprobantesSinFiltroPago() const;
    // The rows shown: an id search shows that voucher alone; otherwise the
    // base after every filter, the operation and payment filters last.
    QList<ComprobantesListadoItem> listadoComprobantes() const;
    // The Rendido per-voucher rows after the economic, supplier and payment filters.
    QList<ComprobantesListadoItem> listadoDocumentosFiscalesRendidosFiltrado() const;
    // A card's partial listing: the base under every filter but `omitir`.
    QList<ComprobantesListadoItem> comprobantesKpiParcial(FiltroKpi omitir) const;

    // --- Metric cards -------------------------------------------------------
    // Per-currency sums of rows, each expense line counted once.
    struct TotalesGrupo
    {
        QHash<QString, Decimal> comprometido;
        QHash<QString, Decimal> pagado;
        QHash<QString, Decimal> rendido;
        QHash<QString, Decimal> porRendir;
    };
    // The four metric cards over the filter bar's base rows. An amount is
    // none when the expenses did not load: the rows left are vouchers alone
    // and their sums would pass for the real figures.
    struct MetricasKpi
    {
        int registros = 0;
        std::optional<Decimal> pagado;
        std::optional<Decimal> rendido;
        std::optional<Decimal> porRendir;
    };
    MetricasKpi metricasKpi() const;
    // The card texts, in order "Registros", "Pagado", "Rendido", "Por rendir":
    // an amount of 0 or less, or unknown, is "—"; `detalle` names the lists
    // that came back cut ("primeros N …"), empty otherwise.
    struct TextoMetrica
    {
        QString titulo;
        QString valor;
        QString detalle;
        bool operator==(const TextoMetrica &) const = default;
    };
    QList<TextoMetrica> textosMetricas() const;
    QString notaListasCortadas() const;

    // The row's currency: the expense's or the voucher's, trimmed, upper case, "PEN" when empty.
    static QString monedaFila(const ComprobantesListadoItem &item);
    // The key a row's amounts are summed once under.
    QString claveDedupeFila(const ComprobantesListadoItem &item) const;
    // An expense's paid amount: its free group's, its whole payment's when
    // justified per payment, else its own line's.
    Decimal pagadoFiscalTablaParaGasto(const GastoPendiente &gasto) const;
    // The row's expense; for a voucher row its operation's line, else its linked line.
    std::optional<GastoPendiente> gastoDetrasDeFila(const ComprobantesListadoItem &item) const;
    Decimal pagadoFila(const ComprobantesListadoItem &item) const;
    // Paid as the table's committed/paid pair shows it (a draft voucher may raise it).
    Decimal pagadoTablaFila(const ComprobantesListadoItem &item) const;
    // Justified, capped at the paid amount.
    Decimal rendidoCapadoFila(const ComprobantesListadoItem &item) const;
    // Paid minus justified as the columns show them; 0 for a line whose
    // voucher does not apply or that was closed by exception.
    Decimal saldoPorRendirFila(const ComprobantesListadoItem &item) const;
    TotalesGrupo totalesGrupoDeduplicados(const QList<ComprobantesListadoItem> &filas) const;
    Decimal totalRendidoPenKpi(const QList<ComprobantesListadoItem> &filas) const;
    Decimal totalPorRendirPenKpi(const QList<ComprobantesListadoItem> &filas) const;

    // --- Selection ----------------------------------------------------------
    // The line that stands for the row: its own, the voucher's linked
    // expense, else the voucher's application line.
    std::optional<GastoPendiente> gastoOperacionDesdeItemListado(const ComprobantesListadoItem &item) const;
    // The text key a row is ticked by (FilaRendicionFiscal::groupingKey forms).
    std::optional<QString> claveSeleccion(const ComprobantesListadoItem &item) const;
    bool comprobanteEstadoBloqueaSeleccion(const ComprobantesListadoItem &item) const;
    bool itemPermiteCheckbox(const ComprobantesListadoItem &item) const;
    bool tablaPermiteSeleccionParaCompletarRendicion(const ComprobantesListadoItem &item, const QString &clave) const;
    bool itemPermiteSeleccionEnVistaRendido(const ComprobantesListadoItem &item) const;
    // Drops every selected key or id the rows no longer allow.
    void pruneSeleccionRespectoListado(const QList<ComprobantesListadoItem> &visible);

    // --- Normalisation ------------------------------------------------------
    // The store keeping the view mode; without it the view mode is 0.
    void setPeriodoStore(FinanzasPeriodoStore *store);
    int vistaModo() const;
    // Clears every filter no row can satisfy, then the view mode, then the selection.
    void normalizeFiltroPagoSiInvalido();
    // The view mode the rows allow; the store is set to it after the
    // current frame, while this model lives.
    int vistaModoNormalizado() const;
    void normalizeVistaModoSiInvalido();

    // --- Row amounts ----------------------------------------------------------
    Decimal comprometidoVistaTablaParaGasto(const GastoPendiente &gasto) const;
    // The voucher's "total" for a voucher row; the expense's applied
    // treasury amount, else its paid amount (each above 0.01), else 0.
    Decimal montoReferenciaFila(const ComprobantesListadoItem &item) const;
    // The row's (committed, paid) as the table shows them; a draft voucher
    // may raise them to what it declares.
    std::pair<Decimal, Decimal> montosComprometidoPagadoTablaItem(const ComprobantesListadoItem &item) const;
    // The para-todos payment, free-grouping anchor and expense ids an
    // outstanding amount is read over.
    std::optional<qint64> idPagoParaTodosDesdeItemParaSaldo(const ComprobantesListadoItem &item) const;
    std::optional<GastoPendiente> anclaAgrupacionLibreDesdeItemParaSaldo(const ComprobantesListadoItem &item) const;
    QList<qint64> idsGastoAlcanceSaldoDesdeItem(const ComprobantesListadoItem &item) const;
    // Paid minus justified over the lines of the ids (exempt and closed ones
    // left out), in whole cents.
    Decimal saldoPorRendirIdsGasto(const QList<qint64> &ids) const;
    // Newest voucher or payment date of the rows; the epoch without any.
    QDateTime maxFechaListadoItem(const QList<ComprobantesListadoItem> &filas) const;
    using GruposFilas = QList<std::pair<QString, QList<ComprobantesListadoItem>>>;
    // The Rendido per-voucher rows in groups "pago:P" (a voucher without a
    // payment alone under "comp_suelto:"), newest first inside and across.
    GruposFilas gruposComprobantesFiscalesPorPagoOrdenados() const;
    // Rows of an expediente by payment ("pago:P", newest first), and the
    // rows without one in order.
    std::pair<GruposFilas, QList<ComprobantesListadoItem>>
    particionHijosExpedientePorPago(const QList<ComprobantesListadoItem> &filas) const;
    // Unsets the eight card filters; payment filter, search and tab stay.
    void limpiarFiltrosKpi();
    bool hayFiltroKpi() const;

    // --- State presentation of a row ---------------------------------------
    comprobantes_fila_estado::Presentacion presentacionEstadoItem(const ComprobantesListadoItem &item) const;
    // From the row's voucher (or its closing); none for a line to be decided by its amounts.
    std::optional<comprobantes_fila_estado::Presentacion> presentacionEstadoRendidoItem(const ComprobantesListadoItem &item) const;
    bool itemTieneCierreExcepcionRendicionEnFila(const ComprobantesListadoItem &item) const;
    bool filaRendidoCerradaFiscalmente(const ComprobantesListadoItem &item) const;
    // The expense whose closing decides a row's balance, and the row's expense id.
    std::optional<GastoPendiente> gastoParaCierreFiscalItemListado(const ComprobantesListadoItem &item) const;
    std::optional<qint64> idGastoItemListado(const ComprobantesListadoItem &item) const;
    QList<comprobantes_fila_estado::PorRendirCelda> porRendirCeldaTablaSegmento(const QList<ComprobantesListadoItem> &filas) const;
    comprobantes_fila_estado::PorRendirCelda porRendirCeldaTablaDesdeItem(const ComprobantesListadoItem &item) const;
    // "Pagado … · Rendido … · Por rendir …" in the row's currency.
    QString lineaPagadoPorRendirCompacta(const ComprobantesListadoItem &item) const;
    // "Administración" or "Operaciones"; none ("—") without a scope.
    static std::optional<comprobantes_fila_estado::ChipAmbito>
    chipAmbito(const GastoPendiente *gasto, const std::optional<QJsonObject> &metaSnapshotGasto = std::nullopt);
    static bool metaSnapshotTieneContextoEconomico(const QJsonObject &snapshot);

    // --- Selection key space ------------------------------------------------
    // The packed integer a row is ticked by where a caller still hands one
    // in; none for a voucher naming no expense. Its ranges overlap, so it is
    // read back through the listing first.
    std::optional<qint64> claveCasillaItem(const ComprobantesListadoItem &item) const;
    // The first row of the visible listing, then of the tab's base listing,
    // with that key: its expense, or the line its voucher justifies.
    std::optional<GastoPendiente> gastoPorClaveEnListado(qint64 clave) const;
    std::optional<GastoPendiente> gastoPorClaveEnListado(const QString &clave) const;
    // The listing first, then the loaded lists, then the key's arithmetic.
    std::optional<GastoPendiente> gastoDesdeClaveSeleccion(qint64 clave) const;
    std::optional<GastoPendiente> gastoDesdeClaveSeleccion(const QString &clave) const;
    // Expense ids (an unresolved key still gives the expense it names) and
    // payment operations of the keys.
    QList<qint64> idsGastoRealesDesdeClavesSeleccion(const QList<qint64> &claves) const;
    QList<qint64> idsGastoRealesDesdeClavesSeleccion(const QList<QString> &claves) const;
    QList<qint64> idsPagoDesdeGastosSeleccion(const QList<QString> &claves) const;
    // The selected keys in a fixed order.
    QList<QString> clavesSeleccionOrdenadas() const;
    // "ap:A", else "g:E" with ":p:P" for its payment operation.
    QString claveLineaUnicaSeleccion(const GastoPendiente &linea) const;
    QString claveDedupeGastoSeleccion(const GastoPendiente &gasto) const;
    // A free group's application lines (expenses requiring a voucher, plan order); else the row.
    QList<GastoPendiente> gastosAplicacionDesdeFilaGrupo(const GastoPendiente &fila) const;
    // What the action button works on: a para-todos row stands for every
    // line of its payment, a group for its lines; each line once.
    QList<GastoPendiente> gastosSeleccionados() const;
    using PredicadoIdsGasto = std::function<bool(const QList<qint64> &idsComprobante, const QSet<qint64> &idsSeleccion)>;
    // Purchase vouchers of the selection, highest id first.
    QList<QJsonObject> comprobantesCompraSegunSeleccion(const PredicadoIdsGasto &predicado, bool soloBorradores) const;
    QList<QJsonObject> borradoresCompraVinculadosSeleccion() const;
    QList<QJsonObject> borradoresCompraCoincidenSeleccion() const;
    QList<QJsonObject> comprobantesRegistradosParaMenuFabParcial() const;
    QList<QJsonObject> borradoresEnSeleccionRendido() const;
    QList<QJsonObject> borradoresBorradorSeleccionadosEnListadoRendido() const;
    // The vouchers the action button's panel offers for `gastos`: with every
    // payment per expense, the purchase vouchers justifying one of them
    // (drafts only outside "Parcial"), highest id first; else the tab's
    // registered vouchers or drafts of the selection.
    QList<QJsonObject> comprobantesParaMenuFabDesdeGastos(const QList<GastoPendiente> &gastos) const;
    bool comprobanteLigaLineaAplicacionPorGasto(const QJsonObject &comprobante, const GastoPendiente &linea) const;

    // --- Action button and exception closing --------------------------------
    // Something left to justify (a cent or more) on a row not exempt nor
    // closed, each fiscal line once.
    bool haySaldoPorRendirParaListaGastos(const QList<GastoPendiente> &gastos) const;
    // The amount in cents, halves away from zero, is above 0.
    static bool alMenosUnCentimo(Decimal monto);
    bool claveSeleccionPermiteFabRegistrar(const QString &clave) const;
    bool haySeleccionValidaParaFabRegistrar() const;
    bool mostrarFabRegistrarComprobante() const;
    // Treasury paid it all, or a draft payment covers it.
    bool tesoreriaSinCupoNetoPorPagarParaExcepcion(const GastoPendiente &gasto) const;
    bool gastoCumpleCerrarSinComprobante(const GastoPendiente &gasto) const;
    bool gastoTieneComprobanteCompraPersistidoLinea(const GastoPendiente &gasto) const;
    // Paid, short of support, and with at least one voucher registered.
    bool gastoElegibleCerrarRendicionExcepcion(const GastoPendiente &gasto) const;
    bool algunBorradorVinculadoAGastosTieneCierreExcepcion(const QList<GastoPendiente> &gastos) const;
    QList<GastoPendiente> lineasAplicacionGrupoParaTodosDesdeGastos(const QList<GastoPendiente> &gastos) const;
    Decimal saldoPorRendirOperacionParaTodos(qint64 idPago) const;
    // A para-todos payment of two or more lines with an open draft and
    // something left: closed as a whole.
    bool grupoParaTodosNecesitaExcepcionRendicion(const QList<GastoPendiente> &gastos) const;
    QList<qint64> idsGastoCerrarSinComprobanteElegiblesDesde(const QList<GastoPendiente> &gastos) const;
    QList<qint64> idsGastoCerrarSinComprobanteElegibles() const;
    bool puedeMostrarCerrarSinComprobantePara(const QList<GastoPendiente> &gastos) const;

    ComprobantesApi &api() const { return m_api; }

signals:
    void changed();
    // A voucher reload starts (what was kept of the last one is stale).
    void cargaComprobantesIniciada();

private:
    struct CargaGastos;
    QCoro::Task<void> pedirGastos(std::shared_ptr<CargaGastos> carga, bool pendientes);
    QCoro::Task<void> pedirAgrupados(std::shared_ptr<CargaGastos> carga);
    QCoro::Task<void> pedirPagos(std::shared_ptr<CargaGastos> carga, bool paraTodos);
    QCoro::Task<CargaGastos> leerGastos();
    static QList<Pago> unirPagosPorId(const QList<const QList<Pago> *> &listas, const QList<PagoConGastosGrupo> &agrupados);
    // One row per application line that needs its own voucher (not a
    // para-todos one), by application id; a pending expense with none stays.
    QList<GastoPendiente> expandirGastosPorLineaAplicacion(const QList<GastoPendiente> &pendientes) const;

    void reiniciarCaches();
    void indexarComprobantes();
    void indexarGastos();
    void podarSeleccion();
    void indexarLineas() const;
    const QList<int> &filasDeGasto(const QHash<qint64, QList<int>> &indice, qint64 idGasto) const;
    std::optional<GastoPendiente> primeraLineaDePagoOperacion(qint64 idPago) const;
    QList<QJsonObject> comprobantesDePago(qint64 idPago) const;
    // Rows of `m_comprobantes` that may link application `a` or expense `g`,
    // in list order: a voucher links only an expense it names.
    Decimal rendidoFiscalTablaSinMemo(const GastoPendiente &gasto) const;
    std::optional<GastoPendiente> gastoVinculadoSinMemo(const QJsonObject &comprobante) const;
    Decimal porRendirSinMemo(const GastoPendiente &gasto) const;
    QList<int> indicesPosibles(std::optional<qint64> idAplicacion, qint64 idGasto) const;

    // What the closed and exempt listings read of the data alone: the
    // expenses vouchers cover and the assignment keys still open.
    struct CoberturaCierres
    {
        quint64 generacion = 0;
        QSet<qint64> cubiertos;
        QSet<QString> abiertas;
    };
    const CoberturaCierres &coberturaCierres() const;
    QList<GastoPendiente> construirCerradosSinComprobante() const;
    QList<ComprobantesListadoItem> construirRendidosTablaPorGasto(const FiltrosKpi &filtros) const;
    // The listings under given card filters (the screen's, or a card's partial one).
    QList<ComprobantesListadoItem> listadoCanonicoCon(const FiltrosKpi &filtros) const;
    QList<ComprobantesListadoItem> listadoBaseCon(const FiltrosKpi &filtros) const;
    QList<ComprobantesListadoItem> rendidosTablaCon(const FiltrosKpi &filtros) const;

    // A row's table amounts, kept per row and load: every rebuild sums them
    // over the whole listing again.
    struct MontosFila
    {
        Decimal pagadoTabla;
        Decimal rendidoCapado;
        Decimal saldo;
    };
    const MontosFila &montosFila(const ComprobantesListadoItem &item) const;
    // The key a line row's amounts are kept under.
    static QString claveMontosLinea(const GastoPendiente &linea);
    Decimal pagadoTablaFilaCalculado(const ComprobantesListadoItem &item) const;
    Decimal rendidoCapadoFilaCalculado(const ComprobantesListadoItem &item, Decimal pagado) const;
    Decimal saldoPorRendirFilaCalculado(const ComprobantesListadoItem &item, Decimal pagado, Decimal rendido) const;

    // The searched texts of an expense, as its rows carry them.
    struct TextosBusquedaGasto
    {
        qint64 idGasto = 0;
        std::optional<QString> descripcion;
        std::optional<QString> generica;
        std::optional<QString> especifica;
        std::optional<QString> ejecutora;
        QString tipo;
        bool operator==(const TextosBusquedaGasto &) const = default;
    };
    // A loaded voucher by its place in the list.
    struct ComprobanteBuscable
    {
        qint64 posicion = 0;
        QJsonObject comprobante;
    };
    struct IndicesBusqueda
    {
        quint64 generacion = 0;
        RecordSearchIndex<TextosBusquedaGasto> gastos;
        RecordSearchIndex<ComprobanteBuscable> comprobantes;
        // What the current search keeps, by place in each index.
        std::optional<QString> buscado;
        QList<bool> gastosCoinciden;
        QList<bool> comprobantesCoinciden;
    };
    static TextosBusquedaGasto textosBusqueda(const GastoPendiente &gasto);
    const IndicesBusqueda &indicesBusqueda() const;

    QList<ComprobantesListadoItem> construirListadoCanonico(const FiltrosKpi &filtros) const;
    QList<ComprobantesListadoItem> construirListadoBase(const FiltrosKpi &filtros) const;
    QString claveListados(const FiltrosKpi &filtros) const;

    QPointer<FinanzasPeriodoStore> m_periodoStore;
    // Moves with every change of the loaded data.
    quint64 m_generacionDatos = 0;
    mutable QHash<QString, QList<ComprobantesListadoItem>> m_memoCanonico;
    mutable QHash<QString, QList<ComprobantesListadoItem>> m_memoBase;
    mutable QHash<QString, QList<ComprobantesListadoItem>> m_memoRendidosTabla;
    mutable std::optional<std::pair<QString, QList<GastoPendiente>>> m_memoCerrados;
    mutable std::optional<CoberturaCierres> m_memoCobertura;
    mutable std::unique_ptr<IndicesBusqueda> m_indicesBusqueda;
    mutable int m_construccionesCanonico = 0;
    ComprobantesApi &m_api;
    ComprobantesGastosFuente &m_fuente;
    EjecutorasPermitidas m_ejecutoras = QSet<qint64>{};

    QList<QJsonObject> m_comprobantes;
    QList<QJsonObject> m_comprobantesCompra;
    QList<GastoPendiente> m_pendientes;
    QList<GastoPendiente> m_todos;
    QList<PagoConGastosGrupo> m_agrupados;
    QList<Pago> m_pagos;

    bool m_cargandoComprobantes = true;
    bool m_cargandoGastos = true;
    std::optional<QString> m_errorComprobantes;
    std::optional<QString> m_errorGastos;
    bool m_comprobantesCortados = false;
    bool m_gastosCortados = false;
    bool m_pagosCortados = false;
    quint64 m_generacionComprobantes = 0;
    quint64 m_generacionGastos = 0;

    QHash<qint64, QByteArray> m_adjuntosPorArchivo;
    QHash<qint64, QByteArray> m_adjuntosPorComprobante;

    // Built once per load.
    QHash<qint64, QList<int>> m_pendientesPorGasto;
    QHash<qint64, QList<int>> m_todosPorGasto;
    QHash<qint64, int> m_pendientesPorAplicacion;
    QHash<qint64, int> m_todosPorAplicacion;
    QHash<qint64, int> m_pagosPorId;
    // The free-grouping payments, in list order: the only ones a group anchor
    // can come from, read once per load rather than every payment per row.
    QList<Pago> m_pagosAgrupacionLibre;
    QHash<qint64, int> m_comprobantesPorId;
    QHash<qint64, QList<int>> m_comprobantesPorPago;
    QHash<qint64, QList<int>> m_comprobantesPorAplicacion;
    QHash<qint64, QList<int>> m_comprobantesPorGastoNombrado;
    QList<int> m_comprobantesSinGasto;
    QList<bool> m_esCompra;

    // Cleared with the line cache: the lines, their indexes and what each
    // line resolved to.
    mutable std::optional<QList<GastoPendiente>> m_lineasCache;
    mutable bool m_construyendoLineas = false;
    mutable QHash<qint64, QList<int>> m_lineasPorGasto;
    mutable QHash<qint64, int> m_lineasPorAplicacion;
    mutable QHash<qint64, QList<int>> m_lineasPorPagoOperacion;
    mutable QHash<QString, ComprobanteFiscalContext> m_memoContexto;
    mutable QHash<QString, std::optional<qint64>> m_memoPagoOperacion;
    mutable QHash<QString, bool> m_memoModo;
    mutable std::optional<QHash<QString, QJsonObject>> m_asignacionCache;
    // Cleared with the assignment: what stands on it.
    mutable QHash<QString, QList<QJsonObject>> m_memoVinculados;
    mutable QHash<QString, Decimal> m_memoRendidoTabla;
    mutable QHash<QString, Decimal> m_memoPorRendir;
    mutable QHash<QString, MontosFila> m_memoMontosFila;
    // A line's committed amount reads every voucher's snapshot: kept per line and load.
    mutable QHash<QString, Decimal> m_memoComprometido;
    // By voucher id, for the loaded voucher of that id only.
    mutable QHash<qint64, std::optional<GastoPendiente>> m_memoGastoVinculado;
    mutable QHash<qint64, std::optional<GastoPendiente>> m_memoGastoKpi;
};
