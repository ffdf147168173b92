/*
 * Drives the rates screen and its create/edit sheet through their real widgets, while a fake HTTP
 * service answers from scripted replies and records what was asked. A Fixture holds the service,
 * the controllers and the place catalogue; a shown screen or a SheetFixture is built over it and
 * must go before it does. Tests register the replies they need, act on the form, then check widget
 * texts, the sheet's result and the recorded requests. Replies arrive through the event loop, so
 * checks that depend on one wait with QTRY or run the task to its end first. Slots ending in _data
 * supply the rows for the test of the same name.
 */
#include "core/api/http.h"
#include "core/formatting/app_format.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/modules/fletes/ui/flete_sheet.h"
#include "features/modules/fletes/ui/fletes_screen.h"
#include "features/lookups/ui/ubigeo_selector.h"
#include "register_ui_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/fletes_routes.h"
#include "routes/lookups_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "ui_test_main.h"
#include "features/general/text_normalizers.h"
#include "widgets/module_master_choice_chip.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tst_fletes_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Has both a legal and a commercial name. The commercial one wins in the texts: the drop-down
// reads "20123456789 - TRANSALFA".
const QByteArray kAlfa = "{\"id_cliente\":7,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA BETA S.A.\","
                         "\"nombre_comercial\":\"TRANSALFA\",\"es_activo\":true}";
// Has no commercial name, so the legal name is what a card shows for this customer.
const QByteArray kSur = "{\"id_cliente\":9,\"ruc_cliente\":\"20555555555\",\"razon_social\":\"CARGA SUR\",\"es_activo\":true}";

// A rate of customer 7 from LIMA to JUNIN with place texts.
const QByteArray kRate12 =
    "{\"id_flete\":12,\"id_cliente\":7,\"cliente_razon_social\":\"OTRO NOMBRE\",\"id_ubigeo_origen\":1501,"
    "\"id_ubigeo_destino\":1201,\"origen_departamento\":\"LIMA\",\"origen_provincia\":\"LIMA\",\"origen_distrito\":\"ATE\","
    "\"destino_departamento\":\"JUNIN\",\"destino_provincia\":\"HUANCAYO\",\"destino_distrito\":\"EL TAMBO\","
    "\"lugar_origen_detalle\":\"AV. NICOLAS AYLLON 1200\",\"lugar_destino_detalle\":\"MERCADO MAYORISTA\","
    "\"tipo_tarifa\":\"tonelada\",\"monto_base\":350,\"moneda\":\"PEN\",\"es_activo\":true}";
// The amount comes as a JSON string here and as a number in kRate12, so both forms go through
// parsing. There is no origin at all, and the currency is not the default PEN.
const QByteArray kRate13 = "{\"id_flete\":13,\"id_cliente\":9,\"tipo_tarifa\":\"viaje\",\"monto_base\":\"1200.5\","
                           "\"moneda\":\"USD\",\"destino_departamento\":\"PIURA\",\"es_activo\":true}";

// Goes through the same Flete::fromJson as any JSON object. A typo in a literal does not fail
// here: Qt gives an empty object for unparsable JSON, and the test then sees a rate with no
// fields.
Flete rateOf(const QByteArray &json)
{
    return Flete::fromJson(QJsonDocument::fromJson(json).object());
}

// The rates, the customers and the ubigeo catalogue over the fake service.
struct Fixture : RegisterFixture<FletesApi, FletesRepository, FletesController>
{
    // The service belongs to the base class, so it already exists when clientes and ubigeos are
    // built on it. The replies below are defaults; a test may register the same route again to
    // replace one, as editingCannotChangeTheRate() does for the customers.
    Fixture()
        : RegisterFixture({}, 1ms)
        , clientes(service)
        , ubigeos(service.baseUrl(), registerTestToken(), registerTestOrgId())
    {
        service.on("GET", kClientes, FakeResponse::json(200, listOf({kAlfa, kSur})));
        // The catalogue lists can be walked down LIMA, LIMA only. JUNIN is offered as a department
        // but has no reply for its provinces, so tests that need EL TAMBO set the pick directly or
        // have it looked up by id.
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"JUNIN\",\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        service.on("GET", ubigeosDistritos("LIMA", "LIMA"), FakeResponse::json(200, "{\"items\":[\"ATE\",\"SURCO\"]}"));
        // Turns a chosen district into its id by looking at the query text: ATE gives 1501 and any
        // other district gives 1502.
        service.on("GET", kUbigeosResolverId, [](const FakeRequest &r) {
            return FakeResponse::json(200, r.query.contains("distrito=ATE") ? "{\"ok\":true,\"id_ubigeo\":1501}"
                                                                            : "{\"ok\":true,\"id_ubigeo\":1502}");
        });
        // The reverse lookup, used when a stored rate is opened. For kRate12 the destination id
        // 1201 gives EL TAMBO and the origin id 1501 falls through to ATE.
        service.on("GET", kUbigeosPorId, [](const FakeRequest &r) {
            if (r.query.contains("1201"))
                return FakeResponse::json(200, "{\"id_ubigeo\":1201,\"departamento\":\"JUNIN\",\"provincia\":\"HUANCAYO\","
                                               "\"distrito\":\"EL TAMBO\"}");
            return FakeResponse::json(200, "{\"id_ubigeo\":1501,\"departamento\":\"LIMA\",\"provincia\":\"LIMA\","
                                           "\"distrito\":\"ATE\"}");
        });
    }
    // Widgets first, then the clients' kept-alive connections, so the fake
    // service has no open socket left when it goes.
    ~Fixture()
    {
        // Open sheets work with the controllers of this fixture. The destructor body runs before
        // members and base are destroyed, so this is the last moment at which everything the
        // sheets use is still alive.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                delete w;
        // The service notices closed sockets only when events are processed, hence the wait. Its
        // outcome is dropped on purpose: a connection that lingers costs up to five seconds but
        // does not fail the test.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }

    // Counts the rate list requests recorded so far. Tests compare the number before and after an
    // action to prove that a reload really went out.
    int rateLoads() const { return requestsTo("GET", kFletes); }

    // Members are destroyed before the base class, so the service outlives both of these clients.
    RegisterOf<ClientesApi, ClientesRepository, ClientesController> clientes;
    UbigeosApi ubigeos;
};

