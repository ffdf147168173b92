// The SIRE saved book of 10,000 rows with "Mostrar todos": the rows handed
// to the register table, a scroll step of the table painted, and each
// keystroke of a search typed letter by letter (filter and table), as the
// screen does them. The load itself (each row's texts folded once) apart.
#include "features/modules/sire/domain/sire_libro_guardado.h"
#include "features/modules/sire/ui/sire_registros_tabla.h"

#include "bench_median.h"
#include "bench_scroll.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTableView>

namespace {

constexpr int kFilas = 10000;

QList<QJsonObject> libro()
{
    const QStringList nombres{"Transportes Ñandú S.A.C.", "Grifo El Camión E.I.R.L.", "Servicentro Los Ángeles S.R.L.",
                              "Llantas del Sur S.A.", "Ferretería San José E.I.R.L."};
    QList<QJsonObject> filas;
    filas.reserve(kFilas);
    for (int i = 0; i < kFilas; ++i) {
        QJsonObject o{{"row_crc", QString::number(i, 16)},
                      {"tipo", i % 7 ? "01" : "07"},
                      {"serie", QString("F%1").arg(i % 40 + 1, 3, 10, QChar('0'))},
                      {"numero", QString::number(10000 + i)},
                      {"fecha_emision", QString("2025-03-%1").arg(i % 28 + 1, 2, 10, QChar('0'))},
                      {"ruc_proveedor", QString("20%1").arg(100000000 + i * 37 % 899999999, 9, 10, QChar('0'))},
                      {"razon_social_proveedor", nombres.at(i % nombres.size()) + " " + QString::number(i % 300)},
                      {"base_imponible", 100 + i % 900},
                      {"igv", (100 + i % 900) * 0.18},
                      {"total", (100 + i % 900) * 1.18},
                      {"moneda", i % 9 ? "PEN" : "USD"},
                      {"en_app", i % 3 == 0}};
        if (i % 50 == 0)
            o.insert("anulado", true);
        filas << o;
    }
    return filas;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchUseLightTheme();
    const QList<QJsonObject> filas = libro();

    SireLibroGuardado guardado(true);
    const double carga = benchMedianMs(5, [&] { guardado.cargar(filas); });

    SireRegistrosTabla tabla(true, true);
    tabla.resize(1280, 700);
    tabla.show();
    QApplication::processEvents();
    // From the default 25 rows to all of them, as the rows menu does.
    QList<qint64> muestras;
    for (int r = 0; r < 9; ++r) {
        tabla.setFilas(guardado.filtrar(QString(), SireLibroGuardado::kLimitePorDefecto));
        tabla.vista()->viewport()->repaint();
        QElapsedTimer t;
        t.start();
        tabla.setFilas(guardado.filtrar(QString(), 0));
        tabla.vista()->viewport()->repaint();
        muestras << t.nsecsElapsed();
    }
    std::sort(muestras.begin(), muestras.end());
    const double mostrarTodos = muestras.at(muestras.size() / 2) / 1e6;

    const QList<qint64> frames = benchScrollFrames(tabla.vista(), 40);

    // A search typed one letter at a time, each keystroke filtering and handing the rows over.
    const QString consulta = QStringLiteral("transportes");
    QList<qint64> teclas;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        for (int n = 1; n <= consulta.size(); ++n) {
            QElapsedTimer t;
            t.start();
            tabla.setFilas(guardado.filtrar(consulta.left(n), 0));
            tabla.vista()->viewport()->repaint();
            teclas << t.nsecsElapsed();
        }
        tabla.setFilas(guardado.filtrar(QString(), 0));
    }
    std::sort(teclas.begin(), teclas.end());

    qInfo("SIRE book, %d rows: load (texts folded) %.2f ms; \"Mostrar todos\" rows built and painted %.2f ms (median)",
          kFilas, carga, mostrarTodos);
    qInfo("scroll step of 40 px: %lld frames, median %.2f ms, 99th percentile %.2f ms, slowest %.2f ms",
          qlonglong(frames.size()), frames.at(frames.size() / 2) / 1e6, frames.at(frames.size() * 99 / 100) / 1e6,
          frames.last() / 1e6);
    qInfo("keystroke of the search (filter, rows handed over, painted): %lld keystrokes, median %.2f ms, slowest %.2f ms",
          qlonglong(teclas.size()), teclas.at(teclas.size() / 2) / 1e6, teclas.last() / 1e6);
    return 0;
}
