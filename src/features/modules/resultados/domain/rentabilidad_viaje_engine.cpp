/*
 * Turns a service's own amounts and its month's snapshot into a profit breakdown, taking income
 * down to net profit in steps. The list version picks each service's snapshot by the year and
 * month of its date, runs the single-service calculation on it and ranks the results by net
 * profit. Nothing here loads or keeps data, so the snapshots must be filled beforehand; what they
 * lack counts as zero or is estimated from a rate or a monthly total. The remaining functions give
 * the tax rate, the completeness test and the trip count.
 */
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"

#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"
#include "features/modules/resultados/domain/rentabilidad_atribucion_servicio.h"

#include <algorithm>

namespace {

// Units are ten-thousandths, so 50 is 0.005. Amounts up to this threshold are treated as zero
// before sharing out the tax.
const Decimal kUmbralMotor = Decimal::fromUnits(50);         // 0.005
const Decimal kUmbralDetraccionEmpresa = Decimal::fromUnits(100); // 0.01
const Decimal kFactorIgv = Decimal::fromUnits(11800);        // 1.18

QList<GenericaEgresoTotales> gruposQueNombran(const QList<GenericaEgresoTotales> &grupos, QLatin1String palabra)
{
    QList<GenericaEgresoTotales> out;
    for (const GenericaEgresoTotales &g : grupos) {
        // Only the group's name is lowercased, so `palabra` must already be lowercase. It may
        // match anywhere in the name, and a group naming both taxes lands in both lists.
        if (g.generica.trimmed().toLower().contains(palabra))
            out.append(g);
    }
    return out;
}

Decimal entradaDe(const QMap<qint64, Decimal> &mapa, qint64 id)
{
    return mapa.value(id);
}

// The period's IGV payable shared by freight when the snapshot carries no per-service split.
Decimal igvProrrateadoSinDebito(const RentabilidadPeriodoSnapshot &s, Decimal ingreso)
{
    // Once a split exists, a service missing from it owes nothing; giving it a prorated share as
    // well would charge part of the month's tax twice.
    if (!s.igvPorPagarPorServicio.isEmpty())
        return Decimal();
    // A negative balance is raised to zero, so it never adds to a trip's profit.
    const Decimal q = std::max(Decimal(), s.igvPorPagar);
    if (q > kUmbralMotor && ingreso > kUmbralMotor && s.ventasPeriodo > kUmbralMotor)
        return proporcionDe(q, ingreso, s.ventasPeriodo);
    return Decimal();
}

std::optional<int> enteroMotor(const QString &texto)
{
    bool ok = false;
    const int n = texto.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

RentabilidadPeriodoSnapshot RentabilidadPeriodoSnapshot::vacio(const QString &periodo)
{
    RentabilidadPeriodoSnapshot s;
    s.periodo = periodo;
    return s;
}

QList<GenericaEgresoTotales> RentabilidadPeriodoSnapshot::gruposIgv() const
{
    return gruposQueNombran(gruposImpuestos, QLatin1String("igv"));
}

QList<GenericaEgresoTotales> RentabilidadPeriodoSnapshot::gruposRenta() const
{
    return gruposQueNombran(gruposImpuestos, QLatin1String("renta"));
}

RentabilidadViajeResult calcularRentabilidadViaje(const RentabilidadPeriodoSnapshot &snapshot,
                                                  const Servicio &servicio)
{
    const Decimal cero;
    RentabilidadViajeResult r;
    r.servicio = servicio;
    r.ingreso = servicio.totalFactura.value_or(cero);
    // A recorded base wins; otherwise it is taken out of the tax-inclusive total. An income of
    // 1180 with neither figure recorded gives a base of 1000 and an IGV of 180.
    if (servicio.baseImponible)
        r.base = *servicio.baseImponible;
    else if (r.ingreso > cero)
        r.base = r.ingreso.dividedBy(kFactorIgv);
    if (servicio.igv)
        r.igv = *servicio.igv;
    else if (r.ingreso > cero)
        r.igv = r.ingreso - r.base;

    r.costoDirecto = servicio.montoRecurrenteProgramado.value_or(cero);
    const Decimal detraccionEmpresa = servicio.montoDetraccionEmpresaEfectivo();
    // Exactly 0.01 is not added; the amount must exceed the threshold.
    if (detraccionEmpresa > kUmbralDetraccionEmpresa)
        r.costoDirecto += detraccionEmpresa;

    const qint64 id = servicio.idServicio;
    r.gastosEventuales = eventualesAtribuidosAlServicio(id, snapshot.egresosEventuales)
        + entradaDe(snapshot.adminProrrateadoPorServicio, id);
    r.detraccion = servicio.detraccion.value_or(cero);

    // Presence is tested rather than the value, so a stored zero stands and the rate is not
    // applied. The rate is only the fallback, floored at zero.
    if (snapshot.rentaPorServicio.contains(id))
        r.renta = snapshot.rentaPorServicio.value(id);
    else if (snapshot.tasaRenta > 0)
        r.renta = std::max(cero, productoPorFactor(r.base, snapshot.tasaRenta));

    r.igvPorPagar = snapshot.igvPorPagarPorServicio.contains(id) ? snapshot.igvPorPagarPorServicio.value(id)
                                                                  : igvProrrateadoSinDebito(snapshot, r.ingreso);
    r.cargasLaborales = entradaDe(snapshot.laborPorServicio, id);
    r.igvCredito = entradaDe(snapshot.igvCreditoPorServicio, id);

    // Each level starts from the previous one, so the order matters. Income 1180, direct cost 500
    // and eventual costs 80 leave 680, then 600; IGV 100, income tax 15 and labour 50 leave 435.
    // The IGV credit and `detraccion` are reported in the result but not subtracted here.
    r.utilidadOperativa = r.ingreso - r.costoDirecto;
    r.utilidadBruta = r.utilidadOperativa - r.gastosEventuales;
    r.utilidadNeta = r.utilidadBruta - r.igvPorPagar - r.renta - r.cargasLaborales;
    r.baseRenta = r.base;
    r.tasaRenta = snapshot.tasaRenta;
    return r;
}

QList<RentabilidadViajeResult> calcularRentabilidadLista(const QMap<QString, RentabilidadPeriodoSnapshot> &snapshots,
                                                         const QList<Servicio> &servicios)
{
    QList<RentabilidadViajeResult> out;
    out.reserve(servicios.size());
    for (const Servicio &s : servicios) {
        const QString periodo = periodoYyyymmDesdeServicio(s);
        // A month without a snapshot still yields a result, worked out against an empty one, so no
        // service drops out of the list.
        const auto it = snapshots.constFind(periodo);
        out.append(calcularRentabilidadViaje(
            it != snapshots.constEnd() ? *it : RentabilidadPeriodoSnapshot::vacio(periodo), s));
    }
    // Highest net profit first; the stable sort keeps ties in their input order.
    std::stable_sort(out.begin(), out.end(), [](const RentabilidadViajeResult &a, const RentabilidadViajeResult &b) {
        return a.utilidadNeta > b.utilidadNeta;
    });
    return out;
}

bool servicioCompletoParaRentabilidad(const Servicio &servicio)
{
    // An operational closure is enough whatever the status text says.
    if (servicio.cerradoOperativo())
        return true;
    const QString estado = servicio.estadoServicioOperativo.trimmed().toLower();
    return estado == QLatin1String("completo") || estado == QLatin1String("confirmado");
}

double resolverTasaRentaEmpresa(const EmpresaDatos &empresa)
{
    // The company's own rate applies only when positive; a stored zero falls through to the
    // regime. Rates are fractions, so 0.015 means 1.5%.
    if (empresa.tasaPagoCuenta && *empresa.tasaPagoCuenta > 0)
        return *empresa.tasaPagoCuenta;
    const QString regimen = empresa.regimenTributario.value_or(QString()).trimmed().toUpper();
    if (regimen == QLatin1String("RER") || regimen == QLatin1String("GENERAL"))
        return 0.015;
    if (regimen == QLatin1String("MYPE"))
        return 0.01;
    return 0;
}

int contarViajesEnMes(const QList<Servicio> &servicios, const QString &periodo)
{
    // Characters five and six must both be there: a five-character period names no month.
    const std::optional<int> anio = periodo.size() >= 4 ? enteroMotor(periodo.left(4)) : std::nullopt;
    const std::optional<int> mes = periodo.size() >= 6 ? enteroMotor(periodo.mid(4, 2)) : std::nullopt;
    // An unreadable period counts the whole list, with a minimum of one. A readable month counts
    // only services dated in it, and that can be zero.
    if (!anio || !mes)
        return servicios.isEmpty() ? 1 : int(servicios.size());
    return int(std::count_if(servicios.cbegin(), servicios.cend(), [&](const Servicio &s) {
        return s.fechaServicio && s.fechaServicio->year() == *anio && s.fechaServicio->month() == *mes;
    }));
}

QString periodoYyyymmDesdeServicio(const Servicio &servicio)
{
    if (!servicio.fechaServicio)
        return {};
    // The month is padded to two digits, so May 2026 becomes "202605", the form the snapshot
    // lookup needs. An undated service has returned an empty text above.
    return QStringLiteral("%1%2")
        .arg(servicio.fechaServicio->year())
        .arg(servicio.fechaServicio->month(), 2, 10, QLatin1Char('0'));
}