// A sheet with its form, opened over a window.
struct SheetFixture : RegisterSheetFixture<FleteSheetResult, FleteSheet>
{
    // With a rate the sheet opens for editing, without one it opens for a new rate. The rate is
    // captured by reference and moved into the sheet, so the lambda can be called once and only
    // while this constructor runs. Declare the Fixture before this object so that it is destroyed
    // after it.
    explicit SheetFixture(Fixture &f, std::optional<Flete> flete = std::nullopt)
        : RegisterSheetFixture([&](QWidget *window, auto done) {
            return openFleteSheet(window, f.controller, f.clientes.controller, f.ubigeos, std::move(flete), done);
        })
    {
    }
    // A complete new rate: customer 7, ATE (1501) to SURCO (1502), 350 per trip.
    void fillNew(const QString &placeFrom = QStringLiteral("Av. Lima 1"), const QString &placeTo = QStringLiteral("Jr. Sur 2"),
                 qint64 toId = 1502)
    {
        // The drop-down fills when the customers are in, and before that findData() would give -1.
        // The wait is for both default customers, so a test that replies with a different number
        // cannot use this helper.
        QTRY_VERIFY(form->clienteBox()->count() == 2);
        const int index = form->clienteBox()->findData(qint64(7));
        form->clienteBox()->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(); Qt sends that signal only for a choice made
        // by the user. Emitting it by hand makes the form see the selection as such a choice.
        emit form->clienteBox()->activated(index);
        form->origenSelector()->setValue(UbigeoPick("LIMA", "LIMA", "ATE", placeFrom, 1501));
        // The id is separate from the texts. newRateChecks() passes 1501 to make both ends the
        // same district, although the texts still read ATE and SURCO.
        form->destinoSelector()->setValue(UbigeoPick("LIMA", "LIMA", "SURCO", placeTo, toId));
        form->montoField()->setText("350");
    }
};

// Reads the model behind the list in row order, so it reflects the current search. The
// controller's items() may hold more than this, or the same rates while the screen shows an error.
QList<qint64> shownIds(FletesScreen &screen)
{
    QList<qint64> out;
    for (int row = 0; row < screen.listModel()->rowCount(); ++row)
        out << screen.listModel()->recordIdAt(row);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. The tests that need the service
// build their own Fixture, so recorded requests and scripted replies do not carry over from one
// test or row to the next.
class TstFletesUi : public QObject
{
    Q_OBJECT
private slots:
    void cardTexts_data();
    void cardTexts();
    void emptyStates_data();
    void emptyStates();
    void spinnerOnlyBeforeTheFirstLoad();
    void errorStateOverOldRates();
    void searchFindsCustomerTexts_data();
    void searchFindsCustomerTexts();
    void firstLoadAsksForCustomers_data();
    void firstLoadAsksForCustomers();
    void newRateChecks_data();
    void newRateChecks();
    void newRateThroughThePicker();
    void rateTypeAndCurrency_data();
    void rateTypeAndCurrency();
    void duplicateDialog_data();
    void duplicateDialog();
    void editing_data();
    void editing();
    void editingCannotChangeTheRate();
    void sendToTrash_data();
    void sendToTrash();
    void screenResults();
    void snapshots_data();
    void snapshots();
};

void TstFletesUi::cardTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("lugar");
    QTest::addColumn<QString>("chip");
    // The rate carries "OTRO NOMBRE" as its customer, but customer 7 is in the name map, and that
    // name is the one on the card.
    QTest::newRow("known customer, own name unused") << kRate12 << "TRANSALFA" << "LIMA · LIMA · ATE → JUNIN · HUANCAYO · EL TAMBO"
                                                     << "AV. NICOLAS AYLLON 1200 → MERCADO MAYORISTA" << "Tonelada";
    // Customer 12 is not in the map, so the card falls back to the id. The route keeps its arrow
    // with nothing before it, while the place line puts a dash on each missing side. " JUNIN " is
    // trimmed, and a rate without a type counts as "Viaje".
    QTest::newRow("customer not loaded, only a destination")
        << QByteArray("{\"id_flete\":2,\"id_cliente\":12,\"destino_departamento\":\" JUNIN \",\"destino_provincia\":\"HUANCAYO\"}")
        << "Cliente #12" << " → JUNIN · HUANCAYO" << "— → —" << "Viaje";
    // Without a customer id the name in the rate is ignored. With neither end known the route
    // shrinks to a single dash, without an arrow. A type the card does not know gets the label
    // "Otro".
    QTest::newRow("no customer, no places")
        << QByteArray("{\"id_flete\":3,\"tipo_tarifa\":\"flete\",\"cliente_razon_social\":\"X\"}") << "Sin cliente asignado" << "—"
        << "— → —" << "Otro";
    // origen_lugar wins over lugar_origen_detalle, so "No" does not appear. The destination has
    // just the detail field, which is used after trimming.
    QTest::newRow("service place texts first")
        << QByteArray("{\"id_flete\":4,\"origen_lugar\":\"Puerto\",\"lugar_origen_detalle\":\"No\",\"lugar_destino_detalle\":\" Almacén \","
                      "\"tipo_tarifa\":\"bolsa\"}")
        << "Sin cliente asignado" << "—" << "Puerto → Almacén" << "Bolsa";
}

void TstFletesUi::cardTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, cliente);
    QFETCH(QString, ruta);
    QFETCH(QString, lugar);
    QFETCH(QString, chip);
    // A plain computation, with no service or widgets. The map holds customer 7 alone, so the
    // other rows show what happens for an unknown or absent customer.
    const FleteCardTexts card = FleteCardTexts::of(rateOf(json), {{7, QStringLiteral("TRANSALFA")}});
    QCOMPARE(card.cliente, cliente);
    QCOMPARE(card.ruta, ruta);
    QCOMPARE(card.lugar, lugar);
    QCOMPARE(card.chip.label, chip);
    QCOMPARE(card.chip.tooltip(), QStringLiteral("Tipo de tarifa: ") + chip);
    // An icon name that the icon set lacks would not show up in the text comparisons above, so it
    // is looked up separately and printed when it fails.
    QVERIFY2(MaterialIcons::exists(card.chip.icon), qPrintable(card.chip.icon));
}

void TstFletesUi::emptyStates_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // The title and hint depend on whether a search is active: an empty register invites the user
    // to create a rate, a search without matches suggests other words.
    QTest::newRow("empty register") << "" << "No hay fletes registrados" << "Registra tu primer flete para comenzar";
    QTest::newRow("nothing matches") << "zzz" << "No se encontraron fletes" << "Prueba con otros términos de búsqueda";
}

