#pragma once

#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The lines of `lineas` at `posiciones`, in that order.
QList<GastoPendiente> lineasEnPosiciones(const QList<GastoPendiente> &lineas, const QList<qsizetype> &posiciones);

// A payment that pays expenses of a dossier, with its lines as they stand in
// it: when every line is the listing's own, positions in the shared list the
// split was made from (nothing copied); else its own lines.
struct PagosSubgrupoPago
{
    qint64 idPago = 0;
    QList<GastoPendiente> lineas;
    // Empty: `lineas` are the subgroup's own.
    QList<qsizetype> posiciones;

    qsizetype cantidad() const { return posiciones.isEmpty() ? lineas.size() : posiciones.size(); }
    const GastoPendiente &linea(qsizetype i) const { return posiciones.isEmpty() ? lineas.at(i) : lineas.at(posiciones.at(i)); }
    QList<GastoPendiente> lineasDelPago() const;
    bool operator==(const PagosSubgrupoPago &o) const
    {
        return idPago == o.idPago && lineasDelPago() == o.lineasDelPago();
    }
};

// A dossier's expenses split: payment subgroups (higher payment id first,
// lines by expense id) and the loose expenses (by expense id), these as
// positions in the list the split was made from (the dossier's own or the
// whole listing) so no expense is copied.
struct PagosHijosExpediente
{
    QList<PagosSubgrupoPago> porPago;
    QList<GastoPendiente> fuente;
    QList<qsizetype> sueltos;

    const GastoPendiente &suelto(qsizetype i) const { return fuente.at(sueltos.at(i)); }
    QList<GastoPendiente> lineasSueltas() const;
    bool operator==(const PagosHijosExpediente &o) const
    {
        return porPago == o.porPago && lineasSueltas() == o.lineasSueltas();
    }
};

// Expense id to the payment groups that hold a line for it. It keeps the
// lookup it was built from, whose groups it points into.
class PagosIndiceBloques
{
public:
    // What the index is built for: the revision of the lists and the number of
    // payment groups (a reload with as many groups is a new revision).
    static quint64 fingerprint(const PagosCtrlLookup &ctrl);

    // Builds the index unless it was built for this lookup and fingerprint.
    void asegurar(std::shared_ptr<const PagosCtrlLookup> ctrl);
    void limpiar();
    bool construido() const { return bool(m_ctrl); }
    std::optional<quint64> fingerprintActual() const { return m_ctrl ? std::optional(m_fingerprint) : std::nullopt; }

    // The groups that touch the ids, in the ids' order, each payment once.
    QList<const PagoConGastosGrupo *> bloquesPara(const QList<qint64> &idsGasto) const;

    // A block's payment state, read when the index was built.
    enum class EstadoBloque : quint8 { otro, borrador, confirmado };
    EstadoBloque estado(const PagoConGastosGrupo *bloque) const;

private:
    std::shared_ptr<const PagosCtrlLookup> m_ctrl;
    quint64 m_fingerprint = 0;
    QHash<qint64, QList<const PagoConGastosGrupo *>> m_porGasto;
    QList<EstadoBloque> m_estados;
};

// The split of one dossier's filtered expenses into payment subgroups and loose ones.
PagosHijosExpediente particionHijosExpediente(const PagosCtrlLookup &ctrl, const PagosIndiceBloques &indice,
                                              const QList<GastoPendiente> &items, PagosListadoVista vista);
// The same for the items at `posiciones` in `fuente`, in that order.
PagosHijosExpediente particionHijosExpediente(const PagosCtrlLookup &ctrl, const PagosIndiceBloques &indice,
                                              const QList<GastoPendiente> &fuente, const QList<qsizetype> &posiciones,
                                              PagosListadoVista vista);

// "v2:" + dossier key + "@" + a hash of the revision, the listing state and
// the items' sorted ids: a reload with the same ids is another key.
QString particionCacheKey(const QString &expedienteKey, const QList<GastoPendiente> &items, qint64 revisionDatos,
                          PagosListadoVista vista);
QString particionCacheKey(const QString &expedienteKey, const QList<GastoPendiente> &fuente,
                          const QList<qsizetype> &posiciones, qint64 revisionDatos, PagosListadoVista vista);

// The filtered expenses: 0 when empty, else a hash of the revision, the
// count and the first and last ids.
quint64 fingerprintGastosFiltrados(const QList<GastoPendiente> &gastos, qint64 revisionDatos);

