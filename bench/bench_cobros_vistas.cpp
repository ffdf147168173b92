/*
 * Puts a table view and a card view through the same steps over generated rows, with a fake host
 * behind them. Rows are built ahead so that making them stays out of the times; one helper counts
 * the model's signals during an action and another times an action up to the finished paint.
 * Rounds share the host and the view, so the full list is put back after each halving. The signal
 * count is asserted, while the times are only printed.
 */
#include "bench_median.h"
#include "bench_scroll.h"
#include "cobros_vista_fake_host.h"
#include "features/modules/finanzas/ui/cobros_tabla_view.h"
#include "features/modules/finanzas/ui/cobros_tarjetas_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QtTest>

using namespace test_support;

namespace {

constexpr int kFilas = 1000;

// 1,000 services to collect, every third with a collection of its own; a
// fresh copy of every record each call, as each rebuild of the listing makes.
QList<CobrosListadoItem> filas(int desde = 0, int paso = 1)
{
    QList<CobrosListadoItem> out;
    // filas(0, 2) gives services 1, 3, 5 up to 999 and filas(1, 2) gives 2, 4, 6 up to 1000, 500
    // in either case.
    for (int i = 1 + desde; i <= kFilas; i += paso) {
        // Total and pending take the same argument, so each service is pending in full. The day
        // runs from 1 to 9, which is why a literal 0 before it is enough.
        const auto s = servicioDe(QStringLiteral(R"({"id_servicio":%1,"codigo":"EXP-%1","monto_total":%2,"pendiente":%2,)"
                                                 R"("cliente_nombre":"Cliente %3","ejecutora_nombre":"Unidad %4",)"
                                                 R"("origen":"Lima, Perú","destino":"Arequipa - Cercado","fecha_servicio":"2026-03-0%5"})")
                                      .arg(i)
                                      .arg(300 + i % 900)
                                      .arg(i % 70)
                                      .arg(i % 12)
                                      .arg(1 + i % 9));
        std::shared_ptr<const Cobro> c;
        if (i % 3 == 0)
            c = cobroDe(QStringLiteral(R"({"id_cobro":%1,"id_servicio":%1,"monto":100,"estado":"borrador",)"
                                       R"("tipo_cobro":"adelanto","metodo":"yape","cobro_file_id":"F%1"})")
                            .arg(i));
        out << filaServicio(s, c);
    }
    return out;
}

// Counts emissions, not rows: one dataChanged over a hundred rows adds 1. The action has to emit
// before it returns, as the connections are cut right after it.
int senales(const QAbstractItemModel &m, const std::function<void()> &accion)
{
    int n = 0;
    QList<QMetaObject::Connection> c;
    c << QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++n; });
    c << QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&] { ++n; });
    c << QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&] { ++n; });
    c << QObject::connect(&m, &QAbstractItemModel::layoutChanged, [&] { ++n; });
    c << QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++n; });
    accion();
    // The lambdas refer to the local n, so none may stay connected once the function returns.
    for (const auto &k : c)
        QObject::disconnect(k);
    return n;
}

