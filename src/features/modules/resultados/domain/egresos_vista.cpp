/*
 * Turns the loaded outflows of one or several months into what the results screens show.
 * fusionarEgresosPeriodos joins month contexts; construirVistaGastos filters the expenses by type
 * and scope, splits employer charges from visible expenses and totals both; the remaining
 * functions feed the search, the two KPI donuts, the destination card and the fiscal block from
 * those results and the raw cache. Employer charges belong to the labour figures, so
 * gastosEgresoVisibles has to drop them before expenses are grouped. EgresosBusqueda keeps state:
 * preparar must supply the scopes before filtrar can find any.
 */
#include "features/modules/resultados/domain/egresos_vista.h"

#include "core/formatting/app_format.h"
#include "features/general/periodo_filtro_utils.h"

#include <QSet>

#include <cmath>

namespace {

const Decimal kUmbralEgreso = Decimal::fromUnits(50); // 0.005

Decimal aCentavos(Decimal d)
{
    return d.roundedToCents();
}

// The months a load names are "YYYYMM"; people read "Mayo 2025".
QString mesLegible(const QString &periodo)
{
    return formatMesLabelLargo(mesYyyyMmDesdePeriodoYyyymm(periodo));
}

} // namespace

QString notaEgresosIncompletos(const GastosRawCache &raw)
{
    QStringList partes;
    // Each entry can hold commas of its own, written by faltanteDeContexto, so entries are parted
    // by semicolons: "Mayo 2025: gastos, planilla; Junio 2025".
    if (!raw.faltantes.isEmpty())
        partes.append(QStringLiteral("No se pudo cargar: %1; las cifras están incompletas.")
                          .arg(raw.faltantes.join(QStringLiteral("; "))));
    if (raw.gastosPosiblementeCortados)
        partes.append(QStringLiteral("Se muestran solo los primeros %1 gastos: puede haber más.")
                          .arg(EgresosPeriodoContext::kLimiteGastos));
    return partes.join(QLatin1Char(' '));
}

// With fallido the whole month is missing, so only its name is returned and ctx is not read.
// Otherwise the failed sources follow the name, and a complete month gives "".
QString faltanteDeContexto(const QString &periodo, const EgresosPeriodoContext &ctx, bool fallido)
{
    if (fallido)
        return mesLegible(periodo);
    if (ctx.fuentesFallidas.isEmpty())
        return {};
    QStringList fuentes;
    for (FuenteEgresosPeriodo f : ctx.fuentesFallidas)
        fuentes.append(nombreFuenteEgresosPeriodo(f));
    return mesLegible(periodo) + QStringLiteral(": ") + fuentes.join(QStringLiteral(", "));
}

EgresosPeriodoContext fusionarEgresosPeriodos(const QList<EgresosPeriodoContext> &contextos, const QString &periodo)
{
    if (contextos.isEmpty())
        return {};
    // A single month is returned untouched, with its own period, month and rentaEjercicio; periodo
    // is used only for a real merge.
    if (contextos.size() == 1)
        return contextos.first();
    // mes and rentaEjercicio are not filled in a merge, because neither a single month nor one
    // annual state stands for several.
    EgresosPeriodoContext out;
    out.periodo = periodo;
    QList<GenericaEgresoTotales> impuestos;
    QList<GenericaEgresoTotales> labor;
    QList<QJsonObject> resumenes;
    QList<std::optional<LaborRentabilidadDesglose>> desgloses;
    for (const EgresosPeriodoContext &c : contextos) {
        out.gastos += c.gastos;
        out.comprobantes += c.comprobantes;
        out.compensaciones += c.compensaciones;
        out.movimientosPlanilla += c.movimientosPlanilla;
        impuestos += c.gruposImpuestos;
        labor += c.gruposLabor;
        if (!c.resumenFv621.isEmpty())
            resumenes.append(c.resumenFv621);
        desgloses.append(c.laborDesglose);
        out.cargasEmpleador += c.cargasEmpleador;
        out.igvPorPagar += c.igvPorPagar;
        out.impuestoAnualYtd += c.impuestoAnualYtd;
        out.rentaMes += c.rentaMes;
        out.pagoCuentaMes += c.pagoCuentaMes;
        out.adelantosAcumuladosYtd += c.adelantosAcumuladosYtd;
        out.saldoRegularizar += c.saldoRegularizar;
        out.adelantoMes += c.adelantoMes;
        out.cargasLaborales += c.cargasLaborales;
        // The same source may appear once per month; one failure in any month makes the merged
        // context incomplete.
        out.fuentesFallidas += c.fuentesFallidas;
        out.gastosPosiblementeCortados = out.gastosPosiblementeCortados || c.gastosPosiblementeCortados;
    }
    // Fused once, after the loop, so that fusionarGruposEgreso sees the groups of all the months
    // together.
    out.gruposImpuestos = fusionarGruposEgreso(impuestos);
    out.gruposLabor = fusionarGruposEgreso(labor);
    out.resumenFv621 = fusionarFv621ParaMultiMes(resumenes);
    out.laborDesglose = fusionarLaborDesglose(desgloses);
    // With no breakdown to merge, one is rebuilt from the joined lists; it reads out.gruposLabor,
    // so the groups must be fused before.
    if (!out.laborDesglose)
        out.laborDesglose =
            buildLaborRentabilidadDesglose(out.compensaciones, out.gruposLabor, out.movimientosPlanilla);
    // The contexts are expected to share one unit; the last one supplies it.
    out.idEjecutora = contextos.last().idEjecutora;
    return out;
}

