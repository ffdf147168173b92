/*
 * Times the computations behind the expenses view on generated data held in memory, with no
 * service, window or application object. One set of raw expenses feeds three measures: a full
 * build, a build under both filters, and a search over the groups already built. The measures
 * share the view data and the search helper, which each build overwrites, so their order matters
 * and the unfiltered view is rebuilt before the search is timed.
 */
#include "bench_median.h"
#include "features/modules/resultados/domain/egresos_vista.h"

#include <cstdio>

namespace {

constexpr int kGastos = 10000;

// Ten thousand expenses of one month: 60 generic concepts with 6 specific
// lines each, a fifth eventual, a quarter administrative, some without type.
GastosRawCache periodo()
{
    GastosRawCache raw;
    raw.periodo = QStringLiteral("202505");
    raw.mesUnico = QStringLiteral("2025-05");
    raw.alcanceEjecutora = true;
    raw.gastos.reserve(kGastos);
    for (int i = 1; i <= kGastos; ++i) {
        GastoPendiente g;
        g.idGasto = i;
        g.fechaGasto = QDate(2025, 5, 1 + i % 28);
        // Spreads the amounts over 100,000 to 999,999 units without a random source, so runs can
        // be compared: expense 1 gets 107,919. The largest product, about 79 million, still fits
        // an int.
        g.montoTotal = Decimal::fromUnits(qint64(100000 + (i * 7919) % 900000));
        // Every third expense keeps a default amount here, and the others are paid in full.
        g.pagado = i % 3 ? g.montoTotal : Decimal();
        // The test for 5 comes first, so expense 55 is eventual, while 11 and 22 are left without
        // a type.
        g.tipoGasto = i % 5 == 0 ? QStringLiteral("eventual") : (i % 11 == 0 ? QString() : QStringLiteral("recurrente"));
        g.economicoAmbito = i % 4 == 0 ? QStringLiteral("administrativo") : QStringLiteral("operativo");
        g.economicoGenerica = QStringLiteral("Genérica %1").arg(i % 60);
        g.economicoEspecifica = QStringLiteral("Específica %1-%2").arg(i % 60).arg(i % 6);
        g.idEjecutora = i % 40;
        raw.gastos.append(std::move(g));
    }
    // Both lists hold the same expenses, so the scope excludes nothing. QList shares its data, so
    // no rows are copied here.
    raw.gastosEnAlcance = raw.gastos;
    return raw;
}

} // namespace

int main()
{
    const GastosRawCache raw = periodo();
    const CatalogoEconomicos catalogo;
    const EgresosKpiColores colores = EgresosKpiColores::para(false, 0xFF999999);
    // Kept outside the lambdas so that the last build survives the timing and can be searched.
    GastosData data;
    EgresosBusqueda busqueda;
    // What a load or a filter change builds: the view, the search texts and both donuts.
    const double build = benchMedianMs(9, [&] {
        data = construirVistaGastos(raw, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, catalogo);
        // The search texts are prepared from the scopes that pass the filter, so this has to
        // follow the build that fills data.
        busqueda.preparar(filtrarGastosPorAmbitoLista(data.ambitos, data.filtroAmbito));
        const EgresosKpiDonuts d = egresosKpiDonuts(raw, data, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo,
                                                    catalogo, colores);
        (void)d;
    });
    // Leaves the donuts out, so compare this with the first figure with that in mind.
    const double buildFiltro = benchMedianMs(9, [&] {
        data = construirVistaGastos(raw, FiltroTipoGasto::eventual, FiltroAmbitoEgreso::operativo, catalogo);
        busqueda.preparar(filtrarGastosPorAmbitoLista(data.ambitos, data.filtroAmbito));
    });
    // The previous measure left the data narrowed to eventual, operational expenses; without this
    // rebuild the search would scan only those.
    data = construirVistaGastos(raw, FiltroTipoGasto::todo, FiltroAmbitoEgreso::todo, catalogo);
    busqueda.preparar(data.ambitos);
    // A keystroke: the built groups filtered, then the destination figures of what is left.
    const QStringList teclas{QStringLiteral("g"), QStringLiteral("ge"), QStringLiteral("gen"),
                             QStringLiteral("específica 1"), QStringLiteral("específica 17-3"), QStringLiteral("soporte")};
    // Overwritten by each text, so what is printed is the count for the last one, "soporte", a
    // word found in none of the generated names.
    qsizetype quedan = 0;
    // A sample covers the six texts together and the median is divided by six: a 3 ms sample is
    // reported as 0.5 ms per keystroke.
    const double tecla = benchMedianMs(15, [&] {
        for (const QString &t : teclas) {
            const QList<AmbitoEgresoTotales> vis = busqueda.filtrar(t);
            quedan = vis.size();
            const EgresosDestino dest = egresosDestino(vis, raw, true);
            (void)dest;
        }
    }) / double(teclas.size());

    std::printf("expenses view, %d expenses (view, search texts, two donuts): %.2f ms\n", kGastos, build);
    std::printf("expenses view under both filters: %.2f ms\n", buildFiltro);
    std::printf("keystroke over the built groups (filter + destination): %.3f ms (%lld scopes left)\n", tecla,
                static_cast<long long>(quedan));
    return 0;
}