void TstFletesUi::emptyStates()
{
    QFETCH(QString, search);
    QFETCH(QString, title);
    QFETCH(QString, body);
    Fixture f;
    // The search row gets one real rate, so its empty list is caused by "zzz" and not by an empty
    // reply.
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf(search.isEmpty() ? QList<QByteArray>{} : QList{kRate12})));
    ShownScreen<FletesScreen> screen({390, 800}, f.controller, f.clientes.controller, f.ubigeos, nullptr);
    // loading() can also be false before the first request has gone out. Asking for at least one
    // recorded request as well makes sure that the load has happened.
    QTRY_VERIFY(!f.controller.loading() && f.rateLoads() >= 1);
    screen.searchField()->setText(search);
    // The controller is given the search directly too, so the result does not depend on when the
    // field passes its text on.
    f.controller.setSearch(search);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::empty);
    QCOMPARE(screen.emptyTitle()->text(), title);
    QCOMPARE(screen.emptySearchHint()->text(), body);
    QVERIFY(screen.emptySearchHint()->isVisible());
}

void TstFletesUi::spinnerOnlyBeforeTheFirstLoad()
{
    Fixture f;
    // A held reply stays with the service until releaseHeld(), which freezes the screen in the
    // middle of a load. The same reply answers the second load below, so that one is held as well.
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({kRate12})).heldBack());
    ShownScreen<FletesScreen> screen({390, 800}, f.controller, f.clientes.controller, f.ubigeos, nullptr);
    // One held request proves that the load has reached the service, so the state checked next is
    // that of a running load.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::loading);
    f.service.releaseHeld();
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    // A reload over the loaded rates keeps them on screen.
    startDetached(f.controller.refresh(true), QStringLiteral("[test]"));
    // The reload was started detached because its reply is held: running it to the end here would
    // wait for a release that comes only further down.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(f.controller.loading());
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QCOMPARE(shownIds(screen), QList<qint64>{12});
    f.service.releaseHeld();
    // Lets the detached reload finish before the fixture is torn down, so no task is still using
    // the controller by then.
    QTRY_VERIFY(!f.controller.loading());
}

void TstFletesUi::errorStateOverOldRates()
{
    Fixture f;
    // Replies in a list are used up one per request. The second is a valid 200 whose amount "abc"
    // cannot be read, so the error comes from parsing and not from the HTTP status.
    f.service.on("GET", kFletes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf({kRate12})),
                                     FakeResponse::json(200, listOf({"{\"id_flete\":5,\"monto_base\":\"abc\"}"}))});
    ShownScreen<FletesScreen> screen({390, 800}, f.controller, f.clientes.controller, f.ubigeos, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    // The list can appear before the load is quite over. A refresh asked for while one is running
    // would share it, and the bad reply would not be fetched.
    QTRY_VERIFY(!f.controller.loading());
    runTask(f.controller.refresh(true));
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::error);
    QVERIFY(screen.errorText()->text().startsWith(QStringLiteral("Exception: ")));
    QCOMPARE(f.controller.items().size(), 1); // kept, but not shown as if it were current
}

void TstFletesUi::searchFindsCustomerTexts_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<qint64>>("expected");
    // None of these texts has to be in the rate itself: the RUC and "transalfa" are found through
    // customer 7, who belongs to rate 12.
    QTest::newRow("a customer's RUC") << "20123456789" << QList<qint64>{12};
    QTest::newRow("a commercial name the rate does not carry") << "transalfa" << QList<qint64>{12};
    // "OTRO NOMBRE" is in the JSON of rate 12, yet the search goes by the loaded customer and must
    // find nothing.
    QTest::newRow("the rate's own stale name is not the customer text") << "otro nombre" << QList<qint64>{};
    QTest::newRow("rate type") << "viaje" << QList<qint64>{13};
}

void TstFletesUi::searchFindsCustomerTexts()
{
    QFETCH(QString, search);
    QFETCH(QList<qint64>, expected);
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({kRate12, kRate13})));
    // Loads the customers before the screen exists, so names are there for the cards and the
    // search from the start.
    runTask(f.clientes.controller.refresh());
    ShownScreen<FletesScreen> screen({1280, 800}, f.controller, f.clientes.controller, f.ubigeos, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    // The row is looked up by id because the test does not rely on the order of the cards.
    // Customer 9 has no commercial name, so this also covers the fallback to the legal one.
    QCOMPARE(screen.cardAt(shownIds(screen).indexOf(13))->cliente, QStringLiteral("CARGA SUR"));
    // The expected text comes from the same formatter, which checks the amount and currency passed
    // to it but not the symbol. The next line checks for the dollar sign on its own.
    QCOMPARE(screen.cardAt(shownIds(screen).indexOf(13))->monto, formatAppCurrency(Decimal::fromString(u"1200.5").value(), "USD"));
    QVERIFY(screen.cardAt(shownIds(screen).indexOf(13))->monto.contains(QLatin1Char('$')));
    screen.searchField()->setText(search);
    f.controller.setSearch(search);
    // Compared without waiting: setSearch() must have updated the list by the time it returns.
    QCOMPARE(shownIds(screen), expected);
}

void TstFletesUi::firstLoadAsksForCustomers_data()
{
    QTest::addColumn<bool>("customersLoaded");
    QTest::newRow("none loaded") << false;
    QTest::newRow("already loaded") << true;
}

void TstFletesUi::firstLoadAsksForCustomers()
{
    QFETCH(bool, customersLoaded);
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({kRate12})));
    if (customersLoaded)
        runTask(f.clientes.controller.refresh());
    // Forgets the customer request made by the setup above, so the counts below cover only what
    // the screen asks for.
    f.service.clearRequests();
    ShownScreen<FletesScreen> screen({390, 800}, f.controller, f.clientes.controller, f.ubigeos, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    if (!customersLoaded) {
        // The customer request need not have gone out when the list first appears, so it is waited
        // for. Exactly one is allowed.
        QTRY_COMPARE(f.service.requestsTo("GET", kClientes).size(), 1);
        // The card names its customer once they are in.
        QTRY_COMPARE(screen.cardAt(0)->cliente, QStringLiteral("TRANSALFA"));
    } else {
        // A check that something did not happen means little while work is in progress, so the
        // load must be over before zero requests are counted.
        QTRY_VERIFY(!f.controller.loading());
        QCOMPARE(f.service.requestsTo("GET", kClientes).size(), 0);
    }
}