// ---- The view ----

bool gastoEsEventual(const GastoPendiente &gasto)
{
    return GenericaEgresoTotales::esGastoEventual(gasto);
}

bool gastoEsAdministrativo(const GastoPendiente &gasto)
{
    return GenericaEgresoTotales::esAmbitoAdministrativo(gasto);
}

bool gastoCoincideTipoGasto(const GastoPendiente &gasto, FiltroTipoGasto filtro)
{
    // Recurrent is defined as not eventual, so the two filters split the expenses with no overlap
    // and no remainder.
    switch (filtro) {
    case FiltroTipoGasto::todo: return true;
    case FiltroTipoGasto::eventual: return gastoEsEventual(gasto);
    case FiltroTipoGasto::recurrente: return !gastoEsEventual(gasto);
    }
    return true;
}

bool gastoCoincideAmbito(const GastoPendiente &gasto, FiltroAmbitoEgreso filtro)
{
    // Operative means whatever is not administrative, eventual expenses included.
    switch (filtro) {
    case FiltroAmbitoEgreso::todo: return true;
    case FiltroAmbitoEgreso::operativo: return !gastoEsAdministrativo(gasto);
    case FiltroAmbitoEgreso::administrativo: return gastoEsAdministrativo(gasto);
    }
    return true;
}

QList<GastoPendiente> filtrarGastosPorTipo(const QList<GastoPendiente> &gastos, FiltroTipoGasto filtro)
{
    if (filtro == FiltroTipoGasto::todo)
        return gastos;
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : gastos)
        if (gastoCoincideTipoGasto(g, filtro))
            out.append(g);
    return out;
}

QList<GastoPendiente> filtrarGastosPorAmbito(const QList<GastoPendiente> &gastos, FiltroAmbitoEgreso filtro)
{
    if (filtro == FiltroAmbitoEgreso::todo)
        return gastos;
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : gastos)
        if (gastoCoincideAmbito(g, filtro))
            out.append(g);
    return out;
}

namespace {

// Two tests, on the expense itself and on the economic entry found for it in the catalogue; either
// is enough.
bool esCargaEmpleador(const GastoPendiente &g, const CatalogoEconomicos &economicos)
{
    return gastoEnCargasEmpleadorImpuestos(g) || economicoEnCargasEmpleador(economicoDeGasto(g, economicos));
}

// An expense without a total but already paid still counts, hence the second test; amounts of 0 or
// less do not.
bool conMontoOPago(const GastoPendiente &g)
{
    return g.montoTotal > Decimal() || g.pagado > Decimal();
}

} // namespace

// The complement of the cargas list in construirVistaGastos: before filtering, an expense with an
// amount or a payment lands in exactly one of the two.
QList<GastoPendiente> gastosEgresoVisibles(const QList<GastoPendiente> &gastos, const CatalogoEconomicos &economicos)
{
    QList<GastoPendiente> out;
    for (const GastoPendiente &g : gastos)
        if (!esCargaEmpleador(g, economicos) && conMontoOPago(g))
            out.append(g);
    return out;
}

