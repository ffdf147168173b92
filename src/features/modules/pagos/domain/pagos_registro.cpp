/*
 * Decides what registering a payment means for a selection of expenses, and prepares the lines,
 * account and notices needed to open it. The decisions rest on which expenses carry a draft
 * amount, which payments already hold them and whether a balance is left above `kPagosCentavo`.
 * They read the controller's lists and return plain results, changing nothing themselves. Opening
 * an existing payment goes through `prepararAperturaPago`, while a new one takes its lines from
 * `lineasNuevoPago`; both merge them with the controller's expenses. The remaining functions sum
 * up gaps between committed and applied amounts and word the menu entries.
 */
#include "features/modules/pagos/domain/pagos_registro.h"

#include "core/formatting/app_format.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QHash>

#include <algorithm>

const QString kAvisoSinSaldoNuevoPago = QStringLiteral("No queda saldo pendiente para crear otro pago.");
const QString kAvisoExcepcionSinCierre =
    QStringLiteral("No se pudo registrar la excepción. El gasto debe tener al menos un abono (borrador o confirmado) y "
                   "el comprometido debe diferir de lo aplicado.");

namespace {

// The status is trimmed and lower-cased before comparing, so " Borrador" counts as a draft.
bool pagoEsBorrador(const Pago &pago)
{
    return pago.estado.trimmed().toLower() == QLatin1String("borrador");
}

// The distinct active drafts of the expenses that carry a draft amount.
QList<qint64> borradoresActivosDe(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gastos) {
        if (!gastoTieneMontoEnBorrador(g))
            continue;
        // An expense can carry a draft amount and yield no usable id; it then adds nothing to the
        // list. Ids stay in order of first appearance.
        const std::optional<qint64> d = idPagoBorradorActivo(ctrl, g);
        if (d && *d > 0 && !out.contains(*d))
            out.append(*d);
    }
    return out;
}

// The empty check is needed because `all_of` is true on an empty list, which would send an empty
// selection down the detraction path.
bool todasDetraccionSpotEmpresa(const QList<GastoPendiente> &gastos)
{
    return !gastos.isEmpty() && std::all_of(gastos.cbegin(), gastos.cend(), [](const GastoPendiente &g) {
        return g.esDetraccionSpotEmpresa();
    });
}

// One expense with a balance is enough; balances up to `kPagosCentavo` count as settled.
bool seleccionConSaldo(const QList<GastoPendiente> &gastos)
{
    return std::any_of(gastos.cbegin(), gastos.cend(),
                       [](const GastoPendiente &g) { return g.saldoPorPagarNeto() > kPagosCentavo; });
}

} // namespace

// Every expense must carry a draft amount, and together they must lead to exactly one draft. Two
// expenses on draft 12 give 12; one on 12 and one on 15 give nothing, and so does adding an
// expense without a draft amount.
std::optional<qint64> idPagoBorradorUnicoDeSeleccion(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos)
{
    if (gastos.isEmpty() || !std::all_of(gastos.cbegin(), gastos.cend(), gastoTieneMontoEnBorrador))
        return std::nullopt;
    const QList<qint64> ids = borradoresActivosDe(ctrl, gastos);
    if (ids.size() != 1)
        return std::nullopt;
    return ids.first();
}

bool seleccionEsUnicoBorrador(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos)
{
    return idPagoBorradorUnicoDeSeleccion(ctrl, gastos).has_value();
}

// Expenses without a draft amount are ignored here, so drafts 12 and 15 plus a free expense still
// count as several.
bool seleccionVariosBorradoresActivos(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &gastos)
{
    return borradoresActivosDe(ctrl, gastos).size() >= 2;
}

// True when some but not all carry a draft amount: 1 of 3 is a mix, while 0 of 3 and 3 of 3 are
// not.
bool seleccionMezclaBorradorConGastosLibres(const QList<GastoPendiente> &gastos)
{
    const auto n = std::count_if(gastos.cbegin(), gastos.cend(), gastoTieneMontoEnBorrador);
    return !gastos.isEmpty() && n > 0 && n < gastos.size();
}

// The company detraction test must come first: such expenses use the selected account even when a
// detractions account exists. The second test would otherwise be free to pick that account. The
// result is empty when no account is selected and the detractions one does not apply.
std::optional<CuentaBancaria> cuentaParaRegistrarPago(const PagosCuentas &cuentas, const QList<GastoPendiente> &gastos)
{
    if (todasDetraccionSpotEmpresa(gastos))
        return cuentas.seleccionada;
    if (GastoPendiente::todosPermitenCuentaDetracciones(gastos) && cuentas.detracciones)
        return cuentas.detracciones;
    return cuentas.seleccionada;
}

