/*
 * Drives the customer list screen and the customer sheet through their real controller and
 * repository, with scripted HTTP answers and a clock that tests move by hand. A test builds its
 * fixture, registers the answers it needs, and only then opens a screen or sheet, because opening
 * one already sends requests. Held answers freeze a request half-way so that loading and saving
 * states can be inspected, and request counts show what was or was not sent. Waiting checks run
 * the event loop; plain checks right after a call state that something already holds without it.
 */
#include "core/api/http.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/clientes/ui/cliente_sheet.h"
#include "features/modules/clientes/ui/clientes_screen.h"
#include "features/registers/ui/register_commercial_fields.h"
#include "features/registers/ui/register_ubigeo_fields.h"
#include "features/lookups/ubigeos_api.h"
#include "features/general/ui/module_data_list_search_bar.h"
#include "register_ui_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/lookups_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QJsonDocument>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace tst_clientes_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The three records differ in their e-mail: an address here, two blanks in the second, no key at
// all in the third. Their ids run 1, 2, 3 while their names sort as 1, 3, 2, so a list in name
// order can be told from one in the order received.
const QByteArray kAlfa = "{\"id_cliente\":1,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA BETA\",\"es_activo\":true,"
                         "\"email\":\"ventas@alfa.pe\"}";
const QByteArray kBlankMail = "{\"id_cliente\":2,\"ruc_cliente\":\"10456789012\",\"razon_social\":\"JOSÉ PÉREZ\","
                              "\"es_activo\":true,\"email\":\"  \"}";
const QByteArray kNoMail = "{\"id_cliente\":3,\"ruc_cliente\":\"20555555555\",\"razon_social\":\"CARGA SUR\",\"es_activo\":true}";

// The register over the fake service, with the ubigeo catalogue beside it.
struct Fixture : RegisterFixture<ClientesApi, ClientesRepository, ClientesController>
{
    // The base is built first, so the fake service already has its address when the ubigeo client
    // asks for it.
    explicit Fixture(const RegisterSetup &setup = {})
        : RegisterFixture(setup)
        , ubigeos(service.baseUrl(), registerTestToken(), registerTestOrgId())
    {
        // Two entries at each level: tests wait for a box to count 2 as the sign that its level
        // has arrived.
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"AREQUIPA\",\"LIMA\"]}"));
        // Provinces are scripted for LIMA alone, and districts for LIMA/LIMA alone, so the tests
        // that go down the levels choose that path.
        service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\",\"HUAURA\"]}"));
        service.on("GET", ubigeosDistritos("LIMA", "LIMA"),
                   FakeResponse::json(200, "{\"items\":[\"MIRAFLORES\",\"SAN ISIDRO\"]}"));
    }

    // Counts from the start of the fixture, so the first load of a screen is request 1 and a
    // reload makes it 2.
    int listRequests() const { return requestsTo("GET", kClientes); }

    // Sheets and screens are handed this object and the controller, so the fixture is declared
    // before them in each test and outlives them.
    UbigeosApi ubigeos;
};

// A sheet with its form, opened over a window.
struct SheetFixture : RegisterSheetFixture<ClienteSheetOutcome, ClienteSheetForm>
{
    // Without a customer the sheet creates one; with a customer it edits that one. The customer is
    // moved into the sheet, so the callback is good for one opening.
    explicit SheetFixture(Fixture &f, std::optional<Cliente> cliente = std::nullopt)
        : RegisterSheetFixture([&](QWidget *window, auto done) {
            return openClienteSheet(window, f.controller, f.ubigeos, std::move(cliente), done);
        })
    {
        // Shortens the pause between typing and the automatic lookup, so a wait of 80 ms is enough
        // to show that no lookup started.
        form->setLookupDebounceMs(20);
    }
};

// Notes whether `widget` was switched off while `condition` held.
struct EnabledWatch : QObject
{
    // Qt drops the filter by itself when this object is destroyed, so the watch may be a local
    // that goes before the widget.
    EnabledWatch(QWidget *widget, std::function<bool()> condition) : m_widget(widget), m_condition(std::move(condition))
    {
        widget->installEventFilter(this);
    }
    // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
    // value here, and the condition is asked at that very moment. Returning false lets the widget
    // handle the event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::EnabledChange && !m_widget->isEnabled() && m_condition())
            sawDisabledWhile = true;
        return false;
    }
    // Stays true once set, so a test can look at it long after the widget was switched on again.
    bool sawDisabledWhile = false;

private:
    // Turns null if the widget is destroyed first, so no dangling pointer is compared.
    QPointer<QWidget> m_widget;
    std::function<bool()> m_condition;
};

} // namespace

