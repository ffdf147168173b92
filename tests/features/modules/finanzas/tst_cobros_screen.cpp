/*
 * Opens CobrosScreen in a window over a fake service and a manual clock, then acts as a user would
 * and checks what is shown, asked and opened. Fixture wires service, repositories, controller and
 * screen; open() shows the screen and waits for its first load. A sheet opener put in by the
 * fixture records the parameters of each recording sheet instead of showing it, so tests read them
 * from hojas. Answers can be held back to keep a load running, and a test that does so sets a free
 * answer before it releases them. Time for the refresh rules passes only through time.advance().
 */
#include "features/modules/finanzas/ui/cobros_screen.h"
#include "features/modules/finanzas/ui/cobros_listado_area.h"
#include "features/modules/finanzas/ui/cobros_tabla_view.h"
#include "features/modules/finanzas/ui/cobros_tarjetas_view.h"

#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "register_ui_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "theme_test_support.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/financial_kpi_theme.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include "test_main.h"

namespace tst_cobros_screen {

using namespace std::chrono_literals;
using namespace test_routes;
using namespace test_support;

namespace {

// Several passes, because handling one event can post further ones, such as a layout request or a
// deferred delete. It does not wait for the network; use QTRY or quieto() for that.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The day is id % 9 + 1, always one digit, so service 1 is of 2 March and service 2 of 3 March.
// Keys given in extra repeat defaults on purpose and count on the last one winning.
QString servicio(int id, const QString &extra = {})
{
    return QStringLiteral(R"({"id_servicio":%1,"fecha_servicio":"2026-03-0%2","monto_total":100,"pendiente":100,"moneda":"PEN","cliente_nombre":"Cliente %1","origen":"Lima","destino":"Arequipa"%3})")
        .arg(id)
        .arg(id % 9 + 1)
        .arg(extra);
}

// Instrument 70 is the one of the usual account in kCuentas, so a draft built here finds its
// account. A servicioId of 0 leaves the service out.
QString cobro(int id, int servicioId, const QString &extra = {})
{
    const QString srv = servicioId ? QStringLiteral(R"(,"id_servicio":%1)").arg(servicioId) : QString();
    return QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"2026-03-0%2","monto":10,"moneda":"PEN","estado":"confirmado","id_instrumento_libro":70%3%4})")
        .arg(id)
        .arg(id % 9 + 1)
        .arg(srv, extra);
}

QByteArray items(const QStringList &rows)
{
    return "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}";
}

// One usual account and one of type Detracciones. The second is kept out of the sheet's accounts
// and of the drop-down, but a collection can still name its instrument 50.
const QByteArray kCuentas = R"({"items":[{"id_cuenta":7,"banco":"BCP","id_instrumento":70},
    {"id_cuenta":5,"banco":"BN","tipo_cuenta":"Detracciones","id_instrumento":50}]})";

// Empty when no toast is shown, so a comparison can be retried until the toast comes.
QString toast()
{
    MirethFloatingToast *t = MirethFeedback::currentToast();
    return t ? t->message() : QString();
}

