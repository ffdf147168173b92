/*
 * Turns a flat list of expenses into the rows, sums, texts and chips of the compact payables list.
 * Expenses are grouped by dossier, and each dossier is split into payment subgroups and loose
 * expenses, then flattened into slots that a scrolling view can draw by position. The split reads
 * the payment blocks through an index that holds raw pointers into the controller lookup, so the
 * index has to be filled from the same lookup before it is queried; PagosListadoCaches does this
 * on a cache miss. Cached results are keyed by data revision, so a change in the lists has to come
 * with a new revisionDatos to be noticed.
 */
#include "features/modules/pagos/domain/pagos_compacta.h"

#include "core/formatting/app_format.h"

#include <QHashFunctions>

#include <QVarLengthArray>

#include <algorithm>
#include <deque>

namespace {

// Strict, so under a stable sort two lines of the same expense keep the order they came in.
bool porIdGasto(const GastoPendiente &a, const GastoPendiente &b)
{
    return a.idGasto < b.idGasto;
}

QString estadoPagoNormalizado(const Pago &pago)
{
    // Padding and case are dropped, so " Borrador " and "borrador" count as the same state in the
    // index and in the chips.
    return pago.estado.trimmed().toLower();
}

QString monedaDe(const GastoPendiente &g)
{
    // A blank currency counts as PEN, so such lines add up with the explicit PEN ones instead of
    // forming a nameless second sum.
    const QString m = g.moneda.trimmed();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

// Sums per currency in order of first appearance.
QList<QPair<QString, Decimal>> sumasPorMoneda(const QList<GastoPendiente> &gastos,
                                              const std::function<Decimal(const GastoPendiente &)> &monto)
{
    // A list rather than a hash keeps the order of first appearance; the linear search is cheap
    // because few currencies occur. Amounts of different currencies are never added together: 10
    // USD, 5 PEN, 3 USD gives USD 13, then PEN 5.
    QList<QPair<QString, Decimal>> sumas;
    for (const GastoPendiente &g : gastos) {
        const QString moneda = monedaDe(g);
        auto it = std::find_if(sumas.begin(), sumas.end(), [&](const auto &s) { return s.first == moneda; });
        if (it == sumas.end())
            sumas.append({moneda, monto(g)});
        else
            it->second = it->second + monto(g);
    }
    return sumas;
}

QString unirSumas(const QList<QPair<QString, Decimal>> &sumas)
{
    // No sums at all reads as a dash, not as a zero in some assumed currency.
    if (sumas.isEmpty())
        return QStringLiteral("—");
    QStringList partes;
    for (const auto &s : sumas)
        partes.append(formatAppCurrency(s.second, s.first));
    return partes.join(QStringLiteral(" · "));
}

// Shared by operacionPagoChip and operacionTesoreriaChip, so a state looks the same whether it was
// read from a payment or from an expense.
const PagosChip kChipBorrador{QStringLiteral("Borrador"), QStringLiteral("edit_note"), 0xFF0288D1};
const PagosChip kChipConfirmado{QStringLiteral("Confirmado"), QStringLiteral("verified"), 0xFF0D9488};
const PagosChip kChipPorDefinir{QStringLiteral("Por definir"), QStringLiteral("help_outline"), std::nullopt};

} // namespace

// ---- block index

quint64 PagosIndiceBloques::fingerprint(const PagosCtrlLookup &ctrl)
{
    // Covers the revision and the number of blocks, not their contents: a block edited in place is
    // noticed only when revisionDatos moves too.
    return qHashMulti(0, ctrl.listas().revisionDatos, ctrl.listas().pagosAgrupados.size(), 2);
}

void PagosIndiceBloques::asegurar(std::shared_ptr<const PagosCtrlLookup> ctrl)
{
    const quint64 fp = fingerprint(*ctrl);
    // The pointer is compared as well as the fingerprint, because the index stores addresses
    // inside this very lookup. Another lookup object with equal counts still forces a rebuild.
    if (m_ctrl == ctrl && m_fingerprint == fp)
        return;
    m_porGasto.clear();
    m_estados.clear();
    // Taken by const reference so the addresses stored below are those of the lookup's own
    // elements; estado() later subtracts the start of that same list from them.
    const QList<PagoConGastosGrupo> &grupos = ctrl->listas().pagosAgrupados;
    // Runs parallel to pagosAgrupados: entry i is the state of block i. One entry has to be
    // appended for each block, even for states nobody asks about.
    m_estados.reserve(grupos.size());
    for (const PagoConGastosGrupo &grupo : grupos) {
        // The state read once a revision, not once a dossier.
        const QString estado = estadoPagoNormalizado(grupo.pago);
        m_estados.append(estado == QLatin1String("borrador")     ? EstadoBloque::borrador
                         : estado == QLatin1String("confirmado") ? EstadoBloque::confirmado
                                                                 : EstadoBloque::otro);
        // A block with two lines of one expense is appended twice under that id; bloquesPara drops
        // the repeat by payment id.
        for (const GastoPendiente &linea : grupo.gastos)
            m_porGasto[linea.idGasto].append(&grupo);
    }
    // Holding the shared pointer keeps the lookup alive, and with it the blocks that m_porGasto
    // points to. The old lookup is released here, after the pointers into it were cleared.
    m_ctrl = std::move(ctrl);
    m_fingerprint = fp;
}

void PagosIndiceBloques::limpiar()
{
    // The fingerprint may stay as it is: with no lookup held, the pointer comparison in asegurar
    // already fails and the next call rebuilds.
    m_ctrl.reset();
    m_porGasto.clear();
    m_estados.clear();
}

QList<const PagoConGastosGrupo *> PagosIndiceBloques::bloquesPara(const QList<qint64> &idsGasto) const
{
    // Blocks come out in the order of the ids given and, for one id, in the order of the payment
    // list. Each payment appears once, even if it covers several of the expenses. An index that
    // was not filled yields nothing.
    QList<const PagoConGastosGrupo *> out;
    if (!m_ctrl || m_ctrl->listas().pagosAgrupados.isEmpty() || idsGasto.isEmpty())
        return out;
    // A dossier touches few payments: a short list is looked through, a long one hashed.
    QVarLengthArray<qint64, 16> pocos;
    QSet<qint64> muchos;
    const auto nuevo = [&](qint64 idPago) {
        // Returns true the first time a payment id is seen. The first 16 distinct ids are searched
        // linearly; when the 16th is stored they are all copied into the set, and from then on
        // only the set is consulted. Without that copy the 17th step would forget the earlier ids.
        if (pocos.size() < 16) {
            if (std::find(pocos.cbegin(), pocos.cend(), idPago) != pocos.cend())
                return false;
            pocos.append(idPago);
            if (pocos.size() == 16)
                muchos = QSet<qint64>(pocos.cbegin(), pocos.cend());
            return true;
        }
        if (muchos.contains(idPago))
            return false;
        muchos.insert(idPago);
        return true;
    };
    for (qint64 id : idsGasto) {
        const auto it = m_porGasto.constFind(id);
        if (it == m_porGasto.cend())
            continue;
        for (const PagoConGastosGrupo *grupo : *it)
            if (nuevo(grupo->pago.idPago))
                out.append(grupo);
    }
    return out;
}

PagosIndiceBloques::EstadoBloque PagosIndiceBloques::estado(const PagoConGastosGrupo *bloque) const
{
    // The block's position is recovered by pointer subtraction, so `bloque` must come from
    // bloquesPara of this same filled index. A pointer to a copy of the block would give a
    // meaningless position.
    const PagoConGastosGrupo *base = m_ctrl->listas().pagosAgrupados.constData();
    return m_estados.at(bloque - base);
}

// ---- partition

QList<GastoPendiente> lineasEnPosiciones(const QList<GastoPendiente> &lineas, const QList<qsizetype> &posiciones)
{
    // The result follows the order of `posiciones`, not that of the source; each position must lie
    // inside `lineas`.
    QList<GastoPendiente> out;
    out.reserve(posiciones.size());
    for (qsizetype i : posiciones)
        out.append(lineas.at(i));
    return out;
}

QList<GastoPendiente> PagosSubgrupoPago::lineasDelPago() const
{
    // Empty positions mean that `lineas` already is the subgroup. Otherwise `lineas` is the whole
    // source list and has to be narrowed, so reading it directly would show expenses of other
    // payments.
    return posiciones.isEmpty() ? lineas : lineasEnPosiciones(lineas, posiciones);
}

QList<GastoPendiente> PagosHijosExpediente::lineasSueltas() const
{
    return lineasEnPosiciones(fuente, sueltos);
}

namespace {

// A line of a payment subgroup: the source's line at `posicion`, or the block's line `propia`.
struct PiezaSubgrupo
{
    // Exactly one origin is set: `propia` for a block line, with `posicion` at -1, or `posicion`
    // for a source line, with `propia` null. `llegada` is the arrival number that settles ties
    // when the pieces are sorted.
    qint64 idPago;
    qint64 idGasto;
    qsizetype llegada;
    qsizetype posicion;
    GastoPendiente *propia;
};

// The line's operation key is "<id>@g": it names no payment.
bool claveSinPago(const GastoPendiente &g)
{
    // True when the expense has no positive draft or voucher payment id and no applied amount
    // above kPagosCentavo. The partition skips building keys on the strength of this answer, so it
    // has to agree with claveLineaOperacionGasto.
    return !(g.idPagoBorrador && *g.idPagoBorrador > 0) && !(g.idPagoReferenciaComprobantes && *g.idPagoReferenciaComprobantes > 0)
        && !(g.montoAplicadoEnPago && *g.montoAplicadoEnPago > kPagosCentavo);
}

// Every position of a list of `n`.
QList<qsizetype> posicionesTodas(qsizetype n)
{
    // The identity selection: for n = 3 it gives 0, 1, 2, which lets the whole-list overloads
    // reuse the ones that take positions.
    QList<qsizetype> out(n);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

} // namespace

PagosHijosExpediente particionHijosExpediente(const PagosCtrlLookup &ctrl, const PagosIndiceBloques &indice,
                                              const QList<GastoPendiente> &items, PagosListadoVista vista)
{
    return particionHijosExpediente(ctrl, indice, items, posicionesTodas(items.size()), vista);
}

PagosHijosExpediente particionHijosExpediente(const PagosCtrlLookup &ctrl, const PagosIndiceBloques &indice,
                                              const QList<GastoPendiente> &fuente, const QList<qsizetype> &posiciones,
                                              PagosListadoVista vista)
{
    // Works in three passes: lines of the payment blocks are placed first, then items that name a
    // payment themselves, and what is left becomes loose. Block lines go first because they carry
    // the data of their payment, and an item with the same key then yields to them.
    const qsizetype n = posiciones.size();
    const auto item = [&](qsizetype i) -> const GastoPendiente & { return fuente.at(posiciones.at(i)); };
    QList<qint64> ids;
    QSet<qint64> idSet;
    ids.reserve(n);
    idSet.reserve(n);
    // Collects the distinct expense ids in item order, since an expense can appear in several
    // lines. The list drives the index query; the set answers membership for block lines.
    for (qsizetype i = 0; i < n; ++i)
        if (const GastoPendiente &g = item(i); !idSet.contains(g.idGasto)) {
            idSet.insert(g.idGasto);
            ids.append(g.idGasto);
        }
    // The items' dossier keys, made only as far as a block line asks (usually the first answers).
    QList<QString> clavesExp;
    // Entry i of clavesExp is the key of item i, extended one at a time until a match or the end.
    // If the first item already matches, one key is built instead of n. With no items the answer
    // is false.
    const auto deAlgunExpediente = [&](const QString &clave) {
        if (clavesExp.contains(clave))
            return true;
        while (clavesExp.size() < n) {
            clavesExp.append(pagarExpedienteKey(item(clavesExp.size())));
            if (clavesExp.last() == clave)
                return true;
        }
        return false;
    };
    // Operation keys already given a place. The first line with a key wins and later ones are
    // refused, which keeps one operation from showing twice.
    QSet<QString> colocadas;
    // A key starts with the expense id and "@": only an id placed before can match a key placed before.
    QSet<qint64> idsColocados;
    // Remembers whether some placed line had a key without a payment. While it is false, an item
    // of that sort cannot match anything and is skipped below without building its key.
    bool colocadaSinPago = false;
    const auto colocar = [&](const GastoPendiente &linea, QString clave) {
        if (colocadas.contains(clave))
            return false;
        colocadaSinPago = colocadaSinPago || claveSinPago(linea);
        colocadas.insert(std::move(clave));
        idsColocados.insert(linea.idGasto);
        return true;
    };
    // A deque, because the pieces keep pointers to its elements and push_back on a deque leaves
    // those valid. A contiguous list would move its elements as it grew and leave the pointers
    // dangling.
    std::deque<GastoPendiente> propias;
    QVarLengthArray<PiezaSubgrupo, 32> piezas;

    if (!ctrl.listas().pagosAgrupados.isEmpty()) {
        // `indice` must have been filled from this same `ctrl`; the blocks found here are read
        // together with the lookup's other lists.
        for (const PagoConGastosGrupo *bloque : indice.bloquesPara(ids)) {
            const PagosIndiceBloques::EstadoBloque estado = indice.estado(bloque);
            // Drafts form subgroups in every view, confirmed payments only in the paid view, and
            // payments in any other state in none.
            const bool admitido = estado == PagosIndiceBloques::EstadoBloque::borrador
                || (vista == PagosListadoVista::pagados && estado == PagosIndiceBloques::EstadoBloque::confirmado);
            if (!admitido)
                continue;
            // Marks where this block's lines start, so the second loop places just those. A line
            // refused there stays in `propias` without a piece pointing to it.
            const qsizetype desde = qsizetype(propias.size());
            for (const GastoPendiente &l : bloque->gastos) {
                // A block may hold expenses that are not among the items, whether of another
                // dossier or filtered away; these are passed over.
                if (!idSet.contains(l.idGasto))
                    continue;
                // The dossier is checked on the line built for this payment, not on the raw block
                // line, so the key compared is the one of the line that would be shown.
                GastoPendiente linea = lineaDesdeBloquePago(ctrl, l, bloque->pago);
                if (deAlgunExpediente(pagarExpedienteKey(linea)))
                    propias.push_back(std::move(linea));
            }
            for (qsizetype i = desde; i < qsizetype(propias.size()); ++i) {
                GastoPendiente &linea = propias[size_t(i)];
                // The current size of `piezas` serves as the arrival number, so it rises by one
                // with each piece, block lines and source lines alike.
                if (colocar(linea, claveLineaOperacionGasto(linea)))
                    piezas.append({bloque->pago.idPago, linea.idGasto, piezas.size(), -1, &linea});
            }
        }
    }

    // An item whose key names no payment is placed only if a block line had that very key.
    QVarLengthArray<bool, 64> puesto(n, false);
    for (qsizetype i = 0; i < n; ++i) {
        const GastoPendiente &g = item(i);
        if (claveSinPago(g) && !colocadaSinPago)
            continue;
        // No key of its id placed: only a paid item needs its key.
        const std::optional<qint64> idPago = idPagoGrupoDeLineaPagada(ctrl, g);
        // Such an item neither belongs to a payment group nor can share a key with a placed line,
        // so it stays loose.
        if (!idPago && !idsColocados.contains(g.idGasto))
            continue;
        QString clave = claveLineaOperacionGasto(g);
        // The operation already shows through an earlier line. The item is marked as placed
        // without a piece of its own; otherwise the expense would appear both in the subgroup and
        // among the loose ones.
        if (colocadas.contains(clave)) {
            puesto[i] = true;
            continue;
        }
        // A paid item that no block line covered makes or joins its payment's subgroup by itself.
        // It is kept as a position in the source, so nothing is copied.
        if (idPago) {
            colocar(g, std::move(clave));
            puesto[i] = true;
            piezas.append({*idPago, g.idGasto, piezas.size(), posiciones.at(i), nullptr});
        }
    }

    PagosHijosExpediente hijos;
    // The loose ones: positions in the source, sorted by id.
    hijos.fuente = fuente;
    hijos.sueltos.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        if (!puesto[i])
            hijos.sueltos.append(posiciones.at(i));
    // Compares positions by the expense they point to, so the positions are reordered while the
    // source list stays untouched.
    const auto porId = [&fuente](qsizetype a, qsizetype b) { return fuente.at(a).idGasto < fuente.at(b).idGasto; };
    // Lists usually arrive in order, and the check saves the sort then. The stable sort keeps
    // lines of one expense in source order.
    if (!std::is_sorted(hijos.sueltos.cbegin(), hijos.sueltos.cend(), porId))
        std::stable_sort(hijos.sueltos.begin(), hijos.sueltos.end(), porId);

    // Higher payment first, lines by expense id, ties as they came.
    std::sort(piezas.begin(), piezas.end(), [](const PiezaSubgrupo &a, const PiezaSubgrupo &b) {
        // Puts the pieces of one payment next to each other, which the loop below relies on to cut
        // them into runs. Payments 9, 12, 12 become 12, 12, 9, so the higher id comes first.
        if (a.idPago != b.idPago)
            return a.idPago > b.idPago;
        if (a.idGasto != b.idGasto)
            return a.idGasto < b.idGasto;
        // std::sort does not keep the order of equal elements, so the arrival number is needed to
        // make the result repeatable.
        return a.llegada < b.llegada;
    });
    // A subgroup of the source's lines only is positions in it; one with a block's line keeps its own lines.
    for (qsizetype desde = 0; desde < piezas.size();) {
        // Finds the end of the run with the same payment, one past its last piece. The first piece
        // always matches itself, so a run has at least one piece and the outer loop advances.
        qsizetype hasta = desde;
        bool soloFuente = true;
        for (; hasta < piezas.size() && piezas[hasta].idPago == piezas[desde].idPago; ++hasta)
            soloFuente = soloFuente && !piezas[hasta].propia;
        PagosSubgrupoPago sub{piezas[desde].idPago, {}, {}};
        // Shares the source list and stores positions instead of copying lines. As the run is not
        // empty, neither are the positions, which is how lineasDelPago tells this form from the
        // other.
        if (soloFuente) {
            sub.lineas = fuente;
            sub.posiciones.reserve(hasta - desde);
        } else {
            sub.lineas.reserve(hasta - desde);
        }
        for (qsizetype k = desde; k < hasta; ++k) {
            const PiezaSubgrupo &p = piezas[k];
            // Positions, moved block lines and copied source lines go in sorted order. Moving is
            // sound because a block line has a single piece pointing to it and is not read again.
            if (soloFuente)
                sub.posiciones.append(p.posicion);
            else if (p.propia)
                sub.lineas.append(std::move(*p.propia));
            else
                sub.lineas.append(fuente.at(p.posicion));
        }
        hijos.porPago.append(std::move(sub));
        desde = hasta;
    }
    return hijos;
}

QString particionCacheKey(const QString &expedienteKey, const QList<GastoPendiente> &items, qint64 revisionDatos,
                          PagosListadoVista vista)
{
    return particionCacheKey(expedienteKey, items, posicionesTodas(items.size()), revisionDatos, vista);
}

QString particionCacheKey(const QString &expedienteKey, const QList<GastoPendiente> &fuente,
                          const QList<qsizetype> &posiciones, qint64 revisionDatos, PagosListadoVista vista)
{
    // The ids are sorted before hashing, so items 7, 3 and items 3, 7 share an entry. That holds
    // because a stored partition carries its own source list, and its positions refer to that list
    // rather than to the caller's. Repeated ids are kept and count.
    QList<qint64> ids;
    ids.reserve(posiciones.size());
    for (qsizetype i : posiciones)
        ids.append(fuente.at(i).idGasto);
    std::sort(ids.begin(), ids.end());
    // The hash covers revision, view and ids but no amounts or states, so a line whose content
    // changes needs a new revision to get a new partition. The dossier key stays readable in
    // front, and equal ids in two dossiers do not collide.
    const size_t hash = qHashMulti(0, revisionDatos, int(vista), qHashRange(ids.cbegin(), ids.cend()));
    return QLatin1String("v2:") + expedienteKey + QLatin1Char('@') + QString::number(quint64(hash));
}

// ---- fingerprints and caches

quint64 fingerprintGastosFiltrados(const QList<GastoPendiente> &gastos, qint64 revisionDatos)
{
    // An empty list gives 0 whatever the revision, and the early return also protects first() and
    // last() below.
    if (gastos.isEmpty())
        return 0;
    return qHashMulti(0, revisionDatos, gastos.size(), gastos.first().idGasto, gastos.last().idGasto);
}

quint64 fingerprintFiltrosGastos(const PagosListas &listas, const PagosFiltros &f, const PagosFiltrosHuella &resto)
{
    // first() and last() need at least one element, so an empty list contributes a fixed 0.
    const size_t extremos = listas.gastos.isEmpty()
        ? 0
        : qHashMulti(0, listas.gastos.first().idGasto, listas.gastos.last().idGasto);
    // An unset filter adds 0. A set one has its hash mixed with a constant, so a value that
    // happens to hash to 0 is still told apart from no filter.
    const auto opt = [](const std::optional<QString> &v) { return v ? qHash(*v) ^ 0x9e37U : size_t(0); };
    // Everything that decides which expenses pass has to enter here: a filter left out could
    // change while the fingerprint stayed the same, and a list cached under it would not be
    // recomputed.
    return qHashMulti(0, listas.revisionDatos, listas.gastos.size(), extremos, resto.mesesKey,
                      listas.pagosAgrupados.size(), resto.busqueda, opt(f.expediente), opt(f.tipo), opt(f.ambito),
                      opt(f.generica), opt(f.especifica), opt(f.grupo), opt(f.comprobante),
                      f.ejecutora ? qHash(*f.ejecutora) ^ 0x9e37U : size_t(0), opt(f.operacionTesoreria),
                      int(f.listado), resto.pagadosPorOperacion);
}

void PagosListadoCaches::invalidar()
{
    // With no stored fingerprint the next gastosFiltrados call recomputes even if its fingerprint
    // equals the last one. Clearing the index also lets go of the controller lookup. References
    // handed out earlier must not be used after this.
    m_filtradosFp.reset();
    m_filtrados.clear();
    m_indice.limpiar();
    m_particiones.clear();
}

const QList<GastoPendiente> &PagosListadoCaches::gastosFiltrados(quint64 fingerprint,
                                                                 const std::function<QList<GastoPendiente>()> &calcular)
{
    // An empty optional differs from every number, 0 included, so the first call always computes.
    // The fingerprint is stored after the result, so if `calcular` throws, the old pair stays
    // consistent. The returned reference changes content at the next call with another
    // fingerprint.
    if (m_filtradosFp != fingerprint) {
        m_filtrados = calcular();
        m_filtradosFp = fingerprint;
    }
    return m_filtrados;
}

const PagosHijosExpediente &PagosListadoCaches::particionCached(const std::shared_ptr<const PagosCtrlLookup> &ctrl,
                                                                const QString &expedienteKey,
                                                                const QList<GastoPendiente> &items,
                                                                PagosListadoVista vista)
{
    return particionCached(ctrl, expedienteKey, items, posicionesTodas(items.size()), vista);
}

const PagosHijosExpediente &PagosListadoCaches::particionCached(const std::shared_ptr<const PagosCtrlLookup> &ctrl,
                                                                const QString &expedienteKey,
                                                                const QList<GastoPendiente> &fuente,
                                                                const QList<qsizetype> &posiciones,
                                                                PagosListadoVista vista)
{
    // The lookup object is not part of the key; its revision stands for it.
    const QString clave = particionCacheKey(expedienteKey, fuente, posiciones, ctrl->listas().revisionDatos, vista);
    auto it = m_particiones.find(clave);
    // The index is brought up to date on a miss only, before the partition that reads it. A hit
    // costs just the key.
    if (it == m_particiones.end()) {
        m_indice.asegurar(ctrl);
        it = m_particiones.insert(clave, particionHijosExpediente(*ctrl, m_indice, fuente, posiciones, vista));
    }
    return *it;
}

QList<qsizetype> ordenIndicesPorExpedienteCreacion(const QList<GastoPendiente> &gastos)
{
    // The groups come in dossier order; inside one, by expense id.
    QList<qsizetype> out;
    out.reserve(gastos.size());
    // The result is a permutation of positions. With expenses 9 (dossier A), 4 (B) and 2 (A), and
    // A ordered before B, group A holds positions 0 and 2, sorted by id to 2, 0, and the result is
    // 2, 0, 1.
    for (PagosGrupoExpedienteIndices &grupo : gruposExpedienteOrdenados(gastos)) {
        std::stable_sort(grupo.indices.begin(), grupo.indices.end(),
                         [&gastos](qsizetype a, qsizetype b) { return porIdGasto(gastos.at(a), gastos.at(b)); });
        out.append(grupo.indices);
    }
    return out;
}

QList<GastoPendiente> gastosOrdenadosPorExpedienteCreacion(const QList<GastoPendiente> &gastos)
{
    QList<GastoPendiente> out;
    out.reserve(gastos.size());
    for (qsizetype i : ordenIndicesPorExpedienteCreacion(gastos))
        out.append(gastos.at(i));
    return out;
}

// ---- slots and index

QList<PagosCompactaSlot> buildSlotsDetalleExpedienteCompacta(const QString &expedienteKey,
                                                             const PagosHijosExpediente &hijos)
{
    QList<PagosCompactaSlot> filas;
    filas.reserve(hijos.porPago.size() + hijos.sueltos.size());
    // Payment headers come first, then the loose expenses. A header carries the lines of its
    // payment; no separate rows are made for them here.
    for (qsizetype i = 0; i < hijos.porPago.size(); ++i) {
        PagosCompactaSlot s;
        s.kind = PagosCompactaSlotKind::headerPago;
        s.expedienteKey = expedienteKey;
        s.idPago = hijos.porPago.at(i).idPago;
        s.gastos = hijos.porPago.at(i).lineasDelPago();
        // A payment header closes the dossier only when no loose expense follows. With two
        // payments and one loose expense, neither header is last and the trunk line runs on
        // through both; the loose one ends it.
        s.esUltimo = i == hijos.porPago.size() - 1 && hijos.sueltos.isEmpty();
        s.troncoContinua = !s.esUltimo;
        filas.append(std::move(s));
    }
    for (qsizetype i = 0; i < hijos.sueltos.size(); ++i) {
        PagosCompactaSlot s;
        s.kind = PagosCompactaSlotKind::gastoDetalle;
        s.expedienteKey = expedienteKey;
        s.gasto = hijos.suelto(i);
        s.esUltimo = i == hijos.sueltos.size() - 1;
        filas.append(std::move(s));
    }
    return filas;
}

PagosCompactaScrollIndex armarIndiceListaCompactaAgrupada(const QList<PagosGrupoExpediente> &grupos,
                                                          bool vistaAgrupada, const QSet<QString> &expandidos,
                                                          const QHash<QString, QList<PagosCompactaSlot>> &detalle)
{
    PagosCompactaScrollIndex indice;
    for (const PagosGrupoExpediente &grupo : grupos) {
        // The group without a dossier gets a header even when the grouped view is off; real
        // dossiers get one only when it is on.
        if (grupo.first == kPagosSinExpediente || vistaAgrupada) {
            PagosCompactaSlot header;
            header.kind = PagosCompactaSlotKind::headerExpediente;
            header.expedienteKey = grupo.first;
            header.gastos = grupo.second;
            indice.filas.append(std::move(header));
            if (expandidos.contains(grupo.first)) {
                // An expanded group without prepared detail shows its header alone, so the caller
                // has to supply `detalle` for the groups that are open.
                const auto it = detalle.constFind(grupo.first);
                if (it != detalle.cend())
                    indice.filas.append(*it);
            }
            continue;
        }
        // With grouping off, the expenses of a dossier go straight into the list, one row each and
        // without a header.
        for (const GastoPendiente &g : grupo.second) {
            PagosCompactaSlot s;
            s.kind = PagosCompactaSlotKind::gastoSuelto;
            s.expedienteKey = grupo.first;
            s.gasto = g;
            indice.filas.append(std::move(s));
        }
    }
    return indice;
}

QString compactaSlotKey(const PagosCompactaSlot &slot, int fila, const QSet<QString> &subgruposColapsados)
{
    switch (slot.kind) {
    case PagosCompactaSlotKind::headerExpediente:
        return QLatin1String("h:") + slot.expedienteKey;
    case PagosCompactaSlotKind::headerPago: {
        // The open or closed state is part of the key, as in "hp:X:15:e" against "hp:X:15:c", so
        // toggling a subgroup gives its header a new identity. The set lists collapsed subgroups,
        // so one it does not mention counts as open.
        const bool expandido = !subgruposColapsados.contains(pagoSubgrupoKey(slot.expedienteKey, slot.idPago));
        return QLatin1String("hp:") + slot.expedienteKey + QLatin1Char(':') + QString::number(slot.idPago)
            + QLatin1Char(':') + (expandido ? QLatin1Char('e') : QLatin1Char('c'));
    }
    case PagosCompactaSlotKind::gastoDetalle:
        // The row number is added because one expense can appear on several rows: expense 42 on
        // row 3 is "gd:42@3". The key therefore changes when the row moves.
        return QLatin1String("gd:") + QString::number(slot.gasto.idGasto) + QLatin1Char('@') + QString::number(fila);
    case PagosCompactaSlotKind::gastoSuelto:
        return QLatin1String("gs:") + QString::number(slot.gasto.idGasto) + QLatin1Char('@') + QString::number(fila);
    }
    // Reached only for a value outside the enumeration, as each kind returns above.
    return {};
}

bool gastoMismoExpedienteQueAlgunItem(const GastoPendiente &gasto, const QList<GastoPendiente> &items)
{
    // Built once outside the loop, as the same key is compared with each item. An empty list gives
    // false.
    const QString clave = pagarExpedienteKey(gasto);
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const GastoPendiente &g) { return pagarExpedienteKey(g) == clave; });
}