// Everything the filtered listing depends on.
struct PagosFiltrosHuella
{
    QString mesesKey;
    QString busqueda;
    bool pagadosPorOperacion = false;
};
quint64 fingerprintFiltrosGastos(const PagosListas &listas, const PagosFiltros &filtros, const PagosFiltrosHuella &resto);

// The listing's caches: the filtered list, the block index and the dossier
// partitions. A reload or a closed payment sheet empties them all.
class PagosListadoCaches
{
public:
    void invalidar();

    // The cached list while the fingerprint holds, else what `calcular` gives.
    const QList<GastoPendiente> &gastosFiltrados(quint64 fingerprint,
                                                 const std::function<QList<GastoPendiente>()> &calcular);
    std::optional<quint64> gastosFiltradosFingerprint() const { return m_filtradosFp; }

    PagosIndiceBloques &indiceBloques() { return m_indice; }
    const PagosHijosExpediente &particionCached(const std::shared_ptr<const PagosCtrlLookup> &ctrl,
                                                const QString &expedienteKey, const QList<GastoPendiente> &items,
                                                PagosListadoVista vista);
    // The same for the items at `posiciones` in `fuente` (same key: a split kept by either form serves both).
    const PagosHijosExpediente &particionCached(const std::shared_ptr<const PagosCtrlLookup> &ctrl,
                                                const QString &expedienteKey, const QList<GastoPendiente> &fuente,
                                                const QList<qsizetype> &posiciones, PagosListadoVista vista);
    qsizetype particionesEnCache() const { return m_particiones.size(); }

private:
    std::optional<quint64> m_filtradosFp;
    QList<GastoPendiente> m_filtrados;
    PagosIndiceBloques m_indice;
    QHash<QString, PagosHijosExpediente> m_particiones;
};

// A flat listing: dossiers in dossier order, one dossier's expenses by id.
QList<GastoPendiente> gastosOrdenadosPorExpedienteCreacion(const QList<GastoPendiente> &gastos);
// The same order as positions in `gastos`.
QList<qsizetype> ordenIndicesPorExpedienteCreacion(const QList<GastoPendiente> &gastos);

enum class PagosCompactaSlotKind { headerExpediente, headerPago, gastoDetalle, gastoSuelto };

// One row of the compact grouped list.
struct PagosCompactaSlot
{
    PagosCompactaSlotKind kind = PagosCompactaSlotKind::headerExpediente;
    QString expedienteKey;
    qint64 idPago = 0;
    QList<GastoPendiente> gastos;
    GastoPendiente gasto;
    bool esUltimo = false;
    bool troncoContinua = false;
    bool operator==(const PagosCompactaSlot &) const = default;
};

struct PagosCompactaScrollIndex
{
    // The rows in order ("slots" is a Qt keyword).
    QList<PagosCompactaSlot> filas;
};

// A dossier's detail rows: its payment subgroups, then its loose expenses.
QList<PagosCompactaSlot> buildSlotsDetalleExpedienteCompacta(const QString &expedienteKey,
                                                             const PagosHijosExpediente &hijos);

// Headers of the groups (the no-dossier group always, others in the grouped
// view), each followed by its computed detail when expanded; outside the
// grouped view the other groups' expenses as top-level rows.
PagosCompactaScrollIndex armarIndiceListaCompactaAgrupada(const QList<PagosGrupoExpediente> &grupos,
                                                          bool vistaAgrupada, const QSet<QString> &expandidos,
                                                          const QHash<QString, QList<PagosCompactaSlot>> &detalle);

// "h:<key>", "hp:<key>:<id>:e|c", "gd:<id>@<row>" or "gs:<id>@<row>".
QString compactaSlotKey(const PagosCompactaSlot &slot, int fila, const QSet<QString> &subgruposColapsados);

bool gastoMismoExpedienteQueAlgunItem(const GastoPendiente &gasto, const QList<GastoPendiente> &items);

// "PAG-" and the id padded to 8 digits.
QString codigoPago(qint64 idPago);
// dd/MM/yyyy.
QString fmtDate(const QDate &fecha);
// The payment date, else the expense's date.
std::optional<QDate> fechaColumnaPagosEfectiva(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto);
// "—", one day, or "Varias fechas" (a missing date counts as a value of its own).
QString fechaResumenGrupo(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos);