// The login's receivables over the fake service, on the manual clock and
// timers, and the screen with a recording sheet opener.
struct Fixture
{
    // The default services are both in soles, of 100 and 50, so they can be ticked together and
    // add up to 150.
    explicit Fixture(QStringList pendientes = {servicio(1), servicio(2, R"(,"monto_total":50,"pendiente":50)")},
                     QStringList cobros = {})
        : repo(std::make_unique<CobrosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , empresa(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , controller(repo, empresa, periodo)
    {
        time.clock.set(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
        servir(pendientes, cobros);
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, kCuentas));
        service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
        // Without margins the screen is as wide as the window, which the width checks at 390 px
        // rely on.
        pages.window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Sets the same answer for filtered and unfiltered reads, so period and context lists hold the
    // same rows here. Calling it again changes only later reads; the controller must be refreshed
    // to see them.
    void servir(const QStringList &pendientes, const QStringList &cobros)
    {
        service.on("GET", kCobrosPendientes, FakeResponse::json(200, items(pendientes)));
        service.on("GET", kCobros, FakeResponse::json(200, items(cobros)));
    }
    // Each refresh of the screen asks for the accounts once, while a reload of the months or of
    // one list does not. That makes this count the number of screen refreshes.
    int cargas() const { return int(service.requestsTo("GET", kEmpresaCuentas).size()); }
    // Both parts are needed: an answer still held back means a load that has yet to end.
    bool quieto() const { return !controller.loading() && service.heldCount() == 0; }

    // The screen shown after its first frame's refresh.
    CobrosScreen *open(int width = 1280, bool esperar = true)
    {
        // With esperar false the call returns while the load still runs, which the tests with held
        // answers need, as waiting for quieto() would only time out.
        screen = new CobrosScreen({.controller = controller, .periodo = &periodo, .tesoreria = &tesoreria});
        // The coroutine ends without ever suspending, so capturing this is enough as long as the
        // fixture lives. Parameters are kept before any callback runs.
        screen->setSheetOpener([this](QWidget *host, RegistrarCobroSheetParams params) -> QCoro::Task<std::optional<bool>> {
            Q_UNUSED(host);
            hojas << params;
            // Plays a user who saves: onGuardado runs before the sheet's result is given.
            // Otherwise the sheet closes with no result and the selection stays as it was.
            if (guardarAlAbrir && params.onGuardado)
                params.onGuardado();
            co_return guardarAlAbrir ? std::optional<bool>(true) : std::nullopt;
        });
        pages.host->push(screen);
        pages.window.resize(width, 800);
        pages.window.show();
        // A warning and not a QVERIFY, because QTest's checks return without a value and this
        // function must return the screen.
        if (esperar && !QTest::qWaitFor([this] { return cargas() >= 1 && quieto(); }, 10000))
            qWarning("the first load did not end");
        QTest::qWait(20);
        settle();
        return screen;
    }
    // A failed check here leaves this helper only; the test is marked as failed but its body goes
    // on.
    void pulsarFab()
    {
        QVERIFY(screen->fab());
        // fab() may be the button itself or a widget that holds it, so both are tried.
        auto *boton = qobject_cast<FinanzasModalSheetFab *>(screen->fab());
        if (!boton)
            boton = screen->fab()->findChild<FinanzasModalSheetFab *>();
        QVERIFY(boton);
        boton->click();
        QTest::qWait(20);
        settle();
    }
    // Gives an item without a service when the id is not listed. The item is a copy, so it does
    // not follow a later reload.
    CobrosListadoItem fila(qint64 idServicio) const
    {
        for (const CobrosListadoItem &r : screen->listado().items())
            if (r.idServicio() == idServicio)
                return r;
        return {};
    }

    // Members are built in this order and destroyed in reverse: the service must exist before the
    // repositories read its address, and the window goes before the controller its screen uses.
    FakeService service;
    ManualTime time;
    CobrosRepository repo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    CobrosController controller;
    PageHostWindow pages;
    // Turns null by itself if the page host deletes the screen.
    QPointer<CobrosScreen> screen;
    QList<RegistrarCobroSheetParams> hojas;
    bool guardarAlAbrir = false;
};

QList<qint64> idsServicios(const QList<ServicioPendiente> &servicios)
{
    QList<qint64> out;
    for (const ServicioPendiente &s : servicios)
        out << s.idServicio;
    return out;
}

// No list and an empty list give the same result, so a test that cares about the difference checks
// the optional itself.
QList<qint64> idsCobros(const std::optional<QList<Cobro>> &cobros)
{
    QList<qint64> out;
    for (const Cobro &c : cobros.value_or(QList<Cobro>()))
        out << c.idCobro;
    return out;
}

} // namespace

class TstCobrosScreen : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row, so a theme changed by the snapshots does not
    // carry over.
    void init() { useTheme(false); }
    void autoRefresh_data();
    void autoRefresh();
    void countedFromTheEndOfASlowRefresh();
    void cutListSaysPrimeros();
    void registerForTickedServices();
    void ticksFromTheViews_data();
    void ticksFromTheViews();
    void draftsContinuedAndConfirmed();
    void confirmedCollectionReadOnly();
    void refusalsOpenNothing();
    void noAccountsOpensTheCompany();
    void listStates();
    void toolbarBlock();
    void viewModeBar_data();
    void viewModeBar();
    void snapshots();
};

void TstCobrosScreen::autoRefresh_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<QString>("trigger"); // rebuild, tesoreria, activate
    QTest::addColumn<QString>("estado");  // "", "hoja" (covered), "periodo" (months reloading)
    QTest::addColumn<int>("extra");
    // This row and the next fix the edge: 7900 ms is too early, while exactly 8000 ms is enough.
    QTest::newRow("rebuild at 7.9 s") << 7900 << "rebuild" << "" << 0;
    QTest::newRow("rebuild at 8 s") << 8000 << "rebuild" << "" << 1;
    // At 1 s the 8 s rule would still refuse, so a refresh here proves that the trigger is forced.
    QTest::newRow("treasury counter at 1 s") << 1000 << "tesoreria" << "" << 1;
    QTest::newRow("activation at 1 s") << 1000 << "activate" << "" << 1;
    // 9 s have passed in these rows, so what stops the refresh is the state of the screen and not
    // the time.
    QTest::newRow("under a sheet, activation at 9 s") << 9000 << "activate" << "hoja" << 0;
    QTest::newRow("under a sheet, counter at 9 s") << 9000 << "tesoreria" << "hoja" << 0;
    QTest::newRow("months reloading, activation") << 9000 << "activate" << "periodo" << 0;
    // An open menu blocks a forced refresh too; the next row shows that the block ends with the
    // menu.
    QTest::newRow("a KPI menu open, activation") << 9000 << "activate" << "menu" << 0;
    QTest::newRow("a KPI menu closed again, activation") << 9000 << "activate" << "menu cerrado" << 1;
    QTest::newRow("months reloading, rebuild at 9 s") << 9000 << "rebuild" << "periodo" << 0;
}

