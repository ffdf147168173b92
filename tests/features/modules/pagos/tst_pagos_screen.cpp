/*
 * Drives the payments screen in a real window against a fake HTTP service, on a clock that moves
 * only when a test advances it. The tests that need the whole screen build a Fixture, set the
 * service's answers and the user's rights, then call open(), which starts the controller's load
 * and shows the screen. From there they act on the screen and compare its state, its visible
 * widgets and the number of expense requests the service received, which is how a reload is
 * detected. Answers must be in place before open() if the first loads are to see them. Held-back
 * answers keep a load running while the clock moves.
 */
#include "core/async/async.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "features/modules/pagos/ui/pagos_compacta_lista.h"
#include "features/modules/pagos/ui/pagos_operaciones_view.h"
#include "features/modules/pagos/ui/pagos_screen.h"
#include "features/modules/pagos/ui/pagos_screen_parts.h"
#include "features/modules/pagos/ui/pagos_tabla_view.h"
#include "features/modules/pagos/ui/por_pagar_expediente_mes_row.h"
#include "manual_timers.h"
#include "pagos_compacta_test_support.h"
#include "pagos_test_samples.h"
#include "register_ui_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "services/session/permissions_notifier.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "widgets/financial_kpi_theme.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QCheckBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include "test_main.h"

namespace tst_pagos_screen {

using namespace pagos_test_samples;
using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Keeps the order of the input, so a comparison against an expected list checks the order of the
// rows as well as which ones are there.
QList<qint64> ids(const QList<GastoPendiente> &gs)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gs)
        out << g.idGasto;
    return out;
}

// Runs several rounds because handling one event can post others, such as a layout followed by a
// paint. It does not wait for network answers, so tests first wait for the load with a QTRY_ macro
// and settle afterwards.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The login's objects over the fake service, on the manual clock and timers;
// the user's units are read only when the test says so.
struct Fixture
{
    // The permissions object gets a different address from the fake service's, so no profile comes
    // from the service; the rights change only through leerPermisos().
    Fixture()
        : providers(service.baseUrl())
        , permisos(QStringLiteral("http://127.0.0.1:9"))
    {
        // A fixed start makes every elapsed time in the tests exact. The day also falls in the
        // same month as the dates of the expense and the draft in tarjetasPorOperacion().
        time.clock.set(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC));
        const QString base = service.baseUrl();
        providers.provide<FinanzasPeriodoStore>([](ModulesProviders &) { return std::make_unique<FinanzasPeriodoStore>(); });
        providers.provide<FinanzasTesoreriaSync>([](ModulesProviders &) { return std::make_unique<FinanzasTesoreriaSync>(); });
        provideWithTestLogin<PagosApi, PagosRepository>(providers, base);
        provideWithTestLogin<EmpresaApi, EmpresaRepository>(providers, base);
        // The controller takes its repositories and stores from the same providers as the tests.
        // That is why marking the treasury store in autoRefresh() reaches this controller.
        providers.provide<PagosController>([](ModulesProviders &p) {
            return std::make_unique<PagosController>(p.get<PagosRepository>(), p.get<EmpresaRepository>(),
                                                     p.get<FinanzasPeriodoStore>(), p.get<FinanzasTesoreriaSync>());
        });
        // Default answers: one account, the sample expenses and no payments. A test changes one by
        // calling on() again for the same route, which then holds for the requests that follow.
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, listOf(kUnaCuenta)));
        service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()));
        service.on("GET", kPagos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagosAgrupados, FakeResponse::json(200, listOf(QByteArray())));
        // Without margins the screen gets the window's full width, so a test that opens at 799 or
        // 800 really stands on that side of the limit.
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    // Applies a profile that allows unit 3, directly and without a request. Until this is called
    // the listing stays empty even with expenses loaded, as permisosDespuesDeLaCarga() checks.
    void leerPermisos() { permisos.applyFromMe(QJsonDocument::fromJson("{\"ejecutoras_permitidas\":[3]}").object()); }
    PagosController &controller() { return providers.get<PagosController>(); }
    // Counts requests as they arrive, not as they are answered, so a load whose answer is held
    // back already counts.
    int cargas() const { return int(service.requestsTo("GET", kPagosGastos).size()); }
    // Asks for the accounts as well as for no running load, so a controller that has not read its
    // accounts yet is not taken for one that has finished.
    bool quieto() { return controller().cuentasCargadas() && !controller().cargando(); }

    // The controller's first load as the login starts it, then the screen shown.
    PagosScreen *open(int width = 1280, bool esperar = true)
    {
        // The load starts before the screen exists, so the screen's first frame finds it already
        // under way and adds a forced one. This is why the tests expect two expense requests after
        // opening.
        startDetached(controller().loadCuentas(), QStringLiteral("[test]"));
        screen = new PagosScreen(providers, nullptr, &permisos);
        pages.host->push(screen);
        // Sized before it is shown, so the first layout already has the width under test.
        window.resize(width, 800);
        window.show();
        // A timeout here only warns; the tests repeat the condition with their own QTRY_ check,
        // which does fail. Pass esperar as false when the expense answer is held back, since the
        // controller could not become quiet and the wait would run its full 10 seconds.
        if (esperar && !QTest::qWaitFor([this] { return quieto(); }, 10000))
            qWarning("the first loads did not end");
        settle();
        return screen;
    }

    // The order of these members matters. The service comes first because the providers take its
    // address while being built, and pages comes before the reference to its window. Destruction
    // runs the other way, so the window goes before the permissions and providers that the screen
    // was given.
    FakeService service;
    ManualTime time;
    ModulesProviders providers;
    PermissionsNotifier permisos;
    PageHostWindow pages;
    QWidget &window = pages.window;
    // A QPointer turns null by itself if the screen is destroyed, so it does not have to be
    // cleared by hand.
    QPointer<PagosScreen> screen;
};

} // namespace

class TstPagosScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so every one starts in the
    // light theme; snapshots() then switches the theme itself.
    void init() { useTheme(false); }
    void autoRefresh_data();
    void autoRefresh();
    void contadoDesdeElFinDeLaCarga();
    void primerFrameSobreCargaEnCurso();
    void cubiertaPorHoja();
    void busquedaConPausa();
    void permisosDespuesDeLaCarga();
    void estadosDelArea_data();
    void estadosDelArea();
    void areaPorAncho_data();
    void areaPorAncho();
    void barraDeVista_data();
    void barraDeVista();
    void limpiarFiltrosKpi();
    void vistasDelListado_data();
    void vistasDelListado();
    void tarjetasPorOperacion();
    void snapshots();
};

// The extra column holds the reloads the screen itself must add. The first two rows fix the limit
// as inclusive: 7900 ms gives none, 8000 ms gives one. The other two use 1 s, far below the limit,
// so only a forced reload can explain their request.
void TstPagosScreen::autoRefresh_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<QString>("trigger"); // rebuild, tesoreria, activate
    QTest::addColumn<int>("extra");
    QTest::newRow("rebuild at 7.9 s") << 7900 << "rebuild" << 0;
    QTest::newRow("rebuild at 8 s") << 8000 << "rebuild" << 1;
    QTest::newRow("treasury counter at 1 s") << 1000 << "tesoreria" << 1;
    QTest::newRow("window activation at 1 s") << 1000 << "activate" << 1;
}

