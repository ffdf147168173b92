/*
 * Adds up profitability results for display: item results into one summary, one period snapshot
 * into the same kind of summary, or several monthly snapshots into one. When items and a snapshot
 * are both given, the snapshot settles the VAT figures and may raise the eventual expenses. The
 * fiscal totals use the snapshot alone when there is one and the items otherwise. The functions
 * keep no state between calls, and their results depend on the arguments, except that the anchor
 * service falls back to today's date.
 */
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"

#include "features/modules/contabilidad/domain/renta_lectores.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <stdexcept>

namespace {

// One unit is a ten-thousandth, so 50 units make 0.005. Differences or amounts up to this size
// count as none.
const Decimal kUmbralAgregado = Decimal::fromUnits(50); // 0.005
const Decimal kFactorIgvAgregado = Decimal::fromUnits(11800); // 1.18

// None when toInt rejects the text, so that the 0 it then returns is not taken for a year or a
// month.
std::optional<int> parteEntera(const QString &texto)
{
    bool ok = false;
    const int n = texto.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

Decimal eventualesDe(const RentabilidadPeriodoSnapshot &s)
{
    return s.eventualesOperativos + s.eventualesAdministrativos;
}

} // namespace

// A summary built from a period alone has no real service, so this one, with id 0, carries its
// date. "202403" gives 2024-03-01, "2024" gives that year with the current month, and "multi"
// gives the first day of the current month because neither part can be read.
Servicio servicioAnclaPeriodo(const QString &periodo)
{
    // The fallback follows the UTC calendar, so near midnight it can differ from the machine's
    // local date.
    const QDate hoy = QDateTime::currentDateTimeUtc().date();
    const std::optional<int> anio = periodo.size() >= 4 ? parteEntera(periodo.left(4)) : std::nullopt;
    const std::optional<int> mes = periodo.size() >= 6 ? parteEntera(periodo.mid(4, 2)) : std::nullopt;
    Servicio s;
    s.idServicio = 0;
    const QDate fecha(anio.value_or(hoy.year()), mes.value_or(hoy.month()), 1);
    // A month out of range names no day: the current one's first stands in.
    s.fechaServicio = fecha.isValid() ? fecha : QDate(hoy.year(), hoy.month(), 1);
    s.estadoRemitente = QStringLiteral("pendiente");
    s.estadoTransportista = QStringLiteral("pendiente");
    s.estadoTicketPeso = QStringLiteral("pendiente");
    s.estadoGastosRecurrentes = QStringLiteral("pendiente");
    s.modoRemitente = QStringLiteral("manual");
    s.modoTransportista = QStringLiteral("manual");
    s.modoTicket = QStringLiteral("manual");
    s.requiereResolucionDetraccion = false;
    s.estadoServicioOperativo = QStringLiteral("completo");
    s.estado = QStringLiteral("confirmado");
    s.esActivo = true;
    return s;
}

// The service and the income tax rate are taken from the first item, neither merged nor averaged,
// so the order of the items matters for those two fields. The amounts are plain sums, and
// utilidadNeta stays that sum even when a snapshot is given.
RentabilidadViajeResult resumenAgregado(const QList<RentabilidadViajeResult> &items,
                                        const std::optional<RentabilidadPeriodoSnapshot> &snapshot)
{
    // Callers must check for an empty list first: there would be no first item to take the service
    // and rate from.
    if (items.isEmpty())
        throw std::logic_error("resumenAgregado requiere al menos un ítem");
    RentabilidadViajeResult r;
    r.servicio = items.first().servicio;
    r.tasaRenta = items.first().tasaRenta;
    for (const RentabilidadViajeResult &i : items) {
        r.ingreso += i.ingreso;
        r.base += i.base;
        r.igv += i.igv;
        r.costoDirecto += i.costoDirecto;
        r.cargasLaborales += i.cargasLaborales;
        r.utilidadOperativa += i.utilidadOperativa;
        r.baseRenta += i.baseRenta;
        r.renta += i.renta;
        r.utilidadNeta += i.utilidadNeta;
        r.detraccion += i.detraccion;
        r.gastosEventuales += i.gastosEventuales;
        r.igvCredito += i.igvCredito;
        r.igvPorPagar += i.igvPorPagar;
    }
    if (snapshot) {
        // The snapshot's eventual expenses replace the sum when they exceed it by more than 0.005.
        // With items adding up to 100, a snapshot of 130 gives 130, while 100.004 or 80 leaves
        // 100.
        if (eventualesDe(*snapshot) > r.gastosEventuales + kUmbralAgregado)
            r.gastosEventuales = eventualesDe(*snapshot);
        // Unlike the eventual expenses, the two VAT figures are replaced whether they are larger
        // or smaller than the sums.
        r.igvCredito = snapshot->igvCredito;
        r.igvPorPagar = snapshot->igvPorPagar;
    }
    // Must follow the snapshot step, which can raise the expenses: an operating profit of 500 with
    // expenses raised from 100 to 130 gives 370. This is why the items' own utilidadBruta is not
    // added up in the loop.
    r.utilidadBruta = r.utilidadOperativa - r.gastosEventuales;
    return r;
}

// An item whose service is not complete loses its direct cost but keeps its eventual expenses.
// Income 1000, cost 600 and eventual 50 become cost 0, operating profit 1000 and gross profit 950.
// The other fields, utilidadNeta among them, keep their values.
RentabilidadViajeResult itemConGastosSoloSiCompleto(const RentabilidadViajeResult &item)
{
    if (servicioCompletoParaRentabilidad(item.servicio))
        return item;
    RentabilidadViajeResult r = item;
    r.costoDirecto = Decimal();
    r.utilidadOperativa = item.ingreso;
    r.utilidadBruta = item.ingreso - item.gastosEventuales;
    return r;
}

RentabilidadViajeResult resumenConGastosSoloCompletos(const QList<RentabilidadViajeResult> &items,
                                                      const std::optional<RentabilidadPeriodoSnapshot> &snapshot)
{
    // Has as many entries as `items`: an incomplete service stays in with its cost cleared, so its
    // income still counts. An empty list reaches resumenAgregado, which throws.
    QList<RentabilidadViajeResult> completos;
    completos.reserve(items.size());
    for (const RentabilidadViajeResult &i : items)
        completos.append(itemConGastosSoloSiCompleto(i));
    return resumenAgregado(completos, snapshot);
}

// Items are added with their signs, so a VAT of 30 and one of -10 give 20. Any floor at zero is
// left to the caller.
CargasDesdeItems impuestosCargasDesdeItems(const QList<RentabilidadViajeResult> &items)
{
    CargasDesdeItems c;
    for (const RentabilidadViajeResult &i : items) {
        c.igv += i.igvPorPagar;
        c.labor += i.cargasLaborales;
        c.renta += i.renta;
    }
    return c;
}

CargasFiscalesVista totalesCargasFiscalesDesdeSnapshot(const RentabilidadPeriodoSnapshot &snapshot)
{
    CargasFiscalesVista v;
    // VAT and labour charges are floored at 0, while the income tax keeps its sign. VAT -20,
    // income tax 15 and charges 40 total 55, not 35.
    v.igv = std::max(Decimal(), snapshot.igvPorPagar);
    v.renta = snapshot.rentaMes;
    v.cargas = std::max(Decimal(), snapshot.cargasLaborales);
    v.total = v.igv + v.renta + v.cargas;
    return v;
}

CargasFiscalesVista totalesCargasFiscalesParaVista(const QList<RentabilidadViajeResult> &items,
                                                   const std::optional<RentabilidadPeriodoSnapshot> &snapshot)
{
    // The snapshot wins outright: the items are not read when it is present.
    if (snapshot)
        return totalesCargasFiscalesDesdeSnapshot(*snapshot);
    const CargasDesdeItems c = impuestosCargasDesdeItems(items);
    CargasFiscalesVista v;
    v.cargas = c.labor;
    // The floor applies to the sum, not to each item: 30 and -50 give -20 and then 0, where
    // flooring each item first would give 30.
    v.igv = std::max(Decimal(), c.igv);
    v.renta = c.renta;
    v.total = v.igv + v.renta + v.cargas;
    return v;
}

std::optional<RentabilidadViajeResult> resumenDesdeSnapshotPeriodo(const RentabilidadPeriodoSnapshot &s)
{
    const Decimal cero;
    const Decimal e = eventualesDe(s);
    // None means the period has nothing to show. The income tax is compared by its absolute value,
    // so a negative one still yields a summary.
    if (s.ventasPeriodo <= cero && e <= cero && s.igvPorPagar <= cero && s.rentaMes.abs() <= kUmbralAgregado
        && s.cargasLaborales <= kUmbralAgregado)
        return std::nullopt;
    const Decimal v = s.ventasPeriodo;
    const Decimal c = s.costoOperativoPeriodo;
    RentabilidadViajeResult r;
    r.servicio = servicioAnclaPeriodo(s.periodo);
    r.ingreso = v;
    // Sales include the VAT: 1180 / 1.18 gives a base of 1000 and a VAT of 180. Taking the VAT as
    // the remainder keeps base plus VAT equal to the income whatever the division rounds. Without
    // sales both stay at 0.
    if (v > cero) {
        r.base = v.dividedBy(kFactorIgvAgregado);
        r.igv = v - r.base;
    }
    r.baseRenta = r.base;
    r.costoDirecto = c;
    r.gastosEventuales = e;
    r.cargasLaborales = s.cargasLaborales;
    r.utilidadOperativa = v - c;
    r.utilidadBruta = v - c - e;
    r.igvCredito = s.igvCredito;
    r.igvPorPagar = s.igvPorPagar;
    r.renta = s.rentaMes;
    r.tasaRenta = s.tasaRenta;
    // With sales 1180, cost 500, eventual expenses 80 and taxes and charges of 60 + 30 + 10, the
    // net profit is 500.
    r.utilidadNeta = v - c - e - (s.igvPorPagar + s.rentaMes + s.cargasLaborales);
    return r;
}

// Amounts are summed, while groups and breakdowns go through their own merge functions. The
// per-service maps and the year-to-date figures are not carried over to the merged snapshot.
std::optional<RentabilidadPeriodoSnapshot> agregarSnapshotsRentabilidad(const QList<RentabilidadPeriodoSnapshot> &snapshots)
{
    if (snapshots.isEmpty())
        return std::nullopt;
    RentabilidadPeriodoSnapshot m;
    m.periodo = QStringLiteral("multi");
    QList<GenericaEgresoTotales> impuestos;
    QList<GenericaEgresoTotales> labor;
    QList<std::optional<LaborRentabilidadDesglose>> laborDesgloses;
    QList<std::optional<RentaRentabilidadDesglose>> rentaDesgloses;
    QList<QJsonObject> resumenes;
    int viajes = 0;
    for (const RentabilidadPeriodoSnapshot &s : snapshots) {
        m.egresosEventuales += s.egresosEventuales;
        impuestos += s.gruposImpuestos;
        labor += s.gruposLabor;
        laborDesgloses.append(s.laborDesglose);
        // Months without a tax summary are left out of the merge input.
        if (!s.resumenFv621.isEmpty())
            resumenes.append(s.resumenFv621);
        // A month without a parsed breakdown gets one parsed from its own annual data and tax
        // summary. One entry is added per month, even when parsing gives none.
        rentaDesgloses.append(s.rentaDesglose ? s.rentaDesglose
                                              : parseRentaRentabilidadDesglose(
                                                    s.rentaEjercicio, s.periodo, renta::mapa(s.resumenFv621, "resumen_renta")));
        viajes += s.viajesEnMes;
        m.eventualesOperativos += s.eventualesOperativos;
        m.eventualesAdministrativos += s.eventualesAdministrativos;
        m.ventasPeriodo += s.ventasPeriodo;
        m.costoOperativoPeriodo += s.costoOperativoPeriodo;
        m.igvCredito += s.igvCredito;
        m.comprasGravadas += s.comprasGravadas;
        m.igvPorPagar += s.igvPorPagar;
        m.rentaMes += s.rentaMes;
        m.cargasLaborales += s.cargasLaborales;
        m.pagoCuentaMes += s.pagoCuentaMes;
        for (const QString &fuente : s.fuentesFaltantes) {
            if (!m.fuentesFaltantes.contains(fuente))
                m.fuentesFaltantes.append(fuente);
        }
        m.gastosPosiblementeCortados = m.gastosPosiblementeCortados || s.gastosPosiblementeCortados;
    }
    const RentabilidadPeriodoSnapshot &primero = snapshots.first();
    // Kept at 1 or more, as cargarPeriodo does for a single month.
    m.viajesEnMes = viajes > 0 ? viajes : 1;
    // Rate, regime and coefficient cannot be summed; the first snapshot in the list decides them.
    m.tasaRenta = primero.tasaRenta;
    m.regimenTributario = primero.regimenTributario;
    m.coeficienteRenta = primero.coeficienteRenta;
    m.resumenFv621 = fusionarFv621ParaMultiMes(resumenes);
    // Must come after the loop: the VAT payable read from the merged summary replaces the sum of
    // the months. That sum stands when the merged summary has no readable VAT part.
    if (const auto igv = parseIgvRentabilidadDesglose(renta::mapa(m.resumenFv621, "resumen_igv")))
        m.igvPorPagar = igv->igvPorPagar;
    m.rentaDesglose = fusionarRentaDesgloses(rentaDesgloses);
    m.gruposImpuestos = fusionarGruposEgreso(impuestos);
    m.gruposLabor = fusionarGruposEgreso(labor);
    m.laborDesglose = fusionarLaborDesglose(laborDesgloses);
    m.adelantoMes = m.pagoCuentaMes;
    m.esCacheable = true;
    return m;
}
