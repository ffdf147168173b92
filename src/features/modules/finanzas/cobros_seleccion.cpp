/*
 * Decides which services and draft collections can be ticked together, keeps the ticked ids, and
 * derives the action button from them. Table clicks arrive as rows: the current view and the row's
 * content pick the service or the draft path, the rules in cobros_reglas accept or reject the
 * addition, and only then is an id stored. Ids are turned back into records through the
 * CobrosListado passed to each call, so results depend on what that listing can find. aplicarA
 * copies the ids into the state from which a listing is built. Amounts are summed per currency and
 * never mixed.
 */
#include "features/modules/finanzas/cobros_seleccion.h"

#include "core/formatting/app_format.h"
#include "features/modules/cobros/models/cobros_listado_montos.h"
#include "features/modules/finanzas/cobros_controller.h"

#include <algorithm>

namespace {

// Amounts at or below two cents count as nothing (rounding left-overs).
const Decimal kSeleccionTolerancia = Decimal::fromUnits(200);

// The comparison is strict: a total of 0.02 still counts as not closed, 0.03 as closed. Services
// without a closed total are handled as advances throughout these rules.
bool seleccionConTotalCerrado(const ServicioPendiente &s)
{
    return s.montoTotal > kSeleccionTolerancia;
}

// Who bears the detraction is still to be decided: the service asks for it,
// or SUNAT's SPOT applies to it (S/ 400 for road freight), and neither a
// resolution nor a payer is recorded.
bool detraccionPorDecidir(const ServicioPendiente &s)
{
    if (s.debeElegirDetraccion())
        return true;
    // A resolution id below 1 counts as no resolution, the same as a missing one.
    const bool sinResolucion = !s.idResolucionDetraccion || *s.idResolucionDetraccion < 1;
    return s.operacionSujetaDetraccionSpot() && sinResolucion && !s.modoDetraccionAsignado();
}

// Missing text becomes an empty string, so callers can compare without testing the optional first.
QString seleccionMinusculas(const std::optional<QString> &t)
{
    return t.value_or(QString()).trimmed().toLower();
}

} // namespace