// After the first frame's load, rebuilds reload at most every 8 s; the
// treasury counter and the window's activation force it.
void TstPagosScreen::autoRefresh()
{
    QFETCH(int, afterMs);
    QFETCH(QString, trigger);
    QFETCH(int, extra);
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open();
    // The login's load and the first frame's forced one.
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    // The baseline is read once both opening loads have ended. For the treasury row it becomes 2 +
    // 1 = 3, and with the screen's own reload the expected total is 4.
    int cargas = f.cargas();
    if (trigger == QLatin1String("tesoreria")) {
        // The controller reloads on the counter by itself; the screen's forced reload comes on top.
        cargas += 1;
    }
    f.time.advance(std::chrono::milliseconds(afterMs));
    if (trigger == QLatin1String("rebuild")) {
        screen->rebuild();
    } else if (trigger == QLatin1String("tesoreria")) {
        f.providers.get<FinanzasTesoreriaSync>().marcarGastosActualizados();
    } else {
        // Sent straight to the screen, so the test does not depend on the desktop really giving
        // the window focus.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(screen, &activate);
    }
    // When a reload is expected, its request is awaited first; otherwise quieto() could be true
    // simply because the load has not started. With none expected there is nothing to wait for,
    // and the comparison at the end decides.
    if (extra > 0)
        QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), cargas + extra, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    // Repeated after everything has settled, so a surplus request that arrives late fails the test
    // too.
    QCOMPARE(f.cargas(), cargas + extra);
}

// The 8 s run from the later of the reload's start and its load's end.
void TstPagosScreen::contadoDesdeElFinDeLaCarga()
{
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    // Exactly the limit, so the rebuild below is due for a reload. Its answer is held back to give
    // that load a length on the manual clock.
    f.time.advance(8s);
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()).heldBack());
    screen->rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 3, 10000);
    // The answer comes 5 s after the start.
    f.time.advance(5s);
    // The held request must have reached the service before releaseHeld(), or there would be
    // nothing to release.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    // Restores an immediate answer, so the fourth load at the end does not get held as well.
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()));
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    // 12 s after the start, 7 s after the end: not yet.
    f.time.advance(7s);
    screen->rebuild();
    settle();
    QCOMPARE(f.cargas(), 3);
    // Now 13 s after the reload's start and 8 s after its end. The reload comes only here, which
    // shows that the end of the load is what counts when it is the later of the two.
    f.time.advance(1s);
    screen->rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 4, 10000);
}

// The first frame reloads even while the login's first load still runs.
void TstPagosScreen::primerFrameSobreCargaEnCurso()
{
    Fixture f;
    f.leerPermisos();
    // Set before open(), so both the login's load and the first frame's stay unanswered and
    // overlap.
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()).heldBack());
    f.open(1280, false);
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 2, 10000);
    QVERIFY(f.controller().cargando());
    QCOMPARE(f.screen->listState(), RecordListScreen::ListState::loading);
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()));
    // The comma expression releases on every retry, so an answer that comes to be held after the
    // first release is let go too, and only then is quieto() tested.
    QTRY_VERIFY_WITH_TIMEOUT((f.service.releaseHeld(), f.quieto()), 10000);
    settle();
    // Still two: finishing the overlapping loads must not start a third.
    QCOMPARE(f.cargas(), 2);
    QCOMPARE(ids(f.screen->listado()->filtrados), (QList<qint64>{1, 2}));
}

// Under a sheet nothing reloads, forced or not.
void TstPagosScreen::cubiertaPorHoja()
{
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    screen->setHojaAbierta(true);
    // Past the 8 s limit, so the rebuild would reload if the sheet were not open. The activation
    // event covers the forced path.
    f.time.advance(9s);
    screen->rebuild();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(screen, &activate);
    settle();
    QCOMPARE(f.cargas(), 2);
    // Uncovered, the next build at 9 s reloads.
    screen->setHojaAbierta(false);
    // The clock has not moved since the blocked attempts, so this reload also shows that they did
    // not restart the 8 s count.
    screen->rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 3, 10000);
}

