/*
 * Runs the services screen against a fake HTTP service and a fake clock, and checks what the list,
 * KPI cards, error and empty states, and toasts show. A test builds its own Fixture, replaces
 * canned answers where it needs others, and calls open(), which shows the screen and waits for the
 * first load. From there it acts through the screen, the controller or the period store, and reads
 * results back from the list model and the KPI row. An answer has to be set before the request
 * that should receive it, so overrides come ahead of open() or refresh(). The card-size test needs
 * no fixture, as it calls a static function.
 */
#include "core/formatting/app_format.h"
#include "core/ui/app_navigator.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"
#include "features/modules/servicios/ui/servicios_list_model.h"
#include "features/modules/servicios/ui/servicios_screen.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "features/general/ui/expandable_search_toolbar.h"
#include "register_ui_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/conductores_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/fletes_routes.h"
#include "routes/servicios_routes.h"
#include "routes/vehiculos_routes.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/material_icons.h"
#include "ui_test_main.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace tst_servicios_screen {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Builds one service as a JSON object. `more` holds ready-made members without a leading comma;
// the comma is added here when there are any, so an empty `more` still gives valid JSON with just
// the two ids.
QByteArray servicio(int id, const QByteArray &more = {})
{
    return "{\"id_servicio\":" + QByteArray::number(id) + ",\"id_organizacion\":1"
           + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// Turns a list body into a page by adding the row count as "total". The text goes in just before
// the last byte, so listOf() has to return an object that ends with its closing brace.
QByteArray pageOf(const QList<QByteArray> &rows)
{
    QByteArray body = listOf(rows);
    body.insert(body.size() - 1, ",\"total\":" + QByteArray::number(rows.size()));
    return body;
}

// Four services of March 2026 and one of February.
QList<QByteArray> sample()
{
    // The tests depend on the exact spread of values: viaje twice and tonelada, bolsa and hora
    // once each, so viaje leads with 2 of 5, or 40 %. Just service 5 is confirmed, just service 4
    // is in USD, and units 31 and 32 appear once each. The padded capitals in " OBSERVADO" and the
    // missing fields are deliberate inputs for the formatters. Changing a row moves the expected
    // figures in several tests.
    return {servicio(5, "\"fecha_servicio\":\"2026-03-20\",\"codigo\":\"EXP-5\",\"cliente_nombre\":\"Minera Andina\","
                        "\"id_cliente\":1,\"id_ejecutora\":31,\"flete_tipo_tarifa\":\"tonelada\",\"peso_ticket\":28,"
                        "\"flete_lugar_origen\":\"Ica\",\"flete_lugar_destino\":\"Lima\",\"flete_monto_base\":1500,"
                        "\"total_factura\":1770,\"estado\":\"confirmado\",\"estado_remitente\":\"completo\""),
            servicio(4, "\"fecha_servicio\":\"2026-03-12\",\"codigo\":\"EXP-4\",\"cliente_nombre\":\"Agro Norte\","
                        "\"id_cliente\":2,\"flete_tipo_tarifa\":\"bolsa\",\"cantidad_bolsas_ticket\":2.5,"
                        "\"estado_remitente\":\" OBSERVADO\",\"flete_moneda\":\"USD\",\"total_factura\":100"),
            servicio(3, "\"fecha_servicio\":\"2026-03-02\",\"cliente_nombre\":\"Agro Norte\",\"id_cliente\":2,"
                        "\"flete_tipo_tarifa\":\"viaje\",\"id_ejecutora\":32,\"estado_ticket_peso\":\"no_aplica\""),
            servicio(2, "\"fecha_servicio\":\"2026-03-01\",\"flete_tipo_tarifa\":\"hora\",\"estado_gastos_recurrentes\":\"confirmado\""),
            servicio(1, "\"fecha_servicio\":\"2026-02-10\",\"cliente_nombre\":\"Antiguo\",\"flete_tipo_tarifa\":\"viaje\"")};
}

// The login's objects over the fake service, with the test token.
struct Fixture : RegisterServiceFixture
{
    // The clock starts on 25 March 2026, so the sample's March rows belong to the current month
    // and its February row to the one before. The answers set here are defaults that a test may
    // replace.
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 25), QTime(15, 0), Qt::UTC))
        , providers(service.baseUrl())
    {
        const QString base = service.baseUrl();
        providers.provide<FinanzasPeriodoStore>([](ModulesProviders &) { return std::make_unique<FinanzasPeriodoStore>(); });
        // The factory captures `base` by value, so it does not depend on this constructor's local
        // variable if it runs after the constructor has returned.
        providers.provide<ServiciosRepository>([base](ModulesProviders &) {
            ServiciosApi::Times t;
            // A wait of 5 ms keeps a token retry from slowing the tests.
            t.tokenRetryWait = 5ms;
            return std::make_unique<ServiciosRepository>(
                std::make_unique<ServiciosApi>(base, registerTestToken(), registerTestOrgId(), t));
        });
        providers.provide<ServiciosController>(
            [](ModulesProviders &p) { return std::make_unique<ServiciosController>(p.get<ServiciosRepository>()); });
        provideWithTestLogin<ClientesApi, ClientesRepository, ClientesController>(providers, base);
        provideWithTestLogin<ConductoresApi, ConductoresRepository, ConductoresController>(providers, base);
        provideWithTestLogin<VehiculosApi, VehiculosRepository, VehiculosController>(providers, base);
        provideWithTestLogin<FletesApi, FletesRepository, FletesController>(providers, base);
        provideWithTestLogin<EjecutorasApi, EjecutorasRepository, EjecutorasController>(providers, base);
        for (const QString &path : {kClientes, kConductores, kVehiculos, kFletes})
            service.on("GET", path, FakeResponse::json(200, listOf({})));
        // Unit 32 is the one known unit. Service 5 refers to unit 31, which therefore appears
        // under its fallback text "Ejecutora #31" until a test supplies another list.
        service.on("GET", kEjecutoras,
                   FakeResponse::json(200, listOf({"{\"id_ejecutora\":32,\"nombre\":\"Mina Sur\",\"es_activo\":true}"})));
        service.on("GET", kServicios, FakeResponse::json(200, pageOf(sample())));
        // Without margins the page can take the full window width, which lets listWidth() test
        // exact pixel limits through the window size.
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    ServiciosController &controller() { return providers.get<ServiciosController>(); }
    // Counts the service list requests made so far. Reload tests compare this number before and
    // after an action.
    int loads() const { return requestsTo("GET", kServicios); }

    // Shows the screen at `width` and waits for its first load.
    ServiciosScreen *open(int width = 1100)
    {
        // A store starts at the current month; these tests start from all months.
        providers.get<FinanzasPeriodoStore>().setMesesMultiPara(ServiciosScreen::moduleId, std::nullopt);
        // The store is set before the screen is built, so the first rebuild already covers all
        // months and the February row is not filtered out.
        screen = new ServiciosScreen(providers, nullptr);
        pages.host->push(screen);
        window.resize(width, 800);
        window.show();
        // Waiting for a load count of at least 1 as well as for idle matters: before the first
        // request starts, the controller is idle too, and the wait would end too early. A timeout
        // just warns, because this helper has to return the screen; the test's own checks then
        // fail.
        if (!QTest::qWaitFor([this] { return controller().loadCount() >= 1 && !controller().loading(); }, 10000))
            qWarning("the first load did not end");
        // Lets work queued by the end of the load run, so that callers see a settled screen.
        QCoreApplication::processEvents();
        return screen;
    }

    // Declared ahead of `pages`, so it is destroyed after it: the window and the pages in it go
    // first, while the controllers they use still exist.
    ModulesProviders providers;
    // The window's page host, where the screen shows and toasts appear.
    PageHostWindow pages;
    // A reference into `pages`, so it must stay declared after it; members are initialised in
    // declaration order.
    QWidget &window = pages.window;
    QPointer<ServiciosScreen> screen;
};

