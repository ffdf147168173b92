/*
 * Decides which expenses can be ticked for a payment and holds the ticked set. A tick is stored
 * either as an expense id or, for "Pagados" lines tied to a payment, as a line key; one shared
 * test picks the list. toggleGastoSeleccion is the way in: it widens the clicked line to the
 * expenses of its payment, runs the checks, and changes a list after they have passed, so a
 * refusal leaves the selection as it was. Expense data isn't stored but read again through the
 * context on each call, and purgaSeleccionGastosNoSeleccionables drops ticks that the current data
 * no longer allows.
 */
#include "features/modules/pagos/domain/pagos_seleccion.h"

#include <QHash>
#include <QSet>

namespace {

const QString kAvisoOperacionJunta =
    QStringLiteral("Los gastos de esta operación de pago deben seleccionarse juntos; uno ya no admite selección.");
const QString kAvisoSinSaldo = QStringLiteral("Este gasto ya no tiene saldo pendiente ni un borrador por confirmar.");
const QString kAvisoOtraOperacion =
    QStringLiteral("Ya tienes seleccionados gastos de otra operación de pago. Quita esa selección (checkbox) y vuelve "
                   "a intentar con esta operación.");
const QString kAvisoVariosGastos =
    QStringLiteral("Esta operación incluye varios gastos; deselecciona lo que tengas marcado y usa el checkbox de la "
                   "tarjeta del pago parcial para seleccionarlos juntos.");
const QString kAvisoMoneda = QStringLiteral("Solo puedes seleccionar gastos con la misma moneda en un mismo pago.");
const QString kAvisoConfirmado = QStringLiteral("Este pago ya está confirmado o no admite selección.");
const QString kAvisoUnPago = QStringLiteral(
    "Solo puedes confirmar un pago (mismo id_pago) a la vez. Deselecciona el otro pago y vuelve a marcar este.");
// This warning and kAvisoGastosPagoNuevo cover the same conflict from its two sides: here the
// draft was ticked first, there the free expenses were.
const QString kAvisoBorradorSeleccionado =
    QStringLiteral("Ya tienes un pago en borrador seleccionado. Deselecciónalo antes de marcar otros gastos.");
const QString kAvisoGastosPagoNuevo = QStringLiteral(
    "Ya tienes gastos marcados para un pago nuevo. Deselecciónalos antes de confirmar un borrador distinto.");
const QString kAvisoMezcla =
    QStringLiteral("No puedes mezclar gastos con borrador activo y gastos para un pago nuevo. Deselecciona uno de los "
                   "grupos y vuelve a marcar.");

// Zero and negative ids count as no id, just like an empty optional.
bool positivo(const std::optional<qint64> &id)
{
    return id && *id > 0;
}

// The comparison is strict, so an amount equal to kPagosCentavo counts as nothing applied.
bool aplicadoSobreCentavo(const std::optional<Decimal> &m)
{
    return m && *m > kPagosCentavo;
}

// A blank currency counts as PEN, so "", " pen " and "PEN" all compare equal.
QString monedaNormalizada(const GastoPendiente &g)
{
    const QString m = g.moneda.trimmed().toUpper();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

void agregarSinRepetir(QList<qint64> &lista, qint64 id)
{
    if (!lista.contains(id))
        lista.append(id);
}

// Each expense of a grouped payment as the "Pagados" listing shows it.
GastoPendiente lineaPreparada(const PagosCtrlLookup &ctrl, const PagoConGastosGrupo &grupo, const GastoPendiente &g)
{
    // An expense the controller doesn't hold keeps the group's own line. In both cases the group's
    // payment is applied last, over the merged data.
    const GastoPendiente *base = ctrl.gastoPorId(g.idGasto);
    return (base ? mergeLineaGastoEnOperacion(*base, g) : g).conOperacionDePago(grupo.pago);
}

// The payment passed in wins, then the draft id, then the receipts reference. Only the two ids
// read from the line must be above zero.
std::optional<qint64> idPagoDeLineaEnPagados(const GastoPendiente &linea, const Pago *pago)
{
    if (pago)
        return pago->idPago;
    if (positivo(linea.idPagoBorrador))
        return linea.idPagoBorrador;
    if (positivo(linea.idPagoReferenciaComprobantes))
        return linea.idPagoReferenciaComprobantes;
    return std::nullopt;
}

// Every expense of the index: the controller's, then those only inside groups.
template<typename F>
void paraCadaGastoDelIndice(const PagosCtrlLookup &ctrl, F f)
{
    QSet<qint64> vistos;
    // Compares addresses, not values: an entry is visited only if the lookup resolves its id to
    // this very object, so a second entry with the same id is skipped. This needs listas() and the
    // lookups to refer to the same storage.
    for (const GastoPendiente &g : ctrl.listas().gastos)
        if (ctrl.gastoPorId(g.idGasto) == &g) {
            vistos.insert(g.idGasto);
            f(g);
        }
    // The same expense can sit in several groups; vistos and the address test let through just the
    // one the index points to.
    for (const PagoConGastosGrupo &grupo : ctrl.listas().pagosAgrupados)
        for (const GastoPendiente &g : grupo.gastos)
            if (!vistos.contains(g.idGasto) && ctrl.gastoEnIndice(g.idGasto) == &g) {
                vistos.insert(g.idGasto);
                f(g);
            }
}

// A source list supplied in the context replaces the computed listing. The result is a copy, so
// callers can iterate over it directly.
QList<GastoPendiente> fuenteDe(const PagosSeleccionContexto &ctx)
{
    return ctx.fuente ? *ctx.fuente : fuenteGastosParaListado(ctx.ctrl, ctx.vista);
}

} // namespace

bool gastoLiquidado(const GastoPendiente &gasto)
{
    return gasto.estadoPagoTesoreriaPagado();
}

bool gastoPermiteSeleccionAgregadoPorGasto(const GastoPendiente &gasto)
{
    // A draft amount outweighs the settled state: a settled expense with 50 in a draft stays
    // selectable, while one with 0 is refused.
    const bool enBorrador = gasto.montoEnBorrador > kPagosCentavo;
    if (gastoLiquidado(gasto) && !enBorrador)
        return false;
    // For an unsettled expense a draft id is enough, even with no draft amount and no balance.
    if (enBorrador || positivo(gasto.idPagoBorrador))
        return true;
    return gasto.saldoPorPagarNeto() > kPagosCentavo;
}

bool gastoPermiteSeleccionPagados(const GastoPendiente &linea, const Pago *pago, bool pagadosPorOperacion)
{
    // The order of the tests matters: read-only lines go first, then the payment state decides,
    // and amounts count only for lines that neither has settled.
    if (esLineaSoloLecturaPagoConfirmado(linea, pago, PagosListadoVista::pagados, pagadosPorOperacion))
        return false;
    const QString estado = estadoOperacionPagoDeLinea(linea, pago);
    if (estado == QLatin1String("borrador"))
        return true;
    if (estado == QLatin1String("confirmado"))
        return false;
    // Outside the per-operation listing, an applied amount together with a payment id marks the
    // line as already paid, whatever balance the expense still has.
    if (!pagadosPorOperacion && aplicadoSobreCentavo(linea.montoAplicadoEnPago)
        && (positivo(linea.idPagoBorrador) || positivo(linea.idPagoReferenciaComprobantes)))
        return false;
    // A payment whose state is neither draft nor confirmed blocks the line, so the amounts below
    // are read only for lines without a payment.
    if (pago)
        return false;
    return linea.montoEnBorrador > kPagosCentavo || linea.saldoPorPagarNeto() > kPagosCentavo;
}

// The payment and pagadosPorOperacion matter only in "Pagados"; the other views judge the expense
// as a whole.
bool gastoPermiteSeleccionParaPago(const GastoPendiente &linea, const Pago *pago, PagosListadoVista vista,
                                   bool pagadosPorOperacion)
{
    if (vista == PagosListadoVista::pagados)
        return gastoPermiteSeleccionPagados(linea, pago, pagadosPorOperacion);
    return gastoPermiteSeleccionAgregadoPorGasto(linea);
}

bool gastoPermiteSeleccionEnUi(const PagosSeleccionContexto &ctx, const GastoPendiente &linea, const Pago *pago)
{
    return gastoPermiteSeleccionParaPago(linea, pago, ctx.vista, ctx.pagadosPorOperacion);
}

// Outside "Pagados" the result is null even when a payment is passed in, which keeps those views
// on expense totals.
const Pago *pagoOperacionParaSeleccion(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                       const Pago *explicito)
{
    if (!ctx.enPagados())
        return nullptr;
    return explicito ? explicito : pagoOperacionDeLinea(ctx.ctrl, linea);
}

// Toggling and lineaEstaSeleccionada both rely on this test. If they disagreed, a tick would be
// written to one list and looked for in the other.
bool debeUsarSeleccionPorClaveLinea(PagosListadoVista vista, const GastoPendiente &linea)
{
    return vista == PagosListadoVista::pagados
           && (positivo(linea.idPagoBorrador) || positivo(linea.idPagoReferenciaComprobantes));
}

// An empty result means the expense is in no active draft, which
// validarCoherenciaIdPagoEnSeleccion treats as free for a new payment.
std::optional<qint64> idPagoClaveSeleccion(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto,
                                           const Pago *pago)
{
    if (pago)
        return pago->idPago;
    const std::optional<qint64> activo = idPagoBorradorActivo(ctrl, gasto);
    if (positivo(activo))
        return activo;
    return std::nullopt;
}

// Groups expenses by equal active draft. An unknown id, an expense without a draft or a draft with
// a single expense gives back just the id received, so the result is never empty.
QList<qint64> idsGastosMismaOperacion(const PagosCtrlLookup &ctrl, qint64 idGasto)
{
    const GastoPendiente *propio = ctrl.gastoEnIndice(idGasto);
    const std::optional<qint64> borrador = propio ? idPagoBorradorActivo(ctrl, *propio) : std::nullopt;
    if (!borrador)
        return {idGasto};
    QList<qint64> grupo;
    paraCadaGastoDelIndice(ctrl, [&](const GastoPendiente &g) {
        if (idPagoBorradorActivo(ctrl, g) == borrador)
            agregarSinRepetir(grupo, g.idGasto);
    });
    if (grupo.size() < 2)
        return {idGasto};
    return grupo;
}

// Gathers the selectable expenses of the payment, so an expense of the group that can't be
// selected is left out. Without a payment id, a matching group or a selectable line, it falls back
// to the clicked expense.
QList<qint64> idsGastosMismoPagoEnPagados(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                          const Pago *pago)
{
    const std::optional<qint64> idPago = idPagoDeLineaEnPagados(linea, pago);
    if (!idPago)
        return {linea.idGasto};
    for (const PagoConGastosGrupo &grupo : ctx.ctrl.listas().pagosAgrupados) {
        if (grupo.pago.idPago != *idPago)
            continue;
        QList<qint64> ids;
        for (const GastoPendiente &g : grupo.gastos) {
            const GastoPendiente preparada = lineaPreparada(ctx.ctrl, grupo, g);
            if (gastoPermiteSeleccionPagados(preparada, &grupo.pago, ctx.pagadosPorOperacion))
                agregarSinRepetir(ids, preparada.idGasto);
        }
        if (!ids.isEmpty())
            return ids;
        break;
    }
    return {linea.idGasto};
}

// Widens a click to what must be ticked together: one expense in the partial view, the payment's
// expenses in "Pagados", and the expenses sharing a draft elsewhere.
QList<qint64> idsGastosAfectadosPorToggle(const PagosSeleccionContexto &ctx, const GastoPendiente &linea)
{
    if (ctx.vista == PagosListadoVista::parcial)
        return {linea.idGasto};
    if (ctx.enPagados())
        return idsGastosMismoPagoEnPagados(ctx, linea, pagoOperacionParaSeleccion(ctx, linea));
    if (!(linea.montoEnBorrador > kPagosCentavo))
        return {linea.idGasto};
    const QList<qint64> mismos = idsGastosMismaOperacion(ctx.ctrl, linea.idGasto);
    const std::optional<qint64> activo = idPagoBorradorActivo(ctx.ctrl, linea);
    if (mismos.size() < 2 || !positivo(activo))
        return {linea.idGasto};
    // Keeps only partners with a draft amount of their own. With 100, 40 and 0 in one draft,
    // clicking the first toggles the first two; with 100 and 0, only the clicked one is left.
    QList<qint64> out;
    for (qint64 id : mismos) {
        const GastoPendiente *g = ctx.ctrl.gastoEnIndice(id);
        if (g && g->montoEnBorrador > kPagosCentavo && idPagoBorradorActivo(ctx.ctrl, *g) == activo)
            out.append(id);
    }
    return out.size() >= 2 ? out : QList<qint64>{linea.idGasto};
}

// Keeps the order of the ids and skips those missing from the index, so the result can be shorter
// than the input.
QList<GastoPendiente> gastosPorIds(const PagosCtrlLookup &ctrl, const QList<qint64> &ids)
{
    QList<GastoPendiente> out;
    out.reserve(ids.size());
    for (qint64 id : ids)
        if (const GastoPendiente *g = ctrl.gastoEnIndice(id))
            out.append(*g);
    return out;
}

// The line-key counterpart of idsGastosMismoPagoEnPagados. Here the id must be above zero even
// when it comes from the payment, and a matching group with no selectable line doesn't end the
// search.
QStringList clavesLineasPagadosMismoPago(const PagosSeleccionContexto &ctx, const GastoPendiente &linea,
                                         const Pago *pago)
{
    const std::optional<qint64> idPago = pago ? std::optional<qint64>(pago->idPago) : idPagoOperacionDeGasto(linea);
    if (positivo(idPago)) {
        for (const PagoConGastosGrupo &grupo : ctx.ctrl.listas().pagosAgrupados) {
            if (grupo.pago.idPago != *idPago)
                continue;
            QStringList claves;
            for (const GastoPendiente &g : grupo.gastos) {
                const GastoPendiente preparada = lineaPreparada(ctx.ctrl, grupo, g);
                const QString clave = claveLineaOperacionGasto(preparada);
                if (gastoPermiteSeleccionPagados(preparada, &grupo.pago, ctx.pagadosPorOperacion)
                    && !claves.contains(clave))
                    claves.append(clave);
            }
            if (!claves.isEmpty())
                return claves;
        }
    }
    return {claveLineaOperacionGasto(linea)};
}

// Checks the selection as it would be with the line added. The "Pagados" form allows a single
// draft and nothing beside it; the other form allows several drafts but no mix with free expenses.
std::optional<QString> validarCoherenciaIdPagoEnSeleccion(const PagosSeleccionContexto &ctx,
                                                          const GastoPendiente &linea,
                                                          const QList<GastoPendiente> &seleccion, bool formaPagados)
{
    QList<qint64> borradores;
    bool borradorEnSeleccion = false;
    bool algunoSinBorrador = false;
    // Passes no payment, so each expense is classed by its active draft alone. The flag records
    // whether a draft was already in the selection, which later picks the warning.
    const auto anotar = [&](const GastoPendiente &g, bool deSeleccion) {
        const std::optional<qint64> d = idPagoClaveSeleccion(ctx.ctrl, g, nullptr);
        if (!d) {
            algunoSinBorrador = true;
            return;
        }
        agregarSinRepetir(borradores, *d);
        borradorEnSeleccion = borradorEnSeleccion || deSeleccion;
    };
    for (const GastoPendiente &g : seleccion)
        anotar(g, true);
    anotar(linea, false);

    if (formaPagados) {
        if (borradores.size() >= 2)
            return kAvisoUnPago;
        // With draft 7 ticked and a free line clicked, the warning is kAvisoBorradorSeleccionado;
        // with a free expense ticked and a line of draft 7 clicked, it is kAvisoGastosPagoNuevo.
        if (borradores.size() == 1 && algunoSinBorrador)
            return borradorEnSeleccion ? kAvisoBorradorSeleccionado : kAvisoGastosPagoNuevo;
        return std::nullopt;
    }
    if (!borradores.isEmpty() && algunoSinBorrador)
        return kAvisoMezcla;
    return std::nullopt;
}

void PagosSeleccion::clear()
{
    m_gastoIds.clear();
    m_lineaKeys.clear();
}

bool PagosSeleccion::lineaEstaSeleccionada(PagosListadoVista vista, const GastoPendiente &linea) const
{
    if (debeUsarSeleccionPorClaveLinea(vista, linea))
        return m_lineaKeys.contains(claveLineaOperacionGasto(linea));
    return m_gastoIds.contains(linea.idGasto);
}

// In "Pagados" any stored key makes the keys the whole selection, and ids are read only when there
// are none. Lines then come in listing order rather than ticking order, and keys absent from the
// listing yield nothing.
QList<GastoPendiente> PagosSeleccion::gastosSeleccionados(const PagosSeleccionContexto &ctx) const
{
    if (ctx.enPagados() && !m_lineaKeys.isEmpty()) {
        const QSet<QString> claves(m_lineaKeys.cbegin(), m_lineaKeys.cend());
        QList<GastoPendiente> out;
        for (const GastoPendiente &l : fuenteDe(ctx))
            if (claves.contains(claveLineaOperacionGasto(l)))
                out.append(l);
        return out;
    }
    return gastosPorIds(ctx.ctrl, m_gastoIds);
}

// Tests the current data again, because a ticked expense may have been paid or confirmed since.
bool PagosSeleccion::algunoSeleccionable(const PagosSeleccionContexto &ctx) const
{
    if (vacia())
        return false;
    for (const GastoPendiente &g : gastosSeleccionados(ctx))
        if (gastoPermiteSeleccionEnUi(ctx, g, pagoOperacionParaSeleccion(ctx, g)))
            return true;
    return false;
}

// Returns whether the stored ids or keys changed, plus a warning when the tick is refused. Lines
// selected by key are handed over before any id is touched.
PagosToggleResultado PagosSeleccion::toggleGastoSeleccion(const PagosSeleccionContexto &ctx,
                                                          const GastoPendiente &linea, bool marcar)
{
    const Pago *pago = pagoOperacionParaSeleccion(ctx, linea);
    if (debeUsarSeleccionPorClaveLinea(ctx.vista, linea))
        return toggleSeleccionLineaPagados(ctx, linea, marcar, pago);

    const QList<qint64> ids = idsGastosAfectadosPorToggle(ctx, linea);
    const QList<GastoPendiente> gastos = gastosPorIds(ctx.ctrl, ids);
    if (marcar) {
        for (const GastoPendiente &g : gastos) {
            // Each expense is judged with its own payment, since the one found above belongs to
            // the clicked line. One failure refuses the whole group, so it is never half ticked.
            const Pago *propio = ctx.enPagados() ? pagoOperacionDeLinea(ctx.ctrl, g) : nullptr;
            if (!gastoPermiteSeleccionParaPago(g, propio, ctx.vista, ctx.pagadosPorOperacion))
                return {false, ids.size() >= 2 ? kAvisoOperacionJunta : kAvisoSinSaldo};
        }
    } else if (ids.size() == 1 && !gastoPermiteSeleccionEnUi(ctx, linea, pago)) {
        // A lone expense that can't be selected ignores unticking without a warning; a group of
        // several goes on and can still be unticked.
        return {};
    }

    if (marcar) {
        const QList<GastoPendiente> actual = gastosSeleccionados(ctx);
        if (!actual.isEmpty()) {
            if (ctx.enPagados() || ctx.vista == PagosListadoVista::parcial) {
                if (std::optional<QString> aviso = validarCoherenciaIdPagoEnSeleccion(ctx, linea, actual, ctx.enPagados()))
                    return {false, aviso};
            }
            if (ctx.enPagados()) {
                const GastoPendiente &primero = actual.first();
                // The first selected expense stands for the current selection. If it expands to
                // {1, 2} and the click to {5, 6}, the click belongs to another operation; if it
                // stands alone as {3}, the user is told to clear it and tick the group together.
                const QList<qint64> idsPrimero = idsGastosAfectadosPorToggle(ctx, primero);
                if (idsPrimero.size() >= 2 && ids.size() >= 2 && !idsPrimero.contains(linea.idGasto)
                    && !ids.contains(primero.idGasto))
                    return {false, kAvisoOtraOperacion};
                if (idsPrimero.size() == 1 && ids.size() >= 2 && !ids.contains(primero.idGasto))
                    return {false, kAvisoVariosGastos};
            }
            // Compares each expense to be added with each one selected, skipping the same expense.
            // A blank currency joins PEN, but USD beside a blank one is refused.
            for (const GastoPendiente &g : gastos)
                for (const GastoPendiente &s : actual)
                    if (s.idGasto != g.idGasto && monedaNormalizada(s) != monedaNormalizada(g))
                        return {false, kAvisoMoneda};
        }
    }

    // Only the difference is applied: with 1 already ticked, ticking {1, 2} adds 2 and reports a
    // change, and repeating it reports none.
    bool cambio = false;
    for (qint64 id : ids) {
        if (marcar && !m_gastoIds.contains(id)) {
            m_gastoIds.append(id);
            cambio = true;
        } else if (!marcar && m_gastoIds.removeAll(id) > 0) {
            cambio = true;
        }
    }
    return {cambio, std::nullopt};
}

PagosToggleResultado PagosSeleccion::toggleSeleccionLineaPagados(const PagosSeleccionContexto &ctx,
                                                                 const GastoPendiente &linea, bool marcar,
                                                                 const Pago *pago)
{
    // Ticking a line that can't be selected explains why, while unticking it does nothing and
    // stays silent.
    if (!gastoPermiteSeleccionEnUi(ctx, linea, pago))
        return marcar ? PagosToggleResultado{false, kAvisoConfirmado} : PagosToggleResultado{};
    if (marcar) {
        const QList<GastoPendiente> actual = gastosSeleccionados(ctx);
        if (!actual.isEmpty())
            if (std::optional<QString> aviso = validarCoherenciaIdPagoEnSeleccion(ctx, linea, actual, true))
                return {false, aviso};
    }
    bool cambio = false;
    // Ticks or unticks the selectable lines of the payment together, so one click covers them all.
    for (const QString &clave : clavesLineasPagadosMismoPago(ctx, linea, pago)) {
        if (marcar && !m_lineaKeys.contains(clave)) {
            m_lineaKeys.append(clave);
            cambio = true;
        } else if (!marcar && m_lineaKeys.removeAll(clave) > 0) {
            cambio = true;
        }
    }
    return {cambio, std::nullopt};
}

bool PagosSeleccion::purgaSeleccionGastosNoSeleccionables(const PagosSeleccionContexto &ctx)
{
    if (vacia())
        return false;
    if (!ctx.enPagados()) {
        const qsizetype antes = m_gastoIds.size();
        // Drops ids the controller no longer finds as well as those that stopped being selectable;
        // the rest keep their order.
        m_gastoIds.removeIf([&](qint64 id) {
            const GastoPendiente *g = ctx.ctrl.gastoPorId(id);
            return !g || !gastoPermiteSeleccionEnUi(ctx, *g, pagoOperacionParaSeleccion(ctx, *g));
        });
        return m_gastoIds.size() != antes;
    }
    // Indexes the listing once so each stored key is a single lookup. If two lines share a key,
    // the later one replaces the earlier.
    QHash<QString, GastoPendiente> porClave;
    for (const GastoPendiente &l : fuenteDe(ctx))
        porClave.insert(claveLineaOperacionGasto(l), l);
    const qsizetype antes = m_lineaKeys.size();
    m_lineaKeys.removeIf([&](const QString &clave) {
        const auto it = porClave.constFind(clave);
        // The end test must come first, as the iterator can't be read for a key that has left the
        // listing.
        return it == porClave.cend() || !gastoPermiteSeleccionEnUi(ctx, *it, pagoOperacionParaSeleccion(ctx, *it));
    });
    return m_lineaKeys.size() != antes;
}