// After the first frame's refresh, rebuilds refresh at most every 8 s; the
// treasury counter and the window's activation force one; nothing under
// the screen's sheet or over a reload of the months.
void TstCobrosScreen::autoRefresh()
{
    QFETCH(int, afterMs);
    QFETCH(QString, trigger);
    QFETCH(QString, estado);
    QFETCH(int, extra);
    Fixture f;
    // The first frame's forced refresh.
    CobrosScreen *screen = f.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 1, 10000);
    // Read before the state is set up, so an extra of 0 also proves that opening a sheet or
    // changing the months asks for no accounts.
    const int cargas = f.cargas();
    // Undoes the state at the end; it does nothing by default, so the end of the test can call it
    // in every case.
    std::function<void()> fin = [] {};
    if (estado == QLatin1String("hoja")) {
        // A sheet that stays open until the test closes it.
        AsyncResult<std::optional<bool>> cerrar;
        // Captures live in the lambda object, not in the coroutine's frame. The local copy keeps
        // the pending result alive through co_await even if the opener is replaced meanwhile.
        // Copies share one result, so fin can end the wait through its own.
        screen->setSheetOpener([cerrar](QWidget *, RegistrarCobroSheetParams) -> QCoro::Task<std::optional<bool>> {
            const AsyncResult<std::optional<bool>> espera = cerrar;
            co_return co_await espera;
        });
        // The button exists only with a selection, so a service is ticked before it is pressed.
        screen->toggleSeleccionDesdeItem(f.fila(1), true);
        f.pulsarFab();
        fin = [cerrar]() mutable { cerrar.setValue(std::nullopt); };
    } else if (estado.startsWith(QLatin1String("menu"))) {
        FinancialKpiDonutFilterCard *card = screen->kpiStrip()->donut(QStringLiteral("Cliente"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        // The menu is found as the active popup, so it must be up before it can be closed or left
        // open.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), 5000);
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (estado.endsWith(QLatin1String("cerrado"))) {
            menu->close();
            settle();
        } else {
            // The menu may be gone by the end of the test, and the guarded pointer then reads as
            // null.
            fin = [menu = QPointer<QMenu>(menu)] {
                if (menu)
                    menu->close();
            };
        }
    } else if (estado == QLatin1String("periodo")) {
        // Holding the answer keeps recargandoPeriodo() true for as long as the test needs. It must
        // be set before the months change, as that starts the read.
        f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({servicio(1)})).heldBack());
        f.controller.setMesesFiltro(QStringList{QStringLiteral("2026-02")});
        QTRY_VERIFY_WITH_TIMEOUT(f.controller.recargandoPeriodo(), 10000);
        fin = [&f] {
            // The free answer goes in first; otherwise a read started after the release would be
            // held again and quieto() would never come.
            f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({servicio(1)})));
            f.service.releaseHeld();
        };
    }
    // The first load has ended and the manual clock has not moved since, so afterMs is the full
    // time since that load.
    f.time.advance(std::chrono::milliseconds(afterMs));
    if (trigger == QLatin1String("rebuild")) {
        screen->rebuild();
    } else if (trigger == QLatin1String("tesoreria")) {
        f.tesoreria.marcarGastosActualizados();
    } else {
        // Sent straight to the screen, so the result does not depend on the platform giving the
        // window focus. sendEvent handles it at once, which allows an event on the stack.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(screen, &activate);
    }
    // Waits for the refreshes expected; the exact comparison after the pause below then catches
    // one too many.
    if (extra > 0)
        QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), cargas + extra, 10000);
    QTest::qWait(30);
    settle();
    QCOMPARE(f.cargas(), cargas + extra);
    fin();
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
}

// The 8 s run from the later of the refresh's start and its load's end, so
// a refresh slower than 8 s never starts the next one at once.
void TstCobrosScreen::countedFromTheEndOfASlowRefresh()
{
    Fixture f;
    CobrosScreen *screen = f.open();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 1, 10000);
    // Exactly 8 s after the first load, so the rebuild below is allowed to start the slow refresh.
    f.time.advance(8s);
    f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({servicio(1)})).heldBack());
    screen->rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 2, 10000);
    // The request must have reached the service before the clock moves, or the 10 s would not
    // count as time spent loading.
    QTRY_VERIFY_WITH_TIMEOUT(f.service.heldCount() >= 1, 10000);
    // The answer comes 10 s after the start.
    f.time.advance(10s);
    // In place before the release, so the third refresh at the end is answered at once.
    f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({servicio(1)})));
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    // 7 s after the end: not yet.
    f.time.advance(7s);
    // The refresh started at 8 s and ended at 18 s. Now it is 25 s: 17 s after the start but only
    // 7 s after the end, so nothing may be asked.
    screen->rebuild();
    QTest::qWait(30);
    QCOMPARE(f.cargas(), 2);
    // At 26 s the 8 s after the end are full.
    f.time.advance(1s);
    screen->rebuild();
    QTRY_COMPARE_WITH_TIMEOUT(f.cargas(), 3, 10000);
}

