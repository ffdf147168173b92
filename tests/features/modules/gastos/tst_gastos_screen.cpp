/*
 * Drives the expenses screen, in its operating and administrative scopes, against a fake HTTP
 * service with a hand-moved clock, and checks the requests sent, the rows shown, the body states,
 * the sheets and the figure strip. The JSON helpers build replies, Fixture registers them and
 * wires up the controllers, and its open() and eventualTab() bring the screen to a loaded state
 * from which most tests start. Replies, the row ceiling and the month selection must be in place
 * before the screen loads, because the objects that use them are made on first use. The sample
 * lists are shared by many tests, so their order, units, dates and states carry meaning: a changed
 * row moves expected ids, totals and menu entries in several places.
 */
#include "core/formatting/app_format.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/controllers/gastos_eventuales_controller.h"
#include "features/modules/gastos/ui/gasto_eventual_sheet.h"
#include "features/modules/gastos/ui/gasto_recurrente_servicio_sheet.h"
#include "features/modules/gastos/ui/gastos_recurrentes_list_model.h"
#include "features/modules/gastos/ui/gastos_eventuales_list_model.h"
#include "features/modules/gastos/ui/gastos_eventuales_tab.h"
#include "features/modules/gastos/ui/gastos_screen.h"
#include "features/modules/gastos/ui/gasto_admin_presupuesto_sheet.h"
#include "features/modules/gastos/ui/gastos_kpi_strip.h"
#include "features/modules/gastos/ui/gastos_presupuesto_admin_tab.h"
#include "routes/economicos_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/gastos_routes.h"
#include "routes/servicios_routes.h"
#include "signed_in_screen_fixture.h"
#include "widgets/financial_kpi_theme.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "register_ui_test_support.h"
#include "services/session/permissions_notifier.h"
#include "widgets/module_data_table.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/module_list_card.h"
#include "widgets/module_sheet_buttons.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

