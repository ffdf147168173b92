/*
 * Times the path from services to the rows and geometry of the productivity timeline, over 10,000
 * made-up services and without any window. The services are turned into windows, the windows are
 * joined with the services by id, and the joined items are expanded into Gantt rows, from which
 * days, legend and geometry follow. The first two timed lambdas leave their last result in
 * variables that the later ones read, so the stages must keep this order. The counts printed
 * beside the times come from those same results.
 */
#include "bench_median.h"
#include "core/time/fecha_lima.h"
#include "features/modules/resultados/domain/productividad_timeline_geometria.h"
#include "features/modules/resultados/domain/productividad_ventana_fallback.h"
#include "features/modules/resultados/domain/productividad_ventana_logic.h"

#include <cstdio>

namespace {

constexpr int kServicios = 10000;

// Ten thousand services of 40 units over the twelve months of 2025, most with
// guides and a ticket, some open, a few without unit.
QList<Servicio> servicios()
{
    QList<Servicio> lista;
    lista.reserve(kServicios);
    for (int i = 1; i <= kServicios; ++i) {
        Servicio s;
        s.idServicio = i;
        s.codigo = QStringLiteral("EXP-2025-%1").arg(i, 6, 10, QLatin1Char('0'));
        // Every 97th service has no unit, 103 in all; the others spread over ids 0 to 39, so
        // service 98 belongs to unit 18.
        s.idEjecutora = i % 97 == 0 ? std::nullopt : std::optional<qint64>(i % 40);
        // 7 and 365 share no factor, so 365 services in a row fall on 365 different days: the
        // first on 8 January, the 365th on 1 January.
        const QDate fecha = QDate(2025, 1, 1).addDays((i * 7) % 365);
        s.fechaServicio = fecha;
        if (i % 5 != 0)
            s.fechaGuiaRemision = fecha.addDays(i % 9);
        if (i % 3 == 0)
            s.fechaGuiaTransportista = fecha.addDays(i % 4);
        // The lags are independent, so dates need not follow each other: service 11 has its ticket
        // on the day of service and its guide two days later. Services at the end of December can
        // carry dates in January 2026.
        if (i % 4 != 0)
            s.fechaTicketPeso = fecha.addDays(i % 11);
        s.estado = i % 6 == 0 ? QStringLiteral("borrador") : QStringLiteral("confirmado");
        lista.append(std::move(s));
    }
    return lista;
}

} // namespace

int main()
{
    const QList<Servicio> lista = servicios();
    QList<ProductividadVentana> ventanas;
    const double fallback = benchMedianMs(15, [&] { ventanas = buildVentanasProductividadFallback(lista); });

    // Built outside the measurement, so the join figure leaves out the cost of filling the hash.
    QHash<qint64, Servicio> porId;
    for (const Servicio &s : lista)
        porId.insert(s.idServicio, s);
    QList<ProductividadSecuenciaItem> items;
    const double join = benchMedianMs(15, [&] { items = joinVentanasConServicios(porId, ventanas); });
    qsizetype filas = 0;
    const double expand = benchMedianMs(15, [&] { filas = expandFilasGantt(items).size(); });

    // What the timeline does on each build of its inputs: the rows, their
    // calendar days, the legend and one width's geometry.
    qsizetype ticks = 0;
    const double layout = benchMedianMs(15, [&] {
        // Expands the rows again, as the timeline would, so this figure includes the previous one;
        // the difference between them is the cost of days, legend and geometry.
        const QList<ProductividadGanttFila> rows = expandFilasGantt(items);
        const QList<productividad_timeline::FilaDias> dias = productividad_timeline::diasDeFilas(rows);
        const productividad_timeline::Leyenda leyenda = productividad_timeline::leyenda(rows);
        productividad_timeline::Entrada e;
        e.rangoDesde = QDate(2025, 1, 1);
        e.rangoHasta = QDate(2025, 12, 31);
        e.anchoDisponible = 1200;
        e.anchoEtiquetas = 150;
        e.filas = int(rows.size());
        // Adding both sizes makes use of the geometry and the legend alike, and gives the count
        // printed as ticks and units.
        ticks = productividad_timeline::calcular(e, dias).ticks.size() + leyenda.unidades.size();
    });

    std::printf("productivity fallback, %d services: %.2f ms (%lld windows)\n", kServicios, fallback,
                static_cast<long long>(ventanas.size()));
    std::printf("join with the services: %.2f ms\n", join);
    std::printf("expandFilasGantt, %lld items: %.2f ms (%lld rows)\n", static_cast<long long>(items.size()), expand,
                static_cast<long long>(filas));
    std::printf("expandFilasGantt and the timeline's layout, %lld items: %.2f ms (%lld ticks and units)\n",
                static_cast<long long>(items.size()), layout, static_cast<long long>(ticks));
    return 0;
}
