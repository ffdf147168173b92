/*
 * Drives the supplier list screen and the supplier sheet with mouse clicks, key presses and field
 * edits against a scripted fake HTTP service, and checks what shows on screen together with what
 * the service received. A test builds its Fixture, scripts the routes needed at opening and then
 * shows the screen or sheet, in that order, because these can load data by themselves once shown.
 * A list of answers on one route is used up one per request. The sheet works through the fixture's
 * controller and repository, so the fixture has to outlive it. Toasts and closings may come later
 * through the event loop, hence the waiting QTRY checks.
 */
#include "core/api/http.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "features/modules/proveedores/ui/proveedor_sheet.h"
#include "features/modules/proveedores/ui/proveedores_screen.h"
#include "register_ui_test_support.h"
#include "routes/lookups_routes.h"
#include "routes/proveedores_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_proveedores_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Carries an e-mail, unlike the other two, so its list row gets a second detail line. Its id 12 is
// the one the tests pass to proveedorPath, proveedorCuentasPath and proveedorStatusPath, so a
// change here breaks those routes.
const QByteArray kSur = "{\"id_proveedor\":12,\"ruc_proveedor\":\"20123456789\",\"razon_social\":\"TRANSPORTES SUR\","
                        "\"es_activo\":true,\"email\":\"ventas@sur.pe\"}";
// Served first although its name sorts last: with ids 3, 12 and 7 in that order, a list sorted by
// name or by id would show up as a different order.
const QByteArray kZeta = "{\"id_proveedor\":3,\"ruc_proveedor\":\"20555555555\",\"razon_social\":\"ZETA\",\"es_activo\":true}";
// The empty razon_social makes the list fall back to a name built from the id, "Proveedor 7".
const QByteArray kNameless = "{\"id_proveedor\":7,\"ruc_proveedor\":\"10456789012\",\"razon_social\":\"\",\"es_activo\":true}";

// Inherits the base constructors so that a test can pass settings, as saveErrors does with a short
// time-out.
struct Fixture : RegisterFixture<ProveedoresApi, ProveedoresRepository, ProveedoresController>
{
    using RegisterFixture::RegisterFixture;
    // Counts the list reads that reached the service, which is how the tests tell a real reload
    // from one that was held back.
    int listRequests() const { return requestsTo("GET", kProveedores); }
};

// A sheet over a window where toasts show.
struct SheetFixture : RegisterSheetFixture<TerceroSheetResult, ProveedorSheetForm, PageHostWindow>
{
    // Without a supplier the sheet opens for a new one; with a supplier it opens as an edit. The
    // lambda captures the constructor's parameters by reference, so it has to run while the base
    // is being built and must not be kept.
    explicit SheetFixture(Fixture &f, std::optional<Proveedor> proveedor = std::nullopt)
        : RegisterSheetFixture([&](QWidget *window, auto done) {
            // The supplier is moved out here, so the lambda can open just one sheet with it.
            return showProveedorSheet(window, f.controller, f.repository, std::move(proveedor), done);
        })
    {
        // Shortens the pause between typing a RUC and its automatic lookup. The form already
        // exists at this point because the base constructor has opened the sheet.
        form->setLookupDebounceMs(20);
    }
};

// Parses the same bytes the service sends, so an edit sheet and a list answer describe one
// supplier with the same id.
Proveedor sur()
{
    return Proveedor::fromJson(QJsonDocument::fromJson(kSur).object());
}

// Searches the widgets of the whole application, since a confirmation may be a window of its own
// outside the sheet. The text must match exactly and hidden labels do not count, but a label
// scrolled out of view still does, because isVisible ignores that.
bool labelShown(const QString &text)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && l->text() == text)
            return true;
    return false;
}

// Adds one account through the form and returns when the add has ended, whether it was accepted or
// refused. On a new supplier the account stays in the form until the save; on a stored one, as in
// storedAccounts, the same call posts it at once.
void addPending(ProveedorSheetForm *form, const QString &banco, const QString &numero = {}, int tipo = -1)
{
    // The button toggles, so a click while the form is open would hide it.
    if (!form->cuentaFormOpen())
        QTest::mouseClick(form->cuentaFormToggle(), Qt::LeftButton);
    form->bancoField()->setText(banco);
    // Written even when empty, so that a number left from an earlier entry cannot slip into this
    // account.
    form->numeroField()->setText(numero);
    // The default -1 leaves the chosen type alone. Passing it on would clear the selection, since
    // -1 means no item to a combo box.
    if (tipo >= 0)
        form->tipoBox()->setCurrentIndex(tipo);
    runTask(form->addCuenta());
}

} // namespace