// Works in three passes: committed totals and scopes from raw.gastos, labour from employer charges
// and compensations, then paid and accrued from the expenses in reach. Inside labour the order is
// binding: the breakdown reads the groups, and the total reads both.
GastosData construirVistaGastos(const GastosRawCache &raw, FiltroTipoGasto tipo, FiltroAmbitoEgreso ambito,
                                const CatalogoEconomicos &economicos)
{
    const ExclusionGastoEconomico sinCargas = [](const Economico *e) { return economicoEnCargasEmpleador(e); };
    const QList<GastoPendiente> visibles = gastosEgresoVisibles(raw.gastos, economicos);
    const QList<GastoPendiente> filtrados = filtrarGastosPorTipo(filtrarGastosPorAmbito(visibles, ambito), tipo);
    const QList<GenericaEgresoTotales> comprometidos =
        GenericaEgresoTotales::agrupar(raw.comprobantes, economicos, filtrados, raw.mesUnico, sinCargas);

    GastosData d;
    // Only the type filter is applied here, so the scopes not chosen keep their amounts;
    // filtrarGastosPorAmbitoLista can narrow the list.
    d.ambitos = GenericaEgresoTotales::agruparPorAmbito(raw.comprobantes, economicos, filtrarGastosPorTipo(visibles, tipo),
                                                        raw.mesUnico, raw.alcanceEjecutora);

    QList<GastoPendiente> cargas;
    for (const GastoPendiente &g : raw.gastos)
        if (conMontoOPago(g) && esCargaEmpleador(g, economicos))
            cargas.append(g);
    // Employer charges obey the same two filters as the visible expenses, whereas the
    // compensations below are not filtered by type or scope.
    cargas = filtrarGastosPorTipo(filtrarGastosPorAmbito(cargas, ambito), tipo);

    QList<CompensacionPeriodoItem> empleador;
    for (const CompensacionPeriodoItem &c : raw.compensaciones)
        if (esConceptoCargaEmpleador(c.conceptoCompensacion))
            empleador.append(c);
    // Payroll lines are not narrowed to a unit, so with a unit they are replaced by an empty list.
    const QList<MovimientoPlanilla> movimientos = raw.idEjecutora ? QList<MovimientoPlanilla>() : raw.movimientosPlanilla;
    QList<GenericaEgresoTotales> labor = buildLaborGrupos(empleador, raw.comprobantes, economicos, cargas,
                                                          !raw.idEjecutora.has_value(), raw.mesUnico, movimientos);
    // The raw groups stand in when nothing could be built; the type and scope filters have no
    // effect on them.
    if (labor.isEmpty())
        labor = raw.gruposLabor;
    d.gruposLabor = labor;
    d.laborDesglose = buildLaborRentabilidadDesglose(empleador, labor, movimientos, cargas);
    if (!d.laborDesglose)
        d.laborDesglose = raw.laborDesglose;
    // The first total above the threshold wins: breakdown, then groups, then the raw figure. With
    // a breakdown of 0.00 and groups of 450.00 the result is 450.00.
    const Decimal totalGrupos = totalComprometidoGrupos(labor);
    if (d.laborDesglose && d.laborDesglose->total() > kUmbralEgreso)
        d.cargasLaborales = d.laborDesglose->total();
    else if (totalGrupos > kUmbralEgreso)
        d.cargasLaborales = totalGrupos;
    else
        d.cargasLaborales = raw.cargasLaborales;

    Decimal comprometido;
    for (const GenericaEgresoTotales &g : comprometidos)
        comprometido += g.comprometido;
    // Rounded once, after the sum: three groups of 0.004 give 0.012 and so 0.01, while rounding
    // each first would give 0.00.
    d.comprometido = aCentavos(comprometido);

    // Paid and accrued come from the expenses in reach when there are any, so they can cover other
    // expenses than the committed figure, which is taken from raw.gastos.
    const QList<GastoPendiente> &base = raw.gastosEnAlcance.isEmpty() ? raw.gastos : raw.gastosEnAlcance;
    const QList<GastoPendiente> baseFiltrada =
        filtrarGastosPorTipo(filtrarGastosPorAmbito(gastosEgresoVisibles(base, economicos), ambito), tipo);
    Decimal pagado;
    Decimal devengado;
    for (const GenericaEgresoTotales &g :
         GenericaEgresoTotales::agrupar(raw.comprobantes, economicos, baseFiltrada, raw.mesUnico, sinCargas)) {
        pagado += g.pagado;
        devengado += g.devengado;
    }
    d.pagado = aCentavos(pagado);
    d.devengado = aCentavos(devengado);
    d.idEjecutora = raw.idEjecutora;
    d.ejecutoraLabel = raw.ejecutoraLabel;
    d.filtroAmbito = ambito;
    return d;
}