// Qt Test calls each private slot as a test, and a slot with the suffix _data supplies the rows
// for the one it is named after. The class has no fields: every test makes its own fixture, so
// tests do not depend on their order. As the class is defined in a .cpp file, its moc output has
// to be included at the end.
class TstClientesUi : public QObject
{
    Q_OBJECT
private slots:
    void listStates();
    void emptyStates_data();
    void emptyStates();
    void autoRefreshCountsFromLoadEnd();
    void noSelfRefreshUnderASheet();
    void currentRowSurvives();
    void columnWidth_data();
    void columnWidth();
    void createFromTheScreen();
    void rucLookupFillsTheForm();
    void manualLookupRules();
    void saveChecks_data();
    void saveChecks();
    void saveErrorsKeepInput_data();
    void saveErrorsKeepInput();
    void saveHoldsTheSheetFromItsFirstAwait_data();
    void saveHoldsTheSheetFromItsFirstAwait();
    void editHydratesLocation();
    void sendToTrash_data();
    void sendToTrash();
    void snapshots_data();
    void snapshots();
};

// Takes one screen through loading, list, error and back to the list by means of the retry button.
void TstClientesUi::listStates()
{
    Fixture f;
    // The answers are used in turn: the first load gets the held list, the forced refresh gets the
    // 500.
    f.service.on("GET", kClientes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kAlfa + "," + kBlankMail + "," + kNoMail)).heldBack(),
                                     FakeResponse::text(500, "caído")});
    ShownScreen<ClientesScreen> screen({390, 700}, f.controller, f.ubigeos, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The first frame starts a load; while it runs only the spinner shows.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::loading);
    f.service.releaseHeld();
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QCOMPARE(f.listRequests(), 1);
    const QAbstractItemModel *model = screen.listView()->model();
    // Name order, not the order of the answer: CARGA SUR came last and stands second.
    QCOMPARE(displayNames(model), QStringList({"ALFA BETA", "CARGA SUR", "JOSÉ PÉREZ"}));
    QCOMPARE(model->index(0, 0).data(Qt::UserRole + 2).toStringList(),
             QStringList({"RUC: 20123456789", "Email: ventas@alfa.pe"}));
    // With no e-mail key the row has no e-mail line at all.
    QCOMPARE(model->index(1, 0).data(Qt::UserRole + 2).toStringList(), QStringList{"RUC: 20555555555"});
    // An e-mail of blanks is not empty.
    QCOMPARE(model->index(2, 0).data(Qt::UserRole + 2).toStringList(), QStringList({"RUC: 10456789012", "Email:   "}));

    // The task is run to its end, so the error state can be checked at once without waiting.
    runTask(f.controller.refresh(true));
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::error);
    QCOMPARE(screen.errorText()->text(), QStringLiteral("Exception: Error listando clientes (500): caído"));
    // The service has to be mended before the click, since the retry sends its request with
    // whatever is scripted by then.
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    QTest::mouseClick(screen.findChild<QPushButton *>("registerRetryButton"), Qt::LeftButton);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QVERIFY(lastToast().isEmpty()); // no toast for load failures
}

void TstClientesUi::emptyStates_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("hint");
    QTest::newRow("no customers, no search") << "" << false;
    QTest::newRow("search without match") << "zzz" << true;
    QTest::newRow("blanks only still count as a search") << "   " << true;
}

// Loads a list, then sets the search on the controller directly, and checks which of the list and
// empty states follows.
void TstClientesUi::emptyStates()
{
    QFETCH(QString, search);
    QFETCH(bool, hint);
    Fixture f;
    // The first row needs a service without customers; the others get one customer, CARGA SUR, so
    // that an empty screen can only come from the search.
    f.service.on("GET", kClientes, FakeResponse::json(200, search.isEmpty() ? listOf("") : listOf(kNoMail)));
    ShownScreen<ClientesScreen> screen({390, 700}, f.controller, f.ubigeos, nullptr);
    // Waits for the request as well as for the state, so the search is applied to a finished load.
    QTRY_VERIFY(screen.listState() != RegisterListScreen::ListState::loading && f.listRequests() == 1);
    f.controller.setSearch(search);
    if (search.trimmed().isEmpty() && !search.isEmpty()) {
        // Blanks fold to nothing: the list stays.
        QCOMPARE(screen.listState(), RegisterListScreen::ListState::list);
        return;
    }
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::empty);
    // isVisibleTo() asks whether the hint would show if the screen did, so the result does not
    // depend on the window being on screen yet.
    QCOMPARE(screen.emptySearchHint()->isVisibleTo(&screen), hint);
}

