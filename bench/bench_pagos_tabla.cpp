/*
 * Times the payables table at three levels: building rows from the expense lines, handing them to
 * the model or view, and painting frames while scrolling. One lookup over generated data is made
 * before the tests and shared by them all, while the scrolling view is created by its first data
 * row and kept for the next. The time budgets are only printed as met or missed; what can fail a
 * test are the checks on row counts and on the window being exposed.
 */
#include "bench_median.h"
#include "bench_scroll.h"
#include "features/modules/pagos/domain/pagos_claves_expandidas.h"
#include "features/modules/pagos/domain/pagos_operaciones.h"
#include "features/modules/pagos/domain/pagos_tabla_filas.h"
#include "features/modules/pagos/ui/pagos_tabla_view.h"

#include <QApplication>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

constexpr int kGastos = 10000;
constexpr int kPagos = 2000;

Decimal dec(int unidades)
{
    return Decimal::fromUnits(qint64(unidades) * 10000);
}

// 10,000 expenses in 500 dossiers; the first 2,000 in draft or confirmed
// payments of one line, the rest still to pay.
PagosListas listas()
{
    PagosListas l;
    for (int i = 1; i <= kGastos; ++i) {
        GastoPendiente g;
        g.idGasto = i;
        g.montoTotal = dec(100 + i % 900);
        g.pendiente = g.montoTotal;
        g.servicioCodigo = QStringLiteral("SRV-%1").arg(i % 500);
        g.idServicio = i % 500 + 1;
        g.idEjecutora = i % 40;
        g.ejecutoraNombre = QStringLiteral("Unidad %1").arg(i % 40);
        g.economicoGenerica = QStringLiteral("Genérica %1").arg(i % 20);
        g.economicoGrupo = QStringLiteral("Grupo %1").arg(i % 30);
        g.fechaGasto = QDate(2025, 3, 1 + i % 28);
        g.descripcion = QStringLiteral("Gasto de ruta %1").arg(i);
        if (i <= kPagos) {
            Pago p;
            p.idPago = i;
            p.estado = i % 3 ? QStringLiteral("confirmado") : QStringLiteral("borrador");
            // Every tenth payment has no date, so the rows also cover undated payments.
            p.fechaPago = i % 10 ? std::optional<QDate>(QDate(2025, 3, 1 + i % 28)) : std::nullopt;
            p.monto = g.montoTotal;
            // Taken before g receives its draft or paid fields, so the payment's line has only the
            // applied amount, while the expense appended below carries the link to its payment.
            GastoPendiente linea = g;
            linea.montoAplicadoEnPago = g.montoTotal;
            l.pagosAgrupados.append({p, {linea}});
            l.pagos.append(p);
            if (p.estado == QLatin1String("borrador")) {
                g.idPagoBorrador = i;
                g.montoEnBorrador = g.montoTotal;
            } else {
                g.idPagoReferenciaComprobantes = i;
                g.pagado = g.montoTotal;
            }
        }
        l.gastos.append(g);
    }
    l.revisionDatos = 1;
    return l;
}

// Returns a list of its own that shares the view's buffer, so the lines stay alive while setDatos
// replaces what the view holds.
QList<GastoPendiente> lineasVista(const PagosTablaView &view)
{
    return view.lineas();
}

} // namespace

