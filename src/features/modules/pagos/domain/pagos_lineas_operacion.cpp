/*
 * Turns the payables lists into id maps and answers, for one expense line, which payment it
 * belongs to, that payment's date and state, and the key that names the line.
 * PagosCtrlLookup::from takes the lists over and then fills maps of pointers into them, so the
 * other functions read a finished object. The paid listing walks the grouped payments, lays each
 * grouped line over its expense from the flat list, and only then filters and sorts. Plain
 * look-ups prefer the flat payment list and its first match, while the Cached ones let a grouped
 * payment win, so the two can differ for one line.
 */
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"

#include "core/formatting/decimal_short_text.h"

#include <QSet>

#include <algorithm>
#include <charconv>

namespace {

// The comparison is strict: an amount of exactly kPagosCentavo counts as absent, as do zero and
// negative ones. A true result also lets callers dereference the optional.
bool montoPresente(const std::optional<Decimal> &monto)
{
    return monto && *monto > kPagosCentavo;
}

// Folds a missing, zero or negative id into 0, so callers can test the result in an if.
qint64 idPositivo(const std::optional<qint64> &id)
{
    return id && *id > 0 ? *id : 0;
}

QString estadoNormalizado(const Pago &pago)
{
    return pago.estado.trimmed().toLower();
}

QString origenMeta(const std::optional<QJsonObject> &meta)
{
    // Missing meta and a missing key both end as an empty string, which equals no origin compared
    // below.
    if (!meta)
        return QString();
    return meta->value(QLatin1String("origen")).toVariant().toString().trimmed().toLower();
}

const std::vector<PagosCtrlLookup::Aparicion> &sinApariciones()
{
    // Static, so the reference apariciones returns for an unknown expense stays valid after the
    // call.
    static const std::vector<PagosCtrlLookup::Aparicion> vacio;
    return vacio;
}

} // namespace

PagosCtrlLookup::Clave PagosCtrlLookup::claveDe(const PagosListas &listas)
{
    // The three lengths share one type, so swapping two would still compile; the order must follow
    // Clave's members.
    return Clave{listas.revisionDatos, listas.gastos.size(), listas.pagosAgrupados.size(), listas.pagos.size()};
}

std::shared_ptr<const PagosCtrlLookup> PagosCtrlLookup::from(PagosListas listas)
{
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<PagosCtrlLookup> out(new PagosCtrlLookup());
    // The lists reach their final place before any address is taken, and m_listas must not change
    // afterwards, since the maps point at its elements. The key is read from m_listas because the
    // move empties the argument.
    out->m_listas = std::move(listas);
    out->m_clave = claveDe(out->m_listas);
    const PagosListas &l = out->m_listas;
    out->m_gastosPorId.reserve(l.gastos.size());
    for (const GastoPendiente &g : l.gastos)
        out->m_gastosPorId.insert(g.idGasto, &g);
    // A repeated id is settled in two ways: insert overwrites, while the contains guard keeps the
    // first. With plain payments A and B and a grouped payment C all of id 7, pagoPorId(7) gives C
    // and pagoEnListas(7) gives A.
    for (const Pago &p : l.pagos) {
        out->m_pagosPorId.insert(p.idPago, &p);
        if (!out->m_primerPagoPlano.contains(p.idPago))
            out->m_primerPagoPlano.insert(p.idPago, &p);
    }
    for (const PagoConGastosGrupo &grupo : l.pagosAgrupados) {
        out->m_pagosPorId.insert(grupo.pago.idPago, &grupo.pago);
        if (!out->m_primerPagoAgrupado.contains(grupo.pago.idPago))
            out->m_primerPagoAgrupado.insert(grupo.pago.idPago, &grupo.pago);
        for (const GastoPendiente &g : grupo.gastos) {
            // Entries follow group order, so front() is the expense's first group; an expense
            // listed twice in one group gets two entries.
            out->m_apariciones[g.idGasto].push_back({&grupo, &g});
            if (montoPresente(g.montoAplicadoEnPago) && !out->m_pagoAplicadoPorGasto.contains(g.idGasto))
                out->m_pagoAplicadoPorGasto.insert(g.idGasto, &grupo.pago);
            // Relies on m_gastosPorId being complete, so the loop over gastos has to run first.
            if (!out->m_gastosPorId.contains(g.idGasto) && !out->m_soloEnGrupos.contains(g.idGasto))
                out->m_soloEnGrupos.insert(g.idGasto, &g);
        }
    }
    return out;
}