QList<AmbitoEgresoTotales> filtrarGastosPorAmbitoLista(const QList<AmbitoEgresoTotales> &ambitos,
                                                       FiltroAmbitoEgreso filtro)
{
    if (filtro == FiltroAmbitoEgreso::todo)
        return ambitos;
    QList<AmbitoEgresoTotales> out;
    for (const AmbitoEgresoTotales &a : ambitos) {
        const bool admin = a.clave == EgresoAmbitoClave::administrativo;
        // Only the administrative scope is matched by key; the operativo filter keeps the rest, so
        // the Operativos and the Eventuales scopes both stay.
        if ((filtro == FiltroAmbitoEgreso::administrativo) == admin)
            out.append(a);
    }
    return out;
}

// Besides being shown, this label is one of the texts preparar indexes, so changing it changes
// what a search finds.
QString etiquetaAmbitoEgreso(EgresoAmbitoClave clave)
{
    switch (clave) {
    case EgresoAmbitoClave::operativo: return QStringLiteral("Operativos");
    case EgresoAmbitoClave::eventual: return QStringLiteral("Eventuales");
    case EgresoAmbitoClave::administrativo: return QStringLiteral("Administrativos");
    }
    return {};
}

QString descripcionAmbitoEgreso(EgresoAmbitoClave clave)
{
    switch (clave) {
    case EgresoAmbitoClave::operativo: return QStringLiteral("Costo operativo de viajes (recurrentes)");
    case EgresoAmbitoClave::eventual: return QStringLiteral("Gastos eventuales del período");
    case EgresoAmbitoClave::administrativo: return QStringLiteral("Gestión y soporte del período");
    }
    return {};
}

// ---- Search ----

namespace {

RecordSearchRules<EgresosBusqueda::Nodo> reglasBusquedaEgresos()
{
    RecordSearchRules<EgresosBusqueda::Nodo> r;
    r.id = [](const EgresosBusqueda::Nodo &n) { return qint64(n.id); };
    r.texts = [](const EgresosBusqueda::Nodo &n, const NoRelatedRecords &) { return n.textos; };
    r.order = RecordOrder::asServed;
    return r;
}

} // namespace

EgresosBusqueda::EgresosBusqueda()
    : m_indice(reglasBusquedaEgresos())
{
}

// Flattens the tree into one searchable node per scope, generic and specific line, each holding
// indexes into m_ambitos; -1 marks a level the node does not reach. One scope with one generic of
// two lines gives (0,-1,-1), (0,0,-1), (0,0,0) and (0,0,1).
void EgresosBusqueda::preparar(QList<AmbitoEgresoTotales> ambitos)
{
    m_ambitos = std::move(ambitos);
    QList<Nodo> nodos;
    for (int a = 0; a < m_ambitos.size(); ++a) {
        const AmbitoEgresoTotales &amb = m_ambitos.at(a);
        // size() is read before the append, so the id equals the position the node gets.
        nodos.append({int(nodos.size()), a, -1, -1,
                      {etiquetaAmbitoEgreso(amb.clave), descripcionAmbitoEgreso(amb.clave)}});
        for (int g = 0; g < amb.genericas.size(); ++g) {
            const GenericaEgresoTotales &gen = amb.genericas.at(g);
            nodos.append({int(nodos.size()), a, g, -1, {gen.generica}});
            for (int e = 0; e < gen.especificas.size(); ++e)
                nodos.append({int(nodos.size()), a, g, e, {gen.especificas.at(e).especifica}});
        }
    }
    m_indice.setItems(std::move(nodos));
}