// Per-currency sums (a blank code is "PEN"), in order of first appearance,
// joined with " · "; "—" without expenses.
QString fmtSumaMontosGrupo(const QList<GastoPendiente> &gastos, const std::function<Decimal(const GastoPendiente &)> &monto);
// What is left to pay, per currency.
QString fmtSumaMontoPorPagarSeleccion(const QList<GastoPendiente> &gastos);
// The pay button's summary: the balance, else the amount in drafts; the
// currencies whose sum is above 0.01; "—" when none.
QString fmtSumaMontoFabSeleccion(const QList<GastoPendiente> &gastos);

// "Sin ejecutora", the single unit's name or "Varias ejecutoras".
QString ejecutoraResumenGrupoCompacto(const QList<GastoPendiente> &gastos);
// The type label when all share one type, else "Mixto".
QString tipoResumenGrupo(const QList<GastoPendiente> &gastos);
// The unit's name when all share one unit and it has a name.
std::optional<QString> ejecutoraUnicaGrupo(const QList<GastoPendiente> &gastos);

// A payment header's date: the payment's, else its lines' summary.
QString fechaCabeceraPago(const PagosCtrlLookup &ctrl, qint64 idPago, const QList<GastoPendiente> &gastos);
// The dossier header's title: the units' summary for the no-dossier group, else the dossier's label.
QString tituloCabeceraExpedienteCompacta(const QString &expedienteKey, const QList<GastoPendiente> &grupo,
                                         const QList<GastoPendiente> &todos);
// A header's meta line: the single named unit (when asked) and the type, or "Mixto".
QString metaCabeceraGrupoCompacta(const QList<GastoPendiente> &gastos, bool conEjecutora);
// A header's amount: what is paid in "Pagados", else what is left to pay.
QString fmtSumaCabeceraGrupoExpedienteCompacta(const QList<GastoPendiente> &gastos, PagosListadoVista vista,
                                               bool pagadosPorOperacion);

// A small chip of a card: label, icon and colour (none: the pending colour).
struct PagosChip
{
    QString label;
    QString icon;
    std::optional<quint32> argb;
    bool operator==(const PagosChip &) const = default;
};
PagosChip pagoPorPagarAmbitoChip(const GastoPendiente &gasto);
PagosChip pagoEstadoChip(const GastoPendiente &gasto);
PagosChip detraccionSpotChip(const GastoPendiente &gasto);
PagosChip operacionPagoChip(const Pago &pago);
PagosChip operacionTesoreriaChip(const GastoPendiente &gasto);
// The card's chips but the voucher state's, in order.
QList<PagosChip> chipsTarjetaCompacta(const GastoPendiente &gasto, const Pago *operacion);

// The meta line: the unit (or "—"), then " · " and the dossier text when one applies.
QString lineaMetaTarjetaCompacta(const GastoPendiente &gasto, const std::optional<QString> &lineaExpedienteHijo);
// "Comp. … · Pag. … · Por pagar …" in the expense's currency.
QString lineaMontosTarjetaCompacta(const GastoPendiente &gasto);
// The card shows the paid amount at its right in "Pagados" below 800 px.
bool modoMontoTarjetaCompacta(PagosListadoVista vista, int anchoVentana);

// A paid-listing group's child title: generic and specific joined, or "—".
QString etiquetaGenericaEspecificaHijo(const GastoPendiente &gasto);
struct PagosCabeceraPresentacion
{
    QString titulo;
    QString subtitulo;
    QString monto;
};
PagosCabeceraPresentacion presentacionCabeceraGrupoPagadoListado(const PagosCtrlLookup &ctrl,
                                                                 const PagosGrupoPagoListado &grupo,
                                                                 PagosListadoVista vista, bool pagadosPorOperacion);

// The compact listing's forms: the empty result, grouped by dossier, the
// paid list grouped by payment, or one card an expense.
enum class PagosFormaCompacta { vacia, agrupada, pagadoPorPago, plana };
// The dossier view is in use unless "Pagados" is shown per operation.
bool usaVistaAgrupadaExpedienteEnListado(bool vistaAgrupadaPorExpediente, PagosListadoVista vista,
                                         bool pagadosPorOperacion);
PagosFormaCompacta formaListaCompacta(qsizetype filtrados, bool vistaAgrupadaPorExpediente, PagosListadoVista vista,
                                      bool pagadosPorOperacion);

// Title and text of the empty filtered listing of each state.
struct PagosSinResultados
{
    QString titulo;
    QString mensaje;
};
PagosSinResultados sinResultadosFiltrados(PagosListadoVista vista);