// Reads one column from the model, top row first. It does not look at the view, so it works the
// same for the table and the card layout.
QStringList column(const ServiciosScreen *screen, int c)
{
    QStringList out;
    for (int r = 0; r < screen->listModel()->rowCount(); ++r)
        out << screen->listModel()->cellText(r, c);
    return out;
}

// The metric cards as "title=value|detail".
QStringList metricTexts(const ServiciosScreen *screen)
{
    QStringList values;
    // The cards come in the order findChildren() gives, and the tests compare whole lists, so a
    // changed card order fails as well as a changed figure. The "|detail" part is added just for a
    // card that has a detail line, such as the USD total.
    for (FinancialKpiMetricContent *m : screen->kpiRow()->findChildren<FinancialKpiMetricContent *>())
        values << m->titleText() + "=" + m->valueText() + (m->hasDetail() ? "|" + m->detailText() : QString());
    return values;
}

FinancialKpiDonutFilterCard *cardTitled(const ServiciosScreen *screen, const QString &title)
{
    // Hidden cards are passed over, so a card that is in the row but not on show counts as absent.
    // Callers get null when no visible card has the title.
    for (FinancialKpiDonutFilterCard *card : screen->kpiRow()->findChildren<FinancialKpiDonutFilterCard *>())
        if (card->fields().title == title && card->isVisible())
            return card;
    return nullptr;
}

