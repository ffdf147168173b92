/*
 * Loads one month's outflows from the repositories and derives the labour and tax figures from
 * them. cargar looks at the cache and at the load in flight before it starts cargarDesdeApi, which
 * sends the requests through fuente, waits for them together and then computes the figures in
 * order. Failures collect in a FuentesEgresos shared by the requests, and afterwards they decide
 * whether the context may be stored. Asking for a unit changes the path: payroll, taxes and
 * expense-based contributions stay out of the figures. Invalidation relies on the key layout that
 * claveCache writes.
 */
#include "features/modules/resultados/domain/egresos_periodo_context.h"

#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "features/modules/planillas/repositories/planillas_repository.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

const Decimal kUmbralContexto = Decimal::fromUnits(50); // 0.005

// What the six sources brought; a failed one stays empty and is named.
struct FuentesEgresos
{
    QList<GastoPendiente> gastos;
    QList<MovimientoPlanilla> movimientos;
    QJsonObject resumenFv621;
    CompensacionPeriodoResponse compensacion;
    QList<FuenteEgresosPeriodo> fallidas;
};

// Runs one source; its failure is recorded, a cancellation (the login ended) is not a failure.
template<typename T>
QCoro::Task<void> fuente(QCoro::Task<T> pedido, T *destino, std::shared_ptr<FuentesEgresos> fuentes,
                         FuenteEgresosPeriodo cual)
{
    // destino points into *fuentes; the shared pointer is taken by value so that the target lives
    // as long as this coroutine's frame.
    try {
        *destino = co_await std::move(pedido);
    } catch (const CancelledException &) {
        // Must precede the catch-all, which would otherwise record the end of the login as one
        // more failed source.
        throw;
    } catch (...) {
        fuentes->fallidas.append(cual);
    }
}

// Errs towards including: without a month, or with one that does not parse, each service passes.
// With "2025-05" a service passes only if dated in year 2025 and month 5, and one without a date
// is left out.
bool servicioEnMes(const Servicio &servicio, const std::optional<QString> &mes)
{
    if (!mes || !mes->contains(QLatin1Char('-')))
        return true;
    const QStringList partes = mes->split(QLatin1Char('-'));
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.value(0).toInt(&okAnio);
    const int m = partes.value(1).toInt(&okMes);
    if (!okAnio || !okMes)
        return true;
    return servicio.fechaServicio && servicio.fechaServicio->year() == anio && servicio.fechaServicio->month() == m;
}

// palabra must be given in lower case, since it is sought in the lower-cased generic; it matches
// anywhere in the text, not just as a whole word.
QList<GenericaEgresoTotales> gruposQueNombran(const QList<GenericaEgresoTotales> &grupos, QLatin1String palabra)
{
    QList<GenericaEgresoTotales> out;
    for (const GenericaEgresoTotales &g : grupos) {
        if (g.generica.trimmed().toLower().contains(palabra))
            out.append(g);
    }
    return out;
}

// A tax block of the summary: absent or null is empty; any other non-map fails the load.
QJsonObject bloqueFiscal(const QJsonObject &resumen, const char *clave)
{
    const QJsonValue v = resumen.value(QLatin1String(clave));
    if (v.isUndefined() || v.isNull())
        return {};
    // Runs after the waits and outside fuente, so this exception ends the whole load instead of
    // being listed among the failed sources.
    if (!v.isObject())
        throw AppException(QStringLiteral("El resumen FV 621 del periodo no se pudo leer."));
    return v.toObject();
}