// The listing follows the search 280 ms after the last keystroke; when the
// last reload is 8 s old, that build reloads too.
void TstPagosScreen::busquedaConPausa()
{
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto() && f.cargas() == 2, 10000);
    settle();
    // Makes a reload due, so the build that the search triggers must bring one along. No other
    // rebuild is asked for here.
    f.time.advance(8s);
    QSignalSpy cambios(screen, &PagosScreen::listadoCambiado);
    QTest::keyClicks(screen->searchField(), QStringLiteral("pea"));
    // Less than the pause, so the second burst of keys restarts it. After the next 279 ms, 479 ms
    // have passed since the first burst but only 279 since the last, and nothing may have changed
    // yet.
    f.time.advance(200ms);
    QTest::keyClicks(screen->searchField(), QStringLiteral("je"));
    f.time.advance(279ms);
    settle();
    QCOMPARE(cambios.count(), 0);
    QCOMPARE(f.cargas(), 2);
    f.time.advance(1ms);
    // Compared without waiting, because the manual timers fire inside advance(). The count of one
    // shows that the two bursts were merged into a single change.
    QCOMPARE(cambios.count(), 1);
    QCOMPARE(ids(screen->listado()->trasBusqueda), (QList<qint64>{1}));
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    // The clear button's empty text counts as a change too.
    screen->searchField()->clear();
    f.time.advance(280ms);
    QCOMPARE(ids(screen->listado()->trasBusqueda), (QList<qint64>{1, 2}));
}

// Rights closed until the profile is read; its arrival shows the rows at
// once and reloads the controller once.
void TstPagosScreen::permisosDespuesDeLaCarga()
{
    Fixture f;
    PagosScreen *screen = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto() && f.cargas() == 2, 10000);
    settle();
    QVERIFY(screen->listado()->filtrados.isEmpty());
    QCOMPARE(screen->listState(), RecordListScreen::ListState::empty);
    // Holds the reload that the rights will cause. The rows checked right after leerPermisos() can
    // then come only from the expenses already loaded.
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()).heldBack());
    f.leerPermisos();
    QCOMPARE(ids(screen->listado()->filtrados), (QList<qint64>{1, 2}));
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 3, 10000);
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()));
    QTRY_VERIFY_WITH_TIMEOUT((f.service.releaseHeld(), f.quieto()), 10000);
    settle();
    // One request more than the two of the opening, and still so after settling: the arrival of
    // the rights reloads once and no more.
    QCOMPARE(f.cargas(), 3);
    QCOMPARE(ids(screen->listado()->filtrados), (QList<qint64>{1, 2}));
}

// Each row gives the answers for accounts and expenses and the page they must lead to. In the row
// without accounts the expenses do arrive, so it also shows that the missing account takes
// precedence over the rows.
void TstPagosScreen::estadosDelArea_data()
{
    QTest::addColumn<QByteArray>("cuentas");
    QTest::addColumn<int>("gastosStatus");
    QTest::addColumn<QByteArray>("gastos");
    QTest::addColumn<QString>("pagina"); // list, empty, sinCuentas
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("corte");
    QTest::newRow("rows") << listOf(kUnaCuenta) << 200 << tresGastos() << "list" << QString() << false << false;
    QTest::newRow("no rows") << listOf(kUnaCuenta) << 200 << listOf(QByteArray()) << "empty" << "Sin gastos" << false
                             << false;
    QTest::newRow("failed, no rows") << listOf(kUnaCuenta) << 500 << QByteArray("{}") << "empty"
                                     << "No se pudieron cargar los gastos" << true << false;
    QTest::newRow("no account") << listOf(QByteArray()) << 200 << tresGastos() << "sinCuentas" << QString() << false
                                << false;
    // Exactly as many expenses as the controller's limit. A full answer cannot tell whether more
    // exist, so the notice of a possible cut must appear.
    QList<QByteArray> quinientos;
    for (int i = 1; i <= PagosController::kLimiteGastos; ++i)
        quinientos << gasto(i, "Peaje");
    QTest::newRow("possibly cut") << listOf(kUnaCuenta) << 200 << listOf(quinientos) << "list" << QString() << false
                                  << true;
}