const Pago *PagosCtrlLookup::pagoEnListas(qint64 idPago) const
{
    if (const Pago *p = m_primerPagoPlano.value(idPago))
        return p;
    return m_primerPagoAgrupado.value(idPago);
}

const std::vector<PagosCtrlLookup::Aparicion> &PagosCtrlLookup::apariciones(qint64 idGasto) const
{
    // value() would give a temporary vector, and this method hands out a reference.
    const auto it = m_apariciones.constFind(idGasto);
    return it == m_apariciones.cend() ? sinApariciones() : *it;
}

const GastoPendiente *PagosCtrlLookup::gastoEnIndice(qint64 idGasto) const
{
    if (const GastoPendiente *g = m_gastosPorId.value(idGasto))
        return g;
    return m_soloEnGrupos.value(idGasto);
}

QString claveLineaOperacionGasto(const GastoPendiente &linea)
{
    QString out;
    out.reserve(32);
    agregarClaveLineaOperacionGasto(out, linea);
    return out;
}

// The suffix is picked in a fixed order: draft id, confirmed id, applied amount, none. Expense 15
// with draft 7 and confirmed reference 9 gives "15@bor:7"; the 9 is left out.
void agregarClaveLineaOperacionGasto(QString &out, const GastoPendiente &linea)
{
    // Numbers through a stack buffer: a table builds one key a row (the caller reserves).
    const auto numero = [&out](qint64 n) {
        // A qint64 needs at most 20 characters with its sign, so to_chars cannot run out of room
        // here.
        char buf[24];
        const auto fin = std::to_chars(buf, buf + sizeof buf, n).ptr;
        out.append(QLatin1StringView(buf, fin - buf));
    };
    numero(linea.idGasto);
    if (const qint64 borrador = idPositivo(linea.idPagoBorrador)) {
        out.append(QLatin1String("@bor:"));
        numero(borrador);
    } else if (const qint64 confirmado = idPositivo(linea.idPagoReferenciaComprobantes)) {
        out.append(QLatin1String("@conf:"));
        numero(confirmado);
    } else if (montoPresente(linea.montoAplicadoEnPago)) {
        // Without a payment id only the amount tells two applications of one expense apart; equal
        // amounts give equal keys.
        out.append(QLatin1String("@apl:"));
        out.append(decimalShortText(*linea.montoAplicadoEnPago));
    } else {
        out.append(QLatin1String("@g"));
    }
}

GastoPendiente mergeLineaGastoEnOperacion(const GastoPendiente &base, const GastoPendiente &linea)
{
    const QLatin1String spot("detraccion_spot");
    const QString origenBase = origenMeta(base.metaJson);
    const QString origenLinea = origenMeta(linea.metaJson);
    // The line's meta is used in two cases: it alone has the spot origin, or the base has no meta
    // at all. When both are spot, the base's stays.
    const bool metaDeBase = origenBase == spot || (origenLinea != spot && base.metaJson.has_value());
    const std::optional<QJsonObject> &meta = metaDeBase ? base.metaJson : linea.metaJson;

    if (montoPresente(linea.montoAplicadoEnPago)) {
        GastoPendiente out = base;
        out.montoAplicadoEnPago = linea.montoAplicadoEnPago;
        const QString tipo = linea.tipoGasto.trimmed();
        if (!tipo.isEmpty())
            out.tipoGasto = tipo;
        // Both ids are overwritten even when the line has none, so the base's link to another
        // payment does not end up beside this line's amount.
        out.idPagoBorrador = linea.idPagoBorrador;
        out.idPagoReferenciaComprobantes = linea.idPagoReferenciaComprobantes;
        out.metaJson = meta;
        return out;
    }
    // A line without a present amount can contribute nothing but its meta.
    if (metaDeBase || !meta)
        return base;
    GastoPendiente out = base;
    out.metaJson = meta;
    return out;
}

bool lineaAplicacionEnListadoPagados(const GastoPendiente &linea)
{
    // An applied amount counts here only when tied to a payment id; otherwise the expense's own
    // paid or draft total has to exceed the threshold.
    if (montoPresente(linea.montoAplicadoEnPago)
        && (idPositivo(linea.idPagoBorrador) > 0 || idPositivo(linea.idPagoReferenciaComprobantes) > 0))
        return true;
    return linea.pagado > kPagosCentavo || linea.montoEnBorrador > kPagosCentavo;
}

