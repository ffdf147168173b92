#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"

#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

namespace cj = comprobante_json;

namespace elegibilidad_detalle {

// Used as a tolerance with a strict comparison: a balance of exactly 0.01 counts as settled in the
// exception tests, whereas `alMenosUnCentimo` accepts it.
constexpr Decimal kCentimo = Decimal::fromUnits(100); // 0.01

bool cerradaOExenta(const GastoPendiente &g)
{
    return g.comprobanteNoAplica() || g.cierreExcepcionRendicionRegistrado();
}

// These two tests compare the service's words lower-cased, untrimmed.
bool borradorDeCompraSinRecortar(const QJsonObject &c)
{
    // A missing or null direction counts as a purchase.
    const QJsonValue sentido = c.value(QStringLiteral("sentido"));
    const QString s = sentido.isUndefined() || sentido.isNull() ? QStringLiteral("compra") : cj::texto(sentido);
    return cj::texto(c.value(QStringLiteral("estado"))).toLower() == QLatin1String("borrador")
           && s.toLower() == QLatin1String("compra");
}

std::optional<qint64> idPagoFilaPositivo(const QJsonObject &c)
{
    // Zero and negative ids are treated as no payment, so they never match one.
    const std::optional<qint64> p = cj::entero(c.value(QStringLiteral("id_pago")));
    return p && *p >= 1 ? p : std::nullopt;
}

} // namespace elegibilidad_detalle

using namespace elegibilidad_detalle;

bool ComprobantesListadoModel::alMenosUnCentimo(Decimal monto)
{
    // Rounding comes first, so a residue such as 0.004 becomes 0 and does not count as a balance.
    return monto.rounded(2) > Decimal();
}

bool ComprobantesListadoModel::haySaldoPorRendirParaListaGastos(const QList<GastoPendiente> &gastos) const
{
    QSet<QString> vistas;
    for (const GastoPendiente &g : gastos) {
        // Expenses with the same fiscal key share one balance, so only the first of them is
        // examined.
        const QString clave = claveDedupeSumaFiscalComprobantes(g, m_pagos);
        if (vistas.contains(clave))
            continue;
        vistas.insert(clave);
        if (!cerradaOExenta(g) && alMenosUnCentimo(porRendirMontoGlassFabParaGasto(g)))
            return true;
    }
    return false;
}

bool ComprobantesListadoModel::claveSeleccionPermiteFabRegistrar(const QString &clave) const
{
    // A key may belong to a row of either list, and a row that fails does not end the search: a
    // later one with the same key can still allow it.
    for (const QList<ComprobantesListadoItem> &lista : {listadoComprobantes(), listadoComprobantesBase()})
        for (const ComprobantesListadoItem &i : lista) {
            if (claveSeleccion(i) != clave)
                continue;
            qint64 id = 0;
            // A row without an expense must hold a voucher, which is dereferenced here to find its
            // linked expense. If there is none, the id stays 0 and the row is passed over.
            if (const GastoPendiente *g = i.gasto())
                id = g->idGasto;
            else if (const auto e = gastoVinculadoPorComprobante(*i.comprobante()))
                id = e->idGasto;
            if (id >= 1 && tablaPermiteSeleccionParaCompletarRendicion(i, clave))
                return true;
        }
    // Last resort when no listed row allowed the key: the expense is rebuilt from the key itself
    // and put to the same test.
    const std::optional<GastoPendiente> g = gastoDesdeClaveSeleccion(clave);
    return g && tablaPermiteSeleccionParaCompletarRendicion(ComprobantesListadoItem::deGasto(*g), clave);
}

bool ComprobantesListadoModel::haySeleccionValidaParaFabRegistrar() const
{
    for (const QString &k : clavesSeleccionOrdenadas())
        if (claveSeleccionPermiteFabRegistrar(k))
            return true;
    return false;
}