// Checks that the 5 s before a self-refresh run from the end of a load, not from its start. On the
// hand-moved clock the load starts at 0 and ends at 6 s; the search at 8 s is 2 s after the end
// and sends nothing, the one at 11 s is 5 s after it and reloads. Counted from the start, the list
// would be 6 s old on arrival and reload at once.
void TstClientesUi::autoRefreshCountsFromLoadEnd()
{
    Fixture f;
    // The second answer is for the reload expected at the end of the test.
    f.service.on("GET", kClientes, QList<FakeResponse>{FakeResponse::json(200, listOf(kAlfa)).heldBack(),
                                                                   FakeResponse::json(200, listOf(kAlfa))});
    ShownScreen<ClientesScreen> screen({390, 700}, f.controller, f.ubigeos, nullptr);
    QTRY_COMPARE(f.service.heldCount(), 1);
    // The service is slow: by the time the answer lands 6 s have passed.
    f.clock.advanceMs(6000);
    f.service.releaseHeld();
    QTRY_VERIFY(!f.controller.loading());
    // Gives an unwanted reload time to show itself; without running events the count below would
    // prove nothing.
    processEventsFor(20);
    QCOMPARE(f.listRequests(), 1);

    // A rebuild 2 s after the load ended does not reload...
    f.clock.advanceMs(2000);
    f.controller.setSearch("a");
    processEventsFor(50);
    QCOMPARE(f.listRequests(), 1);
    // ...one 5 s after it does, once.
    f.clock.advanceMs(3000);
    // Both changes come before the event loop runs again, and together they may cause one reload,
    // not two.
    f.controller.setSearch("al");
    f.controller.setSearch("alf");
    QTRY_COMPARE(f.listRequests(), 2);
    QTRY_VERIFY(!f.controller.loading());
    processEventsFor(50);
    QCOMPARE(f.listRequests(), 2);
}

// A screen covered by a modal sheet must not reload itself, however old its list is.
void TstClientesUi::noSelfRefreshUnderASheet()
{
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    f.service.on("GET", rucLookup("20123456789"), FakeResponse::json(200, "{\"ruc\":\"20123456789\"}"));
    ShownScreen<ClientesScreen> screen({390, 700}, f.controller, f.ubigeos, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QCOMPARE(f.listRequests(), 1);
    auto *sheet = openClienteSheet(&screen, f.controller, f.ubigeos, std::nullopt, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // A RUC lookup behind the sheet notifies the screen 10 s after the last load.
    f.clock.advanceMs(10000);
    auto *form = sheet->findChild<ClienteSheetForm *>();
    form->rucField()->setText("20123456789");
    runTask(form->lookupRuc(true));
    processEventsFor(50);
    QCOMPARE(f.listRequests(), 1);
    sheet->reject();
    // The screen counts as on top again only when no modal window is left, so the next search has
    // to wait for that.
    QTRY_VERIFY(!QGuiApplication::modalWindow());
    // On top again: the next notification reloads.
    f.controller.setSearch("a");
    QTRY_COMPARE(f.listRequests(), 2);
}

// The current customer is followed by id: neither a reload nor a narrower search may move the
// selection to whoever now stands in that row.
void TstClientesUi::currentRowSurvives()
{
    Fixture f;
    QByteArray rows;
    // The number is padded to nine digits, which makes an 11-digit RUC and lets names sort in id
    // order. Customer 250 gets RUC 20000000250 and the name CLIENTE 000000250.
    for (int i = 1; i <= 300; ++i)
        rows += (i > 1 ? "," : "")
                + QStringLiteral("{\"id_cliente\":%1,\"ruc_cliente\":\"20%2\",\"razon_social\":\"CLIENTE %2\",\"es_activo\":true}")
                      .arg(i)
                      .arg(i, 9, 10, QLatin1Char('0'))
                      .toUtf8();
    // One answer is registered and serves both the first load and the refresh below, so the second
    // load brings the same rows.
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(rows)));
    ShownScreen<ClientesScreen> screen({390, 700}, f.controller, f.ubigeos, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QListView *list = screen.listView();
    const QModelIndex target = list->model()->index(screen.listModel()->rowOfId(250), 0);
    // Rows past the first batch get their place in later events; until then a
    // scroll to one does nothing.
    QTRY_VERIFY(list->visualRect(target).isValid());
    list->setCurrentIndex(target);
    list->scrollTo(target);
    // The view must have really moved; with a position of 0 the comparison after the reload would
    // also pass for a list that jumped to the top.
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
    const int scrolled = list->verticalScrollBar()->value();
    // A reload that brings the same customers, and keystrokes that keep it.
    runTask(f.controller.refresh(true));
    QCOMPARE(screen.listModel()->recordIdAt(list->currentIndex().row()), qint64(250));
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    // Seven of the nine digits are given, which leaves customers 200 to 299. Customer 250 stays in
    // the list but moves from row 249 to row 50, so a selection kept by row number would fail
    // here.
    screen.searchField()->setText("cliente 0000002");
    f.controller.setSearch("cliente 0000002");
    QVERIFY(list->currentIndex().isValid());
    QCOMPARE(screen.listModel()->recordIdAt(list->currentIndex().row()), qint64(250));
    // Qt keeps the current row and the selected rows apart, so restoring the first does not imply
    // the second.
    QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
}

// The widths sit on both sides of the 600 limit, and 1280 is the one row where the 700 cap takes
// effect.
void TstClientesUi::columnWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("column");
    QTest::newRow("narrow: full width") << 390 << 390;
    QTest::newRow("599: full width") << 599 << 599;
    QTest::newRow("600: centred, at most 700") << 600 << 600;
    QTest::newRow("1280: 700 wide") << 1280 << 700;
}