void TstCobrosScreen::cutListSaysPrimeros()
{
    // As many collections as the limit allows mark the list as cut. They have no service, so the
    // single service stays apart from them.
    QStringList muchos;
    for (int i = 1; i <= CobrosController::kLimiteCobros; ++i)
        muchos << cobro(i, 0);
    Fixture f({servicio(1)}, muchos);
    CobrosScreen *screen = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(f.controller.cobrosCortados(), 10000);
    settle();
    // The notice shows in the Por cobrar view too, although it is the collections that are cut.
    QVERIFY(screen->avisoCorte()->isVisibleTo(screen));
    QVERIFY(screen->avisoCorte()->text().contains(QStringLiteral("primeros 500 cobros")));
}

void TstCobrosScreen::registerForTickedServices()
{
    Fixture f;
    CobrosScreen *screen = f.open();
    QVERIFY(!screen->fab());
    screen->toggleSeleccionDesdeItem(f.fila(2), true);
    screen->toggleSeleccionDesdeItem(f.fila(1), true);
    // The ids stay in the order of ticking and not in that of the rows, and the sheet below gets
    // its services in this order.
    QCOMPARE(screen->seleccion().servicios(), (QList<qint64>{2, 1}));
    QCOMPARE(screen->fabEstado().etiqueta, QStringLiteral("Registrar cobro"));
    // 50 + 100, the amounts still to collect of the two ticked services.
    QCOMPARE(screen->fabEstado().monto, formatAppCurrency(Decimal::fromInteger(150), QStringLiteral("PEN")));
    QVERIFY(screen->fab() && screen->fab()->isVisible());
    QCOMPARE(screen->fab()->findChild<FinanzasModalSheetFab *>()->label(), QStringLiteral("Registrar cobro"));
    // Counts the requests for collections, unlike Fixture::cargas(), to see the lists asked again
    // after the save.
    const int cargas = int(f.service.requestsTo("GET", kCobros).size());
    f.guardarAlAbrir = true;
    f.pulsarFab();
    QCOMPARE(f.hojas.size(), 1);
    const RegistrarCobroSheetParams &p = f.hojas.first();
    QCOMPARE(idsServicios(p.servicios), (QList<qint64>{2, 1}));
    // The Detracciones account is left out, so the remaining one is also the account the sheet
    // starts with.
    QCOMPARE(p.cuentas.size(), 1);
    QCOMPARE(p.instrumentoInicial.idInstrumento, 70);
    // Unset means new collections; a list here would make the sheet continue drafts.
    QVERIFY(!p.borradores);
    QCOMPARE(p.contexto, RegistrarCobroSheetContexto::porCobrar);
    QVERIFY(!p.soloLectura);
    // Two services: the sheet's own default type.
    QVERIFY(!p.tipoCobroInicial);
    // Saved: the selection is emptied and both lists are asked again.
    QVERIFY(screen->seleccion().vacia());
    // Both waits are needed, since the reload and the button's removal may end after the click has
    // been handled.
    QTRY_VERIFY_WITH_TIMEOUT(f.service.requestsTo("GET", kCobros).size() > cargas, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->fab(), 10000);
}

// A tick made on the table or on a card reaches the screen's selection and its button.
void TstCobrosScreen::ticksFromTheViews_data()
{
    QTest::addColumn<int>("ancho");
    QTest::newRow("table") << 1280;
    QTest::newRow("cards") << 390;
}

void TstCobrosScreen::ticksFromTheViews()
{
    QFETCH(int, ancho);
    Fixture f;
    CobrosScreen *screen = f.open(ancho);
    CobrosListadoArea *area = screen->listadoArea();
    // The width alone picks the view, so this makes sure that the row tests the view it is named
    // after.
    QCOMPARE(area->usaTabla(), ancho >= CobrosListadoArea::anchoTablaDesde);
    const qint64 primero = screen->listado().items().first().idServicio().value_or(0);
    // The position is worked out anew for each tick, so a layout that changed after the first one
    // does no harm. A failed check inside returns from the lambda only.
    const auto tick = [&] {
        if (area->usaTabla()) {
            CobrosTablaView *tabla = area->tabla();
            // The cell's rectangle is in the coordinates of the viewport, which also is the widget
            // that gets the mouse events.
            QTest::mouseClick(tabla->table()->viewport(), Qt::LeftButton, {},
                              tabla->rectCelda(0, CobrosTablaColumna::leading).center());
        } else {
            CobrosTarjetasView *tarjetas = area->tarjetas();
            // Cards are painted by a delegate and have no checkbox widget, so the painted box is
            // asked for its place. It is absent when the card shows none.
            const std::optional<QRectF> casilla = tarjetas->parteEn(0, CobrosTarjetasDelegate::Parte::casilla);
            QVERIFY(casilla);
            QTest::mouseClick(tarjetas->viewport(), Qt::LeftButton, {}, casilla->center().toPoint());
        }
        settle();
    };
    tick();
    QCOMPARE(screen->seleccion().servicios(), (QList<qint64>{primero}));
    QVERIFY(screen->fab() && screen->fab()->isVisible());
    QCOMPARE(screen->fabEstado().etiqueta, QStringLiteral("Registrar cobro"));
    // The same click again takes the tick off, and the button goes with the last tick.
    tick();
    QVERIFY(screen->seleccion().vacia());
    QVERIFY(!screen->fab());
}