QList<GastoPendiente> lineasAplicacionesDesdeGrupos(const PagosCtrlLookup &ctrl,
                                                    const std::function<bool(const GastoPendiente &)> &predicado)
{
    // What a line sorts by; the lines themselves are large and are not moved while sorting.
    struct Orden
    {
        std::optional<QDate> fecha;
        qint64 idPago = 0;
        qint64 idGasto = 0;
        // Index into lineas, which keeps its order while orden is sorted.
        qsizetype lugar = 0;
    };
    QList<GastoPendiente> lineas;
    std::vector<Orden> orden;
    QSet<QString> vistas;
    for (const PagoConGastosGrupo &grupo : ctrl.listas().pagosAgrupados) {
        const QString estado = estadoNormalizado(grupo.pago);
        if (estado != QLatin1String("confirmado") && estado != QLatin1String("borrador"))
            continue;
        // Expense, payment and state identify a line, as in "15@7@borrador". A repeat of all three
        // is skipped, while the same expense under another payment is a separate line.
        const QString sufijo = QLatin1Char('@') + QString::number(grupo.pago.idPago) + QLatin1Char('@') + estado;
        for (const GastoPendiente &g : grupo.gastos) {
            const QString vista = QString::number(g.idGasto) + sufijo;
            if (vistas.contains(vista))
                continue;
            // Marked before the predicate runs, so a later repeat of a rejected line is not tried
            // again.
            vistas.insert(vista);
            const GastoPendiente *base = ctrl.gastoPorId(g.idGasto);
            GastoPendiente linea = (base ? mergeLineaGastoEnOperacion(*base, g) : g).conOperacionDePago(grupo.pago);
            if (predicado && !predicado(linea))
                continue;
            // Runs before the append and the move: lineas.size() is the index the line is about to
            // take, and the sort values are read while linea is still whole.
            orden.push_back({fechaPagoParaGasto(ctrl, linea), idPagoOperacionDeGasto(linea).value_or(0), linea.idGasto,
                             lineas.size()});
            lineas.append(std::move(linea));
        }
    }
    // Dated lines first, so the order is a strict weak one even with undated lines.
    std::stable_sort(orden.begin(), orden.end(), [](const Orden &a, const Orden &b) {
        if (a.fecha.has_value() != b.fecha.has_value())
            return a.fecha.has_value();
        if (a.fecha && *a.fecha != *b.fecha)
            return *a.fecha > *b.fecha;
        if (a.idPago != b.idPago)
            return a.idPago > b.idPago;
        return a.idGasto < b.idGasto;
    });
    QList<GastoPendiente> out;
    out.reserve(lineas.size());
    for (const Orden &o : orden)
        out.append(std::move(lineas[o.lugar]));
    return out;
}

QList<GastoPendiente> fuenteGastosParaListado(const PagosCtrlLookup &ctrl, PagosListadoVista vista)
{
    if (vista == PagosListadoVista::pagados)
        return lineasAplicacionesDesdeGrupos(ctrl, lineaAplicacionEnListadoPagados);
    return ctrl.listas().gastos;
}

const Pago *pagoDesdeListasPagos(const PagosCtrlLookup &ctrl, qint64 idPago)
{
    return ctrl.pagoEnListas(idPago);
}

const Pago *pagoDesdeListasPagosCached(const PagosCtrlLookup &ctrl, qint64 idPago)
{
    return ctrl.pagoPorId(idPago);
}

namespace {

qint64 idPagoDeLineaBorradorPrimero(const GastoPendiente &linea)
{
    // Any draft id that is set wins, even 0, and the callers then go on to the applied amount;
    // idPositivo would skip it.
    return linea.idPagoBorrador ? *linea.idPagoBorrador : linea.idPagoReferenciaComprobantes.value_or(0);
}

} // namespace

const Pago *pagoOperacionDeLinea(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    const qint64 id = idPagoDeLineaBorradorPrimero(linea);
    // A positive id settles the answer: if the lists lack that payment the result is null, with no
    // fallback to the amount.
    if (id > 0)
        return pagoDesdeListasPagos(ctrl, id);
    if (!montoPresente(linea.montoAplicadoEnPago))
        return nullptr;
    const Decimal aplicado = *linea.montoAplicadoEnPago;
    // The first group whose amount lies within kPagosCentavo wins: for an applied 150.00, a
    // grouped 150.01 matches and 150.02 does not.
    for (const PagosCtrlLookup::Aparicion &a : ctrl.apariciones(linea.idGasto))
        if ((a.gasto->montoAplicadoEnPago.value_or(Decimal()) - aplicado).abs() <= kPagosCentavo)
            return &a.grupo->pago;
    return nullptr;
}