namespace tst_gastos_screen {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The further fields arrive as ready JSON text without a leading comma, which is added here. Thus
// id 12 with "monto":"80" becomes {"id_gasto":12,"monto":"80"}, and an empty text leaves the id
// alone, with no stray comma.
QByteArray gastoJson(qint64 id, const QByteArray &more = {})
{
    return "{\"id_gasto\":" + QByteArray::number(id) + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// Builds a page as the service sends it: the list body plus a total. Without an explicit total it
// says the row count, so the page reads as complete; pageOf(first, 150) with 100 rows says that
// more follow.
QByteArray pageOf(const QList<QByteArray> &rows, std::optional<int> total = std::nullopt)
{
    QByteArray body = listOf(rows);
    // The total goes in just before the last byte, so listOf has to return an object whose closing
    // brace is its final character and which already holds a member for the comma to follow.
    body.insert(body.size() - 1, ",\"total\":" + QByteArray::number(total.value_or(int(rows.size()))));
    return body;
}

// Concept 1 is operating, 5 administrative, 7 a recurring operating one.
QByteArray catalogo()
{
    // The concept's scope decides which screen an expense belongs to. Concepts 1 and 7 name no
    // "ambito" and count as operating, which is why expenses 12 and 13 show in the operating scope
    // and 14, of concept 5, in the administrative one.
    return listOf({"{\"id_economico\":1,\"frecuencia\":\"eventual\",\"generica\":\"Viajes\",\"especifica\":\"Peajes\",\"es_activo\":true}",
                   "{\"id_economico\":5,\"frecuencia\":\"eventual\",\"ambito\":\"administrativo\",\"generica\":\"Oficina\",\"especifica\":\"Útiles\",\"es_activo\":true}",
                   "{\"id_economico\":7,\"frecuencia\":\"recurrente\",\"generica\":\"Combustible\",\"es_activo\":true}"});
}

// Builds a service row that is active, of organisation 1 and dated 2024-05-10 unless told
// otherwise.
QByteArray servicioJson(qint64 id, const QByteArray &more)
{
    // The default date is left out when the caller gives one, since the object would otherwise
    // hold the key fecha_servicio twice. The check is a plain text search in the further fields.
    const QByteArray fecha = more.contains("fecha_servicio") ? QByteArray() : QByteArray(",\"fecha_servicio\":\"2024-05-10\"");
    return "{\"id_servicio\":" + QByteArray::number(id) + ",\"id_organizacion\":1,\"es_activo\":true" + fecha
        + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// 31 confirmed, company detraction; 30 assigned, client detraction; 29 of a
// unit the user may not see; 28 without a unit; 27 pending, June, no total.
QList<QByteArray> serviciosMuestra()
{
    // The order is part of the contract: recurrenteRows replaces index 0 (service 27) and
    // recurrenteOneSheet takes index 3 (service 30). Ids ascend here while the screen lists the
    // highest first, so the expected 31, 30, 27 also proves the sorting. Blank and padded texts,
    // such as the code " EXP-27 ", the client "  " and the destination " ", test trimming.
    return {servicioJson(27, "\"fecha_servicio\":\"2024-06-02\",\"codigo\":\" EXP-27 \",\"id_ejecutora\":2,"
                             "\"cliente_nombre\":\"Agro Norte\",\"flete_lugar_origen\":\"Piura\","
                             "\"flete_lugar_destino\":\" \""),
            servicioJson(28, "\"codigo\":\"EXP-28\",\"cliente_nombre\":\"Sin Unidad\",\"total_factura\":100"),
            servicioJson(29, "\"codigo\":\"EXP-29\",\"id_ejecutora\":4,\"cliente_nombre\":\"Ajena\","
                             "\"total_factura\":100"),
            servicioJson(30, "\"codigo\":\"EXP-30\",\"id_ejecutora\":3,\"cliente_nombre\":\"Minera Sur\","
                             "\"total_factura\":1000,\"monto_recurrente_programado\":300,\"modo_detraccion\":\"cliente\","
                             "\"detraccion\":40,\"flete_lugar_origen\":\"Lima\",\"flete_lugar_destino\":\"Ica\","
                             "\"flete_monto_base\":847.46"),
            servicioJson(31, "\"codigo\":\"\",\"id_ejecutora\":9,\"cliente_nombre\":\"  \",\"total_factura\":1000,"
                             "\"monto_recurrente_programado\":300,\"modo_detraccion\":\"empresa \",\"detraccion\":40,"
                             "\"estado_gastos_recurrentes\":\" CONFIRMADO \"")};
}

// Five expenses that split by scope, unit and state. 12, 13 and 120 are the operating rows the
// user may see, 14 is administrative, and 15 is of unit 4, which the rights leave out. 120 has a
// concept the catalogue lacks and takes its generic and specific names from the detail path; its
// description "Hospedaje 12" is there so that a plain search for 12 finds it and not expense 12.
QList<QByteArray> muestra()
{
    return {gastoJson(12, "\"fecha_gasto\":\"2024-05-03\",\"descripcion\":\"Peaje Ica\",\"monto\":\"35.50\",\"id_economico\":1,"
                          "\"id_ejecutora\":2,\"ejecutora_nombre\":\"Mina Sur\",\"ejecutora_responsable_nombre\":\"Ana Pérez\","
                          "\"estado\":\" Confirmado \""),
            gastoJson(13, "\"fecha_gasto\":\"2024-05-09\",\"descripcion\":\"Diésel ruta norte\",\"monto\":\"1250\","
                          "\"id_economico\":7,\"id_ejecutora\":3,\"ejecutora_nombre\":\"Planta Norte\",\"estado\":\"BORRADOR\""),
            gastoJson(14, "\"fecha_gasto\":\"03/05/2024\",\"descripcion\":\"Útiles de oficina\",\"monto\":\"80\","
                          "\"id_economico\":5,\"estado\":\"anulado\""),
            gastoJson(15, "\"fecha_gasto\":\"2024-05-20\",\"descripcion\":\"Peaje ajeno\",\"monto\":\"10\",\"id_economico\":1,"
                          "\"id_ejecutora\":4,\"ejecutora_nombre\":\"Ajena\""),
            gastoJson(120, "\"fecha_gasto\":\"2024-05-21\",\"descripcion\":\"Hospedaje 12\",\"monto\":\"0\",\"id_economico\":99,"
                           "\"id_ejecutora\":2,\"ejecutora_nombre\":\"Mina Sur\",\"economico_detalle\":\"Operativo › Viáticos › Hotel\"")};
}

// The login's objects over the fake service, May 2024.
struct Fixture : RegisterServiceFixture
{
    // With permisosLeidos false the rights stay unread until the test calls leerPermisos(), which
    // gives the state before the user's units are known. The clock starts on 20 May 2024, so the
    // budget first asks for the year 2024.
    explicit Fixture(bool permisosLeidos = true)
        : RegisterServiceFixture(QDateTime(QDate(2024, 5, 20), QTime(15, 0), Qt::UTC))
        , providers(service.baseUrl())
        , permisos(QStringLiteral("http://127.0.0.1:9"))
    {
        // Copied into a local because the factories below run later, when a controller is first
        // asked for, and capture the address by value.
        const QString base = service.baseUrl();
        // Each factory is only registered here; the object is made when something first calls
        // get(). That is why a test can still change the replies or topeGastos after building the
        // fixture.
        providers.provide<FinanzasPeriodoStore>([](ModulesProviders &) { return std::make_unique<FinanzasPeriodoStore>(); });
        providers.provide<FinanzasTesoreriaSync>([](ModulesProviders &) { return std::make_unique<FinanzasTesoreriaSync>(); });
        providers.provide<ServiciosRepository>([base](ModulesProviders &) {
            ServiciosApi::Times t;
            // A wait of 5 ms keeps a retry for the token from slowing the tests down.
            t.tokenRetryWait = 5ms;
            return std::make_unique<ServiciosRepository>(
                std::make_unique<ServiciosApi>(base, registerTestToken(), registerTestOrgId(), t));
        });
        providers.provide<ServiciosController>(
            [](ModulesProviders &p) { return std::make_unique<ServiciosController>(p.get<ServiciosRepository>()); });
        // Captures this, not a copy of the ceiling, so the value of topeGastos counts at the
        // moment the client is made. A test that wants a lower ceiling has to set it before the
        // eventual list first loads.
        providers.provide<GastosEventualesApi>([this, base](ModulesProviders &) {
            GastosEventualesApi::Times t;
            t.tokenRetryWait = 5ms;
            return std::make_unique<GastosEventualesApi>(base, registerTestToken(), registerTestOrgId(), t, topeGastos);
        });
        provideWithTestLogin<EconomicosApi, EconomicosRepository, EconomicosController>(providers, base);
        provideWithTestLogin<EjecutorasApi, EjecutorasRepository, EjecutorasController>(providers, base);
        // Default replies, so that a plain fixture opens without failures: no services, the small
        // catalogue, two units, the sample expenses and an empty budget. A test registers the same
        // method and path again to replace one.
        service.on("GET", kServicios, FakeResponse::json(200, pageOf({})));
        service.on("GET", kEconomicos, FakeResponse::json(200, catalogo()));
        // Units 2 and 3 have names here; unit 9 is permitted but not in this list, so service 31
        // has to show it as "Ejecutora #9".
        service.on("GET", kEjecutoras,
                   FakeResponse::json(200, listOf({"{\"id_ejecutora\":2,\"nombre\":\"Mina Sur\",\"es_activo\":true}",
                                                   "{\"id_ejecutora\":3,\"nombre\":\"Planta Norte\",\"es_activo\":true}"})));
        service.on("GET", kGastosEventuales, FakeResponse::json(200, pageOf(muestra())));
        service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({})));
        if (permisosLeidos)
            leerPermisos();
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    // Grants units 2, 3 and 9. Unit 4 is left out on purpose: expense 15 and service 29 belong to
    // it and must stay hidden.
    void leerPermisos() { permisos.applyFromMe(QJsonDocument::fromJson("{\"ejecutoras_permitidas\":[2,3,9]}").object()); }

    // The load counts come from the requests the fake service received, not from the controllers,
    // so a reload that never reached the service would not be counted.
    int servicioLoads() const { return requestsTo("GET", kServicios); }
    int gastoLoads() const { return requestsTo("GET", kGastosEventuales); }
    ServiciosController &servicios() { return providers.get<ServiciosController>(); }
    EconomicosController &economicos() { return providers.get<EconomicosController>(); }

    // Shows the screen and waits for its start-up loads.
    GastosScreen *open(GastosAmbitoModulo ambito, int width = 1200, MesesSeleccion meses = std::nullopt)
    {
        // The month selection is stored before the screen is made, so its very first load already
        // uses it. std::nullopt stands for all months.
        providers.get<FinanzasPeriodoStore>().setMesesMultiPara(gastosModuleId(ambito), meses);
        screen = new GastosScreen(ambito, providers, nullptr, &permisos);
        pages.host->push(screen);
        window.resize(width, 800);
        window.show();
        // Waits for the catalogue and the services only. The units and the eventual expenses may
        // still be on their way, so tests that check unit names or expense counts wait for those
        // themselves.
        if (!QTest::qWaitFor([this] { return economicos().loadCount() > 0 && !economicos().loading()
                                             && servicios().loadCount() > 0 && !servicios().loading(); }, 10000))
            qWarning("the start-up loads did not end");
        // A few rounds of events let the screen rebuild and lay itself out from the data that has
        // just come.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return screen;
    }

    // Opens the screen, switches to Eventual and waits until the expense list has ended a load. In
    // the administrative scope that list also loads at start-up, so the wait may end with the
    // earlier load; tests that count requests there do their own waiting.
    GastosEventualesTab *eventualTab(GastosAmbitoModulo ambito = GastosAmbitoModulo::operativo, int width = 1200,
                                     MesesSeleccion meses = std::nullopt)
    {
        GastosScreen *s = open(ambito, width, meses);
        s->setTab(GastosScreen::eventual);
        if (!QTest::qWaitFor([s] { return s->eventuales().loadCount() > 0 && !s->eventuales().loading(); }, 10000))
            qWarning("the eventual list did not load");
        QCoreApplication::processEvents();
        return s->eventualTab();
    }

    // The client's ceiling of rows, read when the client is first made.
    qsizetype topeGastos = GastosEventualesApi::defaultMaxRows;
    // The members are destroyed in reverse order, so pages, with the window that shows the screen,
    // goes before permisos and providers, which the screen holds on to. topeGastos stands above
    // providers for the same reason: a factory reads it through this. Keep this order when adding
    // members.
    ModulesProviders providers;
    PermissionsNotifier permisos;
    PageHostWindow pages;
    QWidget &window = pages.window;
    QPointer<GastosScreen> screen;
};

// Keeps the order of the rows, so a comparison with expected ids checks the sorting as well as the
// selection.
QList<qint64> idsOf(const QList<GastoEventual> &rows)
{
    QList<qint64> ids;
    for (const GastoEventual &g : rows)
        ids.append(g.idGasto);
    return ids;
}

// Runs pending events several times because handling one may post the next, as when a change of
// data queues a rebuild and that a new layout. It does not wait for replies or timers; use a QTRY
// macro for those.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Opens a strip card's menu as a tap does; the row may be made anew
// meanwhile, so the card is looked up again until its menu is open.
QPointer<QMenu> openMenu(GastosScreen *screen, const QString &title)
{
    // Guarded pointers for both the menu and the card: either may be deleted while events run, and
    // the loop then sees null and looks again.
    QPointer<QMenu> menu;
    QDeadlineTimer deadline(10000);
    // One click may hit a card that is about to be replaced, so the loop tries again for up to 10
    // s. Each click gets up to 50 waits of 20 ms, about 1 s, for its menu to open.
    while (!menu && !deadline.hasExpired()) {
        QPointer<FinancialKpiDonutFilterCard> card = screen->kpiStrip()->donut(title);
        // A card that is not yet laid out or shown cannot take a click, so it waits for the next
        // layout.
        if (!card || card->size().isEmpty() || !card->isVisible()) {
            QTest::qWait(20);
            continue;
        }
        const QMetaObject::Connection c =
            QObject::connect(card, &FinancialKpiDonutFilterCard::menuOpened, card, [&menu](QMenu *m) { menu = m; });
        QTest::mouseClick(card, Qt::LeftButton);
        for (int i = 0; i < 50 && !menu && card; ++i)
            QTest::qWait(20);
        // The slot writes to the local variable menu, so the connection must not outlive this
        // function. If the card is gone, Qt has already dropped its connections.
        if (card)
            QObject::disconnect(c);
    }
    return menu;
}

// Reads a card's menu entries in order and closes the menu without a choice, so the filters stay
// as they were. With no menu it returns a marker text, which makes the caller's comparison fail
// with a readable message.
QStringList menuLabels(GastosScreen *screen, const QString &title)
{
    const QPointer<QMenu> menu = openMenu(screen, title);
    QStringList labels;
    if (!menu)
        return {QStringLiteral("<no menu>")};
    for (QAction *a : menu->actions())
        labels << a->text();
    menu->close();
    settle();
    return labels;
}

// Picks an entry by its exact text. A missing menu or entry is recorded as a failure, but the
// macros return only from this helper, so the calling test runs on to its next check.
void chooseInMenu(GastosScreen *screen, const QString &title, const QString &label)
{
    const QPointer<QMenu> menu = openMenu(screen, title);
    QVERIFY2(menu, qPrintable("no menu for " + title));
    for (QAction *action : menu->actions())
        if (action->text() == label) {
            // As a click on an entry does: the menu hides, then tells its choice.
            menu->hide();
            // The signal is emitted by hand, so no mouse position within the popup is needed. The
            // settle() afterwards lets the screen apply the filter and rebuild the strip before
            // the caller reads it.
            emit menu->triggered(action);
            menu->close();
            settle();
            return;
        }
    QFAIL(qPrintable("no menu entry " + label));
}

// Flattens the strip into "title=value" texts, first the plain figures, then the ring cards, each
// in strip order. A ring without data reads "=Sin datos", whatever its value label holds.
QStringList stripTitles(GastosScreen *screen)
{
    QStringList titles;
    for (FinancialKpiMetricContent *m : screen->kpiStrip()->metricas())
        titles << m->titleText() + "=" + m->valueText();
    for (FinancialKpiDonutFilterCard *d : screen->kpiStrip()->donuts())
        titles << d->fields().title + (d->fields().sinDatos ? "=Sin datos" : "=" + d->fields().valueLabel);
    return titles;
}

QByteArray lineaPresupuesto(qint64 idLinea, qint64 idEconomico, const QByteArray &more)
{
    return "{\"id_linea\":" + QByteArray::number(idLinea) + ",\"id_economico\":" + QByteArray::number(idEconomico)
        + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

} // namespace

// QtTest runs the private slots in the order declared and calls a test once for each row its _data
// slot adds. Every test builds its own Fixture, so requests, filters and the clock never carry
// over from one row to the next.
class TstGastosScreen : public QObject
{
    Q_OBJECT
private slots:
    void selfRefresh_data();
    void selfRefresh();
    void coveredBySheet();
    void tabsAndButtons_data();
    void tabsAndButtons();
    void periodSendsRange_data();
    void periodSendsRange();
    void readsEveryPage();
    void cutReadSaysHowMany_data();
    void cutReadSaysHowMany();
    void catalogueAfterRows();
    void latestLoadWins();
    void searchAndScope_data();
    void searchAndScope();
    void bodyStates_data();
    void bodyStates();
    void layouts_data();
    void layouts();
    void recurrenteRows_data();
    void recurrenteRows();
    void recurrenteEmpty_data();
    void recurrenteEmpty();
    void recurrenteErrorAndRetry();
    void recurrenteOneSheet();
    void eventualKpiMenus();
    void recurrenteKpiMenus();
    void budgetView();
    void budgetFailures();
    void budgetSheetFromScreen();
    void kpiCardSizes_data();
    void kpiCardSizes();
    void snapshots();
};

// The rows sit on both sides of the 5 s limit: at 4900 ms a rebuild asks nothing, at 5000 ms it
// reloads. The treasury counter and the window activation reload after 1 s already, which proves
// that they pass over the limit.
void TstGastosScreen::selfRefresh_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<QString>("trigger"); // rebuild, tesoreria, activate
    QTest::addColumn<int>("extraLoads");
    QTest::newRow("rebuild at 4.9 s") << 4900 << "rebuild" << 0;
    QTest::newRow("rebuild at 5.0 s") << 5000 << "rebuild" << 1;
    QTest::newRow("treasury counter at 1 s") << 1000 << "tesoreria" << 1;
    QTest::newRow("window activation at 1 s") << 1000 << "activate" << 1;
}

// The services list is the base's list: the start-up load, then at most
// one reload per 5 s of rebuilds unless the treasury counter moved or the
// window came back.
void TstGastosScreen::selfRefresh()
{
    QFETCH(int, afterMs);
    QFETCH(QString, trigger);
    QFETCH(int, extraLoads);
    Fixture f;
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo);
    settle();
    const int loads = f.servicioLoads();
    // The base for the later comparison; it also checks that opening the screen asks for the
    // services once and not once for each rebuild.
    QCOMPARE(loads, 1);
    // Moves the fake clock, so no real time passes and the limit is hit to the millisecond.
    f.clock.advanceMs(afterMs);
    if (trigger == QLatin1String("rebuild")) {
        // A key typed in the search field stands for a rebuild: the text changes what is shown,
        // but does not itself ask the service for anything.
        QTest::keyClicks(screen->searchField(), QStringLiteral("x"));
    } else if (trigger == QLatin1String("tesoreria")) {
        f.providers.get<FinanzasTesoreriaSync>().marcarGastosActualizados();
    } else {
        // The event is sent straight to the screen, so the test does not depend on the platform
        // really giving the window the focus.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(screen, &activate);
    }
    // The wait is for rows that expect a reload. The others go on to the exact comparison below,
    // which after settle() also catches a reload too many.
    if (extraLoads > 0)
        QTRY_COMPARE_WITH_TIMEOUT(f.servicioLoads(), loads + extraLoads, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.servicios().loading(), 10000);
    settle();
    QCOMPARE(f.servicioLoads(), loads + extraLoads);
    // Shows that the key really reached the field; without this, the row that expects no reload
    // could pass because nothing had happened.
    QCOMPARE(screen->searchText(), trigger == QLatin1String("rebuild") ? QStringLiteral("x") : QString());
}