void TstPagosScreen::estadosDelArea()
{
    QFETCH(QByteArray, cuentas);
    QFETCH(int, gastosStatus);
    QFETCH(QByteArray, gastos);
    QFETCH(QString, pagina);
    QFETCH(QString, titulo);
    QFETCH(bool, banner);
    QFETCH(bool, corte);
    Fixture f;
    f.leerPermisos();
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
    f.service.on("GET", kPagosGastos, FakeResponse::json(gastosStatus, gastos));
    PagosScreen *screen = f.open();
    // Two requests are expected in every row, including the failed one and the one without
    // accounts: neither case skips or repeats a load.
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto() && f.cargas() == 2, 10000);
    settle();
    QWidget *page = screen->statePages()->currentWidget();
    if (pagina == QLatin1String("list")) {
        QCOMPARE(page, screen->vistas());
    } else if (pagina == QLatin1String("empty")) {
        QCOMPARE(page, screen->emptyPage());
        QCOMPARE(screen->emptyTitleLabel()->text(), titulo);
    } else {
        QCOMPARE(page, screen->sinCuentasPage());
    }
    // The filter bar stays above every page.
    QVERIFY(screen->searchToolbar()->isVisible());
    QCOMPARE(screen->errorBanner()->isVisible(), banner);
    // The message must reach the user without the raw exception prefix.
    if (banner)
        QVERIFY(!screen->errorBanner()->text()->text().startsWith(QLatin1String("Exception: ")));
    QCOMPARE(screen->avisoCorte()->isVisible(), corte);
    // The text names the number 500, so a change to PagosController::kLimiteGastos means changing
    // this check too.
    if (corte)
        QVERIFY(screen->avisoCorte()->text().contains(QLatin1String("primeros 500 gastos")));
}

// The first two rows stand on either side of the limit: 799 is compact, 800 is the table. The last
// two do the same for the per-operation view, at one narrow and one wide width, where the area
// must not change.
void TstPagosScreen::areaPorAncho_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<bool>("porOperacion");
    QTest::addColumn<int>("area");
    QTest::newRow("799: compact") << 799 << false << int(PagosScreen::AreaListado::compacta);
    QTest::newRow("800: table") << 800 << false << int(PagosScreen::AreaListado::tabla);
    QTest::newRow("per operation at 600") << 600 << true << int(PagosScreen::AreaListado::porOperacion);
    QTest::newRow("per operation at 1280") << 1280 << true << int(PagosScreen::AreaListado::porOperacion);
}

// The area's width chooses the view; "Pagados › Por operación" has its own at every width.
void TstPagosScreen::areaPorAncho()
{
    QFETCH(int, ancho);
    QFETCH(bool, porOperacion);
    QFETCH(int, area);
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open(ancho);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    // A plain label is installed as the view of the expected area. If the screen chose another
    // area, the label would stay hidden and the last check would fail.
    auto *vista = new QLabel(QStringLiteral("vista"));
    screen->setVistaListado(PagosScreen::AreaListado(area), vista);
    // "Pagados" has to come first: the view bar is shown only there, and the per-operation choice
    // is ignored in the other listings.
    if (porOperacion) {
        screen->setListadoVista(PagosListadoVista::pagados);
        screen->vistaModoBar()->segmento(true)->click();
    }
    settle();
    QCOMPARE(screen->listArea()->width(), ancho);
    QCOMPARE(int(screen->areaListado()), area);
    QVERIFY(vista->isVisible());
}

// Pairs of widths around the two limits: icons up to 379, short texts from 380 to 519, full texts
// from 520.
void TstPagosScreen::barraDeVista_data()
{
    QTest::addColumn<int>("ancho");
    QTest::addColumn<int>("forma");
    QTest::addColumn<QString>("texto");
    QTest::newRow("379: icons") << 379 << int(PagosVistaModoBar::Forma::iconos) << QString();
    QTest::newRow("380: short") << 380 << int(PagosVistaModoBar::Forma::cortas) << "Operación";
    QTest::newRow("519: short") << 519 << int(PagosVistaModoBar::Forma::cortas) << "Operación";
    QTest::newRow("520: full") << 520 << int(PagosVistaModoBar::Forma::completas) << "Por operación";
}

void TstPagosScreen::barraDeVista()
{
    QFETCH(int, ancho);
    QFETCH(int, forma);
    QFETCH(QString, texto);
    QList<bool> elegidos;
    // The bar is tested alone, without a Fixture; the callback records each choice, so the last
    // check also fails if one click reports twice.
    PagosVistaModoBar bar([&](bool v) { elegidos << v; });
    bar.resize(ancho, 40);
    bar.show();
    settle();
    QCOMPARE(int(bar.forma()), forma);
    QCOMPARE(bar.segmento(true)->text(), texto);
    // With icons only, the name moves to the tooltip. Once the segment has text, the tooltip must
    // be empty.
    QCOMPARE(bar.segmento(true)->toolTip(), texto.isEmpty() ? QStringLiteral("Por operación") : QString());
    bar.segmento(true)->click();
    QCOMPARE(elegidos, QList<bool>{true});
}