void TstClientesUi::columnWidth()
{
    QFETCH(int, width);
    QFETCH(int, column);
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    ShownScreen<ClientesScreen> screen({width, 700}, f.controller, f.ubigeos, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QTRY_COMPARE(screen.contentColumn()->width(), column);
    // Centring leaves equal margins: at 1280 the column starts at (1280 - 700) / 2 = 290, and in
    // the other rows at 0.
    QCOMPARE(screen.contentColumn()->x(), (width - column) / 2);
    // The search bar has a limit of its own, 720, measured on the window and not on the column: at
    // 1280 it is inline although the column is only 700 wide.
    QCOMPARE(screen.searchBar()->isInline(), width >= 720);
}

// Follows a new customer from the create button through the sheet to the toast and the reloaded
// list.
void TstClientesUi::createFromTheScreen()
{
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    f.service.on("POST", kClientes, FakeResponse::json(201, "{\"data\":" + kNoMail + "}"));
    // As in the program: the screen is a page of the window's page host, where toasts show.
    PageHostWindow shown;
    ClientesScreen &screen = shown.show(new ClientesScreen(f.controller, f.ubigeos, nullptr));
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    QTest::mouseClick(screen.createButton(), Qt::LeftButton);
    ClienteSheetForm *form = nullptr;
    // The sheet opens beneath the screen in the object tree, so the form can be found from there;
    // the same search finding nothing later shows that the sheet is gone.
    QTRY_VERIFY((form = screen.findChild<ClienteSheetForm *>()) != nullptr);
    form->rucField()->setText("20555555555");
    form->fields()->razonSocial()->setText("Carga Sur");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), QStringLiteral("Cliente guardado"));
    QVERIFY(!screen.findChild<ClienteSheetForm *>());
    // One click on save means one POST; a second would create the customer twice.
    QCOMPARE(f.service.requestsTo("POST", kClientes).size(), 1);
    // One fresh load after the save: the screen's refresh shared the one the save started.
    QCOMPARE(f.listRequests(), 2);
}

// A RUC typed in full starts a lookup, whose answer fills the text fields and gives a ubigeo code.
// A second request turns 150122 into names, and these set the three boxes.
void TstClientesUi::rucLookupFillsTheForm()
{
    Fixture f;
    f.service.on("GET", rucLookup("20123456789"),
                 FakeResponse::json(200, "{\"ruc\":\"20123456789\",\"razon_social\":\"ALFA SAC\",\"direccion\":\"AV. SOL 1\","
                                         "\"nombre_comercial\":\"ALFA\",\"ubigeo\":\"150122\"}"));
    f.service.on("GET", ubigeosCodigo("150122"),
                 FakeResponse::json(200, "{\"data\":{\"id_ubigeo\":1501,\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                                         "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}}"));
    SheetFixture s(f);
    QTRY_COMPARE(s.form->ubigeo()->departamentoBox()->count(), 2);
    // Written before the lookup: the answer brings ALFA for this field, and text already there
    // must win over it.
    s.form->fields()->nombreComercial()->setText("YA ESCRITO");
    QTest::keyClicks(s.form->rucField(), "20123456789");
    QTRY_COMPARE(s.form->fields()->razonSocial()->text(), QStringLiteral("ALFA SAC"));
    QCOMPARE(s.form->fields()->direccion()->text(), QStringLiteral("AV. SOL 1"));
    QCOMPARE(s.form->fields()->nombreComercial()->text(), QStringLiteral("YA ESCRITO")); // kept
    // The district is the last level to be filled, so once it shows, the two levels above can be
    // compared without waiting.
    QTRY_COMPARE(s.form->ubigeo()->distritoBox()->currentText(), QStringLiteral("MIRAFLORES"));
    QCOMPARE(s.form->ubigeo()->departamentoBox()->currentText(), QStringLiteral("LIMA"));
    QCOMPARE(s.form->ubigeo()->provinciaBox()->currentText(), QStringLiteral("LIMA"));

    // The same RUC typed again is not looked up again automatically.
    f.clock.advanceMs(1000);
    QTest::keyClick(s.form->rucField(), Qt::Key_Backspace);
    QTest::keyClicks(s.form->rucField(), "9");
    // Four times the 20 ms debounce, enough for an automatic lookup to have started.
    processEventsFor(80);
    QCOMPARE(f.service.requestsTo("GET", rucLookup("20123456789")).size(), 1);
    // The button asks again even for a RUC already looked up, so the count goes from 1 to 2.
    QTest::mouseClick(s.form->consultarRucButton(), Qt::LeftButton);
    QTRY_COMPARE(f.service.requestsTo("GET", rucLookup("20123456789")).size(), 2);
}

