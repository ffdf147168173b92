// The SIRE reconciliation screen over 10,000 items (the service's limit), as
// the user drives it at 1280 px: a filter change (the items filtered once, the
// table handed its rows and painted), a keystroke of the search typed letter by
// letter, "Mostrar todos" from the default 25 rows, and a scroll step of the
// results table with every row. The items come from the test fake service.
#include "features/modules/sire/controllers/sire_conciliacion_state.h"
#include "features/modules/sire/ui/sire_conciliacion_screen.h"
#include "features/modules/sire/ui/sire_conciliacion_tabla.h"
#include "widgets/module_sheet_buttons.h"

#include "sire_libro_fixture.h"

#include "bench_median.h"
#include "bench_scroll.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTest>

using namespace sire_test;

namespace {

// Tied to the limit the state itself declares, so the load follows it; main() stops if the screen
// ends up holding any other number of items.
constexpr int kItems = SireConciliacionState::kLimiteItems;

// Builds one item from its index alone, so every run measures the same data. Two of the six state
// entries are "ok", so a third of the items match. The remainder by 3 sets the presence flags: 0
// is in both places, 1 only in the app, 2 only in SUNAT, which fits item 1 (solo_local), item 2
// (solo_sunat) and item 3 (diferencia_montos). Days stop at 28 and the RUC is padded to eleven
// digits.
QJsonObject item(int i)
{
    static const QStringList estados{"ok", "solo_local", "solo_sunat", "diferencia_montos", "compensado_nc", "ok"};
    static const QStringList nombres{"Transportes Ñandú S.A.C.", "Grifo El Camión E.I.R.L.", "Servicentro Los Ángeles S.R.L.",
                                     "Llantas del Sur S.A.", "Ferretería San José E.I.R.L."};
    const QString estado = estados.at(i % estados.size());
    const double base = 100 + i % 900;
    QJsonObject o{{"estado_match", estado}, {"tipo_comprobante", i % 7 ? "01" : "07"},
                  {"serie", QString("F%1").arg(i % 40 + 1, 3, 10, QChar('0'))}, {"numero", QString::number(10000 + i)},
                  {"fecha_emision", QString("2026-03-%1").arg(i % 28 + 1, 2, 10, QChar('0'))},
                  {"ruc_contraparte", QString("20%1").arg(100000000 + i * 37 % 899999999, 9, 10, QChar('0'))},
                  {"razon_social", nombres.at(i % nombres.size()) + " " + QString::number(i % 300)},
                  {"monto_base_local", base}, {"monto_base_sunat", base}, {"monto_igv_local", base * 0.18},
                  {"monto_igv_sunat", base * 0.18}, {"monto_total_local", base * 1.18}, {"monto_total_sunat", base * 1.18},
                  {"motivo", "Revisar montos"}, {"en_app", i % 3 != 2}, {"en_sunat", i % 3 != 1}};
    // Only the base differs, by two cents; IGV and total stay equal. Item 3 has a local base of
    // 103 and a SUNAT base of 103.02.
    if (estado == "diferencia_montos")
        o.insert("monto_base_sunat", base + 0.02);
    return o;
}

struct Servicio
{
    // Registers the replies of both books before any screen exists, so the first request already
    // finds its route. The captureless token lambda leaves its coroutine no closure to outlive.
    Servicio()
    {
        TokenProvider getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider getOrg = [] { return QStringLiteral("12"); };
        repo = std::make_unique<ContabilidadRepository>(
            std::make_unique<ContabilidadApi>(fake.baseUrl(), std::move(getToken), std::move(getOrg)));
        QJsonArray items;
        for (int i = 0; i < kItems; ++i)
            items.append(item(i));
        // Serialized once and answered for both books, so building 10,000 JSON objects stays out
        // of the timed load.
        const QByteArray conciliacion = compacto(QJsonObject{
            {"resumen", QJsonObject{{"accion_sugerida", "aceptar"}, {"ticket_operacion", "T9"}}}, {"items", items}});
        fake.on("GET", kRaiz + "compras", FakeResponse::json(200, listado({QJsonObject{{"row_crc", "c1"}}})));
        fake.on("GET", kRaiz + "ventas", FakeResponse::json(200, listado({QJsonObject{{"row_crc", "v1"}}})));
        fake.on("GET", kRaiz + "conciliacion/comprobantes", FakeResponse::json(200, listado({})));
        for (const QString &libro : {QStringLiteral("compras"), QStringLiteral("ventas")}) {
            fake.on("GET", kRaiz + libro + "/propuesta", FakeResponse::json(200, listado({QJsonObject{{"id", 1}}})));
            fake.on("GET", kRaiz + libro + "/fase", FakeResponse::json(200, R"({"fase":"propuesta"})"));
            fake.on("GET", kRaiz + libro + "/conciliacion/cierre",
                    FakeResponse::json(200, R"({"cerrado":false,"puede_cerrar":true,"estado":"listo_para_cierre"})"));
            fake.on("GET", kRaiz + libro + "/conciliacion", FakeResponse::json(200, conciliacion));
            fake.on("POST", kRaiz + libro + "/conciliacion/comparar", FakeResponse::json(200, R"({"ok":true})"));
        }
    }

