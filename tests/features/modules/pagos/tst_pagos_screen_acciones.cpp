/*
 * Drives a real PagosScreen in a window against a fake HTTP service and checks what marking,
 * paying, reloading and opening vouchers do to it. A Fixture holds the service's answers, a
 * hand-moved clock, the providers, the user's units and the window. A test first gives it the
 * units and special answers, then calls open(), which waits for the first load. From there the
 * tests act through the screen's methods or sent mouse and key events, and judge the result by the
 * screen's state, the visible dialogs and the number of requests the service received.
 */
#include "core/async/async.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/ui/pagos_banda_seleccion.h"
#include "features/modules/pagos/ui/pagos_acciones_pago.h"
#include "features/modules/pagos/ui/pagos_kpi_fila.h"
#include "features/modules/pagos/ui/pagos_operaciones_view.h"
#include "features/modules/pagos/ui/pagos_screen.h"
#include "features/modules/pagos/ui/pagos_screen_parts.h"
#include "features/modules/pagos/ui/registrar_pago_sheet.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "manual_timers.h"
#include "pagos_test_samples.h"
#include "register_ui_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "sample_files.h"
#include "services/session/permissions_notifier.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/finanzas_sheet_views.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_pagos_screen_acciones {

using namespace pagos_test_samples;
using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Handling one event can post another, so a single pass may leave work behind; five passes let
// short chains run out. It does not wait for time or network, which is why slower results are
// polled with the QTRY macros instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Keeps the order of the rows. A caller that does not care about order sorts the result itself, as
// seleccionYRegistro does.
QList<qint64> ids(const QList<GastoPendiente> &gs)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gs)
        out << g.idGasto;
    return out;
}

// Looks the sheet up afresh among the visible top-level dialogs and keeps no pointer between
// calls. Null means that no such dialog is showing, so the same call serves to wait for the sheet
// to open and for it to close.
RegistrarPagoSheet *sheetAbierto()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->isVisible() && d->objectName() == QLatin1String("registrarPagoDialog"))
            return d->findChild<RegistrarPagoSheet *>();
    return nullptr;
}