// An amount error appears at its field, while a clash between origin and destination appears in
// the form's banner. A row with an empty sentAmount expects the form to stay open and nothing to
// be posted.
void TstFletesUi::newRateChecks_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<QString>("placeFrom");
    QTest::addColumn<QString>("placeTo");
    QTest::addColumn<qint64>("toId");
    QTest::addColumn<QString>("montoMessage");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QByteArray>("sentAmount"); // empty: nothing sent
    QTest::newRow("empty amount") << "" << "A" << "B" << qint64(1502) << "El monto es obligatorio" << "" << QByteArray();
    // "1e3" is a number to many parsers but is refused here like plain text, so exponents are not
    // accepted as amounts.
    for (const char *bad : {"0", "-5", "abc", "1e3"})
        QTest::addRow("amount %s", bad) << bad << "A" << "B" << qint64(1502) << "Ingrese un monto válido mayor a cero" << ""
                                        << QByteArray();
    // A comma followed by two digits is a decimal mark: "12,50" is sent as 12.5, without the
    // trailing zero.
    QTest::newRow("decimal comma") << "12,50" << "A" << "B" << qint64(1502) << "" << "" << QByteArray("12.5");
    // A comma followed by three digits groups thousands, so "1,250" becomes 1250 and not 1.25.
    QTest::newRow("grouped thousands") << "1,250" << "A" << "B" << qint64(1502) << "" << "" << QByteArray("1250");
    QTest::newRow("blanks around") << " 350.5 " << "A" << "B" << qint64(1502) << "" << "" << QByteArray("350.5");
    // Both ends have id 1501, and the two place texts differ only in case and blanks, so they
    // count as the same place.
    QTest::newRow("same district and place") << "350" << "Av. Lima 1" << "  av.  LIMA 1 " << qint64(1501) << ""
                                             << "El origen y destino no pueden ser iguales" << QByteArray();
    // The same district at both ends is allowed as long as the places differ, here by their last
    // digit.
    QTest::newRow("same district, other place") << "350" << "Av. Lima 1" << "Av. Lima 2" << qint64(1501) << "" << ""
                                                << QByteArray("350");
}

void TstFletesUi::newRateChecks()
{
    QFETCH(QString, monto);
    QFETCH(QString, placeFrom);
    QFETCH(QString, placeTo);
    QFETCH(qint64, toId);
    QFETCH(QString, montoMessage);
    QFETCH(QString, banner);
    QFETCH(QByteArray, sentAmount);
    Fixture f;
    runTask(f.clientes.controller.refresh());
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kFletes, FakeResponse::json(201, "{\"ok\":true,\"id_flete\":31}"));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    s.fillNew(placeFrom, placeTo, toId);
    // Must come after fillNew(), which writes 350 into the same field.
    s.form->montoField()->setText(monto);
    runTask(s.form->save());
    // A successful save closes the sheet and may take the form with it. A form that is gone counts
    // as having no message.
    QCOMPARE(s.form ? s.form->montoMessage() : QString(), montoMessage);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFletes);
    // Rejected rows end here: the form is still open, so it can be read without the null check
    // used above.
    if (sentAmount.isEmpty()) {
        QCOMPARE(s.form->errorText().value_or(QString()), banner);
        QVERIFY(posts.isEmpty());
        QVERIFY(!s.closed);
        return;
    }
    QTRY_VERIFY(s.closed);
    QCOMPARE(posts.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posts.at(0).body).object();
    // Looks at the raw bytes because a parsed number would hide how it was written. The comma
    // after it makes the match cover the whole number: 1250 does not match a body with 12500.
    QVERIFY2(posts.at(0).body.contains("\"monto_base\":" + sentAmount + ","), posts.at(0).body.constData());
    QCOMPARE(body.value("id_cliente").toInteger(), 7);
    QCOMPARE(body.value("id_ubigeo_origen").toInteger(), 1501);
    // Places are sent normalised, so "Av. Lima 1" goes out as "AV. LIMA 1".
    QCOMPARE(body.value("lugar_origen_detalle").toString(), TextNormalizers::normTextUpper(placeFrom).value());
    QCOMPARE(body.value("moneda").toString(), QStringLiteral("PEN"));
    QVERIFY(s.result && s.result->action == FleteSheetAction::created);
}