// The view choice counts only in "Pagados"; "Limpiar filtros" leaves the
// dossier filter, the search and the listing state.
void TstPagosScreen::limpiarFiltrosKpi()
{
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    screen->setKpiStrip(new QLabel(QStringLiteral("kpi")));
    QVERIFY(!screen->vistaModoBar()->isVisible());
    // Outside "Pagados" the request is dropped rather than remembered, so the state stays false.
    screen->setPagadosPorOperacion(true);
    QVERIFY(!screen->state().pagadosPorOperacion);

    screen->setListadoVista(PagosListadoVista::todos);
    QTest::keyClicks(screen->searchField(), QStringLiteral("peaje"));
    f.time.advance(280ms);
    // Selections that rows still match, so the sanity pass keeps them.
    const GastoPendiente &fila = f.controller().gastos().first();
    // Works on a copy of the current filters, so the listing state chosen above is kept when the
    // copy is set. Unit 3 is the one leerPermisos() allows.
    PagosFiltros filtros = screen->state().filtros;
    filtros.expediente = pagarExpedienteKey(fila);
    filtros.ambito = fila.economicoAmbito;
    filtros.ejecutora = 3;
    screen->setFiltros(filtros);
    settle();
    QVERIFY(screen->kpiOverlay()->isActive());
    screen->kpiOverlay()->clearButton()->click();
    settle();
    // The dossier filter is still set at this point, so it does not count as a KPI selection; only
    // the others had to go.
    QVERIFY(!screen->state().filtros.tieneSeleccionKpi());
    QCOMPARE(screen->state().filtros.expediente, std::optional<QString>(pagarExpedienteKey(fila)));
    QCOMPARE(screen->state().filtros.listado, PagosListadoVista::todos);
    QCOMPARE(screen->searchField()->text(), QStringLiteral("peaje"));
    QVERIFY(!screen->kpiOverlay()->isActive());

    // Entering and leaving "Pagados" empties the selections and goes back to the flat list.
    screen->setSeleccion(PagosSeleccion({1}, {}));
    screen->setListadoVista(PagosListadoVista::pagados);
    QVERIFY(screen->state().seleccion.vacia());
    QVERIFY(screen->vistaModoBar()->isVisible());
    screen->setSeleccion(PagosSeleccion({1}, {QStringLiteral("1@g")}));
    // Switching the view inside "Pagados" keeps the selection, unlike entering or leaving it,
    // which the checks around this one cover.
    screen->setPagadosPorOperacion(true);
    QVERIFY(!screen->state().seleccion.vacia());
    screen->setListadoVista(PagosListadoVista::todos);
    QVERIFY(screen->state().seleccion.vacia());
    QVERIFY(!screen->state().pagadosPorOperacion);
}

void TstPagosScreen::vistasDelListado_data()
{
    QTest::addColumn<int>("ancho");
    QTest::newRow("799: compact list") << 799;
    QTest::newRow("800: table") << 800;
}