// A missing account wins over everything else, and is the one case whose last value is false. The
// count shows from two up: 1 gives "Registrar pago", 3 gives "Registrar pago (3)".
PagosBotonRegistrar botonRegistrarPago(bool hayCuenta, bool unicoBorrador, qsizetype seleccionados)
{
    if (!hayCuenta)
        return {QStringLiteral("Elige cuenta"), std::nullopt, false};
    if (unicoBorrador)
        return {QStringLiteral("Registrar pagos"), QStringLiteral("Registrar"), true};
    const QString base = QStringLiteral("Registrar pago");
    return {seleccionados > 1 ? base + QStringLiteral(" (") + QString::number(seleccionados) + QLatin1Char(')') : base,
            std::nullopt, true};
}

QSet<qint64> idsDeGastos(const QList<GastoPendiente> &gastos)
{
    QSet<qint64> out;
    for (const GastoPendiente &g : gastos)
        out.insert(g.idGasto);
    return out;
}

// Each payment keeps just the lines whose expense is in `ids`, and payments left with none are
// dropped. Empty `ids` therefore gives an empty list, unlike `gastosDeBloqueEnSeleccion`, where it
// means every line.
QList<PagoConGastosGrupo> pagosRelacionadosAcotadosASeleccion(const PagosCtrlLookup &ctrl, const QSet<qint64> &ids)
{
    QList<PagoConGastosGrupo> out;
    // Maps a payment id to its position in `out`. Positions hold while `out` grows, but the sort
    // below breaks them, so it must stay after the loop.
    QHash<qint64, qsizetype> lugar;
    for (const PagoConGastosGrupo &grupo : ctrl.listas().pagosAgrupados) {
        QList<GastoPendiente> tomados;
        for (const GastoPendiente &g : grupo.gastos)
            if (ids.contains(g.idGasto))
                tomados.append(g);
        if (tomados.isEmpty())
            continue;
        const auto it = lugar.constFind(grupo.pago.idPago);
        if (it == lugar.cend()) {
            // The payment found through the controller's lists is preferred over the copy inside
            // the group.
            const Pago *propio = pagoDesdeListasPagos(ctrl, grupo.pago.idPago);
            lugar.insert(grupo.pago.idPago, out.size());
            out.append(PagoConGastosGrupo{propio ? *propio : grupo.pago, tomados});
            continue;
        }
        PagoConGastosGrupo &unido = out[*it];
        // When groups share a payment id their lines are joined, and an expense already present
        // keeps its earlier line.
        const QSet<qint64> tiene = idsDeGastos(unido.gastos);
        for (const GastoPendiente &g : tomados)
            if (!tiene.contains(g.idGasto))
                unido.gastos.append(g);
    }
    // One group per payment id, so the id breaks every tie; undated payments go last.
    std::sort(out.begin(), out.end(), [](const PagoConGastosGrupo &a, const PagoConGastosGrupo &b) {
        // Newest date first, the reverse of `bloquePagoAntes`: payment 8 of 3 March comes before
        // payment 9 of 1 March.
        const std::optional<QDate> &fa = a.pago.fechaPago;
        const std::optional<QDate> &fb = b.pago.fechaPago;
        if (fa.has_value() != fb.has_value())
            return fa.has_value();
        if (fa && *fa != *fb)
            return *fa > *fb;
        return a.pago.idPago > b.pago.idPago;
    });
    return out;
}