// ---- codes, dates and sums

QString codigoPago(qint64 idPago)
{
    // Pads to eight digits, so 42 becomes "PAG-00000042". The width is a minimum: a longer id is
    // written whole, not cut.
    return QStringLiteral("PAG-%1").arg(idPago, 8, 10, QLatin1Char('0'));
}

QString fmtDate(const QDate &fecha)
{
    return fecha.toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<QDate> fechaColumnaPagosEfectiva(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto)
{
    // The payment's date wins; the expense's own date stands in when no payment date is found.
    if (const std::optional<QDate> fecha = fechaPagoParaGasto(ctrl, gasto))
        return fecha;
    return gasto.fechaGasto;
}

QString fechaResumenGrupo(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos)
{
    if (gastos.isEmpty())
        return QStringLiteral("—");
    // Two levels of optional: the outer one says whether an expense was read yet, the inner one
    // whether it had a date. A dated and an undated expense thus differ and give "Varias fechas",
    // while a group with no dates at all gives a dash.
    std::optional<std::optional<QDate>> unico;
    for (const GastoPendiente &g : gastos) {
        const std::optional<QDate> fecha = fechaColumnaPagosEfectiva(ctrl, g);
        if (!unico)
            unico = fecha;
        else if (*unico != fecha)
            return QStringLiteral("Varias fechas");
    }
    return *unico ? fmtDate(**unico) : QStringLiteral("—");
}

QString fmtSumaMontosGrupo(const QList<GastoPendiente> &gastos, const std::function<Decimal(const GastoPendiente &)> &monto)
{
    return unirSumas(sumasPorMoneda(gastos, monto));
}

QString fmtSumaMontoPorPagarSeleccion(const QList<GastoPendiente> &gastos)
{
    return fmtSumaMontosGrupo(gastos, [](const GastoPendiente &g) { return g.saldoPorPagarNeto(); });
}

QString fmtSumaMontoFabSeleccion(const QList<GastoPendiente> &gastos)
{
    // The balance and the draft amount are alternatives, never added: balance 80 with draft 20
    // counts 80, balance 0 with draft 150 counts 150. An expense with neither above kPagosCentavo
    // counts zero but still opens an entry for its currency.
    QList<QPair<QString, Decimal>> sumas = sumasPorMoneda(gastos, [](const GastoPendiente &g) {
        const Decimal saldo = g.saldoPorPagarNeto();
        if (saldo > kPagosCentavo)
            return saldo;
        return g.montoEnBorrador > kPagosCentavo ? g.montoEnBorrador : Decimal();
    });
    // Removes the currencies left with nothing worth showing; if none remains, unirSumas writes
    // the dash.
    sumas.removeIf([](const auto &s) { return !(s.second > kPagosCentavo); });
    return unirSumas(sumas);
}

QString ejecutoraResumenGrupoCompacto(const QList<GastoPendiente> &gastos)
{
    QStringList nombres;
    for (const GastoPendiente &g : gastos) {
        // Units are told apart by trimmed name here, not by id, and expenses without a name are
        // ignored. One named unit beside unnamed ones still shows that name.
        const QString n = g.ejecutoraNombre.value_or(QString()).trimmed();
        if (!n.isEmpty() && !nombres.contains(n))
            nombres.append(n);
    }
    if (nombres.isEmpty())
        return QStringLiteral("Sin ejecutora");
    return nombres.size() == 1 ? nombres.first() : QStringLiteral("Varias ejecutoras");
}

QString tipoResumenGrupo(const QList<GastoPendiente> &gastos)
{
    if (gastos.isEmpty())
        return QStringLiteral("Mixto");
    // The stored type is compared, while the label shown comes from the first expense. An empty
    // group reads "Mixto" like a mixed one.
    const QString tipo = gastos.first().tipoGasto;
    const bool uno = std::all_of(gastos.cbegin(), gastos.cend(), [&](const GastoPendiente &g) { return g.tipoGasto == tipo; });
    return uno ? gastos.first().tipoGastoLabel() : QStringLiteral("Mixto");
}

std::optional<QString> ejecutoraUnicaGrupo(const QList<GastoPendiente> &gastos)
{
    if (gastos.isEmpty())
        return std::nullopt;
    // Compares ids, so expenses that all lack a unit id count as agreeing. The name is then taken
    // from the first expense, and a blank one gives no result.
    const std::optional<qint64> id = gastos.first().idEjecutora;
    if (!std::all_of(gastos.cbegin(), gastos.cend(), [&](const GastoPendiente &g) { return g.idEjecutora == id; }))
        return std::nullopt;
    const QString nombre = gastos.first().ejecutoraNombre.value_or(QString()).trimmed();
    return nombre.isEmpty() ? std::nullopt : std::optional(nombre);
}

QString fechaCabeceraPago(const PagosCtrlLookup &ctrl, qint64 idPago, const QList<GastoPendiente> &gastos)
{
    // A payment found in the lists decides alone: if it has no date the header shows a dash,
    // without falling back to the expenses. Their dates are used only when the payment is not
    // found.
    if (const Pago *pago = pagoDesdeListasPagos(ctrl, idPago))
        return pago->fechaPago ? fmtDate(*pago->fechaPago) : QStringLiteral("—");
    return fechaResumenGrupo(ctrl, gastos);
}

QString tituloCabeceraExpedienteCompacta(const QString &expedienteKey, const QList<GastoPendiente> &grupo,
                                         const QList<GastoPendiente> &todos)
{
    // There is no dossier to name in this group, so its title is the unit, or a text saying there
    // is none or several.
    if (expedienteKey == kPagosSinExpediente)
        return ejecutoraResumenGrupoCompacto(grupo);
    return pagarExpedienteLabel(expedienteKey, todos, &grupo);
}

QString metaCabeceraGrupoCompacta(const QList<GastoPendiente> &gastos, bool conEjecutora)
{
    const QString tipo = tipoResumenGrupo(gastos);
    // The unit is added only when the whole group shares one that has a name; otherwise the type
    // stands alone, with no separator.
    if (conEjecutora)
        if (const std::optional<QString> unidad = ejecutoraUnicaGrupo(gastos))
            return *unidad + QStringLiteral(" · ") + tipo;
    return tipo;
}

QString fmtSumaCabeceraGrupoExpedienteCompacta(const QList<GastoPendiente> &gastos, PagosListadoVista vista,
                                               bool pagadosPorOperacion)
{
    // Outside the paid view the header sums what is still owed; in the paid view it sums the same
    // amount the paid column shows, so header and rows agree.
    if (vista != PagosListadoVista::pagados)
        return fmtSumaMontoPorPagarSeleccion(gastos);
    return fmtSumaMontosGrupo(gastos, [&](const GastoPendiente &g) { return montoColumnaPagado(g, vista, pagadosPorOperacion); });
}

// ---- chips

PagosChip pagoPorPagarAmbitoChip(const GastoPendiente &gasto)
{
    // Anything other than exactly "administrativo" takes the second icon and colour; the label
    // comes from the expense in both cases.
    if (gasto.economicoAmbito == QLatin1String("administrativo"))
        return {gasto.economicoAmbitoLabel(), QStringLiteral("corporate_fare"), 0xFF8B5CF6};
    return {gasto.economicoAmbitoLabel(), QStringLiteral("precision_manufacturing"), 0xFF0EA5E9};
}

PagosChip pagoEstadoChip(const GastoPendiente &gasto)
{
    // The full payment is tested before the partial one and the first match wins. The last chip
    // carries no colour of its own.
    if (gasto.estadoPagoTesoreriaPagado())
        return {QStringLiteral("Pagado"), QStringLiteral("check_circle"), 0xFF22C55E};
    if (gasto.estadoPagoTesoreriaParcial())
        return {QStringLiteral("Parcial"), QStringLiteral("toll"), 0xFF0288D1};
    return {QStringLiteral("Por pagar"), QStringLiteral("schedule"), std::nullopt};
}

PagosChip detraccionSpotChip(const GastoPendiente &gasto)
{
    return {gasto.spotChipLabel(),
            gasto.spotConstanciaPagada() ? QStringLiteral("verified") : QStringLiteral("account_balance_wallet"),
            0xFF0D9488};
}

PagosChip operacionPagoChip(const Pago &pago)
{
    // States other than draft and confirmed, a blank one included, show as "Por definir".
    const QString estado = estadoPagoNormalizado(pago);
    if (estado == QLatin1String("borrador"))
        return kChipBorrador;
    if (estado == QLatin1String("confirmado"))
        return kChipConfirmado;
    return kChipPorDefinir;
}

PagosChip operacionTesoreriaChip(const GastoPendiente &gasto)
{
    const QString key = operacionTesoreriaGrupoKey(gasto);
    if (key == QLatin1String("bor"))
        return kChipBorrador;
    if (key == QLatin1String("fir"))
        return kChipConfirmado;
    return kChipPorDefinir;
}

QList<PagosChip> chipsTarjetaCompacta(const GastoPendiente &gasto, const Pago *operacion)
{
    // The order is fixed: scope, payment state, the SPOT detraction where it applies, and the
    // operation last, so a card has three or four chips.
    QList<PagosChip> chips{pagoPorPagarAmbitoChip(gasto), pagoEstadoChip(gasto)};
    if (gasto.esDetraccionSpot())
        chips.append(detraccionSpotChip(gasto));
    // With a payment at hand its own state decides; a null `operacion` falls back to what the
    // expense says about its treasury operation.
    chips.append(operacion ? operacionPagoChip(*operacion) : operacionTesoreriaChip(gasto));
    return chips;
}

// ---- card texts

QString lineaMetaTarjetaCompacta(const GastoPendiente &gasto, const std::optional<QString> &lineaExpedienteHijo)
{
    const QString unidad = gasto.ejecutoraNombre.value_or(QString()).trimmed();
    QString meta = unidad.isEmpty() ? QStringLiteral("—") : unidad;
    QString expediente = lineaExpedienteHijo.value_or(QString()).trimmed();
    // The text passed by the parent row wins unless it is blank or a dash, in which case the
    // expense's own dossier text is used.
    if (expediente.isEmpty() || expediente == QStringLiteral("—"))
        expediente = textoExpedienteGasto(gasto);
    // A dash means no dossier and is left out, so a card with neither unit nor dossier reads "—"
    // instead of "— · —".
    if (expediente != QStringLiteral("—"))
        meta += QStringLiteral(" · ") + expediente;
    return meta;
}

QString lineaMontosTarjetaCompacta(const GastoPendiente &gasto)
{
    return QStringLiteral("Comp. ") + formatAppCurrency(gasto.montoTotal, gasto.moneda) + QStringLiteral(" · Pag. ")
        + formatAppCurrency(gasto.montoAplicadoTesoreria(), gasto.moneda) + QStringLiteral(" · Por pagar ")
        + formatAppCurrency(gasto.saldoPorPagarNeto(), gasto.moneda);
}

bool modoMontoTarjetaCompacta(PagosListadoVista vista, int anchoVentana)
{
    // The limit is exclusive: a window 799 wide uses this mode, one 800 wide does not.
    return vista == PagosListadoVista::pagados && anchoVentana < 800;
}

QString etiquetaGenericaEspecificaHijo(const GastoPendiente &gasto)
{
    QStringList partes;
    // Blank parts are skipped, so no separator is left hanging when just one of the two is known.
    for (const std::optional<QString> &v : {gasto.economicoGenerica, gasto.economicoEspecifica}) {
        const QString t = v.value_or(QString()).trimmed();
        if (!t.isEmpty())
            partes.append(t);
    }
    return partes.isEmpty() ? QStringLiteral("—") : partes.join(QStringLiteral(" · "));
}

PagosCabeceraPresentacion presentacionCabeceraGrupoPagadoListado(const PagosCtrlLookup &ctrl,
                                                                 const PagosGrupoPagoListado &grupo,
                                                                 PagosListadoVista vista, bool pagadosPorOperacion)
{
    // Null in two cases: the group has no payment id, or the id is not in the loaded lists. In the
    // second the title still shows the payment code, but the amount has to be summed from the
    // expenses.
    const Pago *pago = grupo.idPago ? pagoDesdeListasPagos(ctrl, *grupo.idPago) : nullptr;
    PagosCabeceraPresentacion p;
    if (grupo.idPago)
        p.titulo = codigoPago(*grupo.idPago);
    else if (!grupo.gastos.isEmpty())
        p.titulo = grupo.gastos.first().descripcionCorta();
    const QString fecha = grupo.idPago ? fechaCabeceraPago(ctrl, *grupo.idPago, grupo.gastos)
                                       : fechaResumenGrupo(ctrl, grupo.gastos);
    QStringList sub{fecha};
    if (const std::optional<QString> unidad = ejecutoraUnicaGrupo(grupo.gastos))
        sub.append(*unidad);
    sub.append(tipoResumenGrupo(grupo.gastos));
    p.subtitulo = sub.join(QStringLiteral(" · "));
    // The payment's own amount is preferred, so the figure does not depend on which of its lines
    // the group holds.
    p.monto = pago ? formatAppCurrency(pago->monto, pago->moneda)
                   : fmtSumaMontosGrupo(grupo.gastos, [&](const GastoPendiente &g) {
                         return montoColumnaPagado(g, vista, pagadosPorOperacion);
                     });
    return p;
}

bool usaVistaAgrupadaExpedienteEnListado(bool vistaAgrupadaPorExpediente, PagosListadoVista vista,
                                         bool pagadosPorOperacion)
{
    // The paid view by operation overrides the grouping switch, so the user's choice has no effect
    // there.
    return vistaAgrupadaPorExpediente && !(vista == PagosListadoVista::pagados && pagadosPorOperacion);
}

PagosFormaCompacta formaListaCompacta(qsizetype filtrados, bool vistaAgrupadaPorExpediente, PagosListadoVista vista,
                                      bool pagadosPorOperacion)
{
    // The tests run in order of precedence: an empty result beats every layout, and dossier
    // grouping beats grouping by payment. For the paid view with grouping off, the rows are
    // grouped by payment, or flat when listed by operation.
    if (filtrados == 0)
        return PagosFormaCompacta::vacia;
    if (usaVistaAgrupadaExpedienteEnListado(vistaAgrupadaPorExpediente, vista, pagadosPorOperacion))
        return PagosFormaCompacta::agrupada;
    if (vista == PagosListadoVista::pagados && !pagadosPorOperacion)
        return PagosFormaCompacta::pagadoPorPago;
    return PagosFormaCompacta::plana;
}

PagosSinResultados sinResultadosFiltrados(PagosListadoVista vista)
{
    switch (vista) {
    case PagosListadoVista::porPagar:
        return {QStringLiteral("Sin gastos por pagar"),
                QStringLiteral("No hay gastos sin ningún abono que coincidan con el periodo, la búsqueda o los demás filtros.")};
    case PagosListadoVista::pagados:
        return {QStringLiteral("Sin pagos confirmados"),
                QStringLiteral("No hay pagos confirmados que coincidan con el periodo, la búsqueda o los demás filtros.")};
    case PagosListadoVista::parcial:
        return {QStringLiteral("Sin pagos parciales"),
                QStringLiteral("No hay gastos con pago parcial a cuenta en el periodo o con los filtros actuales. El "
                               "estado Parcial sigue seleccionado; prueba otro mes o ajusta la búsqueda.")};
    // Leaves the switch for the general text below, which also serves as the return for a value
    // outside the enumeration.
    case PagosListadoVista::todos:
        break;
    }
    return {QStringLiteral("Sin resultados"),
            QStringLiteral("No hay gastos que coincidan con el periodo, la búsqueda o los filtros actuales.")};
}