// Under a sheet nothing reloads; a counter move seen then is remembered,
// so after the sheet the 5 s rule holds again.
void TstGastosScreen::coveredBySheet()
{
    Fixture f;
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo);
    screen->setTab(GastosScreen::eventual);
    QTRY_VERIFY_WITH_TIMEOUT(screen->eventuales().loadCount() > 0, 10000);
    // Taken before the sheet opens, so that a load caused by opening it would count too.
    const int loads = f.servicioLoads();
    QVERIFY(screen->fab());
    screen->fab()->click();
    GastoEventualSheet *sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(sheet = f.window.findChild<GastoEventualSheet *>(), 10000);
    f.clock.advanceMs(1000);
    // Both triggers that normally pass over the 5 s limit are fired while the sheet covers the
    // screen, at 1 s on the fake clock.
    f.providers.get<FinanzasTesoreriaSync>().marcarGastosActualizados();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(screen, &activate);
    settle();
    QCOMPARE(f.servicioLoads(), loads);
    sheet->cancelarButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.findChild<GastoEventualSheet *>(), 10000);
    // Still at 1 s. Had the counter move been left pending, this rebuild would reload at once; no
    // load shows that it was taken as seen under the sheet.
    QTest::keyClicks(screen->searchField(), QStringLiteral("a"));
    settle();
    QCOMPARE(f.servicioLoads(), loads);
    // Past 5 s a rebuild reloads again.
    f.clock.advanceMs(4000);
    QTest::keyClicks(screen->searchField(), QStringLiteral("b"));
    QTRY_COMPARE_WITH_TIMEOUT(f.servicioLoads(), loads + 1, 10000);
}

// Tab 0 is Recurrente and 1 is Eventual. startUpLoads counts the requests for eventual expenses
// made before a tab is touched: one in the administrative scope, none in the operating one.
void TstGastosScreen::tabsAndButtons_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("fab"); // empty: none
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("startUpLoads");
    QTest::newRow("operating, Recurrente") << false << 0 << "" << "Buscar servicio..." << 0;
    QTest::newRow("operating, Eventual") << false << 1 << "Nuevo gasto" << "Buscar gastos operativos…" << 0;
    QTest::newRow("administrative, Recurrente") << true << 0 << "Presupuesto" << "Buscar en presupuesto…" << 1;
    QTest::newRow("administrative, Eventual") << true << 1 << "Nuevo gasto" << "Buscar gastos eventuales…" << 1;
}

// The button and hints follow the scope and tab; the eventual list loads at
// start-up in the administrative scope and on every switch to Eventual.
void TstGastosScreen::tabsAndButtons()
{
    QFETCH(bool, admin);
    QFETCH(int, tab);
    QFETCH(QString, fab);
    QFETCH(QString, hint);
    QFETCH(int, startUpLoads);
    Fixture f;
    GastosScreen *screen = f.open(admin ? GastosAmbitoModulo::administrativo : GastosAmbitoModulo::operativo);
    // For an expected 0 the wait passes at once, so the count is compared again after settle() to
    // catch a request that comes a little later.
    QTRY_COMPARE_WITH_TIMEOUT(f.gastoLoads(), startUpLoads, 10000);
    settle();
    QCOMPARE(f.gastoLoads(), startUpLoads);
    // The screen starts on Recurrente. For tab 1 the clicks are 0, 1, 0, 1, where the first
    // changes nothing; for tab 0 they are 1, 0, 1, 0. Both hold two switches to Eventual, hence
    // the two further loads expected below.
    for (int round = 0; round < 2; ++round) {
        screen->tabButton(1 - tab)->click();
        screen->tabButton(tab)->click();
    }
    QCOMPARE(screen->tab(), tab);
    QVERIFY(screen->tabButton(tab)->isSelected());
    // Tapping the current option changes nothing.
    screen->tabButton(tab)->click();
    QCOMPARE(screen->tab(), tab);
    // Recurrente in the operating scope has no button, so a null fab() is compared as an empty
    // text.
    QCOMPARE(screen->fab() ? screen->fab()->label() : QString(), fab);
    QCOMPARE(screen->searchToolbar()->settings().hintText, hint);
    // Two switches to Eventual in either order of rounds.
    QTRY_COMPARE_WITH_TIMEOUT(f.gastoLoads(), startUpLoads + 2, 10000);
}

// One month goes out as a date range; February 2024 ends on the 29th, which checks the leap year.
// The service answers with its May sample and the rows still show, so the tab does not filter a
// single month again. Two months that do not adjoin send no range, and the rows are picked by date
// on this side.
void TstGastosScreen::periodSendsRange_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("one month") << QStringList{"2024-02"} << "page=1&page_size=100&fecha_desde=2024-02-01&fecha_hasta=2024-02-29"
                               << QList<qint64>{12, 13, 120};
    QTest::newRow("two months: kept by date") << QStringList{"2024-01", "2024-03"} << "page=1&page_size=100"
                                              << QList<qint64>{21, 23};
}

void TstGastosScreen::periodSendsRange()
{
    QFETCH(QStringList, meses);
    QFETCH(QString, query);
    QFETCH(QList<qint64>, ids);
    Fixture f;
    // Of these rows 21 (January) and 23 (March) fall in the chosen months and 22 (February) lies
    // between them. 24 has the date "2024-3", without a day or a padded month, and is expected to
    // match neither.
    if (meses.size() > 1)
        f.service.on("GET", kGastosEventuales,
                     FakeResponse::json(200, pageOf({gastoJson(21, "\"fecha_gasto\":\"2024-01-15\",\"id_economico\":1,\"id_ejecutora\":2"),
                                                     gastoJson(22, "\"fecha_gasto\":\"2024-02-10\",\"id_economico\":1,\"id_ejecutora\":2"),
                                                     gastoJson(23, "\"fecha_gasto\":\"2024-03-02\",\"id_economico\":1,\"id_ejecutora\":2"),
                                                     gastoJson(24, "\"fecha_gasto\":\"2024-3\",\"id_economico\":1,\"id_ejecutora\":2")})));
    GastosEventualesTab *tab = f.eventualTab(GastosAmbitoModulo::operativo, 1200, meses);
    // The last request is compared as a whole text, so the order of the parameters and the page
    // size of 100 are fixed too.
    QCOMPARE(f.service.requestsTo("GET", kGastosEventuales).last().query, query);
    QCOMPARE(idsOf(tab->visibles()), ids);
}

// Page 1 is full and the total says 150: the tab shows all of them.
void TstGastosScreen::readsEveryPage()
{
    // Rows 1 to 100 make the first page and 101 to 150 the second. Both replies give the total of
    // 150, and exactly two requests are expected: none after the total is reached.
    Fixture f;
    QList<QByteArray> first;
    QList<QByteArray> second;
    for (int i = 1; i <= 150; ++i)
        (i <= 100 ? first : second)
            .append(gastoJson(i, "\"fecha_gasto\":\"2024-05-01\",\"id_economico\":1,\"id_ejecutora\":2"));
    f.service.onPages("GET", kGastosEventuales, {FakeResponse::json(200, pageOf(first, 150)), FakeResponse::json(200, pageOf(second, 150))});
    GastosEventualesTab *tab = f.eventualTab();
    QCOMPARE(f.gastoLoads(), 2);
    QCOMPARE(tab->listModel()->rowCount(), 150);
    QCOMPARE(tab->bodyState(), GastosEventualesTab::BodyState::table);
}

// The notice has two wordings. With a total of 250 and 20 rows kept it says "20 de 250"; without a
// total it can only say that the first 20 are shown. The width of 760 checks that the notice also
// shows over the cards, which are used below 900.
void TstGastosScreen::cutReadSaysHowMany_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<std::optional<int>>("total");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("table, the service counts more")
        << 1200 << std::optional<int>(250) << "20 de 250 gastos eventuales: el servicio envió solo una parte de la lista.";
    QTest::newRow("cards, the service counts more")
        << 760 << std::optional<int>(250) << "20 de 250 gastos eventuales: el servicio envió solo una parte de la lista.";
    QTest::newRow("the service counts none")
        << 1200 << std::optional<int>() << "Se muestran los primeros 20 gastos eventuales que envió el servicio.";
}

void TstGastosScreen::cutReadSaysHowMany()
{
    QFETCH(int, width);
    QFETCH(std::optional<int>, total);
    QFETCH(QString, aviso);
    Fixture f;
    // Must come before eventualTab(), as the client takes the ceiling once, when it is made.
    f.topeGastos = 20;
    QList<QByteArray> filas;
    for (int i = 1; i <= 100; ++i)
        filas.append(gastoJson(i, "\"fecha_gasto\":\"2024-05-01\",\"id_economico\":1,\"id_ejecutora\":2"));
    // listOf alone gives a reply without a total, which is the case where the service does not say
    // how many there are; pageOf is used just when the row has one.
    QByteArray body = listOf(filas);
    if (total)
        body = pageOf(filas, *total);
    f.service.on("GET", kGastosEventuales, FakeResponse::json(200, body));
    GastosEventualesTab *tab = f.eventualTab(GastosAmbitoModulo::operativo, width);
    // The first page brings 100 rows, more than the ceiling of 20, so a second page is not asked
    // for even though the total says 250.
    QCOMPARE(f.gastoLoads(), 1);
    QCOMPARE(tab->listModel()->rowCount(), 20);
    QVERIFY(tab->avisoCorte()->isVisible());
    QCOMPARE(tab->avisoCorte()->text(), aviso);

    // A whole list read again takes the notice away.
    f.service.on("GET", kGastosEventuales, FakeResponse::json(200, pageOf(muestra())));
    // Runs the load to its end before going on. The sample has five rows and says so in its total,
    // well under the ceiling of 20, so the list counts as whole.
    runTask(f.screen->eventuales().load(std::nullopt));
    QCOMPARE(f.screen->eventuales().loadCount(), 2);
    QVERIFY(!tab->avisoCorte()->isVisible());
}