// Tests run from the most specific listing state to the general case, and the first that fits
// decides. The menu is the fallback when no single action is clear.
PagosDecisionRegistro decidirRegistroPago(const PagosCtrlLookup &ctrl, PagosListadoVista vista,
                                          const QList<GastoPendiente> &seleccion)
{
    using Accion = PagosDecisionRegistro::Accion;
    PagosDecisionRegistro d;
    // Returns before the related payments and the balance are worked out, so those fields keep
    // their defaults for this action.
    if (vista == PagosListadoVista::pagados) {
        d.accion = Accion::pagoDirectoDesdePagados;
        return d;
    }
    const QSet<qint64> ids = idsDeGastos(seleccion);
    d.relacionados = pagosRelacionadosAcotadosASeleccion(ctrl, ids);
    d.conSaldo = seleccionConSaldo(seleccion);
    // The partial listing gets the menu even without related payments, and it is the one path that
    // sets `permitirExcepcion`.
    if (vista == PagosListadoVista::parcial) {
        d.accion = Accion::menu;
        d.permitirExcepcion = true;
        return d;
    }
    if (d.relacionados.isEmpty()) {
        d.accion = Accion::registrarPago;
        return d;
    }
    const auto borradores = std::count_if(d.relacionados.cbegin(), d.relacionados.cend(),
                                          [](const PagoConGastosGrupo &g) { return pagoEsBorrador(g.pago); });
    // With confirmed payments alone and a balance left, the sole course is another payment.
    if (borradores == 0 && d.conSaldo) {
        d.accion = Accion::nuevoPago;
        return d;
    }
    // Nothing left to pay and a single draft means the draft itself is wanted. The count of one
    // guarantees that the loop fills `borrador` before it is dereferenced.
    if (!d.conSaldo && borradores == 1) {
        for (const PagoConGastosGrupo &g : d.relacionados)
            if (pagoEsBorrador(g.pago))
                d.borrador = g;
        d.gastosBorrador = gastosDeBloqueEnSeleccion(*d.borrador, ids);
        d.accion = Accion::abrirBorrador;
        return d;
    }
    // What remains is ambiguous: a draft alongside a pending balance, several drafts, or neither a
    // draft nor a balance.
    d.accion = Accion::menu;
    return d;
}

// The order of the checks fixes which notice appears. An empty selection returns the default
// result.
PagosRegistroSeleccion decidirRegistrarSeleccion(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &seleccion)
{
    using Paso = PagosRegistroSeleccion::Paso;
    if (seleccion.isEmpty())
        return {};
    if (const std::optional<qint64> d = idPagoBorradorUnicoDeSeleccion(ctrl, seleccion))
        return {Paso::buscarBorrador, d, {}};
    // Comes before the mix check, so drafts 12 and 15 plus a free expense report several drafts
    // rather than a mix.
    if (seleccionVariosBorradoresActivos(ctrl, seleccion))
        return {Paso::aviso, std::nullopt,
                QStringLiteral("Los gastos seleccionados pertenecen a varios pagos en borrador. Confírmalos uno por "
                               "uno desde «Pagados › Por operación».")};
    if (seleccionMezclaBorradorConGastosLibres(seleccion))
        return {Paso::aviso, std::nullopt,
                QStringLiteral("Hay gastos con borrador y otros sin borrador en la misma selección. Deselecciona los "
                               "que ya tienen borrador o abre ese borrador desde «Pagados › Por operación».")};
    // Reached when no expense carries a draft amount, or when all do but no active draft was found
    // for them.
    return {Paso::nuevo, std::nullopt, {}};
}

// An empty result means the draft can be opened. A payment that could not be loaded and one that
// has left the draft state get different notices.
std::optional<QString> avisoBorradorNoDisponible(const std::optional<Pago> &pago)
{
    if (!pago)
        return QStringLiteral(
            "No se pudo cargar el borrador. Recarga la lista o ábrelo desde «Pagados › Por operación».");
    if (!pagoEsBorrador(*pago))
        return QStringLiteral("Este pago ya no está en borrador; recarga la lista.");
    return std::nullopt;
}

// A shared draft is preferred even if the expenses also appear in other payments. Otherwise the
// selection must touch exactly one group, which is returned whole, including lines that were not
// selected.
PagosAperturaDirecta pagoDirectoDesdePagados(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &seleccion)
{
    if (seleccion.isEmpty())
        return {};
    const QList<PagoConGastosGrupo> &grupos = ctrl.listas().pagosAgrupados;
    // If no group holds the draft's id, control falls through to the count below.
    if (const std::optional<qint64> d = idPagoBorradorUnicoDeSeleccion(ctrl, seleccion))
        for (const PagoConGastosGrupo &g : grupos)
            if (g.pago.idPago == *d)
                return {g, std::nullopt};
    const QSet<qint64> ids = idsDeGastos(seleccion);
    // Points into the controller's list and is copied into the result on return.
    const PagoConGastosGrupo *unico = nullptr;
    qsizetype cuantos = 0;
    for (const PagoConGastosGrupo &g : grupos) {
        if (std::none_of(g.gastos.cbegin(), g.gastos.cend(),
                         [&](const GastoPendiente &x) { return ids.contains(x.idGasto); }))
            continue;
        ++cuantos;
        unico = &g;
    }
    if (cuantos == 1)
        return {*unico, std::nullopt};
    if (cuantos > 1)
        return {std::nullopt, QStringLiteral("La selección abarca varios pagos distintos. Marca una operación completa.")};
    return {std::nullopt, QStringLiteral("No hay un pago editable para la selección.")};
}

