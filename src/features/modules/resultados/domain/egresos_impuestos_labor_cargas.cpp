/*
 * Builds the labour-charge groups of a period, reduces them to one breakdown, and merges the
 * breakdowns of several months. Compensation items for the employer contribution come first, then
 * charge expenses not already linked to one of them, and payroll movements serve only as a
 * fallback when no ESSALUD figure was found. The breakdown takes the finished groups as input, so
 * they are built before it. Since the same contribution can appear in several sources, expense ids
 * and a fixed order of preference keep it from being added twice.
 */
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

const Decimal kUmbralCargas = Decimal::fromUnits(50); // 0.005

// One worker's sums under one concept label.
struct LaborBucket
{
    QString etiqueta;
    Decimal comprometido;
    Decimal pagado;
    // Filled with the committed amount, so both stay equal for compensation items.
    Decimal devengado;
};

// Vectors keep concepts and workers in order of first appearance, which the stable sorts then
// preserve between equal amounts.
struct ConceptoEnCurso
{
    QString etiqueta;
    std::vector<LaborBucket> trabajadores;
};

QString labelConceptoLabor(const QString &concepto)
{
    const QString c = concepto.trimmed().toLower();
    if (c == QLatin1String("neto_trabajador"))
        return QStringLiteral("Neto trabajador");
    if (c == QLatin1String("aporte_empleador"))
        return QStringLiteral("EsSalud / aporte empleador");
    if (c == QLatin1String("aporte_trabajador"))
        return QStringLiteral("AFP/ONP");
    if (c == QLatin1String("admin_laboral"))
        return QStringLiteral("Administración laboral");
    if (c == QLatin1String("pago_chofer"))
        return QStringLiteral("Pago chofer");
    // An unknown code is shown with its own capitals, trimmed; only a blank one becomes
    // "Concepto".
    const QString propio = concepto.trimmed();
    return propio.isEmpty() ? QStringLiteral("Concepto") : propio;
}

// The label is also the key that merges items: two workers with the same name share one line, and
// items with neither name nor document pool under "Sin trabajador".
QString etiquetaTrabajador(const CompensacionPeriodoItem &item)
{
    const QString nombre = item.trabajadorNombre.value_or(QString()).trimmed();
    if (!nombre.isEmpty())
        return nombre;
    const QString documento = item.trabajadorDocumento.value_or(QString()).trimmed();
    return documento.isEmpty() ? QStringLiteral("Sin trabajador") : documento;
}

// Both builders use this gate, so the groups and the breakdown count the same items.
bool esAporteContable(const CompensacionPeriodoItem &item)
{
    return esConceptoCargaEmpleador(item.conceptoCompensacion) && item.montoComprometido > kUmbralCargas;
}

// One ESSALUD line is enough to mark the whole group, even when its title says something else.
bool grupoEsEssalud(const GenericaEgresoTotales &grupo)
{
    if (grupo.generica.trimmed().toLower().contains(QLatin1String("essalud")))
        return true;
    return std::any_of(grupo.especificas.cbegin(), grupo.especificas.cend(), [](const EspecificaEgresoTotales &l) {
        return l.especifica.toLower().contains(QLatin1String("essalud"));
    });
}

void ordenarPorComprometido(QList<EspecificaEgresoTotales> &lineas)
{
    std::stable_sort(lineas.begin(), lineas.end(), [](const EspecificaEgresoTotales &a, const EspecificaEgresoTotales &b) {
        return a.comprometido > b.comprometido;
    });
}

GenericaEgresoTotales grupoDesdeLineas(const QString &etiqueta, QList<EspecificaEgresoTotales> lineas)
{
    GenericaEgresoTotales g{etiqueta, {}, {}, {}, {}};
    // The totals are summed before the lines are moved into the group; after the move the local
    // list can no longer be relied on.
    for (const EspecificaEgresoTotales &l : lineas) {
        g.comprometido += l.comprometido;
        g.pagado += l.pagado;
        g.devengado += l.devengado;
    }
    g.especificas = std::move(lineas);
    return g;
}

} // namespace