// The views the screen builds show the loaded listing, and a tap on an
// expense marks it in the screen's selection.
void TstPagosScreen::vistasDelListado()
{
    QFETCH(int, ancho);
    Fixture f;
    f.leerPermisos();
    PagosScreen *screen = f.open(ancho);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto() && !screen->listado()->filtrados.isEmpty(), 10000);
    settle();
    const QList<qint64> esperados = ids(screen->listado()->filtrados);
    QCOMPARE(esperados, (QList<qint64>{1, 2}));

    // Both views exist at either width and the screen only switches which is visible, so both must
    // be found before visibility is compared.
    auto *lista = screen->findChild<PagosCompactaListaAgrupada *>();
    auto *tabla = screen->findChild<PagosTablaView *>();
    QVERIFY(lista && tabla);
    const bool compacta = ancho < PagosScreen::tablaFromWidth;
    QCOMPARE(lista->isVisible(), compacta);
    QCOMPARE(tabla->isVisible(), !compacta);

    if (compacta) {
        // The expenses under every row (a dossier header holds its own).
        auto enFilas = [&] {
            QSet<qint64> vistos;
            for (int r = 0; r < lista->modelo()->rowCount(); ++r) {
                const PagosCompactaSlot &s = lista->modelo()->fila(r).slot;
                // An id of zero means the row has no expense of its own, as with a dossier header,
                // whose expenses are in its list. The set absorbs an expense found both under a
                // header and as its own card.
                if (s.gasto.idGasto)
                    vistos.insert(s.gasto.idGasto);
                for (const GastoPendiente &g : s.gastos)
                    vistos.insert(g.idGasto);
            }
            return vistos;
        };
        QTRY_COMPARE_WITH_TIMEOUT(enFilas(), (QSet<qint64>{1, 2}), 5000);
        // Finds the first row that draws an expense card, or gives -1 when no row does.
        auto filaTarjeta = [&]() -> int {
            for (int r = 0; r < lista->modelo()->rowCount(); ++r)
                if (lista->parteEn(r, PagosCompactaDelegate::Parte::tarjeta))
                    return r;
            return -1;
        };
        // With no card in view, clicking the dossier header in row 0 opens it. The wait also lasts
        // until expedienteCalculando() ends, so the click that follows does not use positions
        // taken halfway.
        if (filaTarjeta() < 0) {
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                              pagos_compacta_test::centro(lista, 0, PagosCompactaDelegate::Parte::cabeceraExpediente));
            QTRY_VERIFY_WITH_TIMEOUT(filaTarjeta() >= 0 && !lista->expedienteCalculando(), 5000);
        }
        // Looked up again because opening the dossier changes the rows. The id is then read from
        // the row itself, so the test does not depend on which expense comes first.
        const int r = filaTarjeta();
        const qint64 id = lista->modelo()->fila(r).slot.gasto.idGasto;
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          pagos_compacta_test::centro(lista, r, PagosCompactaDelegate::Parte::tarjeta));
        QCOMPARE(screen->state().seleccion.gastoIds(), QList<qint64>{id});
    } else {
        QCOMPARE(ids(tabla->lineas()), esperados);
        // The table model mixes headers with expense lines, so a position in lineas() is not a
        // model row. Headers are ruled out before linea() is asked for.
        int r = -1;
        for (int i = 0; i < tabla->model()->rowCount() && r < 0; ++i)
            if (!tabla->model()->recordAt(i).esCabecera() && tabla->model()->recordAt(i).linea().idGasto == 2)
                r = i;
        QVERIFY(r >= 0);
        QTableView *t = tabla->table();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(t->model()->index(r, 2)).center());
        QCOMPARE(screen->state().seleccion.gastoIds(), QList<qint64>{2});
        // The click lands in column 2 while the mark is read from column 0, so this shows the
        // screen's selection coming back to the table as a ticked box.
        QCOMPARE(PagosTablaModel::Leading(t->model()->index(r, 0).data(PagosTablaModel::LeadingRole).toInt()),
                 PagosTablaModel::Leading::casillaMarcada);
    }
    if (!qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR")) {
        settle();
        saveSnapshot(&f.window, QStringLiteral("pagos_listado_%1").arg(ancho));
    }
}

