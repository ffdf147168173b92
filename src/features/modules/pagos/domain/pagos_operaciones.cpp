/*
 * Builds the cards of the paid listing grouped by payment operation, along with their header state
 * and text lines. The main path walks the controller's grouped payments, rejects on the payment
 * first, then merges and filters its lines, then applies the search, and finally sorts the blocks.
 * Payment tests come before line work, and the search sees just the lines that survived the
 * filters. The functions keep no state between calls and return copies, so results do not point
 * into the controller's lists.
 */
#include "features/modules/pagos/domain/pagos_operaciones.h"

#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/domain/pagos_tabla_celdas.h"

#include "core/formatting/app_format.h"

#include <QHash>

#include <algorithm>

namespace {

QString estadoDe(const Pago &pago)
{
    return pago.estado.trimmed().toLower();
}

// Expects `busqueda.q` already lower-cased, since just the payment's side is folded here. The
// payment's own texts and amount are tried before the lines.
bool pagoCoincideBusqueda(const PagoConGastosGrupo &bloque, const QList<GastoPendiente> &lineas,
                          const PagosBusqueda &busqueda)
{
    const Pago &p = bloque.pago;
    const QString id = QString::number(p.idPago);
    // The fields form one text parted by blanks, so "pago 12" and "12" both find payment 12, and a
    // partial "1" finds it too.
    const QString texto = QStringList{p.descripcionCorta().toLower(), p.referencia.value_or(QString()).toLower(),
                                      p.metodo.toLower(), QLatin1String("pago ") + id, id}
                              .join(QLatin1Char(' '));
    if (texto.contains(busqueda.q))
        return true;
    if (montoCoincideBusqueda(busqueda.q, p.monto))
        return true;
    return std::any_of(lineas.begin(), lineas.end(),
                       [&](const GastoPendiente &g) { return gastoCoincideBusqueda(g, busqueda); });
}

} // namespace

// Works on pointers into `lineas`, and the two omitted filters are left to the caller, which
// applies them to the payment and the merged lines.
QList<GastoPendiente> filtrarGastosLineaKpiYListado(const QList<GastoPendiente> &lineas, const PagosFiltros &filtros)
{
    PagosKpiOmitir omitir;
    omitir.omitListado = true;
    omitir.omitOperacionTesoreria = true;
    PagosSlice slice;
    slice.reserve(lineas.size());
    for (const GastoPendiente &g : lineas)
        slice.append(&g);
    QList<GastoPendiente> out;
    // `kept` still points into the caller's list, so the rows are copied out before returning.
    const PagosSlice kept = pagosKpiParcial(slice, filtros, omitir);
    out.reserve(kept.size());
    for (const GastoPendiente *g : kept)
        out.append(*g);
    return out;
}

// The listing state is tested after the merge and the payment are applied, because the tests read
// the resulting row and not the stored line. States other than partial and paid keep every line.
QList<GastoPendiente> gastosVisiblesEnBloquePago(const PagosCtrlLookup &ctrl, const PagoConGastosGrupo &bloque,
                                                 PagosListadoVista vista)
{
    QList<GastoPendiente> out;
    out.reserve(bloque.gastos.size());
    for (const GastoPendiente &linea : bloque.gastos) {
        // Without a controller expense the line is merged with itself, so both cases go through
        // the same steps.
        const GastoPendiente *base = ctrl.gastoPorId(linea.idGasto);
        GastoPendiente g = mergeLineaGastoEnOperacion(base ? *base : linea, linea).conOperacionDePago(bloque.pago);
        if (vista == PagosListadoVista::parcial && !g.estadoPagoTesoreriaParcial())
            continue;
        if (vista == PagosListadoVista::pagados && !lineaAplicacionEnListadoPagados(g))
            continue;
        out.append(std::move(g));
    }
    return out;
}

// The date decides just between blocks with equal ids: payment 7 precedes payment 9 whatever their
// dates. Two undated blocks compare as equal, which keeps the ordering valid for sorting.
bool bloquePagoAntes(const PagoConGastosGrupo &a, const PagoConGastosGrupo &b)
{
    if (a.pago.idPago != b.pago.idPago)
        return a.pago.idPago < b.pago.idPago;
    const std::optional<QDate> &fa = a.pago.fechaPago;
    const std::optional<QDate> &fb = b.pago.fechaPago;
    if (fa.has_value() != fb.has_value())
        return fa.has_value();
    return fa && *fa < *fb;
}