// Rows without a catalogue cannot be told apart: loading until it comes.
void TstGastosScreen::catalogueAfterRows()
{
    Fixture f;
    // The reply is held until releaseHeld(), which fixes the order: expenses first, catalogue
    // afterwards.
    f.service.on("GET", kEconomicos, FakeResponse::json(200, catalogo()).heldBack());
    // Built by hand because open() waits for the catalogue, which cannot arrive here before the
    // test lets it go.
    GastosScreen *screen = new GastosScreen(GastosAmbitoModulo::administrativo, f.providers, nullptr, &f.permisos);
    f.providers.get<FinanzasPeriodoStore>().setMesesMultiPara(gastosModuleId(GastosAmbitoModulo::administrativo), std::nullopt);
    f.pages.host->push(screen);
    f.window.show();
    screen->setTab(GastosScreen::eventual);
    // Both conditions matter: the expense rows are in and the catalogue request is waiting.
    // Otherwise the loading state could simply mean that nothing had been answered yet.
    QTRY_VERIFY_WITH_TIMEOUT(screen->eventuales().loadCount() > 0 && f.service.heldCount() == 1, 10000);
    settle();
    QCOMPARE(screen->eventualTab()->bodyState(), GastosEventualesTab::BodyState::loading);
    QCOMPARE(screen->eventualTab()->listModel()->rowCount(), 0);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(screen->eventualTab()->bodyState(), GastosEventualesTab::BodyState::table, 10000);
    // Once the concepts are known, just expense 14 is administrative. The others, among them 120
    // with its unknown concept, count as operating.
    QCOMPARE(idsOf(screen->eventualTab()->visibles()), QList<qint64>{14});
}

// Two loads side by side: the one started last is kept, whichever ends last.
void TstGastosScreen::latestLoadWins()
{
    Fixture f;
    GastosEventualesTab *tab = f.eventualTab();
    QCOMPARE(idsOf(tab->visibles()), (QList<qint64>{12, 13, 120}));
    // A persistent index follows its row through moves and turns invalid when the row is removed
    // or the model reset, so it can prove that the reload updated rows in place.
    const QPersistentModelIndex kept = tab->listModel()->index(0, GastosEventualesListModel::Fecha);
    // The list of replies is given out in the order of the requests: the first load gets the held
    // row 30, the second gets 13 and 12 in turned order. Row 12 repeats its earlier fields, while
    // 13 has a new date.
    f.service.on("GET", kGastosEventuales,
                 QList<FakeResponse>{FakeResponse::json(200, pageOf({gastoJson(30, "\"id_economico\":1,\"id_ejecutora\":2")})).heldBack(),
                                     FakeResponse::json(200, pageOf({gastoJson(13, "\"fecha_gasto\":\"2024-05-10\",\"id_economico\":7,\"id_ejecutora\":3"),
                                                                     gastoJson(12, "\"fecha_gasto\":\"2024-05-03\",\"descripcion\":\"Peaje Ica\",\"monto\":\"35.50\",\"id_economico\":1,"
                                                                                   "\"id_ejecutora\":2,\"ejecutora_nombre\":\"Mina Sur\",\"ejecutora_responsable_nombre\":\"Ana Pérez\","
                                                                                   "\"estado\":\" Confirmado \"")}))});
    f.screen->loadGastosEventuales();
    // The first request has to be waiting at the service before the second load starts, or the two
    // could take each other's reply.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.screen->loadGastosEventuales();
    QTRY_COMPARE_WITH_TIMEOUT(idsOf(tab->visibles()), (QList<qint64>{13, 12}), 10000);
    // Now the older load ends last. Row 30 must not appear, and the loading mark must go out once
    // both have ended.
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 0, 10000);
    settle();
    QCOMPARE(idsOf(tab->visibles()), (QList<qint64>{13, 12}));
    QVERIFY(!f.screen->eventuales().loading());
    // Rows are kept by id: expense 12 is the same row, moved.
    QVERIFY(kept.isValid());
    // Expense 12 went from row 0 to row 1, behind 13. Expense 120 is not in the new reply and its
    // row is gone.
    QCOMPARE(kept.row(), 1);
    QCOMPARE(tab->listModel()->cellText(0, GastosEventualesListModel::Fecha), QStringLiteral("2024-05-10"));
}

void TstGastosScreen::searchAndScope_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<qint64>>("ids");
    // Unit 4 is not the user's: 15 never shows. 120's concept is unknown: operating.
    QTest::newRow("operating, all") << false << "" << QList<qint64>{12, 13, 120};
    QTest::newRow("administrative, all") << true << "" << QList<qint64>{14};
    // An id search accepts blanks around it, upper case, a colon or no gap at all, and matches the
    // whole number: 12 does not find 120. A bare number is a text search, and finds 120 by its
    // description "Hospedaje 12"; the amount 1250 of expense 13 does not count as a match.
    QTest::newRow("id 12") << false << " id 12 " << QList<qint64>{12};
    QTest::newRow("ID: 12") << false << "ID: 12" << QList<qint64>{12};
    QTest::newRow("id12") << false << "id12" << QList<qint64>{12};
    QTest::newRow("12 is text") << false << "12" << QList<qint64>{120};
    // The scope holds even for an id: expense 12 is operating, so the administrative list stays
    // empty.
    QTest::newRow("id of another scope") << true << "id 12" << QList<qint64>{};
    QTest::newRow("unit name, operating") << false << "planta" << QList<qint64>{13};
    QTest::newRow("responsible, operating") << false << "ANA PÉREZ" << QList<qint64>{12};
    QTest::newRow("unit name, administrative") << true << "planta" << QList<qint64>{};
    QTest::newRow("detail text") << false << "viáticos" << QList<qint64>{120};
    // Case is ignored but accents are not: "ANA PÉREZ" finds Ana Pérez, while "diesel" does not
    // find "Diésel ruta norte".
    QTest::newRow("accents not folded") << false << "diesel" << QList<qint64>{};
    QTest::newRow("description") << true << "útiles" << QList<qint64>{14};
}

void TstGastosScreen::searchAndScope()
{
    QFETCH(bool, admin);
    QFETCH(QString, search);
    QFETCH(QList<qint64>, ids);
    Fixture f;
    GastosEventualesTab *tab = f.eventualTab(admin ? GastosAmbitoModulo::administrativo : GastosAmbitoModulo::operativo);
    // setText() does not send textEdited, which stands for typing by the user, so the signal is
    // emitted by hand. Setting the whole text at once also avoids a step for each letter.
    f.screen->searchField()->setText(search);
    QTest::keyClick(f.screen->searchField(), Qt::Key_End);
    emit f.screen->searchField()->textEdited(search);
    QCOMPARE(f.screen->searchText(), search);
    QCOMPARE(idsOf(tab->visibles()), ids);
    QCOMPARE(tab->listModel()->rowCount(), ids.size());
}

// States are passed as int, so the enum needs no registration as a column type. An empty list
// differs by cause: with one month chosen it is sinMes, with all months sinGastos, with a search
// that hits nothing searchEmpty, and with rows that all belong to the other scope otroAmbito.
void TstGastosScreen::bodyStates_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QByteArray>("reply"); // empty: the reply fails
    QTest::addColumn<bool>("catalogueEmpty");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("state");
    QTest::newRow("error without rows") << false << QStringList() << QByteArray() << false << "" << int(GastosEventualesTab::BodyState::error);
    QTest::newRow("no rows, one month") << false << QStringList{"2024-05"} << pageOf({}) << false << "" << int(GastosEventualesTab::BodyState::sinMes);
    QTest::newRow("no rows, all months") << true << QStringList() << pageOf({}) << false << "" << int(GastosEventualesTab::BodyState::sinGastos);
    QTest::newRow("rows, none found") << false << QStringList() << pageOf(muestra()) << false << "zzz" << int(GastosEventualesTab::BodyState::searchEmpty);
    // With no concepts loaded each expense counts as operating. The administrative list then has
    // rows from the service but none of its own, which differs from having no expenses.
    QTest::newRow("empty catalogue: all operating") << true << QStringList() << pageOf(muestra()) << true << "" << int(GastosEventualesTab::BodyState::otroAmbito);
}

void TstGastosScreen::bodyStates()
{
    QFETCH(bool, admin);
    QFETCH(QStringList, meses);
    QFETCH(QByteArray, reply);
    QFETCH(bool, catalogueEmpty);
    QFETCH(QString, search);
    QFETCH(int, state);
    Fixture f;
    // An empty reply column stands for a failing service, because a real page is never an empty
    // text.
    f.service.on("GET", kGastosEventuales, reply.isEmpty() ? FakeResponse::json(500, "{\"detail\":\"caído\"}") : FakeResponse::json(200, reply));
    if (catalogueEmpty)
        f.service.on("GET", kEconomicos, FakeResponse::json(200, listOf({})));
    const MesesSeleccion sel = meses.isEmpty() ? MesesSeleccion() : MesesSeleccion(meses);
    GastosScreen *screen = f.open(admin ? GastosAmbitoModulo::administrativo : GastosAmbitoModulo::operativo, 1200, sel);
    screen->setTab(GastosScreen::eventual);
    // Waiting for loading to end alone could pass before the first request is sent, so a request
    // must have been counted too.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->eventuales().loading() && f.gastoLoads() > 0, 10000);
    screen->searchField()->setText(search);
    emit screen->searchField()->textEdited(search);
    settle();
    QCOMPARE(int(screen->eventualTab()->bodyState()), state);
    if (reply.isEmpty()) {
        // The shown text joins the action, the status code and the "detail" of the reply, so a
        // change in any of these parts shows here.
        QCOMPARE(screen->eventualTab()->errorText()->text(), QStringLiteral("Listar gastos eventuales falló (500): caído"));
        // A failed reload over rows keeps them and shows no error.
        f.service.on("GET", kGastosEventuales, FakeResponse::json(200, pageOf(muestra())));
        // First fills the list with a good reply, then fails the next load. Waiting for the table
        // in between makes sure the second load really starts with rows on show.
        screen->loadGastosEventuales();
        QTRY_COMPARE_WITH_TIMEOUT(screen->eventualTab()->bodyState(), GastosEventualesTab::BodyState::table, 10000);
        f.service.on("GET", kGastosEventuales, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
        screen->loadGastosEventuales();
        QTRY_VERIFY_WITH_TIMEOUT(screen->eventuales().error().has_value(), 10000);
        settle();
        QCOMPARE(screen->eventualTab()->bodyState(), GastosEventualesTab::BodyState::table);
        // Of the five sample expenses three remain: 14 is administrative and 15 belongs to unit 4.
        QCOMPARE(screen->eventualTab()->listModel()->rowCount(), 3);
    }
}

// 900 is the first width with a table; at 899 the rows are cards. The limit applies to the width
// of the list area, which the test therefore checks first.
void TstGastosScreen::layouts_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("state");
    QTest::newRow("899: cards") << false << 899 << int(GastosEventualesTab::BodyState::cards);
    QTest::newRow("900: table") << false << 900 << int(GastosEventualesTab::BodyState::table);
    QTest::newRow("administrative table") << true << 1200 << int(GastosEventualesTab::BodyState::table);
}