// The time of an action, the layout it posts and the repaint it asks for.
double pintado(QAbstractItemView *v, const std::function<void()> &accion)
{
    QElapsedTimer t;
    t.start();
    accion();
    // Posted layout events are delivered first so that the repaint draws the new geometry.
    QCoreApplication::sendPostedEvents();
    v->viewport()->repaint();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

// The collections table and cards over 1,000 rows: a rebuild with nothing
// changed, a scroll step, a tick and a KPI chip that halves the rows.
class BenchCobrosVistas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { benchUseLightTheme(); }

    void tabla()
    {
        FakeCobrosHost host;
        CobrosTablaView view(&host);
        view.resize(1280, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Six equal lists of separate records: one fills the view and the five timed rounds use up
        // the rest, so more rounds need more copies.
        QList<QList<CobrosListadoItem>> copias;
        for (int i = 0; i < 6; ++i)
            copias << filas();
        view.setPorCobrar(copias.takeLast());
        int tocadas = 0;
        int n = 0;
        const double msIgual = benchMedianMs(5, [&] {
            tocadas += senales(*view.model(), [&] { view.setPorCobrar(std::move(copias[n++])); });
        });
        qInfo("table, %d rows: a rebuild with nothing changed %.2f ms, %d model signals", kFilas, msIgual, tocadas);
        // New records with equal contents must leave the model untouched, so comparing rows by
        // pointer alone would fail here.
        QCOMPARE(tocadas, 0);
        reportScrollFrames(view.table(), CobrosTablaView::altoFila);
        view.table()->verticalScrollBar()->setValue(0);
        QList<double> ticks, chips;
        for (int i = 0; i < 5; ++i) {
            ticks << pintado(view.table(), [&] {
                // Round i ticks service i + 1, so no round repeats an earlier tick.
                host.toggleSeleccionDesdeItem(filaServicio(servicioDe(QStringLiteral(R"({"id_servicio":%1})").arg(i + 1))), true);
                view.reconstruir();
            });
            // Built before the clock starts. The offset alternates: rounds 0, 2 and 4 show the odd
            // services, rounds 1 and 3 the even ones.
            QList<CobrosListadoItem> mitad = filas(i % 2, 2);
            QList<CobrosListadoItem> todas = filas();
            chips << pintado(view.table(), [&] { view.setPorCobrar(std::move(mitad)); });
            view.setPorCobrar(std::move(todas));
        }
        // Sorting makes at(2) the median of the five samples; another number of rounds needs
        // another index.
        std::sort(ticks.begin(), ticks.end());
        std::sort(chips.begin(), chips.end());
        qInfo("table: a tick painted in %.2f ms (median), a KPI chip (half the rows) in %.2f ms (budget 16 ms)",
              ticks.at(2), chips.at(2));
    }

    // The same rounds at a narrow width. The card view scrolls by itself, so it is passed directly
    // where the table test passes view.table().
    void tarjetas()
    {
        FakeCobrosHost host;
        CobrosTarjetasView view(&host);
        view.resize(390, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QList<QList<CobrosListadoItem>> copias;
        for (int i = 0; i < 6; ++i)
            copias << filas();
        view.setPorCobrar(copias.takeLast());
        int tocadas = 0;
        int n = 0;
        const double msIgual = benchMedianMs(5, [&] {
            tocadas += senales(*view.modelo(), [&] { view.setPorCobrar(std::move(copias[n++])); });
        });
        qInfo("cards, %d rows: a rebuild with nothing changed %.2f ms, %d model signals", kFilas, msIgual, tocadas);
        QCOMPARE(tocadas, 0);
        reportScrollFrames(&view, 48);
        view.verticalScrollBar()->setValue(0);
        QList<double> ticks, chips;
        for (int i = 0; i < 5; ++i) {
            ticks << pintado(&view, [&] {
                host.toggleSeleccionDesdeItem(filaServicio(servicioDe(QStringLiteral(R"({"id_servicio":%1})").arg(i + 1))), true);
                view.reconstruir();
            });
            QList<CobrosListadoItem> mitad = filas(i % 2, 2);
            QList<CobrosListadoItem> todas = filas();
            chips << pintado(&view, [&] { view.setPorCobrar(std::move(mitad)); });
            view.setPorCobrar(std::move(todas));
        }
        std::sort(ticks.begin(), ticks.end());
        std::sort(chips.begin(), chips.end());
        qInfo("cards: a tick painted in %.2f ms (median), a KPI chip (half the rows) in %.2f ms (budget 16 ms)",
              ticks.at(2), chips.at(2));
    }
};

// Supplies main and runs the private slots, initTestCase first. The .moc include is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(BenchCobrosVistas)
#include "bench_cobros_vistas.moc"