QList<GenericaEgresoTotales> buildLaborGrupos(const QList<CompensacionPeriodoItem> &compensaciones,
                                              const QList<QJsonObject> &comprobantes,
                                              const CatalogoEconomicos &economicos,
                                              const QList<GastoPendiente> &gastosCargas, bool incluirGastos,
                                              const std::optional<QString> &mes,
                                              const QList<MovimientoPlanilla> &movimientos)
{
    // Ids of expenses already represented by a compensation item. The expense pass below skips
    // them, or the same charge would appear in two groups.
    QSet<qint64> contados;
    std::vector<ConceptoEnCurso> conceptos;
    for (const CompensacionPeriodoItem &item : compensaciones) {
        if (!esAporteContable(item))
            continue;
        if (item.idGasto)
            contados.insert(*item.idGasto);
        // The gate lets through only aporte_empleador, so these items end in a single group,
        // "EsSalud / aporte empleador", which later counts as an ESSALUD group.
        const QString concepto = labelConceptoLabor(item.conceptoCompensacion);
        auto c = std::find_if(conceptos.begin(), conceptos.end(),
                              [&](const ConceptoEnCurso &x) { return x.etiqueta == concepto; });
        if (c == conceptos.end()) {
            conceptos.push_back(ConceptoEnCurso{concepto, {}});
            // push_back may reallocate the vector, so the iterator is taken again instead of
            // reusing the old one.
            c = std::prev(conceptos.end());
        }
        const QString trabajador = etiquetaTrabajador(item);
        auto t = std::find_if(c->trabajadores.begin(), c->trabajadores.end(),
                              [&](const LaborBucket &b) { return b.etiqueta == trabajador; });
        if (t == c->trabajadores.end()) {
            c->trabajadores.push_back(LaborBucket{trabajador, {}, {}, {}});
            t = std::prev(c->trabajadores.end());
        }
        t->comprometido += item.montoComprometido;
        t->pagado += item.montoPagado;
        t->devengado += item.montoComprometido;
    }

    QList<GenericaEgresoTotales> grupos;
    for (const ConceptoEnCurso &c : conceptos) {
        QList<EspecificaEgresoTotales> lineas;
        for (const LaborBucket &b : c.trabajadores)
            lineas.append(EspecificaEgresoTotales{b.etiqueta, b.comprometido, b.pagado, b.devengado, {}});
        ordenarPorComprometido(lineas);
        grupos.append(grupoDesdeLineas(c.etiqueta, std::move(lineas)));
    }

    if (incluirGastos) {
        QList<GastoPendiente> tomados;
        for (const GastoPendiente &g : gastosCargas) {
            if (contados.contains(g.idGasto) || !gastoCandidatoCargaEmpleador(g, economicos))
                continue;
            // Recording the id here also drops a repeated expense later in the same list.
            contados.insert(g.idGasto);
            tomados.append(g);
        }
        if (!tomados.isEmpty())
            grupos.append(GenericaEgresoTotales::agrupar(comprobantes, economicos, tomados, mes));
    }

    // Tested after both earlier sources are in. A movement carries the same employer contribution,
    // so adding it beside an ESSALUD group would double the charge.
    const bool hayEssalud = std::any_of(grupos.cbegin(), grupos.cend(), grupoEsEssalud);
    if (!hayEssalud && !movimientos.isEmpty()) {
        QList<EspecificaEgresoTotales> lineas;
        for (const MovimientoPlanilla &m : movimientos) {
            const Decimal monto = gastoEssaludDesdeMovimiento(m);
            if (monto <= kUmbralCargas)
                continue;
            QString etiqueta = m.displayName().trimmed();
            if (etiqueta.isEmpty())
                etiqueta = QStringLiteral("Trabajador %1").arg(m.idTrabajador);
            // Movements fill committed and accrued; paid stays 0.
            lineas.append(EspecificaEgresoTotales{etiqueta, monto, Decimal(), monto, {}});
        }
        ordenarPorComprometido(lineas);
        if (!lineas.isEmpty())
            grupos.append(grupoDesdeLineas(QStringLiteral("EsSalud"), std::move(lineas)));
    }

    std::stable_sort(grupos.begin(), grupos.end(), [](const GenericaEgresoTotales &a, const GenericaEgresoTotales &b) {
        return a.comprometido > b.comprometido;
    });
    return grupos;
}

