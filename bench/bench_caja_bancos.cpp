/*
 * Times an account statement from building its rows to scrolling them. fuente() makes a fixed set
 * of movements, construir() turns it into rows and a search object indexes them; those same rows
 * then feed the table, the simulated typing and the narrow list. The steps share state and run in
 * order: the build leaves the rows and the index for the later ones, and each view is exposed
 * before it is filled, so that the paints that follow are real.
 */
#include "bench_cifras.h"
#include "bench_scroll.h"
#include "features/modules/caja_bancos_estado/domain/estado_cuenta_movimientos.h"
#include "features/modules/caja_bancos_estado/ui/estado_cuenta_vistas.h"

#include <QApplication>
#include <QListView>
#include <QTableView>
#include <QtTest>

namespace {

constexpr int kFilas = 10000;

// 10,000 statement rows: collections, payments (every fourth with its bank
// commission) and transfers over one month.
EstadoCuentaFuente fuente()
{
    EstadoCuentaFuente f;
    f.saldoApertura = *Decimal::fromString(u"25000");
    int filas = 0;
    // The bound is on rows, not on i, because a payment with commission counts for two. Every 20
    // values of i give 22 rows, so the loop stops after i = 9091 with exactly 10,000.
    for (int i = 1; filas < kFilas; ++i) {
        const QDate dia(2025, 3, 1 + i % 28);
        if (i % 5 < 2) {
            Cobro c;
            c.idCobro = i;
            c.fechaCobro = dia;
            c.monto = Decimal::fromDouble(100 + i % 900);
            c.itf = *Decimal::fromString(u"0.05");
            c.terceroNombre = QStringLiteral("Transportes del Sur %1 S.A.C.").arg(i % 300);
            c.servicioGuia = QStringLiteral("T001-%1").arg(i, 8, 10, QLatin1Char('0'));
            f.cobros << c;
            ++filas;
        } else if (i % 5 < 4) {
            Pago p;
            p.idPago = i;
            p.fechaPago = dia;
            p.monto = Decimal::fromDouble(50 + i % 400);
            p.descripcionPago = QStringLiteral("Combustible · Ruta %1").arg(i % 40);
            p.ejecutoraNombre = QStringLiteral("Sede %1").arg(i % 12);
            if (i % 4 == 0)
                p.comisionBancaria = *Decimal::fromString(u"2.50");
            f.pagos << p;
            filas += i % 4 == 0 ? 2 : 1;
        } else {
            TransferenciaInternaLine t;
            t.idTransferencia = i;
            t.fechaMovimiento = dia;
            t.monto = Decimal::fromDouble(300);
            t.esEntradaCuenta = i % 2 == 0;
            t.bancoOrigen = QStringLiteral("BCP");
            t.aliasDestino = QStringLiteral("Ahorros");
            f.transferencias << t;
            ++filas;
        }
    }
    return f;
}

void informar(const char *que, const BenchCifra &c)
{
    qInfo("%s: first %.2f ms, median %.2f ms, worst %.2f ms", que, c.primera, c.mediana, c.peor);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchUseLightTheme();
    const EstadoCuentaFuente f = fuente();

    // Once per load: the rows, their order and running balance, and the folded search texts.
    QList<MovimientoItem> filas;
    estado_cuenta::Busqueda busqueda;
    // The last of the five runs leaves filas and busqueda filled for the steps below.
    informar("statement built and indexed (once per load)", benchMedir(5, false, [&](int) {
                 filas = estado_cuenta::construir(f);
                 busqueda.setFilas(filas);
             }));
    qInfo("%lld rows", qlonglong(filas.size()));

    EstadoCuentaTabla tabla;
    tabla.resize(1280, 800);
    tabla.show();
    QTest::qWaitForWindowExposed(&tabla);
    EstadoCuentaTotales totales;
    tabla.setDatos(filas, totales);
    QApplication::processEvents();

    // A keystroke: the search over the folded keys, the rows handed to the table, the repaint.
    const QString texto = QStringLiteral("transportes del sur 12");
    // The 22 characters run twice: n goes from 1 to 22 and at i = 22 falls back to 1, so the
    // samples hold growing prefixes and one jump back to a single letter.
    informar("keystroke (search, rows to the table, repaint)", benchMedir(int(texto.size()) * 2, false, [&](int i) {
                 const int n = i % int(texto.size()) + 1;
                 tabla.setDatos(busqueda.filtrar(texto.left(n)), totales);
                 // repaint() paints before it returns, which puts the drawing inside the timed
                 // run; update() would leave it to the event loop.
                 tabla.table()->viewport()->repaint();
             }));
    // The last keystroke left only the matching rows, so the full list goes back before the scroll
    // is timed.
    tabla.setDatos(filas, totales);
    QApplication::processEvents();
    qInfo("table scroll:");
    reportScrollFrames(tabla.table(), 64);

    EstadoCuentaListaAngosta lista;
    lista.resize(390, 800);
    lista.show();
    QTest::qWaitForWindowExposed(&lista);
    lista.setDatos(filas, totales);
    QApplication::processEvents();
    qInfo("narrow list scroll:");
    reportScrollFrames(lista.list(), 64);
    return 0;
}