// QtTest runs each private slot as a test, and runs it once per row when a slot of the same name
// ending in _data supplies rows. Each test builds its own Fixture, so scripted answers and request
// counts do not carry over from one to the next.
class TstProveedoresUi : public QObject
{
    Q_OBJECT
private slots:
    void listInServiceOrder();
    void rebuildChecksAreNotForced();
    void bankOptions_data();
    void bankOptions();
    void pendingAccounts();
    void createWithAccountsFromTheScreen();
    void closingWhileCreatingStillSendsTheAccounts_data();
    void closingWhileCreatingStillSendsTheAccounts();
    void rucPrefill();
    void saveErrors_data();
    void saveErrors();
    void storedAccounts();
    void storedAccountsFailToLoad();
    void sendToTrash_data();
    void sendToTrash();
    void snapshots_data();
    void snapshots();
};

void TstProveedoresUi::listInServiceOrder()
{
    Fixture f;
    // The screen's first load takes the 200, and the forced refresh further down takes the 500.
    f.service.on("GET", kProveedores,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kZeta + "," + kSur + "," + kNameless)),
                                     FakeResponse::text(500, "caído")});
    ShownScreen<ProveedoresScreen> screen({390, 700}, f.controller, f.repository, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    const QAbstractItemModel *model = screen.listView()->model();
    QCOMPARE(displayNames(model), QStringList({"ZETA", "TRANSPORTES SUR", "Proveedor 7"}));
    // The role Qt::UserRole + 2 holds the detail lines of a row. A missing e-mail leaves its line
    // out instead of showing an empty one, which is why the next row has a single entry.
    QCOMPARE(model->index(1, 0).data(Qt::UserRole + 2).toStringList(), QStringList({"RUC: 20123456789", "Email: ventas@sur.pe"}));
    QCOMPARE(model->index(2, 0).data(Qt::UserRole + 2).toStringList(), QStringList{"RUC: 10456789012"});

    // The refresh has ended when runTask returns, so the error can be read without waiting. It
    // replaces the list even though rows had loaded before.
    runTask(f.controller.refresh(true));
    QCOMPARE(screen.listState(), RegisterListScreen::ListState::error);
    QCOMPARE(screen.errorText()->text(), QStringLiteral("Exception: Error listando proveedores (500): caído"));
}

// A check caused by a rebuild is subject to the controller's 500 ms rule.
void TstProveedoresUi::rebuildChecksAreNotForced()
{
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf(kZeta)));
    ShownScreen<ProveedoresScreen> screen({390, 700}, f.controller, f.repository, nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    // The baseline: showing the screen cost one list read.
    QCOMPARE(f.listRequests(), 1);
    // The screen's own pause has passed, the controller's interval has not.
    f.controller.setMinRefreshInterval(10s);
    // Six seconds on the fixture's clock, short of the ten-second interval set just above.
    f.clock.advanceMs(6000);
    // Changing the search makes the screen rebuild, and the rebuild is what asks for the check.
    f.controller.setSearch("z");
    // Gives a wrongly sent request time to arrive. Without this pause the unchanged count below
    // would prove nothing.
    processEventsFor(50);
    QCOMPARE(f.listRequests(), 1);
    // The clock is now 6000 + 5000 = 11000 ms past the first load, beyond the ten seconds, so the
    // next rebuild's check goes through.
    f.clock.advanceMs(5000);
    f.controller.setSearch("ze");
    QTRY_COMPARE(f.listRequests(), 2);
}

void TstProveedoresUi::bankOptions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    // Two spaces count as nothing typed and offer the whole list.
    QTest::newRow("blank: every bank") << "  " << ProveedorSheetForm::bancos;
    // "MiBanco" holds "banco" once lower-cased.
    QTest::newRow("banco") << "banco" << QStringList{"Banco Pichincha", "MiBanco", "Banco de la Nación"};
    QTest::newRow("nacion: the accent is not folded") << "nacion" << QStringList{};
    // Case is ignored for accented letters too: "PERÚ" finds "Perú". The expected lists also fix
    // the order of the offers.
    QTest::newRow("upper case typed") << "PERÚ" << QStringList{"BBVA Perú", "Scotiabank Perú"};
}