// The login's objects over the fake service, with what the payment sheet reads.
struct Fixture
{
    // Requires service to be built already, because its base URL goes into the providers. The
    // permissions get an address of their own, apart from the fake service; the tests hand the
    // units over with leerPermisos.
    Fixture()
        : providers(service.baseUrl())
        , permisos(QStringLiteral("http://127.0.0.1:9"))
    {
        // The clock stands still at a fixed moment, shortly after the dates of March 2025 used in
        // the answers below, so results do not depend on the day the test runs. Tests move it with
        // time.advance.
        time.clock.set(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC));
        const QString base = service.baseUrl();
        providers.provide<FinanzasPeriodoStore>([](ModulesProviders &) { return std::make_unique<FinanzasPeriodoStore>(); });
        providers.provide<FinanzasTesoreriaSync>([](ModulesProviders &) { return std::make_unique<FinanzasTesoreriaSync>(); });
        provideWithTestLogin<PagosApi, PagosRepository>(providers, base);
        provideWithTestLogin<EmpresaApi, EmpresaRepository>(providers, base);
        provideWithTestLogin<CobrosApi, CobrosRepository>(providers, base);
        provideWithTestLogin<CajaBancosApi, CajaBancosRepository>(providers, base);
        provideWithTestLogin<EconomicosApi, EconomicosRepository>(providers, base);
        provideWithTestLogin<ProveedoresApi, ProveedoresRepository>(providers, base);
        // The controller's factory takes its repositories and both finance stores from the same
        // providers that the screen receives, so quieto() and gasto() are meant to look at the
        // data the screen shows.
        providers.provide<PagosController>([](ModulesProviders &p) {
            return std::make_unique<PagosController>(p.get<PagosRepository>(), p.get<EmpresaRepository>(),
                                                     p.get<FinanzasPeriodoStore>(), p.get<FinanzasTesoreriaSync>());
        });
        // Default answers for the first loads. A test that needs others calls on() again for the
        // same path: operacionConVoucher does so before open(), purgaTrasRecarga after it, to
        // change what the next reload finds.
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, listOf(kUnaCuenta)));
        service.on("GET", kPagosGastos, FakeResponse::json(200, tresGastos()));
        service.on("GET", kPagos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagosAgrupados, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kEmpresaBilleteras,
                   FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kEmpresaInstrumentos,
                   FakeResponse::json(200, listOf(QByteArray())));
        // Instrument 40 is also the one named by the payment in operacionConVoucher.
        service.on("GET", pagosSaldoInstrumentoPath(40),
                   FakeResponse::json(200, "{\"saldo\":500}"));
        // Without margins the page gets the full width passed to open(), so a width of 600 really
        // tests 600.
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // A failed QVERIFY returns from the test at once and can leave a dialog open. The destructor
    // body runs before the members are destroyed, so such a dialog is dismissed while the service
    // and providers still exist, and the next test's sheetAbierto() does not find it.
    ~Fixture()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->reject();
    }

    // Feeds the units in the form of the user's own data: {3, 7} becomes
    // {"ejecutoras_permitidas":[3,7]}. The tests call it before open(), so the first load already
    // runs with these units.
    void leerPermisos(const QList<int> &ejecutoras)
    {
        QJsonArray a;
        for (int e : ejecutoras)
            a.append(e);
        permisos.applyFromMe(QJsonObject{{QStringLiteral("ejecutoras_permitidas"), a}});
    }
    PagosController &controller() { return providers.get<PagosController>(); }
    // The absence of a running load is not enough, since that could also hold before the first one
    // starts; the accounts must have arrived too.
    bool quieto() { return controller().cuentasCargadas() && !controller().cargando(); }

    // Returns the screen even when the wait times out, with only a warning, so the test then fails
    // at its own checks. The wait also needs a listing with rows: answers that leave it empty cost
    // the full 10 seconds.
    PagosScreen *open(int width = 1280)
    {
        // Plays the load that the login starts, before the screen exists. The screen asks again by
        // itself, hence the two expense requests that hojaPausaLaAutoRecarga counts at its start.
        startDetached(controller().loadCuentas(), QStringLiteral("[test]"));
        screen = new PagosScreen(providers, nullptr, &permisos);
        pages.host->push(screen);
        window.resize(width, 800);
        window.show();
        if (!QTest::qWaitFor([this] { return quieto() && !screen->listado()->filtrados.isEmpty(); }, 10000))
            qWarning("the first loads did not end");
        settle();
        return screen;
    }

    // Returns a copy of the row the controller holds now, so after a reload the same id can give
    // other amounts. An unknown id gives a warning and a default row. Not to be confused with the
    // samples' gasto(id, text), which builds an answer's JSON.
    GastoPendiente gasto(qint64 id)
    {
        for (const GastoPendiente &g : controller().gastos())
            if (g.idGasto == id)
                return g;
        qWarning("no expense %lld", qlonglong(id));
        return {};
    }

    // The order of the members matters. The service comes first because the providers take its URL
    // while being built; the window comes after the providers and permissions because destruction
    // runs backwards, and the screen inside it was given both.
    FakeService service;
    ManualTime time;
    ModulesProviders providers;
    PermissionsNotifier permisos;
    PageHostWindow pages;
    QWidget &window = pages.window;
    // Turns null when the screen is destroyed, as hojaPausaLaAutoRecarga does on purpose while the
    // fixture lives on.
    QPointer<PagosScreen> screen;
};

// Searches the nested widgets as well as the top-level ones, because the hub is content inside a
// dialog; the caller reaches that dialog through window().
QWidget *hubVisible()
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("finanzasDocumentosHub") && w->isVisible())
            return w;
    return nullptr;
}

// Collects the texts of the labels with this exact object name. Comparing the result with a list
// of one text therefore also proves that there is just one such label.
QStringList textosDe(QWidget *raiz, const QString &nombre)
{
    QStringList out;
    for (QLabel *l : raiz->findChildren<QLabel *>(nombre))
        out << l->text();
    return out;
}

// Gives an empty string while no metric has this title, so a polling comparison simply keeps
// trying until the row is filled.
QString valorMetrica(const PagosKpiFila *fila, const QString &titulo)
{
    for (const FinancialKpiMetricContent *m : fila->metricas())
        if (m->titleText() == titulo)
            return m->valueText();
    return {};
}