// Keeps order and length: a line without a controller expense passes through unchanged instead of
// being dropped.
QList<GastoPendiente> lineasEnriquecidasParaSheet(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &lineas)
{
    QList<GastoPendiente> out;
    out.reserve(lineas.size());
    for (const GastoPendiente &l : lineas) {
        const GastoPendiente *base = ctrl.gastoPorId(l.idGasto);
        out.append(base ? mergeLineaGastoEnOperacion(*base, l) : l);
    }
    return out;
}

QList<GastoPendiente> gastosActivosEnBorrador(const QList<GastoPendiente> &gastos)
{
    QList<GastoPendiente> out;
    std::copy_if(gastos.cbegin(), gastos.cend(), std::back_inserter(out), gastoTieneMontoEnBorrador);
    return out;
}

// The balance is tested on the selection's own copy, before merging. The result is empty when
// every balance is within `kPagosCentavo`.
QList<GastoPendiente> lineasNuevoPago(const PagosCtrlLookup &ctrl, const QList<GastoPendiente> &seleccion)
{
    QList<GastoPendiente> conSaldoPendiente;
    for (const GastoPendiente &g : seleccion)
        if (g.saldoPorPagarNeto() > kPagosCentavo)
            conSaldoPendiente.append(g);
    return lineasEnriquecidasParaSheet(ctrl, conSaldoPendiente);
}

// There are several ways to end: a notice alone when the book account is missing, nothing at all
// when there are no lines, lines plus a notice when no account is found, or lines plus an account.
// Callers need to look at the account or notice as well as the lines.
PagosAperturaPago prepararAperturaPago(const PagosCtrlLookup &ctrl, const PagosCuentas &cuentas,
                                       const PagoConGastosGrupo &grupo, const QList<GastoPendiente> &gastos,
                                       bool soloLectura)
{
    PagosAperturaPago out;
    // Checked first because the id is dereferenced further down. It also stops detraction
    // payments, although their branch does not use the id.
    if (!grupo.pago.idInstrumentoLibro) {
        out.aviso = soloLectura ? QStringLiteral("No se pudo abrir el pago: falta la cuenta de libro.")
                                : QStringLiteral("No se pudo abrir el borrador: falta la cuenta de libro del pago.");
        return out;
    }
    QList<GastoPendiente> lineas;
    // Lines passed in `gastos` win in both branches. Without them, an editable draft takes just
    // the lines with a draft amount, while a read-only or non-draft payment takes the whole group.
    if (pagoEsBorrador(grupo.pago) && !soloLectura)
        lineas = gastos.isEmpty() ? gastosActivosEnBorrador(grupo.gastos) : gastos;
    else
        lineas = gastos.isEmpty() ? grupo.gastos : gastos;
    if (lineas.isEmpty())
        return out;
    out.lineas = lineasEnriquecidasParaSheet(ctrl, lineas);

    // Tested on the merged lines, which are the ones handed back, not on the raw input.
    const bool spot = todasDetraccionSpotEmpresa(out.lineas);
    // Detractions use the selected account, else the first on the list; others resolve the account
    // from the payment's book id.
    if (spot)
        out.cuenta = cuentas.seleccionada ? cuentas.seleccionada
                                          : (cuentas.cuentas.isEmpty() ? std::nullopt
                                                                       : std::optional(cuentas.cuentas.first()));
    else
        out.cuenta = FinanzasCuentaFilters::resolverCuentaPorLibro(cuentas.detracciones, cuentas.cuentas,
                                                                   *grupo.pago.idInstrumentoLibro);
    if (!out.cuenta)
        out.aviso = spot ? QStringLiteral("Configura una cuenta operativa en Mi Empresa para pagar la detracción.")
                         : QStringLiteral("No se encontró la cuenta asociada a este ")
                               + (soloLectura ? QStringLiteral("pago") : QStringLiteral("borrador"))
                               + QStringLiteral(". Revisa Mi Empresa.");
    return out;
}

// Every state other than paid and partial maps to `alta`, and so would a newly added one, without
// a warning from the switch.
RegistrarPagoSheetContexto contextoSheetDeVista(PagosListadoVista vista)
{
    switch (vista) {
    case PagosListadoVista::pagados:
        return RegistrarPagoSheetContexto::pagados;
    case PagosListadoVista::parcial:
        return RegistrarPagoSheetContexto::parcial;
    default:
        return RegistrarPagoSheetContexto::alta;
    }
}

