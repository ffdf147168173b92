/*
 * Builds one detail line for each expense of a shared operation and fills in quantities and unit
 * prices from suggested prices and paid amounts. A rebuild first seeds the new lines with the
 * prices already held, then starts a detached load; when its answers are in, the load stores them
 * and seeds the detail again. The price map and the RUC it was loaded for belong together and are
 * replaced together. Detail taken from a document is left alone by the conditional rebuilds and by
 * the seeding after a load.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QSet>

namespace {

using namespace nuevo_comprobante_numeros;

// Amount / price to thousandths, none below 0.001.
std::optional<Decimal> cantidadDesde(Decimal monto, Decimal precio)
{
    // The price must be above zero before the division. An amount of 100 at a price of 3 gives
    // 33.333; a quotient that comes to 0.000 gives none, so callers fall back to writing the price
    // alone.
    if (!montoCuenta(monto) || precio <= Decimal())
        return std::nullopt;
    const Decimal q = monto.dividedBy(precio, 3);
    return q >= kMilesimo ? std::optional<Decimal>(q) : std::nullopt;
}

bool cambioNumeros(const QList<std::pair<Decimal, Decimal>> &antes, const QList<NuevoComprobanteLinea> &ahora)
{
    // Lines are compared by position with the pairs numerosDe took earlier; only quantity and unit
    // price count as a change.
    if (antes.size() != ahora.size())
        return true;
    for (int i = 0; i < ahora.size(); ++i) {
        if (antes[i].first != ahora[i].cantidad() || antes[i].second != ahora[i].unitario())
            return true;
    }
    return false;
}

QList<std::pair<Decimal, Decimal>> numerosDe(const QList<NuevoComprobanteLinea> &lineas)
{
    QList<std::pair<Decimal, Decimal>> out;
    for (const NuevoComprobanteLinea &l : lineas)
        out.append({l.cantidad(), l.unitario()});
    return out;
}

// Every line tied to one of the expenses, as many lines as expenses.
bool lineasCoinciden(const QList<NuevoComprobanteLinea> &lineas, const QList<GastoPendiente> &gastos)
{
    // A match keeps the callers from rebuilding the detail, which would discard the quantities and
    // prices its lines already have. The order of the lines does not matter.
    if (lineas.size() != gastos.size())
        return false;
    QSet<qint64> ids;
    for (const GastoPendiente &g : gastos)
        ids.insert(g.idGasto);
    return std::all_of(lineas.cbegin(), lineas.cend(),
                       [&](const NuevoComprobanteLinea &l) { return l.idGasto && ids.contains(*l.idGasto); });
}

} // namespace

void NuevoComprobanteSheetState::aplicarDetalleMultiplesGastosOperacion(const QList<GastoPendiente> &gastos)
{
    if (gastos.size() < 2)
        return;
    QList<NuevoComprobanteLinea> lineas;
    for (const GastoPendiente &g : gastos) {
        NuevoComprobanteLinea l = NuevoComprobanteLinea::con(QString(), Decimal::fromInteger(1), Decimal());
        // This tie is what lineasCoinciden and the later search for the paid amount go by.
        l.idGasto = g.idGasto;
        aplicarRelacionEconomicaAlDetalle(l, g);
        lineas.append(std::move(l));
    }
    // The new lines must be in place before the seeding, which pairs line i with gastos[i]. That
    // first seeding can only use prices already held; the load started after it seeds again.
    reemplazarDetalleItems(std::move(lineas));
    sembrarPreciosUnitariosDetalleMulti(gastos);
    startDetached(cargarSugerenciasPrecioUnitario(), QStringLiteral("comprobante: precios sugeridos"));
    emit changed();
}

void NuevoComprobanteSheetState::aplicarDetalleLineasSiPlanAgrupacionLibre()
{
    if (m_detalleDesdeDocumento)
        return;
    const std::optional<GastoPendiente> ancla = anclaGrupoAgrupacionLibre();
    if (!ancla)
        return;
    const QList<GastoPendiente> g = gastosLineasPlanAgrupacionLibre(*ancla);
    // Lines that already match the plan are kept, so a repeated call does not rebuild them.
    if (g.size() < 2 || lineasCoinciden(m_detalle, g))
        return;
    aplicarDetalleMultiplesGastosOperacion(g);
    aplicarSugerenciaDescripcionDesdeGastoSiAplica();
}

void NuevoComprobanteSheetState::aplicarDetalleUnicoSiPagoParaTodos()
{
    if (m_detalleDesdeDocumento)
        return;
    const QList<GastoPendiente> s = gastosSeleccionados();
    if (s.size() < 2)
        return;
    // The payment covers the selection when its own snapshot says so, or when each selected
    // expense refers to it, by its reference payment or else by its draft payment.
    bool cubre = false;
    if (m_pagoSel && pagoMetaEsParaTodos(m_pagoSel)) {
        const qint64 id = m_pagoSel->idPago;
        cubre = pagoMetaCubreGastosSeleccion(*m_pagoSel)
                || std::all_of(s.cbegin(), s.cend(), [id](const GastoPendiente &g) {
                       const std::optional<qint64> p =
                           g.idPagoReferenciaComprobantes ? g.idPagoReferenciaComprobantes : g.idPagoBorrador;
                       return p == id;
                   });
    }
    // Without such a payment, the lines are still split if the sheet was opened with two or more
    // expenses.
    if (!cubre && m_entrada.gastosIniciales.size() < 2)
        return;
    if (lineasCoinciden(m_detalle, s))
        return;
    aplicarDetalleMultiplesGastosOperacion(s);
    aplicarSugerenciaDescripcionDesdeGastoSiAplica();
}

std::optional<qint64> NuevoComprobanteSheetState::idEconomicoParaLibroDesdeListas(const GastoPendiente &g) const
{
    if (g.idEconomico)
        return g.idEconomico;
    // Another row of the same expense may carry the id this one lacks; loaded rows are searched
    // before the initial ones.
    for (const QList<GastoPendiente> *lista : {&m_gastos, &m_entrada.gastosIniciales}) {
        for (const GastoPendiente &o : *lista) {
            if (o.idGasto == g.idGasto && o.idEconomico)
                return o.idEconomico;
        }
    }
    return std::nullopt;
}

void NuevoComprobanteSheetState::setPreciosUnitariosSugeridos(QHash<qint64, Decimal> precios, std::optional<QString> ruc)
{
    // Both are set in one go because a later load reuses the map only if its RUC is the current
    // supplier's.
    m_preciosUnitariosSugeridos = std::move(precios);
    m_rucSugerenciasPrecios = std::move(ruc);
    emit changed();
}

QCoro::Task<void> NuevoComprobanteSheetState::cargarSugerenciasPrecioUnitario()
{
    const QString ruc = rucProveedorActualParaSugerencias();
    QList<qint64> items;
    // Keeps positive ids once each, so an item shared by several expenses or lines is asked for a
    // single time.
    const auto agregar = [&items](const std::optional<qint64> &id) {
        if (id && *id > 0 && !items.contains(*id))
            items.append(*id);
    };
    for (const GastoPendiente &g : gastosSeleccionados())
        agregar(idEconomicoParaLibroDesdeListas(g));
    if (m_gastoPrincipal)
        agregar(idEconomicoParaLibroDesdeListas(*m_gastoPrincipal));
    for (const NuevoComprobanteLinea &l : std::as_const(m_detalle))
        agregar(l.idEconomico);
    if (items.isEmpty() || !m_deps.api)
        co_return;
    const AliveGuard alive(this);
    // A newer load (another supplier, other items) makes this one's answers
    // change nothing.
    const int generacion = ++m_generacionPrecios;
    // Prices held for the same supplier are the starting point; for another supplier, or when none
    // was recorded, the map starts empty so that prices of two suppliers do not mix.
    QHash<qint64, Decimal> mapa =
        ruc == m_rucSugerenciasPrecios.value_or(QString()) && m_rucSugerenciasPrecios ? m_preciosUnitariosSugeridos
                                                                                      : QHash<qint64, Decimal>();
    ComprobantesApi *api = m_deps.api;
    for (qint64 item : std::as_const(items)) {
        std::optional<QJsonObject> respuesta;
        try {
            QCoro::Task<std::optional<QJsonObject>> pedido = api->sugerirPrecioUnitario(item, ruc);
            respuesta = co_await std::move(pedido);
        } catch (const std::exception &) {
            // A failed item keeps what the map held and the rest are still
            // asked; a closed sheet is told by the guard below.
            respuesta.reset();
        }
        // This has to follow every wait and precede any use of a member. The guard is tested
        // first, since the generation can only be read while the sheet exists.
        if (!alive || generacion != m_generacionPrecios)
            co_return;
        if (!respuesta)
            continue;
        const Decimal precio = comprobante_json::monto(respuesta->value(QStringLiteral("precio_unitario")));
        // An answer without a usable price leaves the item's earlier price in the map.
        if (montoCuenta(precio))
            mapa.insert(item, precio);
    }
    // The members change only after the last answer, so an overtaken load leaves no partial
    // result. The seeding comes last because it reads this map.
    m_preciosUnitariosSugeridos = std::move(mapa);
    m_rucSugerenciasPrecios = ruc;
    emit changed();
    aplicarSugerenciasPrecioUnitarioEnDetalle();
}

std::optional<Decimal> NuevoComprobanteSheetState::precioUnitarioSugeridoParaDetalle(int indice) const
{
    // A price returned from here means the index lies within the detail;
    // aplicarPrecioUnitarioSugeridoALinea relies on that when it reads the line.
    if (indice < 0 || indice >= m_detalle.size())
        return std::nullopt;
    const std::optional<qint64> e = m_detalle[indice].idEconomico;
    if (!e || *e < 1)
        return std::nullopt;
    auto it = m_preciosUnitariosSugeridos.constFind(*e);
    return it == m_preciosUnitariosSugeridos.constEnd() ? std::nullopt : std::optional<Decimal>(*it);
}

Decimal NuevoComprobanteSheetState::montoDefinidoEnPagoParaGasto(const GastoPendiente &g) const
{
    // The first amount that counts wins, from the payments list down to the row's own paid figure;
    // zero means that none did.
    for (const Decimal m : {montoAplicadoEnPagoDesdePagosListCanonico(m_pagos, g.idGasto),
                            g.montoAplicadoEnPago.value_or(Decimal()), pagadoVistaSheetParaGasto(g), g.pagado}) {
        if (montoCuenta(m))
            return m;
    }
    return Decimal();
}

void NuevoComprobanteSheetState::aplicarPrecioUnitarioSugeridoALinea(int indice, std::optional<Decimal> monto)
{
    const std::optional<Decimal> s = precioUnitarioSugeridoParaDetalle(indice);
    if (!s || !montoCuenta(*s))
        return;
    // Rounding comes before the division so that the quantity fits the price written: 12.344
    // becomes 12.34, and an amount of 61.70 then gives 5.
    const Decimal p = s->roundedToCents();
    if (monto) {
        if (const std::optional<Decimal> q = cantidadDesde(*monto, p)) {
            actualizarLineaCantidadYUnitario(indice, *q, p);
            return;
        }
    }
    // A unit price the line already has stays.
    if (m_detalle[indice].unitario() <= kCentimo)
        escribirUnitario(indice, p);
}

void NuevoComprobanteSheetState::sembrarPreciosUnitariosDetalleMulti(const QList<GastoPendiente> &gastos)
{
    // Lines and expenses are paired by index, so the seeding needs equal counts.
    if (m_detalle.size() < 2 || gastos.size() != m_detalle.size())
        return;
    const int ultima = static_cast<int>(m_detalle.size()) - 1;
    for (int i = 0; i < ultima; ++i)
        aplicarPrecioUnitarioSugeridoALinea(i, montoDefinidoEnPagoParaGasto(gastos[i]));
    const std::optional<Decimal> s = precioUnitarioSugeridoParaDetalle(ultima);
    if (!s || !montoCuenta(*s))
        return;
    const Decimal p = s->roundedToCents();
    // The last line is worked out after the others have been written. It takes its balance if that
    // counts, otherwise the amount paid for its own expense.
    const std::optional<Decimal> saldo = importeSaldoFijoLinea(ultima);
    const Decimal monto = saldo && montoCuenta(*saldo) ? *saldo : montoDefinidoEnPagoParaGasto(gastos[ultima]);
    if (const std::optional<Decimal> q = cantidadDesde(monto, p))
        actualizarLineaCantidadYUnitario(ultima, *q, p);
    else if (m_detalle[ultima].unitario() <= kCentimo)
        escribirUnitario(ultima, p);
}

void NuevoComprobanteSheetState::aplicarSugerenciasPrecioUnitarioEnDetalle()
{
    if (m_detalleDesdeDocumento || m_detalle.isEmpty())
        return;
    // Taken before any write, to tell at the end whether listeners need to hear of a change.
    const QList<std::pair<Decimal, Decimal>> antes = numerosDe(m_detalle);
    const QList<GastoPendiente> sel = gastosSeleccionados();
    if (m_detalle.size() >= 2 && m_detalle.size() == sel.size()) {
        sembrarPreciosUnitariosDetalleMulti(sel);
        if (montoCuenta(totalComprobante()))
            propagarSaldoALineaFija();
    } else {
        for (int i = 0; i < m_detalle.size(); ++i) {
            const std::optional<Decimal> s = precioUnitarioSugeridoParaDetalle(i);
            if (!s || !montoCuenta(*s))
                continue;
            const NuevoComprobanteLinea &l = m_detalle[i];
            // A line already at the suggested price and with an amount keeps its quantity.
            if ((l.unitario() - *s).abs() <= kTolerancia && montoCuenta(l.importeLinea()))
                continue;
            Decimal monto;
            const GastoPendiente *gasto = nullptr;
            for (const GastoPendiente &g : sel) {
                if (l.idGasto && g.idGasto == *l.idGasto)
                    gasto = &g;
            }
            // A line takes the amount of its own expense; a lone line without one takes the
            // voucher's total. Other lines have no amount, so they can only receive the price.
            if (gasto)
                monto = montoDefinidoEnPagoParaGasto(*gasto);
            else if (m_detalle.size() == 1)
                monto = totalComprobante();
            aplicarPrecioUnitarioSugeridoALinea(i, montoCuenta(monto) ? std::optional<Decimal>(monto) : std::nullopt);
        }
    }
    if (cambioNumeros(antes, m_detalle))
        emit changed();
}
