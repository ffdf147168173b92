/*
 * Checks the driver list screen and its create/edit sheet against a fake HTTP service, from clicks
 * and typed text down to the request bodies that go out. A test first scripts the service's
 * answers per method and path, then opens the screen or a sheet over the fixture's controller,
 * acts on the widgets and compares texts, states and request counts. Time is under the test's
 * control: the DNI pause runs on a timer fired by hand, and answers can be held back and released
 * to look at the state in between. Answers must be registered before the step that asks for them,
 * and the fixture must outlive the sheet that uses its controller.
 */
#include "core/api/http.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/conductores/ui/conductor_sheet.h"
#include "features/modules/conductores/ui/conductores_screen.h"
#include "register_ui_test_support.h"
#include "routes/conductores_routes.h"
#include "routes/lookups_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tst_conductores_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The lookup tests all use this one DNI, which is also kRosa's. The fixture's lookup count covers
// this path alone, so a request for another DNI would not show in it.
const QString kDniPath = dniLookup("12345678");

// Builds the service's JSON for one driver by plain text substitution. Values are not escaped, so
// a quote or backslash in a name would break the JSON.
QByteArray driver(int id, const QString &dni, const QString &nombre, const QString &licencia)
{
    // The id fills %1 first, then the three texts fill %2 to %4 in a single pass, so a percent
    // sign followed by a digit inside a name would not be taken for a placeholder.
    return QStringLiteral("{\"id_conductor\":%1,\"dni_conductor\":\"%2\",\"nombre_conductor\":\"%3\","
                          "\"licencia_conductor\":\"%4\",\"es_activo\":true}")
        .arg(id)
        .arg(dni, nombre, licencia)
        .toUtf8();
}

const QByteArray kRosa = driver(5, "12345678", "ROSA QUISPE", "Q12345678");
const QByteArray kLuis = driver(6, "87654321", "LUIS PAREDES", "");
// Written by hand because driver() puts in the name key even for an empty name, and this row needs
// the key to be absent.
const QByteArray kNameless = "{\"id_conductor\":7,\"dni_conductor\":\"11112222\",\"licencia_conductor\":\"B7\",\"es_activo\":true}";

// The answer of a lookup that found somebody. The DNI in it is fixed, so it fits only requests for
// 12345678.
QByteArray dniAnswer(const QString &nombre, const QString &licencia)
{
    return QStringLiteral("{\"ok\":true,\"dni\":\"12345678\",\"nombre\":\"%1\",\"licencia\":\"%2\"}").arg(nombre, licencia).toUtf8();
}

// Goes through the same fromJson as a service answer would. Text that is not a JSON object gives
// an empty object here, not an error.
Conductor conductorOf(const QByteArray &json)
{
    return Conductor::fromJson(QJsonDocument::fromJson(json).object());
}

// The register over the fake service, its DNI pause on a timer the test fires.
struct Fixture : RegisterFixture<ConductoresApi, ConductoresRepository, ConductoresController>
{
    using RegisterFixture::RegisterFixture;
    int listRequests() const { return requestsTo("GET", kConductores); }
    // Counts lookups of 12345678 only.
    int dniRequests() const { return requestsTo("GET", kDniPath); }
};

// A sheet with its form, opened over a window.
struct SheetFixture : RegisterSheetFixture<TerceroSheetResult, ConductorSheetForm>
{
    // The conductor is captured by reference and moved from, so the callback can serve one call,
    // made while this constructor runs. Without a conductor the sheet opens for a new driver.
    explicit SheetFixture(Fixture &f, std::optional<Conductor> conductor = std::nullopt)
        : RegisterSheetFixture([&](QWidget *window, auto done) {
            return showConductorSheet(window, f.controller, std::move(conductor), done);
        })
    {
    }

    // A hidden status line reads as an empty string, so a test can compare one value for both "no
    // status" and the text. isVisibleTo(form) asks about the line itself and does not depend on
    // the window being on screen.
    QString status() const { return form->dniStatusLine()->isVisibleTo(form) ? form->dniStatusLine()->text() : QString(); }
};

} // namespace