// One confirmed payment 9 with its voucher file "f9" paying expense 1, shown
// as operation cards; the voucher download answers `descarga`.
PagosOperacionesView *operacionConVoucher(Fixture &f, const FakeResponse &descarga)
{
    // The same JSON goes into the plain list and the grouped list, so both agree on payment 9. The
    // amounts fit together too: expense 1 costs 150, has 150 paid and 0 pending, and 150 of it is
    // applied in this payment.
    const QByteArray pago = "{\"id_pago\":9,\"monto\":150,\"estado\":\"confirmado\",\"fecha_pago\":\"2025-03-08\","
                            "\"id_instrumento_libro\":40,\"metodo\":\"transferencia\",\"pago_file_id\":\"f9\","
                            "\"nombre_pdf_voucher\":\"recibo\"}";
    f.leerPermisos({3});
    f.service.on("GET", kPagosGastos,
                 FakeResponse::json(200, listOf({"{\"id_gasto\":1,\"id_ejecutora\":3,\"descripcion\":\"Peaje\","
                                                 "\"monto\":150,\"pendiente\":0,\"pagado\":150,"
                                                 "\"id_pago_referencia_comprobantes\":9,\"pago_voucher_file_id\":\"f9\","
                                                 "\"fecha_gasto\":\"2025-03-05\"}"})));
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf(pago)));
    f.service.on("GET", kPagosAgrupados,
                 FakeResponse::json(200, listOf("{\"pago\":" + pago +
                                                ",\"gastos\":[{\"id_gasto\":1,\"id_ejecutora\":3,\"monto_total\":150,"
                                                "\"monto_aplicado_en_pago\":150}]}")));
    f.service.on("GET", kPagosVoucherDescarga, descarga);
    PagosScreen *screen = f.open(1280);
    // open() waits for the listing only, while the cards are built from the grouped payments,
    // which come from a request of their own.
    if (!QTest::qWaitFor([&f] { return f.quieto() && !f.controller().pagosAgrupados().isEmpty(); }, 10000))
        qWarning("the grouped payments did not load");
    // The view must be the paid one before the mode bar is switched to operations, since the cards
    // show payments already made.
    screen->setListadoVista(PagosListadoVista::pagados);
    screen->vistaModoBar()->segmento(true)->click();
    settle();
    auto *vista = screen->findChild<PagosOperacionesView *>();
    // A missing view skips the wait, because the lambda would otherwise use a null pointer. The
    // caller gets whatever was found and checks for null and for one card itself.
    if (!vista || !QTest::qWaitFor([vista] { return vista->cards().size() == 1; }, 5000))
        qWarning("no operation card");
    return vista;
}

} // namespace

// Every test, and every data row, builds its own Fixture, so no marks, answers or request counts
// pass from one to another.
class TstPagosScreenAcciones : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so they start in the light
    // theme whatever ran before.
    void init() { useTheme(false); }
    void kpiTrasLaCarga_data();
    void kpiTrasLaCarga();
    void seleccionYRegistro_data();
    void seleccionYRegistro();
    void purgaTrasRecarga();
    void hojaPausaLaAutoRecarga();
    void miniaturaAbreLosVouchersDelPago();
    void refrescoDelUsuarioRenuevaMiniaturas();
    void snapshots();
};

// The same three default expenses are counted through different units: unit 3 alone sees 2 of
// them, units 3 and 7 together see 3.
void TstPagosScreenAcciones::kpiTrasLaCarga_data()
{
    QTest::addColumn<QList<int>>("ejecutoras");
    QTest::addColumn<QString>("gastos");
    QTest::newRow("one unit") << QList<int>{3} << "2";
    QTest::newRow("both units") << QList<int>{3, 7} << "3";
}