void TstGastosScreen::layouts()
{
    QFETCH(bool, admin);
    QFETCH(int, width);
    QFETCH(int, state);
    Fixture f;
    GastosEventualesTab *tab = f.eventualTab(admin ? GastosAmbitoModulo::administrativo : GastosAmbitoModulo::operativo, width);
    // The tab is set to the exact width, so the frame around it cannot shift the one pixel that
    // decides between cards and table.
    tab->resize(width, tab->height());
    settle();
    QCOMPARE(tab->listArea()->width(), width);
    QCOMPARE(int(tab->bodyState()), state);
    // The administrative scope hides the unit and the person responsible, in line with its search,
    // which does not look at unit names either.
    QCOMPARE(tab->table()->isColumnHidden(GastosEventualesListModel::Ejecutora), admin);
    QCOMPARE(tab->table()->isColumnHidden(GastosEventualesListModel::Responsable), admin);
    if (admin)
        return;
    // Texts of the rows as the views show them.
    GastosEventualesListModel *m = tab->listModel();
    // The state is trimmed and compared without regard to case: " Confirmado " reads Confirmado,
    // and "BORRADOR" counts as pending. Row 2 is expense 120, whose path "Operativo › Viáticos ›
    // Hotel" gives Viáticos and Hotel in place of a catalogue concept.
    QCOMPARE(m->cellText(0, GastosEventualesListModel::Gastos), QStringLiteral("Confirmado"));
    QCOMPARE(m->cellText(1, GastosEventualesListModel::Gastos), QStringLiteral("Pendiente"));
    QCOMPARE(m->cellText(2, GastosEventualesListModel::Generica), QStringLiteral("Viáticos"));
    QCOMPARE(m->cellText(2, GastosEventualesListModel::Especifica), QStringLiteral("Hotel"));
    QCOMPARE(m->index(1, GastosEventualesListModel::Gastos).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Gasto Recurrente: Pendiente"));
    QCOMPARE(m->index(0, GastosEventualesListModel::Card).data(Qt::DisplayRole).toString(), QStringLiteral("Mina Sur"));
}

// The same limit as for the eventual list: cards at 899, a table from 900 on.
void TstGastosScreen::recurrenteRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cards");
    QTest::newRow("899: cards") << 899 << true;
    QTest::newRow("900: table") << 900 << false;
}

// The rights arrive after the list: until then no service shows; then only
// those of the user's units, highest id first, with their marks.
void TstGastosScreen::recurrenteRows()
{
    QFETCH(int, width);
    QFETCH(bool, cards);
    // Starts without the rights, so the services can be loaded while the user's units are still
    // unknown.
    Fixture f(false);
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(serviciosMuestra())));
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo, width);
    // open() does not wait for the units, and the names "Planta Norte" and "Mina Sur" checked
    // below come from them.
    QTRY_VERIFY_WITH_TIMEOUT(!f.providers.get<EjecutorasController>().items().isEmpty(), 10000);
    settle();
    QCOMPARE(screen->listArea()->width(), width);
    // The services are in by now, yet the state is still loading, not empty: an empty page would
    // claim that there are none before the rights say which may be shown.
    QCOMPARE(screen->listState(), RecordListScreen::ListState::loading);
    QCOMPARE(screen->recurrentesModel()->rowCount(), 0);
    f.leerPermisos();
    settle();
    QCOMPARE(screen->listState(), RecordListScreen::ListState::list);
    QCOMPARE(screen->showingSecondView(), cards);
    using M = GastosRecurrentesListModel;
    const M *m = screen->recurrentesModel();
    QList<qint64> ids;
    for (const Servicio &sv : screen->serviciosRecurrentes())
        ids.append(sv.idServicio);
    // 29 is of unit 4 and 28 has no unit, so both are left out.
    QCOMPARE(ids, (QList<qint64>{31, 30, 27}));

    // 31: confirmed; 1000 − 300 − the company's 40.
    QCOMPARE(m->cellText(0, M::Expediente), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, M::Cliente), QStringLiteral("—"));
    QCOMPARE(m->cellText(0, M::Ejecutora), QStringLiteral("Ejecutora #9"));
    QVERIFY2(m->cellText(0, M::Utilidad).endsWith(QStringLiteral("660.00")), qPrintable(m->cellText(0, M::Utilidad)));
    QCOMPARE(m->cellText(0, M::Estado), QStringLiteral("Confirmado"));
    QCOMPARE(m->cellTooltip(0, M::Estado), QStringLiteral("Gastos recurrentes: Confirmado"));
    QCOMPARE(m->cellText(0, M::Detraccion), QStringLiteral("Empresa"));
    QCOMPARE(m->cellTooltip(0, M::Detraccion), QStringLiteral("Asumida por la empresa; gasto registrado en Pagos."));
    // 30: assigned; the client's detraction costs the company nothing.
    QVERIFY(m->cellText(1, M::Utilidad).endsWith(QStringLiteral("700.00")));
    QVERIFY(m->cellText(1, M::Recurrente).endsWith(QStringLiteral("300.00")));
    QVERIFY(m->cellText(1, M::MontoFlete).endsWith(QStringLiteral("847.46")));
    QCOMPARE(m->cellText(1, M::Estado), QStringLiteral("Asignado"));
    QCOMPARE(m->cellText(1, M::Ejecutora), QStringLiteral("Planta Norte"));
    QCOMPARE(m->cellText(1, M::Ruta), QStringLiteral("Lima → Ica"));
    QCOMPARE(m->cellText(1, M::Detraccion), QStringLiteral("Cliente"));
    // 27: pending, no total, no detraction.
    QCOMPARE(m->cellText(2, M::Expediente), QStringLiteral("EXP-27"));
    QCOMPARE(m->cellText(2, M::Fecha), QStringLiteral("2024-06-02"));
    // The destination of 27 is a blank, so the route shows the origin alone, without an arrow.
    QCOMPARE(m->cellText(2, M::Ruta), QStringLiteral("Piura"));
    // Without an invoice total there is nothing to subtract from, so the profit is a dash and not
    // a zero or a loss.
    QCOMPARE(m->cellText(2, M::Utilidad), QStringLiteral("—"));
    QCOMPARE(m->cellText(2, M::Recurrente), QStringLiteral("—"));
    QCOMPARE(m->cellText(2, M::Total), QStringLiteral("—"));
    QCOMPARE(m->cellText(2, M::Estado), QStringLiteral("Pendiente"));
    QCOMPARE(m->cellText(2, M::Detraccion), QStringLiteral("—"));

    // The cards: unit and code joined only when both are there; the chips.
    const auto below = [m](int row) {
        // Reads the lines under the card's title; the first holds the unit and the code.
        return m->index(row, M::Card).data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList();
    };
    const auto chips = [m](int row) {
        QStringList labels;
        for (const QVariant &c : m->index(row, M::Card).data(ModuleDataMasterListDelegate::ChipsRole).toList())
            labels.append(c.toMap().value(QStringLiteral("label")).toString());
        return labels;
    };
    QCOMPARE(below(0).value(0), QStringLiteral("Ejecutora #9—"));
    QCOMPARE(below(1).value(0), QStringLiteral("Planta Norte · EXP-30"));
    QCOMPARE(below(2).value(0), QStringLiteral("Mina Sur · EXP-27"));
    QCOMPARE(chips(0), (QStringList{"Confirmado", "Empresa"}));
    QCOMPARE(chips(2), (QStringList{"Pendiente"}));
    // The right-hand side of those lines has two places: first the recurring amount, then the
    // profit. Service 27 has neither, so the first is an empty value that keeps its place and the
    // second a dash that is not strong.
    const QVariantList ends = m->index(2, M::Card).data(ModuleDataMasterListDelegate::BelowTitleLineTrailingRole).toList();
    QVERIFY(!ends.value(0).isValid()); // no recurring amount
    QCOMPARE(ends.value(1).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("—"));
    QVERIFY(ends.value(0).isNull() && !ends.value(1).toMap().value(QStringLiteral("strong")).toBool());
    const QVariantList ends1 = m->index(1, M::Card).data(ModuleDataMasterListDelegate::BelowTitleLineTrailingRole).toList();
    QVERIFY(ends1.value(0).toMap().value(QStringLiteral("text")).toString().endsWith(QStringLiteral("300.00")));
    QVERIFY(ends1.value(1).toMap().value(QStringLiteral("strong")).toBool());
    // Each part carries its own tooltip: the amounts, the chips; the row none.
    QCOMPARE(ends1.value(0).toMap().value(QStringLiteral("tooltip")).toString(),
             QStringLiteral("Gastos recurrentes operativos asignados al servicio"));
    QCOMPARE(ends1.value(1).toMap().value(QStringLiteral("tooltip")).toString(),
             QStringLiteral("Utilidad operativa (total − costo operativo)"));
    QVERIFY(m->index(1, M::Card).data(Qt::ToolTipRole).toString().isEmpty());
    QStringList chipTips;
    for (const QVariant &c : m->index(0, M::Card).data(ModuleDataMasterListDelegate::ChipsRole).toList())
        chipTips.append(c.toMap().value(QStringLiteral("tooltip")).toString());
    QCOMPARE(chipTips, (QStringList{"Gastos recurrentes: Confirmado", "Asumida por la empresa; gasto registrado en Pagos."}));
    // The detraction column is drawn as a status cell; without detraction a plain dash.
    QVERIFY(qobject_cast<ModuleInlineStatusCellDelegate *>(
        screen->recurrentesTable()->itemDelegateForColumn(M::Detraccion)));
    const QModelIndex empresa = m->index(0, M::Detraccion);
    QCOMPARE(empresa.data(ModuleInlineStatusCellDelegate::StatusIconRole).toString(), QStringLiteral("business_outlined"));
    QCOMPARE(empresa.data(ModuleInlineStatusCellDelegate::StatusColorRole).value<QColor>(), QColor::fromRgba(0xFFF59E0B));
    QCOMPARE(empresa.data(ModuleInlineStatusCellDelegate::StatusLabelColorRole).value<QColor>(),
             KorvanTheme::of(screen).scheme.onSurface);
    QVERIFY(!m->index(2, M::Detraccion).data(ModuleInlineStatusCellDelegate::StatusIconRole).isValid());
    {
        // Without a unit the dash runs into the code.
        GastosRecurrentesListModel solo(screen);
        // A service with an id and a code but no unit; the screen would filter it out, so it is
        // given to a separate model directly.
        Servicio sinUnidad;
        sinUnidad.idServicio = 1;
        sinUnidad.codigo = QStringLiteral("EXP-1");
        solo.setServicios({sinUnidad});
        QCOMPARE(solo.index(0, M::Card).data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList().value(0),
                 QStringLiteral("—EXP-1"));
    }

    // A reload that changes one service touches its row only.
    QList<QByteArray> otra = serviciosMuestra();
    // Index 0 is service 27. It now has a programmed amount of 5, which turns it from pending to
    // assigned. As the service with the lowest id it stands in the last of the three rows, row 2.
    otra[0] = servicioJson(27, "\"fecha_servicio\":\"2024-06-02\",\"id_ejecutora\":2,\"monto_recurrente_programado\":5");
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(otra)));
    // Both spies are set up before the reload, since they record just the signals sent after that.
    // No reset means that the view keeps its selection and scroll position.
    QSignalSpy reset(m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    runTask(f.servicios().refresh(true));
    settle();
    QCOMPARE(reset.count(), 0);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(m->cellText(2, M::Estado), QStringLiteral("Asignado"));
}