// Sorts the hits by level, then rebuilds the tree from m_ambitos in its original order. A hit on a
// scope or a generic brings everything beneath it; a hit on a line brings only that line inside
// its generic.
QList<AmbitoEgresoTotales> EgresosBusqueda::filtrar(const QString &busqueda) const
{
    if (busqueda.trimmed().isEmpty())
        return m_ambitos;
    const QList<int> &hallados = m_indice.matching(busqueda);
    const QList<Nodo> &nodos = m_indice.items();
    QSet<int> ambitosEnteros;
    QSet<QPair<int, int>> genericasEnteras;
    QHash<QPair<int, int>, QList<int>> lineas;
    for (int i : hallados) {
        const Nodo &n = nodos.at(i);
        // A node's first -1 gives its level: without a generic it is a scope, without a specific
        // line it is a generic.
        if (n.generica < 0)
            ambitosEnteros.insert(n.ambito);
        else if (n.especifica < 0)
            genericasEnteras.insert({n.ambito, n.generica});
        else
            lineas[{n.ambito, n.generica}].append(n.especifica);
    }
    QList<AmbitoEgresoTotales> out;
    for (int a = 0; a < m_ambitos.size(); ++a) {
        const AmbitoEgresoTotales &amb = m_ambitos.at(a);
        // A scope found by its own text goes out whole with its original total, whatever its
        // children matched.
        if (ambitosEnteros.contains(a)) {
            out.append(amb);
            continue;
        }
        AmbitoEgresoTotales reducido;
        reducido.clave = amb.clave;
        for (int g = 0; g < amb.genericas.size(); ++g) {
            const GenericaEgresoTotales &gen = amb.genericas.at(g);
            if (genericasEnteras.contains({a, g})) {
                reducido.genericas.append(gen);
                continue;
            }
            const auto it = lineas.constFind({a, g});
            if (it == lineas.cend())
                continue;
            // Its own amounts: the lines kept do not sum to the group.
            GenericaEgresoTotales parcial = gen;
            parcial.especificas.clear();
            for (int e : *it)
                parcial.especificas.append(gen.especificas.at(e));
            reducido.genericas.append(parcial);
        }
        if (reducido.genericas.isEmpty())
            continue;
        // The total covers the generics kept, at their full amount: with generics of 300.00 and
        // 200.00 and one line of 50.00 matching in the second, it is 200.00.
        for (const GenericaEgresoTotales &g : std::as_const(reducido.genericas))
            reducido.total += g.comprometido;
        out.append(reducido);
    }
    return out;
}

// ---- KPI strip ----

EgresosKpiColores EgresosKpiColores::para(bool oscuro, facets::Argb gris)
{
    if (oscuro)
        return {0xFF38BDF8, 0xFF4ADE80, 0xFFFDE047, 0xFFC084FC, 0xFFE8C547, gris};
    return {0xFF0066FF, 0xFF00B050, 0xFFFF9500, 0xFF9333EA, 0xFFB8860B, gris};
}

namespace {

using FacetaGasto = facets::Facet<GastoPendiente, int>;

// Two keys, "Todos" as 0, the lower key first in the slices and on ties.
FacetaGasto facetaDosClaves(const QString &key, const QString &label, std::function<int(const GastoPendiente &)> keyOf,
                            QString etiqueta1, facets::Argb color1, QString etiqueta2, facets::Argb color2)
{
    FacetaGasto f;
    f.key = key;
    f.label = label;
    f.palette = {color1, color2};
    f.todosValue = QVariant(0);
    f.keyOf = std::move(keyOf);
    // Any key but 1 takes the second label, and sliceColorOf follows the same rule, so keyOf must
    // return 1 or 2.
    f.labelOf = [etiqueta1, etiqueta2](const int &k, const GastoPendiente *) { return k == 1 ? etiqueta1 : etiqueta2; };
    f.filterLeadsAtZero = true;
    f.leadsBefore = [](const int &a, const int &b) { return a < b; };
    f.orderBefore = [](const int &a, Decimal, const int &b, Decimal) { return a < b; };
    f.sliceColorOf = [color1, color2](const int &k) { return k == 1 ? color1 : color2; };
    f.tintOf = f.sliceColorOf;
    f.filterColorOf = f.sliceColorOf;
    f.tintFollowsLeader = true;
    // An expense with a total of 0, visible because of its payment, adds nothing to the donut.
    f.weightOf = [](const GastoPendiente &g) { return g.montoTotal; };
    f.valueOf = [](const int &k) { return QVariant(k); };
    f.keyFromValue = [](const QVariant &v) -> std::optional<int> { return v.toInt(); };
    return f;
}

// The card with the Part's rounding: each side to cents, shares of those;
// a whole at or below 0.005 draws no slices and leads with "—".
void ajustarTarjeta(facets::FacetCard &card, const FacetaGasto &f, const facets::Slice<GastoPendiente> &slice,
                    const std::optional<int> &filtro)
{
    // Cents first, then the sum, so the whole equals the two sides as shown: 10.004 and 5.004 give
    // 10.00 + 5.00 = 15.00, though the raw sum 15.008 would round to 15.01.
    const Decimal uno = aCentavos(facets::keyWeight(f, slice, 1));
    const Decimal dos = aCentavos(facets::keyWeight(f, slice, 2));
    const Decimal total = aCentavos(uno + dos);
    card.whole = total;
    if (total <= kUmbralEgreso) {
        card.segments.reset();
        card.leader = facets::Leader{QStringLiteral("—"), 0};
        card.tint = f.palette.first();
        return;
    }
    // Ties go to the first key; the sides compared as shown, in cents.
    const int clave = filtro ? *filtro : (dos > uno ? 2 : 1);
    // A chosen filter names the leader even when it is the lighter side: with 75.00 and 25.00 the
    // card leads with the first key at 75, or with the second at 25 when that one is filtered.
    card.leader = facets::Leader{f.labelOf(clave, nullptr), facets::sharePercent(clave == 1 ? uno : dos, total)};
    card.tint = f.sliceColorOf(clave);
}

} // namespace