void TstProveedoresUi::bankOptions()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    Fixture f;
    SheetFixture s(f);
    QTest::mouseClick(s.form->cuentaFormToggle(), Qt::LeftButton);
    QVERIFY(s.form->bancoField()->isVisible());
    // Key clicks go through the field's own input handling, as a user's typing does; setText would
    // not emit textEdited.
    QTest::keyClicks(s.form->bancoField(), typed);
    QCOMPARE(s.form->bancoOptionsModel()->stringList(), offered);
}

// Follows one sheet for a new supplier from the first hint to Cancel. Accounts added here live in
// the form alone, so the service must have seen no request at any checkpoint.
void TstProveedoresUi::pendingAccounts()
{
    Fixture f;
    SheetFixture s(f);
    QCOMPARE(s.form->cuentasNote(), QStringLiteral("Opcional: agrega cuentas y se guardarán con el proveedor."));
    QCOMPARE(s.form->cuentaFormToggle()->text(), QStringLiteral("Agregar cuenta"));
    QTest::mouseClick(s.form->cuentaFormToggle(), Qt::LeftButton);
    QCOMPARE(s.form->cuentaFormToggle()->text(), QStringLiteral("Ocultar formulario"));
    QVERIFY(s.form->cuentasNote().isEmpty());

    // Without a bank nothing is added.
    s.form->bancoField()->setText("   ");
    // The number is filled in so that the blank bank alone causes the refusal.
    s.form->numeroField()->setText("191-1");
    runTask(s.form->addCuenta());
    QTRY_COMPARE(lastToast(), QStringLiteral("Ingresa el nombre del banco"));
    QVERIFY(s.form->pendingCuentas().isEmpty());
    // The form stays open after a refusal, so the user can put in the bank without starting again.
    QVERIFY(s.form->cuentaFormOpen());

    // Outer spaces go and inner ones stay: "  191 22-A " is kept as "191 22-A". Type index 3 is
    // "Detracciones", and PEN is the currency when none was chosen.
    addPending(s.form, " BCP ", "  191 22-A ", 3);
    QTRY_COMPARE(lastToast(), QStringLiteral("Cuenta agregada"));
    QVERIFY(!s.form->cuentaFormOpen());
    QCOMPARE(s.form->pendingCuentas().size(), 1);
    const CuentaProveedorInput first = s.form->pendingCuentas().first();
    QCOMPARE(first, (CuentaProveedorInput{"BCP", "Detracciones", "PEN", QStringLiteral("191 22-A"), std::nullopt}));
    // The form opens again empty, with the last type and currency.
    QTest::mouseClick(s.form->cuentaFormToggle(), Qt::LeftButton);
    QVERIFY(s.form->bancoField()->text().isEmpty());
    QVERIFY(s.form->numeroField()->text().isEmpty());
    QCOMPARE(s.form->tipoBox()->currentText(), QStringLiteral("Detracciones"));
    // The form is already open here, so the next addPending does not click the toggle and this
    // currency goes to Interbank.
    s.form->monedaBox()->setCurrentIndex(1);
    addPending(s.form, "Interbank");
    addPending(s.form, "MiBanco");
    QCOMPARE(s.form->pendingCuentas().size(), 3);
    QCOMPARE(s.form->pendingCuentas().at(1).moneda, QStringLiteral("USD"));

    // Each card shows its bank and line; "Quitar cuenta" removes one at once.
    const QList<QToolButton *> removes = s.form->cuentaDeleteButtons();
    // The buttons follow the order of the accounts: BCP, Interbank, MiBanco. Index 1 therefore
    // removes Interbank and MiBanco moves up to its place. The list was taken before the click, so
    // do not use it for the cards afterwards.
    QCOMPARE(removes.size(), 3);
    QCOMPARE(removes.first()->toolTip(), QStringLiteral("Quitar cuenta"));
    QVERIFY(labelShown(QStringLiteral("Detracciones · 191 22-A · PEN")));
    QTest::mouseClick(removes.at(1), Qt::LeftButton);
    QCOMPARE(s.form->pendingCuentas().size(), 2);
    QCOMPARE(s.form->pendingCuentas().at(1).banco, QStringLiteral("MiBanco"));
    QVERIFY(f.service.requests().isEmpty()); // nothing sent before the save

    // Cancelling drops them without a request.
    QTest::mouseClick(s.form->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(s.closed);
    // A cancelled sheet closes without a result, which sets it apart from saved and deleted.
    QVERIFY(!s.result);
    QVERIFY(f.service.requests().isEmpty());
}

// Follows a create through the whole screen: first load, sheet, supplier POST, one POST per
// pending account and the reload. The supplier is already stored when its accounts are sent, so a
// refused account is reported without undoing the supplier.
void TstProveedoresUi::createWithAccountsFromTheScreen()
{
    Fixture f;
    // The second list answer is held back to keep the reload open, which makes the order of the
    // two toasts visible.
    f.service.on("GET", kProveedores,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kZeta)), FakeResponse::json(200, listOf(kZeta + "," + kSur)).heldBack()});
    // The id in this answer, 12, is what the account requests need for their path.
    f.service.on("POST", kProveedores, FakeResponse::json(201, "{\"data\":" + kSur + "}"));
    f.service.on("POST", proveedorCuentasPath(12),
                 QList<FakeResponse>{FakeResponse::json(201, "{\"data\":{\"id_cuenta\":1,\"banco\":\"BCP\"}}"),
                                     FakeResponse::json(409, "{\"detail\":\"CCI duplicado: 0021\"}")});
    PageHostWindow w;
    auto *screen = &w.show(new ProveedoresScreen(f.controller, f.repository, nullptr));
    QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::list);
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    ProveedorSheetForm *form = nullptr;
    // The assignment sits inside the condition so that each retry searches again until the sheet
    // exists.
    QTRY_VERIFY((form = screen->findChild<ProveedorSheetForm *>()) != nullptr);
    form->rucField()->setText("20123456789");
    // Typed in lower case: normalised as an edit is.
    form->razonSocialField()->setText("transportes   sur");
    addPending(form, "BCP");
    addPending(form, "BBVA Perú");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // The reload the create started is held: the account refusal shows first,
    // in the service's own words; the screen's toast once the reload ended.
    QTRY_COMPARE(lastToast(), QStringLiteral("Proveedor guardado, pero una cuenta no se pudo registrar: CCI duplicado: 0021"));
    QTRY_VERIFY(!screen->findChild<ProveedorSheetForm *>());
    // One held request proves that the reload had started and was still waiting when the account
    // toast showed.
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.service.releaseHeld();
    QTRY_COMPARE(lastToast(), QStringLiteral("Proveedor guardado"));
    // The first load and one reload: saving must not make the screen read the list twice.
    QCOMPARE(f.listRequests(), 2);
    const QList<FakeRequest> created = f.service.requestsTo("POST", kProveedores);
    QCOMPARE(created.size(), 1);
    // "transportes   sur" went out in capitals with its run of spaces reduced to one.
    QVERIFY(created.first().body.startsWith("{\"ruc_proveedor\":\"20123456789\",\"razon_social\":\"TRANSPORTES SUR\""));
    const QList<FakeRequest> cuentas = f.service.requestsTo("POST", proveedorCuentasPath(12));
    // Both accounts were sent, in the order in which they were added.
    QCOMPARE(cuentas.size(), 2);
    QVERIFY(cuentas.at(1).body.startsWith("{\"banco\":\"BBVA Perú\""));
}