// Covers a lookup asked for by hand: a RUC of the wrong length is refused before any request, and
// one asked too soon after the last gets a message of its own.
void TstClientesUi::manualLookupRules()
{
    Fixture f;
    f.service.on("GET", rucLookup("20123456789"), FakeResponse::json(200, "{\"ruc\":\"20123456789\"}"));
    SheetFixture s(f);
    s.form->rucField()->setText("2012345678");
    QTest::mouseClick(s.form->consultarRucButton(), Qt::LeftButton);
    QTRY_COMPARE(s.form->rucMessage(), std::optional<QString>("El RUC debe tener 11 dígitos"));
    QVERIFY(f.service.requestsTo("GET", rucLookup("2012345678")).isEmpty());

    s.form->rucField()->setText("20123456789");
    runTask(s.form->lookupRuc(true));
    // The earlier length message must be gone after a lookup that succeeds.
    QCOMPARE(s.form->rucMessage(), std::nullopt);
    // Within 500 ms of the last lookup the controller answers nothing.
    f.clock.advanceMs(200);
    runTask(s.form->lookupRuc(true));
    QCOMPARE(s.form->rucMessage(), std::optional<QString>("No se pudo consultar el RUC"));
    // Still 1: the refused attempt did not reach the service.
    QCOMPARE(f.service.requestsTo("GET", rucLookup("20123456789")).size(), 1);
}

void TstClientesUi::saveChecks_data()
{
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("location"); // department, province, district chosen
    QTest::addColumn<QString>("rucMessage");
    QTest::addColumn<QString>("emailMessage");
    QTest::newRow("e-mail without at sign") << "20123456789" << "ventas.alfa.pe" << QStringList{} << "" << "Email no válido";
    QTest::newRow("RUC too short") << "2012345" << "" << QStringList{} << "El RUC debe tener 11 dígitos" << "";
    QTest::newRow("only a department") << "20123456789" << "" << QStringList{"LIMA"}
                                      << "Completa departamento, provincia y distrito." << "";
}

// Each row breaks one rule, and the form must name it beside the right field, send no POST and
// keep the sheet open.
void TstClientesUi::saveChecks()
{
    QFETCH(QString, ruc);
    QFETCH(QString, email);
    QFETCH(QStringList, location);
    QFETCH(QString, rucMessage);
    QFETCH(QString, emailMessage);
    Fixture f;
    SheetFixture s(f);
    // The department is looked up by its text below, which works only after the options have
    // arrived.
    QTRY_COMPARE(s.form->ubigeo()->departamentoBox()->count(), 2);
    s.form->rucField()->setText(ruc);
    s.form->fields()->email()->setText(email);
    // Emits the signal a user's choice would give. Setting the index from code does not emit
    // activated(), so the form would not take it as a choice.
    if (!location.isEmpty())
        s.form->ubigeo()->departamentoBox()->activated(s.form->ubigeo()->departamentoBox()->findText(location.first()));
    runTask(s.form->save());
    // A missing message is read as an empty string, so a row writes "" where it expects none.
    QCOMPARE(s.form->rucMessage().value_or(QString()), rucMessage);
    QCOMPARE(s.form->fields()->emailMessage().value_or(QString()), emailMessage);
    QVERIFY(f.service.requestsTo("POST", kClientes).isEmpty());
    QVERIFY(s.sheet && s.sheet->isVisible());
    // Editing a field clears its message.
    QTest::keyClicks(s.form->fields()->email(), "x");
    QCOMPARE(s.form->fields()->emailMessage(), std::nullopt);
}