// The sample services date from May and June 2024, so February has none. The column page names the
// expected page by a key, as widgets do not exist yet when the data is made.
void TstGastosScreen::recurrenteEmpty_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<bool>("conServicios");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("page"); // busqueda, mes, ninguno
    QTest::newRow("search finds nothing") << QStringList() << true << "zzz" << "busqueda";
    QTest::newRow("a month without services") << QStringList{"2024-02"} << true << "" << "mes";
    QTest::newRow("no service at all") << QStringList() << false << "" << "ninguno";
}

void TstGastosScreen::recurrenteEmpty()
{
    QFETCH(QStringList, meses);
    QFETCH(bool, conServicios);
    QFETCH(QString, search);
    QFETCH(QString, page);
    Fixture f;
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(conServicios ? serviciosMuestra() : QList<QByteArray>{})));
    const MesesSeleccion sel = meses.isEmpty() ? MesesSeleccion() : MesesSeleccion(meses);
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo, 1200, sel);
    screen->searchField()->setText(search);
    // The search is announced by hand, since setText() does not send textEdited. For an empty
    // search this repeats the initial state.
    emit screen->searchField()->textEdited(search);
    settle();
    QCOMPARE(screen->listState(), RecordListScreen::ListState::empty);
    // All three cases share the state empty; what differs is the page shown, so the widget itself
    // is compared and not just the state.
    QWidget *expected = page == QLatin1String("busqueda") ? screen->recurrentesBusquedaPage()
        : page == QLatin1String("mes")                    ? screen->recurrentesSinMesPage()
                                                          : screen->recurrentesSinServiciosPage();
    QCOMPARE(screen->statePages()->currentWidget(), expected);
}

// A failed first load shows the service's message and no rows; the retry button asks again, and
// the three visible services of the sample then take the place of the error.
void TstGastosScreen::recurrenteErrorAndRetry()
{
    Fixture f;
    f.service.on("GET", kServicios, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo, 1200);
    settle();
    QCOMPARE(screen->listState(), RecordListScreen::ListState::error);
    QVERIFY2(screen->errorText()->text().contains(QStringLiteral("caído")), qPrintable(screen->errorText()->text()));
    QCOMPARE(screen->recurrentesModel()->rowCount(), 0);
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(serviciosMuestra())));
    // Looked up by object name, so renaming the button in the screen breaks this test.
    auto *retry = screen->findChild<QPushButton *>(QStringLiteral("gastosServiciosRetry"));
    QVERIFY(retry);
    retry->click();
    QTRY_COMPARE_WITH_TIMEOUT(screen->listState(), RecordListScreen::ListState::list, 10000);
    QCOMPARE(screen->recurrentesModel()->rowCount(), 3);
}

// One sheet at a time; closed without a save nothing reloads; a confirmation
// reloads the services and tells the treasury screens.
void TstGastosScreen::recurrenteOneSheet()
{
    Fixture f;
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(serviciosMuestra())));
    // The catalogue is replaced because the sheet needs concept 7 with its group and scope: the
    // programmed line of 300 for service 30 refers to it.
    f.service.on("GET", kEconomicos,
                 FakeResponse::json(200, listOf({"{\"id_economico\":7,\"transaccion\":\"Gasto\",\"frecuencia\":\"recurrente\","
                                                 "\"ambito\":\"operativo\",\"grupo\":\"Peajes\",\"generica\":\"Peajes\","
                                                 "\"especifica\":\"Evitamiento\",\"es_activo\":true}"})));
    f.service.on("GET", kServicios + QStringLiteral("30/gastos-recurrentes"),
                 FakeResponse::json(200, "{\"items\":[{\"id_economico\":7,\"monto\":300}]}"));
    // Index 3 of the sample is service 30, the same one the list shows. The path ends in the bare
    // id, while the lines and the confirmation hang below it.
    f.service.on("GET", kServicios + QStringLiteral("30"), FakeResponse::json(200, "{\"data\":" + serviciosMuestra().at(3) + "}"));
    f.service.on("POST", kServicios + QStringLiteral("30/gastos-recurrentes/confirmar"), FakeResponse::json(200, "{}"));
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo, 1200);
    settle();
    const QModelIndex row = screen->recurrentesModel()->indexById(30, GastosRecurrentesListModel::Cliente);
    QVERIFY(row.isValid());
    const QRect cell = screen->recurrentesTable()->visualRect(row);
    // The click goes to the viewport, since that is the widget that receives the mouse in an item
    // view and visualRect() uses its coordinates. The second click comes before the sheet has been
    // found, and so tests the guard while it is still opening.
    QTest::mouseClick(screen->recurrentesTable()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseClick(screen->recurrentesTable()->viewport(), Qt::LeftButton, {}, cell.center());
    QPointer<GastoRecurrenteServicioSheet> sheet;
    QTRY_VERIFY_WITH_TIMEOUT(sheet = f.window.findChild<GastoRecurrenteServicioSheet *>(), 10000);
    // A tap while the sheet is open opens nothing.
    screen->showGastosRecurrentesSheet(screen->recurrentesModel()->recordAt(row.row()));
    settle();
    QCOMPARE(f.window.findChildren<GastoRecurrenteServicioSheet *>().size(), 1);
    // The mark stays set for as long as the sheet is open, not just while it is being made; the
    // later waits use it to tell that the sheet has been dealt with.
    QVERIFY(screen->abriendoSheetRecurrente());
    const int loads = f.servicioLoads();
    const int version = f.providers.get<FinanzasTesoreriaSync>().version();
    // false says that nothing was saved. Neither the services nor the treasury counter may then
    // move.
    emit sheet->cerrar(false);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->abriendoSheetRecurrente(), 10000);
    settle();
    QCOMPARE(f.servicioLoads(), loads);
    QCOMPARE(f.providers.get<FinanzasTesoreriaSync>().version(), version);

    screen->showGastosRecurrentesSheet(screen->recurrentesModel()->recordAt(row.row()));
    QTRY_VERIFY_WITH_TIMEOUT(sheet = f.window.findChild<GastoRecurrenteServicioSheet *>(), 10000);
    // The button exists and is enabled only after the sheet has its data, so both are waited for
    // before the click.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->confirmarButton() && sheet->confirmarButton()->isEnabled(), 10000);
    sheet->confirmarButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->abriendoSheetRecurrente(), 10000);
    QCOMPARE(f.service.requestsTo("POST", kServicios + QStringLiteral("30/gastos-recurrentes/confirmar")).size(), 1);
    // More than before is enough here, as the number of reloads is not the point; the treasury
    // counter, though, must move by exactly one for each confirmation.
    QVERIFY(f.servicioLoads() > loads);
    QCOMPARE(f.providers.get<FinanzasTesoreriaSync>().version(), version + 1);
}

// The eventual strip's menus narrow the list and the other cards; an id
// search ignores them; both ways of clearing give the whole list back.
void TstGastosScreen::eventualKpiMenus()
{
    Fixture f;
    GastosEventualesTab *tab = f.eventualTab(GastosAmbitoModulo::operativo, 1200);
    GastosScreen *screen = f.screen;
    QCOMPARE(idsOf(tab->visibles()), (QList<qint64>{12, 13, 120}));
    QCOMPARE(screen->kpiStrip()->kind(), GastosKpiStrip::eventual);
    // 35.50 + 1250 + 0 is 1285.50, and with four decimals to a unit that gives 12855000. The ring
    // cards name the value with the most rows, not the highest amount: Mina Sur has two of the
    // three although Planta Norte holds 1250.
    QCOMPARE(stripTitles(screen),
             (QStringList{"Registros=3", "Total eventual=" + formatAppCurrency(Decimal::fromUnits(12855000), "PEN"),
                          "Eventual=Pendiente", "Ejecutora=Mina Sur", "Genérica=Combustible", "Específica=Hotel"}));
    QCOMPARE(menuLabels(screen, QStringLiteral("Eventual")), (QStringList{"Todos", "Pendiente", "Confirmado"}));
    QCOMPARE(menuLabels(screen, QStringLiteral("Ejecutora")), (QStringList{"Todos", "Mina Sur", "Planta Norte"}));

    QCOMPARE(menuLabels(screen, QStringLiteral("Genérica")), (QStringList{"Todos", "Combustible", "Viajes", "Viáticos"}));
    chooseInMenu(screen, QStringLiteral("Genérica"), QStringLiteral("Combustible"));
    // The filter keeps a key with a prefix and in lower case, not the label that was tapped.
    QCOMPARE(screen->filtrosEv().generica, std::optional<QString>(QStringLiteral("gen:combustible")));
    QCOMPARE(idsOf(tab->visibles()), QList<qint64>{13});
    QVERIFY(screen->kpiStrip()->overlay()->isActive());
    // The state card counts its own partial list: the generic filter's rows, every state.
    QCOMPARE(screen->kpiStrip()->donut(QStringLiteral("Eventual"))->fields().valueLabel, QStringLiteral("Pendiente"));
    // Just expense 13 passes the generic filter, and it is pending, so one of one gives 100
    // percent.
    QCOMPARE(screen->kpiStrip()->donut(QStringLiteral("Eventual"))->fields().sharePercent, 100);
    // Confirmado is stored as 3. Together with Combustible nothing is left, since 13 is pending:
    // the two filters are joined by "and".
    chooseInMenu(screen, QStringLiteral("Eventual"), QStringLiteral("Confirmado"));
    QCOMPARE(screen->filtrosEv().estado, std::optional<int>(3));
    QCOMPARE(tab->bodyState(), GastosEventualesTab::BodyState::filtrosEmpty);
    QVERIFY(screen->kpiStrip()->donut(QStringLiteral("Específica"))->fields().sinDatos);
    // An id search shows its row whatever the filters.
    screen->searchField()->setText(QStringLiteral("id 120"));
    emit screen->searchField()->textEdited(QStringLiteral("id 120"));
    settle();
    QCOMPARE(idsOf(tab->visibles()), QList<qint64>{120});
    screen->searchField()->setText(QString());
    emit screen->searchField()->textEdited(QString());
    settle();
    // The filters were ignored during the id search, not cleared, so the empty page returns as
    // soon as the search is empty.
    QCOMPARE(tab->bodyState(), GastosEventualesTab::BodyState::filtrosEmpty);
    tab->limpiarFiltrosButton()->click();
    settle();
    QVERIFY(!screen->filtrosEv().hayActivos(GastosAmbitoModulo::operativo));
    QCOMPARE(idsOf(tab->visibles()), (QList<qint64>{12, 13, 120}));
    QVERIFY(!screen->kpiStrip()->overlay()->isActive());

    chooseInMenu(screen, QStringLiteral("Ejecutora"), QStringLiteral("Planta Norte"));
    QCOMPARE(idsOf(tab->visibles()), QList<qint64>{13});
    // The button of the strip appears some time after a filter is set, so it is waited for and not
    // taken at once.
    QTRY_VERIFY(screen->kpiStrip()->overlay()->clearButton());
    screen->kpiStrip()->overlay()->clearButton()->click();
    settle();
    QCOMPARE(idsOf(tab->visibles()), (QList<qint64>{12, 13, 120}));
    // "Todos" takes a filter away.
    chooseInMenu(screen, QStringLiteral("Eventual"), QStringLiteral("Pendiente"));
    // Expense 120 has no state at all and counts as pending, like the draft 13.
    QCOMPARE(idsOf(tab->visibles()), (QList<qint64>{13, 120}));
    chooseInMenu(screen, QStringLiteral("Eventual"), QStringLiteral("Todos"));
    QCOMPARE(screen->filtrosEv().estado, std::nullopt);
}

