// The payroll month of 3,000 lines: the sort by family and name, the table
// given the lines for the first time (sort, in-place sync, sizes), the same
// lines again (a reload), one line changed, a search keystroke (filter and
// sync) and a scroll step of the table, as the screen does them.
#include "features/modules/planillas/domain/planilla_reglas.h"
#include "features/modules/planillas/ui/planilla_movimiento_table.h"

#include "bench_median.h"
#include "bench_scroll.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTableView>

#include <cstdio>

namespace {

constexpr int kLineas = 3000;

// The data depends on nothing but the index, so each start of the bench sorts and filters the same
// month.
QList<MovimientoPlanilla> mes()
{
    const char *nombres[] = {"Rosa Quispe Mamani", "Beto Huamán Torres", "Carla Díaz Ñahui", "Ángel Ramos Soto",
                             "Lucía Flores Vega", "Óscar Chávez León"};
    // Indexed by i % 5, in step with requiere_sustento below: remainders 1 and 2 are the fees and
    // the service contract, the two that need a supporting document.
    const char *modalidades[] = {"planilla", "recibo_honorarios", "locacion_servicios", "planilla", "planilla"};
    QList<MovimientoPlanilla> out;
    out.reserve(kLineas);
    for (int i = 0; i < kLineas; ++i) {
        // Runs from 1200 to 5199, so the net pay, 200 less for the 80 of deductions and the
        // worker's 120, never falls below 1000.
        const int ingresos = 1200 + (i * 37) % 4000;
        // 7919 shares no factor with 3000, so i * 7919 % kLineas gives each number from 0 to 2999
        // once: 0, 1919, 838 and so on. Full names are therefore unique and arrive out of order,
        // which leaves the sort real work.
        const QJsonObject o{{"id_movimiento", i + 1}, {"id_trabajador", i + 1}, {"id_periodo", 1},
                            {"ingresos", ingresos}, {"descuentos", 80}, {"aporte_trabajador", 120},
                            {"aporte_empleador", 90}, {"neto_a_pagar", ingresos - 200},
                            {"nombre_completo", QString::fromUtf8(nombres[(i * 7) % 6]) + QStringLiteral(" %1").arg(i * 7919 % kLineas)},
                            {"numero_documento", QStringLiteral("4%1").arg(i, 7, 10, QChar('0'))},
                            {"modalidad_laboral", modalidades[i % 5]},
                            {"requiere_sustento", i % 5 == 1 || i % 5 == 2}, {"tiene_sustento", i % 2 == 0},
                            {"detalle_json", QJsonObject{{"ingresos", QJsonArray{QJsonObject{{"codigo_concepto", "REMUNERACION_BASICA"},
                                                                                              {"monto", ingresos - 100}}}}}}};
        out.append(MovimientoPlanilla::fromJson(o));
    }
    return out;
}

void linea(const char *paso, double ms)
{
    std::printf("%-58s %8.2f ms\n", paso, ms);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchUseLightTheme();
    const QList<MovimientoPlanilla> lineas = mes();

    linea("sort of 3,000 lines (family, then name)", benchMedianMs(9, [&] { (void)planilla_reglas::ordenarLineas(lineas); }));

    // A new table each run: every row is new to the model.
    const double primera = benchMedianMs(5, [&] {
        // Building and destroying the table falls inside the timed lambda. It is never shown, so
        // the figure holds no painting.
        PlanillaMovimientoTable t;
        t.resize(1280, 720);
        t.setLineas(lineas, false);
    });
    linea("first sync: sort, 3,000 rows into the model, sizes", primera);

    // This one table serves all the measurements below, in order. Showing and filling it and
    // handling the pending events first keeps the first layout out of the reload figure.
    PlanillaMovimientoTable tabla;
    tabla.resize(1280, 720);
    tabla.show();
    tabla.setLineas(lineas, false);
    QApplication::processEvents();
    linea("reload with the same lines (sort, sync, repaint)", benchMedianMs(9, [&] {
              tabla.setLineas(lineas, false);
              // repaint() paints before it returns; update() would only queue the paint and leave
              // it outside the measured time.
              tabla.vista()->viewport()->repaint();
          }));

    // A copy, so `lineas` stays as it was for the search below. The lists share their data until
    // the first write, so the first pass also pays for the detach, which the median hides.
    QList<MovimientoPlanilla> cambiadas = lineas;
    int vuelta = 0;
    linea("one line changed (sort, sync, repaint)", benchMedianMs(9, [&] {
              // The counter makes each pass differ from what the table already holds: 5001, then
              // 5002, up to 5009. A fixed amount would turn every pass after the first into a
              // plain reload.
              cambiadas[1500].ingresos = Decimal::fromInteger(5000 + ++vuelta);
              tabla.setLineas(cambiadas, false);
              tabla.vista()->viewport()->repaint();
          }));

    // "quispe" typed a letter at a time, then cleared, each keystroke filtering and syncing.
    const QString consulta = QStringLiteral("quispe");
    QList<qint64> teclas;
    for (int r = 0; r < 5; ++r) {
        // Seven steps for six letters: n = 1 to 6 gives "q" to "quispe", and n = 7 the empty text
        // that clears the search. Five rounds make 35 samples.
        for (int n = 1; n <= consulta.size() + 1; ++n) {
            const QString q = n <= consulta.size() ? consulta.left(n) : QString();
            QElapsedTimer t;
            t.start();
            // Filters the whole month each time, not the previous result, so a longer text starts
            // from all 3,000 lines too.
            tabla.setLineas(planilla_reglas::filtrarLineas(lineas, q), false);
            tabla.vista()->viewport()->repaint();
            teclas << t.nsecsElapsed();
        }
    }
    std::sort(teclas.begin(), teclas.end());
    // With 35 sorted samples, index 17 is the exact middle and the last one the slowest.
    linea("search keystroke (filter, sort, sync, repaint): median", teclas.at(teclas.size() / 2) / 1e6);
    linea("search keystroke: slowest", teclas.last() / 1e6);

    // The last keystroke cleared the search, so the scroll runs over the unfiltered lines. Moving
    // this block above the final round would measure a shorter table.
    std::printf("table scroll step of 40 px: ");
    std::fflush(stdout);
    reportScrollFrames(tabla.vista(), 40);
    return 0;
}