void TstFletesUi::newRateThroughThePicker()
{
    Fixture f;
    runTask(f.clientes.controller.refresh());
    // The customers screen's search does not narrow the sheet's drop-down.
    f.clientes.controller.setSearch(QStringLiteral("zzz"));
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kFletes, FakeResponse::json(201, "{\"ok\":true,\"id_flete\":31}"));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // Both customers are offered, although the search "zzz" set above matches neither of them.
    QTRY_COMPARE(s.form->clienteBox()->count(), 2);
    QCOMPARE(s.form->clienteBox()->itemText(0), QStringLiteral("20123456789 - TRANSALFA"));
    // Nothing is preselected, so saving without a choice can be told apart from choosing the first
    // customer.
    QCOMPARE(s.form->clienteBox()->currentIndex(), -1);

    // Saving empty: each field says what is missing.
    runTask(s.form->save());
    QCOMPARE(s.form->clienteMessage(), QStringLiteral("Debe seleccionar un cliente"));
    QCOMPARE(s.form->origenSelector()->errorText(), QStringLiteral("Selecciona Origen"));
    QCOMPARE(s.form->destinoSelector()->errorText(), QStringLiteral("Selecciona Destino"));

    // The origin through its picker.
    s.form->origenSelector()->openPicker();
    // The picker is a sheet of its own on top of the form. The selector stops returning it once it
    // has closed, which is how the end of its save is noticed below.
    ModuleSheetDialog *picker = s.form->origenSelector()->pickerSheet();
    QVERIFY(picker);
    auto *dpto = picker->findChild<QComboBox *>("ubigeoDepartamento");
    // Each drop-down becomes usable when its list has arrived, and the province and district lists
    // are asked for by the choice made one level up. The steps must therefore follow this order,
    // with a wait before each one.
    QTRY_VERIFY(dpto->isEnabled());
    // Selects by text and signals it as a user's choice. The QVERIFY2 returns from this lambda
    // only; it marks the test as failed but does not stop it.
    const auto choose = [](QComboBox *box, const QString &text) {
        const int i = box->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        box->setCurrentIndex(i);
        emit box->activated(i);
    };
    choose(dpto, "LIMA");
    auto *prov = picker->findChild<QComboBox *>("ubigeoProvincia");
    // There is a single province, but the test still chooses it explicitly before going on to the
    // districts.
    QTRY_VERIFY(prov->isEnabled() && prov->count() == 1);
    choose(prov, "LIMA");
    auto *dist = picker->findChild<QComboBox *>("ubigeoDistrito");
    QTRY_VERIFY(dist->isEnabled() && dist->count() == 2);
    choose(dist, "ATE");
    picker->findChild<QLineEdit *>("ubigeoLugar")->setText(" Av. Lima 1 ");
    QTest::mouseClick(picker->findChild<QPushButton *>("ubigeoGuardar"), Qt::LeftButton);
    // Saving the pick needs the district's id from the service, so the picker closes a little
    // later. The reply for ATE is what gives the 1501 checked next.
    QTRY_VERIFY(!s.form->origenSelector()->pickerSheet());
    QCOMPARE(s.form->origenSelector()->value()->idUbigeo(), qint64(1501));
    const int index = s.form->clienteBox()->findData(qint64(9));
    s.form->clienteBox()->setCurrentIndex(index);
    emit s.form->clienteBox()->activated(index);
    // Set directly, because the scripted catalogue has no provinces below JUNIN.
    s.form->destinoSelector()->setValue(UbigeoPick("JUNIN", "HUANCAYO", "EL TAMBO", "Mercado", 1201));
    s.form->montoField()->setText("420");
    // The place text emptied afterwards.
    s.form->origenPlace()->setText("   ");
    // A place made of blanks counts as missing. The message names the place and not the whole
    // origin, since the district is still chosen.
    runTask(s.form->save());
    QCOMPARE(s.form->origenSelector()->errorText(), QStringLiteral("Completa Lugar de partida"));
    QVERIFY(f.service.requestsTo("POST", kFletes).isEmpty());

    // Typing the place again is enough to save; the district and its id were kept through the
    // failed attempt.
    s.form->origenPlace()->setText("Av. Lima 1");
    runTask(s.form->save());
    QTRY_VERIFY(s.closed);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFletes);
    QCOMPARE(posts.size(), 1);
    // Compares the whole body byte by byte, which fixes the field order, the unquoted amount and
    // the absence of extra fields. The type "viaje" and the currency PEN were not touched in the
    // form, so they are its defaults.
    QCOMPARE(posts.at(0).body, QByteArray("{\"id_cliente\":9,\"id_ubigeo_origen\":1501,\"id_ubigeo_destino\":1201,"
                                          "\"lugar_origen_detalle\":\"AV. LIMA 1\",\"lugar_destino_detalle\":\"MERCADO\","
                                          "\"tipo_tarifa\":\"viaje\",\"monto_base\":420,\"moneda\":\"PEN\"}"));
}

void TstFletesUi::rateTypeAndCurrency_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("banner"); // empty: saved
    // An empty currency means that apply() is not called, and the form must then fall back to PEN.
    // The lower-case "usd" checks that the code is turned into upper case, and EUR is taken over
    // by the form but refused when saving.
    QTest::newRow("settings not loaded: soles") << "" << "";
    QTest::newRow("dollars") << "usd" << "";
    QTest::newRow("another currency") << "EUR" << "Exception: Moneda inválida.";
}

void TstFletesUi::rateTypeAndCurrency()
{
    QFETCH(QString, currency);
    QFETCH(QString, banner);
    TempPreferences preferences;
    AjustesLocalizacionNotifier settings;
    if (!currency.isEmpty())
        runTask(settings.apply(AjustesLocalizacion(QStringLiteral("PE"), QStringLiteral("es-PE"), QStringLiteral("America/Lima"),
                                                   currency, CurrencyDisplayMode::symbol)));
    // The form reads the settings through this global instance, so it has to be in place before
    // the sheet is opened.
    AjustesLocalizacionNotifier::setInstance(&settings);
    Fixture f;
    runTask(f.clientes.controller.refresh());
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kFletes, FakeResponse::json(201, "{\"ok\":true,\"id_flete\":31}"));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    const QString expected = currency.isEmpty() ? QStringLiteral("PEN") : currency.toUpper();
    QTRY_COMPARE(s.form->moneda(), expected);
    QCOMPARE(s.form->montoField()->findChild<QLabel *>("fieldPrefix")->text(), formatCurrencyPrefix(expected));
    // The prefix was compared with the output of the formatter that also made it. A fixed "$" for
    // dollars keeps that check from being circular.
    if (expected == QLatin1String("USD"))
        QCOMPARE(formatCurrencyPrefix(expected).trimmed(), QStringLiteral("$"));

    s.fillNew();
    // Choosing a type also changes the label of the amount field, because the price is now per
    // tonne and not per trip.
    QTest::mouseClick(s.form->findChild<ModuleMasterChoiceChip *>("fleteTarifa_tonelada"), Qt::LeftButton);
    QCOMPARE(s.form->tipoTarifa(), QStringLiteral("tonelada"));
    QCOMPARE(s.form->montoDecoration()->labelView()->text(), QStringLiteral("Precio por tonelada (con IGV) *"));
    runTask(s.form->save());
    if (!banner.isEmpty()) {
        // The currency is refused before any request is made. The form must also leave its saving
        // state, so that the user can go on.
        QCOMPARE(s.form->errorText(), std::optional<QString>(banner));
        QVERIFY(f.service.requestsTo("POST", kFletes).isEmpty());
        QVERIFY(!s.form->saving());
    } else {
        QTRY_VERIFY(s.closed);
        const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", kFletes).at(0).body).object();
        QCOMPARE(body.value("tipo_tarifa").toString(), QStringLiteral("tonelada"));
        QCOMPARE(body.value("moneda").toString(), expected);
    }
    // settings is a local object, so the global instance is cleared before it goes out of scope.
    AjustesLocalizacionNotifier::clearInstance(&settings);
}

void TstFletesUi::duplicateDialog_data()
{
    QTest::addColumn<QString>("answer"); // the button's name, or empty to dismiss
    QTest::addColumn<bool>("closes");
    QTest::newRow("Abrir flete") << "fleteDuplicadoOpen" << true;
    QTest::newRow("Cancelar") << "fleteDuplicadoCancel" << false;
    QTest::newRow("dismissed") << "" << false;
}