// Chooses the entry of a card's menu, as a click on the card and then on the entry would.
// The row may be made anew meanwhile (a theme swap, other card sizes), so the
// card is looked up again until its menu is open.
QPointer<QMenu> openMenu(ServiciosScreen *screen, const QString &title)
{
    QPointer<QMenu> menu;
    QDeadlineTimer deadline(10000);
    // Each round finds the card, clicks it and waits up to 50 × 20 ms, about one second, for the
    // menu. If the card goes away or no menu comes, the next round starts afresh, until ten
    // seconds have passed. The result is null if no menu opened.
    while (!menu && !deadline.hasExpired()) {
        // Guarded because the waits below run the event loop, in which the row may delete this
        // card.
        QPointer<FinancialKpiDonutFilterCard> card = cardTitled(screen, title);
        if (!card || card->size().isEmpty()) {
            QTest::qWait(20);
            continue;
        }
        // The handler writes to the local `menu` by reference, so it must not outlive this
        // function. It is disconnected after each round; if the card was deleted, the connection
        // went with it, since the card is both sender and context.
        const QMetaObject::Connection c =
            QObject::connect(card, &FinancialKpiDonutFilterCard::menuOpened, card, [&menu](QMenu *m) { menu = m; });
        QTest::mouseClick(card, Qt::LeftButton);
        for (int i = 0; i < 50 && !menu && card; ++i)
            QTest::qWait(20);
        if (card)
            QObject::disconnect(c);
    }
    return menu;
}

void chooseInMenu(ServiciosScreen *screen, const QString &title, const QString &label)
{
    // The menu is guarded because hiding it or handling its choice may run code that deletes it.
    const QPointer<QMenu> menu = openMenu(screen, title);
    // QVERIFY2 leaves just this helper. The failure is recorded, but the calling test carries on
    // with its next line.
    QVERIFY2(menu, qPrintable("no menu for " + title));
    // Entries are matched by their exact visible text. The first match returns, so the QFAIL below
    // is reached just when no entry has the label.
    for (QAction *action : menu->actions())
        if (action->text() == label) {
            // As a click on an entry does: the menu hides, then tells its choice.
            menu->hide();
            emit menu->triggered(action);
            menu->close();
            return;
        }
    QFAIL(qPrintable("no menu entry " + label));
}

} // namespace

// Each private slot is a test, and a slot ending in `_data` fills the rows for the test of the
// same name. Q_OBJECT sits in a .cpp file here, which is why the generated .moc is included at the
// very end.
class TstServiciosScreen : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test and data row, so the dark theme chosen by a snapshot row does not
    // carry over into the next one.
    void init() { useTheme(false); }
    void listShowsMonthsAndFormatting();
    void states_data();
    void states();
    void errorThenRetry();
    void listWidth_data();
    void listWidth();
    void kpiFilterAndClear();
    void kpiMenuOutlivesReload();
    void searchAndMonths();
    void unitNamesFollowTheUnits();
    void autoRefreshCountsFromLoadEnd();
    void sheetToasts_data();
    void sheetToasts();
    void kpiMetrics_data();
    void kpiMetrics();
    void snapshots_data();
    void snapshots();
};

void TstServiciosScreen::listShowsMonthsAndFormatting()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    // The default window of 1100 px is above the 800 px from which the list is a table.
    QCOMPARE(screen->bodyState(), ServiciosScreen::BodyState::table);
    QCOMPARE(screen->periodoButton()->property("fullLabel").toString(), QStringLiteral("Todos los meses"));
    // Highest id first, every cell through the list formatters.
    QCOMPARE(column(screen, ServiciosListModel::Expediente), (QStringList{"EXP-5", "EXP-4", "—", "—", "—"}));
    // The unit follows the tariff: 28 at tonelada gives "28.00 TN" and 2.5 at bolsa gives "2.5
    // bolsas". The viaje and hora rows carry no quantity and show a dash.
    QCOMPARE(column(screen, ServiciosListModel::Cantidad), (QStringList{"28.00 TN", "2.5 bolsas", "—", "—", "—"}));
    // " OBSERVADO" comes out as "Observado", so blanks and letter case in the stored state do not
    // matter. A state that is missing counts as Pendiente.
    QCOMPARE(column(screen, ServiciosListModel::Remitente),
             (QStringList{"Completo", "Observado", "Pendiente", "Pendiente", "Pendiente"}));
    QCOMPARE(screen->listModel()->cellTooltip(1, ServiciosListModel::Remitente), QStringLiteral("Remitente: Observado"));
    // Service 3 has the ticket state no_aplica, which the list presents as Completo: a ticket that
    // is not needed is not left pending.
    QCOMPARE(screen->listModel()->cellTooltip(2, ServiciosListModel::Ticket), QStringLiteral("Ticket: Completo"));
    QCOMPARE(screen->listModel()->headerData(ServiciosListModel::Gastos, Qt::Horizontal).toString(), QStringLiteral("Gastos"));
    QCOMPARE(screen->listModel()->columnCount() - 1, 15);
    // The marks exist in the icon fonts.
    for (const char *icon : {"warning_amber_outlined", "warning", "check_rounded", "check_circle_rounded",
                                "schedule_rounded", "chevron_right_rounded", "calendar_month_outlined",
                                "filter_alt_off_outlined", "local_shipping_outlined", "scale_outlined", "summarize_outlined"})
        QVERIFY2(MaterialIcons::exists(QString::fromLatin1(icon)), icon);
    // The metric cards count the whole slice; the USD total has its own line.
    QCOMPARE(metricTexts(screen), (QStringList{"Servicios=5", "Peso transportado=28.00 t",
                                  "Total operaciones=" + formatAppCurrency(Decimal::fromInteger(1770), "PEN") + "|"
                                      + formatAppCurrency(Decimal::fromInteger(100), "USD")}));
}