void TstProveedoresUi::closingWhileCreatingStillSendsTheAccounts_data()
{
    QTest::addColumn<QString>("attempt");
    QTest::newRow("Cancel pressed") << "cancel";
    QTest::newRow("Escape pressed") << "escape";
    QTest::newRow("sheet destroyed") << "destroy";
}

// Holds the supplier's answer and tries to leave the sheet meanwhile. The accounts cannot be sent
// before that answer, as their path needs the new id, so they must survive the attempt to close.
void TstProveedoresUi::closingWhileCreatingStillSendsTheAccounts()
{
    QFETCH(QString, attempt);
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf("")));
    f.service.on("POST", kProveedores, FakeResponse::json(201, "{\"data\":" + kSur + "}").heldBack());
    f.service.on("POST", proveedorCuentasPath(12),
                 FakeResponse::json(201, "{\"data\":{\"id_cuenta\":1,\"banco\":\"BCP\"}}"));
    // Declared after the fixture, so the sheet is destroyed before the controller and repository
    // it uses.
    auto s = std::make_unique<SheetFixture>(f);
    QVERIFY(QTest::qWaitForWindowExposed(s->sheet));
    s->form->rucField()->setText("20123456789");
    addPending(s->form, "BCP");
    addPending(s->form, "Interbank");
    // The spy is set up before the click, so the signal cannot be missed.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QTest::mouseClick(s->form->saveButton(), Qt::LeftButton);
    // Saving is already on when the click returns, so there is no gap in which Cancel could still
    // close the sheet.
    QVERIFY(s->form->saving());
    QVERIFY(held.wait(5000));

    if (attempt == QLatin1String("destroy")) {
        // Deletes the sheet directly, and the form goes with it. What sends the accounts
        // afterwards must not depend on either.
        delete s->sheet.data();
        QVERIFY(s->form.isNull());
    } else {
        if (attempt == QLatin1String("cancel"))
            QTest::mouseClick(s->form->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(s->sheet, Qt::Key_Escape);
        // Lets a close queued by the click or the key take effect before the sheet is checked.
        QCoreApplication::processEvents();
        QVERIFY(!s->closed);
        QVERIFY(s->sheet->isVisible());
    }
    f.service.releaseHeld();
    // Two requests, one each for BCP and Interbank, sent after the supplier's answer was let go.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("POST", proveedorCuentasPath(12)).size(), 2, 5000);
    if (attempt != QLatin1String("destroy")) {
        QTRY_VERIFY_WITH_TIMEOUT(s->closed, 5000);
        // The earlier Cancel or Escape leaves no trace: the sheet closes by itself and reports
        // saved.
        QCOMPARE(s->result, std::optional<TerceroSheetResult>(TerceroSheetResult::saved));
    }
}