class TstConductoresUi : public QObject
{
    Q_OBJECT
private slots:
    void listRowsAndStates();
    void sheetOutcomesFromTheScreen_data();
    void sheetOutcomesFromTheScreen();
    void prefillFromTheDebouncedLookup_data();
    void prefillFromTheDebouncedLookup();
    void lookupForAnotherDniIsNotApplied();
    void editSheetIgnoresAStaleLookup_data();
    void editSheetIgnoresAStaleLookup();
    void dniTexts_data();
    void dniTexts();
    void saveChecks_data();
    void saveChecks();
    void saveErrors_data();
    void saveErrors();
    void sheetStaysWhileSaving();
    void sendToTrash_data();
    void sendToTrash();
    void snapshots_data();
    void snapshots();
};

void TstConductoresUi::listRowsAndStates()
{
    Fixture f;
    // The answers are used in order: the screen's own first load gets the three drivers, the
    // forced refresh further down gets the 500.
    f.service.on("GET", kConductores,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kRosa + "," + kLuis + "," + kNameless)),
                                     FakeResponse::text(500, "caído")});
    ShownScreen<ConductoresScreen> screen({390, 700}, f.controller, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    const QAbstractItemModel *model = screen.listView()->model();
    // By name; a nameless driver by its id; both lines always, an empty licence too.
    QCOMPARE(displayNames(model), QStringList({"Conductor 7", "LUIS PAREDES", "ROSA QUISPE"}));
    // Qt::UserRole + 2 holds the detail lines under the name. Row 0 is the nameless driver, since
    // "Conductor 7" sorts before the two names.
    QCOMPARE(model->index(0, 0).data(Qt::UserRole + 2).toStringList(), QStringList({"DNI: 11112222", "Licencia: B7"}));
    QCOMPARE(model->index(1, 0).data(Qt::UserRole + 2).toStringList(), QStringList({"DNI: 87654321", "Licencia: "}));

    // A DNI part narrows the list; a licence alone finds nothing, with the search hint.
    f.controller.setSearch("5432");
    // 5432 is inside 87654321 but in neither 12345678 nor 11112222, so one row is left. The
    // comparison has no retry: the filter must have worked by the time setSearch returns.
    QCOMPARE(displayNames(model), QStringList{"LUIS PAREDES"});
    // B7 is the nameless driver's licence, so a match on licences would leave one row here instead
    // of the empty state.
    f.controller.setSearch("B7");
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::empty);
    QVERIFY(screen.emptySearchHint()->isVisibleTo(&screen));
    f.controller.setSearch("");

    // The list loaded before is still known to the controller's screen, yet a failed forced
    // refresh must show the error state, with both the status code and the body in its text.
    runTask(f.controller.refresh(true));
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::error);
    QCOMPARE(screen.errorText()->text(), QStringLiteral("Exception: Error listando conductores (500): caído"));
}

// The count of loads includes the first one made when the screen opens. Saving adds one, so 2; the
// bin adds its own reload and the screen's, so 3; dismissing adds none, so 1.
void TstConductoresUi::sheetOutcomesFromTheScreen_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("toast"); // empty: none
    QTest::addColumn<int>("loads");     // list loads in all
    // A write's own reload is shared by the screen's; the bin awaits its
    // reload before the sheet closes, so the screen's forced one is another.
    QTest::newRow("new driver saved") << "create" << "Conductor guardado" << 2;
    QTest::newRow("driver edited") << "update" << "Conductor actualizado" << 2;
    QTest::newRow("driver binned") << "bin" << "Conductor enviado a papelera" << 3;
    QTest::newRow("sheet dismissed") << "dismiss" << "" << 1;
}