void TstCobrosScreen::draftsContinuedAndConfirmed()
{
    const QString borrador = QStringLiteral(R"(,"estado":"borrador")");
    // Drafts 5 and 6 are in soles and 7 in dollars, so the third tick below must be refused.
    Fixture f({servicio(1), servicio(2), servicio(3, R"(,"moneda":"USD")")},
              {cobro(5, 1, borrador), cobro(6, 2, borrador), cobro(7, 3, borrador + R"(,"moneda":"USD")")});
    CobrosScreen *screen = f.open();
    screen->setVista(CobrosVista::cobrado);
    settle();
    // Three drafts in view, none ticked: no button.
    QVERIFY(!screen->fab());
    // Looks the row up again on each call, so that it comes from the list as it is now. The id
    // must be listed, as first() needs a row.
    const auto filaCobro = [screen](qint64 id) { return screen->listado().itemsPorIdCobro(id).first(); };
    screen->toggleSeleccionItemCobrosTabla(filaCobro(5), true);
    QCOMPARE(screen->fabEstado().etiqueta, QStringLiteral("Confirmar cobro"));
    screen->toggleSeleccionItemCobrosTabla(filaCobro(6), true);
    // The first ticked draft sets the currency. This one is refused with a toast, and the count on
    // the button stays at 2.
    screen->toggleSeleccionItemCobrosTabla(filaCobro(7), true);
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Selecciona borradores de la misma moneda (PEN)."), 5000);
    QCOMPARE(screen->fab()->findChild<FinanzasModalSheetFab *>()->label(), QStringLiteral("Confirmar cobros (2)"));
    // Several drafts: one service per draft, the first draft's account, context porCobrar.
    f.pulsarFab();
    // The sheet closes without saving, so the ticks stay and draft 6 can be taken off afterwards.
    QCOMPARE(f.hojas.size(), 1);
    QCOMPARE(idsServicios(f.hojas.first().servicios), (QList<qint64>{1, 2}));
    QCOMPARE(idsCobros(f.hojas.first().borradores), (QList<qint64>{5, 6}));
    QCOMPARE(f.hojas.first().instrumentoInicial.idInstrumento, 70);
    QCOMPARE(f.hojas.first().contexto, RegistrarCobroSheetContexto::porCobrar);
    // One ticked draft is continued: context cobrado.
    screen->toggleSeleccionItemCobrosTabla(filaCobro(6), false);
    // With one draft ticked the sheet is opened by another path, seen in the context; the drafts
    // passed are again the ticked ones.
    f.pulsarFab();
    QCOMPARE(f.hojas.size(), 2);
    QCOMPARE(idsCobros(f.hojas.last().borradores), (QList<qint64>{5}));
    QCOMPARE(f.hojas.last().contexto, RegistrarCobroSheetContexto::cobrado);
    QVERIFY(!f.hojas.last().soloLectura);

    // One draft in view and none ticked: "Continuar borrador" opens it.
    f.servir({servicio(1)}, {cobro(5, 1, borrador), cobro(8, 1)});
    // The task ends with the period's lists while the context lists come on their own. Going from
    // three collections to two shows that they have arrived too.
    runTask(f.controller.refreshListados());
    QTRY_COMPARE_WITH_TIMEOUT(f.controller.cobrosParaAcumulado().size(), 2, 10000);
    // Draft 5 is still ticked from before; without this the label would be the one for a ticked
    // draft.
    screen->clearSeleccion();
    QCOMPARE(screen->fabEstado().etiqueta, QStringLiteral("Continuar borrador"));
    f.pulsarFab();
    QCOMPARE(f.hojas.size(), 3);
    QCOMPARE(idsServicios(f.hojas.last().servicios), (QList<qint64>{1}));
    QCOMPARE(f.hojas.last().contexto, RegistrarCobroSheetContexto::cobrado);
    // Narrow windows shorten it.
    f.pages.window.resize(400, 800);
    settle();
    // Only the label changes with the width, so the draft offered is still the same.
    QCOMPARE(screen->fabEstado().etiqueta, QStringLiteral("Continuar"));
}