// Each kind of refusal has its own way to a message: a text detail is shown as it is, a validation
// list is turned into a sentence for the user, and a plain body is quoted. A time-out has no
// answer to quote.
void TstClientesUi::saveErrorsKeepInput_data()
{
    QTest::addColumn<int>("status"); // 0: time-out
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused with a detail") << 400 << QByteArray("{\"detail\":\"RUC ya registrado: 20123456789\"}")
                                           << "Error al guardar: RUC ya registrado: 20123456789";
    QTest::newRow("refused with a validation list")
        << 422
        << QByteArray("{\"detail\":[{\"loc\":[\"body\",\"email\"],\"msg\":\"value is not a valid email address\","
                      "\"type\":\"value_error.email\"}]}")
        << "Error al guardar: Ingresá un correo válido.";
    QTest::newRow("refused with a plain body") << 500 << QByteArray("fallo interno")
                                               << "Error al guardar: fallo interno";
    QTest::newRow("time-out") << 0 << QByteArray()
                              << "Error al guardar: El guardado del cliente se demoró demasiado (timeout).";
}

// A save that fails must show why, end the saving state and leave the sheet open with what was
// typed.
void TstClientesUi::saveErrorsKeepInput()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Only the save that never gets an answer runs on a short deadline.
    Fixture f({.timeout = status ? RegisterRepository::defaultTimeout : 150ms});
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf("")));
    // Refusals are held back so that the saving state can be inspected before they arrive; the
    // time-out row gets no answer at all and ends by the deadline.
    f.service.on("POST", kClientes, status ? FakeResponse::json(status, body).heldBack() : FakeResponse::never());
    // Before its POST the save turns the chosen names into an id, here 1501, and then the id into
    // the code 150122 that the body must carry.
    f.service.on("GET", kUbigeosResolverId, FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":1501}"));
    f.service.on("GET", kUbigeosPorId,
                 FakeResponse::json(200, "{\"id_ubigeo\":1501,\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                                         "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}"));
    SheetFixture s(f);
    QTRY_COMPARE(s.form->ubigeo()->departamentoBox()->count(), 2);
    // The levels are chosen from the top down, with a wait for each: the provinces load after a
    // department is chosen, the districts after a province. Index 0 is LIMA, then MIRAFLORES.
    s.form->ubigeo()->departamentoBox()->activated(s.form->ubigeo()->departamentoBox()->findText("LIMA"));
    QTRY_COMPARE(s.form->ubigeo()->provinciaBox()->count(), 2);
    s.form->ubigeo()->provinciaBox()->activated(0);
    QTRY_COMPARE(s.form->ubigeo()->distritoBox()->count(), 2);
    s.form->ubigeo()->distritoBox()->activated(0);
    s.form->rucField()->setText("20123456789");
    s.form->fields()->razonSocial()->setText("Alfa");
    // The saving state is seen when it starts (the cancel button is switched
    // off then), not by polling, which a short deadline could slip past.
    EnabledWatch cancel(s.form->cancelButton(), [&] { return s.form->saving(); });
    QTest::mouseClick(s.form->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(cancel.sawDisabledWhile, 10000);
    if (status) {
        QTRY_COMPARE(f.service.heldCount(), 1);
        QVERIFY(s.form->saving());
        f.service.releaseHeld();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!s.form->saving(), 10000);
    // The form shows a failed save in the message place of the RUC field, whatever field the
    // service complained about.
    QCOMPARE(s.form->rucMessage(), std::optional<QString>(message));
    QCOMPARE(s.form->fields()->razonSocial()->text(), QStringLiteral("Alfa"));
    QVERIFY(s.sheet->isVisible());
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kClientes);
    // On a busy machine the short deadline can abort the request before it arrives.
    if (status)
        QCOMPARE(posts.size(), 1);
    if (posts.isEmpty())
        return;
    // The location goes last in the body and carries the resolved code as well as the three names.
    QVERIFY(posts.first().body.endsWith(",\"ubicacion\":{\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                                        "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}}"));
}

void TstClientesUi::saveHoldsTheSheetFromItsFirstAwait_data()
{
    QTest::addColumn<QString>("attempt");
    QTest::newRow("Cancel pressed") << "cancel";
    QTest::newRow("Escape pressed") << "escape";
    QTest::newRow("window closed") << "close";
    QTest::newRow("sheet destroyed") << "destroy";
}