bool ComprobantesListadoModel::mostrarFabRegistrarComprobante() const
{
    // In this tab ticked vouchers count as well as expenses. Drafts to confirm are enough; without
    // them, the button shows only if some selected expense can be closed by exception.
    if (estadoKpi == 3) {
        if (seleccionGastos.isEmpty() && seleccionComprobantes.isEmpty())
            return false;
        if (!borradoresEnSeleccionRendido().isEmpty())
            return true;
        return puedeMostrarCerrarSinComprobantePara(gastosSeleccionados());
    }
    if (seleccionGastos.isEmpty())
        return false;
    // Registered vouchers are enough here even with nothing left to justify, since the button can
    // list them. Otherwise a valid row is needed, plus a balance or a possible closing by
    // exception.
    if (estadoKpi == 2) {
        if (!comprobantesRegistradosParaMenuFabParcial().isEmpty())
            return true;
        if (!haySeleccionValidaParaFabRegistrar())
            return false;
        const QList<GastoPendiente> s = gastosSeleccionados();
        return haySaldoPorRendirParaListaGastos(s) || puedeMostrarCerrarSinComprobantePara(s);
    }
    // Linked drafts keep the button visible once the balance is used up.
    if (!borradoresCompraVinculadosSeleccion().isEmpty())
        return true;
    return haySeleccionValidaParaFabRegistrar() && haySaldoPorRendirParaListaGastos(gastosSeleccionados());
}

bool ComprobantesListadoModel::tesoreriaSinCupoNetoPorPagarParaExcepcion(const GastoPendiente &g) const
{
    // The larger of the two paid figures is used. Nothing qualifies until it exceeds one cent;
    // after that, any single test below is enough.
    const Decimal aplicado = std::max(pagadoVistaTablaParaGasto(g), g.montoAplicadoTesoreria());
    if (!(aplicado > kCentimo))
        return false;
    if (g.estadoPagoTesoreriaPagado())
        return true;
    if (!(g.saldoPorPagarNeto() > kCentimo))
        return true;
    // The draft amount must itself exceed a cent, and the payment may fall one cent short: with
    // 100.00 pending, 99.99 applied passes and 99.98 does not.
    if (g.montoEnBorrador > kCentimo && aplicado >= g.pendiente - kCentimo)
        return true;
    return g.idPagoBorrador.value_or(0) >= 1;
}

bool ComprobantesListadoModel::gastoCumpleCerrarSinComprobante(const GastoPendiente &g) const
{
    return porRendirLineaAplicacionComprobantes(g) > kCentimo;
}

bool ComprobantesListadoModel::gastoTieneComprobanteCompraPersistidoLinea(const GastoPendiente &g) const
{
    // One voucher belonging to the expense's fiscal row is enough; its state is not tested here.
    const FilaRendicionFiscal fila = filaRendicionFiscalParaGasto(g);
    for (const QJsonObject &c : m_comprobantes)
        if (cpePerteneceAFila(c, fila))
            return true;
    return false;
}

bool ComprobantesListadoModel::gastoElegibleCerrarRendicionExcepcion(const GastoPendiente &g) const
{
    if (cerradaOExenta(g) || !tesoreriaSinCupoNetoPorPagarParaExcepcion(g) || !gastoCumpleCerrarSinComprobante(g))
        return false;
    // Closing by exception needs at least one voucher already registered.
    if (!pagoOperacionEsPorGasto(g)) {
        // For payments not handled per expense, a justified amount above one cent is proof enough.
        // Below that, the search for a linked voucher still decides, as it does for payments
        // handled per expense.
        const MontosFiscalesOperacion m = montosFiscalesParaFila(m_comprobantes, filaRendicionFiscalParaGasto(g),
                                                                 lineasAplicacionRequierenComprobante(), m_pagos);
        if (m.rendido > kCentimo)
            return true;
    }
    return gastoTieneComprobanteCompraPersistidoLinea(g);
}