void TstConductoresUi::sheetOutcomesFromTheScreen()
{
    QFETCH(QString, action);
    QFETCH(QString, toast);
    QFETCH(int, loads);
    Fixture f;
    // The first load shows ROSA and later ones show LUIS, so the name in row 0 tells whether a
    // reload reached the list. The bin row loads three times and still expects LUIS, so the last
    // answer has to serve again.
    f.service.on("GET", kConductores,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kRosa)), FakeResponse::json(200, listOf(kLuis))});
    f.service.on("POST", kConductores, FakeResponse::json(201, "{\"data\":" + kLuis + "}"));
    // The write answers with ROSA while the reload answers with LUIS. A list patched from the
    // write's answer alone would fail the check on row 0.
    f.service.on("PUT", conductorPath(5), FakeResponse::json(200, "{\"data\":" + kRosa + "}"));
    f.service.on("DELETE", conductorPath(5), FakeResponse::json(200, "{}"));
    // As in the program: the screen is a page of the window's page host, where toasts show.
    PageHostWindow shown;
    auto *screen = &shown.show(new ConductoresScreen(f.controller, nullptr));
    QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::list);
    QCOMPARE(f.listRequests(), 1);

    // An edit is opened by emitting the view's clicked signal for row 0, which needs no mouse
    // position inside the list.
    if (action == QLatin1String("create"))
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    else
        screen->listView()->clicked(screen->listView()->model()->index(0, 0));
    ConductorSheetForm *form = nullptr;
    // The sheet opens from the event loop, so its form is polled for. It is found below the screen
    // in the object tree although it stands in a window of its own.
    QTRY_VERIFY((form = screen->findChild<ConductorSheetForm *>()) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(form->window()));
    // A driver that is not stored yet has nothing to bin, so the new sheet has no trash button at
    // all and the accessor gives null.
    QCOMPARE(form->trashButton() != nullptr, action != QLatin1String("create"));
    if (action == QLatin1String("create")) {
        // The licence is left alone on purpose: the full DNI fills in the default, Z87654321,
        // which the body check at the end expects. The DNI timer is never fired here, so no lookup
        // takes part.
        form->dniField()->setText("87654321");
        form->nombreField()->setText("Luis Paredes");
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    } else if (action == QLatin1String("update")) {
        // Saved without a change: the sheet still sends the PUT and reports the driver as updated.
        QCOMPARE(form->nombreField()->text(), QStringLiteral("ROSA QUISPE"));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    } else if (action == QLatin1String("bin")) {
        QTest::mouseClick(form->trashButton(), Qt::LeftButton);
        QPushButton *confirm = nullptr;
        // The confirmation is a second window, so its button is looked up by object name among the
        // visible ones and not below the form.
        QTRY_VERIFY((confirm = visibleButton(QStringLiteral("terceroTrashConfirm"))) != nullptr);
        confirm->click();
    } else {
        QTest::keyClick(form->window(), Qt::Key_Escape);
    }
    // Waits until the form is destroyed, not just hidden.
    QTRY_VERIFY(!screen->findChild<ConductorSheetForm *>());

    if (toast.isEmpty()) {
        // Nothing signals that a toast or reload did not happen, so the event loop gets 50 ms in
        // which a wrong one could appear.
        processEventsFor(50);
        QCOMPARE(f.listRequests(), 1);
        QVERIFY(lastToast().isEmpty());
    } else {
        // The toast is the only thing waited for. The load count and row 0 are then compared at
        // once, which holds only if the toast comes after the reload.
        QTRY_COMPARE(lastToast(), toast);
        // The fresh load the toast waited for is on screen.
        QCOMPARE(f.listRequests(), loads);
        QCOMPARE(screen->listView()->model()->index(0, 0).data().toString(), QStringLiteral("LUIS PAREDES"));
    }
    // Compares the exact bytes, key order included. "Luis Paredes" was typed, so the name is put
    // in capitals on its way out.
    if (action == QLatin1String("create"))
        QCOMPARE(f.service.requestsTo("POST", kConductores).first().body,
                 QByteArray("{\"dni_conductor\":\"87654321\",\"nombre_conductor\":\"LUIS PAREDES\","
                            "\"licencia_conductor\":\"Z87654321\"}"));
}

void TstConductoresUi::prefillFromTheDebouncedLookup_data()
{
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("typedLicence");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("status");
    // The blanks around the name are dropped but its lower case stays: the field shows "ana
    // torres", and capitals come only with the save.
    QTest::newRow("found: name and licence")
        << "" << "" << dniAnswer(" ana torres ", "A11112222") << "ana torres" << "A11112222" << "Datos detectados";
    // An empty licence in the answer must not wipe the default, which is Z followed by the DNI.
    QTest::newRow("found without licence: the default") << "" << "" << dniAnswer("ANA TORRES", "") << "ANA TORRES"
                                                       << "Z12345678" << "Datos detectados";
    QTest::newRow("typed licence kept") << "" << "MI LICENCIA" << dniAnswer("ANA TORRES", "A11112222") << "ANA TORRES"
                                        << "MI LICENCIA" << "Datos detectados";
    QTest::newRow("typed name kept") << "YO MISMA" << "" << dniAnswer("ANA TORRES", "A11112222") << "YO MISMA"
                                     << "A11112222" << "Datos detectados";
    // "Not found" comes as a 200 with ok false. It changes the status line only, and the default
    // licence set while typing remains.
    QTest::newRow("not found: fields stay") << "" << "" << QByteArray("{\"ok\":false}") << "" << "Z12345678"
                                            << "No se pudo detectar. Completa manualmente.";
}