void TstProveedoresUi::rucPrefill()
{
    Fixture f;
    // The name comes with outer spaces, and the form is expected to show it trimmed as "SUR SAC".
    f.service.on("GET", rucLookup("20123456789"),
                 FakeResponse::json(200, "{\"ruc\":\"20123456789\",\"razon_social\":\" SUR SAC \",\"direccion\":\"AV. SOL 1\","
                                         "\"nombre_comercial\":\"SUR\"}"));
    SheetFixture s(f);
    // Filled in before the lookup. The service offers "SUR" for this field, and the user's text
    // must win.
    s.form->nombreComercialField()->setText("YA ESCRITO");
    // Typing the eleventh digit is enough; no button is pressed for this lookup.
    QTest::keyClicks(s.form->rucField(), "20123456789");
    QTRY_COMPARE(s.form->razonSocialField()->text(), QStringLiteral("SUR SAC"));
    QCOMPARE(s.form->direccionField()->text(), QStringLiteral("AV. SOL 1"));
    QCOMPARE(s.form->nombreComercialField()->text(), QStringLiteral("YA ESCRITO"));
    // Eleven key presses led to a single lookup.
    QCOMPARE(f.service.requestsTo("GET", rucLookup("20123456789")).size(), 1);

    // Manual: ten digits are refused before any request.
    s.form->rucField()->setText("2012345678");
    QTest::mouseClick(s.form->consultarRucButton(), Qt::LeftButton);
    QTRY_COMPARE(s.form->rucMessage(), std::optional<QString>("El RUC debe tener 11 dígitos"));
    // A lookup the service refuses shows the controller's text.
    f.clock.advanceMs(1000);
    f.service.on("GET", rucLookup("20999999999"), FakeResponse::text(404, "no"));
    s.form->rucField()->setText("20999999999");
    runTask(s.form->lookupRuc(true));
    // The earlier message about the length is replaced, and the text keeps its "Exception: "
    // prefix, unlike the messages in saveErrors.
    QCOMPARE(s.form->rucMessage(), std::optional<QString>("Exception: Error consultando RUC (404): no"));
}