bool ComprobantesListadoModel::algunBorradorVinculadoAGastosTieneCierreExcepcion(const QList<GastoPendiente> &gastos) const
{
    QSet<qint64> ids;
    for (const GastoPendiente &g : gastos)
        if (g.idGasto >= 1)
            ids.insert(g.idGasto);
    if (ids.isEmpty())
        return false;
    // One expense of another mode is enough to make this false, and the whole selection is then
    // matched by payment and expense ids.
    bool porGasto = true;
    for (const GastoPendiente &g : gastos)
        porGasto = porGasto && pagoOperacionEsPorGasto(g);
    QSet<qint64> pagosParaTodos;
    if (!porGasto)
        for (const GastoPendiente &g : gastos)
            if (gastoEsPagoModoParaTodos(g))
                if (const auto p = idPagoOperacionDeGasto(g); p && *p >= 1)
                    pagosParaTodos.insert(*p);
    for (const QJsonObject &c : m_comprobantes) {
        if (!borradorDeCompraSinRecortar(c) || !comprobanteTieneCierreExcepcionRendicion(c))
            continue;
        // Here a voucher must match the application line; the `continue` keeps it from also
        // matching by payment or expense id.
        if (porGasto) {
            for (const GastoPendiente &g : gastos)
                if (comprobanteLigaLineaAplicacionPorGasto(c, g))
                    return true;
            continue;
        }
        if (const auto p = idPagoFilaPositivo(c); p && pagosParaTodos.contains(*p))
            return true;
        for (qint64 id : idsGastoListaDesdeComprobanteRowCanonico(c))
            if (ids.contains(id))
                return true;
    }
    return false;
}

QList<GastoPendiente> ComprobantesListadoModel::lineasAplicacionGrupoParaTodosDesdeGastos(const QList<GastoPendiente> &gastos) const
{
    if (gastos.isEmpty())
        return {};
    // All or nothing: one expense outside the mode gives an empty list, which callers read as no
    // group.
    for (const GastoPendiente &g : gastos)
        if (!gastoEsPagoModoParaTodos(g))
            return {};
    QSet<qint64> pagos;
    const auto agregarPago = [&pagos](const std::optional<qint64> &p) {
        if (p && *p >= 1)
            pagos.insert(*p);
    };
    // An expense may name its payment in any of three places, so all are collected. Ticked
    // vouchers add theirs below.
    for (const GastoPendiente &g : gastos) {
        agregarPago(idPagoOperacionDeGasto(g));
        agregarPago(g.idPagoReferenciaComprobantes);
        agregarPago(g.idPagoBorrador);
    }
    for (qint64 id : seleccionComprobantes)
        if (const auto c = comprobantePorId(id))
            agregarPago(idPagoFilaPositivo(*c));
    if (pagos.isEmpty())
        return {};
    QList<GastoPendiente> out;
    QSet<QString> claves;
    // Searches all the loaded lines, not just the selected ones: ticking one of three lines of
    // payment 7 returns the three.
    for (const GastoPendiente &l : lineasAplicacionRequierenComprobante()) {
        const std::optional<qint64> p = idPagoOperacionDeGasto(l);
        if (!p || !pagos.contains(*p) || !gastoEsPagoModoParaTodos(l))
            continue;
        const QString k = claveLineaUnicaSeleccion(l);
        if (!claves.contains(k)) {
            claves.insert(k);
            out.append(l);
        }
    }
    if (!out.isEmpty())
        return out;
    // No loaded line matched, so the selected expenses stand in, once per line key.
    for (const GastoPendiente &g : gastos) {
        const QString k = claveLineaUnicaSeleccion(g);
        if (!claves.contains(k)) {
            claves.insert(k);
            out.append(g);
        }
    }
    return out;
}

Decimal ComprobantesListadoModel::saldoPorRendirOperacionParaTodos(qint64 idPago) const
{
    // The payment may have no line. The expense id is then 0 and the application id empty, and the
    // payment id and its expense ids identify the operation.
    const std::optional<GastoPendiente> l = primeraLineaDePagoOperacion(idPago);
    const FilaRendicionFiscal fila(ComprobanteFiscalFlowMode::paraTodos, l ? l->idGasto : 0, idsGastoParaTodosDesdePago(idPago),
                                   idPago, l ? l->idAplicacionPago : std::nullopt, std::nullopt);
    return montosFiscalesParaFila(m_comprobantes, fila, lineasAplicacionRequierenComprobante(), m_pagos).porRendir();
}