void TstConductoresUi::prefillFromTheDebouncedLookup()
{
    QFETCH(QString, typedName);
    QFETCH(QString, typedLicence);
    QFETCH(QByteArray, answer);
    QFETCH(QString, name);
    QFETCH(QString, licence);
    QFETCH(QString, status);
    Fixture f;
    // Held back so that the running state can be checked before the answer is let through.
    f.service.on("GET", kDniPath, FakeResponse::json(200, answer).heldBack());
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // Name and licence are typed before the DNI, so the default licence and the lookup both meet
    // fields already filled by the user. For an empty text keyClicks sends nothing.
    QTest::keyClicks(s.form->nombreField(), typedName);
    QTest::keyClicks(s.form->licenciaField(), typedLicence);

    QTest::keyClicks(s.form->dniField(), "12345678");
    // The default licence goes in at once; the lookup waits for the pause.
    QCOMPARE(s.form->licenciaField()->text(), typedLicence.isEmpty() ? QStringLiteral("Z12345678") : typedLicence);
    // The eighth digit has started the pause, but no request may leave until the timer fires.
    QVERIFY(f.debounce->pending());
    QCOMPARE(f.debounce->lastDelay, 500ms);
    QCOMPARE(f.dniRequests(), 0);

    // A spy records only what is emitted after it is built, so it must exist before the timer
    // fires.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    f.debounce->fire();
    QVERIFY(held.wait(5000));
    QCOMPARE(s.status(), QStringLiteral("Detectando datos…"));
    QVERIFY(!s.form->consultarDniButton()->isVisible()); // the spinner stands in its place
    f.service.releaseHeld();
    QTRY_COMPARE(s.status(), status);
    QVERIFY(s.form->consultarDniButton()->isVisible());
    QCOMPARE(s.form->nombreField()->text(), name);
    QCOMPARE(s.form->licenciaField()->text(), licence);
    // Eight keystrokes and one firing make a single lookup.
    QCOMPARE(f.dniRequests(), 1);
}

// Two lookups in flight: the answer for the DNI no longer in the field is not applied.
void TstConductoresUi::lookupForAnotherDniIsNotApplied()
{
    Fixture f;
    f.service.on("GET", kDniPath, FakeResponse::json(200, dniAnswer("ANA TORRES", "A1")).heldBack());
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    QTest::keyClicks(s.form->dniField(), "12345678");
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    f.debounce->fire();
    QVERIFY(held.wait(5000));
    // The user changes the last digit before the answer comes.
    s.form->dniField()->setText("12345679");
    f.service.releaseHeld();
    // Waits until the controller holds the late answer. Without this, the empty name below could
    // simply mean that the answer had not arrived yet.
    QTRY_VERIFY(f.controller.dniResult().has_value());
    QCOMPARE(s.form->nombreField()->text(), QString());
    // Z12345678 is the default set while the first DNI was in the field; A1 here would mean that
    // the late answer had been applied.
    QCOMPARE(s.form->licenciaField()->text(), QStringLiteral("Z12345678"));
}

void TstConductoresUi::editSheetIgnoresAStaleLookup_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("runningAtOpen");
    QTest::addColumn<QString>("name"); // once the sheet settled
    QTest::addColumn<QString>("licence");
    // The three rows differ in who may use the old answer. An edit opened after the lookup ended
    // keeps ROSA QUISPE; an edit opened while it runs takes the answer; a new sheet takes the held
    // result because its typed DNI matches.
    QTest::newRow("edit: a lookup that ended before it opened") << true << false << "ROSA QUISPE" << "Z12345678";
    QTest::newRow("edit: a lookup that ends after it opened") << true << true << "OTRO NOMBRE" << "Q-OTRO";
    QTest::newRow("new sheet: the held result for the typed DNI") << false << false << "OTRO NOMBRE" << "Q-OTRO";
}