void TstGastosScreen::recurrenteKpiMenus()
{
    Fixture f;
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(serviciosMuestra())));
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo, 1200);
    // The units are needed by name: "Planta Norte" is chosen from a menu below.
    QTRY_VERIFY_WITH_TIMEOUT(!f.providers.get<EjecutorasController>().items().isEmpty(), 10000);
    settle();
    QCOMPARE(screen->kpiStrip()->kind(), GastosKpiStrip::recurrente);
    const QList<Servicio> todos = screen->serviciosRecurrentes();
    QVERIFY(todos.size() >= 2);
    QCOMPARE(stripTitles(screen).first(), "Servicios=" + QString::number(todos.size()));
    QCOMPARE(menuLabels(screen, QStringLiteral("Recurrente")), (QStringList{"Todos", "Pendientes", "Asignados", "Confirmados"}));
    chooseInMenu(screen, QStringLiteral("Recurrente"), QStringLiteral("Confirmados"));
    // Confirmados is stored as 2, a different scale from the 3 the eventual filter uses for its
    // confirmed state.
    QCOMPARE(screen->filtrosRec().confirmacion, std::optional<int>(2));
    QCOMPARE(screen->serviciosRecurrentes().size(), 1);
    QCOMPARE(screen->serviciosRecurrentes().first().idServicio, 31);
    // A unit not loaded is named by its id.
    QCOMPARE(menuLabels(screen, QStringLiteral("Ejecutora")), (QStringList{"Todos", "Ejecutora #9"}));
    chooseInMenu(screen, QStringLiteral("Recurrente"), QStringLiteral("Asignados"));
    QCOMPARE(screen->serviciosRecurrentes().size(), 1);
    QCOMPARE(screen->serviciosRecurrentes().first().idServicio, 30);
    // Planta Norte is the unit of 30, which is assigned, while the confirmed 31 belongs to unit 9.
    // Changing to Confirmados therefore leaves nothing, and the page for filters without a hit
    // shows.
    chooseInMenu(screen, QStringLiteral("Ejecutora"), QStringLiteral("Planta Norte"));
    chooseInMenu(screen, QStringLiteral("Recurrente"), QStringLiteral("Confirmados"));
    QCOMPARE(screen->serviciosRecurrentes().size(), 0);
    QCOMPARE(screen->statePages()->currentWidget(), screen->recurrentesFiltrosPage());
    // The eventual set is another: switching tabs shows its strip, unfiltered.
    screen->setTab(GastosScreen::eventual);
    settle();
    QCOMPARE(screen->kpiStrip()->kind(), GastosKpiStrip::eventual);
    QVERIFY(!screen->kpiStrip()->overlay()->isActive());
    screen->setTab(GastosScreen::recurrente);
    settle();
    // The recurring filters survived the stay on the other tab; each tab keeps its own set.
    QVERIFY(screen->kpiStrip()->overlay()->isActive());
    screen->recurrentesLimpiarFiltrosButton()->click();
    settle();
    QVERIFY(!screen->filtrosRec().hayActivos());
    QCOMPARE(screen->serviciosRecurrentes().size(), todos.size());
}

// The budget as cards: the year follows the first line, the search reads ids
// of lines and concepts, every line counts as confirmed for the filters.
void TstGastosScreen::budgetView()
{
    Fixture f;
    // The three lines cover the sources of a card's texts: 7 has no text at all, 8 has a group and
    // a detail path, 9 just a description. All say 2025 although the clock stands in 2024.
    f.service.on("GET", kPresupuestoAdmin,
                 FakeResponse::json(200, listOf({lineaPresupuesto(7, 3, "\"monto\":100,\"anio\":2025"),
                                                 lineaPresupuesto(8, 17, "\"monto\":50.5,\"anio\":2025,\"meses_vigentes\":[1,2],"
                                                                        "\"economico_grupo\":\" Oficina \",\"economico_detalle\":"
                                                                        "\"Administración › Oficina › Alquiler\""),
                                                 lineaPresupuesto(9, 8, "\"monto\":20,\"anio\":2025,\"descripcion\":\"Internet\"")})));
    GastosScreen *screen = f.open(GastosAmbitoModulo::administrativo, 1200);
    GastosPresupuestoAdminTab *tab = screen->presupuestoTab();
    QVERIFY(tab);
    QTRY_COMPARE_WITH_TIMEOUT(tab->lineas().size(), 3, 10000);
    settle();
    // The first request can only go by the clock, hence 2024; the year of the first line, 2025,
    // then replaces it.
    QCOMPARE(f.service.requestsTo("GET", kPresupuestoAdmin).first().query, QStringLiteral("anio=2024"));
    QCOMPARE(tab->anio(), 2025);
    QCOMPARE(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::list);
    QCOMPARE(GastosPresupuestoAdminListModel::titulo(tab->visibles().at(0)), QStringLiteral("—"));
    QCOMPARE(GastosPresupuestoAdminListModel::subtitulo(tab->visibles().at(0)), QStringLiteral("Presupuesto · Todo el año"));
    QCOMPARE(GastosPresupuestoAdminListModel::titulo(tab->visibles().at(1)), QStringLiteral("Administración › Oficina › Alquiler"));
    QCOMPARE(GastosPresupuestoAdminListModel::subtitulo(tab->visibles().at(1)), QStringLiteral("Oficina · Ene, Feb"));
    QCOMPARE(GastosPresupuestoAdminListModel::titulo(tab->visibles().at(2)), QStringLiteral("Internet"));
    QCOMPARE(tab->cardsView()->model()->rowCount(), 3);
    // The administrative strip: no unit card, "Total", one green ring.
    QCOMPARE(stripTitles(screen),
             (QStringList{"Registros=3", "Total=" + formatAppCurrency(Decimal::fromUnits(1705000), "PEN"),
                          "Estado=Confirmado", "Genérica=Sin genérica", "Específica=Sin específica"}));
    const FinancialKpiDonutFilterCardFields estado = screen->kpiStrip()->donut(QStringLiteral("Estado"))->fields();
    QCOMPARE(estado.sharePercent, 100);
    QCOMPARE(estado.segments.size(), 1);
    QCOMPARE(estado.segments.first().color, QColor::fromRgba(0xFF22C55E));

    // "id 8": line 8 and the line of concept 8.
    screen->searchField()->setText(QStringLiteral("id 8"));
    emit screen->searchField()->textEdited(QStringLiteral("id 8"));
    settle();
    QCOMPARE(tab->visibles().size(), 2);
    QCOMPARE(tab->visibles().at(1).idLinea, 9);
    screen->searchField()->setText(QStringLiteral("zzz"));
    emit screen->searchField()->textEdited(QStringLiteral("zzz"));
    settle();
    QCOMPARE(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::searchEmpty);
    screen->searchField()->setText(QString());
    emit screen->searchField()->textEdited(QString());
    settle();

    chooseInMenu(screen, QStringLiteral("Estado"), QStringLiteral("Pendiente"));
    // Since each line counts as confirmed, choosing Pendiente is a sure way to filter out the
    // whole budget.
    QCOMPARE(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::filtrosEmpty);
    QVERIFY(screen->kpiStrip()->overlay()->isActive());
    tab->limpiarFiltrosButton()->click();
    settle();
    QCOMPARE(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::list);
    QCOMPARE(tab->visibles().size(), 3);

    // Reloads ask the year the service gave.
    startDetached(tab->load(), QStringLiteral("[test]"));
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kPresupuestoAdmin).size(), 2, 10000);
    QCOMPARE(f.service.requestsTo("GET", kPresupuestoAdmin).last().query, QStringLiteral("anio=2025"));
}

void TstGastosScreen::budgetFailures()
{
    Fixture f;
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    GastosScreen *screen = f.open(GastosAmbitoModulo::administrativo, 1200);
    GastosPresupuestoAdminTab *tab = screen->presupuestoTab();
    // An error alone could be read while the load is still winding up, so its end is waited for as
    // well.
    QTRY_VERIFY_WITH_TIMEOUT(tab->error().has_value() && !tab->cargando(), 10000);
    settle();
    QCOMPARE(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::error);
    QCOMPARE(tab->errorText()->text(), QStringLiteral("Listar presupuesto gastos administrativos falló (500): caído"));
    // Failure is not zero: the strip shows no figures from it.
    QCOMPARE(stripTitles(screen).at(1), QStringLiteral("Total=—"));
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({})));
    tab->retryButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::sinLineas, 10000);
    // An empty budget has no first line to take a year from, so the year of the clock stays.
    QCOMPARE(tab->anio(), 2024);
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({lineaPresupuesto(7, 3, "\"monto\":100,\"anio\":2024")})));
    startDetached(tab->load(), QStringLiteral("[test]"));
    QTRY_COMPARE_WITH_TIMEOUT(tab->lineas().size(), 1, 10000);
    // A failed reload over lines keeps them and shows no error.
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    startDetached(tab->load(), QStringLiteral("[test]"));
    // The good load before this left no error, so a value here must come from the new failure.
    QTRY_VERIFY_WITH_TIMEOUT(tab->error().has_value() && !tab->cargando(), 10000);
    settle();
    QCOMPARE(tab->bodyState(), GastosPresupuestoAdminTab::BodyState::list);
    QCOMPARE(tab->lineas().size(), 1);
}