void TstFletesUi::duplicateDialog()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    Fixture f;
    runTask(f.clientes.controller.refresh());
    // Here the duplicate is reported inside "detail", while screenResults() sends the same fields
    // at the top level. Between them the two tests cover both shapes.
    f.service.on("POST", kFletes,
                 FakeResponse::json(422, "{\"detail\":{\"codigo\":\"FLETE_DUPLICADO\",\"id_flete_existente\":15,"
                                         "\"message\":\"Ya existe\"}}"));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    s.fillNew();
    // save() does not finish until the dialog has been answered, so it runs detached while the
    // test looks for the dialog.
    startDetached(s.form->save(), QStringLiteral("[test]"));
    QLabel *text = nullptr;
    // The dialog may or may not be a child of the sheet's window, so the window is searched first
    // and then all widgets. QTRY evaluates this again until a label is found, and the assignment
    // leaves it in text.
    QTRY_VERIFY((text = s.window.window()->findChild<QLabel *>("fleteDuplicadoText")) || [&] {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String("fleteDuplicadoText"))
                text = qobject_cast<QLabel *>(w);
        return text != nullptr;
    }());
    QCOMPARE(text->text(), QStringLiteral("Ya existe una tarifa activa para esta ruta y tipo. Abre el flete #15 para editar el precio."));
    // The form stays busy while the question is open.
    QVERIFY(s.form->saving());
    if (answer.isEmpty()) {
        // Closes the dialog without pressing a button, which must have the same effect as
        // "Cancelar".
        auto *route = qobject_cast<QDialog *>(text->window());
        QVERIFY(route);
        route->reject();
    } else {
        QPushButton *button = visibleButton(answer);
        QVERIFY(button);
        button->click();
    }
    if (closes) {
        QTRY_VERIFY(s.closed);
        QVERIFY(s.result && s.result->action == FleteSheetAction::duplicateAbrirEdicion);
        // The sheet does not open the other rate itself. It closes and hands over id 15, leaving
        // the next step to its caller.
        QCOMPARE(s.result->idFleteExistente, std::optional<qint64>(15));
        return;
    }
    // After a refusal the form is usable again: no banner, and the amount and places are as the
    // user left them.
    QTRY_VERIFY(!s.form->saving());
    QVERIFY(!s.closed);
    QVERIFY(!s.form->errorText());
    QCOMPARE(s.form->montoField()->text(), QStringLiteral("350"));
    QCOMPARE(s.form->origenSelector()->value()->idUbigeo(), qint64(1501));
}

void TstFletesUi::editing_data()
{
    QTest::addColumn<QString>("monto");
    QTest::addColumn<bool>("reprices");
    QTest::addColumn<QByteArray>("putBody"); // empty: no PUT
    // Saving without a change still sends a PUT with the amount and currency.
    QTest::newRow("unchanged") << "350.0" << false << QByteArray("{\"moneda\":\"PEN\",\"monto_base\":350}");
    // The difference of 0.00005 is too small to count as a new price, so it goes out with the
    // normal PUT. The amount is sent with four decimals: 350.00005 becomes 350.0001.
    QTest::newRow("below the tolerance") << "350.00005" << false << QByteArray("{\"moneda\":\"PEN\",\"monto_base\":350.0001}");
    // A real price change goes to the price route with a PATCH, and no PUT may follow it.
    QTest::newRow("new price: a new version, nothing resent") << "380" << true << QByteArray();
}

void TstFletesUi::editing()
{
    QFETCH(QString, monto);
    QFETCH(bool, reprices);
    QFETCH(QByteArray, putBody);
    Fixture f;
    runTask(f.clientes.controller.refresh());
    // Repricing gives the rate a new id: the copy is rate 40 at 380 in place of rate 12 at 350. It
    // stands for what the list contains after the write.
    QByteArray version = kRate12;
    version.replace("\"id_flete\":12", "\"id_flete\":40").replace("\"monto_base\":350", "\"monto_base\":380");
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({reprices ? version : kRate12})));
    f.service.on("PUT", fletePath(12), FakeResponse::json(200, "{\"ok\":true,\"id_flete\":12}"));
    f.service.on("PATCH", fletePrecioPath(12),
                 FakeResponse::json(200, "{\"id_flete_versionado\":40,\"precio_anterior\":350,\"precio_nuevo\":380,"
                                         "\"version_actual\":2}"));
    SheetFixture s(f, rateOf(kRate12));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // The stored 350 is shown with a decimal, as "350.0". The "unchanged" row types this same text
    // back.
    QCOMPARE(s.form->montoField()->text(), QStringLiteral("350.0"));
    // The places are looked up by id after the sheet has opened, so both must be in before they
    // are compared or the form is saved.
    QTRY_VERIFY(s.form->origenSelector()->value() && s.form->destinoSelector()->value());
    QCOMPARE(s.form->origenSelector()->lineText(), QStringLiteral("LIMA · LIMA · ATE · AV. NICOLAS AYLLON 1200"));
    QCOMPARE(s.form->destinoSelector()->value()->lugar(), QStringLiteral("MERCADO MAYORISTA"));
    QCOMPARE(s.form->clienteBox()->currentText(), QStringLiteral("20123456789 - TRANSALFA"));

    s.form->montoField()->setText(monto);
    runTask(s.form->save());
    QTRY_VERIFY(s.closed);
    QCOMPARE(f.service.requestsTo("PATCH", fletePrecioPath(12)).size(), reprices ? 1 : 0);
    const QList<FakeRequest> puts = f.service.requestsTo("PUT", fletePath(12));
    QCOMPARE(puts.size(), putBody.isEmpty() ? 0 : 1);
    if (!putBody.isEmpty())
        QCOMPARE(puts.at(0).body, putBody);
    // The new version must not get an update of its own either, as the price change has already
    // written everything.
    QVERIFY(f.service.requestsTo("PUT", fletePath(40)).isEmpty());
    QVERIFY(s.result);
    QCOMPARE(s.result->action, reprices ? FleteSheetAction::precioUpdated : FleteSheetAction::updated);
    // The caller gets the rate as it now exists: id 40 after a new price, id 12 after a plain
    // update.
    QCOMPARE(s.result->flete->idFlete, reprices ? qint64(40) : qint64(12));
    if (reprices) {
        QCOMPARE(s.result->montoAnterior, std::optional<Decimal>(Decimal::fromInteger(350)));
        QCOMPARE(s.result->montoNuevo, std::optional<Decimal>(Decimal::fromInteger(380)));
    }
}