// The controller keeps the last lookup for the whole login. An edit applies
// only lookups that end after it opened, so the stored name is not replaced
// by an old answer.
void TstConductoresUi::editSheetIgnoresAStaleLookup()
{
    QFETCH(bool, edit);
    QFETCH(bool, runningAtOpen);
    QFETCH(QString, name);
    QFETCH(QString, licence);
    Fixture f;
    FakeResponse first = FakeResponse::json(200, dniAnswer("OTRO NOMBRE", "Q-OTRO"));
    // heldBack() is used here for its effect on the object itself; the copy placed in the list
    // below carries the mark.
    if (runningAtOpen)
        first.heldBack();
    // The first answer goes to the lookup made before the sheet opens, the second to the one asked
    // for with the sheet's button.
    f.service.on("GET", kDniPath, QList<FakeResponse>{first, FakeResponse::json(200, dniAnswer("NOMBRE NUEVO", "Q-NUEVO"))});
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    // Called on the controller with no sheet open. The task is kept but not awaited, so the test
    // can open the sheet while the lookup still runs.
    QCoro::Task<std::optional<DniLookupResult>> earlier = f.controller.lookupDni("12345678");
    if (runningAtOpen)
        QVERIFY(held.wait(5000));
    else
        QTRY_VERIFY(f.controller.dniResult().has_value());

    // Stored without a licence, so the first frame's default shows that the prefill ran.
    const std::optional<Conductor> stored =
        edit ? std::optional<Conductor>(conductorOf(driver(5, "12345678", "ROSA QUISPE", ""))) : std::nullopt;
    SheetFixture s(f, stored);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    if (runningAtOpen) {
        // A sheet opened during a lookup shows it as running from the start, although it did not
        // ask for it.
        QCOMPARE(s.status(), QStringLiteral("Detectando datos…"));
        f.service.releaseHeld();
    }
    // Pasted in one go: typed digit by digit, the first seven would clear the held state.
    if (!edit)
        s.form->dniField()->setText("12345678");
    // The licence is polled first because it changes in all three rows; once it has settled, name
    // and status can be compared directly.
    QTRY_COMPARE(s.form->licenciaField()->text(), licence);
    QCOMPARE(s.form->nombreField()->text(), name);
    QCOMPARE(s.status(), name == QLatin1String("ROSA QUISPE") ? QString() : QStringLiteral("Datos detectados"));
    // Still one request: the new sheet fills its fields from the result the controller holds and
    // does not ask the service again.
    QCOMPARE(f.dniRequests(), 1);
    if (!edit || runningAtOpen)
        return;

    // A lookup asked for from the sheet is applied.
    QTest::mouseClick(s.form->consultarDniButton(), Qt::LeftButton);
    // The stored name gives way to a lookup the user asked for, unlike a name typed by the user,
    // which the prefill test expects to stay. The default licence is replaced too.
    QTRY_COMPARE(s.form->nombreField()->text(), QStringLiteral("NOMBRE NUEVO"));
    QCOMPARE(s.form->licenciaField()->text(), QStringLiteral("Q-NUEVO"));
    QCOMPARE(f.dniRequests(), 2);
}

void TstConductoresUi::dniTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("valid");
    // Blanks at the ends are trimmed, so this text counts as 12345678 for the pause, the lookup
    // and the save alike.
    QTest::newRow("blanks around") << " 12345678 " << true;
    QTest::newRow("blank inside") << "1234 5678" << false;
    QTest::newRow("a lower-case letter") << "1234567a" << false;
    QTest::newRow("dashes") << "12-345-678" << false;
    QTest::newRow("too short") << "1234567" << false;
    // Must be refused, not cut to its first eight digits, which would look up and save another
    // person's DNI.
    QTest::newRow("too long") << "123456789" << false;
    // These are digits to Unicode, and QChar::isDigit accepts them, so the check has to ask for 0
    // to 9 itself.
    QTest::newRow("full-width digits") << QString::fromUtf8("１２３４５６７８") << false;
}