// "Presupuesto" opens the sheet with the lines shown; closing it changes
// nothing, a save reloads the saved year and tells the treasury screens.
void TstGastosScreen::budgetSheetFromScreen()
{
    Fixture f;
    // The line is of concept 5, and the catalogue below makes that a recurring administrative one,
    // which is what the sheet offers. So the sheet can open with this concept already active.
    f.service.on("GET", kPresupuestoAdmin, FakeResponse::json(200, listOf({lineaPresupuesto(7, 5, "\"monto\":100,\"anio\":2024")})));
    f.service.on("GET", kEconomicos,
                 FakeResponse::json(200, listOf({"{\"id_economico\":5,\"frecuencia\":\"recurrente\",\"ambito\":\"administrativo\","
                                                 "\"generica\":\"Alquiler\",\"es_activo\":true}"})));
    GastosScreen *screen = f.open(GastosAmbitoModulo::administrativo, 1200);
    QTRY_COMPARE_WITH_TIMEOUT(screen->presupuestoTab()->lineas().size(), 1, 10000);
    // Taken after the screen's own load, so that the later counts are those of the sheet and of
    // the reload after a save.
    const int loads = int(f.service.requestsTo("GET", kPresupuestoAdmin).size());
    const auto version = f.providers.get<FinanzasTesoreriaSync>().version();
    QCOMPARE(screen->fab()->label(), QStringLiteral("Presupuesto"));
    screen->fab()->click();
    GastoAdminPresupuestoSheet *sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(sheet = f.window.findChild<GastoAdminPresupuestoSheet *>(), 10000);
    QCOMPARE(sheet->form().activos(), QList<qint64>{5});
    // A second tap while it is open opens nothing more.
    screen->openPresupuestoAdminSheet();
    // The sheet is found before its content is complete; the footer with the buttons comes later.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->footer(), 10000);
    QCOMPARE(f.window.findChildren<GastoAdminPresupuestoSheet *>().size(), 1);
    sheet->cancelarButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->abriendoPresupuesto(), 10000);
    settle();
    // The sheet's own load of the year, and nothing after it closed.
    QCOMPARE(int(f.service.requestsTo("GET", kPresupuestoAdmin).size()), loads + 1);
    QCOMPARE(f.providers.get<FinanzasTesoreriaSync>().version(), version);
    // The closed sheet has to be gone from the window first, or the next findChild() could still
    // return the old one.
    QTRY_VERIFY_WITH_TIMEOUT(!f.window.findChild<GastoAdminPresupuestoSheet *>(), 10000);

    screen->openPresupuestoAdminSheet();
    QTRY_VERIFY_WITH_TIMEOUT((sheet = f.window.findChild<GastoAdminPresupuestoSheet *>()) && sheet->footer(), 10000);
    f.service.on("PUT", kPresupuestoAdmin, FakeResponse::json(200, "{}"));
    // The save button waits for the sheet's data. The reply to the PUT is registered before the
    // click, so the save succeeds.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->guardarButton()->isEnabled(), 10000);
    sheet->guardarButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->abriendoPresupuesto(), 10000);
    // One load for each of the two openings and one after the save make three; closing without a
    // save added none.
    QTRY_COMPARE_WITH_TIMEOUT(int(f.service.requestsTo("GET", kPresupuestoAdmin).size()), loads + 3, 10000);
    QVERIFY(f.providers.get<FinanzasTesoreriaSync>().version() != version);
}

// 720 is the first width with full-size cards. Below it they are compact, 130 by 120; from there
// the height is 136, and the width is 168 at 720 and 200 at 1600.
void TstGastosScreen::kpiCardSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("cardWidth");
    QTest::addColumn<int>("cardHeight");
    QTest::addColumn<bool>("compact");
    QTest::newRow("719") << 719 << 130 << 120 << true;
    QTest::newRow("720") << 720 << 168 << 136 << false;
    QTest::newRow("1600") << 1600 << 200 << 136 << false;
}

void TstGastosScreen::kpiCardSizes()
{
    QFETCH(int, width);
    QFETCH(int, cardWidth);
    QFETCH(int, cardHeight);
    QFETCH(bool, compact);
    Fixture f;
    GastosScreen *screen = f.open(GastosAmbitoModulo::operativo, width);
    settle();
    const FinancialKpiCardSizes m = screen->kpiStrip()->metrics();
    QCOMPARE(m.cardWidth, cardWidth);
    QCOMPARE(m.cardHeight, cardHeight);
    QCOMPARE(m.compact, compact);
    // The strip's overlay keeps 12 pixels free at its end with the large cards and none with the
    // compact ones.
    QCOMPARE(screen->kpiStrip()->overlay()->endInset(), compact ? 0 : 12);
    // metrics() gives the planned size; this checks that each ring card really has it after
    // layout.
    for (FinancialKpiDonutFilterCard *d : screen->kpiStrip()->donuts())
        QCOMPARE(d->size(), QSize(cardWidth, cardHeight));
}

// Saves images of the screen's main states in both themes for comparison by eye. It checks little
// itself, so it is skipped unless the environment variable names a folder. Each image gets a fresh
// fixture in its own block, except the loading and empty pair, which show one screen before and
// after the rights arrive.
void TstGastosScreen::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only on request");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // The two widths lie on either side of the limit of 900, so one image shows cards and the
        // other the table.
        for (const int width : {760, 1640}) {
            Fixture f;
            f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(serviciosMuestra())));
            f.open(GastosAmbitoModulo::operativo, width);
            QTRY_VERIFY_WITH_TIMEOUT(!f.providers.get<EjecutorasController>().items().isEmpty(), 10000);
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_recurrente_%1%2").arg(width).arg(suffix));
        }
        {
            Fixture f(false);
            f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(serviciosMuestra())));
            f.open(GastosAmbitoModulo::operativo, 1200);
            // Taken before the rights are read, which is what keeps the screen in its loading
            // state although the services have come.
            saveSnapshot(&f.window, QStringLiteral("gastos_recurrente_loading") + suffix);
            f.leerPermisos();
            // The search is set on the controller, not typed, so the search field in this image
            // stays empty.
            f.servicios().setSearch(QStringLiteral("zzz"));
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_recurrente_empty") + suffix);
        }
        {
            Fixture f;
            f.service.on("GET", kServicios, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
            f.open(GastosAmbitoModulo::operativo, 1200);
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_recurrente_error") + suffix);
        }
        for (const int width : {390, 700, 1280}) {
            Fixture f;
            GastosEventualesTab *tab = f.eventualTab(GastosAmbitoModulo::operativo, width);
            Q_UNUSED(tab);
            saveSnapshot(&f.window, QStringLiteral("gastos_eventual_%1%2").arg(width).arg(suffix));
        }
        for (const int width : {390, 700, 1280}) {
            Fixture f;
            // Set before the list first loads, as in cutReadSaysHowMany: 20 of 250 rows are kept
            // and the notice is in the picture.
            f.topeGastos = 20;
            QList<QByteArray> filas;
            for (int i = 1; i <= 100; ++i)
                filas.append(gastoJson(i, "\"fecha_gasto\":\"2024-05-01\",\"descripcion\":\"Peaje\",\"monto\":\"12\","
                                          "\"id_economico\":1,\"id_ejecutora\":2,\"ejecutora_nombre\":\"Mina Sur\""));
            f.service.on("GET", kGastosEventuales, FakeResponse::json(200, pageOf(filas, 250)));
            f.eventualTab(GastosAmbitoModulo::operativo, width);
            saveSnapshot(&f.window, QStringLiteral("gastos_eventual_cortada_%1%2").arg(width).arg(suffix));
        }
        {
            Fixture f;
            f.service.on("GET", kGastosEventuales, FakeResponse::json(500, "{\"detail\":\"caído\"}"));
            GastosScreen *screen = f.open(GastosAmbitoModulo::administrativo, 1200);
            // The expense reply fails here but the budget uses its default empty list, so this
            // image shows a budget without lines and the next one the error of the other tab.
            saveSnapshot(&f.window, QStringLiteral("gastos_admin_recurrente") + suffix);
            screen->setTab(GastosScreen::eventual);
            QTRY_VERIFY_WITH_TIMEOUT(screen->eventuales().error().has_value() && !screen->eventuales().loading(), 10000);
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_eventual_error") + suffix);
        }
        for (const int width : {640, 1400}) {
            Fixture f;
            f.service.on("GET", kPresupuestoAdmin,
                         FakeResponse::json(200, listOf({lineaPresupuesto(7, 3, "\"monto\":1800,\"anio\":2024,\"economico_grupo\":\"Oficina\","
                                                                                "\"economico_detalle\":\"Administración › Oficina › Alquiler\"")
                                                         , lineaPresupuesto(8, 4, "\"monto\":120,\"anio\":2024,\"meses_vigentes\":[3,4],"
                                                                                  "\"economico_detalle\":\"Servicios · Internet\"")})));
            GastosScreen *screen = f.open(GastosAmbitoModulo::administrativo, width);
            QTRY_COMPARE_WITH_TIMEOUT(screen->presupuestoTab()->lineas().size(), 2, 10000);
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_admin_presupuesto_%1%2").arg(width).arg(suffix));
        }
        for (const int width : {640, 1400}) {
            Fixture f;
            GastosEventualesTab *tab = f.eventualTab(GastosAmbitoModulo::operativo, width);
            Q_UNUSED(tab);
            // Sets the state filter to 3, confirmed, without going through the menu, so no popup
            // is open in the image. Of the sample just expense 12 remains.
            f.screen->setFiltrosEv(gastos_kpi::conValorDeMenu(f.screen->filtrosEv(), QStringLiteral("estado"), 3));
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_eventual_filtrado_%1%2").arg(width).arg(suffix));
        }
        {
            Fixture f;
            f.service.on("GET", kGastosEventuales, FakeResponse::json(200, pageOf({})));
            // A chosen month with no rows gives the page for an empty month, not the one for no
            // expenses at all.
            f.eventualTab(GastosAmbitoModulo::operativo, 1200, QStringList{"2024-05"});
            saveSnapshot(&f.window, QStringLiteral("gastos_eventual_empty") + suffix);
        }
        {
            Fixture f;
            f.service.on("GET", kEconomicos, FakeResponse::json(200, catalogo()).heldBack());
            // Built by hand, as in catalogueAfterRows: open() would wait for the catalogue that is
            // held back to keep the list loading.
            auto *screen = new GastosScreen(GastosAmbitoModulo::operativo, f.providers, nullptr, &f.permisos);
            f.pages.host->push(screen);
            f.window.resize(1200, 800);
            f.window.show();
            screen->setTab(GastosScreen::eventual);
            QTRY_VERIFY_WITH_TIMEOUT(f.service.heldCount() == 1, 10000);
            settle();
            saveSnapshot(&f.window, QStringLiteral("gastos_eventual_loading") + suffix);
            // The held reply is let go and waited for, so that no request is still open when the
            // fixture is torn down.
            f.service.releaseHeld();
            QTRY_VERIFY_WITH_TIMEOUT(f.service.heldCount() == 0, 10000);
        }
    }
    // The theme outlives the fixtures, and the loop ends with the dark one, so the light theme is
    // put back.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGastosScreen)

} // namespace tst_gastos_screen

#include "tst_gastos_screen.moc"