void TstServiciosScreen::states_data()
{
    // `body` is the answer to the first load; `meses` and `search` are applied after it. An empty
    // `meses` or `search` means the step is skipped, and an empty `title` means the empty-state
    // labels are not checked.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    using S = ServiciosScreen::BodyState;
    QTest::newRow("nothing registered") << pageOf({}) << QStringList() << QString() << int(S::empty)
                                        << "No hay servicios registrados" << "Registra tu primer servicio para comenzar";
    QTest::newRow("month without services") << pageOf(sample()) << QStringList{"2025-01"} << QString() << int(S::empty)
                                            << "No hay servicios en este mes" << "Elige otro mes o muestra todos los meses";
    // Three blanks find nothing to match, yet the expected text is the one for searches, not the
    // one for months. Text in the field decides the message, even if it is just blanks.
    QTest::newRow("blank search over an empty month") << pageOf(sample()) << QStringList{"2025-01"} << "   " << int(S::empty)
                                                      << "No se encontraron servicios" << "Prueba con otros términos";
    QTest::newRow("search that finds nothing") << pageOf(sample()) << QStringList() << "zzz" << int(S::empty)
                                               << "No se encontraron servicios" << "Prueba con otros términos";
    // One sample row is from February, so the table stays and there is no empty title to compare.
    QTest::newRow("February") << pageOf(sample()) << QStringList{"2026-02"} << QString() << int(S::table) << QString()
                              << QString();
}

void TstServiciosScreen::states()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, meses);
    QFETCH(QString, search);
    QFETCH(int, state);
    QFETCH(QString, title);
    QFETCH(QString, line);
    Fixture f;
    // Replaces the fixture's default page. It has to happen before open(), which starts the first
    // load.
    f.service.on("GET", kServicios, FakeResponse::json(200, body));
    ServiciosScreen *screen = f.open();
    // Months and search are applied to data already loaded, and the state is compared without
    // waiting, so both have to take effect within the call.
    if (!meses.isEmpty())
        f.providers.get<FinanzasPeriodoStore>().setMesesMultiPara(ServiciosScreen::moduleId, meses);
    if (!search.isEmpty())
        QTest::keyClicks(screen->searchField(), search);
    QCOMPARE(int(screen->bodyState()), state);
    if (!title.isEmpty()) {
        QCOMPARE(screen->emptyTitle()->text(), title);
        QCOMPARE(screen->emptyBody()->text(), line);
    }
}

// A failed load replaces the list with the error until a later load succeeds.
void TstServiciosScreen::errorThenRetry()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    // Makes sure that a filled table was on show, so the error below really replaces good data.
    QCOMPARE(screen->bodyState(), ServiciosScreen::BodyState::table);
    f.service.on("GET", kServicios, FakeResponse::json(500, "{\"detail\":\"Base de datos caída\"}"));
    runTask(f.controller().refresh(true));
    QCOMPARE(screen->bodyState(), ServiciosScreen::BodyState::error);
    QVERIFY(screen->errorText()->text().contains(QStringLiteral("Base de datos caída")));
    // The error takes the place of the list alone; the KPI row stays on show above it.
    QVERIFY(screen->kpiRow()->isVisible());
    // The good answer must be in place before the click, as the retry sends its request from
    // there.
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(sample())));
    QPushButton *retry = visibleButton(QStringLiteral("serviciosRetryButton"));
    QVERIFY(retry);
    retry->click();
    QTRY_COMPARE_WITH_TIMEOUT(screen->bodyState(), ServiciosScreen::BodyState::table, 10000);
}

void TstServiciosScreen::listWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("compactHeader");
    // The rows sit on both sides of two separate limits: the table needs 800 px, and the header
    // turns compact below 720 px. From 720 to 799 px the list shows cards under a normal header.
    QTest::newRow("799") << 799 << false << false;
    QTest::newRow("800") << 800 << true << false;
    QTest::newRow("720") << 720 << false << false;
    QTest::newRow("719") << 719 << false << true;
}