void TstConductoresUi::dniTexts()
{
    QFETCH(QString, typed);
    QFETCH(bool, valid);
    Fixture f;
    f.service.on("GET", kConductores, FakeResponse::json(200, listOf("")));
    f.service.on("GET", kDniPath, FakeResponse::json(200, "{\"ok\":false}"));
    f.service.on("POST", kConductores, FakeResponse::json(201, "{\"data\":" + kRosa + "}"));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    s.form->dniField()->setText(typed);
    // The pause starts only for a valid DNI; a refused text leaves no timer behind.
    QCOMPARE(f.debounce->pending(), valid);

    const std::optional<QString> message = valid ? std::nullopt : std::optional<QString>("El DNI debe tener 8 dígitos");
    // Asks directly, without the pause, so the lookup's own check is tested. A refused text sets
    // the message and sends nothing; an unsuccessful lookup of a valid DNI sets no message.
    runTask(s.form->triggerDniLookup());
    QCOMPARE(s.form->dniMessage(), message);
    QCOMPARE(f.dniRequests(), valid ? 1 : 0);

    // Name and licence are filled in so that the DNI is the only thing that can stop the save.
    s.form->nombreField()->setText("Rosa Quispe");
    s.form->licenciaField()->setText("Q1");
    runTask(s.form->save());
    QCOMPARE(s.form->dniMessage(), message);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kConductores);
    QCOMPARE(posts.size(), valid ? 1 : 0);
    if (valid) {
        // The typed text had blanks around it, so this shows that the trimmed DNI is what goes to
        // the service.
        QVERIFY(posts.first().body.startsWith("{\"dni_conductor\":\"12345678\","));
        QVERIFY(s.closed);
        QCOMPARE(s.result, std::optional<TerceroSheetResult>(TerceroSheetResult::saved));
    }
    // Nothing else went out (no lookup or write with the refused text).
    QCOMPARE(f.service.requests().size(), f.dniRequests() + posts.size() + f.listRequests());
}

void TstConductoresUi::saveChecks_data()
{
    QTest::addColumn<QString>("dni");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("licencia");
    QTest::addColumn<QStringList>("messages"); // DNI, name, licence; "" for none
    QTest::newRow("all empty: three messages at once")
        << "" << "" << ""
        << QStringList{"El DNI debe tener 8 dígitos", "El nombre es obligatorio", "La licencia es obligatoria"};
    // Blanks alone count as empty for the name, and the row below expects the same for the
    // licence.
    QTest::newRow("blank name") << "12345678" << "   " << "Q1" << QStringList{"", "El nombre es obligatorio", ""};
    QTest::newRow("blank licence") << "12345678" << "ROSA" << "  " << QStringList{"", "", "La licencia es obligatoria"};
}

void TstConductoresUi::saveChecks()
{
    QFETCH(QString, dni);
    QFETCH(QString, nombre);
    QFETCH(QString, licencia);
    QFETCH(QStringList, messages);
    Fixture f;
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    s.form->dniField()->setText(dni);
    s.form->nombreField()->setText(nombre);
    // The licence is set after the DNI because a full DNI fills in Z12345678. In the "blank
    // licence" row the two blanks must replace that default, or there would be nothing to complain
    // about.
    s.form->licenciaField()->setText(licencia);
    runTask(s.form->save());
    // A missing message becomes an empty QString, which equals the "" in the table, so one
    // comparison covers both cases.
    QCOMPARE(s.form->dniMessage().value_or(QString()), messages.at(0));
    QCOMPARE(s.form->nombreMessage().value_or(QString()), messages.at(1));
    QCOMPARE(s.form->licenciaMessage().value_or(QString()), messages.at(2));
    QVERIFY(f.service.requestsTo("POST", kConductores).isEmpty());
    QVERIFY(s.sheet && s.sheet->isVisible());
    // Typing in a field clears its message.
    QTest::keyClicks(s.form->nombreField(), "x");
    QTest::keyClicks(s.form->licenciaField(), "x");
    QCOMPARE(s.form->nombreMessage(), std::nullopt);
    QCOMPARE(s.form->licenciaMessage(), std::nullopt);
}