// The absolute gap catches both directions: for a total of 100, applied amounts of 60 and 120 are
// kept and 100 is dropped.
QList<GastoPendiente> gastosConDesfaseParaExcepcion(const QList<GastoPendiente> &gastos)
{
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : gastos)
        if ((g.montoAplicadoTesoreria() - g.montoTotal).abs() > kPagosCentavo)
            out.append(g);
    return out;
}

// Skips the same expenses that `gastosConDesfaseParaExcepcion` leaves out, so both agree on what
// counts as a gap. Returns nothing instead of an empty summary.
std::optional<ExcepcionTesoreriaResumen> resumenExcepcionDesdeGastos(const QList<GastoPendiente> &gastos)
{
    ExcepcionTesoreriaResumen r;
    for (const GastoPendiente &g : gastos) {
        const Decimal aplicado = g.montoAplicadoTesoreria();
        const Decimal total = g.montoTotal;
        if ((aplicado - total).abs() <= kPagosCentavo)
            continue;
        ExcepcionTesoreriaLinea l;
        // Gaps within tolerance were skipped above, so whatever is not over is under: for a total
        // of 100, 120 gives `abonoMayor` and 60 gives `abonoMenor`.
        l.tipo = aplicado > total + kPagosCentavo ? ExcepcionTesoreriaTipoDesfase::abonoMayor
                                                  : ExcepcionTesoreriaTipoDesfase::abonoMenor;
        l.montoComprometido = total;
        l.montoAbonado = aplicado;
        const QString descripcion = g.descripcion.value_or(QString()).trimmed();
        // A blank description falls back to the id, as in "Gasto 45".
        l.descripcion = descripcion.isEmpty() ? QStringLiteral("Gasto ") + QString::number(g.idGasto) : descripcion;
        l.moneda = g.moneda;
        r.lineas.append(l);
    }
    if (r.lineas.isEmpty())
        return std::nullopt;
    return r;
}

// Zero takes the plural form too.
QString mensajeCierreExcepcion(qsizetype cerrados)
{
    if (cerrados == 1)
        return QStringLiteral("Cierre por excepción registrado");
    return QStringLiteral("Cierre por excepción registrado en ") + QString::number(cerrados) + QStringLiteral(" gastos");
}

QString textoErrorSinException(const QString &texto)
{
    QString out = texto;
    const qsizetype at = out.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: " with its blank. Just the first occurrence goes, wherever
    // it stands: "Exception: sin saldo" becomes "sin saldo".
    if (at >= 0)
        out.remove(at, 11);
    return out;
}

// The economic specific comes first, with the reference added if there is one; then the reference
// alone. The method appears when both are blank, and "Pago" when it is blank too.
QString etiquetaOperacionPagoMenu(const Pago &pago)
{
    const QString ref = pago.referencia.value_or(QString()).trimmed();
    const QString esp = pago.economicoEspecifica.value_or(QString()).trimmed();
    if (!esp.isEmpty())
        return ref.isEmpty() ? esp : esp + QStringLiteral(" · Ref: ") + ref;
    if (!ref.isEmpty())
        return QStringLiteral("Ref: ") + ref;
    const QString metodo = pago.metodo.trimmed();
    return metodo.isEmpty() ? QStringLiteral("Pago") : metodo;
}

// Sums the lines the group holds, so for a group cut down to a selection it shows the selected
// part and not the payment's full amount. A line without an applied amount adds zero: 40, none and
// 25.50 give 65.50.
QString subtituloMontoAplicadoSeleccionEnBloque(const PagoConGastosGrupo &grupo)
{
    Decimal suma;
    for (const GastoPendiente &g : grupo.gastos)
        suma += g.montoAplicadoEnPago.value_or(Decimal());
    return formatAppCurrency(suma, grupo.pago.moneda);
}

// An undated payment shows "—" in place of the date, so the amount keeps its position.
QString subtituloFechaMontoOperacionPagoMenu(const PagoConGastosGrupo &grupo)
{
    const QString fecha = grupo.pago.fechaPago ? grupo.pago.fechaPago->toString(QStringLiteral("dd/MM/yyyy"))
                                               : QStringLiteral("—");
    return fecha + QStringLiteral(" · ") + subtituloMontoAplicadoSeleccionEnBloque(grupo);
}