void TstServiciosScreen::listWidth()
{
    QFETCH(int, width);
    QFETCH(bool, table);
    QFETCH(bool, compactHeader);
    Fixture f;
    ServiciosScreen *screen = f.open(width);
    // The limits apply to the list area, which reaches its final width after layout, so the state
    // is checked once it has the full window width.
    QTRY_COMPARE_WITH_TIMEOUT(screen->listArea()->width(), width, 5000);
    QCOMPARE(screen->bodyState(), table ? ServiciosScreen::BodyState::table : ServiciosScreen::BodyState::cards);
    QCOMPARE(screen->searchToolbar()->isCompactLayout(), compactHeader);
    if (!table) {
        // The cards show the same facts: unit and code, quantity line and total.
        const QModelIndex first = screen->listModel()->index(0, ServiciosListModel::Card);
        // The first row is service 5. Unit 31 is not in the loaded units, hence the number in
        // place of a name, and the amount is the freight's base of 1500, not the invoice total of
        // 1770.
        QCOMPARE(first.data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList(),
                 (QStringList{"Ejecutora #31 · EXP-5",
                              "28 toneladas · " + formatAppCurrency(Decimal::fromInteger(1500), "PEN")}));
        QCOMPARE(first.data(ModuleDataMasterListDelegate::ChipsRole).toList().size(), 5);
    }
}

void TstServiciosScreen::kpiFilterAndClear()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    QVERIFY(!screen->kpiRow()->clearButton());
    // Kept for the last line of the test, which checks that clearing the filters brings back the
    // very same figures.
    const QStringList allMetrics = metricTexts(screen);
    // A guarded pointer tells a card that was updated in place from one that was deleted and made
    // anew.
    const QPointer<FinancialKpiDonutFilterCard> tarifaBefore = cardTitled(screen, QStringLiteral("Tarifa"));
    chooseInMenu(screen, QStringLiteral("Tarifa"), QStringLiteral("Viaje"));
    // The menu shows the label "Viaje", while the filter stores the key as the service data spells
    // it, "viaje". Services 3 and 1 pass.
    QCOMPARE(screen->filtros().tarifa, std::optional<QString>(QStringLiteral("viaje")));
    QCOMPARE(column(screen, ServiciosListModel::Fecha), (QStringList{"2026-03-02", "2026-02-10"}));
    // The row keeps its cards; they take the figures of the two services left,
    // which have no weight, no amount and so no USD line.
    QCOMPARE(cardTitled(screen, QStringLiteral("Tarifa")), tarifaBefore.data());
    QCOMPARE(metricTexts(screen), (QStringList{"Servicios=2", "Peso transportado=0 t",
                                               "Total operaciones=" + formatAppCurrency(Decimal(), "PEN")}));
    // The Tarifa card still counts every tariff; its own value is the highlighted one.
    FinancialKpiDonutFilterCard *tarifa = cardTitled(screen, QStringLiteral("Tarifa"));
    QVERIFY(tarifa->fields().filterActive);
    QCOMPARE(tarifa->fields().valueLabel, QStringLiteral("Viaje"));
    // Two viaje services out of all five make 40 %. Had the card counted just the filtered rows,
    // it would say 100 %.
    QCOMPARE(tarifa->fields().sharePercent, 40);
    QTRY_VERIFY_WITH_TIMEOUT(screen->kpiRow()->clearButton() && screen->kpiRow()->clearButton()->isVisible(), 5000);

    // A client with no viaje service: nothing passes, the KPI empty state offers the clear.
    chooseInMenu(screen, QStringLiteral("Cliente"), QStringLiteral("Todos"));
    servicios_kpi::Filtros filtros = screen->filtros();
    // A client's key is "id:" followed by its id_cliente. Client 1 has just service 5, which is
    // tonelada, so together with the viaje filter nothing is left.
    filtros.cliente = QStringLiteral("id:1");
    screen->setFiltros(filtros);
    QCOMPARE(screen->bodyState(), ServiciosScreen::BodyState::kpiEmpty);
    // The Tarifa card keeps its value highlighted, with no data for it.
    QVERIFY(cardTitled(screen, QStringLiteral("Tarifa"))->fields().sinDatos);
    QVERIFY(cardTitled(screen, QStringLiteral("Tarifa"))->fields().filterActive);
    QPushButton *clear = visibleButton(QStringLiteral("serviciosLimpiarFiltrosButton"));
    QVERIFY(clear);
    clear->click();
    // One click drops the tariff and the client filter together, and all five rows return.
    QVERIFY(!screen->hayFiltrosKpiActivos());
    QCOMPARE(screen->listModel()->rowCount(), 5);

    // The confirmation card, then the floating clear button.
    chooseInMenu(screen, QStringLiteral("Confirmación"), QStringLiteral("Sin confirmar"));
    // Service 5 is the one with the state confirmado. The other four have no state and count as
    // unconfirmed.
    QCOMPARE(screen->listModel()->rowCount(), 4);
    QCOMPARE(cardTitled(screen, QStringLiteral("Confirmación"))->fields().valueLabel, QStringLiteral("Sin confirmar"));
    QTRY_VERIFY_WITH_TIMEOUT(screen->kpiRow()->clearButton(), 5000);
    // The row lets go of the button at once, so clearButton() is null right after the click, but
    // the widget itself disappears a little later. The guarded pointer allows the test to wait for
    // that second step.
    const QPointer<FinancialKpiClearFiltersButton> floating = screen->kpiRow()->clearButton();
    floating->click();
    QCOMPARE(screen->listModel()->rowCount(), 5);
    QVERIFY(!screen->kpiRow()->clearButton());
    QTRY_VERIFY_WITH_TIMEOUT(!floating, 5000);
    QCOMPARE(metricTexts(screen), allMetrics);
}