// The load itself: every request starts before the first wait, so the
// repositories are not touched once it waits.
QCoro::Task<EgresosPeriodoContext> cargarDesdeApi(ContabilidadRepository &contabilidad, CatalogoEconomicos economicos,
                                                  bool incluirFv621, PagosRepository &pagos, QString periodo,
                                                  PersonalRepository &personal, PlanillasRepository &planillas,
                                                  QList<Servicio> servicios, std::optional<qint64> idEjecutora)
{
    std::optional<QString> mes = mesYyyyMmDesdePeriodoYyyymm(periodo);
    // The conversion leaves a period that is not six characters long unchanged, so a missing
    // hyphen reveals that it names no month.
    if (!mes->contains(QLatin1Char('-')))
        mes.reset();

    auto f = std::make_shared<FuentesEgresos>();
    GastosListQuery consulta;
    consulta.mes = mes.value_or(QString());
    consulta.idEjecutora = idEjecutora;
    consulta.limit = EgresosPeriodoContext::kLimiteGastos;
    std::vector<QCoro::Task<void>> pedidos;
    pedidos.push_back(fuente(pagos.listGastos(consulta), &f->gastos, f, FuenteEgresosPeriodo::gastos));
    pedidos.push_back(
        fuente(planillas.listMovimientoPeriodo(periodo), &f->movimientos, f, FuenteEgresosPeriodo::planilla));
    // Not asking is no failure: the summary stays empty, the source is not listed, and the context
    // can still be complete. claveCache keeps such contexts apart by its last field.
    if (incluirFv621)
        pedidos.push_back(fuente(contabilidad.getFv621Resumen(periodo), &f->resumenFv621, f, FuenteEgresosPeriodo::fv621));
    pedidos.push_back(fuente(personal.getCompensacionPeriodo(periodo), &f->compensacion, f,
                             FuenteEgresosPeriodo::compensaciones));
    co_await whenAll(std::move(pedidos));

    // Failures were appended as the requests ended; enum order makes the list independent of
    // timing, which matters to operator== and to the text people read.
    std::sort(f->fallidas.begin(), f->fallidas.end());
    EgresosPeriodoContext c;
    c.periodo = periodo;
    c.mes = mes;
    c.gastos = f->gastos;
    c.resumenFv621 = f->resumenFv621;
    c.movimientosPlanilla = f->movimientos;
    c.idEjecutora = idEjecutora;
    c.fuentesFallidas = f->fallidas;
    c.gastosPosiblementeCortados = !f->fallidas.contains(FuenteEgresosPeriodo::gastos)
        && gastosPosiblementeCortados(f->gastos.size(), EgresosPeriodoContext::kLimiteGastos);
    const bool conUnidad = idEjecutora.has_value();

    // Compensation: labour concepts of the unit's services; the employer's contributions counted once by expense.
    const QHash<qint64, std::optional<qint64>> servicioEjecutora = mapaServicioEjecutora(servicios, mes);
    QList<CompensacionPeriodoItem> aportes;
    // Ids of the expenses whose contribution is already in cargasEmpleador, so the pass over the
    // expenses does not add them again. A compensation of 120.00 tied to expense 7 gives 120.00,
    // not 240.00.
    QSet<qint64> contados;
    for (const CompensacionPeriodoItem &item :
         filtrarPersonalPorEjecutora(f->compensacion.items, idEjecutora, servicioEjecutora)) {
        if (!esConceptoGastosLaborales(item.conceptoCompensacion))
            continue;
        c.compensaciones.append(item);
        if (!esConceptoCargaEmpleador(item.conceptoCompensacion))
            continue;
        // Kept even when the amount is negligible: the groups and the breakdown get each employer
        // contribution, the sum only those above the threshold.
        aportes.append(item);
        if (item.montoComprometido > kUmbralContexto) {
            c.cargasEmpleador += item.montoComprometido;
            if (item.idGasto)
                contados.insert(*item.idGasto);
        }
    }

    QList<GastoPendiente> cargados;
    // Expenses serve as a second source of contributions only for the whole organisation; with a
    // unit the figure rests on its services' compensations alone.
    if (!conUnidad) {
        for (const GastoPendiente &g : c.gastos) {
            if (contados.contains(g.idGasto) || !gastoCandidatoCargaEmpleador(g, economicos))
                continue;
            cargados.append(g);
            const Decimal monto = montoCargaEmpleadorGasto(g);
            if (monto > kUmbralContexto) {
                c.cargasEmpleador += monto;
                contados.insert(g.idGasto);
            }
        }
        // Payroll lines are the last resort, used when neither compensations nor expenses gave an
        // amount; added to a figure already found they could count the same contribution twice.
        // Negative lines count as 0: 180.00 and -20.00 give 180.00.
        if (c.cargasEmpleador <= kUmbralContexto) {
            for (const MovimientoPlanilla &m : c.movimientosPlanilla)
                c.cargasEmpleador += std::max(Decimal(), m.aporteEmpleador);
        }
        c.gruposImpuestos = buildImpuestosGrupos(c.resumenFv621, periodo);
    }

    // movimientosPlanilla covers the month without regard to the unit, so with a unit it must not
    // enter the labour figures.
    const QList<MovimientoPlanilla> planilla = conUnidad ? QList<MovimientoPlanilla>() : c.movimientosPlanilla;
    c.gruposLabor = buildLaborGrupos(aportes, c.comprobantes, economicos, cargados, !conUnidad, mes, planilla);
    c.laborDesglose = buildLaborRentabilidadDesglose(aportes, c.gruposLabor, planilla, cargados);

    const QJsonObject igv = bloqueFiscal(c.resumenFv621, "resumen_igv");
    const QJsonObject bloqueRenta = bloqueFiscal(c.resumenFv621, "resumen_renta");
    if (!conUnidad) {
        Decimal porPagar;
        // Debit or credit, when either key exists, takes precedence over the ready-made figures;
        // without them igv_neto_operativo is preferred and igv_por_pagar is the fallback.
        if (igv.contains(QLatin1String("igv_debito")) || igv.contains(QLatin1String("igv_credito")))
            porPagar = igvPorPagarComoModuloImpuestos(igv);
        else
            porPagar = montoSinComas(igv, renta::presente(igv, "igv_neto_operativo") ? "igv_neto_operativo"
                                                                                     : "igv_por_pagar");
        // A negative balance is shown as nothing to pay, not as a negative outflow.
        c.igvPorPagar = std::max(Decimal(), porPagar);
        c.rentaMes = resolverImpuestoRentaMesRentabilidad(periodo, c.rentaEjercicio, bloqueRenta);
        c.pagoCuentaMes = std::max(Decimal(), montoSinComas(bloqueRenta, "pago_cuenta"));
        c.adelantoMes = c.pagoCuentaMes;
        // Three candidates in order of preference: the breakdown, the groups, then the
        // contributions summed above. A total of 0.005 or less passes the turn on, so an empty
        // breakdown does not hide a group total of 300.00.
        const Decimal totalGrupos = totalComprometidoGrupos(c.gruposLabor);
        if (c.laborDesglose && c.laborDesglose->total() > kUmbralContexto)
            c.cargasLaborales = c.laborDesglose->total();
        else if (totalGrupos > kUmbralContexto)
            c.cargasLaborales = totalGrupos;
        else
            c.cargasLaborales = c.cargasEmpleador;
    } else {
        c.cargasLaborales = c.cargasEmpleador;
    }
    co_return c;
}

} // namespace