// A save that waits for the location to resolve is already saving: Cancel and
// every way of dismissing the sheet wait for its outcome; a sheet destroyed
// meanwhile gets no resumption and sends nothing more.
void TstClientesUi::saveHoldsTheSheetFromItsFirstAwait()
{
    QFETCH(QString, attempt);
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf("")));
    f.service.on("POST", kClientes, FakeResponse::json(201, "{\"data\":" + kAlfa + "}"));
    // Holding the first request of the save stops it at its earliest waiting point, with the id
    // lookup and the POST still to come.
    f.service.on("GET", kUbigeosResolverId, FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":1501}").heldBack());
    f.service.on("GET", kUbigeosPorId,
                 FakeResponse::json(200, "{\"id_ubigeo\":1501,\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                                         "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}"));
    auto s = std::make_unique<SheetFixture>(f);
    QVERIFY(QTest::qWaitForWindowExposed(s->sheet));
    QTRY_COMPARE(s->form->ubigeo()->departamentoBox()->count(), 2);
    s->form->ubigeo()->departamentoBox()->activated(s->form->ubigeo()->departamentoBox()->findText("LIMA"));
    QTRY_COMPARE(s->form->ubigeo()->provinciaBox()->count(), 2);
    s->form->ubigeo()->provinciaBox()->activated(0);
    QTRY_COMPARE(s->form->ubigeo()->distritoBox()->count(), 2);
    s->form->ubigeo()->distritoBox()->activated(0);
    s->form->rucField()->setText("20123456789");

    // Set up before the click, so the signal cannot be missed however soon the request arrives.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QTest::mouseClick(s->form->saveButton(), Qt::LeftButton);
    // Checked straight after the click with no events run: the saving state must begin before the
    // save first waits, or Cancel would stay usable in between.
    QVERIFY(s->form->saving());
    QVERIFY(!s->form->cancelButton()->isEnabled());
    QVERIFY(held.wait(5000));

    if (attempt == QLatin1String("destroy")) {
        // Takes the form with it as a child, while the save is still suspended inside that form.
        delete s->sheet.data();
        QVERIFY(s->form.isNull());
        // Created before the answer is released, so its arrival is certain to be counted.
        QSignalSpy answered(&networkManager(), &QNetworkAccessManager::finished);
        f.service.releaseHeld();
        QVERIFY(answered.wait(5000));
        // A request sent after the resolution would be under way by now; a fresh round trip shows none was.
        QCOMPARE(runTask(f.ubigeos.getDepartamentos()), QStringList({"AREQUIPA", "LIMA"}));
        // The id lookup is the step that would follow the resolution, and the POST the one after;
        // neither may be sent once the sheet is gone.
        QVERIFY(f.service.requestsTo("GET", kUbigeosPorId).isEmpty());
        QVERIFY(f.service.requestsTo("POST", kClientes).isEmpty());
        return;
    }
    if (attempt == QLatin1String("cancel"))
        QTest::mouseClick(s->form->cancelButton(), Qt::LeftButton);
    else if (attempt == QLatin1String("escape"))
        QTest::keyClick(s->sheet, Qt::Key_Escape);
    else
        s->sheet->close();
    // Lets a dismissal take effect if it is going to, so the checks below do not pass merely
    // because nothing has run yet.
    QCoreApplication::processEvents();
    QVERIFY(!s->closed);
    QVERIFY(s->sheet->isVisible());

    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(s->closed, 5000);
    // The outcome is the saved customer and not a cancellation: the dismissal tried earlier was
    // dropped, not put off until the save ended.
    QVERIFY(s->result && std::holds_alternative<ClienteSheetSaved>(*s->result));
    QCOMPARE(f.service.requestsTo("POST", kClientes).size(), 1);
}

// Opens an existing customer whose stored district, San Isidro, differs in case from the
// catalogue's SAN ISIDRO, and checks that the form neither loses nor replaces the stored name.
void TstClientesUi::editHydratesLocation()
{
    Fixture f;
    const QByteArray stored = "{\"id_cliente\":7,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA\",\"es_activo\":true,"
                              "\"fiscal_laravel_avanzado\":{\"departamento\":\"LIMA\",\"provincia\":\"LIMA\","
                              "\"distrito\":\"San Isidro\"}}";
    f.service.on("GET", clientePath(7), FakeResponse::json(200, "{\"data\":" + stored + "}"));
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(stored)));
    f.service.on("PUT", clientePath(7), FakeResponse::json(200, "{\"data\":" + stored + "}"));
    f.service.on("GET", kUbigeosResolverId, FakeResponse::json(200, "{\"ok\":false}"));
    SheetFixture s(f, Cliente::fromJson(QJsonDocument::fromJson(stored).object()));
    // The customer's own data is there as soon as the sheet opens; only the location boxes have to
    // wait for the catalogue.
    QCOMPARE(s.form->fields()->razonSocial()->text(), QStringLiteral("ALFA"));
    QVERIFY(s.form->trashButton());
    // Names without a usable code are kept, and shown only where the options hold them exactly.
    QTRY_COMPARE(s.form->ubigeo()->distritoBox()->count(), 2);
    QCOMPARE(s.form->ubigeo()->chosen(RegisterUbigeoFields::Level::distrito), std::optional<QString>("San Isidro"));
    // An index of -1 leaves the box with no choice showing, while chosen() above still gives the
    // stored name for saving.
    QCOMPARE(s.form->ubigeo()->distritoBox()->currentIndex(), -1);
    QCOMPARE(s.form->ubigeo()->provinciaBox()->currentText(), QStringLiteral("LIMA"));
    // Saving resolves the kept names, which fails here.
    runTask(s.form->save());
    QCOMPARE(s.form->rucMessage(),
             std::optional<QString>("No se pudo resolver el ubigeo. Revisa departamento, provincia y distrito."));
    // The save stops at the failed resolution, so the stored customer is not overwritten.
    QVERIFY(f.service.requestsTo("PUT", clientePath(7)).isEmpty());
}