void TstFletesUi::editingCannotChangeTheRate()
{
    Fixture f;
    // The rate's customer is not among the active ones: no selection, and a price still saves.
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf({kSur})));
    runTask(f.clientes.controller.refresh());
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({kRate12})));
    f.service.on("PUT", fletePath(12), FakeResponse::json(200, "{\"ok\":true,\"id_flete\":12}"));
    SheetFixture s(f, rateOf(kRate12));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    QVERIFY(!s.form->clienteBox()->isEnabled());
    QCOMPARE(s.form->clienteBox()->currentIndex(), -1);
    // The click on another type must have no effect: "tonelada" is what the rate was stored with.
    QTest::mouseClick(s.form->findChild<ModuleMasterChoiceChip *>("fleteTarifa_hora"), Qt::LeftButton);
    QCOMPARE(s.form->tipoTarifa(), QStringLiteral("tonelada"));
    QTRY_VERIFY(s.form->origenSelector()->value() && s.form->destinoSelector()->value());
    s.form->origenSelector()->openPicker();
    QVERIFY(!s.form->origenSelector()->pickerSheet()); // read-only
    // With no customer selected a new rate would be refused, but an existing one saves, since its
    // customer cannot be changed here.
    runTask(s.form->save());
    QTRY_VERIFY(s.closed);
    QCOMPARE(s.result->action, FleteSheetAction::updated);
}

void TstFletesUi::sendToTrash_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed and binned") << 200 << true;
    QTest::newRow("not confirmed") << 200 << false;
    QTest::newRow("refused by the service") << 500 << true;
}

void TstFletesUi::sendToTrash()
{
    QFETCH(int, status);
    QFETCH(bool, confirm);
    Fixture f;
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({})));
    // The body is plain text and not JSON. On the 500 row it has to turn up unchanged at the end
    // of the banner message.
    f.service.on("PATCH", fleteStatusPath(12), FakeResponse::text(status, "en uso"));
    SheetFixture s(f, rateOf(kRate12));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    QPushButton *answer = nullptr;
    // The form asks before sending anything, so the request count at the end is zero when the
    // answer is no.
    QTRY_VERIFY((answer = visibleButton(confirm ? "terceroTrashConfirm" : "terceroTrashCancel")) != nullptr);
    QLabel *question = nullptr;
    // The question is found by how it starts, and its full text is compared afterwards.
    for (QLabel *label : answer->window()->findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("¿Enviar")))
            question = label;
    QVERIFY(question);
    QCOMPARE(question->text(),
             QStringLiteral("¿Enviar a la papelera? El flete se ocultará de la lista. Podrás reactivarlo cuando quieras."));
    answer->click();
    if (status == 200 && confirm) {
        QTRY_VERIFY(s.closed);
        QCOMPARE(s.result->action, FleteSheetAction::deleted);
        return;
    }
    // A refusal keeps the sheet open with the status and the service's text in the banner. After a
    // cancel there is no message to wait for.
    if (confirm)
        QTRY_COMPARE(s.form->errorText(), std::optional<QString>("Exception: Error desactivando flete (500): en uso"));
    QVERIFY(!s.closed);
    QTRY_VERIFY(!s.form->saving());
    QCOMPARE(f.service.requestsTo("PATCH", fleteStatusPath(12)).size(), confirm ? 1 : 0);
}

void TstFletesUi::screenResults()
{
    Fixture f;
    runTask(f.clientes.controller.refresh());
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({kRate12})));
    // Used in order: the first duplicate points to rate 12, which is in the list, and the second
    // to rate 99, which is not.
    f.service.on("POST", kFletes,
                 QList<FakeResponse>{FakeResponse::json(422, "{\"codigo\":\"FLETE_DUPLICADO\",\"id_flete_existente\":12}"),
                                     FakeResponse::json(422, "{\"codigo\":\"FLETE_DUPLICADO\",\"id_flete_existente\":99}")});
    // This reply has just the version id, without the old and new prices, and the success toast
    // must appear all the same.
    f.service.on("PATCH", fletePrecioPath(12), FakeResponse::json(200, "{\"id_flete_versionado\":12}"));
    PageHostWindow shown;
    FletesScreen &screen = shown.show(new FletesScreen(f.controller, f.clientes.controller, f.ubigeos, nullptr));
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QTRY_VERIFY(!f.controller.loading());

    // A duplicate, "Abrir flete": the existing rate opens once the list is reloaded.
    QTest::mouseClick(screen.createButton(), Qt::LeftButton);
    QTRY_VERIFY(screen.currentSheet());
    // Each sheet has its own form, so form must be fetched again whenever another sheet opens.
    FleteSheet *form = screen.currentSheet()->findChild<FleteSheet *>();
    QTRY_COMPARE(form->clienteBox()->count(), 2);
    form->clienteBox()->setCurrentIndex(0);
    emit form->clienteBox()->activated(0);
    form->origenSelector()->setValue(UbigeoPick("LIMA", "LIMA", "ATE", "A", 1501));
    form->destinoSelector()->setValue(UbigeoPick("JUNIN", "HUANCAYO", "EL TAMBO", "B", 1201));
    form->montoField()->setText("350");
    // Taken just before saving, so that the later comparison shows a reload between the duplicate
    // answer and the opening of the existing rate.
    const int loadsBefore = f.rateLoads();
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QPushButton *open = nullptr;
    QTRY_VERIFY((open = visibleButton("fleteDuplicadoOpen")) != nullptr);
    open->click();
    // The sheet for the existing rate is an edit (it has the bin action).
    QTRY_VERIFY(screen.currentSheet() && (form = screen.currentSheet()->findChild<FleteSheet *>()) && form->trashButton());
    QVERIFY(f.rateLoads() > loadsBefore);
    QCOMPARE(form->montoField()->text(), QStringLiteral("350.0")); // the existing rate, for editing

    // Its new price: the sheet closes on the reload after the write, then a
    // toast and one more reload. That one is held so it is seen running, and it
    // ends before the next rate is tried: a reload asked while it runs would
    // share it and send nothing of its own.
    f.service.on("GET", kFletes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf({kRate12})),
                                     FakeResponse::json(200, listOf({kRate12})).heldBack(),
                                     FakeResponse::json(200, listOf({kRate12}))});
    form->montoField()->setText("360");
    QTRY_VERIFY(form->origenSelector()->value() && form->destinoSelector()->value());
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Precio actualizado exitosamente"), 10000);
    QVERIFY(!screen.currentSheet());
    // The reload that follows the toast has reached the service and is waiting there, which makes
    // the loading state certain for the next check.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(f.controller.loading());
    f.service.releaseHeld();
    QTRY_VERIFY(!f.controller.loading());

    // A duplicate of a rate that is not loaded: nothing opens.
    QTest::mouseClick(screen.createButton(), Qt::LeftButton);
    QTRY_VERIFY(screen.currentSheet());
    form = screen.currentSheet()->findChild<FleteSheet *>();
    QTRY_COMPARE(form->clienteBox()->count(), 2);
    form->clienteBox()->setCurrentIndex(0);
    emit form->clienteBox()->activated(0);
    form->origenSelector()->setValue(UbigeoPick("LIMA", "LIMA", "ATE", "A", 1501));
    form->destinoSelector()->setValue(UbigeoPick("JUNIN", "HUANCAYO", "EL TAMBO", "B", 1201));
    form->montoField()->setText("350");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QTRY_VERIFY((open = visibleButton("fleteDuplicadoOpen")) != nullptr);
    // No load may be running at this point. Otherwise the reload after the answer could join it,
    // and the request count below would not rise.
    QVERIFY(!f.controller.loading());
    const int loadsAtAnswer = f.rateLoads();
    open->click();
    // Rate 99 is searched for in the reloaded list, so that reload has to be finished before the
    // absence of a sheet proves anything.
    QTRY_VERIFY(f.rateLoads() > loadsAtAnswer && !f.controller.loading());
    QVERIFY(!screen.currentSheet());
}