EgresosKpiDonuts egresosKpiDonuts(const GastosRawCache &raw, const GastosData &data, FiltroTipoGasto tipo,
                                  FiltroAmbitoEgreso ambito, const CatalogoEconomicos &economicos,
                                  const EgresosKpiColores &colores)
{
    const QList<GastoPendiente> visibles = gastosEgresoVisibles(raw.gastos, economicos);
    const FacetaGasto fTipo =
        facetaDosClaves(QStringLiteral("tipo"), QStringLiteral("Tipo"),
                        [](const GastoPendiente &g) { return gastoEsEventual(g) ? kTipoEventual : kTipoRecurrente; },
                        QStringLiteral("Recurrente"), colores.pagado, QStringLiteral("Eventual"), colores.devengado);
    const FacetaGasto fAmbito = facetaDosClaves(
        QStringLiteral("ambito"), QStringLiteral("Ámbito"),
        [](const GastoPendiente &g) { return gastoEsAdministrativo(g) ? kAmbitoAdministracion : kAmbitoProduccion; },
        QStringLiteral("Producción"), colores.comprometido, QStringLiteral("Administración"), colores.administracion);

    std::optional<int> filtroTipo;
    if (tipo == FiltroTipoGasto::recurrente)
        filtroTipo = kTipoRecurrente;
    else if (tipo == FiltroTipoGasto::eventual)
        filtroTipo = kTipoEventual;
    std::optional<int> filtroAmbito;
    if (ambito == FiltroAmbitoEgreso::operativo)
        filtroAmbito = kAmbitoProduccion;
    else if (ambito == FiltroAmbitoEgreso::administrativo)
        filtroAmbito = kAmbitoAdministracion;

    // The engine works on pointers into visibles, which therefore has to stay alive and unchanged
    // until the cards are done.
    facets::FacetEngine<GastoPendiente> engine(facets::pointersOf(visibles), colores.gris);
    const int iTipo = engine.add(fTipo, filtroTipo);
    const int iAmbito = engine.add(fAmbito, filtroAmbito);
    EgresosKpiDonuts out{engine.card(iTipo), engine.card(iAmbito)};
    // The engine has built the cards with their menus; this step overwrites whole, leader and tint
    // with figures rounded to cents.
    ajustarTarjeta(out.tipo, fTipo, engine.sliceWithout(iTipo), filtroTipo);
    ajustarTarjeta(out.ambito, fAmbito, engine.sliceWithout(iAmbito), filtroAmbito);
    // Administration is offered only where administrative expenses belong to the view.
    if (data.idEjecutora && !raw.alcanceEjecutora)
        out.ambito.menu.erase(std::remove_if(out.ambito.menu.begin(), out.ambito.menu.end(),
                                             [](const facets::MenuEntry &e) { return e.value == QVariant(2); }),
                              out.ambito.menu.end());
    return out;
}

FiltroTipoGasto filtroTipoDesdeMenu(int valor)
{
    if (valor == kTipoRecurrente)
        return FiltroTipoGasto::recurrente;
    if (valor == kTipoEventual)
        return FiltroTipoGasto::eventual;
    return FiltroTipoGasto::todo;
}

FiltroAmbitoEgreso filtroAmbitoDesdeMenu(int valor)
{
    if (valor == kAmbitoProduccion)
        return FiltroAmbitoEgreso::operativo;
    if (valor == kAmbitoAdministracion)
        return FiltroAmbitoEgreso::administrativo;
    return FiltroAmbitoEgreso::todo;
}

// ---- Destination card ----

facets::Argb colorAmbitoEgreso(EgresoAmbitoClave clave)
{
    // egresosDestino repeats these three colours in its fixed slices; change both together, or a
    // generic will no longer match its scope's slice.
    switch (clave) {
    case EgresoAmbitoClave::operativo: return 0xFFB8860B;
    case EgresoAmbitoClave::eventual: return 0xFFB45309;
    case EgresoAmbitoClave::administrativo: return 0xFF6366F1;
    }
    return 0xFFB8860B;
}

bool EgresosDestino::vacio() const
{
    // A listed generic is enough to keep the card, even when the slices add up to nothing.
    return !(total > kUmbralEgreso) && top.isEmpty();
}