// A reload while a card's menu is open leaves the menu in the user's hands;
// the row takes the new figures once it closes.
void TstServiciosScreen::kpiMenuOutlivesReload()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    const QPointer<QMenu> menu = openMenu(screen, QStringLiteral("Tarifa"));
    QVERIFY(menu);
    const QPointer<FinancialKpiDonutFilterCard> before = cardTitled(screen, QStringLiteral("Tarifa"));
    // The first two rows are services 5 and 4, tonelada and bolsa, so viaje, which led with 40 %,
    // is gone from the new data.
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(sample().mid(0, 2))));
    runTask(f.controller().refresh(true));
    QCoreApplication::processEvents();
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(cardTitled(screen, QStringLiteral("Tarifa")), before.data());
    // The card still shows the old share while the list below already has the two new rows: an
    // open menu holds back the KPI row, not the list.
    QCOMPARE(before->fields().sharePercent, 40);
    QCOMPARE(screen->listModel()->rowCount(), 2);
    menu->close();
    // Two services of two tariffs: the leader has half, not the 40 % of before;
    // the card itself is kept and takes the new figures.
    QTRY_COMPARE_WITH_TIMEOUT(before ? before->fields().sharePercent : -1, 50, 5000);
    QCOMPARE(cardTitled(screen, QStringLiteral("Tarifa")), before.data());
}

void TstServiciosScreen::searchAndMonths()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    QTest::keyClicks(screen->searchField(), QStringLiteral("agro"));
    // The controller has the text as soon as the keys are sent, without a delay to wait for. The
    // match ignores case: "agro" finds the two services of Agro Norte.
    QCOMPARE(f.controller().search(), QStringLiteral("agro"));
    QCOMPARE(column(screen, ServiciosListModel::Cliente), (QStringList{"Agro Norte", "Agro Norte"}));
    screen->searchField()->clear();
    QCOMPARE(f.controller().search(), QString());
    QCOMPARE(screen->listModel()->rowCount(), 5);

    f.providers.get<FinanzasPeriodoStore>().setMesesMultiPara(ServiciosScreen::moduleId, QStringList{"2026-03"});
    // A single month is compared through the shared label helper, so the test does not fix its
    // wording. With two months the button shows a count instead.
    QCOMPARE(screen->periodoButton()->property("fullLabel").toString(), periodoFiltroLabel(QStringList{"2026-03"}));
    QCOMPARE(screen->listModel()->rowCount(), 4);
    f.providers.get<FinanzasPeriodoStore>().setMesesMultiPara(ServiciosScreen::moduleId, QStringList{"2026-02", "2026-03"});
    QCOMPARE(screen->periodoButton()->property("fullLabel").toString(), QStringLiteral("2 meses"));
    QCOMPARE(screen->listModel()->rowCount(), 5);
}

void TstServiciosScreen::unitNamesFollowTheUnits()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    // Unit 32 came with the start-up loads; 31 is not loaded yet.
    QTRY_COMPARE_WITH_TIMEOUT(column(screen, ServiciosListModel::Ejecutora),
                              (QStringList{"Ejecutora #31", "—", "Mina Sur", "—", "—"}), 10000);
    // The new list has unit 31 and no longer has unit 32, so the two rows swap roles: one gains a
    // name, with its outer blanks removed, and the other falls back to its number.
    f.service.on("GET", kEjecutoras,
                 FakeResponse::json(200, listOf({"{\"id_ejecutora\":31,\"nombre\":\" Planta Ica \",\"es_activo\":true}"})));
    runTask(f.providers.get<EjecutorasController>().refresh(true));
    // The services are not fetched again. The names follow the units' controller, so a reload of
    // the units is enough to change them.
    QCOMPARE(column(screen, ServiciosListModel::Ejecutora), (QStringList{"Planta Ica", "—", "Ejecutora #32", "—", "—"}));
    // Three of the five services have no unit, against one each for units 31 and 32, so the group
    // without a unit leads the card.
    QCOMPARE(cardTitled(screen, QStringLiteral("Ejecutora"))->fields().valueLabel, QStringLiteral("Sin ejecutora"));
}