namespace cobros_reglas {

// Currencies must pass through here before being compared: " usd " gives "USD", and a blank
// currency counts as "PEN", so blank and "pen" match.
QString monedaNorm(const QString &moneda)
{
    const QString m = moneda.trimmed().toUpper();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

bool cobroEsBorrador(const Cobro &cobro)
{
    return cobro.estado.trimmed().toLower() == QLatin1String("borrador");
}

bool cobroEsConfirmado(const Cobro &cobro)
{
    return cobro.estado.trimmed().toLower() == QLatin1String("confirmado");
}

// Returns the text explaining why the service can't join the selection, or nullopt when it can.
// The checks run in order, so a service failing several of them reports only the first, currency
// before total before detraction.
std::optional<QString> motivoBloqueoMultiServicio(const ServicioPendiente &nuevo,
                                                  const QList<ServicioPendiente> &seleccionados)
{
    // The first service is accepted unconditionally, so an advance without a closed total or with
    // an undecided detraction can still be selected alone.
    if (seleccionados.isEmpty())
        return std::nullopt;
    const QString primera = monedaNorm(seleccionados.first().moneda);
    if (monedaNorm(nuevo.moneda) != primera)
        return QStringLiteral("Selecciona servicios de la misma moneda (%1).").arg(primera);
    if (!seleccionConTotalCerrado(nuevo))
        return QStringLiteral("Los adelantos sin total cerrado se registran de a uno.");
    if (detraccionPorDecidir(nuevo))
        return QStringLiteral("Resuelve la detracción de este servicio antes de liquidarlo junto a otros.");
    // The services already selected are tested too, because the first one got in without any
    // check; if it is an advance, it blocks every further addition.
    for (const ServicioPendiente &s : seleccionados) {
        if (!seleccionConTotalCerrado(s))
            return QStringLiteral("El servicio ya seleccionado es un adelanto sin total cerrado; regístralo solo.");
        if (detraccionPorDecidir(s))
            return QStringLiteral("El servicio ya seleccionado tiene detracción pendiente; resuélvela de a uno.");
    }
    return std::nullopt;
}

// Drafts only need a shared currency; unlike services, their totals and detraction are not
// examined. Returns nullopt when the draft may be added.
std::optional<QString> motivoBloqueoMultiBorrador(const Cobro &nuevo, const QList<Cobro> &seleccionados)
{
    if (seleccionados.isEmpty())
        return std::nullopt;
    const QString primera = monedaNorm(seleccionados.first().moneda);
    if (monedaNorm(nuevo.moneda) != primera)
        return QStringLiteral("Selecciona borradores de la misma moneda (%1).").arg(primera);
    return std::nullopt;
}

// Adds into the entry of the same currency or appends a new one, so entries keep the order in
// which currencies first appear. Entries already in the list must hold normalised codes, since
// only the incoming one is normalised here.
void sumarEnMoneda(QList<SumaPorMoneda> &sumas, const QString &moneda, Decimal monto)
{
    const QString m = monedaNorm(moneda);
    for (SumaPorMoneda &s : sumas)
        if (s.moneda == m) {
            s.monto += monto;
            return;
        }
    sumas.append({m, monto});
}

QString fmtSumasPorMoneda(const QList<SumaPorMoneda> &sumas)
{
    QStringList partes;
    // Currencies whose sum is zero or negative are left out; if none remains, the dash is
    // returned.
    for (const SumaPorMoneda &s : sumas)
        if (s.monto > Decimal())
            partes << formatAppCurrency(s.monto, s.moneda);
    return partes.isEmpty() ? QStringLiteral("—") : partes.join(QStringLiteral(" · "));
}

// Services without a closed total add nothing to the sum: one with 300 pending plus an advance
// shows only the 300. "Adelanto" appears when there are services but none has a closed total, the
// dash when there are no services.
QString fmtSumaPendienteServicios(const QList<ServicioPendiente> &servicios)
{
    QList<SumaPorMoneda> sumas;
    for (const ServicioPendiente &s : servicios)
        if (seleccionConTotalCerrado(s))
            sumarEnMoneda(sumas, s.moneda, s.pendiente);
    if (sumas.isEmpty())
        return servicios.isEmpty() ? QStringLiteral("—") : QStringLiteral("Adelanto");
    QStringList partes;
    for (const SumaPorMoneda &s : std::as_const(sumas))
        partes << formatAppCurrency(s.monto, s.moneda);
    return partes.join(QStringLiteral(" · "));
}

QString fmtSumaMontosCobros(const QList<Cobro> &cobros)
{
    if (cobros.isEmpty())
        return QStringLiteral("—");
    QList<SumaPorMoneda> sumas;
    for (const Cobro &c : cobros)
        sumarEnMoneda(sumas, c.moneda, c.monto);
    QStringList partes;
    for (const SumaPorMoneda &s : std::as_const(sumas))
        partes << formatAppCurrency(s.monto, s.moneda);
    return partes.join(QStringLiteral(" · "));
}

// Prefers the controller's own record; only when the collection has no service, or the controller
// doesn't find it, is a record assembled from the service data carried by the collection.
ServicioPendiente servicioDesdeCobro(const CobrosController &controller, const Cobro &cobro)
{
    if (cobro.idServicio)
        if (std::optional<ServicioPendiente> s = controller.servicioPendientePorId(*cobro.idServicio))
            return *s;
    ServicioPendiente s;
    // An id of 0 marks a record whose collection has no service.
    s.idServicio = cobro.idServicio.value_or(0);
    s.idCliente = cobro.idTercero;
    s.numeroGuiaRemision = cobro.servicioGuia;
    s.origen = cobro.servicioOrigen;
    s.destino = cobro.servicioDestino;
    // Without service figures the collection's own amount stands in for both total and collected.
    // For a collection of 500 that gives 500 - 500 = 0 pending, which the tolerance test below
    // turns back into 500. With total 1000 and collected 400, pending is 600.
    s.montoTotal = cobro.servicioMontoTotal.value_or(cobro.monto);
    s.cobrado = cobro.servicioMontoCobradoAcumulado.value_or(cobro.monto);
    const Decimal pendiente = cobro.servicioMontoPendiente.value_or(s.montoTotal - s.cobrado);
    // A remainder of 0.02 or less, negative ones included, is replaced by the collection's amount,
    // so the record isn't treated as having nothing to collect.
    s.pendiente = pendiente > kSeleccionTolerancia ? pendiente : cobro.monto;
    s.moneda = cobro.moneda;
    s.montoDetraccion = cobro.servicioMontoDetraccion.value_or(Decimal());
    s.modoDetraccion = cobro.servicioModoDetraccion;
    s.requiereGestionDetraccion = cobro.servicioRequiereGestionDetraccion.value_or(false);
    s.clienteNombre = cobro.clienteServicioNombre;
    s.clienteNroDoc = cobro.clienteServicioNroDoc;
    s.idEjecutora = cobro.idEjecutora;
    s.ejecutoraNombre = cobro.ejecutoraNombre;
    s.economicoGenerica = cobro.economicoGenerica;
    s.economicoEspecifica = cobro.economicoEspecifica;
    s.economicoAmbito = cobro.economicoAmbito;
    return s;
}

// Tries in turn the account recorded on the collection, the one currently selected in the
// controller, and the first habitual one; nullopt if there is none of them.
std::optional<InstrumentoFinanciero> instrumentoParaCobro(const CobrosController &controller, const Cobro &cobro)
{
    // An id recorded on the collection but absent from the controller's accounts is not an error:
    // the search goes on with the fallbacks below.
    if (cobro.idInstrumentoLibro)
        for (const InstrumentoFinanciero &i : controller.cuentasInstrumento())
            if (i.idInstrumento == *cobro.idInstrumentoLibro)
                return i;
    if (std::optional<InstrumentoFinanciero> elegida = controller.instrumentoCuentaSeleccionada())
        return elegida;
    const QList<InstrumentoFinanciero> habituales = controller.cuentasInstrumentoHabituales();
    if (!habituales.isEmpty())
        return habituales.first();
    return std::nullopt;
}

// Proposes "adelanto" for a single service that has no closed total or already has an advance that
// is not void. nullopt means no proposal, which is also the answer for none or several services.
std::optional<QString> tipoCobroInicialParaServicios(const CobrosListado &listado,
                                                     const QList<ServicioPendiente> &servicios)
{
    if (servicios.size() != 1)
        return std::nullopt;
    const ServicioPendiente &s = servicios.first();
    const QString adelanto = QStringLiteral("adelanto");
    if (!seleccionConTotalCerrado(s))
        return adelanto;
    // A collection without a service never matches here, because an empty optional differs from
    // any id.
    for (const Cobro &c : listado.cobrosVisiblesCobrado())
        if (c.idServicio == s.idServicio && !CobrosListadoMontos::cobroEsAnulado(c) && seleccionMinusculas(c.tipoCobro) == adelanto)
            return adelanto;
    return std::nullopt;
}

} // namespace cobros_reglas

using namespace cobros_reglas;

void CobrosSeleccion::limpiar()
{
    m_servicios.clear();
    m_borradores.clear();
}

// Copies the ids, so a listing already built from a state does not see later ticks; it has to be
// built again from an updated state.
void CobrosSeleccion::aplicarA(CobrosListadoEstado &estado) const
{
    estado.serviciosSeleccionados = m_servicios;
    estado.borradoresSeleccionados = m_borradores;
}

// Keeps the order of the ids and skips those the listing can't resolve. The result can therefore
// be shorter than the ids given.
QList<ServicioPendiente> CobrosSeleccion::serviciosResueltos(const CobrosListado &listado, const QList<qint64> &ids)
{
    QList<ServicioPendiente> out;
    for (const qint64 id : ids)
        if (std::optional<ServicioPendiente> s = listado.servicioPendientePorId(id))
            out << *s;
    return out;
}

QList<ServicioPendiente> CobrosSeleccion::pendientesSeleccionados(const CobrosListado &listado) const
{
    return serviciosResueltos(listado, m_servicios);
}

// Follows the listing's order, not the order of ticking, since the ids sit in a set. A ticked
// draft missing from the visible collections is left out here but its id stays stored.
QList<Cobro> CobrosSeleccion::borradoresSeleccionados(const CobrosListado &listado) const
{
    QList<Cobro> out;
    if (m_borradores.isEmpty())
        return out;
    for (const Cobro &c : listado.cobrosVisiblesCobrado())
        if (m_borradores.contains(c.idCobro))
            out << c;
    return out;
}

// The Cambio tells whether the selection changed and, if an addition was refused, why. Removing is
// never refused, and adding an id already present changes nothing, which keeps the list free of
// duplicates.
CobrosSeleccion::Cambio CobrosSeleccion::toggleServicio(const CobrosListado &listado, const ServicioPendiente &servicio,
                                                        bool seleccionar)
{
    const qint64 id = servicio.idServicio;
    if (!seleccionar)
        return {m_servicios.removeAll(id) > 0, std::nullopt};
    if (m_servicios.contains(id))
        return {};
    // The rules see only the selected services that the listing resolves, and they run before the
    // id is appended, so a refusal leaves the selection untouched.
    if (std::optional<QString> rechazo = motivoBloqueoMultiServicio(servicio, pendientesSeleccionados(listado)))
        return {false, rechazo};
    m_servicios.append(id);
    return {true, std::nullopt};
}

// Same contract as toggleServicio, with the drafts' currency rule. It doesn't check that the
// collection is a draft; toggleItemTabla does so beforehand through
// puedeSeleccionarseParaConfirmar.
CobrosSeleccion::Cambio CobrosSeleccion::toggleBorrador(const CobrosListado &listado, const Cobro &cobro,
                                                        bool seleccionar)
{
    if (!seleccionar)
        return {m_borradores.remove(cobro.idCobro), std::nullopt};
    if (m_borradores.contains(cobro.idCobro))
        return {};
    if (std::optional<QString> rechazo = motivoBloqueoMultiBorrador(cobro, borradoresSeleccionados(listado)))
        return {false, rechazo};
    m_borradores.insert(cobro.idCobro);
    return {true, std::nullopt};
}

// A service row supplies its own record; a collection row is traced to its service through the
// listing. If neither gives a service, nothing changes.
CobrosSeleccion::Cambio CobrosSeleccion::toggleDesdeItem(const CobrosListado &listado, const CobrosListadoItem &row,
                                                         bool seleccionar)
{
    if (row.pendiente)
        return toggleServicio(listado, *row.pendiente, seleccionar);
    if (row.cobro && row.cobro->idServicio)
        if (std::optional<ServicioPendiente> s = listado.servicioPendientePorId(*row.cobro->idServicio))
            return toggleServicio(listado, *s, seleccionar);
    return {};
}

CobrosSeleccion::Cambio CobrosSeleccion::toggleBorradorDesdeItem(const CobrosListado &listado,
                                                                 const CobrosListadoItem &row, bool seleccionar)
{
    return row.cobro ? toggleBorrador(listado, *row.cobro, seleccionar) : Cambio{};
}

// The two tests can't both hold, as one requires the Cobrado view and the other excludes it, so a
// click touches either the drafts or the services.
CobrosSeleccion::Cambio CobrosSeleccion::toggleItemTabla(const CobrosListado &listado, const CobrosListadoItem &row,
                                                         bool seleccionar)
{
    if (puedeSeleccionarseParaConfirmar(listado, row))
        return toggleBorradorDesdeItem(listado, row, seleccionar);
    if (puedeSeleccionarseParaCobro(listado, row))
        return toggleDesdeItem(listado, row, seleccionar);
    return {};
}

bool CobrosSeleccion::puedeSeleccionarseParaCobro(const CobrosListado &listado, const CobrosListadoItem &row)
{
    if (listado.estado().vista == CobrosVista::cobrado || !row.pendiente)
        return false;
    // A service with an active full payment can't be collected again, whatever amount is still
    // pending.
    if (listado.servicioTienePagoTotalActivo(row))
        return false;
    // Without a closed total, the pending amount doesn't decide: such a service stays selectable
    // for an advance.
    if (!seleccionConTotalCerrado(*row.pendiente))
        return true;
    return row.pendienteMonto() > kSeleccionTolerancia;
}

// A draft without a service can't be ticked for confirmation, even in the Cobrado view.
bool CobrosSeleccion::puedeSeleccionarseParaConfirmar(const CobrosListado &listado, const CobrosListadoItem &row)
{
    return listado.estado().vista == CobrosVista::cobrado && row.cobro && cobroEsBorrador(*row.cobro)
           && row.cobro->idServicio;
}

bool CobrosSeleccion::permiteCheckboxTabla(const CobrosListado &listado, const CobrosListadoItem &row)
{
    return puedeSeleccionarseParaCobro(listado, row) || puedeSeleccionarseParaConfirmar(listado, row);
}

// Picks out rows that still have more than 0.02 pending but are barred by an active full payment,
// so that they show a disabled box.
bool CobrosSeleccion::muestraCheckboxDesactivadoPagoTotal(const CobrosListado &listado, const CobrosListadoItem &row)
{
    return row.pendiente && listado.servicioTienePagoTotalActivo(row) && row.pendienteMonto() > kSeleccionTolerancia;
}

bool CobrosSeleccion::estaSeleccionado(const CobrosListado &listado, const CobrosListadoItem &row) const
{
    // In the Cobrado view a row with a collection is looked up among the drafts; a row without
    // one, such as a service heading its group, falls through to the services.
    if (listado.estado().vista == CobrosVista::cobrado && row.cobro)
        return m_borradores.contains(row.cobro->idCobro);
    return row.pendiente && m_servicios.contains(row.pendiente->idServicio);
}

// Builds the button from the view and the selection: outside Cobrado it registers the selected
// services, in Cobrado it confirms ticked drafts or else continues a lone one. A default CobrosFab
// is returned when there is nothing to act on.
CobrosFab CobrosFab::para(const CobrosListado &listado, const CobrosSeleccion &seleccion, bool angosta)
{
    CobrosFab fab;
    if (listado.estado().vista != CobrosVista::cobrado) {
        const QList<ServicioPendiente> servicios = seleccion.pendientesSeleccionados(listado);
        if (servicios.isEmpty())
            return fab;
        fab.tipo = Tipo::registrar;
        fab.n = int(servicios.size());
        fab.monto = fmtSumaPendienteServicios(servicios);
        fab.etiqueta = QStringLiteral("Registrar cobro");
        return fab;
    }
    // Only ticked drafts present in this listing count; if none of them is, the search for a
    // single draft below takes over.
    const QList<Cobro> borradores = seleccion.borradoresSeleccionados(listado);
    if (!borradores.isEmpty()) {
        fab.tipo = Tipo::confirmar;
        fab.n = int(borradores.size());
        fab.monto = fmtSumaMontosCobros(borradores);
        fab.etiqueta = fab.n == 1 ? QStringLiteral("Confirmar cobro")
                                  : QStringLiteral("Confirmar cobros (%1)").arg(fab.n);
        return fab;
    }
    // Only when no draft is ticked: the one draft in view, if there is exactly one.
    std::optional<Cobro> unico;
    for (const Cobro &c : listado.cobrosVisiblesCobrado()) {
        if (!cobroEsBorrador(c))
            continue;
        // A second draft makes the choice ambiguous, so the scan stops and no action is offered.
        if (unico)
            return fab;
        unico = c;
    }
    if (!unico)
        return fab;
    fab.tipo = Tipo::continuar;
    fab.borrador = unico;
    fab.etiqueta = angosta ? QStringLiteral("Continuar") : QStringLiteral("Continuar borrador");
    return fab;
}