// The screen's KPI row is the payables one, fed from the load through the user's units.
void TstPagosScreenAcciones::kpiTrasLaCarga()
{
    QFETCH(QList<int>, ejecutoras);
    QFETCH(QString, gastos);
    Fixture f;
    f.leerPermisos(ejecutoras);
    PagosScreen *screen = f.open();
    auto *fila = screen->kpiFila();
    QVERIFY(fila);
    QCOMPARE(screen->kpiStrip(), fila);
    QVERIFY(fila->isVisible());
    // The listing can be ready before the row has its figures, so the value is polled and not read
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(valorMetrica(fila, QStringLiteral("Gastos")), gastos, 10000);
    QVERIFY(fila->donut(QStringLiteral("Estado")));
    // A KPI selection set elsewhere shows the clear overlay; clearing it reaches the row.
    PagosFiltros filtros = screen->state().filtros;
    // The filters are a copy: change one field, then hand the whole set back, so the other filters
    // stay as they were.
    filtros.ejecutora = 3;
    screen->setFiltros(filtros);
    QVERIFY(screen->kpiOverlay()->isActive());
    // One clear button: the screen's, not a second one of the row.
    QVERIFY(!fila->overlay()->isActive());
    screen->limpiarFiltrosKpiPagar();
    QVERIFY(!screen->state().filtros.tieneSeleccionKpi());
    QVERIFY(!screen->kpiOverlay()->isActive());

    // The state donut moves the listing; entering "Pagados" drops the marks and the band with them.
    screen->toggleGastoSeleccion(f.gasto(1), true);
    QVERIFY(screen->bandaSeleccion()->isVisible());
    // Calls the donut's selection callback directly with the enum value as an int, which avoids
    // depending on where a slice is painted. The mark set just before gives the change of view
    // something to drop.
    fila->donut(QStringLiteral("Estado"))->fields().onSelected(int(PagosListadoVista::pagados));
    QCOMPARE(screen->state().filtros.listado, PagosListadoVista::pagados);
    QVERIFY(screen->state().seleccion.vacia());
    QVERIFY(screen->accionesPago().gastosSeleccionados().isEmpty());
    QVERIFY(!screen->bandaSeleccion()->isVisible());
}

void TstPagosScreenAcciones::seleccionYRegistro_data()
{
    QTest::addColumn<QList<qint64>>("marcados");
    // The second row marks 2 before 1, so the check on gastoIds() also proves that the selection
    // keeps the order of marking and not that of the ids.
    QTest::newRow("one expense") << QList<qint64>{1};
    QTest::newRow("two expenses") << QList<qint64>{2, 1};
}

// Marking shows the band; its button opens the payment sheet with the marked
// expenses; clearing the band hides it.
void TstPagosScreenAcciones::seleccionYRegistro()
{
    QFETCH(QList<qint64>, marcados);
    Fixture f;
    f.leerPermisos({3});
    PagosScreen *screen = f.open();
    PagosBandaSeleccion *banda = screen->bandaSeleccion();
    QVERIFY(banda);
    QVERIFY(!banda->isVisible());
    for (qint64 id : marcados)
        screen->toggleGastoSeleccion(f.gasto(id), true);
    // Qt does its layout work through posted events; they must run before the band's geometry is
    // compared with the screen.
    settle();
    QCOMPARE(screen->state().seleccion.gastoIds(), marcados);
    for (qint64 id : marcados)
        QVERIFY(screen->lineaEstaSeleccionada(f.gasto(id)));
    QVERIFY(banda->isVisible());
    QVERIFY(banda->fila());
    QVERIFY(banda->boton()->isEnabled());
    // Over the listing's bottom edge, inside the screen.
    QVERIFY(screen->rect().contains(banda->geometry()));

    QTest::mouseClick(banda->boton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
    // The order inside the sheet is not part of the check, so both lists are sorted: marks {2, 1}
    // and the sheet's rows are both compared as {1, 2}.
    QList<qint64> esperados = marcados;
    std::sort(esperados.begin(), esperados.end());
    QList<qint64> enSheet = ids(sheetAbierto()->form().entrada().gastos);
    std::sort(enSheet.begin(), enSheet.end());
    QCOMPARE(enSheet, esperados);
    sheetAbierto()->window()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!sheetAbierto(), 10000);

    // Closing the sheet without registering a payment leaves the marks in place, so the band still
    // has its remove control to click.
    QVERIFY(banda->fila()->removeControl());
    QTest::mouseClick(banda->fila()->removeControl(), Qt::LeftButton);
    settle();
    QVERIFY(screen->state().seleccion.vacia());
    QVERIFY(!banda->isVisible());
}

// A reload the screen asked for drops what can no longer be marked.
void TstPagosScreenAcciones::purgaTrasRecarga()
{
    Fixture f;
    f.leerPermisos({3});
    PagosScreen *screen = f.open();
    screen->toggleGastoSeleccion(f.gasto(1), true);
    screen->toggleGastoSeleccion(f.gasto(2), true);
    QCOMPARE(screen->state().seleccion.gastoIds(), (QList<qint64>{1, 2}));
    // Expense 2 is paid meanwhile.
    f.service.on("GET", kPagosGastos,
                 FakeResponse::json(200, listOf({gasto(1, "Peaje Pativilca"),
                                                 "{\"id_gasto\":2,\"id_ejecutora\":3,\"descripcion\":\"Diésel\","
                                                 "\"monto\":150,\"pendiente\":0,\"fecha_gasto\":\"2025-03-05\"}"})));
    startDetached(screen->recargarPagosLimpiandoCache(false), QStringLiteral("[test]"));
    // The purge happens once the reload has come back, hence the polling. The mark on 1 must
    // survive it.
    QTRY_COMPARE_WITH_TIMEOUT(screen->state().seleccion.gastoIds(), (QList<qint64>{1}), 10000);
    QCOMPARE(ids(screen->accionesPago().gastosSeleccionados()), (QList<qint64>{1}));
    QVERIFY(screen->bandaSeleccion()->isVisible());
}