const Pago *pagoOperacionDeLineaCached(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    const qint64 id = idPagoDeLineaBorradorPrimero(linea);
    if (id > 0)
        return ctrl.pagoPorId(id);
    if (!montoPresente(linea.montoAplicadoEnPago))
        return nullptr;
    // The amount only decides whether to ask; the map gives the first group with a present amount,
    // whatever its size.
    return ctrl.pagoAplicadoPorGasto(linea.idGasto);
}

std::optional<qint64> idPagoOperacionDeGasto(const GastoPendiente &linea)
{
    if (const qint64 borrador = idPositivo(linea.idPagoBorrador))
        return borrador;
    if (const qint64 confirmado = idPositivo(linea.idPagoReferenciaComprobantes))
        return confirmado;
    return std::nullopt;
}

const Pago *pagoDesdeGastoEnGrupos(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    // Confirmed before draft, the reverse of idPagoOperacionDeGasto. A reference that no group
    // holds gives null without trying the draft.
    const std::optional<qint64> id =
        linea.idPagoReferenciaComprobantes ? linea.idPagoReferenciaComprobantes : linea.idPagoBorrador;
    if (!id)
        return nullptr;
    for (const PagoConGastosGrupo &grupo : ctrl.listas().pagosAgrupados)
        if (grupo.pago.idPago == *id)
            return &grupo.pago;
    return nullptr;
}

std::optional<qint64> idPagoBorradorActivo(const PagosCtrlLookup &ctrl, const GastoPendiente &gasto)
{
    if (!(gasto.montoEnBorrador > kPagosCentavo))
        return std::nullopt;
    if (const qint64 borrador = idPositivo(gasto.idPagoBorrador))
        return borrador;
    // With no draft id on the expense, the first group whose payment is a draft stands in for it.
    for (const PagosCtrlLookup::Aparicion &a : ctrl.apariciones(gasto.idGasto))
        if (estadoNormalizado(a.grupo->pago) == QLatin1String("borrador"))
            return a.grupo->pago.idPago;
    return std::nullopt;
}

std::optional<QDate> fechaPagoParaGasto(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    // A payment that is not found or has no date does not end the search: the draft is tried next,
    // then the first group holding the expense, whose own date may be empty.
    if (const qint64 ref = idPositivo(linea.idPagoReferenciaComprobantes)) {
        const Pago *p = pagoDesdeListasPagos(ctrl, ref);
        if (p && p->fechaPago)
            return p->fechaPago;
    }
    if (const qint64 borrador = idPositivo(linea.idPagoBorrador)) {
        const Pago *p = pagoDesdeListasPagos(ctrl, borrador);
        if (p && p->fechaPago)
            return p->fechaPago;
    }
    const std::vector<PagosCtrlLookup::Aparicion> &en = ctrl.apariciones(linea.idGasto);
    if (en.empty())
        return std::nullopt;
    return en.front().grupo->pago.fechaPago;
}

std::optional<QDate> fechaPagoParaGastoCached(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    const Pago *p = pagoOperacionDeLineaCached(ctrl, linea);
    return p ? p->fechaPago : std::nullopt;
}

std::optional<QDate> fechaColumnaPagosEfectivaCached(const PagosCtrlLookup &ctrl, const GastoPendiente &linea)
{
    if (std::optional<QDate> f = fechaPagoParaGastoCached(ctrl, linea))
        return f;
    return linea.fechaGasto;
}

QString estadoOperacionPagoDeLinea(const GastoPendiente &linea, const Pago *pago)
{
    // A given payment decides alone, even when its state is blank; the ids are read only for a
    // null pago.
    if (pago)
        return estadoNormalizado(*pago);
    if (idPositivo(linea.idPagoBorrador) > 0)
        return QStringLiteral("borrador");
    if (idPositivo(linea.idPagoReferenciaComprobantes) > 0)
        return QStringLiteral("confirmado");
    return QString();
}

bool esLineaSoloLecturaPagoConfirmado(const GastoPendiente &linea, const Pago *pago, PagosListadoVista vista,
                                      [[maybe_unused]] bool porOperacion)
{
    if (vista != PagosListadoVista::pagados)
        return false;
    if (estadoOperacionPagoDeLinea(linea, pago) != QLatin1String("confirmado"))
        return false;
    // With a null pago the confirmed state came from the reference id alone, so an applied amount
    // is required too.
    return montoPresente(linea.montoAplicadoEnPago) || pago != nullptr;
}
