/*
 * Decides which expenses, payment and application line the voucher sheet works on, and which ids
 * are to be saved with it. The inputs are the principal expense, the related ids, the chosen
 * payment, the loaded lists and the data the sheet was opened with; the queries work their answers
 * out from these on each call. gastoPendienteParaTotales turns an expense id into one row,
 * gastosSeleccionados gathers those rows, and the fiscal checks and saved ids build on that
 * selection. The two asegurar methods fill the related ids from the payments, so the lists and the
 * chosen payment must be set before them.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

using nuevo_comprobante_ids::positivo;
using nuevo_comprobante_numeros::kCentimo;

// Two rows of one expense stand for the same application line.
bool mismaAplicacion(const GastoPendiente &a, const GastoPendiente &b)
{
    // Application ids decide when both rows have one; otherwise the rows must share a positive
    // payment. Applications 7 and 8 of payment 3 differ, while application 7 and a row without one
    // match if both refer to payment 3. Rows with neither id do not match.
    if (positivo(a.idAplicacionPago) && positivo(b.idAplicacionPago))
        return *a.idAplicacionPago == *b.idAplicacionPago;
    return positivo(a.idPagoReferenciaComprobantes) && a.idPagoReferenciaComprobantes == b.idPagoReferenciaComprobantes;
}

void ordenarSeleccion(QList<GastoPendiente> &gastos)
{
    // Expenses without a date sort as 1900-01-01, ahead of later ones, and equal dates go by id.
    // The detail lines are paired with expenses by position, so the order has to be the same on
    // each call.
    static const QDate sinFecha(1900, 1, 1);
    std::stable_sort(gastos.begin(), gastos.end(), [](const GastoPendiente &a, const GastoPendiente &b) {
        const QDate fa = a.fechaGasto.value_or(sinFecha);
        const QDate fb = b.fechaGasto.value_or(sinFecha);
        if (fa != fb)
            return fa < fb;
        return a.idGasto < b.idGasto;
    });
}

const GastoPendiente *primeroConId(const QList<GastoPendiente> &lista, qint64 id)
{
    // The pointer leads into the list passed in, so that list must outlive it. With repeated ids
    // the earliest row wins, which makes the order of joined lists matter.
    for (const GastoPendiente &g : lista) {
        if (g.idGasto == id)
            return &g;
    }
    return nullptr;
}

// A whole number as it is, another number truncated, a text trimmed and parsed.
std::optional<qint64> enteroTruncado(const QJsonValue &v)
{
    // The number 12.9 gives 12, but the text "12.9" gives none, as do null and an empty text.
    if (v.isDouble())
        return static_cast<qint64>(std::trunc(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

void agregarUnico(QList<qint64> &ids, qint64 id)
{
    if (!ids.contains(id))
        ids.append(id);
}

} // namespace

void NuevoComprobanteSheetState::setGastoPrincipal(std::optional<GastoPendiente> gasto)
{
    m_gastoPrincipal = std::move(gasto);
    // Of the setters here, only this one calls marcarSucio; related ids, payment and lists change
    // without it.
    marcarSucio();
    emit changed();
}

void NuevoComprobanteSheetState::setGastosRelacionadosIds(const QList<qint64> &ids)
{
    m_gastosRelacionadosIds.clear();
    for (qint64 id : ids)
        agregarUnico(m_gastosRelacionadosIds, id);
    emit changed();
}

void NuevoComprobanteSheetState::setPagoSel(std::optional<Pago> pago)
{
    m_pagoSel = std::move(pago);
    emit changed();
}

void NuevoComprobanteSheetState::setListasCargadas(QList<GastoPendiente> gastos, QList<Pago> pagos,
                                                   QList<QJsonObject> comprobantes)
{
    m_gastos = std::move(gastos);
    m_pagos = std::move(pagos);
    m_comprobantesExistentes = std::move(comprobantes);
    // The number rises with each replacement of the three lists, even if their contents are equal.
    ++m_versionListas;
    emit changed();
}

std::optional<GastoPendiente> NuevoComprobanteSheetState::gastoInicialCoincidente(const GastoPendiente &g) const
{
    for (const GastoPendiente &c : m_entrada.gastosIniciales) {
        // The expense id alone is not enough: one expense can have a row for each application, and
        // their amounts must not be mixed.
        if (c.idGasto == g.idGasto && mismaAplicacion(c, g))
            return c;
    }
    return std::nullopt;
}

GastoPendiente NuevoComprobanteSheetState::fusionarGastoConInicialSiHaceFalta(const GastoPendiente &g) const
{
    const std::optional<GastoPendiente> c = gastoInicialCoincidente(g);
    if (!c)
        return g;
    // The loaded row is the base. Its draft payment, treasury and deposit fields are cleared, and
    // the paid amount and voucher file come from the row the sheet was opened with, where that has
    // them. A row without an initial counterpart was returned unchanged above.
    GastoPendiente n = g;
    n.idPagoBorrador.reset();
    n.saldoPorPagarNetoApi.reset();
    n.estadoPagoTesoreriaApi.reset();
    n.spotEstado.reset();
    n.spotNroConstancia.reset();
    n.spotFechaDeposito.reset();
    n.spotArchivoConstanciaFileId.reset();
    n.permitePagoCuentaDetraccionesRubro = false;
    n.pagado = c->pagado > kCentimo ? c->pagado : g.pagado;
    const auto deC = [](const auto &delInicial, const auto &delCargado) { return delInicial ? delInicial : delCargado; };
    n.pagoVoucherFileId = deC(c->pagoVoucherFileId, g.pagoVoucherFileId);
    n.pagoVoucherNombre = deC(c->pagoVoucherNombre, g.pagoVoucherNombre);
    if (gastoEsFilaGrupoAgrupacionLibre(*c)) {
        // Keys of the initial row win over loaded ones: {a: 1, b: 2} with {b: 3} gives {a: 1, b:
        // 3}.
        QJsonObject meta = g.metaJson.value_or(QJsonObject());
        const QJsonObject delInicial = c->metaJson.value_or(QJsonObject());
        for (auto it = delInicial.begin(); it != delInicial.end(); ++it)
            meta.insert(it.key(), it.value());
        n.metaJson = meta;
        n.tesoreriaAplicadoTotal = n.pagado;
        // For a group row the initial applied amount and payment take precedence, while the
        // application id stays the loaded one.
        n.montoAplicadoEnPago = deC(c->montoAplicadoEnPago, g.montoAplicadoEnPago);
        n.idPagoReferenciaComprobantes = deC(c->idPagoReferenciaComprobantes, g.idPagoReferenciaComprobantes);
        n.idAplicacionPago = g.idAplicacionPago;
        n.pagoComprobanteModo = QStringLiteral("agrupacion_libre");
        return n;
    }
    // For other rows the initial amounts win if they are above kCentimo, but the ids and the mode
    // come from the loaded row first.
    n.tesoreriaAplicadoTotal = c->pagado > kCentimo ? std::optional<Decimal>(c->pagado) : g.tesoreriaAplicadoTotal;
    n.montoAplicadoEnPago = c->montoAplicadoEnPago && *c->montoAplicadoEnPago > kCentimo ? c->montoAplicadoEnPago
                                                                                         : g.montoAplicadoEnPago;
    n.idAplicacionPago = deC(g.idAplicacionPago, c->idAplicacionPago);
    n.idPagoReferenciaComprobantes = deC(g.idPagoReferenciaComprobantes, c->idPagoReferenciaComprobantes);
    n.pagoComprobanteModo = deC(g.pagoComprobanteModo, c->pagoComprobanteModo);
    n.metaJson = g.metaJson;
    return n;
}

std::optional<GastoPendiente> NuevoComprobanteSheetState::gastoPendienteParaTotales(qint64 e) const
{
    const QList<GastoPendiente> &iniciales = m_entrada.gastosIniciales;
    const std::optional<GastoPendiente> &base = m_gastoPrincipal;
    // The payment hint helps to pick among several rows of one expense: the chosen payment, then
    // the principal expense's reference payment, then its draft payment.
    std::optional<qint64> pista = m_pagoSel ? std::optional<qint64>(m_pagoSel->idPago) : std::nullopt;
    if (!pista && base)
        pista = base->idPagoReferenciaComprobantes ? base->idPagoReferenciaComprobantes : base->idPagoBorrador;
    const bool esBase = base && base->idGasto == e;
    // The application hint belongs to the principal expense and would mislead the search for any
    // other.
    const std::optional<qint64> pistaAplicacion = esBase ? base->idAplicacionPago : std::nullopt;

    const QList<GastoPendiente> candidatos = iniciales + m_gastos;
    if (const auto preferido = gastoPendientePreferidoEnLista(candidatos, e, pista, pistaAplicacion))
        return fusionarGastoConInicialSiHaceFalta(*preferido);

    // For the principal expense, a row of the same application is preferred to just any row with
    // its id. A loaded match is merged with the initial one; without it the initial row serves as
    // it is.
    if (esBase) {
        for (const GastoPendiente &ini : iniciales) {
            if (ini.idGasto != e || !mismaAplicacion(ini, *base))
                continue;
            for (const GastoPendiente &g : m_gastos) {
                if (g.idGasto == e && mismaAplicacion(g, ini))
                    return fusionarGastoConInicialSiHaceFalta(g);
            }
            return ini;
        }
    }
    if (m_entrada.comprobanteBorradorId) {
        if (const GastoPendiente *ini = primeroConId(iniciales, e)) {
            if (const GastoPendiente *g = primeroConId(m_gastos, e))
                return fusionarGastoConInicialSiHaceFalta(*g);
            return *ini;
        }
    }
    // With no better match, loaded rows go before initial ones, and the principal expense itself
    // is the last resort. None means that the id is unknown to all three.
    if (const GastoPendiente *g = primeroConId(m_gastos, e))
        return fusionarGastoConInicialSiHaceFalta(*g);
    if (const GastoPendiente *ini = primeroConId(iniciales, e))
        return *ini;
    if (esBase)
        return base;
    return std::nullopt;
}

QList<GastoPendiente> NuevoComprobanteSheetState::gastosLineasPlanAgrupacionLibre(const GastoPendiente &a) const
{
    const QList<qint64> plan = idsGastoPlanAgrupacionLibre(a);
    if (plan.isEmpty())
        return {a};
    const QList<GastoPendiente> candidatos = m_entrada.gastosIniciales + m_gastos;
    QList<GastoPendiente> lineas;
    for (qint64 id : plan) {
        // Initial rows come first in the joined list. The fallback can still find the principal
        // expense, which need not be in either list; an id found nowhere is left out.
        if (const GastoPendiente *g = primeroConId(candidatos, id))
            lineas.append(fusionarGastoConInicialSiHaceFalta(*g));
        else if (const auto otro = gastoPendienteParaTotales(id))
            lineas.append(*otro);
    }
    ordenarSeleccion(lineas);
    // The result has at least one row, so callers test for two or more to know whether there is a
    // real group.
    if (lineas.isEmpty())
        return {a};
    return lineas;
}

std::optional<GastoPendiente> NuevoComprobanteSheetState::anclaGrupoAgrupacionLibre() const
{
    const QList<GastoPendiente> &iniciales = m_entrada.gastosIniciales;
    // A group row the sheet was opened with goes first, then a principal expense that is one. Only
    // after these is the group looked for in the payments.
    for (const GastoPendiente &g : iniciales) {
        if (ComprobanteGrupoAgrupacion::esFilaGrupo(g.metaJson))
            return g;
    }
    if (m_gastoPrincipal && gastoEsFilaGrupoAgrupacionLibre(*m_gastoPrincipal))
        return m_gastoPrincipal;
    // The ids of the initial, related and principal expenses together tell the search through the
    // payments which expenses are at hand.
    QSet<qint64> contexto;
    for (const GastoPendiente &g : iniciales)
        contexto.insert(g.idGasto);
    for (qint64 id : m_gastosRelacionadosIds)
        contexto.insert(id);
    if (m_gastoPrincipal)
        contexto.insert(m_gastoPrincipal->idGasto);
    QList<GastoPendiente> filas = iniciales;
    if (m_gastoPrincipal)
        filas.append(*m_gastoPrincipal);
    for (const GastoPendiente &g : filas) {
        if (auto ancla = anclaGrupoAgrupacionLibreDesdePagos(g, m_pagos, contexto))
            return ancla;
    }
    return std::nullopt;
}

void NuevoComprobanteSheetState::asegurarGastosExtraPlanAgrupacionLibre()
{
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre();
    if (!ancla)
        return;
    const QList<qint64> plan = idsGastoPlanAgrupacionLibre(*ancla);
    if (plan.size() < 2)
        return;
    QSet<qint64> iniciales;
    for (const GastoPendiente &g : m_entrada.gastosIniciales)
        iniciales.insert(g.idGasto);
    // If the sheet was opened with every expense of the plan, the related ids stay as they are.
    const bool cubiertos = m_entrada.gastosIniciales.size() >= plan.size()
                           && std::all_of(plan.begin(), plan.end(), [&](qint64 id) { return iniciales.contains(id); });
    if (cubiertos)
        return;
    // The plan replaces the earlier related ids. A plan of 5, 6 and 9 with principal expense 6
    // leaves 5 and 9.
    m_gastosRelacionadosIds.clear();
    for (qint64 id : plan) {
        if (!m_gastoPrincipal || id != m_gastoPrincipal->idGasto)
            agregarUnico(m_gastosRelacionadosIds, id);
    }
}

void NuevoComprobanteSheetState::asegurarGastosExtraPagoParaTodos()
{
    if (!m_pagoSel || !pagoMetaEsParaTodos(m_pagoSel))
        return;
    QList<qint64> ids = idsGastoDesdeSnapshotPago(*m_pagoSel);
    // A snapshot with fewer than two expenses is not enough to go by, so the ids are gathered from
    // the rows that refer to this payment.
    if (ids.size() < 2) {
        QSet<qint64> delPago;
        for (const GastoPendiente &g : m_entrada.gastosIniciales + m_gastos) {
            const std::optional<qint64> p =
                g.idPagoReferenciaComprobantes ? g.idPagoReferenciaComprobantes : g.idPagoBorrador;
            if (p == m_pagoSel->idPago)
                delPago.insert(g.idGasto);
        }
        ids = QList<qint64>(delPago.begin(), delPago.end());
        // The set has no fixed order; sorting makes the related ids come out alike each time.
        std::sort(ids.begin(), ids.end());
    }
    if (ids.size() < 2)
        return;
    // Unlike the group plan, these ids are added to those already there.
    for (qint64 id : ids) {
        if (!m_gastoPrincipal || id != m_gastoPrincipal->idGasto)
            agregarUnico(m_gastosRelacionadosIds, id);
    }
}

QList<GastoPendiente> NuevoComprobanteSheetState::gastosSeleccionados() const
{
    // Without a principal expense the selection is empty, even if the sheet was opened with a
    // group row.
    if (!m_gastoPrincipal)
        return {};
    if (const auto ancla = anclaGrupoAgrupacionLibre()) {
        const QList<GastoPendiente> lineas = gastosLineasPlanAgrupacionLibre(*ancla);
        // A plan that yields a single line does not count as a group, and the ordinary selection
        // below is used.
        if (lineas.size() >= 2)
            return lineas;
    }
    if (gastoEsFilaGrupoAgrupacionLibre(*m_gastoPrincipal)) {
        const QList<GastoPendiente> lineas = gastosLineasPlanAgrupacionLibre(*m_gastoPrincipal);
        if (lineas.size() >= 2)
            return lineas;
    }
    QList<qint64> ids{m_gastoPrincipal->idGasto};
    for (qint64 id : m_gastosRelacionadosIds)
        agregarUnico(ids, id);
    QList<GastoPendiente> sel;
    // Ids that resolve to no row drop out, so the selection can be shorter than the list of ids.
    for (qint64 id : ids) {
        if (auto g = gastoPendienteParaTotales(id))
            sel.append(*g);
    }
    ordenarSeleccion(sel);
    return sel;
}

std::optional<qint64> NuevoComprobanteSheetState::idPagoAnclaOperacion() const
{
    // A loaded voucher takes the place of the initial one entirely: if it names no payment, the
    // initial voucher is not asked, and the chosen payment comes next.
    const QJsonObject fila = m_comprobanteCargado ? *m_comprobanteCargado
                                                  : m_entrada.comprobanteInicial.value_or(QJsonObject());
    const std::optional<qint64> delComprobante = comprobantes_listado::idPagoDesdeComprobante(fila);
    if (positivo(delComprobante))
        return delComprobante;
    if (m_pagoSel && m_pagoSel->idPago >= 1)
        return m_pagoSel->idPago;
    for (const GastoPendiente &g : gastosSeleccionados()) {
        if (const auto p = nuevo_comprobante_ids::pagoDeFila(g))
            return p;
    }
    return std::nullopt;
}

std::optional<Pago> NuevoComprobanteSheetState::pagoAnclaOperacion() const
{
    const std::optional<qint64> id = idPagoAnclaOperacion();
    // The chosen payment is returned when there is no anchor id or when it is the anchor itself,
    // and again at the end if the anchor is not among the loaded payments.
    if (!id || (m_pagoSel && m_pagoSel->idPago == *id))
        return m_pagoSel;
    for (const Pago &p : m_pagos) {
        if (p.idPago == *id)
            return p;
    }
    return m_pagoSel;
}

bool NuevoComprobanteSheetState::pagoMetaEsParaTodos(const std::optional<Pago> &pago)
{
    if (!pago || !pago->metaJson)
        return false;
    // Letter case is ignored, and a missing key compares as an empty text and gives false.
    return pago->metaJson->value(QStringLiteral("comprobante_modo")).toVariant().toString().toLower()
           == QLatin1String("para_todos");
}

bool NuevoComprobanteSheetState::pagoMetaCubreGastosSeleccion(const Pago &pago) const
{
    if (!pagoMetaEsParaTodos(pago))
        return false;
    const QList<GastoPendiente> sel = gastosSeleccionados();
    // A set counts an expense once, however many rows it has, so two rows of one expense do not
    // make a shared payment.
    QSet<qint64> s;
    for (const GastoPendiente &g : sel)
        s.insert(g.idGasto);
    if (s.size() < 2)
        return false;
    const QList<qint64> snapshot = idsGastoDesdeSnapshotPago(pago);
    const QSet<qint64> t(snapshot.begin(), snapshot.end());
    // A snapshot of at least two expenses decides alone: {4, 5, 6} covers a selection of 4 and 5,
    // but not of 4 and 7. With a smaller one, each selected row must belong to the payment.
    if (t.size() >= 2)
        return t.contains(s);
    return std::all_of(sel.begin(), sel.end(), [&](const GastoPendiente &g) { return nuevo_comprobante_ids::pagoDeFila(g) == pago.idPago; });
}

bool NuevoComprobanteSheetState::esPagoComprobanteParaTodos() const
{
    return gastosSeleccionados().size() >= 2 && m_pagoSel && pagoMetaCubreGastosSeleccion(*m_pagoSel);
}

bool NuevoComprobanteSheetState::operacionFiscalEsParaTodos() const
{
    // A free grouping is handled on its own and rules this mode out before anything else is looked
    // at.
    if (anclaGrupoAgrupacionLibre())
        return false;
    // The mode check is false for an absent payment, so it must stay ahead of the dereference.
    if (pagoMetaEsParaTodos(m_pagoSel) && idsGastoDesdeSnapshotPago(*m_pagoSel).size() >= 2)
        return true;
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (sel.size() <= 1)
        return false;
    if (esPagoComprobanteParaTodos())
        return true;
    QSet<qint64> pagos;
    for (const GastoPendiente &g : sel) {
        if (const auto p = nuevo_comprobante_ids::pagoDeFila(g))
            pagos.insert(*p);
    }
    // Rows without a payment add nothing to the set, so this asks for exactly one payment among
    // those that have one; the check below still runs over every row.
    if (pagos.size() != 1)
        return false;
    return std::all_of(sel.begin(), sel.end(),
                       [&](const GastoPendiente &g) { return gastoUsaAgregacionFiscalPorPagoEnPagos(g, m_pagos); });
}

std::optional<Decimal> NuevoComprobanteSheetState::montoPagoParaTodosAncla() const
{
    const std::optional<Pago> p = pagoAnclaOperacion();
    if (!p || p->monto <= kCentimo)
        return std::nullopt;
    // Either the payment's own mode or the operation as a whole is enough for its full amount to
    // be used.
    if (!pagoMetaEsParaTodos(p) && !operacionFiscalEsParaTodos())
        return std::nullopt;
    return p->monto.roundedToCents();
}

std::optional<qint64> NuevoComprobanteSheetState::idAplicacionPersistirComprobante() const
{
    // A voucher for several expenses cannot be tied to the application line of one of them, so
    // none is given.
    if (anclaGrupoAgrupacionLibre() || operacionFiscalEsParaTodos() || pagoMetaEsParaTodos(pagoAnclaOperacion())
        || pagoMetaEsParaTodos(m_pagoSel))
        return std::nullopt;
    const std::optional<qint64> a = idPagoAnclaOperacion();
    QList<GastoPendiente> filas;
    if (m_gastoPrincipal)
        filas.append(*m_gastoPrincipal);
    filas += gastosSeleccionados();
    filas += m_entrada.gastosIniciales;
    // Rows are tried from the principal expense to the selection to the initial ones. With payment
    // 3 as anchor, application 7 of payment 2 is passed over for application 8 of payment 3;
    // without an anchor the first application id wins.
    for (const GastoPendiente &g : filas) {
        if (!positivo(g.idAplicacionPago))
            continue;
        if (positivo(a) && nuevo_comprobante_ids::pagoDeFila(g) != a)
            continue;
        return g.idAplicacionPago;
    }
    return std::nullopt;
}

std::optional<qint64> NuevoComprobanteSheetState::idPagoPersistirComprobante() const
{
    const std::optional<qint64> a = idPagoAnclaOperacion();
    // For an operation over several expenses the anchor payment is saved, matching the absence of
    // an application id in that case.
    if (positivo(a)
        && (operacionFiscalEsParaTodos() || pagoMetaEsParaTodos(pagoAnclaOperacion()) || anclaGrupoAgrupacionLibre()))
        return a;
    QList<GastoPendiente> filas;
    if (m_gastoPrincipal)
        filas.append(*m_gastoPrincipal);
    filas += gastosSeleccionados();
    const QList<GastoPendiente> conIniciales = filas + m_entrada.gastosIniciales;
    // The application id is settled first so that the saved payment is the one it belongs to. Live
    // rows are searched before the snapshot in the voucher the sheet was opened with.
    const std::optional<qint64> ap = idAplicacionPersistirComprobante();
    if (positivo(ap)) {
        for (const GastoPendiente &g : conIniciales) {
            if (g.idAplicacionPago == ap && nuevo_comprobante_ids::pagoDeFila(g))
                return nuevo_comprobante_ids::pagoDeFila(g);
        }
        if (m_entrada.comprobanteInicial) {
            const QJsonArray snapshot =
                gastosRendicionSnapshotList(*m_entrada.comprobanteInicial).value_or(QJsonArray());
            for (const QJsonValue &v : snapshot) {
                const QJsonObject e = v.toObject();
                const std::optional<qint64> idPago = enteroTruncado(e.value(QStringLiteral("id_pago")));
                if (enteroTruncado(e.value(QStringLiteral("id_aplicacion"))) == ap && positivo(idPago))
                    return idPago;
            }
        }
    }
    // With no payment found through the application, the chosen one is used, then the anchor, then
    // the first row that has any.
    if (m_pagoSel && m_pagoSel->idPago >= 1)
        return m_pagoSel->idPago;
    if (positivo(a))
        return a;
    for (const GastoPendiente &g : conIniciales) {
        if (const auto p = nuevo_comprobante_ids::pagoDeFila(g))
            return p;
    }
    return std::nullopt;
}

QList<QJsonObject> NuevoComprobanteSheetState::comprobantesUnion() const
{
    return m_entrada.comprobantes + m_comprobantesExistentes;
}

std::optional<QJsonObject> NuevoComprobanteSheetState::mapComprobanteBorradorEnEdicion() const
{
    if (!m_entrada.comprobanteBorradorId)
        return std::nullopt;
    // Loaded vouchers go first, so a draft present in both lists is returned as last loaded.
    for (const QJsonObject &c : m_comprobantesExistentes + m_entrada.comprobantes) {
        if (comprobantes_listado::idComprobanteDesdeMap(c) == m_entrada.comprobanteBorradorId)
            return c;
    }
    return std::nullopt;
}

std::optional<QJsonObject> NuevoComprobanteSheetState::comprobanteMapEnEdicion(std::optional<qint64> id) const
{
    if (!id)
        return std::nullopt;
    // The id is known to be set here, so a voucher without an id does not match.
    const auto es = [&](const QJsonObject &c) { return comprobantes_listado::idComprobanteDesdeMap(c) == id; };
    // The singly loaded voucher is preferred to its entry in the loaded list, and both to what the
    // sheet was opened with.
    if (m_comprobanteCargado && es(*m_comprobanteCargado))
        return m_comprobanteCargado;
    for (const QJsonObject &c : m_comprobantesExistentes) {
        if (es(c))
            return c;
    }
    if (m_entrada.comprobanteInicial && es(*m_entrada.comprobanteInicial))
        return m_entrada.comprobanteInicial;
    for (const QJsonObject &c : m_entrada.comprobantes) {
        if (es(c))
            return c;
    }
    return std::nullopt;
}