// While the payment sheet covers the screen nothing reloads, even past 8 s;
// closing it reloads once. A sheet left open when the screen goes closes quietly.
void TstPagosScreenAcciones::hojaPausaLaAutoRecarga()
{
    Fixture f;
    f.leerPermisos({3});
    PagosScreen *screen = f.open();
    // Each load asks for the expenses, so the number of these requests serves as the number of
    // loads.
    const auto cargas = [&f] { return f.service.requestsTo("GET", kPagosGastos).size(); };
    // The login's load and the first frame's.
    QTRY_COMPARE_WITH_TIMEOUT(cargas(), 2, 10000);
    // The counted requests may still be waiting for their answers. Going on before the controller
    // is quiet would mix the end of that load with the opening of the sheet.
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    screen->toggleGastoSeleccion(f.gasto(1), true);
    QTest::mouseClick(screen->bandaSeleccion()->boton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
    QVERIFY(screen->accionesPago().hojaAbierta());
    // Three possible triggers are tried with the sheet open: the clock passes the 8 seconds, the
    // screen rebuilds, and its window becomes active. The count must stay at 2.
    f.time.advance(9s);
    screen->rebuild();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(screen, &activate);
    settle();
    QCOMPARE(cargas(), 2);

    sheetAbierto()->window()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!sheetAbierto(), 10000);
    QVERIFY(!screen->accionesPago().hojaAbierta());
    QTRY_COMPARE_WITH_TIMEOUT(cargas(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    // The earlier check would pass as soon as the third load starts; running the events again and
    // comparing once more catches a fourth.
    settle();
    QCOMPARE(cargas(), 3);

    QTest::mouseClick(screen->bandaSeleccion()->boton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(sheetAbierto(), 10000);
    // deleteLater() acts only when the event loop runs, so a QPointer tells when the screen is
    // really gone. The plain pointer must not be used after that.
    QPointer<PagosScreen> ida(screen);
    screen->deleteLater();
    QTRY_VERIFY_WITH_TIMEOUT(!ida, 10000);
    // The sheet may or may not have gone along with the screen, so both cases are accepted.
    // Closing it here and running the remaining events makes its closing code work with no screen
    // behind it.
    if (RegistrarPagoSheet *s = sheetAbierto())
        s->window()->close();
    QTRY_VERIFY_WITH_TIMEOUT(!sheetAbierto(), 10000);
    settle();
}

// The card of a payment with a voucher shows its thumbnail; a tap opens the
// payment's voucher files over the screen, which then does not reload.
void TstPagosScreenAcciones::miniaturaAbreLosVouchersDelPago()
{
    Fixture f;
    // The voucher download fails with 404, so there is no picture to show and the tile must end in
    // its pdf state and not keep loading.
    PagosOperacionesView *vista = operacionConVoucher(f, FakeResponse::text(404, "no"));
    PagosScreen *screen = f.screen;
    QVERIFY(vista && vista->isVisible() && vista->cards().size() == 1);
    PagosVoucherMiniaturaTile *tile = vista->cards().front()->miniatura();
    QVERIFY(tile);
    QTRY_COMPARE_WITH_TIMEOUT(tile->estado(), PagosVoucherMiniaturaTile::Estado::pdf, 10000);
    // A rebuild of the cards keeps the finished thumbnail.
    screen->rebuild();
    settle();
    // The tile is fetched again because a rebuild may have replaced it, and the old pointer would
    // then be invalid.
    tile = vista->cards().front()->miniatura();
    QCOMPARE(tile->estado(), PagosVoucherMiniaturaTile::Estado::pdf);

    QTest::mouseClick(tile, Qt::LeftButton);
    QWidget *hub = nullptr;
    // The assignment inside the condition keeps the widget found by the last attempt for the
    // checks that follow.
    QTRY_VERIFY_WITH_TIMEOUT((hub = hubVisible()), 10000);
    QCOMPARE(textosDe(hub, QStringLiteral("finanzasHubTitulo")), QStringList{"Documentos del pago"});
    QCOMPARE(textosDe(hub, QStringLiteral("finanzasHubSubtitulo")), QStringList{"Voucher de tesorería"});
    QCOMPARE(textosDe(hub, QStringLiteral("finanzasDocumentoTitulo")), QStringList{"Voucher de tesorería"});
    QCOMPARE(textosDe(hub, QStringLiteral("finanzasDocumentoSubtitulo")), QStringList{"recibo"});
    // hojaAbierta() covers the voucher hub as well as the payment sheet; it is the flag that keeps
    // the screen from reloading underneath.
    QVERIFY(screen->accionesPago().hojaAbierta());
    // The tap opened no payment sheet.
    QVERIFY(!sheetAbierto());
    qobject_cast<QDialog *>(hub->window())->reject();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->accionesPago().hojaAbierta(), 10000);
}

// A good thumbnail outlives the automatic reloads; the user's refresh key
// drops it, so the voucher is read again.
void TstPagosScreenAcciones::refrescoDelUsuarioRenuevaMiniaturas()
{
    // A real PNG is served, so the tile has to decode it and reach the image state, unlike the 404
    // case.
    QImage imagen(40, 50, QImage::Format_RGB32);
    imagen.fill(Qt::darkGreen);
    const QByteArray png = test_support::pngOf(imagen);
    Fixture f;
    PagosOperacionesView *vista = operacionConVoucher(f, FakeResponse{200, png, {{"Content-Type", "image/png"}}});
    QVERIFY(vista && vista->cards().size() == 1);
    const auto descargas = [&f] { return f.service.requestsTo("GET", kPagosVoucherDescarga).size(); };
    QTRY_COMPARE_WITH_TIMEOUT(vista->cards().front()->miniatura()->estado(), PagosVoucherMiniaturaTile::Estado::imagen,
                              10000);
    QCOMPARE(descargas(), 1);
    const auto cargas = [&f] { return f.service.requestsTo("GET", kPagosGastos).size(); };
    // The number of loads made during the setup is not what matters here, so the count is compared
    // with its value at this point.
    const qsizetype antes = cargas();
    // Moves past the reload interval; the rebuild gives the screen occasion to notice it.
    f.time.advance(9s);
    f.screen->rebuild();
    QTRY_VERIFY_WITH_TIMEOUT(cargas() > antes, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    // The reload can rebuild the cards, so wait for the card before asking for its thumbnail
    // again.
    QTRY_COMPARE_WITH_TIMEOUT(vista->cards().size(), 1, 5000);
    QCOMPARE(vista->cards().front()->miniatura()->estado(), PagosVoucherMiniaturaTile::Estado::imagen);
    // Still one download: the list was read again, but the finished thumbnail was reused.
    QCOMPARE(descargas(), 1);

    QTest::keyClick(f.screen, Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(descargas(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(vista->cards().front()->miniatura()->estado(), PagosVoucherMiniaturaTile::Estado::imagen,
                              10000);
}

// Writes four pictures, two themes by two widths, with names such as pagos_acciones_1280_light. It
// compares nothing, and skips itself unless the environment variable is set.
void TstPagosScreenAcciones::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only on request");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        for (const int ancho : {1280, 600}) {
            // A new fixture per picture, built after the theme is set, so its widgets start in
            // that theme and without marks from the picture before.
            Fixture f;
            f.leerPermisos({3});
            PagosScreen *screen = f.open(ancho);
            // One mark and one KPI filter together bring both the selection band and the clear
            // overlay into the picture.
            screen->toggleGastoSeleccion(f.gasto(1), true);
            PagosFiltros filtros = screen->state().filtros;
            filtros.ejecutora = 3;
            screen->setFiltros(filtros);
            settle();
            saveSnapshot(&f.window, QStringLiteral("pagos_acciones_%1_%2")
                                        .arg(ancho)
                                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

// The test class is declared in this source file and not in a header, so its moc output has to be
// included below, after the complete class.
KORVAN_UI_TEST_MAIN(TstPagosScreenAcciones)

} // namespace tst_pagos_screen_acciones

#include "tst_pagos_screen_acciones.moc"