QString nombreFuenteEgresosPeriodo(FuenteEgresosPeriodo fuente)
{
    switch (fuente) {
    case FuenteEgresosPeriodo::gastos:
        return QStringLiteral("gastos");
    case FuenteEgresosPeriodo::planilla:
        return QStringLiteral("planilla");
    case FuenteEgresosPeriodo::fv621:
        return QStringLiteral("resumen FV 621");
    case FuenteEgresosPeriodo::compensaciones:
        return QStringLiteral("compensaciones del personal");
    }
    return {};
}

QString EgresosPeriodoContext::claveCache(const QString &periodo, const std::optional<qint64> &idEjecutora,
                                          bool incluirFv621)
{
    // The period comes first and ends in '|', which is what invalidarCache matches.
    return QStringLiteral("%1|%2|c:false|r:false|f:%3")
        .arg(periodo, idEjecutora ? QString::number(*idEjecutora) : QStringLiteral("org"),
             incluirFv621 ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<EgresosPeriodoContext>
EgresosPeriodoContext::cargar(EgresosPeriodoCache &cache, ContabilidadRepository &contabilidad,
                              CatalogoEconomicos economicos, bool incluirFv621, PagosRepository &pagos, QString periodo,
                              PersonalRepository &personal, PlanillasRepository &planillas, QList<Servicio> servicios,
                              EgresosPeriodoCargaOpciones opciones)
{
    const QString clave = claveCache(periodo, opciones.idEjecutora, incluirFv621);
    if (!opciones.forceRefresh) {
        const auto guardado = cache.m_cachePorClave.constFind(clave);
        // The context is a by-value parameter of the lambda, so the coroutine owns its copy and
        // later changes to the hash cannot touch it.
        if (guardado != cache.m_cachePorClave.constEnd())
            return [](EgresosPeriodoContext c) -> QCoro::Task<EgresosPeriodoContext> { co_return c; }(*guardado);
        if (auto compartida = cache.m_cargaEnCurso.join(clave))
            return std::move(*compartida);
    }

    // A forced load that comes back incomplete or without expenses leaves the earlier cached
    // context in place, as nothing here removes it.
    return cache.m_cargaEnCurso.start(
        clave, cache.m_lifetime,
        [&] {
            // Moves arguments out and refers to this call's parameters, so it may run only once
            // and only before cargar returns.
            return cargarDesdeApi(contabilidad, std::move(economicos), incluirFv621, pagos, periodo, personal, planillas,
                                  std::move(servicios), opciones.idEjecutora);
        },
        [&cache, clave](const EgresosPeriodoContext *ctx) {
            // Only a complete month with expenses is kept: a failure is never cached.
            if (ctx && !ctx->gastos.isEmpty() && ctx->completo())
                cache.m_cachePorClave.insert(clave, *ctx);
        });
}

void EgresosPeriodoCache::invalidarCache(const QString &periodoYyyymm)
{
    if (periodoYyyymm.isEmpty()) {
        m_cachePorClave.clear();
        return;
    }
    // The separator is part of the prefix: without it "2025" would drop each month of that year.
    const QString prefijo = periodoYyyymm + QLatin1Char('|');
    // erase hands back the next entry, so the iterator advances by hand only when an entry stays.
    for (auto it = m_cachePorClave.begin(); it != m_cachePorClave.end();) {
        if (it.key().startsWith(prefijo))
            it = m_cachePorClave.erase(it);
        else
            ++it;
    }
}

std::optional<EgresosPeriodoContext> EgresosPeriodoCache::cached(const QString &clave) const
{
    const auto it = m_cachePorClave.constFind(clave);
    if (it == m_cachePorClave.constEnd())
        return std::nullopt;
    return *it;
}

bool EgresosPeriodoCache::cargando(const QString &clave) const
{
    return m_cargaEnCurso.running(clave);
}

// ---- Helpers ----

bool esConceptoGastosLaborales(const QString &concepto)
{
    static const QSet<QString> kLaborales{QStringLiteral("neto_trabajador"), QStringLiteral("aporte_empleador"),
                                          QStringLiteral("aporte_trabajador"), QStringLiteral("admin_laboral"),
                                          QStringLiteral("pago_chofer")};
    return kLaborales.contains(concepto.trimmed().toLower());
}

Decimal totalComprometidoGrupos(const QList<GenericaEgresoTotales> &grupos)
{
    Decimal suma;
    for (const GenericaEgresoTotales &g : grupos)
        suma += g.comprometido;
    return suma;
}

QList<CompensacionPeriodoItem> filtrarPersonalPorEjecutora(const QList<CompensacionPeriodoItem> &items,
                                                           const std::optional<qint64> &idEjecutora,
                                                           const QHash<qint64, std::optional<qint64>> &servicioEjecutora)
{
    if (!idEjecutora)
        return items;
    QList<CompensacionPeriodoItem> out;
    for (const CompensacionPeriodoItem &i : items) {
        if (!i.idServicio)
            continue;
        const auto it = servicioEjecutora.constFind(*i.idServicio);
        // Compares two optionals: a service without a unit never equals the one asked for. A
        // service outside the month is absent from the map, and its item is dropped too.
        if (it != servicioEjecutora.constEnd() && *it == idEjecutora)
            out.append(i);
    }
    return out;
}

QHash<qint64, std::optional<qint64>> mapaServicioEjecutora(const QList<Servicio> &servicios,
                                                           const std::optional<QString> &mes)
{
    QHash<qint64, std::optional<qint64>> out;
    for (const Servicio &s : servicios) {
        if (servicioEnMes(s, mes))
            out.insert(s.idServicio, s.idEjecutora);
    }
    return out;
}

QList<GenericaEgresoTotales> gruposImpuestosRenta(const QList<GenericaEgresoTotales> &grupos)
{
    return gruposQueNombran(grupos, QLatin1String("renta"));
}

QList<GenericaEgresoTotales> gruposImpuestosIgv(const QList<GenericaEgresoTotales> &grupos)
{
    return gruposQueNombran(grupos, QLatin1String("igv"));
}

QString mesYyyyMmDesdePeriodoYyyymm(const QString &periodo)
{
    if (periodo.size() != 6)
        return periodo;
    return periodo.left(4) + QLatin1Char('-') + periodo.right(2);
}

QString periodoYyyymmDesdeMesYyyyMm(const std::optional<QString> &mes)
{
    if (!mes)
        return {};
    const QStringList partes = mes->trimmed().split(QLatin1Char('-'));
    if (partes.size() != 2)
        return {};
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes[0].toInt(&okAnio);
    const int m = partes[1].toInt(&okMes);
    if (!okAnio || !okMes || m < 1 || m > 12)
        return {};
    // The month is padded to two digits, so 2025 and 5 give a text that
    // mesYyyyMmDesdePeriodoYyyymm can cut after four characters.
    return QStringLiteral("%1%2").arg(anio).arg(m, 2, 10, QLatin1Char('0'));
}