    // Declared first and so destroyed last: the repository is built on this service's address and
    // goes away before it.
    FakeService fake;
    std::unique_ptr<ContabilidadRepository> repo;
    FinanzasPeriodoStore periodos;
};

// What the window waits for after a change: the screen rebuilt from the state
// (signals are direct) and the table painted.
void pintar(QTableView *vista)
{
    // Delivers only the pending layout requests, for every receiver, and leaves other posted
    // events queued. It comes before the paint so that the table is painted at its final geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // repaint() paints before it returns; update() would only post the work, and the timer around
    // the call would miss it.
    vista->viewport()->repaint();
}

struct Cifras
{
    double mediana = 0;
    double peor = 0;
};

// Takes the samples by value, so sorting leaves the caller's list in measured order. The list must
// not be empty. With an even count the median is the upper of the two middle samples: index 10 of
// 20. Nanoseconds become milliseconds.
Cifras cifras(QList<qint64> muestras)
{
    std::sort(muestras.begin(), muestras.end());
    return {muestras.at(muestras.size() / 2) / 1e6, muestras.last() / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchUseLightTheme();
    Servicio banco;
    // The month is set before the screen is built over this store, and it is the month of every
    // item's date. The store and the repository are declared before the screen, so they outlive
    // it.
    banco.periodos.setMesPara(SireConciliacionScreen::kModulo, QStringLiteral("2026-03"));
    SireConciliacionScreen screen(*banco.repo, &banco.periodos, nullptr);
    screen.resize(1280, 1500);
    screen.show();
    SireConciliacionState &s = screen.state();
    // Waiting runs the event loop, which the fake service's replies need. Comparing starts only
    // once step 1 is complete and nothing is loading.
    if (!QTest::qWaitFor([&] { return s.paso1Completado() && !s.cargando(); }, 20000))
        qFatal("the period did not load");
    QElapsedTimer carga;
    carga.start();
    QTest::mouseClick(screen.botonComparar(), Qt::LeftButton);
    // Needs both a summary and the end of the comparison, since either alone could hold while the
    // other is still pending. The time is read before the leftover events are drained, so it
    // leaves those out.
    if (!QTest::qWaitFor([&] { return s.resumenActual().has_value() && !s.comparando(); }, 60000))
        qFatal("the reconciliation did not load");
    const double cargaMs = carga.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    if (s.itemsActuales().size() != kItems)
        qFatal("expected %d items, got %lld", kItems, qlonglong(s.itemsActuales().size()));
    QTableView *vista = screen.tablaActual()->vista();

    // The filtering alone (the screen not told): once after a change, then read from what it kept.
    QList<qint64> filtrar;
    QList<qint64> releer;
    for (int r = 0; r < 15; ++r) {
        {
            // The blocker ends with this scope, before the timer starts. With signals on, the
            // screen would read the rows inside the setters and the timed call would find them
            // already filtered. Even rounds take every day and odd rounds one day, r = 1 giving
            // day 2, so the filter differs from round to round.
            const QSignalBlocker callado(&s);
            s.setDiaMesFiltro(r % 2 ? std::optional<int>(r % 28 + 1) : std::nullopt);
            s.setLimitFilas(0);
        }
        QElapsedTimer t;
        t.start();
        s.filasFiltradas();
        filtrar << t.nsecsElapsed();
        // A read of the kept rows is too short to time alone, so each sample is the mean of ten.
        t.start();
        for (int k = 0; k < 10; ++k)
            s.filasFiltradas();
        releer << t.nsecsElapsed() / 10;
    }
    s.setDiaMesFiltro(std::nullopt);
    s.setLimitFilas(0);
    pintar(vista);

    // A filter change as the menus make it, over every row: filtered, rows handed over, painted.
    const QStringList estados{"Todo Ok", "Agregar a SIRE", "Falta registrar", "Corregir en SIRE", QString()};
    QList<qint64> cambio;
    for (int r = 0; r < 20; ++r) {
        QElapsedTimer t;
        t.start();
        // Twenty rounds over five entries use each filter four times, and neighbouring rounds
        // always differ. The empty entry, at r = 4, 9, 14 and 19, becomes no filter at all.
        const QString e = estados.at(r % estados.size());
        s.setEstadoMatchFiltro(e.isEmpty() ? std::nullopt : std::optional<QString>(e));
        pintar(vista);
        cambio << t.nsecsElapsed();
    }
    s.setEstadoMatchFiltro(std::nullopt);
    pintar(vista);

    // A search typed one letter at a time, with every row shown.
    const QString consulta = QStringLiteral("servicentro");
    QList<qint64> teclas;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        for (int n = 1; n <= consulta.size(); ++n) {
            QElapsedTimer t;
            t.start();
            s.setBusqueda(consulta.left(n));
            pintar(vista);
            teclas << t.nsecsElapsed();
        }
        // Clearing stays outside the timer, so each pass starts from the full table. Five passes
        // over eleven letters give 55 samples.
        s.setBusqueda(QString());
        pintar(vista);
    }

    // "Mostrar todos" from the default 25 rows.
    QList<qint64> todos;
    for (int r = 0; r < 9; ++r) {
        // Going back to 25 rows is painted but not timed; the timer covers only the step from 25
        // to all, which a limit of 0 stands for.
        s.setLimitFilas(25);
        pintar(vista);
        QElapsedTimer t;
        t.start();
        s.setLimitFilas(0);
        pintar(vista);
        todos << t.nsecsElapsed();
    }
    // Guards the scroll figures below, which would look better than they are over a shorter table.
    if (vista->model()->rowCount() != kItems)
        qFatal("expected every row in the table, got %d", vista->model()->rowCount());

    const QList<qint64> frames = benchScrollFrames(vista, 40);

    const Cifras f = cifras(filtrar);
    const Cifras rl = cifras(releer);
    const Cifras c = cifras(cambio);
    const Cifras k = cifras(teclas);
    const Cifras m = cifras(todos);
    qInfo("SIRE reconciliation, %d items: compare and load over the fake service %.0f ms", kItems, cargaMs);
    qInfo("items filtered after a change: median %.2f ms, slowest %.2f ms; read again while unchanged: %.4f ms",
          f.mediana, f.peor, rl.mediana);
    qInfo("filter change (filtered, rows handed over, painted), %lld changes: median %.2f ms, slowest %.2f ms",
          qlonglong(cambio.size()), c.mediana, c.peor);
    qInfo("keystroke of the search (filter, rows handed over, painted), %lld keystrokes: median %.2f ms, slowest %.2f ms",
          qlonglong(teclas.size()), k.mediana, k.peor);
    qInfo("\"Mostrar todos\" rows built and painted: median %.2f ms, slowest %.2f ms", m.mediana, m.peor);
    // Reads the frames by position, so the list has to be in ascending order: of 200 frames, the
    // median is index 100 and the 99th percentile index 198.
    qInfo("scroll step of 40 px: %lld frames, median %.2f ms, 99th percentile %.2f ms, slowest %.2f ms",
          qlonglong(frames.size()), frames.at(frames.size() / 2) / 1e6, frames.at(frames.size() * 99 / 100) / 1e6,
          frames.last() / 1e6);
    return 0;
}