void TstCobrosScreen::confirmedCollectionReadOnly()
{
    // Service 9 is in no list: its record comes from the collection; the account is the detractions one it names.
    Fixture f({servicio(1)}, {cobro(5, 9, R"(,"id_instrumento_libro":50,"servicio_monto_total":300)"), cobro(6, 1, R"(,"estado":"borrador")")});
    CobrosScreen *screen = f.open();
    screen->setVista(CobrosVista::cobrado);
    settle();
    // The row is found by its collection although service 9 is in neither list.
    const CobrosListadoItem confirmado = screen->listado().itemsPorIdCobro(5).first();
    // An empty function means that the row has no such action, so callers test it before they call
    // it. Draft 6 gets an empty one.
    const std::function<void()> consulta = screen->onTapAbrirConsultaCobroConfirmadoDesdeItem(confirmado);
    QVERIFY(consulta);
    QVERIFY(!screen->onTapAbrirConsultaCobroConfirmadoDesdeItem(screen->listado().itemsPorIdCobro(6).first()));
    consulta();
    // The call starts the opening and returns at once, so the sheet is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(f.hojas.size(), 1, 10000);
    const RegistrarCobroSheetParams &p = f.hojas.first();
    QVERIFY(p.soloLectura);
    QCOMPARE(p.contexto, RegistrarCobroSheetContexto::cobrado);
    QCOMPARE(idsServicios(p.servicios), (QList<qint64>{9}));
    // 300 comes from servicio_monto_total on the collection, which fills the record made for the
    // unlisted service.
    QCOMPARE(p.servicios.first().montoTotal, Decimal::fromInteger(300));
    QCOMPARE(p.instrumentoInicial.idInstrumento, 50);
    QCOMPARE(idsCobros(p.borradores), (QList<qint64>{5}));
}

void TstCobrosScreen::refusalsOpenNothing()
{
    Fixture f({servicio(1), servicio(2, R"(,"moneda":"USD")")},
              {cobro(5, 0, R"(,"estado":"borrador")"), cobro(6, 0)});
    CobrosScreen *screen = f.open();
    screen->toggleSeleccionDesdeItem(f.fila(1), true);
    screen->toggleSeleccionDesdeItem(f.fila(2), true);
    // The first service sets the currency; the second is refused and the first keeps its tick.
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Selecciona servicios de la misma moneda (PEN)."), 5000);
    QCOMPARE(screen->seleccion().servicios(), QList<qint64>{1});
    // Changing the view empties the selection.
    screen->setVista(CobrosVista::cobrado);
    QVERIFY(screen->seleccion().vacia());
    // The controller keeps the order served, so first() is draft 5 and last() is the confirmed
    // collection 6. Each toast is awaited by its text, since the one before may still be on show.
    runTask(screen->abrirBorradorDesdeCobro(f.controller.cobros().first()));
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Este borrador no tiene servicio vinculado."), 5000);
    runTask(screen->abrirDetalleCobroConfirmado(f.controller.cobros().last()));
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("Este cobro no tiene servicio vinculado."), 5000);
    QVERIFY(f.hojas.isEmpty());
}

void TstCobrosScreen::noAccountsOpensTheCompany()
{
    Fixture f;
    // Replaces the fixture's accounts before the screen opens, so its first load already finds
    // only the Detracciones account.
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, R"({"items":[{"id_cuenta":5,"banco":"BN","tipo_cuenta":"Detracciones","id_instrumento":50}]})"));
    QList<std::pair<QString, std::optional<QString>>> destinos;
    // The bus is shared by the whole program, so the target stands in for the shell and records
    // where the screen wants to go.
    const auto target = ModuleNavigationBus::setTarget(
        [&destinos](const QString &id, const std::optional<QString> &anchor) { destinos.append({id, anchor}); });
    CobrosScreen *screen = f.open();
    screen->toggleSeleccionDesdeItem(f.fila(1), true);
    f.pulsarFab();
    QTRY_COMPARE_WITH_TIMEOUT(toast(), QStringLiteral("No se detectaron cuentas bancarias. Revisa Mi Empresa o intenta de nuevo."), 10000);
    // Cleared before destinos goes out of scope, as the target holds a reference to it.
    ModuleNavigationBus::clearTarget(target);
    QCOMPARE(destinos.size(), 1);
    QCOMPARE(destinos.first().second, std::optional<QString>(empresaFinanzasAnchorText(EmpresaFinanzasAnchor::cuentasBancarias)));
    QVERIFY(f.hojas.isEmpty());
    // The detractions account is no usual one: the drop-down shows all accounts.
    f.controller.setInstrumentoLibro(50);
    settle();
    QCOMPARE(screen->cuentaCombo()->currentText(), QStringLiteral("Todas las cuentas"));
}