// "Pagados › Por operación" shows the draft as a card; tapping its line marks it.
void TstPagosScreen::tarjetasPorOperacion()
{
    // The same payment goes into the plain and the grouped answers so that the two agree. The
    // expense points to it through id_pago_borrador 7, and its whole amount of 150 is in the
    // draft.
    const QByteArray pago = "{\"id_pago\":7,\"monto\":150,\"estado\":\"borrador\",\"fecha_pago\":\"2025-03-08\","
                            "\"id_instrumento_libro\":40,\"metodo\":\"transferencia\"}";
    Fixture f;
    f.leerPermisos();
    f.service.on("GET", kPagosGastos,
                 FakeResponse::json(200, listOf({"{\"id_gasto\":1,\"id_ejecutora\":3,\"descripcion\":\"Peaje Pativilca\","
                                                 "\"monto\":150,\"pendiente\":150,\"monto_en_borrador\":150,"
                                                 "\"id_pago_borrador\":7,\"fecha_gasto\":\"2025-03-05\"}"})));
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf(pago)));
    f.service.on("GET", kPagosAgrupados,
                 FakeResponse::json(200, listOf("{\"pago\":" + pago +
                                                ",\"gastos\":[{\"id_gasto\":1,\"id_ejecutora\":3,\"monto_total\":150,"
                                                "\"monto_aplicado_en_pago\":150}]}")));
    PagosScreen *screen = f.open(1280);
    // The grouped payments are awaited explicitly, because the cards below are expected from them.
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto() && !f.controller().pagosAgrupados().isEmpty(), 10000);
    screen->setListadoVista(PagosListadoVista::pagados);
    screen->vistaModoBar()->segmento(true)->click();
    settle();
    auto *vista = screen->findChild<PagosOperacionesView *>();
    QVERIFY(vista && vista->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(vista->cards().size(), 1, 5000);
    QVERIFY(screen->state().seleccion.vacia());
    QTest::mouseClick(vista->cards().front()->entrada(0), Qt::LeftButton);
    QVERIFY(!screen->state().seleccion.vacia());
    // The tap changes the selection at once, but the card's checkbox may follow later, hence the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(vista->cards().front()->casilla()->isChecked(), 5000);
    if (!qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        saveSnapshot(&f.window, QStringLiteral("pagos_listado_por_operacion"));
}

void TstPagosScreen::snapshots()
{
    // QSKIP returns from the function, so nothing below runs unless the directory is set.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only on request");
    struct Caso
    {
        QString nombre;
        int ancho;
        QByteArray cuentas;
        int status;
        QByteArray gastos;
    };
    const QList<Caso> casos{
        {QStringLiteral("wide"), 1280, listOf(kUnaCuenta), 200, tresGastos()},
        {QStringLiteral("narrow"), 600, listOf(kUnaCuenta), 200, tresGastos()},
        {QStringLiteral("390"), 390, listOf(kUnaCuenta), 200, tresGastos()},
        {QStringLiteral("700"), 700, listOf(kUnaCuenta), 200, tresGastos()},
        {QStringLiteral("error"), 1280, listOf(kUnaCuenta), 500, "{\"detail\":\"Error interno\"}"},
        {QStringLiteral("empty"), 1280, listOf(kUnaCuenta), 200, listOf(QByteArray())},
        {QStringLiteral("sin_cuentas"), 600, listOf(QByteArray()), 200, tresGastos()},
    };
    // The theme is set before the Fixture is built, so the widgets are created under it. Seven
    // cases in two themes give fourteen images, with names such as pagos_wide_light.
    for (const bool dark : {false, true}) {
        useTheme(dark);
        for (const Caso &c : casos) {
            // A new Fixture for each case starts the request count at zero, which the wait for two
            // loads relies on.
            Fixture f;
            f.leerPermisos();
            f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, c.cuentas));
            f.service.on("GET", kPagosGastos, FakeResponse::json(c.status, c.gastos));
            PagosScreen *screen = f.open(c.ancho);
            QTRY_VERIFY_WITH_TIMEOUT(f.quieto() && f.cargas() == 2, 10000);
            if (c.nombre == QLatin1String("wide")) {
                screen->setListadoVista(PagosListadoVista::pagados);
            }
            settle();
            saveSnapshot(&f.window, QStringLiteral("pagos_%1_%2").arg(c.nombre, dark ? QStringLiteral("dark")
                                                                                    : QStringLiteral("light")));
        }
    }
}

KORVAN_UI_TEST_MAIN(TstPagosScreen)

} // namespace tst_pagos_screen

#include "tst_pagos_screen.moc"