int shareDestino(Decimal monto, Decimal total)
{
    return total > Decimal() ? facets::sharePercent(monto, total) : 0;
}

QString textoRubrosMas(int omitted)
{
    return omitted == 1 ? QStringLiteral("1 rubro más") : QStringLiteral("%1 rubros más").arg(omitted);
}

namespace {

struct Candidato
{
    // Position in its own list, used both as the facet key and as the index back to the entry, so
    // each entry forms a group of its own.
    int orden = 0;
    EgresosDestinoSlice slice;
};

using FacetaDestino = facets::Facet<Candidato, int>;

FacetaDestino facetaDestino(qsizetype limite)
{
    FacetaDestino f;
    f.key = QStringLiteral("destino");
    f.keyOf = [](const Candidato &c) { return c.orden; };
    f.labelOf = [](const int &, const Candidato *c) { return c ? c->slice.label : QString(); };
    f.weightOf = [](const Candidato &c) { return c.slice.monto; };
    f.sliceColorOf = [](const int &) { return facets::Argb(0); };
    f.sliceLimit = limite;
    return f;
}

Decimal montoAmbito(const QList<AmbitoEgresoTotales> &ambitos, EgresoAmbitoClave clave)
{
    for (const AmbitoEgresoTotales &a : ambitos)
        if (a.clave == clave)
            return a.total;
    return {};
}

} // namespace

EgresosDestino egresosDestino(const QList<AmbitoEgresoTotales> &ambitos, const GastosRawCache &raw,
                              bool impuestosAplican)
{
    EgresosDestino d;
    // A breakdown, when present, is used whatever its total; cargasLaborales serves only in its
    // absence.
    const Decimal labor = raw.laborDesglose ? raw.laborDesglose->total() : raw.cargasLaborales;
    // The order here is the order on the card and decides ties for the leader. Renta enters by its
    // absolute value, so a negative amount also takes up a slice.
    const QList<EgresosDestinoSlice> posibles{
        {QStringLiteral("Operativos"), montoAmbito(ambitos, EgresoAmbitoClave::operativo), 0xFFB8860B},
        {QStringLiteral("Eventuales"), montoAmbito(ambitos, EgresoAmbitoClave::eventual), 0xFFB45309},
        {QStringLiteral("Administrativos"), montoAmbito(ambitos, EgresoAmbitoClave::administrativo), 0xFF6366F1},
        {QStringLiteral("IGV"), impuestosAplican ? raw.igvPorPagar : Decimal(), 0xFFB45309},
        {QStringLiteral("Renta"), impuestosAplican ? raw.impuestoRenta.abs() : Decimal(), 0xFF4F46E5},
        {QStringLiteral("Cargas laborales"), labor, 0xFF0D9488},
    };
    QList<Candidato> principales;
    for (const EgresosDestinoSlice &s : posibles) {
        if (s.monto > kUmbralEgreso) {
            principales.append({int(principales.size()), s});
            d.slices.append(s);
            d.total += s.monto;
        }
    }
    // The slices in their fixed order; the leader the heaviest, the earlier on ties.
    FacetaDestino fPrincipal = facetaDestino(0);
    fPrincipal.orderBefore = [](const int &a, Decimal, const int &b, Decimal) { return a < b; };
    fPrincipal.leadsBefore = [](const int &a, const int &b) { return a < b; };
    fPrincipal.sliceColorOf = [&principales](const int &k) { return principales.at(k).slice.color; };
    const facets::Slice<Candidato> todos = facets::pointersOf(principales);
    const facets::FacetCard card = facets::card(fPrincipal, todos, std::optional<int>(), facets::Argb(0));
    if (card.segments)
        d.segmentos = *card.segments;
    // Shares are whole percents worked out one by one, so they need not add up to 100.
    for (const Candidato &c : principales)
        d.shares.append(shareDestino(c.slice.monto, d.total));
    if (card.leader)
        for (const EgresosDestinoSlice &s : std::as_const(d.slices))
            if (s.label == card.leader->label)
                d.lider = s;
    d.liderShare = d.lider ? shareDestino(d.lider->monto, d.total) : 0;

    // The generics of every scope, the largest eight listed, the rest summed.
    QList<Candidato> rubros;
    for (const AmbitoEgresoTotales &a : ambitos)
        for (const GenericaEgresoTotales &g : a.genericas)
            if (g.comprometido > kUmbralEgreso)
                rubros.append({int(rubros.size()), {g.generica, g.comprometido, colorAmbitoEgreso(a.clave)}});
    constexpr int kRubros = 8;
    const facets::Slice<Candidato> slice = facets::pointersOf(rubros);
    const FacetaDestino fRubros = facetaDestino(kRubros);
    for (const facets::RankedGroup<int> &g : facets::rankedGroups(fRubros, slice)) {
        // With ten generics eight go to the list, omitted ends at 2 and resto holds the sum of the
        // last two.
        if (d.top.size() < kRubros) {
            d.top.append(rubros.at(g.key).slice);
        } else {
            ++d.omitted;
            d.resto += g.weight;
        }
    }
    return d;
}

