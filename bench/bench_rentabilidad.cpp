/*
 * Times the costs of a year's profit chart: grouping results into buckets, making series from the
 * buckets, and repainting on hover. One made-up year feeds all three. The first two are plain
 * function calls, the second reading the buckets the first left behind; the hover uses a real
 * chart widget, shown and fully animated, that paints into an image.
 */
#include "bench_median.h"
#include "features/modules/resultados/ui/resultados_utilidad_chart.h"

#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPainter>

#include <cstdio>

namespace {

constexpr int kResultados = 3000;

// A year of services: three thousand results over 2025, a third not complete,
// and two eventual expenses a day.
ResultadosUtilidadChartDatos datosDeUnAnio()
{
    ResultadosUtilidadChartDatos d;
    for (int m = 1; m <= 12; ++m)
        d.meses << QStringLiteral("2025-%1").arg(m, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= kResultados; ++i) {
        RentabilidadViajeResult r;
        r.servicio.idServicio = i;
        const QDate fin = QDate(2025, 1, 1).addDays((i * 7) % 365);
        // The service starts two days before its end date, so it can fall outside the year:
        // service 1460 ends on 1 January and, being a multiple of 4, has no ticket, which leaves
        // it only 30 December 2024.
        r.servicio.fechaServicio = fin.addDays(-2);
        if (i % 4 != 0)
            r.servicio.fechaTicketPeso = fin;
        r.servicio.estadoServicioOperativo = i % 3 == 0 ? QStringLiteral("pendiente") : QStringLiteral("completo");
        r.ingreso = Decimal::fromInteger(1000 + i % 700);
        // Income runs from 1000 to 1699 and cost from 400 to 1299 on different cycles, so some
        // services lose money: number 899 earns 1199, costs 1299 and ends at -100.
        r.costoDirecto = Decimal::fromInteger(400 + i % 900);
        r.utilidadOperativa = r.ingreso - r.costoDirecto;
        r.utilidadBruta = r.utilidadOperativa - Decimal::fromInteger(20);
        // The totals are summed from the same rows, so the summary agrees with the results. The 20
        // added to the eventual expenses is the 20 taken from each gross profit.
        d.resumen.ingreso += r.ingreso;
        d.resumen.costoDirecto += r.costoDirecto;
        d.resumen.utilidadOperativa += r.utilidadOperativa;
        d.resumen.utilidadBruta += r.utilidadBruta;
        d.resumen.gastosEventuales += Decimal::fromInteger(20);
        d.resultados << r;
    }
    RentabilidadPeriodoSnapshot snapshot;
    // Integer division puts two expenses on each day: rows 0 and 1 on 1 January, 728 and 729 on 31
    // December.
    for (int i = 0; i < 730; ++i)
        snapshot.egresosEventuales << QJsonObject{
            {QStringLiteral("tipo_gasto"), QStringLiteral("eventual")},
            {QStringLiteral("fecha_gasto"), QDate(2025, 1, 1).addDays(i / 2).toString(Qt::ISODate)},
            {QStringLiteral("monto"), 35.5}};
    d.snapshot = snapshot;
    d.utilidadNeta = d.resumen.utilidadBruta - Decimal::fromInteger(250000);
    d.titulo = QStringLiteral("Evolución de utilidad");
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const ResultadosUtilidadChartDatos d = datosDeUnAnio();
    // A fixed date, the last of the data, so the figures do not depend on the day the bench runs.
    const QDate hoy(2025, 12, 31);
    utilidad_chart::Buckets buckets;
    const double tBuckets = benchMedianMs(21, [&] {
        buckets = utilidad_chart::construirBuckets(d.resultados, d.resumen, d.utilidadNeta, d.snapshot, d.meses, hoy);
    });
    utilidad_chart::Series series;
    const double tSeries = benchMedianMs(21, [&] {
        series = utilidad_chart::construirSeries(buckets, d.resumen, d.utilidadNeta,
                                                 utilidad_chart::rangoPeriodo(d.meses, hoy), false);
    });

    ResultadosUtilidadChart chart(d);
    chart.resize(1280, 360);
    chart.show();
    UtilidadChartArea *area = chart.area();
    // Spins the event loop until the opening animation is over; a hover timed earlier would paint
    // a chart still growing. The chart has to be shown before this.
    while (area->progreso() < 1.0)
        app.processEvents();
    // Made after the chart is shown, when the area has its laid-out size. Premultiplied ARGB is a
    // format Qt's raster painter draws to directly.
    QImage lienzo(area->size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    const int n = int(chart.series().operativa.size());
    // A hover moves the touched day and repaints; nothing is computed again.
    const double tHover = benchMedianMs(41, [&] {
        // The step of 37 touches another point on each pass; with 365 points the 10th pass is at
        // 370 % 365 = 5. A step that is a multiple of n would touch the same point each time.
        area->tocar((i += 37) % n);
        QPainter p(&lienzo);
        area->render(&p);
    });

    std::printf("profit chart buckets, %d results and %lld eventual rows: %.2f ms (%lld days)\n", kResultados,
                static_cast<long long>(d.snapshot->egresosEventuales.size()), tBuckets,
                static_cast<long long>(buckets.size()));
    std::printf("series and labels: %.2f ms\n", tSeries);
    std::printf("hover repaint at 1280 px, %d points: %.2f ms\n", n, tHover);
    return 0;
}