// The 5 s between automatic reloads run from the end of the last load, so a
// slow answer is not followed at once by another request.
void TstServiciosScreen::autoRefreshCountsFromLoadEnd()
{
    Fixture f;
    ServiciosScreen *screen = f.open();
    QCoreApplication::processEvents();
    QCOMPARE(f.loads(), 1);
    // Within 5 s a rebuild asks nothing.
    f.clock.advanceSecs(4);
    // Setting empty filters changes nothing in the list; it serves to make the screen rebuild,
    // which is when it checks whether a reload is due.
    screen->setFiltros({});
    QCoreApplication::processEvents();
    QCOMPARE(f.loads(), 1);
    // Past 5 s, a slow reload.
    f.clock.advanceSecs(2);
    // The held answer keeps the load open until releaseHeld(), so the clock can move on while the
    // request is under way. By now 4 + 2 = 6 s have passed, more than the 5 s limit.
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(sample())).heldBack());
    screen->setFiltros({});
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    // Six seconds pass during the load. If the interval ran from the start of the request, the
    // rebuild at its end would ask again at once, and the count below would be 3.
    f.clock.advanceSecs(6);
    // Later requests get a plain answer, so an unwanted extra one would complete normally and not
    // wait among the held ones.
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(sample())));
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller().loading(), 10000);
    // Gives a wrongly queued reload several turns of the event loop to show up before the count is
    // taken.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(f.loads(), 2);
    // Coming back to the foreground reloads at once, and the freight rates too.
    const int fletes = f.requestsTo("GET", kFletes);
    // The clock has not moved since the last load ended, so this reload cannot come from the 5 s
    // interval; the change to the foreground alone causes it.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_COMPARE_WITH_TIMEOUT(f.loads(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kFletes), fletes + 1, 10000);
}

void TstServiciosScreen::sheetToasts_data()
{
    QTest::addColumn<bool>("existing");
    // Stored as an int so that -1, which stands for no outcome at all, can share the column with
    // the enum values.
    QTest::addColumn<int>("outcome"); // -1: dismissed
    QTest::addColumn<QString>("toast");
    QTest::newRow("new, saved") << false << int(ServicioSheetOutcome::saved) << "Servicio creado";
    QTest::newRow("existing, saved") << true << int(ServicioSheetOutcome::saved) << "Servicio actualizado";
    QTest::newRow("existing, binned") << true << int(ServicioSheetOutcome::deleted)
                                      << "Servicio enviado a papelera. Se quitaron los gastos recurrentes vinculados.";
    QTest::newRow("dismissed") << true << -1 << QString();
}