void TstCobrosScreen::listStates()
{
    Fixture f({}, {});
    // Held back before the screen opens, so the first load stays open and the loading state can be
    // seen.
    f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({})).heldBack());
    CobrosScreen *screen = f.open(1280, false);
    QTRY_VERIFY_WITH_TIMEOUT(f.controller.loading(), 10000);
    QCOMPARE(screen->listState(), RecordListScreen::ListState::loading);
    // The free answer goes in before the release, so later loads in this test are not held.
    f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({})));
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    settle();
    QCOMPARE(screen->listState(), RecordListScreen::ListState::empty);
    QCOMPARE(screen->emptyTitle()->text(), QStringLiteral("Sin servicios"));
    QCOMPARE(screen->emptyBody()->text(), QStringLiteral("No hay servicios por cobrar con los filtros actuales."));
    screen->setVista(CobrosVista::cobrado);
    // Read without settle(): the text must follow the view at once.
    QCOMPARE(screen->emptyBody()->text(), QStringLiteral("No hay servicios cobrados con los filtros actuales."));

    // A failed load keeps the rows shown under the controller's own text.
    screen->setVista(CobrosVista::porCobrar);
    // A good load comes first, so there is a row to keep when the next one fails.
    f.servir({servicio(1)}, {});
    runTask(f.controller.refreshListados());
    QTRY_COMPARE_WITH_TIMEOUT(screen->listState(), RecordListScreen::ListState::list, 10000);
    f.service.on("GET", kCobrosPendientes, FakeResponse::json(500, "caída"));
    // Reloads only the services, the one list that now fails.
    runTask(f.controller.loadPendientes());
    settle();
    QCOMPARE(screen->listState(), RecordListScreen::ListState::error);
    QVERIFY(screen->errorBanner()->isVisibleTo(screen));
    // error() must be set here, as it is read without a check; the error state above stands for
    // that.
    QCOMPARE(screen->errorBannerText()->text(), *f.controller.error());
    QVERIFY(!screen->errorBannerText()->text().contains(QStringLiteral("Exception")));
    QCOMPARE(screen->listado().items().size(), 1);
    // The figures of the rows kept stay.
    QVERIFY(screen->kpiStrip()->isVisibleTo(screen));
}

void TstCobrosScreen::toolbarBlock()
{
    Fixture f({servicio(1), servicio(2, R"(,"moneda":"USD","monto_total":50,"pendiente":50)")}, {cobro(5, 1, R"(,"estado":"borrador")")});
    CobrosScreen *screen = f.open();
    FacetKpiStrip *kpi = screen->kpiStrip();
    // The cards of the Por cobrar view, in their order on the strip; a new card has to be added to
    // this list.
    QCOMPARE(kpi->metricas().size(), 4);
    QStringList donuts;
    for (auto *d : kpi->donuts())
        donuts << d->objectName();
    QCOMPARE(donuts, (QStringList{"cobrosKpi_estado", "cobrosKpi_tipo_cobro", "cobrosKpi_generica", "cobrosKpi_especifica",
                                  "cobrosKpi_ejecutora", "cobrosKpi_cliente"}));
    // The Cobrado view adds the operation card.
    screen->setVista(CobrosVista::cobrado);
    settle();
    QCOMPARE(kpi->donuts().size(), 7);
    QVERIFY(kpi->donut(QStringLiteral("Operación")));
    // Accounts: all, then each usual one as alias · bank · currency.
    QComboBox *cuenta = screen->cuentaCombo();
    // All accounts plus the one usual account; the Detracciones account gets no entry.
    QCOMPARE(cuenta->count(), 2);
    QCOMPARE(cuenta->itemText(0), QStringLiteral("Todas las cuentas"));
    QVERIFY(cuenta->itemText(1).endsWith(QStringLiteral(" · BCP · Soles")));
    // setCurrentIndex() does not send activated(), which Qt keeps for choices made by the user, so
    // the test sends it itself.
    cuenta->setCurrentIndex(1);
    emit cuenta->activated(1);
    QCOMPARE(f.controller.idInstrumentoLibro(), std::optional<qint64>(70));
    // A filter shows "Limpiar filtros"; clearing keeps the view.
    CobrosKpiFiltros filtros;
    // The key is the client's name in lower case, as the list builds it from "Cliente 1".
    filtros.clienteKey = QStringLiteral("cliente 1");
    screen->setFiltrosKpi(filtros);
    screen->limpiarFiltrosKpi();
    QVERIFY(!screen->estado().filtros.algunoActivo());
    QCOMPARE(screen->vista(), CobrosVista::cobrado);
    // The account and month controls share the row: a phone-wide window holds the whole screen.
    f.pages.window.resize(390, 800);
    settle();
    // A minimum above 390 would make the layout force the window wider, so the hint and the real
    // width are both checked.
    QVERIFY(screen->minimumSizeHint().width() <= 390);
    QCOMPARE(screen->width(), 390);
}

void TstCobrosScreen::viewModeBar_data()
{
    // The bar's own width.
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("lista");
    QTest::addColumn<QString>("servicio");
    QTest::newRow("wide") << 1200 << "Lista plana" << "Por servicio";
    // Full labels still fit at 520 px and are shortened at 400 px. At 370 px no text is left and
    // the tooltip takes its place.
    QTest::newRow("520 px") << 520 << "Lista plana" << "Por servicio";
    QTest::newRow("400 px") << 400 << "Lista" << "Servicio";
    QTest::newRow("370 px") << 370 << "" << "";
}