void TstProveedoresUi::saveErrors_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("status"); // 0: time-out
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Only the detail is shown, without the status or the JSON around it. The next row has no
    // JSON, so its body is shown as it came.
    QTest::newRow("create, 409 with detail") << false << 409 << QByteArray("{\"detail\":\"RUC ya registrado: 20123456789\"}")
                                            << "Error al guardar: RUC ya registrado: 20123456789";
    QTest::newRow("update, 422 without detail") << true << 422 << QByteArray("no procesable")
                                               << "Error al guardar: no procesable";
    // A create and an update that run out of time have different sentences, so both need a row.
    QTest::newRow("create, time-out") << false << 0 << QByteArray()
                                      << "Error al guardar: El guardado del proveedor se demoró demasiado (timeout).";
    QTest::newRow("update, time-out") << true << 0 << QByteArray()
                                      << "Error al guardar: La actualización del proveedor se demoró demasiado (timeout).";
}

void TstProveedoresUi::saveErrors()
{
    QFETCH(bool, edit);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Status 0 marks the time-out rows, which get 150 ms so that they end quickly. The other rows
    // keep the default limit, so a slow machine does not turn a refusal into a time-out.
    Fixture f({.timeout = status ? RegisterRepository::defaultTimeout : 150ms});
    const FakeResponse answer = status ? FakeResponse::json(status, body) : FakeResponse::never();
    f.service.on("POST", kProveedores, answer);
    f.service.on("PUT", proveedorPath(12), answer);
    // An edit sheet reads the stored accounts when it opens, so this route must answer in the
    // update rows.
    f.service.on("GET", proveedorCuentasPath(12), FakeResponse::json(200, "{\"items\":[]}"));
    SheetFixture s(f, edit ? std::optional<Proveedor>(sur()) : std::nullopt);
    if (!edit) {
        // A pending account in the create rows shows that a failed save keeps it for the next try.
        addPending(s.form, "BCP");
        s.form->rucField()->setText("20123456789");
    }
    s.form->emailField()->setText("  ");
    runTask(s.form->save());
    // The message appears at the RUC field whatever the cause, time-outs included.
    QCOMPARE(s.form->rucMessage(), std::optional<QString>(message));
    QVERIFY(s.sheet->isVisible());
    QVERIFY(!s.form->saving());
    QCOMPARE(s.form->pendingCuentas().size(), edit ? 0 : 1);
    // No account may go out when the supplier itself was not stored.
    QVERIFY(f.service.requestsTo("POST", proveedorCuentasPath(12)).isEmpty());
    // A blank e-mail is accepted and sent as null.
    const QList<FakeRequest> writes = edit ? f.service.requestsTo("PUT", proveedorPath(12)) : f.service.requestsTo("POST", kProveedores);
    // Guards first(), which must not be called on an empty list.
    if (!writes.isEmpty())
        QVERIFY(writes.first().body.endsWith("\"email\":null}"));
}