QList<PagoConGastosGrupo> bloquesPagosPorOperacionFiltrados(const PagosCtrlLookup &ctrl, const PagosFiltros &filtros,
                                                            const PagosBusqueda &busqueda)
{
    QList<PagoConGastosGrupo> out;
    for (const PagoConGastosGrupo &grupo : ctrl.listas().pagosAgrupados) {
        // An id search skips the payment and KPI filters, but the listing state still trims the
        // lines, so a block may be added with none.
        if (busqueda.idPago) {
            if (grupo.pago.idPago == *busqueda.idPago)
                out.append({grupo.pago, gastosVisiblesEnBloquePago(ctrl, grupo, filtros.listado)});
            continue;
        }
        const QString estado = estadoDe(grupo.pago);
        // This state check applies to the paid listing alone; under other listing states the
        // payment's status is not tested here.
        if (filtros.listado == PagosListadoVista::pagados && estado != QLatin1String("confirmado")
            && estado != QLatin1String("borrador"))
            continue;
        if (!pagoPasaFiltroOperacionTesoreria(grupo.pago, filtros.operacionTesoreria))
            continue;
        QList<GastoPendiente> lineas =
            filtrarGastosLineaKpiYListado(gastosVisiblesEnBloquePago(ctrl, grupo, filtros.listado), filtros);
        if (lineas.isEmpty())
            continue;
        // A match on the payment or on one line keeps all of the block's filtered lines, not just
        // the matching ones.
        if (!busqueda.q.isEmpty() && !pagoCoincideBusqueda(grupo, lineas, busqueda))
            continue;
        out.append({grupo.pago, std::move(lineas)});
    }
    // Stable, so blocks with equal id and date keep the controller's order.
    std::stable_sort(out.begin(), out.end(), bloquePagoAntes);
    return out;
}

QList<GastoPendiente> gastosDeBloqueEnSeleccion(const PagoConGastosGrupo &bloque, const QSet<qint64> &ids)
{
    if (ids.isEmpty())
        return bloque.gastos;
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : bloque.gastos)
        if (ids.contains(g.idGasto))
            out.append(g);
    return out;
}

// Limits belong to the wider layout: 799 gives 1 column, 800 gives 2 and 1100 gives 3.
int columnasGridOperaciones(int ancho)
{
    if (ancho < 800)
        return 1;
    return ancho < 1100 ? 2 : 3;
}

// Never returns the partial state; with two of three lines marked this is unchecked while
// `triestado()` is true.
Qt::CheckState PagosCabeceraOperacion::estadoCasilla() const
{
    if (seleccionMultiple)
        return todasMarcadas ? Qt::Checked : Qt::Unchecked;
    return algunaMarcada ? Qt::Checked : Qt::Unchecked;
}

// Either callback may be empty: without `permite` nothing is selectable, and without `marcada`
// nothing counts as marked.
PagosCabeceraOperacion cabeceraOperacion(const PagoConGastosGrupo &bloque,
                                         const std::function<bool(const GastoPendiente &, const Pago *)> &permite,
                                         const std::function<bool(const GastoPendiente &)> &marcada)
{
    PagosCabeceraOperacion c;
    for (const GastoPendiente &g : bloque.gastos)
        if (permite && permite(g, &bloque.pago))
            c.seleccionables.append(g);
    const auto esMarcada = [&](const GastoPendiente &g) { return marcada && marcada(g); };
    // Counts all lines, not just selectable ones, so a block of three with one selectable line
    // still behaves as a multiple selection.
    c.multiple = bloque.cantidadGastos() > 1;
    c.seleccionMultiple = c.multiple && !c.seleccionables.isEmpty();
    // The leading guard matters because `all_of` is true on an empty list.
    c.todasMarcadas = c.seleccionMultiple && std::all_of(c.seleccionables.begin(), c.seleccionables.end(), esMarcada);
    c.algunaMarcada = std::any_of(c.seleccionables.begin(), c.seleccionables.end(), esMarcada)
                      && (c.seleccionMultiple || c.seleccionables.size() == 1);
    c.casillaVisible = c.seleccionMultiple || (bloque.cantidadGastos() == 1 && c.seleccionables.size() == 1);
    // Left unset for payments that are not drafts.
    if (estadoDe(bloque.pago) == QLatin1String("borrador") && !bloque.gastos.isEmpty())
        c.representante = gastoRepresentanteOperacionTesoreriaGrupo(bloque.gastos);
    return c;
}

// A label of "—" counts as no account. With neither method nor account the result is empty.
QString lineaMetodoPago(const Pago &pago)
{
    const QString m = pago.metodo.trimmed();
    const QString a = pago.cuentaLabel().trimmed();
    const bool cuenta = !a.isEmpty() && a != QStringLiteral("—");
    if (!m.isEmpty() && cuenta)
        return m + QStringLiteral(" · ") + a;
    if (m.isEmpty() && cuenta)
        return a;
    return m;
}

QString lineaMontosOperacion(const GastoPendiente &g)
{
    const QString pag = QStringLiteral("Pag. ") + formatAppCurrency(g.montoAplicadoTesoreria(), g.moneda);
    const QString porPagar = QStringLiteral(" · Por pagar ") + formatAppCurrency(g.saldoPorPagarNeto(), g.moneda);
    // An absent amount and a zero one both drop the "Op." part.
    if (g.montoAplicadoEnPago && *g.montoAplicadoEnPago > Decimal())
        return pag + QStringLiteral(" · Op. ") + formatAppCurrency(*g.montoAplicadoEnPago, g.moneda) + porPagar;
    return pag + porPagar;
}