void TstFletesUi::snapshots_data()
{
    addSnapshotRows();
}

void TstFletesUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Everything below runs only when pictures are being taken.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(dark);
    Fixture f;
    runTask(f.clientes.controller.refresh());
    const QByteArray hora = "{\"id_flete\":14,\"id_cliente\":9,\"tipo_tarifa\":\"hora\",\"monto_base\":85,"
                            "\"origen_departamento\":\"AREQUIPA\",\"origen_provincia\":\"AREQUIPA\",\"origen_distrito\":\"CERRO COLORADO\","
                            "\"destino_departamento\":\"MOQUEGUA\",\"destino_provincia\":\"MARISCAL NIETO\",\"destino_distrito\":\"MOQUEGUA\","
                            "\"lugar_origen_detalle\":\"PARQUE INDUSTRIAL\",\"es_activo\":true}";
    // Together the five rates cover each type label the cards have in these tests. This one
    // belongs to customer 21, who is not loaded, and the next has no customer at all, so the
    // fallback names are in the picture too.
    const QByteArray bolsa = "{\"id_flete\":15,\"id_cliente\":21,\"tipo_tarifa\":\"bolsa\",\"monto_base\":2.5,\"es_activo\":true}";
    const QByteArray otro = "{\"id_flete\":16,\"tipo_tarifa\":\"flete\",\"monto_base\":99.9,\"destino_departamento\":\"TACNA\","
                            "\"es_activo\":true}";
    f.service.on("GET", kFletes, FakeResponse::json(200, listOf({kRate12, kRate13, hora, bolsa, otro})));
    ShownScreen<FletesScreen> screen({width, 800}, f.controller, f.clientes.controller, f.ubigeos, nullptr);
    screen.setAutoFillBackground(true);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    // The list can show before the load has ended, and a picture taken then could catch the screen
    // while it is still loading.
    QTRY_VERIFY(!f.controller.loading());
    const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    saveSnapshot(&screen, QStringLiteral("fletes_screen_") + suffix);

    const auto shoot = [&screen](QWidget *over, const QString &name) {
        // The sheet's body has taken the height its content asks for.
        QWidget *inset = over->findChild<QWidget *>("moduleSheetBody");
        // Text that wraps needs a height that depends on its width, and the layout reaches it a
        // little after the sheet opens. After two seconds the picture is taken anyway, whatever
        // the height.
        if (inset)
            (void)QTest::qWaitFor([inset] { return inset->height() >= inset->heightForWidth(inset->width()); }, 2000);
        saveSnapshotOver(screen, {over}, name);
    };
    // Editing, with a failure in the banner.
    f.service.on("PATCH", fletePrecioPath(12), FakeResponse::text(500, "{\"detail\":\"sin conexión\"}"));
    auto *sheet = openFleteSheet(&screen, f.controller, f.clientes.controller, f.ubigeos, rateOf(kRate12), {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto *form = sheet->findChild<FleteSheet *>();
    QTRY_VERIFY(form->origenSelector()->value() && form->destinoSelector()->value());
    // The new price sends the save to the price route, where the 500 reply puts its text in the
    // banner that the picture should show.
    form->montoField()->setText("380");
    runTask(form->save());
    QVERIFY(form->errorText());
    shoot(sheet, QStringLiteral("flete_sheet_edit_") + suffix);
    // The failed save left the sheet open, so it is closed before the next one is opened over the
    // same screen.
    sheet->reject();

    // A new rate refused as a duplicate.
    f.service.on("POST", kFletes, FakeResponse::json(422, "{\"codigo\":\"FLETE_DUPLICADO\",\"id_flete_existente\":12}"));
    sheet = openFleteSheet(&screen, f.controller, f.clientes.controller, f.ubigeos, std::nullopt, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    form = sheet->findChild<FleteSheet *>();
    QTRY_COMPARE(form->clienteBox()->count(), 2);
    // Taken before anything is filled in, so the picture shows the empty form with its customers
    // loaded.
    shoot(sheet, QStringLiteral("flete_sheet_new_") + suffix);
    form->clienteBox()->setCurrentIndex(0);
    emit form->clienteBox()->activated(0);
    form->origenSelector()->setValue(UbigeoPick("LIMA", "LIMA", "ATE", "A", 1501));
    form->destinoSelector()->setValue(UbigeoPick("JUNIN", "HUANCAYO", "EL TAMBO", "B", 1201));
    form->montoField()->setText("350");
    startDetached(form->save(), QStringLiteral("[test]"));
    QPushButton *open = nullptr;
    QTRY_VERIFY((open = visibleButton("fleteDuplicadoOpen")) != nullptr);
    // Both layers are passed, so that the question is drawn over the sheet it belongs to.
    saveSnapshotOver(screen, {sheet, open->window()}, QStringLiteral("flete_duplicado_") + suffix);
    visibleButton("fleteDuplicadoCancel")->click();
    // Cancelling lets the detached save() run to its end. The sheet is closed only after that, so
    // the save does not lose its form halfway.
    QTRY_VERIFY(!form->saving());
    sheet->reject();
    // The theme outlives this test, so the light one is put back for whatever runs next.
    useTheme(false);
}

// Supplies the entry point for the test class. Since that class is declared in a .cpp file with
// Q_OBJECT, its generated moc code is included at the very end, after the declaration it needs.
KORVAN_UI_TEST_MAIN(TstFletesUi)

} // namespace tst_fletes_ui

#include "tst_fletes_ui.moc"