bool ComprobantesListadoModel::grupoParaTodosNecesitaExcepcionRendicion(const QList<GastoPendiente> &gastos) const
{
    if (gastos.isEmpty())
        return false;
    for (const GastoPendiente &g : gastos)
        if (!gastoEsPagoModoParaTodos(g))
            return false;
    const QList<GastoPendiente> lineas = lineasAplicacionGrupoParaTodosDesdeGastos(gastos);
    // A single line is closed as any expense, never as a group.
    if (lineas.size() < 2)
        return false;
    QSet<qint64> pagos;
    for (const GastoPendiente &l : lineas) {
        // A single line that treasury has not covered rules out the whole group.
        if (!tesoreriaSinCupoNetoPorPagarParaExcepcion(l))
            return false;
        if (const auto p = idPagoOperacionDeGasto(l); p && *p >= 1)
            pagos.insert(*p);
    }
    // The balance checked at the end belongs to one operation, so lines spread over two payments,
    // or without a payment, cannot form a group.
    if (pagos.size() != 1)
        return false;
    const qint64 p = *pagos.cbegin();
    if (!pagoMetaEsModoParaTodos(pagoDesdeCache(p)))
        return false;
    bool hayBorrador = false;
    // The payment needs at least one purchase draft, and none may already carry the exception. A
    // voucher without a payment id never equals `p` and is skipped.
    for (const QJsonObject &c : m_comprobantes) {
        if (!borradorDeCompraSinRecortar(c) || idPagoFilaPositivo(c) != p)
            continue;
        if (comprobanteTieneCierreExcepcionRendicion(c))
            return false;
        hayBorrador = true;
    }
    if (!hayBorrador)
        return false;
    // At least one line must still be open, or there would be nothing to close.
    if (std::all_of(lineas.cbegin(), lineas.cend(), cerradaOExenta))
        return false;
    return saldoPorRendirOperacionParaTodos(p) > kCentimo;
}

QList<qint64> ComprobantesListadoModel::idsGastoCerrarSinComprobanteElegiblesDesde(const QList<GastoPendiente> &gastos) const
{
    // A linked draft that already carries the exception blocks the whole offer, even for expenses
    // that would qualify alone.
    if (algunBorradorVinculadoAGastosTieneCierreExcepcion(gastos))
        return {};
    const auto resultadoGrupo = [&]() -> QList<qint64> {
        if (!grupoParaTodosNecesitaExcepcionRendicion(gastos))
            return {};
        QList<qint64> ids;
        // Lines already closed are dropped, and an expense with several lines is listed once.
        for (const GastoPendiente &l : lineasAplicacionGrupoParaTodosDesdeGastos(gastos))
            if (!cerradaOExenta(l) && tesoreriaSinCupoNetoPorPagarParaExcepcion(l) && !ids.contains(l.idGasto))
                ids.append(l.idGasto);
        return ids;
    };
    const bool todosParaTodos = !gastos.isEmpty() && std::all_of(gastos.cbegin(), gastos.cend(), [this](const GastoPendiente &g) {
        return gastoEsPagoModoParaTodos(g);
    });
    // A selection wholly in this mode is judged only as a group, so its expenses are never offered
    // one by one when the group fails.
    if (todosParaTodos)
        return resultadoGrupo();
    QList<qint64> ids;
    // Expenses that do not qualify are left out without blocking the others.
    for (const GastoPendiente &g : gastos)
        if (gastoElegibleCerrarRendicionExcepcion(g) && !ids.contains(g.idGasto))
            ids.append(g.idGasto);
    if (!ids.isEmpty())
        return ids;
    return resultadoGrupo();
}

QList<qint64> ComprobantesListadoModel::idsGastoCerrarSinComprobanteElegibles() const
{
    return idsGastoCerrarSinComprobanteElegiblesDesde(gastosSeleccionados());
}

bool ComprobantesListadoModel::puedeMostrarCerrarSinComprobantePara(const QList<GastoPendiente> &gastos) const
{
    return !idsGastoCerrarSinComprobanteElegiblesDesde(gastos).isEmpty();
}