void TstConductoresUi::saveErrors_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("status"); // 0: time-out
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain body") << false << 400 << QByteArray("detalle") << "Error al guardar: detalle";
    // The message must keep everything after the colon inside the detail, and show the detail's
    // text without the JSON around it.
    QTest::newRow("a detail with a colon, not a JSON fragment")
        << false << 409 << QByteArray("{\"detail\":\"DNI ya registrado: 12345678\"}")
        << "Error al guardar: DNI ya registrado: 12345678";
    // For a validation list only the msg of the entry is shown; loc and type stay out of the text.
    QTest::newRow("validation list")
        << true << 422
        << QByteArray("{\"detail\":[{\"loc\":[\"body\",\"licencia_conductor\"],\"msg\":\"Licencia no válida\","
                      "\"type\":\"value_error\"}]}")
        << "Error al guardar: Licencia no válida";
    // A time-out has no body to quote, so the repository words it itself, differently for a create
    // and an update.
    QTest::newRow("create time-out") << false << 0 << QByteArray()
                                     << "Error al guardar: El guardado del conductor se demoró demasiado (timeout).";
    QTest::newRow("update time-out") << true << 0 << QByteArray()
                                     << "Error al guardar: La actualización del conductor se demoró demasiado (timeout).";
}

void TstConductoresUi::saveErrors()
{
    QFETCH(bool, edit);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Only the write that never gets an answer runs on a short deadline.
    Fixture f({.timeout = status ? RegisterRepository::defaultTimeout : 150ms});
    // never() leaves the request open, so only the repository's 150 ms deadline can end that save.
    const FakeResponse answer = status ? FakeResponse::json(status, body) : FakeResponse::never();
    f.service.on(edit ? "PUT" : "POST", edit ? conductorPath(5) : kConductores, answer);
    SheetFixture s(f, edit ? std::optional<Conductor>(conductorOf(kRosa)) : std::nullopt);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // An edit starts with kRosa's stored data; a new driver needs all three fields, or the save
    // would stop at the field checks before any request.
    if (!edit) {
        s.form->dniField()->setText("12345678");
        s.form->nombreField()->setText("Rosa Quispe");
        s.form->licenciaField()->setText("Q12345678");
    }
    runTask(s.form->save());
    // A refusal by the service appears in the DNI field's message, whatever the cause, time-outs
    // included.
    QCOMPARE(s.form->dniMessage(), std::optional<QString>(message));
    // After a failure the form must be ready for another try: no longer saving, the button enabled
    // and the sheet open.
    QVERIFY(!s.form->saving());
    QVERIFY(s.form->saveButton()->isEnabled());
    QVERIFY(!s.closed);
    // The typed data stays.
    QCOMPARE(s.form->nombreField()->text(), edit ? QStringLiteral("ROSA QUISPE") : QStringLiteral("Rosa Quispe"));
    QCOMPARE(s.form->licenciaField()->text(), QStringLiteral("Q12345678"));
}

// A register sheet opens with its form's saving mark: a running save keeps it open.
void TstConductoresUi::sheetStaysWhileSaving()
{
    Fixture f;
    f.service.on("GET", kConductores, FakeResponse::json(200, listOf(kRosa)));
    f.service.on("PUT", conductorPath(5), FakeResponse::json(200, "{\"data\":" + kRosa + "}").heldBack());
    SheetFixture s(f, conductorOf(kRosa));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // Not awaited yet: the save runs up to the held PUT, and the test acts on the sheet in the
    // meantime.
    QCoro::Task<void> saving = s.form->save();
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(s.form->saving());
    // Tries both ways out, the Escape key and a direct reject(); neither may close the sheet while
    // the write is open, since its outcome would then have no form to show in.
    QTest::keyClick(s.sheet, Qt::Key_Escape);
    s.sheet->reject();
    QVERIFY(s.sheet->isVisible());
    QVERIFY(!s.closed);
    f.service.releaseHeld();
    // A QCoro task can be moved but not copied, so it is handed over to be run to its end.
    runTask(std::move(saving));
    QTRY_VERIFY(s.closed);
    QCOMPARE(s.result, std::optional<TerceroSheetResult>(TerceroSheetResult::updated));
}

void TstConductoresUi::sendToTrash_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed and binned") << 200 << true;
    QTest::newRow("not confirmed") << 200 << false;
    QTest::newRow("refused by the service") << 409 << true;
}