// ---- Fiscal block ----

EgresosFiscalVista egresosFiscalVista(const GastosRawCache &raw, bool mostrarIgv, bool mostrarRenta,
                                      const QList<GenericaEgresoTotales> &gruposLabor,
                                      const std::optional<LaborRentabilidadDesglose> &laborDesglose,
                                      Decimal cargasLaborales)
{
    EgresosFiscalVista v;
    // What the caller computed takes precedence; the raw values fill in when it is missing or
    // empty.
    v.laborDesglose = laborDesglose ? laborDesglose : raw.laborDesglose;
    v.gruposLabor = gruposLabor.isEmpty() ? raw.gruposLabor : gruposLabor;
    const bool laborPresente = cargasLaborales > kUmbralEgreso || (v.laborDesglose && v.laborDesglose->tieneDatos());
    const bool sinLabor = !laborPresente && v.gruposLabor.isEmpty();
    // Renta is tested by absolute value, so a negative amount still keeps the block.
    const bool sinImpuestos = !(raw.igvPorPagar > kUmbralEgreso) && !(raw.impuestoRenta.abs() > kUmbralEgreso)
                              && raw.gruposImpuestos.isEmpty();
    // Taxes can keep the block alive only if at least one of them is to be shown; labour data does
    // so on its own.
    const bool vacio = sinLabor && ((!mostrarIgv && !mostrarRenta) || sinImpuestos);
    v.vacio = vacio || raw.periodo.isEmpty();
    if (v.vacio)
        return v;
    const QJsonValue rentaValor = raw.resumenFv621.value(QStringLiteral("resumen_renta"));
    const QJsonValue igvValor = raw.resumenFv621.value(QStringLiteral("resumen_igv"));
    // Unlike in bloqueFiscal, a block that is not a map is read as empty here and raises nothing.
    const QJsonObject resumenRenta = rentaValor.isObject() ? rentaValor.toObject() : QJsonObject();
    const QJsonObject resumenIgv = igvValor.isObject() ? igvValor.toObject() : QJsonObject();
    // Several months have no single period to parse, so the breakdown is put together from the
    // merged summary: one base fills the three base fields, and renta stays unset when the tax is
    // negligible.
    if (!raw.mesUnico) {
        if (raw.impuestoRenta.abs() > kUmbralEgreso) {
            RentaRentabilidadDesglose r;
            r.impuestoMes = raw.impuestoRenta;
            const Decimal base = montoSinComas(resumenRenta, "base_imponible");
            r.rentaNetaMes = base;
            r.rentaBaseMes = base;
            r.baseImponible = base;
            r.pagoCuenta = montoSinComas(resumenRenta, "pago_cuenta");
            v.renta = r;
        }
    } else {
        v.renta = parseRentaRentabilidadDesglose(raw.rentaEjercicio, raw.periodo, resumenRenta);
    }
    v.igv = parseIgvRentabilidadDesglose(resumenIgv);
    v.gruposIgv = gruposImpuestosIgv(raw.gruposImpuestos);
    v.gruposRenta = gruposImpuestosRenta(raw.gruposImpuestos);
    return v;
}

QString formatValueDetalleFiscal(const EgresoDetalleMetrica &linea)
{
    if (!linea.esPorcentaje) {
        const QString monto = formatAppCurrency(linea.valor, QStringLiteral("PEN"));
        // The minus comes from esDeduccion and is put before the formatted amount; the value's own
        // sign is not examined.
        return linea.esDeduccion ? QStringLiteral("\u2212 ") + monto : monto;
    }
    // In doubles, as the rate is read: 0.29 × 100 is not exactly 29.
    const double p = linea.valor.toDouble() * 100.0;
    // Whole percents drop the decimals: 0.5 gives "50%" and 0.015 gives "1.50%", while 0.29 falls
    // just short of 29 and so reads "29.00%".
    if (std::floor(p) == p)
        return QString::number(qint64(p)) + QLatin1Char('%');
    return QString::number(p, 'f', 2) + QLatin1Char('%');
}