// The payables wide table over 10,000 loaded lines: the rows of each layout,
// the model taking them, and one painted frame per wheel step.
class BenchPagosTabla : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        benchUseLightTheme();
        // The lists are a temporary here; later tests reach them through the lookup, with
        // m_ctrl->listas().
        m_ctrl = PagosCtrlLookup::from(listas());
    }

    void filas_data()
    {
        // The view travels as an int and is cast back in the test, which spares the enum a
        // metatype declaration.
        QTest::addColumn<int>("vista");
        QTest::addColumn<bool>("agrupada");
        QTest::addColumn<bool>("expandir");
        QTest::newRow("Por pagar, flat") << int(PagosListadoVista::todos) << false << false;
        QTest::newRow("Todos, by dossier, collapsed") << int(PagosListadoVista::todos) << true << false;
        QTest::newRow("Todos, by dossier, all expanded") << int(PagosListadoVista::todos) << true << true;
        QTest::newRow("Pagados, by payment, all expanded") << int(PagosListadoVista::pagados) << false << true;
    }
    void filas()
    {
        QFETCH(int, vista);
        QFETCH(bool, agrupada);
        QFETCH(bool, expandir);
        PagosTablaEntrada e;
        e.ctrl = m_ctrl;
        e.vista = PagosListadoVista(vista);
        e.vistaAgrupada = agrupada;
        e.permiteSeleccion = [](const GastoPendiente &, const Pago *) { return true; };
        const QList<GastoPendiente> lineas = fuenteGastosParaListado(*m_ctrl, e.vista);
        if (expandir) {
            // These keys are the service codes in lower case behind "exp:", so SRV-0 to SRV-499
            // cover all dossiers. Both key sets are filled whatever the view.
            for (int i = 0; i < 500; ++i)
                e.expedientesExpandidos.insert(QStringLiteral("exp:srv-%1").arg(i));
            for (int i = 1; i <= kPagos; ++i)
                e.gruposPagadoExpandidos.insert(QStringLiteral("pagado::pago::%1").arg(i));
        }
        PagosTabla tabla;
        const double ms = benchMedianMs(5, [&] { tabla = tablaPagosUnica(e, lineas); });
        // Only the flat layout goes through here. Its rows are built again from an order computed
        // beforehand, which separates the cost of sorting from that of the rows; tabla keeps its
        // columns and takes the new rows.
        if (!agrupada && e.vista != PagosListadoVista::pagados) {
            QList<qsizetype> orden;
            const double msOrden = benchMedianMs(5, [&] { orden = ordenIndicesPorExpedienteCreacion(lineas); });
            const double msFilas = benchMedianMs(5, [&] { tabla.filas = filasTablaPagos(e, lineas, &orden); });
            qInfo("of which the dossier order %.2f ms (once per listing), the rows %.2f ms", msOrden, msFilas);
            // The view with a new listing each run: order, rows and model together.
            PagosTablaView view;
            // One list for each of the five runs, because each is moved away: n goes from 0 to 4
            // and a sixth run would read past the end. Detaching gives each its own buffer, so no
            // run presents the same data as an earlier one.
            QList<QList<GastoPendiente>> listados(5, lineas);
            for (QList<GastoPendiente> &l : listados)
                l.detach();
            int n = 0;
            const double msVista = benchMedianMs(5, [&] { view.setDatos(m_ctrl, e, std::move(listados[n++]), {}); });
            // A rebuild of the same listing (a tick, an expansion elsewhere): the order is kept.
            const double msMisma = benchMedianMs(5, [&] { view.setDatos(m_ctrl, e, view.model() ? lineasVista(view) : lineas, {}); });
            qInfo("the view: a new listing %.2f ms, the same listing again %.2f ms", msVista, msMisma);
        }
        PagosTablaModel model(tabla.columnas);
        model.setContexto(m_ctrl, e.vista, false, {});
        // Each run takes rows of its own, as the view hands them over (moved).
        QList<QList<PagosTablaFila>> copias(5, tabla.filas);
        for (QList<PagosTablaFila> &c : copias)
            c.detach();
        int run = 0;
        const double msModelo = benchMedianMs(5, [&] { model.setFilas(std::move(copias[run++])); });
        qInfo("%lld lines, %lld rows: built in %.2f ms, taken by the model in %.2f ms (budget 16 ms: %s)",
              qlonglong(lineas.size()), qlonglong(tabla.filas.size()), ms, msModelo,
              ms + msModelo < 16 ? "met" : "missed");
        QVERIFY(!tabla.filas.isEmpty());
    }

    // The view grouped by dossier: every dossier expanded by one change of the
    // holder (the first time each dossier is split, then from the kept splits),
    // and collapsed again.
    void expandirTodo()
    {
        // The view keeps pointers to these holders, so they are declared before it and outlive it.
        PagosClavesExpandidas expedientes, subgrupos, pagados;
        PagosTablaView view;
        view.setExpansion(&expedientes, &subgrupos, &pagados);
        PagosTablaEntrada e;
        e.vista = PagosListadoVista::todos;
        e.vistaAgrupada = true;
        e.permiteSeleccion = [](const GastoPendiente &, const Pago *) { return true; };
        const QList<GastoPendiente> lineas = fuenteGastosParaListado(*m_ctrl, e.vista);
        QElapsedTimer t;
        t.start();
        view.setDatos(m_ctrl, e, lineas, {});
        const double msLista = t.nsecsElapsed() / 1e6;
        const auto alternarTodos = [&] {
            {
                // With signals blocked, 499 dossiers change without the view hearing of it. The
                // blocker ends with this scope, so the toggle of srv-0 below sends the one signal
                // that makes the view catch up with all 500. Only that toggle is timed.
                const QSignalBlocker bloqueo(&expedientes);
                for (int i = 1; i < 500; ++i)
                    expedientes.alternar(QStringLiteral("exp:srv-%1").arg(i));
            }
            QElapsedTimer t;
            t.start();
            expedientes.alternar(QStringLiteral("exp:srv-0"));
            return t.nsecsElapsed() / 1e6;
        };
        QList<double> abrir, cerrar;
        for (int r = 0; r < 5; ++r) {
            abrir << alternarTodos();
            // The count is checked without running the event loop, so the view must have updated
            // inside the toggle. Expanded, a dossier takes 25 rows (12,500 / 500); collapsed, it
            // takes one.
            QCOMPARE(view.model()->rowCount(), 12500);
            cerrar << alternarTodos();
            QCOMPARE(view.model()->rowCount(), 500);
        }
        // The first opening stays at index 0 because it alone includes splitting the dossiers. The
        // other four are sorted into indices 1 to 4, so at(2) is the lower of their two middle
        // values; for the five closings it is the true median.
        std::sort(abrir.begin() + 1, abrir.end());
        std::sort(cerrar.begin(), cerrar.end());
        qInfo("the listing by dossier %.2f ms; every dossier expanded at once: first %.2f ms (each split), "
              "then median %.2f ms (kept splits); collapsed again median %.2f ms",
              msLista, abrir.first(), abrir.at(2), cerrar.at(2));
    }

    void scroll_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("1280 x 800, wheel (120 px)") << 120;
        QTest::newRow("1280 x 800, flick (a screen)") << 700;
    }
    void scroll()
    {
        QFETCH(int, step);
        // Built for the first step size only; the second scrolls the same view, so neither figure
        // includes loading it.
        if (!m_view) {
            m_view = std::make_unique<PagosTablaView>();
            m_view->setExpansion(&m_expedientes, &m_subgrupos, &m_pagados);
            m_view->resize(1280, 800);
            PagosTablaEntrada e;
            e.vista = PagosListadoVista::todos;
            e.permiteSeleccion = [](const GastoPendiente &, const Pago *) { return true; };
            // The predicate holds for 1,428 of the 10,000 expenses, so the frames painted mix both
            // of its answers.
            m_view->setDatos(m_ctrl, e, m_ctrl->listas().gastos, [](const GastoPendiente &g) { return g.idGasto % 7 == 0; });
            m_view->show();
            // Frames are measured only once the window is exposed, since a window that is not may
            // receive no painting.
            QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
            QCOMPARE(m_view->model()->rowCount(), kGastos);
        }
        QTableView *table = m_view->table();
        const QList<qint64> frames = reportScrollFrames(table, step);
        // With 200 frames this reads index 198, the 99th percentile provided the times come in
        // ascending order. They are in nanoseconds, so 16'000'000 is 16 ms. At least one frame is
        // required.
        qInfo("budget 16 ms a frame: %s", frames.at(frames.size() * 99 / 100) < 16'000'000 ? "met" : "missed");
    }

    void cleanupTestCase() { m_view.reset(); }

private:
    std::shared_ptr<const PagosCtrlLookup> m_ctrl;
    // Declared before m_view, which points to them, so that they are also destroyed after it.
    PagosClavesExpandidas m_expedientes, m_subgrupos, m_pagados;
    std::unique_ptr<PagosTablaView> m_view;
};

int main(int argc, char **argv)
{
    // The platform is read when QApplication is constructed, so it has to be set before. A value
    // already in the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchPagosTabla bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_pagos_tabla.moc"