void TstConductoresUi::sendToTrash()
{
    QFETCH(int, status);
    QFETCH(bool, confirm);
    Fixture f;
    f.service.on("GET", kConductores, FakeResponse::json(200, listOf(kRosa)));
    // Held back so that the buttons can be checked while the DELETE runs. The row that cancels
    // never reaches this answer.
    f.service.on("DELETE", conductorPath(5), FakeResponse::text(status, "en uso").heldBack());
    SheetFixture s(f, conductorOf(kRosa));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // The confirmation is awaited: the click returns with it on screen.
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    QPushButton *answer = nullptr;
    QTRY_VERIFY((answer = visibleButton(confirm ? QStringLiteral("terceroTrashConfirm")
                                                : QStringLiteral("terceroTrashCancel")))
                != nullptr);
    // Built before the click, since the confirmed DELETE may follow it at once.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    answer->click();
    if (!confirm) {
        // Cancelling closes the confirmation alone; the sheet stays open and idle, and no DELETE
        // was sent.
        QTRY_VERIFY(!visibleButton(QStringLiteral("terceroTrashCancel")));
        QVERIFY(!s.form->saving());
        QVERIFY(!s.closed);
        QVERIFY(f.service.requestsTo("DELETE", conductorPath(5)).isEmpty());
        return;
    }
    QVERIFY(held.wait(5000));
    // Saving while the bin runs: no second save, no cancel.
    QVERIFY(s.form->saving());
    // Both buttons are locked while the bin runs and must come back if the service refuses, which
    // the 409 row checks at the end.
    QVERIFY(!s.form->trashButton()->isEnabled());
    QVERIFY(!s.form->cancelButton()->isEnabled());
    f.service.releaseHeld();
    if (status == 200) {
        QTRY_VERIFY(s.closed);
        QCOMPARE(s.result, std::optional<TerceroSheetResult>(TerceroSheetResult::deleted));
        QCOMPARE(f.listRequests(), 1); // the list was reloaded before it closed
        return;
    }
    QTRY_VERIFY(!s.form->saving());
    QVERIFY(!s.closed);
    QVERIFY(s.form->trashButton()->isEnabled());
    QVERIFY(s.form->cancelButton()->isEnabled());
    // No screen is open in this test, so the count starts at 0: a load could only come from the
    // bin itself, and a refused one must not reload.
    QCOMPARE(f.listRequests(), 0);
}

void TstConductoresUi::snapshots_data()
{
    addSnapshotRows();
}

void TstConductoresUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(dark);
    Fixture f;
    f.service.on("GET", kConductores, FakeResponse::json(200, listOf(kRosa + "," + kLuis + "," + kNameless)));
    f.service.on("GET", kDniPath, FakeResponse::json(200, dniAnswer("ANA TORRES", "A11112222")));
    f.service.on("PUT", conductorPath(5), FakeResponse::json(409, "{\"detail\":\"DNI ya registrado: 12345678\"}"));
    ShownScreen<ConductoresScreen> screen({width, 800}, f.controller, nullptr);
    // Makes the screen paint its palette background itself, so the picture does not depend on what
    // lies behind it.
    screen.setAutoFillBackground(true);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    saveSnapshot(&screen, QStringLiteral("conductores_screen_%1_%2").arg(dark ? "dark" : "light").arg(width));

    // A new driver prefilled by the lookup.
    auto *sheet = showConductorSheet(&screen, f.controller, std::nullopt, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto *form = sheet->findChild<ConductorSheetForm *>();
    // The whole DNI at once starts the pause, and firing the timer by hand skips the 500 ms.
    form->dniField()->setText("12345678");
    f.debounce->fire();
    // The picture is taken only after the answer has filled the name, so it shows the prefilled
    // form and not the spinner.
    QTRY_COMPARE(form->nombreField()->text(), QStringLiteral("ANA TORRES"));
    saveSnapshotOver(screen, {sheet}, QStringLiteral("conductor_sheet_new_%1_%2").arg(dark ? "dark" : "light").arg(width));
    sheet->reject();
    // The next sheet opens over the same screen, so the first must be gone, or it would still be
    // the modal window.
    QTRY_VERIFY(!QGuiApplication::modalWindow());

    // An edit whose save was refused.
    sheet = showConductorSheet(&screen, f.controller, conductorOf(kRosa), {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    form = sheet->findChild<ConductorSheetForm *>();
    // The PUT answers 409, so the sheet stays open with the refusal in it, which is the state to
    // be pictured.
    runTask(form->save());
    QVERIFY(form->dniMessage());
    saveSnapshotOver(screen, {sheet}, QStringLiteral("conductor_sheet_edit_%1_%2").arg(dark ? "dark" : "light").arg(width));
    sheet->reject();
    // The theme outlives this row's widgets, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstConductoresUi)

} // namespace tst_conductores_ui

#include "tst_conductores_ui.moc"