void TstCobrosScreen::viewModeBar()
{
    QFETCH(int, width);
    QFETCH(QString, lista);
    // The fetched servicio hides the JSON helper of that name in this method. Fixture's default
    // lists are not touched by it, as their names were bound at its declaration.
    QFETCH(QString, servicio);
    Fixture f;
    CobrosScreen *screen = f.open();
    QVERIFY(!screen->vistaModoBar()->isVisible());
    screen->setVista(CobrosVista::cobrado);
    settle();
    QVERIFY(screen->vistaModoBar()->isVisible());
    // What the window adds around the bar, measured once at the opening width. With it each row
    // can ask for an exact bar width.
    const int margenes = f.pages.window.width() - screen->vistaModoBar()->width();
    f.pages.window.resize(width + margenes, 800);
    settle();
    // Guards the label checks below: if the screen's minimum width kept the window wider, they
    // would test another width.
    QCOMPARE(screen->vistaModoBar()->width(), width);
    QCOMPARE(screen->vistaModoBoton(false)->text(), lista);
    QCOMPARE(screen->vistaModoBoton(true)->text(), servicio);
    QCOMPARE(screen->vistaModoBoton(true)->toolTip(), lista.isEmpty() ? QStringLiteral("Por servicio") : QString());
    screen->vistaModoBoton(true)->click();
    QVERIFY(screen->estado().cobradoPorServicio);
    // The two buttons exclude each other, so both must change with one click.
    QVERIFY(screen->vistaModoBoton(true)->isChecked() && !screen->vistaModoBoton(false)->isChecked());
}

void TstCobrosScreen::snapshots()
{
    {
        // Each block has its own fixture, so its screen and service are gone before the next
        // picture. Service 3 and its collection agree on 40 collected out of 100.
        Fixture f({servicio(1, R"(,"economico_generica":"Fletes","id_ejecutora":3,"ejecutora_nombre":"Unidad Norte")"),
                   servicio(2, R"(,"moneda":"USD","monto_total":50,"pendiente":50)"),
                   servicio(3, R"(,"cobrado":40,"pendiente":60,"cliente_nombre":"Transportes del Sur de Arequipa S.A.C.")")},
                  {cobro(5, 3, R"(,"monto":40,"tipo_cobro":"adelanto")")});
        CobrosScreen *screen = f.open();
        // Services 1 and 3 are both in soles; ticking service 2, in dollars, would be refused with
        // a toast over the picture.
        screen->toggleSeleccionDesdeItem(f.fila(1), true);
        screen->toggleSeleccionDesdeItem(f.fila(3), true);
        QCOMPARE(screen->listState(), RecordListScreen::ListState::list);
        saveSnapshotsInThemes(&f.pages.window, QStringLiteral("cobros_lista"));
        screen->setVista(CobrosVista::cobrado);
        // Changing the view has emptied the selection and there is no draft to continue, so no
        // button is in this picture.
        QCOMPARE(screen->fabEstado().tipo, CobrosFab::Tipo::ninguno);
        saveSnapshotsInThemes(&f.pages.window, QStringLiteral("cobros_cobrado"));
    }
    {
        Fixture f({}, {});
        CobrosScreen *screen = f.open();
        QCOMPARE(screen->listState(), RecordListScreen::ListState::empty);
        saveSnapshotsInThemes(&f.pages.window, QStringLiteral("cobros_vacio"));
    }
    {
        Fixture f({}, {});
        // Both lists fail from the start, so unlike in listStates() there are no earlier rows to
        // keep.
        f.service.on("GET", kCobrosPendientes, FakeResponse::json(500, "caída"));
        f.service.on("GET", kCobros, FakeResponse::json(500, "caída"));
        CobrosScreen *screen = f.open();
        QCOMPARE(screen->listState(), RecordListScreen::ListState::error);
        // Failure is not zero: no figures over nothing loaded.
        QVERIFY(!screen->kpiStrip()->isVisibleTo(screen));
        saveSnapshotsInThemes(&f.pages.window, QStringLiteral("cobros_error"));
    }
    {
        Fixture f({}, {});
        f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({})).heldBack());
        // Does not wait for the load, which cannot end while its answer is held.
        CobrosScreen *screen = f.open(1280, false);
        QTRY_VERIFY_WITH_TIMEOUT(f.controller.loading(), 10000);
        QCOMPARE(screen->listState(), RecordListScreen::ListState::loading);
        saveSnapshotsInThemes(&f.pages.window, QStringLiteral("cobros_cargando"));
        // The load is let go and ended here, so no request is still open when the fixture is
        // destroyed.
        f.service.on("GET", kCobrosPendientes, FakeResponse::json(200, items({})));
        f.service.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(f.quieto(), 10000);
    }
}

KORVAN_UI_TEST_MAIN(TstCobrosScreen)

} // namespace tst_cobros_screen

#include "tst_cobros_screen.moc"