// Works on a supplier that is already stored: deleting or adding an account goes to the service at
// once and does not wait for the save.
void TstProveedoresUi::storedAccounts()
{
    Fixture f;
    // The first answer fills the sheet when it opens; the second, without account 5, serves the
    // read that follows the deletion.
    f.service.on("GET", proveedorCuentasPath(12),
                 QList<FakeResponse>{FakeResponse::json(200, "{\"items\":[{\"id_cuenta\":5,\"banco\":\"BCP\",\"numero_cuenta\":\"191-1\"},"
                                                             "{\"id_cuenta\":6,\"banco\":\"BanBif\",\"tipo_cuenta\":\"ahorro\","
                                                             "\"moneda\":\"USD\"}]}"),
                                     FakeResponse::json(200, "{\"items\":[{\"id_cuenta\":6,\"banco\":\"BanBif\"}]}")});
    f.service.on("DELETE", "/api/auth/proveedores/12/cuentas/5", FakeResponse::json(204, ""));
    f.service.on("POST", proveedorCuentasPath(12), FakeResponse::json(422, "{\"detail\":\"Banco desconocido\"}"));
    SheetFixture s(f, sur());
    QTRY_COMPARE(s.form->storedCuentas().size(), 2);
    QCOMPARE(s.form->cuentasView(), ProveedorSheetForm::CuentasView::body);
    QVERIFY(s.form->cuentasNote().isEmpty());
    // The rows show once the sheet has laid them out, later on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(labelShown(QStringLiteral("corriente · 191-1 · PEN")), 10000);
    // Account 6 has no number, so its line leaves that part out. Account 5 came without type and
    // currency and is shown as corriente and PEN.
    QTRY_VERIFY_WITH_TIMEOUT(labelShown(QStringLiteral("ahorro · USD")), 10000);
    QCOMPARE(s.form->cuentaDeleteButtons().first()->toolTip(), QStringLiteral("Eliminar cuenta"));

    // Cancelling the confirmation keeps it.
    QTest::mouseClick(s.form->cuentaDeleteButtons().first(), Qt::LeftButton);
    QTRY_VERIFY(labelShown(QStringLiteral("¿Eliminar cuenta BCP PEN?")));
    // The question waited for above shows that the dialog is up, so the button can be looked up at
    // once.
    visibleButton(QStringLiteral("terceroTrashCancel"))->click();
    processEventsFor(20);
    QVERIFY(f.service.requestsTo("DELETE", "/api/auth/proveedores/12/cuentas/5").isEmpty());
    // Confirmed: deleted, then the list read again.
    QTest::mouseClick(s.form->cuentaDeleteButtons().first(), Qt::LeftButton);
    QTRY_VERIFY(visibleButton(QStringLiteral("terceroTrashConfirm")));
    visibleButton(QStringLiteral("terceroTrashConfirm"))->click();
    QTRY_COMPARE(s.form->storedCuentas().size(), 1);
    QTRY_COMPARE(lastToast(), QStringLiteral("Cuenta eliminada"));
    // One DELETE after two rounds of the dialog: the cancelled one sent nothing.
    QCOMPARE(f.service.requestsTo("DELETE", "/api/auth/proveedores/12/cuentas/5").size(), 1);

    // An add the service refuses keeps the form open with what was typed.
    addPending(s.form, "Caja Arequipa", "44");
    // This toast quotes the whole JSON body with the status, while an account refused during a
    // create shows just the detail.
    QTRY_COMPARE(lastToast(), QStringLiteral("Error creando cuenta del proveedor (422): {\"detail\":\"Banco desconocido\"}"));
    QVERIFY(s.form->cuentaFormOpen());
    QCOMPARE(s.form->numeroField()->text(), QStringLiteral("44"));
    // A refused account must not turn into a pending one, which would wait for a later save.
    QVERIFY(s.form->pendingCuentas().isEmpty());
}

void TstProveedoresUi::storedAccountsFailToLoad()
{
    Fixture f;
    // The retry is answered with a null list, which counts as having no accounts and not as an
    // error.
    f.service.on("GET", proveedorCuentasPath(12),
                 QList<FakeResponse>{FakeResponse::text(500, "caído"), FakeResponse::json(200, "{\"items\":null}")});
    SheetFixture s(f, sur());
    QTRY_COMPARE(s.form->cuentasView(), ProveedorSheetForm::CuentasView::error);
    QCOMPARE(s.form->cuentasMessage(), std::optional<QString>("Error listando cuentas del proveedor (500): caído"));
    // The note stays empty on a failure, so that a failed load is not taken for a supplier without
    // accounts.
    QVERIFY(s.form->cuentasNote().isEmpty());
    QTest::mouseClick(s.form->retryCuentasButton(), Qt::LeftButton);
    QTRY_COMPARE(s.form->cuentasView(), ProveedorSheetForm::CuentasView::body);
    QCOMPARE(s.form->cuentasNote(), QStringLiteral("No hay cuentas"));
}

void TstProveedoresUi::sendToTrash_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("binned") << 200;
    QTest::newRow("refused with 409") << 409;
}