void TstServiciosScreen::sheetToasts()
{
    QFETCH(bool, existing);
    QFETCH(int, outcome);
    QFETCH(QString, toast);
    Fixture f;
    ServiciosScreen *screen = f.open();
    // The stubbed sheet: records what it was given and closes when the test says.
    std::optional<qint64> opened;
    bool asked = false;
    AsyncResult<std::optional<ServicioSheetOutcome>> closeSheet;
    bool sameProviders = false;
    // The flags are captured by reference, as the test reads them afterwards. `closeSheet` is
    // captured by copy, and setValue() on the test's own object still has to reach that copy, so
    // the copies share one result.
    screen->setSheetOpener([&, closeSheet](QWidget *, ModulesProviders &providers, std::optional<Servicio> s)
                               -> QCoro::Task<std::optional<ServicioSheetOutcome>> {
        asked = true;
        opened = s ? std::optional<qint64>(s->idServicio) : std::nullopt;
        sameProviders = &providers == &f.providers;
        // The waiting part is a lambda without captures that takes the result as a parameter. A
        // coroutine keeps its parameters in its own frame, whereas captures would stay in the
        // lambda object and could be gone when it resumes. The outer lambda is not a coroutine, so
        // it records its arguments as soon as it is called.
        return [](AsyncResult<std::optional<ServicioSheetOutcome>> done)
                   -> QCoro::Task<std::optional<ServicioSheetOutcome>> {
            const std::optional<ServicioSheetOutcome> value = co_await done;
            co_return value;
        }(closeSheet);
    });
    // Row 1 of the list is service 4, which is the id expected below. The create button opens the
    // sheet with no service.
    if (existing)
        QTest::mouseClick(screen->table()->viewport(), Qt::LeftButton, {},
                          screen->table()->visualRect(screen->listModel()->index(1, ServiciosListModel::Cliente)).center());
    else
        screen->createButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(asked, 5000);
    QCOMPARE(opened, existing ? std::optional<qint64>(4) : std::nullopt);
    QVERIFY2(sameProviders, "the sheet gets the login's objects");
    // While the sheet is open, rebuilds ask no reload.
    const int loads = f.loads();
    // Ten seconds is well past the 5 s interval, so just the open sheet can be what holds the
    // reload back.
    f.clock.advanceSecs(10);
    screen->setFiltros({});
    QCoreApplication::processEvents();
    QCOMPARE(f.loads(), loads);

    // Ends the stubbed sheet. A negative outcome becomes an empty optional, the same as a sheet
    // closed without a result.
    closeSheet.setValue(outcome < 0 ? std::optional<ServicioSheetOutcome>() : std::optional(ServicioSheetOutcome(outcome)));
    if (toast.isEmpty()) {
        // There is no event to wait for when nothing should happen, so a few turns of the event
        // loop give a wrong toast the chance to appear.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(lastToast(), QString());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 5000);
    // After a save or a deletion the list is fetched once more, so that it shows the change.
    QTRY_COMPARE_WITH_TIMEOUT(f.loads(), loads + 1, 10000);
}

void TstServiciosScreen::kpiMetrics_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QList<int>>("metrics"); // width, height, gap, compact
    // The sizes step down with the window width. Between 720 and 460 px the cards also turn
    // compact, with a gap of 6 in place of 8; the last row shows that a very narrow window still
    // gets cards of 108 px.
    QTest::newRow("1600") << 1600 << QList<int>{200, 136, 8, 0};
    QTest::newRow("1300") << 1300 << QList<int>{184, 136, 8, 0};
    QTest::newRow("1000") << 1000 << QList<int>{176, 136, 8, 0};
    QTest::newRow("720") << 720 << QList<int>{168, 136, 8, 0};
    QTest::newRow("460") << 460 << QList<int>{130, 120, 6, 1};
    QTest::newRow("380") << 380 << QList<int>{124, 116, 6, 1};
    QTest::newRow("140") << 140 << QList<int>{108, 116, 6, 1};
}

void TstServiciosScreen::kpiMetrics()
{
    QFETCH(int, window);
    QFETCH(QList<int>, metrics);
    // The sizes depend on the width alone, so no screen or window is needed. `compact` is turned
    // into 0 or 1 to fit in the same list as the pixel values.
    const FinancialKpiCardSizes m = FinancialKpiTheme::cardSizes(window);
    QCOMPARE((QList<int>{m.cardWidth, m.cardHeight, m.gap, int(m.compact)}), metrics);
}

void TstServiciosScreen::snapshots_data()
{
    addSnapshotRows();
}

void TstServiciosScreen::snapshots()
{
    // Comes first, so an ordinary run skips the row before it builds a fixture or shows a window.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    QFETCH(int, width);
    useTheme(dark);
    Fixture f;
    ServiciosScreen *screen = f.open(width);
    // Row 2 is service 3 of unit 32. Waiting for its name keeps the fallback text "Ejecutora #32",
    // shown until the units arrive, out of the picture.
    QTRY_VERIFY_WITH_TIMEOUT(screen->listModel()->cellText(2, ServiciosListModel::Ejecutora) == "Mina Sur", 10000);
    f.window.resize(width, 844);
    QCoreApplication::processEvents();
    // The theme and width are part of the name, so rows do not overwrite each other: dark at 400
    // px would give servicios_dark_400. The suffixes below keep the three pictures of one row
    // apart.
    const QString name = QStringLiteral("servicios_%1_%2").arg(dark ? "dark" : "light").arg(width);
    QVERIFY(!saveSnapshot(&f.window, name).isEmpty());
    servicios_kpi::Filtros filtros;
    // Leaves service 4 as the one row, with the filter marked on its card.
    filtros.tarifa = QStringLiteral("bolsa");
    screen->setFiltros(filtros);
    QCoreApplication::processEvents();
    QVERIFY(!saveSnapshot(&f.window, name + "_filtro").isEmpty());
    // The sample has nothing in this month, so the third picture shows the empty state. The bolsa
    // filter from the second picture is still set.
    f.providers.get<FinanzasPeriodoStore>().setMesesMultiPara(ServiciosScreen::moduleId, QStringList{"2025-01"});
    QCoreApplication::processEvents();
    QVERIFY(!saveSnapshot(&f.window, name + "_vacio").isEmpty());
}

KORVAN_UI_TEST_MAIN(TstServiciosScreen)

} // namespace tst_servicios_screen

#include "tst_servicios_screen.moc"
