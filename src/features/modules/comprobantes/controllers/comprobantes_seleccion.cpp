/*
 * Turns the ticked rows of the listing into the expenses, payments and vouchers that an action
 * works on. Selection keys come as text or as packed numbers; they are looked up in the listing
 * first and decoded or resolved from the loaded expenses after that. Grouped rows and payments
 * justified as a whole expand into their lines, with dedupe keys to stop repeats. The voucher
 * queries start from the same keys and filter the loaded purchase vouchers by line, payment or
 * expense ids, highest id first.
 */
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <algorithm>
#include <map>

namespace cj = comprobante_json;

namespace seleccion_detalle {

// Marks a key that stands for a whole payment: payment 7 becomes -900000007.
constexpr qint64 kBaseParaTodos = 900000000;
// Packs expense and payment together: expense 12 with payment 345 becomes -1200345. Unpacking
// needs payment ids below 100000, and expense ids below 9000 to stay under the whole-payment
// range.
constexpr qint64 kBaseGastoPago = 100000;
// Splits a payment and its group number: 50003 reads as payment 5, group 3.
constexpr qint64 kBaseGrupo = 10000;

std::optional<qint64> idPagoDeFila(const QJsonObject &c)
{
    const std::optional<qint64> p = cj::entero(c.value(QStringLiteral("id_pago")));
    return p && *p > 0 ? p : std::nullopt;
}

// A voucher with no direction, or a null one, counts as a purchase. A value that is present has to
// read "compra", ignoring case and outer spaces.
bool esCompraSel(const QJsonObject &c)
{
    const QJsonValue v = c.value(QStringLiteral("sentido"));
    const QString s = v.isUndefined() || v.isNull() ? QStringLiteral("compra") : cj::texto(v);
    return s.trimmed().toLower() == QLatin1String("compra");
}

bool esBorradorSel(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower() == QLatin1String("borrador");
}

// Ids below 1 are treated as absent, so such vouchers are left out of results keyed by id.
std::optional<qint64> idComprobantePositivo(const QJsonObject &c)
{
    const std::optional<qint64> id = cj::entero(c.value(QStringLiteral("id_comprobante")));
    return id && *id > 0 ? id : std::nullopt;
}

// The expense a text key names without resolving it: "g:E" and "gasto:E:pago:P".
std::optional<qint64> idGastoNombradoEnClave(const QString &clave)
{
    // Takes the text between the prefix and the next colon: "g:12:p:345" and "gasto:12:pago:345"
    // both give 12. Another prefix, such as "ap:", leaves this empty and the conversion below then
    // reports failure.
    QString resto;
    if (clave.startsWith(QLatin1String("gasto:")))
        resto = clave.mid(6).section(QLatin1Char(':'), 0, 0);
    else if (clave.startsWith(QLatin1String("g:")))
        resto = clave.mid(2).section(QLatin1Char(':'), 0, 0);
    bool ok = false;
    const qint64 id = resto.toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

} // namespace seleccion_detalle

using namespace seleccion_detalle;

// Numeric key for the row's checkbox. An expense behind the row supplies it; otherwise it is built
// from the voucher's payment and first expense. No key means the row cannot be identified for
// ticking.
std::optional<qint64> ComprobantesListadoModel::claveCasillaItem(const ComprobantesListadoItem &item) const
{
    if (const std::optional<GastoPendiente> g = gastoOperacionDesdeItemListado(item))
        return filaRendicionFiscalParaGasto(*g).defaultCheckboxKey();
    const QJsonObject *c = item.comprobante();
    if (!c)
        return std::nullopt;
    const qint64 p = idPagoDeFila(*c).value_or(0);
    // Vouchers of a payment justified as a whole share one key, so the test comes before an
    // expense id is looked at.
    if (p > 0 && pagoMetaEsModoParaTodos(pagoDesdeCache(p)))
        return -(p + kBaseParaTodos);
    const std::optional<qint64> e = primerIdGastoDesdeComprobanteCanonico(*c);
    if (!e)
        return std::nullopt;
    // Negative keys carry a payment and positive ones are a plain expense id, which is how the
    // decoder tells them apart.
    return p > 0 ? -(p + *e * kBaseGastoPago) : *e;
}

namespace {

template<typename Clave, typename ClaveDe>
std::optional<GastoPendiente> buscarEnListados(const ComprobantesListadoModel &m, const Clave &clave, ClaveDe claveDe)
{
    // The visible listing is searched before the base one, so a row on screen wins over a
    // filtered-out row with the same key.
    for (const QList<ComprobantesListadoItem> &lista : {m.listadoComprobantes(), m.listadoComprobantesBase()})
        for (const ComprobantesListadoItem &i : lista) {
            // Both sides are optionals and the wanted key always holds a value, so a row without a
            // key cannot match.
            if (claveDe(i) != clave)
                continue;
            // The first row with the key decides, even when its voucher links nothing.
            if (const GastoPendiente *g = i.gasto())
                return *g;
            return m.gastoVinculadoPorComprobante(*i.comprobante());
        }
    return std::nullopt;
}

} // namespace

std::optional<GastoPendiente> ComprobantesListadoModel::gastoPorClaveEnListado(qint64 clave) const
{
    return buscarEnListados(*this, std::optional<qint64>(clave), [this](const auto &i) { return claveCasillaItem(i); });
}

std::optional<GastoPendiente> ComprobantesListadoModel::gastoPorClaveEnListado(const QString &clave) const
{
    return buscarEnListados(*this, std::optional<QString>(clave), [this](const auto &i) { return claveSeleccion(i); });
}

// Resolves a numeric key in steps: rows of the listing, then pending expenses, then the aggregate
// anchor for a positive key. A negative key that is still unresolved is unpacked by its size, and
// the order of those tests decides how an ambiguous number is read.
std::optional<GastoPendiente> ComprobantesListadoModel::gastoDesdeClaveSeleccion(qint64 k) const
{
    if (auto g = gastoPorClaveEnListado(k))
        return g;
    if (auto g = gastoPendienteParaId(k))
        return g;
    if (k > 0)
        return gastoAnclaAgregadoParaId(k);
    if (k == 0)
        return std::nullopt;
    const qint64 m = -k;
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    // The extra test excludes the bare base value, which would stand for payment 0.
    const bool paraTodos = m >= kBaseParaTodos && m - kBaseParaTodos > 0;
    if (paraTodos)
        if (auto l = primeraLineaDePagoOperacion(m - kBaseParaTodos))
            return l;
    // An application id of any size is tried before the packed forms.
    if (!paraTodos)
        if (auto l = lineaAplicacionPorIdAplicacion(m))
            return l;
    // Unpacks expense and payment: 1200345 divided by 100000 gives expense 12, and the remainder
    // is payment 345.
    if (m >= kBaseGastoPago && m < kBaseParaTodos) {
        const qint64 e = m / kBaseGastoPago;
        const qint64 p = m % kBaseGastoPago;
        // The line may hold the payment as its voucher reference or through its operation, so
        // either one is accepted.
        for (const GastoPendiente &l : lineas)
            if (l.idGasto == e && (l.idPagoReferenciaComprobantes == p || idPagoOperacionDeGasto(l) == p))
                return l;
        // A number in this range is not retried as payment and group, even when no line matches.
        return std::nullopt;
    }
    if (paraTodos)
        return std::nullopt;
    const qint64 pago = m / kBaseGrupo;
    const qint64 grupo = m % kBaseGrupo;
    // A zero on either side means the number was not packed as payment and group.
    if (pago <= 0 || grupo <= 0)
        return std::nullopt;
    for (const GastoPendiente &l : lineas) {
        // The group test has to come first, because the next comparison dereferences the line's
        // meta.
        if (!ComprobanteGrupoAgrupacion::esFilaGrupo(l.metaJson) || ComprobanteGrupoAgrupacion::idPagoDesdeMeta(l.metaJson) != pago)
            continue;
        if (cj::entero(l.metaJson->value(QStringLiteral("comprobante_grupo"))) == grupo)
            return l;
    }
    return std::nullopt;
}

// Follows the same order as the numeric form, but a text key spells out its parts, so nothing has
// to be unpacked. The aggregate anchor is tried just for keys starting with "g:".
std::optional<GastoPendiente> ComprobantesListadoModel::gastoDesdeClaveSeleccion(const QString &clave) const
{
    if (auto g = gastoPorClaveEnListado(clave))
        return g;
    if (auto g = gastoPendienteParaClave(clave))
        return g;
    if (clave.startsWith(QLatin1String("g:")))
        if (const auto id = idGastoNombradoEnClave(clave))
            return gastoAnclaAgregadoParaId(*id);
    return std::nullopt;
}

// Returns distinct expense ids in the order the keys name them. An unresolved positive key is
// taken as the expense id itself, so an expense that is not loaded is still reported.
QList<qint64> ComprobantesListadoModel::idsGastoRealesDesdeClavesSeleccion(const QList<qint64> &claves) const
{
    QList<qint64> out;
    const auto agregar = [&out](qint64 id) {
        if (!out.contains(id))
            out.append(id);
    };
    for (qint64 k : claves) {
        if (const auto g = gastoDesdeClaveSeleccion(k))
            agregar(g->idGasto);
        else if (k >= 1)
            agregar(k);
        else if (-k >= kBaseGastoPago)
            agregar(-k / kBaseGastoPago);
    }
    return out;
}

// Same result for text keys: when no expense is found, the id written in the key is used, and a
// key that names none is dropped.
QList<qint64> ComprobantesListadoModel::idsGastoRealesDesdeClavesSeleccion(const QList<QString> &claves) const
{
    QList<qint64> out;
    for (const QString &k : claves) {
        std::optional<qint64> id;
        if (const auto g = gastoDesdeClaveSeleccion(k))
            id = g->idGasto;
        else
            id = idGastoNombradoEnClave(k);
        if (id && !out.contains(*id))
            out.append(*id);
    }
    return out;
}

// Collects the distinct payments behind the keys. It asks the pending expenses directly, without
// searching the listing, and leaves out expenses that have no payment.
QList<qint64> ComprobantesListadoModel::idsPagoDesdeGastosSeleccion(const QList<QString> &claves) const
{
    QList<qint64> out;
    for (const QString &k : claves) {
        std::optional<GastoPendiente> g = gastoPendienteParaClave(k);
        if (!g && k.startsWith(QLatin1String("g:")))
            if (const auto id = idGastoNombradoEnClave(k))
                g = gastoAnclaAgregadoParaId(*id);
        if (!g)
            continue;
        if (const auto p = idPagoOperacionDeGasto(*g); p && *p >= 1 && !out.contains(*p))
            out.append(*p);
    }
    return out;
}

// Sorting makes the same selection produce the same order on each call. The order is that of text,
// so "g:10" comes before "g:9".
QList<QString> ComprobantesListadoModel::clavesSeleccionOrdenadas() const
{
    QList<QString> claves(seleccionGastos.cbegin(), seleccionGastos.cend());
    std::sort(claves.begin(), claves.end());
    return claves;
}

// Names one line by the narrowest id it has: "ap:8" for a payment application, otherwise
// "g:12:p:345", or "g:12" when there is no payment. Two applications of one expense to one payment
// thus stay distinct.
QString ComprobantesListadoModel::claveLineaUnicaSeleccion(const GastoPendiente &linea) const
{
    if (linea.idAplicacionPago.value_or(0) >= 1)
        return QStringLiteral("ap:%1").arg(*linea.idAplicacionPago);
    const std::optional<qint64> p = idPagoOperacionDeGasto(linea);
    if (!p || *p < 1)
        return QStringLiteral("g:%1").arg(linea.idGasto);
    return QStringLiteral("g:%1:p:%2").arg(linea.idGasto).arg(*p);
}

// The assignment key identifies the line when there is one; otherwise lines that share a grouping
// key count as one.
QString ComprobantesListadoModel::claveDedupeGastoSeleccion(const GastoPendiente &gasto) const
{
    const FilaRendicionFiscal f = filaRendicionFiscalParaGasto(gasto);
    return f.assignmentKey().value_or(f.groupingKey());
}

// Expands a group row into the lines it stands for. A row that is no group, has no payment or
// plan, or finds no line comes back alone, so the result is not empty.
QList<GastoPendiente> ComprobantesListadoModel::gastosAplicacionDesdeFilaGrupo(const GastoPendiente &fila) const
{
    const std::optional<qint64> p = ComprobanteGrupoAgrupacion::idPagoDesdeMeta(fila.metaJson);
    const QList<qint64> plan = ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(fila.metaJson);
    if (!ComprobanteGrupoAgrupacion::esFilaGrupo(fila.metaJson) || !p || plan.isEmpty())
        return {fila};
    QList<GastoPendiente> out;
    for (const PagoConGastosGrupo &grupo : m_agrupados) {
        if (grupo.pago.idPago != *p)
            continue;
        // The plan drives the outer loop, so lines come out in the order of the plan and not in
        // that of the loaded group.
        for (qint64 id : plan)
            for (const GastoPendiente &e : grupo.gastos) {
                if (e.idGasto != id || !e.requiereComprobante)
                    continue;
                // The base is the first loaded row of the expense, then its aggregate anchor, and
                // finally the grouped line itself. The indexes refer to m_todos, so both must
                // belong to the same load.
                std::optional<GastoPendiente> base;
                if (const QList<int> &t = filasDeGasto(m_todosPorGasto, id); !t.isEmpty())
                    base = m_todos[t.first()];
                else
                    base = gastoAnclaAgregadoParaId(id);
                const GastoPendiente linea = gastoFilaLineaAplicacionComprobantes(base.value_or(e), e, grupo.pago);
                out.append(normalizarGastoPagoComprobanteDesdeFuentes(linea, m_todos, m_pagos));
            }
    }
    return out.isEmpty() ? QList<GastoPendiente>{fila} : out;
}

// Gives the selected expense lines without repeats. In state 3 ticked vouchers take priority, and
// the expense selection is used if they lead to no expense. Otherwise the visible rows come first,
// in listing order, followed by selected keys that the listing does not show.
QList<GastoPendiente> ComprobantesListadoModel::gastosSeleccionados() const
{
    if (estadoKpi == 3 && !seleccionComprobantes.isEmpty()) {
        QList<qint64> ids(seleccionComprobantes.cbegin(), seleccionComprobantes.cend());
        std::sort(ids.begin(), ids.end());
        QList<GastoPendiente> out;
        QSet<qint64> vistos;
        for (qint64 id : ids) {
            const std::optional<QJsonObject> c = comprobantePorId(id);
            if (!c)
                continue;
            for (qint64 g : idsGastoListaDesdeComprobanteRowCanonico(*c)) {
                // Several vouchers may name the same expense, which is returned once.
                if (vistos.contains(g))
                    continue;
                vistos.insert(g);
                if (auto e = gastoPendienteParaId(g))
                    out.append(*e);
            }
        }
        if (!out.isEmpty())
            return out;
    }
    QList<GastoPendiente> out;
    QSet<QString> claves;
    const QList<GastoPendiente> &lineas = lineasAplicacionRequierenComprobante();
    // The first line with a key stays and later ones are dropped. The set is shared by both passes
    // below, which is what lets the second repeat keys of the first.
    const auto agregarCon = [&](const GastoPendiente &g, const QString &clave) {
        if (claves.contains(clave))
            return;
        claves.insert(clave);
        out.append(g);
    };
    const auto agregar = [&](const std::optional<GastoPendiente> &fila) {
        if (!fila)
            return;
        const FilaRendicionFiscal f = filaRendicionFiscalParaGasto(*fila);
        // A group row is replaced by its lines, each with its own dedupe key.
        if (f.agrupada()) {
            for (const GastoPendiente &l : gastosAplicacionDesdeFilaGrupo(*fila))
                agregarCon(l, filaRendicionFiscalParaGasto(l).selectionDedupeKey());
            return;
        }
        if (f.modo() == ComprobanteFiscalFlowMode::paraTodos) {
            // The payment held by the fiscal row wins over the one derived from the expense.
            // Without either, the row falls through and is added as a single line.
            const std::optional<qint64> p = f.idPago() ? f.idPago() : idPagoOperacionDeGasto(*fila);
            if (p && *p >= 1) {
                // One tick of a payment justified as a whole selects all its lines.
                for (const GastoPendiente &l : lineas)
                    if (idPagoOperacionDeGasto(l) == p)
                        agregarCon(l, claveLineaUnicaSeleccion(l));
                return;
            }
        }
        agregarCon(*fila, claveDedupeGastoSeleccion(*fila));
    };
    // This pass sets the order the user sees; doing the sorted keys first would lose it.
    for (const ComprobantesListadoItem &i : listadoComprobantes()) {
        const std::optional<QString> k = claveSeleccion(i);
        if (!k || !seleccionGastos.contains(*k))
            continue;
        if (const GastoPendiente *g = i.gasto()) {
            agregar(*g);
        } else {
            std::optional<GastoPendiente> e = gastoVinculadoPorComprobante(*i.comprobante());
            // A voucher with no linked expense can still lead to a line through its payment
            // application.
            agregar(e ? e : lineaAplicacionDesdeComprobante(*i.comprobante()));
        }
    }
    // Repeats rows already added, which the key set discards, and brings in selected ones hidden
    // by the current filters.
    for (const QString &k : clavesSeleccionOrdenadas())
        agregar(gastoDesdeClaveSeleccion(k));
    return out;
}

// Finds the purchase vouchers that concern the selection, one per id. How they are matched depends
// on the selected payments: by line when each is justified per expense, by row and payment when
// one relates through its payment, and by row and expense ids otherwise. The predicate is used in
// that last case alone.
QList<QJsonObject> ComprobantesListadoModel::comprobantesCompraSegunSeleccion(const PredicadoIdsGasto &predicado,
                                                                              bool soloBorradores) const
{
    if (seleccionGastos.isEmpty())
        return {};
    const QList<QString> claves = clavesSeleccionOrdenadas();
    const QList<qint64> pagos = idsPagoDesdeGastosSeleccion(claves);
    const QList<qint64> idsGastoLista = idsGastoRealesDesdeClavesSeleccion(claves);
    const QSet<qint64> idsGasto(idsGastoLista.cbegin(), idsGastoLista.cend());
    QList<GastoPendiente> gastos;
    for (const QString &k : claves) {
        std::optional<GastoPendiente> g = gastoDesdeClaveSeleccion(k);
        if (!g)
            g = gastoPendienteParaClave(k);
        if (g)
            gastos.append(*g);
    }
    QList<FilaRendicionFiscal> filas;
    // Starting from a non-empty list matters: with no expense resolved, the loop would otherwise
    // leave this true and choose the per-expense match.
    bool porGasto = !gastos.isEmpty();
    bool relacionPorPago = false;
    bool todosGrupo = !gastos.isEmpty();
    for (const GastoPendiente &g : gastos) {
        filas.append(filaRendicionFiscalParaGasto(g));
        porGasto = porGasto && pagoOperacionEsPorGasto(g);
        // One row that relates through its payment is enough, whereas the per-expense and
        // all-grouped flags need each row to agree.
        relacionPorPago = relacionPorPago || filas.last().usaRelacionPorPago();
        todosGrupo = todosGrupo && filas.last().agrupada();
    }
    const bool porPago = !porGasto && relacionPorPago;
    // A grouped row asks whether the voucher is visible in that group; other rows ask whether the
    // voucher belongs to them.
    const auto loMuestra = [&](const QJsonObject &c) {
        for (const FilaRendicionFiscal &f : filas)
            if (f.agrupada() ? cpeVisibleEnFilaAgrupacionLibre(c, f) : cpePerteneceAFila(c, f))
                return true;
        return false;
    };
    // Ordered by descending id, so newer ids come first, and a later row with the same id replaces
    // the earlier one.
    std::map<qint64, QJsonObject, std::greater<>> porId;
    for (const QJsonObject &c : m_comprobantes) {
        if (!esCompraSel(c) || (soloBorradores && !esBorradorSel(c)))
            continue;
        const std::optional<qint64> id = idComprobantePositivo(c);
        if (!id)
            continue;
        bool guardar = false;
        if (porGasto) {
            // No wider match follows here, so a voucher that shares just the payment with the
            // selection is not taken.
            for (const FilaRendicionFiscal &f : filas)
                guardar = guardar || cpePerteneceAFila(c, f);
        } else if (porPago && !gastos.isEmpty()) {
            guardar = loMuestra(c);
            // The payment alone is enough as a second chance, unless all the rows are groups: then
            // it would also bring in vouchers of other groups of that payment.
            if (!guardar && !todosGrupo) {
                const std::optional<qint64> p = idPagoOperacionParaComprobanteRow(c);
                guardar = p && *p >= 1 && pagos.contains(*p);
            }
        } else {
            guardar = loMuestra(c);
            // The empty test is needed because a predicate asking for all selected ids is true for
            // an empty selection and would accept vouchers of unrelated expenses.
            if (!guardar && !idsGasto.isEmpty()) {
                const QList<qint64> suyos = idsGastoListaDesdeComprobanteRowCanonico(c);
                guardar = !suyos.isEmpty() && predicado(suyos, idsGasto);
            }
        }
        if (guardar)
            porId[*id] = c;
    }
    QList<QJsonObject> out;
    for (const auto &[id, c] : porId)
        out.append(c);
    return out;
}

namespace {

// One shared expense is enough. With 4 and 5 selected, a voucher for 4 alone passes.
bool seCruzan(const QList<qint64> &suyos, const QSet<qint64> &seleccion)
{
    return std::any_of(suyos.cbegin(), suyos.cend(), [&](qint64 id) { return seleccion.contains(id); });
}

// The voucher has to name each selected expense and may name others. With 4 and 5 selected, a
// voucher for 4, 5 and 6 passes and one for 4 alone does not.
bool losNombraTodos(const QList<qint64> &suyos, const QSet<qint64> &seleccion)
{
    return std::all_of(seleccion.cbegin(), seleccion.cend(), [&](qint64 id) { return suyos.contains(id); });
}

} // namespace

// The wide search for drafts: sharing one expense with the selection is enough.
QList<QJsonObject> ComprobantesListadoModel::borradoresCompraVinculadosSeleccion() const
{
    return comprobantesCompraSegunSeleccion(seCruzan, true);
}

// The narrow search for drafts, which asks for a voucher that covers the whole selection when
// matching goes by expense ids.
QList<QJsonObject> ComprobantesListadoModel::borradoresCompraCoincidenSeleccion() const
{
    return comprobantesCompraSegunSeleccion(losNombraTodos, true);
}

// Does not filter by state, so drafts are returned together with registered vouchers.
QList<QJsonObject> ComprobantesListadoModel::comprobantesRegistradosParaMenuFabParcial() const
{
    return comprobantesCompraSegunSeleccion(seCruzan, false);
}

// Ticked vouchers are read directly, in ascending id order, and those not found or no longer
// drafts are dropped. With none ticked, the drafts are gathered from the listing.
QList<QJsonObject> ComprobantesListadoModel::borradoresEnSeleccionRendido() const
{
    if (seleccionComprobantes.isEmpty())
        return borradoresBorradorSeleccionadosEnListadoRendido();
    QList<qint64> ids(seleccionComprobantes.cbegin(), seleccionComprobantes.cend());
    std::sort(ids.begin(), ids.end());
    QList<QJsonObject> out;
    for (qint64 id : ids)
        if (const auto c = comprobantePorId(id); c && esBorradorSel(*c))
            out.append(*c);
    return out;
}

QList<QJsonObject> ComprobantesListadoModel::borradoresBorradorSeleccionadosEnListadoRendido() const
{
    QList<QJsonObject> out;
    QSet<qint64> vistos;
    for (const ComprobantesListadoItem &i : listadoComprobantes()) {
        const QJsonObject *c = i.comprobante();
        // Rows that cannot be ticked are left out before the selection is consulted.
        if (!c || comprobanteEstadoBloqueaSeleccion(i))
            continue;
        const std::optional<QString> k = claveSeleccion(i);
        if (!k || !tablaPermiteSeleccionParaCompletarRendicion(i, *k))
            continue;
        const std::optional<qint64> idFila = idComprobantePositivo(*c);
        // State 3 keeps its ticks by voucher id and the other states keep them by row key, so the
        // set to consult depends on the state.
        const bool marcada = estadoKpi == 3 ? idFila && seleccionComprobantes.contains(*idFila) : seleccionGastos.contains(*k);
        if (!marcada || estadoComprobanteFilaItem(i) != QLatin1String("borrador"))
            continue;
        // The current copy of the voucher is returned, not the one held by the row, and duplicates
        // are judged by its id.
        const std::optional<QJsonObject> v = comprobanteMapVigenteParaFila(i);
        const std::optional<qint64> id = v ? idComprobantePositivo(*v) : std::nullopt;
        if (id && !vistos.contains(*id)) {
            vistos.insert(*id);
            out.append(*v);
        }
    }
    return out;
}

// Chooses the vouchers offered for the given expenses. Unless each expense's payment is justified
// per expense, the search goes through the current selection and not through the list passed in.
QList<QJsonObject> ComprobantesListadoModel::comprobantesParaMenuFabDesdeGastos(const QList<GastoPendiente> &gastos) const
{
    // Without this exit the test below would be true for an empty list.
    if (gastos.isEmpty())
        return {};
    const bool porGasto = std::all_of(gastos.cbegin(), gastos.cend(),
                                      [this](const GastoPendiente &g) { return pagoOperacionEsPorGasto(g); });
    if (!porGasto) {
        if (estadoKpi == 2)
            return comprobantesRegistradosParaMenuFabParcial();
        // Drafts that cover the whole selection are preferred; those sharing some expense are
        // offered when there are none.
        const QList<QJsonObject> coinciden = borradoresCompraCoincidenSeleccion();
        return coinciden.isEmpty() ? borradoresCompraVinculadosSeleccion() : coinciden;
    }
    // A later row with the same id replaces the earlier one.
    std::map<qint64, QJsonObject, std::greater<>> porId;
    for (const QJsonObject &c : m_comprobantes) {
        // State 2 accepts purchase vouchers in whatever state they are; the other states accept
        // drafts alone.
        if (!esCompraSel(c) || (estadoKpi != 2 && !esBorradorSel(c)))
            continue;
        const std::optional<qint64> id = idComprobantePositivo(c);
        if (!id)
            continue;
        if (std::any_of(gastos.cbegin(), gastos.cend(),
                        [&](const GastoPendiente &g) { return comprobanteLigaLineaAplicacionPorGasto(c, g); }))
            porId[*id] = c;
    }
    QList<QJsonObject> out;
    for (const auto &[id, c] : porId)
        out.append(c);
    return out;
}

// Decides whether a voucher belongs to one line, trusting the most specific link first:
// application id, then a strict link to a single expense, then expense and payment together.
bool ComprobantesListadoModel::comprobanteLigaLineaAplicacionPorGasto(const QJsonObject &c, const GastoPendiente &linea) const
{
    const bool lineaConAplicacion = linea.idAplicacionPago.value_or(0) >= 1;
    // An application id on the voucher settles the matter. A voucher for application 8 does not
    // match a line of application 9, even when both concern the same expense.
    if (const auto a = idAplicacionColumnaComprobanteCanonico(c); a && *a >= 1)
        return lineaConAplicacion && linea.idAplicacionPago == a;
    const QList<qint64> estricto = idsGastoVinculoRendicionEstrictoCanonico(c);
    // A strict link to just this expense also needs the voucher to have fiscal support, and its
    // absence ends the search with no match.
    if (estricto.size() == 1 && estricto.first() == linea.idGasto)
        return comprobanteBorradorTieneSustentoFiscal(c);
    // A line with its own application is not matched by the looser rule below, which could join it
    // to a voucher of another application of the same expense.
    if (lineaConAplicacion)
        return false;
    // The voucher reference of the line goes before the payment derived from it, in the same order
    // as the paid amounts use.
    const std::optional<qint64> p =
        linea.idPagoReferenciaComprobantes ? linea.idPagoReferenciaComprobantes : idPagoOperacionDeGasto(linea);
    return comprobanteLigaLineaAplicacionCanonico(c, std::nullopt, linea.idGasto, p);
}