void TstClientesUi::sendToTrash_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed and binned") << 200 << true;
    QTest::newRow("not confirmed") << 200 << false;
    QTest::newRow("refused by the service") << 409 << true;
}

// Goes through the trash button and its confirmation. Only a confirmed deletion that the service
// accepts closes the sheet; after a refusal or a cancelled confirmation it stays open and usable.
void TstClientesUi::sendToTrash()
{
    QFETCH(int, status);
    QFETCH(bool, confirm);
    Fixture f;
    f.service.on("GET", clientePath(1), FakeResponse::json(200, "{\"data\":" + kAlfa + "}"));
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    f.service.on("DELETE", clientePath(1), FakeResponse::text(status, "en uso"));
    SheetFixture s(f, Cliente::fromJson(QJsonDocument::fromJson(kAlfa).object()));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // The confirmation is awaited: the click returns with it on screen.
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    QPushButton *answer =
        visibleButton(confirm ? QStringLiteral("terceroTrashConfirm") : QStringLiteral("terceroTrashCancel"));
    QVERIFY(answer);
    answer->click();
    // The outcome holds a different alternative from the one a save gives, so the caller can tell
    // a binned customer from a saved one.
    if (status == 200 && confirm) {
        QTRY_VERIFY(s.closed);
        QVERIFY(s.result && std::holds_alternative<TerceroSheetResult>(*s.result));
        // No screen is open in this test, so the reload can only come from the deletion itself.
        QVERIFY(f.listRequests() >= 1); // the list was reloaded before it closed
        return;
    }
    if (confirm) {
        // Saving from the answer on, until the refusal came back.
        QVERIFY(s.form->saving());
        QTRY_VERIFY_WITH_TIMEOUT(!s.form->saving(), 10000);
    }
    QVERIFY(!s.closed);
    // Without confirmation no DELETE is sent; a refused one is sent once and not repeated.
    QCOMPARE(f.service.requestsTo("DELETE", clientePath(1)).size(), confirm ? 1 : 0);
    QVERIFY(!s.form->saving());
    QVERIFY(s.form->trashButton()->isEnabled());
}

void TstClientesUi::snapshots_data()
{
    addSnapshotRows();
}

// Saves pictures of the list and of the sheet over it, for each theme and width that the rows
// give.
void TstClientesUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Stands before the theme is changed, so a skipped run leaves the program as it was.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(dark);
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa + "," + kBlankMail + "," + kNoMail)));
    ShownScreen<ClientesScreen> screen({width, 800}, f.controller, f.ubigeos, nullptr);
    // The screen stands alone here with no page host behind it, so it has to paint its own
    // background for the picture.
    screen.setAutoFillBackground(true);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    saveSnapshot(&screen, QStringLiteral("clientes_screen_%1_%2").arg(dark ? "dark" : "light").arg(width));

    auto *sheet = openClienteSheet(&screen, f.controller, f.ubigeos, std::nullopt, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto *form = sheet->findChild<ClienteSheetForm *>();
    // Waits for the departments, so the picture does not depend on how fast the catalogue came.
    QTRY_COMPARE(form->ubigeo()->departamentoBox()->count(), 2);
    // Ten digits are one too few, so the lookup ends at once with the length message and the
    // picture includes an error.
    form->rucField()->setText("2012345678");
    runTask(form->lookupRuc(true));
    saveSnapshotOver(screen, {sheet}, QStringLiteral("cliente_sheet_%1_%2").arg(dark ? "dark" : "light").arg(width));
    sheet->reject();
    // The theme applies to the whole program, so it is set back to light for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstClientesUi)

} // namespace tst_clientes_ui

#include "tst_clientes_ui.moc"