void TstProveedoresUi::sendToTrash()
{
    QFETCH(int, status);
    Fixture f;
    // There is no list screen in this test, so the one list read expected after a success comes
    // from the sheet and its controller.
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf(kSur)));
    f.service.on("GET", proveedorCuentasPath(12), FakeResponse::json(200, "{\"items\":[]}"));
    // Both rows get the same body; its detail matters just for the 409.
    f.service.on("PATCH", proveedorStatusPath(12), FakeResponse::json(status, "{\"detail\":\"Con pagos\"}"));
    SheetFixture s(f, sur());
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    QVERIFY(visibleButton(QStringLiteral("terceroTrashConfirm")));
    visibleButton(QStringLiteral("terceroTrashConfirm"))->click();
    if (status == 200) {
        QTRY_VERIFY(s.closed);
        QCOMPARE(s.result, std::optional<TerceroSheetResult>(TerceroSheetResult::deleted));
        QCOMPARE(f.listRequests(), 1);
        return;
    }
    // Waits until the refused change has ended, when the sheet can be used again and stays open.
    QTRY_VERIFY_WITH_TIMEOUT(!s.form->saving(), 10000);
    QVERIFY(!s.closed);
    QTRY_COMPARE(lastToast(), QStringLiteral("No se pudo enviar a papelera: Exception: Error cambiando estado del proveedor (409): "
                                         "{\"detail\":\"Con pagos\"}"));
    // Nothing changed at the service, so the list is not read again.
    QCOMPARE(f.listRequests(), 0);
}

void TstProveedoresUi::snapshots_data()
{
    addSnapshotRows();
}

void TstProveedoresUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Comes before the theme is touched, so a skipped row leaves the application's theme as it
    // was.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(dark);
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf(kZeta + "," + kSur + "," + kNameless)));
    f.service.on("GET", proveedorCuentasPath(12),
                 FakeResponse::json(200, "{\"items\":[{\"id_cuenta\":5,\"banco\":\"BCP\",\"numero_cuenta\":\"191-22334455-0-12\"},"
                                         "{\"id_cuenta\":6,\"banco\":\"Banco de la Nación\",\"tipo_cuenta\":\"Detracciones\"}]}"));
    ShownScreen<ProveedoresScreen> screen({width, 800}, f.controller, f.repository, nullptr);
    screen.setAutoFillBackground(true);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    saveSnapshot(&screen, QStringLiteral("proveedores_screen_%1_%2").arg(dark ? "dark" : "light").arg(width));

    // Draws the sheet over the screen behind it, with the theme and the width in the picture's
    // name, so that the rows do not overwrite each other.
    const auto sheetPicture = [&](ModuleSheet<TerceroSheetResult> *sheet, const QString &name) {
        // Pending layouts settle first.
        processEventsFor(50);
        saveSnapshotOver(screen, {sheet}, QStringLiteral("%1_%2_%3").arg(name, dark ? "dark" : "light").arg(width));
    };
    // A new supplier with a pending account and the account form open.
    auto *sheet = showProveedorSheet(&screen, f.controller, f.repository, std::nullopt, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto *form = sheet->findChild<ProveedorSheetForm *>();
    // Ten digits are one too few, so the lookup below puts its message into the first picture.
    form->rucField()->setText("2012345678");
    runTask(form->lookupRuc(true));
    sheetPicture(sheet, QStringLiteral("proveedor_sheet_top"));
    addPending(form, "BCP", "191-22334455-0-12");
    // The add has closed the account form; this click opens it again for the picture.
    QTest::mouseClick(form->cuentaFormToggle(), Qt::LeftButton);
    // The new card has to be laid out before the scroll area can work out where the button is.
    processEventsFor(50);
    if (auto *scroll = sheet->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(form->addCuentaButton());
    sheetPicture(sheet, QStringLiteral("proveedor_sheet_new"));
    sheet->reject();
    // The first sheet must be gone before the next opens, or it could end up in that picture too.
    QTRY_VERIFY(!QGuiApplication::modalWindow());

    // An edit with its stored accounts.
    sheet = showProveedorSheet(&screen, f.controller, f.repository, sur(), {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    form = sheet->findChild<ProveedorSheetForm *>();
    // Without this wait the picture could catch the accounts while they are still loading.
    QTRY_COMPARE(form->storedCuentas().size(), 2);
    processEventsFor(50);
    if (auto *scroll = sheet->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(form->trashButton());
    sheetPicture(sheet, QStringLiteral("proveedor_sheet_edit"));
    sheet->reject();
    // The theme belongs to the whole application, so the light one is put back for whatever runs
    // next.
    useTheme(false);
}

// Stands inside the namespace so that the class can be named directly. The moc file is included
// after it because a Q_OBJECT class declared in a .cpp needs its generated code in the same unit.
KORVAN_UI_TEST_MAIN(TstProveedoresUi)

} // namespace tst_proveedores_ui

#include "tst_proveedores_ui.moc"