// Compensation concepts are left empty here, so the result rests on ESSALUD and the other charges
// alone.
std::optional<LaborRentabilidadDesglose>
buildLaborRentabilidadDesglose(const QList<CompensacionPeriodoItem> &compensaciones,
                               const QList<GenericaEgresoTotales> &grupos,
                               const QList<MovimientoPlanilla> &movimientos,
                               const QList<GastoPendiente> &gastosCargas)
{
    int trabajadores = 0;
    Decimal aportes;
    QSet<qint64> idsAportes;
    for (const CompensacionPeriodoItem &item : compensaciones) {
        if (!esAporteContable(item))
            continue;
        // Counts items and not people, before any merging by name.
        ++trabajadores;
        aportes += item.montoComprometido;
        if (item.idGasto)
            idsAportes.insert(*item.idGasto);
    }

    Decimal gastosCargados;
    for (const GastoPendiente &g : gastosCargas) {
        if (g.esRubroImpuestoODetraccion())
            continue;
        if (!especificaEsEssalud(g.economicoEspecifica) && !gastoEnImpuestosYCargas(g))
            continue;
        const Decimal monto = montoCargaEmpleadorGasto(g);
        // An expense linked to a counted contribution is left out, as its amount is already in
        // that sum.
        if (monto > kUmbralCargas && !idsAportes.contains(g.idGasto))
            gastosCargados += monto;
    }

    Decimal gruposEssalud;
    Decimal otrosGrupos;
    // Each group goes whole to one side. A group with any ESSALUD line adds nothing to the other
    // charges.
    for (const GenericaEgresoTotales &g : grupos)
        (grupoEsEssalud(g) ? gruposEssalud : otrosGrupos) += g.comprometido;

    Decimal planillaEssalud;
    // Movements are summed only when the three stronger sources are all within half a cent of
    // nothing, or below.
    if (aportes <= kUmbralCargas && gastosCargados <= kUmbralCargas && gruposEssalud <= kUmbralCargas) {
        for (const MovimientoPlanilla &m : movimientos)
            planillaEssalud += std::max(Decimal(), m.aporteEmpleador);
    }

    Decimal essalud = planillaEssalud;
    // One source is chosen and the others are dropped, not added. With contributions of 90,
    // expenses of 120 and ESSALUD groups of 210, the result is 90; without the contributions it
    // would be 120.
    if (aportes > kUmbralCargas)
        essalud = aportes;
    else if (gastosCargados > kUmbralCargas)
        essalud = gastosCargados;
    else if (gruposEssalud > kUmbralCargas)
        essalud = gruposEssalud;

    LaborRentabilidadDesglose d;
    d.essalud = std::max(Decimal(), essalud);
    d.trabajadores = trabajadores;
    d.otrasCargas = std::max(Decimal(), otrosGrupos);
    if (!d.tieneDatos())
        return std::nullopt;
    return d;
}

std::optional<LaborRentabilidadDesglose>
fusionarLaborDesglose(const QList<std::optional<LaborRentabilidadDesglose>> &desgloses)
{
    LaborRentabilidadDesglose fusion;
    bool alguno = false;
    for (const std::optional<LaborRentabilidadDesglose> &d : desgloses) {
        if (!d)
            continue;
        alguno = true;
        fusion.essalud += d->essalud;
        // Monthly counts are added, so a worker with one item in each of two months counts as two.
        fusion.trabajadores += d->trabajadores;
        fusion.otrasCargas += d->otrasCargas;
        for (const LaborCompensacionConcepto &c : d->conceptos) {
            // Concepts merge only on identical text; a difference in capitals or spaces keeps them
            // apart.
            auto it = std::find_if(fusion.conceptos.begin(), fusion.conceptos.end(),
                                   [&](const LaborCompensacionConcepto &x) { return x.concepto == c.concepto; });
            if (it == fusion.conceptos.end())
                fusion.conceptos.append(c);
            else
                it->monto += c.monto;
        }
    }
    if (!alguno)
        return std::nullopt;
    std::stable_sort(fusion.conceptos.begin(), fusion.conceptos.end(),
                     [](const LaborCompensacionConcepto &a, const LaborCompensacionConcepto &b) {
                         return a.monto > b.monto;
                     });
    // Presence is tested again on the sums, since amounts of opposite sign may cancel out between
    // months.
    if (!fusion.tieneDatos())
        return std::nullopt;
    return fusion;
}
