// The eventual-expense page's rebuild over 10,000 rows: the search, the scope
// rule (catalogue looked up once per rebuild) and the units, as every
// keystroke and notification runs them; the month test of several months;
// the once-per-load index; and the eventual KPI strip (every card recounted,
// with a filter set) as each rebuild runs it.
#include "features/modules/economicos/models/economico.h"
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"
#include "features/modules/gastos/domain/gastos_fechas.h"
#include "features/modules/gastos/domain/gastos_kpi.h"

#include "bench_median.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kRows = 10000;

// Every fourth concept is recurrent and every third administrative, on separate cycles, so both
// scopes hold both kinds. Of the 200, 100 are eventual and operating, and 50 are eventual and
// administrative.
QList<Economico> catalogo()
{
    QList<Economico> out;
    for (int i = 1; i <= 200; ++i) {
        Economico e;
        e.idEconomico = i;
        e.frecuencia = i % 4 ? QStringLiteral("eventual") : QStringLiteral("recurrente");
        e.ambito = i % 3 ? QStringLiteral("operativo") : QStringLiteral("administrativo");
        e.generica = QStringLiteral("Genérica %1").arg(i % 20);
        e.especifica = QStringLiteral("Específica %1").arg(i);
        out.append(e);
    }
    return out;
}

QList<GastoEventual> filas()
{
    QList<GastoEventual> out;
    out.reserve(kRows);
    for (int i = 1; i <= kRows; ++i) {
        GastoEventual g;
        g.idGasto = i;
        // Month and day follow separate cycles: row 1 is dated 2024-02-02 and row 12 is dated
        // 2024-01-13. Days stop at 28, so every date exists in every month.
        g.fechaGasto = QStringLiteral("2024-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        g.descripcion = QStringLiteral("Peaje tramo %1 ruta Ica–Nazca").arg(i);
        g.monto = Decimal::fromUnits(qint64(i) * 13700);
        // Ids run from 1 to 230 while the catalogue ends at 200, so row 200, with id 201, finds no
        // concept.
        g.idEconomico = 1 + i % 230; // some concepts unknown to the catalogue
        // Ids run from 1 to 40 and main permits 1 to 30, so a quarter of the rows belong to units
        // outside the permitted set. The name counts from 0, so unit 1 is called Unidad 0.
        g.idEjecutora = 1 + i % 40;
        g.economicoDetalle = QStringLiteral("Operativo › Genérica %1 › Específica %2").arg(i % 20).arg(i % 200);
        g.ejecutoraNombre = QStringLiteral("Unidad %1").arg(i % 40);
        g.ejecutoraResponsableNombre = QStringLiteral("Responsable %1").arg(i % 97);
        out.append(g);
    }
    return out;
}


} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<Economico> cat = catalogo();
    const QList<GastoEventual> rows = filas();
    QSet<qint64> units;
    for (qint64 u = 1; u <= 30; ++u)
        units.insert(u);
    const EjecutorasPermitidas permitidas = units;

    for (const GastosAmbitoModulo ambito : {GastosAmbitoModulo::operativo, GastosAmbitoModulo::administrativo}) {
        const QString name = ambito == GastosAmbitoModulo::operativo ? QStringLiteral("operating") : QStringLiteral("administrative");
        // A new search object for each scope, so neither the index nor earlier search results
        // carry over to the second round.
        GastosEventualesBusqueda busqueda(ambito);
        const double index = benchMedianMs(11, [&] { busqueda.setItems(rows); });
        // Written by every timed run and read after it, so it holds the count of the last run. The
        // copies below save it before the next measurement overwrites it.
        qsizetype kept = 0;
        const auto rebuild = [&](const QString &search) {
            // The catalogue lookup is built inside the timed block because a rebuild pays for it
            // each time. All 51 runs of one measurement use the same text.
            return benchMedianMs(51, [&] {
                const EconomicosPorId porId(cat);
                kept = busqueda.trasBusqueda(search, porId, permitidas).size();
            });
        };
        const double all = rebuild(QString());
        const qsizetype allKept = kept;
        const double text = rebuild(QStringLiteral("unidad 1"));
        const qsizetype textKept = kept;
        // A text nothing extends: every keystroke rescans all rows.
        const double fresh = benchMedianMs(51, [&] {
            // One run makes two searches, and the median is halved to give the cost of one. They
            // share a single catalogue lookup, so each carries half of its cost.
            const EconomicosPorId porId(cat);
            kept = busqueda.trasBusqueda(QStringLiteral("ruta"), porId, permitidas).size();
            kept += busqueda.trasBusqueda(QStringLiteral("tramo"), porId, permitidas).size();
        }) / 2;
        const double id = rebuild(QStringLiteral("id 4321"));
        out << name << ": index once per load " << index << " ms; rebuild, no search " << all << " ms (" << allKept
            << " rows); text " << text << " ms (" << textKept << "); text rescanning all " << fresh << " ms; id "
            << id << " ms\n";
    }
    const MesesSeleccion meses = QStringList{QStringLiteral("2024-01"), QStringLiteral("2024-03"), QStringLiteral("2024-07")};
    qsizetype enMeses = 0;
    const double months = benchMedianMs(51, [&] {
        // Reset on every run, otherwise the count would add up over all 51. The three months hold
        // 2,500 of the 10,000 rows: 833 in January, 834 in March and 833 in July.
        enMeses = 0;
        for (const GastoEventual &g : rows)
            enMeses += gastos_fechas::fechaGastoEnPeriodo(g.fechaGasto, meses) ? 1 : 0;
    });
    out << "month test of three months over " << kRows << " rows: " << months << " ms (" << enMeses << " kept)\n";

    // Built once and outside the timed block, unlike in the search loop, so the strip's figure
    // leaves it out. The context keeps a pointer to it, so it must outlive every use of the
    // context.
    const EconomicosPorId porId(cat);
    const gastos_kpi::Contexto ctx{GastosAmbitoModulo::operativo, &porId, nullptr, 0x80808080};
    gastos_kpi::FiltrosEv filtros;
    filtros.estado = gastos_kpi::kEstadoPendiente;
    qsizetype visibles = 0;
    // Recomputes the whole panel from the rows on each run. Only the length of its visible list is
    // kept, for the printed line.
    const double strip = benchMedianMs(21, [&] {
        const gastos_kpi::PanelEv panel = gastos_kpi::computePanelEv(rows, filtros, ctx);
        visibles = panel.visibles.size();
    });
    out << "eventual KPI strip over " << kRows << " rows, state filter set: " << strip << " ms (" << visibles
        << " listed)\n";
    return 0;
}
