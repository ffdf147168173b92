/*
 * Tests the field that picks a department, province, district and optional place, together with
 * the sheet it opens, against a fake service. Fixture supplies the catalogue, the window and a
 * list of reported changes; its field() builds a selector that starts loading departments on its
 * own, and openAndSettle() brings up the sheet and waits for its first loads. Tests then act on
 * the sheet's inputs by object name and check what the field keeps. A reply that a test replaces
 * must be registered before the field or the step that asks for it. Held replies keep a loading
 * state in place until the test has looked at it.
 */
#include "core/api/http.h"
#include "fake_service.h"
#include "finished_replies.h"
#include "features/lookups/ubigeos_api.h"
#include "features/lookups/ui/ubigeo_selector.h"
#include "register_ui_test_support.h"
#include "routes/lookups_routes.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

namespace tst_ubigeo_selector {

using namespace test_routes;
using namespace test_support;

namespace {

// The default id matters where a test checks that an edit of the place leaves the id alone.
UbigeoPick pick(const QString &dep, const QString &prov, const QString &dist, const QString &lugar = {}, qint64 id = 150122)
{
    return UbigeoPick(dep, prov, dist, lugar, id);
}

// The catalogue of the tests: two departments, their provinces and three districts.
struct Fixture
{
    // Member order counts: the client takes its address from the service, and the layout is built
    // on the window, so each must come after what it uses.
    FakeService service;
    UbigeosApi api{service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
                   [] { return QString(); }};
    QWidget window;
    QVBoxLayout *page = new QVBoxLayout(&window);
    QList<UbigeoPick> changes;

    explicit Fixture(int width = 390)
    {
        window.setAutoFillBackground(true);
        window.resize(width, 844);
        // Only LIMA/LIMA and CUSCO/URUBAMBA have districts, so a test that goes down to a district
        // has to follow one of these two paths. Registering a route again in a test replaces the
        // answer given here.
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("CUSCO"), FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"URUBAMBA\"]}"));
        service.on("GET", ubigeosDistritos("LIMA", "LIMA"),
                   FakeResponse::json(200, "{\"items\":[\"MIRAFLORES\",\"SAN ISIDRO\"]}"));
        service.on("GET", ubigeosDistritos("CUSCO", "URUBAMBA"), FakeResponse::json(200, "{\"items\":[\"OLLANTAYTAMBO\"]}"));
        // Only OLLANTAYTAMBO resolves, with its id sent as a string. Any other district gets a 200
        // answer with ok false, which is a refusal by the service and not a failed request.
        service.on("GET", kUbigeosResolverId, [](const FakeRequest &r) {
            return r.query.contains("distrito=OLLANTAYTAMBO") ? FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"81307\"}")
                                                              : FakeResponse::json(200, "{\"ok\":false}");
        });
    }

    // The fields go first, then the client's kept-alive connections, so the fake
    // service has no open socket left when it goes (it cannot tear one down safely).
    ~Fixture()
    {
        // Direct children only, since deleting a widget deletes its own children too; a recursive
        // list would hold pointers that are already gone by the time they are reached.
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }

    // Adds a selector to the page; the window then owns it. An empty label becomes "Origen", and
    // onChanged is always replaced by the recorder behind changes, so a callback set by a test
    // would be lost.
    UbigeoSelector *field(UbigeoSelectorOptions options)
    {
        if (options.label.isEmpty())
            options.label = QStringLiteral("Origen");
        options.onChanged = [this](const UbigeoPick &p) { changes << p; };
        auto *selector = new UbigeoSelector(api, std::move(options));
        page->addWidget(selector);
        return selector;
    }

    // Visibility checks need this, as isVisible() is false for anything in a window that was not
    // shown. QVERIFY leaves only the function it stands in, so a failure here is recorded but the
    // calling test goes on.
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Counts requests that reached the service, whether or not they were answered.
    int requestsTo(const QString &path) const { return int(service.requestsTo("GET", path).size()); }
};

template<typename T>
T *in(UbigeoSelector *field, const char *name)
{
    // Gives null when no sheet is open, so callers open one first. The sheet is looked up on each
    // call, which keeps a test from using widgets of a sheet that was closed in between.
    return field->pickerSheet() ? field->pickerSheet()->findChild<T *>(QLatin1String(name)) : nullptr;
}

KorvanLabeledField *wrapperOf(QWidget *editor)
{
    // Works only for an editor that is a direct child of its labelled field; for any other parent
    // the cast gives null.
    return qobject_cast<KorvanLabeledField *>(editor->parentWidget());
}

// Chooses an entry as the user does (only user choices emit `activated`).
void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Setting the index comes first so that whoever handles the signal already finds the new entry
    // selected. An unknown text gives index −1 and stops at the check above.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QString shownValue(QComboBox *box)
{
    // An empty result means that nothing is selected, even if the list itself has entries;
    // itemsOf() tells about the list.
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

QStringList itemsOf(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Opens the picker and waits until its start-up loads are done.
void openAndSettle(UbigeoSelector *field)
{
    field->openPicker();
    QVERIFY(field->pickerSheet());
    // The departments are settled either way, loaded or failed, so the error label counts as an
    // end too; otherwise a failing load would run into the time limit. The provinces and districts
    // are waited for in the order in which they depend on each other.
    QTRY_VERIFY(in<QComboBox>(field, "ubigeoDepartamento")->isEnabled() || in<QLabel>(field, "ubigeoSheetError")->isVisible());
    QTRY_VERIFY(!in<QComboBox>(field, "ubigeoProvincia")->findChild<CircularProgressIndicator *>()->isVisible());
    QTRY_VERIFY(!in<QComboBox>(field, "ubigeoDistrito")->findChild<CircularProgressIndicator *>()->isVisible());
}

} // namespace

class TestUbigeoSelector : public QObject
{
    Q_OBJECT

private slots:
    // Sets the starting theme once for all tests; snapshots() changes it and puts it back.
    void initTestCase() { useTheme(false); }
    void pickTexts_data();
    void pickTexts();
    void validation_data();
    void validation();
    void trailingSignAndLoadError_data();
    void trailingSignAndLoadError();
    void sheetRetriesFailedDepartments_data();
    void sheetRetriesFailedDepartments();
    void vanishedProvinceRefusesSave();
    void cascadeClearsLowerChoices();
    void save_data();
    void save();
    void closingChangesNothing();
    void placeControllerMirrors();
    void snapshots_data();
    void snapshots();
};

void TestUbigeoSelector::pickTexts_data()
{
    QTest::addColumn<QString>("dep");
    QTest::addColumn<QString>("prov");
    QTest::addColumn<QString>("dist");
    QTest::addColumn<QString>("lugar");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("line");
    QTest::newRow("no place") << "LIMA" << "LIMA" << "MIRAFLORES" << "" << "LIMA - LIMA - MIRAFLORES"
                              << "LIMA · LIMA · MIRAFLORES";
    QTest::newRow("with place") << "LIMA" << "LIMA" << "MIRAFLORES" << "Av. Larco 123" << "LIMA - LIMA - MIRAFLORES"
                                << "LIMA · LIMA · MIRAFLORES · Av. Larco 123";
    // The display text joins the three raw parts with " - ", so an empty province leaves two
    // separators side by side. The line trims each part and leaves out the blank ones, including a
    // place made of spaces.
    QTest::newRow("blanks: display keeps them, line trims and drops") << " CUSCO " << "" << "URUBAMBA" << "   "
                                                                       << " CUSCO  -  - URUBAMBA" << "CUSCO · URUBAMBA";
    // A pick whose parts are all blank reads "Sin datos", while a field without any pick invites
    // the user to choose one.
    QTest::newRow("all empty") << "" << "" << "" << " " << " -  - " << "Sin datos";
}

void TestUbigeoSelector::pickTexts()
{
    QFETCH(QString, dep);
    QFETCH(QString, prov);
    QFETCH(QString, dist);
    QFETCH(QString, lugar);
    QFETCH(QString, display);
    QFETCH(QString, line);
    const UbigeoPick value = pick(dep, prov, dist, lugar, 7);
    QCOMPARE(value.displayText(), display);
    const UbigeoPick moved = value.copyWith(QStringLiteral("Jr. Unión"));
    // Only the place is replaced; the three names and the id 7 are carried over.
    QCOMPARE(moved, pick(dep, prov, dist, QStringLiteral("Jr. Unión"), 7));

    Fixture f;
    UbigeoSelector *withPick = f.field({.initialValue = value});
    UbigeoSelector *empty = f.field({.label = QStringLiteral("Destino")});
    QCOMPARE(withPick->lineText(), line);
    QCOMPARE(empty->lineText(), QStringLiteral("Seleccionar Destino"));
    // Neither window nor field was shown, yet both lists arrive: loading begins without the field
    // being visible. Waiting for them also means that no department request is still open when the
    // fixture goes.
    QTRY_VERIFY(!withPick->departamentos().isEmpty() && !empty->departamentos().isEmpty());
}

void TestUbigeoSelector::validation_data()
{
    QTest::addColumn<bool>("hasPick");
    QTest::addColumn<QString>("lugar");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("placeLabel");
    QTest::addColumn<QString>("message"); // empty: valid
    // A missing pick is an error even when no place is required, and its message uses the field's
    // label. The messages about the place use the place label, or "Lugar" when that is empty.
    QTest::newRow("no pick") << false << "" << false << "Lugar" << "Selecciona Destino";
    QTest::newRow("blank place, required") << true << "   " << true << "Lugar de llegada" << "Completa Lugar de llegada";
    QTest::newRow("blank place, required, no label given") << true << "" << true << "" << "Completa Lugar";
    // The same blank place passes once it is not required.
    QTest::newRow("blank place, not required") << true << "   " << false << "Lugar de llegada" << "";
    QTest::newRow("place given") << true << "Av. Grau 1" << true << "Lugar de llegada" << "";
}

void TestUbigeoSelector::validation()
{
    QFETCH(bool, hasPick);
    QFETCH(QString, lugar);
    QFETCH(bool, required);
    QFETCH(QString, placeLabel);
    QFETCH(QString, message);
    Fixture f;
    // Designated initialisers must follow the order in which the options declare their members;
    // members left out keep their defaults.
    UbigeoSelector *field = f.field({.label = QStringLiteral("Destino"),
                                     .requirePlace = required,
                                     .initialValue = hasPick ? std::optional(pick("LIMA", "LIMA", "MIRAFLORES", lugar))
                                                             : std::nullopt,
                                     .placeLabel = placeLabel});
    // Waits for a successful load first, so that a load error cannot be mistaken for a validation
    // message.
    QTRY_COMPARE(field->departamentos().size(), 2);
    QCOMPARE(field->errorText(), QString()); // nothing before the form validates
    const std::optional<QString> result = field->validate();
    QCOMPARE(result.value_or(QString()), message);
    // value_or() makes no result and an empty text look alike, so this separately checks that a
    // valid field returns no value at all.
    QCOMPARE(result.has_value(), !message.isEmpty());
    QCOMPARE(field->errorText(), message);
}

void TestUbigeoSelector::trailingSignAndLoadError_data()
{
    QTest::addColumn<int>("departmentsStatus");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("whileLoading"); // UbigeoSelector::TrailingSign
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("error");
    const int spinner = int(UbigeoSelector::TrailingSign::spinner);
    const int lock = int(UbigeoSelector::TrailingSign::lock);
    const int arrow = int(UbigeoSelector::TrailingSign::arrow);
    // The spinner wins while loading, even for a read-only field; the lock or the arrow shows only
    // afterwards. A failed load brings the arrow back along with the error.
    QTest::newRow("loaded") << 200 << false << spinner << arrow << "";
    QTest::newRow("read-only") << 200 << true << spinner << lock << "";
    QTest::newRow("load fails") << 500 << false << spinner << arrow << "Error al cargar departamentos. Revisa tu conexión.";
}

void TestUbigeoSelector::trailingSignAndLoadError()
{
    QFETCH(int, departmentsStatus);
    QFETCH(bool, readOnly);
    QFETCH(int, whileLoading);
    QFETCH(int, after);
    QFETCH(QString, error);
    Fixture f;
    // Registered before the field is made, because the field asks for its departments by itself.
    // The body lists LIMA in the failing row too, so the error there comes from the status alone.
    f.service.on("GET", kUbigeosDepartamentos,
                 FakeResponse::json(departmentsStatus, "{\"items\":[\"LIMA\"]}").heldBack());
    UbigeoSelector *field = f.field({.initialValue = pick("LIMA", "LIMA", "MIRAFLORES"), .readOnly = readOnly});
    f.show();
    auto *spinnerView = field->findChild<CircularProgressIndicator *>();
    // Once the service holds the request, the field is certain to stay in its loading state until
    // releaseHeld().
    QTRY_COMPARE(f.service.heldCount(), 1);
    QCOMPARE(int(field->trailingSign()), whileLoading);
    QVERIFY(spinnerView->isVisible());
    f.service.releaseHeld();
    QTRY_COMPARE(int(field->trailingSign()), after);
    QVERIFY(!spinnerView->isVisible());
    QCOMPARE(field->errorText(), error);

    // A tap opens the sheet unless the field is read-only.
    QTest::mouseClick(field->findChild<QFrame *>(QStringLiteral("ubigeoFieldLine")), Qt::LeftButton);
    // A failed load does not keep the sheet from opening, which is what gives the user a way to
    // try again.
    QCOMPARE(field->pickerSheet() != nullptr, !readOnly);
    if (field->pickerSheet())
        field->pickerSheet()->reject();
}

void TestUbigeoSelector::sheetRetriesFailedDepartments_data()
{
    QTest::addColumn<bool>("retryWorks");
    QTest::newRow("retry works") << true;
    QTest::newRow("retry fails") << false;
}

void TestUbigeoSelector::sheetRetriesFailedDepartments()
{
    QFETCH(bool, retryWorks);
    Fixture f;
    // The field's own load takes the first reply and fails; opening the sheet asks again and takes
    // the second.
    f.service.on("GET", kUbigeosDepartamentos,
                 QList<FakeResponse>{FakeResponse::text(503, "ocupado"),
                                     retryWorks ? FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"LIMA\"]}")
                                                : FakeResponse::text(503, "ocupado")});
    UbigeoSelector *field = f.field({});
    f.show();
    QTRY_COMPARE(field->errorText(), QStringLiteral("Error al cargar departamentos. Revisa tu conexión."));
    openAndSettle(field);
    // One request from the field and one from the sheet. More would mean that the sheet retries by
    // itself.
    QCOMPARE(f.requestsTo(kUbigeosDepartamentos), 2);
    auto *dep = in<QComboBox>(field, "ubigeoDepartamento");
    auto *error = in<QLabel>(field, "ubigeoSheetError");
    if (retryWorks) {
        QCOMPARE(itemsOf(dep), QStringList({"CUSCO", "LIMA"}));
        QVERIFY(dep->isEnabled());
        QVERIFY(!error->isVisible());
        // The field keeps the list the sheet loaded; its error stays until it gets a pick.
        QCOMPARE(field->departamentos(), QStringList({"CUSCO", "LIMA"}));
        QCOMPARE(field->errorText(), QStringLiteral("Error al cargar departamentos. Revisa tu conexión."));
    } else {
        QVERIFY(!dep->isEnabled());
        QCOMPARE(error->text(), QStringLiteral("Error al cargar departamentos. Revisa tu conexión."));
        // Without departments nothing further down can be chosen, so the province stays locked as
        // well.
        QVERIFY(!in<QComboBox>(field, "ubigeoProvincia")->isEnabled());
    }
    field->pickerSheet()->reject();
}

void TestUbigeoSelector::vanishedProvinceRefusesSave()
{
    Fixture f;
    // BARRANCA is not among the provinces the service lists for LIMA, so the stored pick no longer
    // matches the catalogue.
    UbigeoSelector *field = f.field({.initialValue = pick("LIMA", "BARRANCA", "SUPE", "Km 187")});
    f.show();
    openAndSettle(field);
    auto *dep = in<QComboBox>(field, "ubigeoDepartamento");
    auto *prov = in<QComboBox>(field, "ubigeoProvincia");
    auto *dist = in<QComboBox>(field, "ubigeoDistrito");
    QCOMPARE(shownValue(dep), QStringLiteral("LIMA"));
    QCOMPARE(itemsOf(prov), QStringList({"HUAURA", "LIMA"}));
    // The department is still preselected, but the unknown province is left blank instead of being
    // added to the list. With no province there is nothing to load districts for, hence the count
    // of zero below.
    QCOMPARE(shownValue(prov), QString());
    QVERIFY(!dist->isEnabled());
    QCOMPARE(f.requestsTo(ubigeosDistritos("LIMA", "BARRANCA")), 0);

    QTest::mouseClick(in<QPushButton>(field, "ubigeoGuardar"), Qt::LeftButton);
    // Only the first missing level gets a message. The district is empty too, but it cannot be
    // chosen before the province, so it is not reported, and the resolver is not asked.
    QCOMPARE(wrapperOf(prov)->errorText(), QStringLiteral("Selecciona una provincia"));
    QCOMPARE(wrapperOf(dep)->errorText(), QString());
    QCOMPARE(wrapperOf(dist)->errorText(), QString());
    QVERIFY(field->pickerSheet() && field->pickerSheet()->isVisible());
    QCOMPARE(f.requestsTo(kUbigeosResolverId), 0);
    field->pickerSheet()->reject();
}

void TestUbigeoSelector::cascadeClearsLowerChoices()
{
    Fixture f;
    // Held back so that the moment between the choice of a department and the arrival of its
    // provinces can be checked.
    f.service.on("GET", ubigeosProvincias("CUSCO"),
                 FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"URUBAMBA\"]}").heldBack());
    UbigeoSelector *field = f.field({.requirePlace = true, .initialValue = pick("LIMA", "LIMA", "MIRAFLORES", "Av. Larco 123")});
    f.show();
    openAndSettle(field);
    auto *dep = in<QComboBox>(field, "ubigeoDepartamento");
    auto *prov = in<QComboBox>(field, "ubigeoProvincia");
    auto *dist = in<QComboBox>(field, "ubigeoDistrito");
    auto *place = in<QLineEdit>(field, "ubigeoLugar");
    QCOMPARE(shownValue(dist), QStringLiteral("MIRAFLORES"));
    QVERIFY(place->isVisible());
    QCOMPARE(place->text(), QStringLiteral("Av. Larco 123"));
    // The asterisk comes from requirePlace; the label itself is the default one.
    QCOMPARE(wrapperOf(place)->labelView()->text(), QStringLiteral("Lugar *"));

    // Another department empties everything below it while its provinces load.
    choose(dep, QStringLiteral("CUSCO"));
    // Checked right after the choice, before any reply can arrive: the old provinces and districts
    // must go at once, or a user could combine CUSCO with a district of LIMA.
    QCOMPARE(itemsOf(prov), QStringList());
    QCOMPARE(itemsOf(dist), QStringList());
    QVERIFY(!prov->isEnabled());
    QVERIFY(prov->findChild<CircularProgressIndicator *>()->isVisible());
    QVERIFY(!place->isVisible());
    QCOMPARE(place->text(), QString());
    // Now the request has really reached the service, and the spinner must still be there while
    // the answer is pending.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(prov->findChild<CircularProgressIndicator *>()->isVisible());
    f.service.releaseHeld();
    QTRY_COMPARE(itemsOf(prov), QStringList({"CUSCO", "URUBAMBA"}));
    QVERIFY(prov->isEnabled());
    // The new list comes without a selection, and the district stays locked until the user picks a
    // province.
    QCOMPARE(shownValue(prov), QString());
    QVERIFY(!dist->isEnabled());

    choose(prov, QStringLiteral("URUBAMBA"));
    QTRY_COMPARE(itemsOf(dist), QStringList{"OLLANTAYTAMBO"});
    QVERIFY(!place->isVisible()); // only once a district is chosen
    choose(dist, QStringLiteral("OLLANTAYTAMBO"));
    QVERIFY(place->isVisible());
    // The place comes back empty: the address typed for the old district is not kept for the new
    // one.
    QCOMPARE(place->text(), QString());
    field->pickerSheet()->reject();
}

void TestUbigeoSelector::save_data()
{
    QTest::addColumn<QString>("district");
    QTest::addColumn<int>("resolver"); // 0: answers at once, 1: answers when the test lets it, −1: never
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("error");
    QTest::newRow("resolved") << "OLLANTAYTAMBO" << 1 << true << "";
    // This row saves the initial pick as it stands, and the fixture's resolver answers ok false
    // for it. The error text differs from that of the next row, where no answer comes at all.
    QTest::newRow("not resolved") << "MIRAFLORES" << 0 << false << "No se pudo resolver el ubigeo. Verifica la selección.";
    QTest::newRow("no answer before the deadline") << "OLLANTAYTAMBO" << -1 << false
                                                    << "Error al resolver ubigeo. Intenta nuevamente.";
}

void TestUbigeoSelector::save()
{
    QFETCH(QString, district);
    QFETCH(int, resolver);
    QFETCH(bool, closes);
    QFETCH(QString, error);
    Fixture f;
    // Replaces the fixture's resolver for the two rows that go to OLLANTAYTAMBO; the remaining row
    // keeps the refusal.
    if (resolver != 0) {
        f.service.on("GET", kUbigeosResolverId,
                     resolver < 0 ? FakeResponse::never()
                                  : FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"81307\"}").heldBack());
    }
    QLineEdit controller;
    const bool cusco = district == QStringLiteral("OLLANTAYTAMBO");
    // Only the resolution that never gets an answer runs on a short deadline.
    UbigeoSelectorOptions options{.requirePlace = true,
                                  .initialValue = pick("LIMA", "LIMA", "MIRAFLORES", "Av. Larco 123"),
                                  .placeController = &controller};
    if (resolver < 0)
        options.resolveTimeout = std::chrono::milliseconds(300);
    UbigeoSelector *field = f.field(std::move(options));
    f.show();
    openAndSettle(field);
    if (cusco) {
        choose(in<QComboBox>(field, "ubigeoDepartamento"), QStringLiteral("CUSCO"));
        // Each list has to arrive before an entry can be chosen from it, since choose() does not
        // wait.
        QTRY_VERIFY(in<QComboBox>(field, "ubigeoProvincia")->count() > 0);
        choose(in<QComboBox>(field, "ubigeoProvincia"), QStringLiteral("URUBAMBA"));
        QTRY_VERIFY(in<QComboBox>(field, "ubigeoDistrito")->count() > 0);
        choose(in<QComboBox>(field, "ubigeoDistrito"), district);
        // The place is required and was emptied by the new department.
        QTest::mouseClick(in<QPushButton>(field, "ubigeoGuardar"), Qt::LeftButton);
        QCOMPARE(wrapperOf(in<QLineEdit>(field, "ubigeoLugar"))->errorText(), QStringLiteral("Este campo es obligatorio"));
        QCOMPARE(f.requestsTo(kUbigeosResolverId), 0);
        // The blanks at both ends are typed on purpose; the saved place further down has none.
        QTest::keyClicks(in<QLineEdit>(field, "ubigeoLugar"), QStringLiteral("  Plaza de Armas  "));
    }
    auto *save = in<QPushButton>(field, "ubigeoGuardar");
    QTest::mouseClick(save, Qt::LeftButton);
    // A resolver that holds or withholds its answer keeps the sheet in its saving state long
    // enough to be looked at, so the row with the immediate answer is left out.
    if (resolver != 0) {
        // Saving: every way out but dismissing is closed, and the button shows a spinner.
        QVERIFY(!save->isEnabled());
        QCOMPARE(save->text(), QString());
        QVERIFY(save->findChild<CircularProgressIndicator *>()->isVisible());
        QVERIFY(!in<QPushButton>(field, "ubigeoCancelar")->isEnabled());
        QVERIFY(!in<QToolButton>(field, "ubigeoCerrar")->isEnabled());
        QVERIFY(!in<QComboBox>(field, "ubigeoDepartamento")->isEnabled());
    }
    if (closes) {
        QTRY_COMPARE(f.service.heldCount(), 1);
        QVERIFY(!save->isEnabled());
        f.service.releaseHeld();
        QTRY_VERIFY(!field->pickerSheet());
        // The id arrives as the string "81307" and is kept as a number. The pick is reported
        // exactly once, and the outside input takes over the trimmed place.
        const UbigeoPick expected = pick("CUSCO", "URUBAMBA", "OLLANTAYTAMBO", "Plaza de Armas", 81307);
        QCOMPARE(field->value(), std::optional(expected));
        QCOMPARE(f.changes, QList<UbigeoPick>{expected});
        QCOMPARE(controller.text(), QStringLiteral("Plaza de Armas"));
        QCOMPARE(field->lineText(), QStringLiteral("CUSCO · URUBAMBA · OLLANTAYTAMBO · Plaza de Armas"));
        const FakeRequest resolve = f.service.requestsTo("GET", kUbigeosResolverId).last();
        // The resolver is asked by the three names only; the place is not sent.
        QCOMPARE(resolve.query, QStringLiteral("departamento=CUSCO&provincia=URUBAMBA&distrito=OLLANTAYTAMBO"));
    } else {
        // After a failed save the sheet stays open and usable, so the user can correct the choice
        // or try again, while the field keeps its old value and reports no change.
        QTRY_COMPARE(in<QLabel>(field, "ubigeoSheetError")->text(), error);
        QVERIFY(field->pickerSheet()->isVisible());
        QVERIFY(save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("Guardar"));
        QCOMPARE(field->value()->lugar(), QStringLiteral("Av. Larco 123"));
        QVERIFY(f.changes.isEmpty());
        field->pickerSheet()->reject();
    }
}

void TestUbigeoSelector::closingChangesNothing()
{
    Fixture f;
    // Would resolve successfully if it were let through, so any trace of the late answer would
    // show as a new id in the field's value.
    f.service.on("GET", kUbigeosResolverId, FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"1\"}").heldBack());
    QLineEdit controller;
    const UbigeoPick initial = pick("LIMA", "LIMA", "MIRAFLORES", "Av. Larco 123");
    UbigeoSelector *field = f.field({.initialValue = initial, .placeController = &controller});
    f.show();

    // Closed with the close button after a change of department.
    openAndSettle(field);
    choose(in<QComboBox>(field, "ubigeoDepartamento"), QStringLiteral("CUSCO"));
    QTest::mouseClick(in<QToolButton>(field, "ubigeoCerrar"), Qt::LeftButton);
    QVERIFY(!field->pickerSheet());

    // Dismissed while the resolver is still answering: the late answer changes nothing.
    openAndSettle(field);
    // The sheet starts again from the field's value, not from the abandoned CUSCO: saving at once
    // reaches the resolver, which needs all three levels to be chosen.
    QTest::mouseClick(in<QPushButton>(field, "ubigeoGuardar"), Qt::LeftButton);
    QTRY_COMPARE(f.service.heldCount(), 1);
    // Escape still dismisses the sheet while its own close and cancel buttons are disabled.
    QTest::keyClick(in<QLineEdit>(field, "ubigeoLugar"), Qt::Key_Escape);
    QVERIFY(!field->pickerSheet());
    // Counts from here on, so the finish it waits for comes after the sheet has gone. Only then do
    // the checks below say anything about the late answer.
    FinishedReplies replies(kUbigeosResolverId);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);

    QCOMPARE(field->value(), std::optional(initial));
    QVERIFY(f.changes.isEmpty());
    QCOMPARE(controller.text(), QStringLiteral("Av. Larco 123"));
}

void TestUbigeoSelector::placeControllerMirrors()
{
    Fixture f;
    // Both fields get a load error, which is needed further down to see that a change of place
    // clears it.
    f.service.on("GET", kUbigeosDepartamentos, FakeResponse::text(500, "caído"));
    // The previous text shows that the field takes the input over: it is replaced by the place of
    // the pick, or emptied where there is no pick. Neither counts as a change.
    QLineEdit controller(QStringLiteral("texto previo"));
    QLineEdit emptyController(QStringLiteral("texto previo"));
    UbigeoSelector *field = f.field({.initialValue = pick("LIMA", "LIMA", "MIRAFLORES", "Av. Larco 123"),
                                     .placeController = &controller});
    UbigeoSelector *withoutPick = f.field({.placeController = &emptyController});
    QCOMPARE(controller.text(), QStringLiteral("Av. Larco 123"));
    QCOMPARE(emptyController.text(), QString());
    QTRY_VERIFY(!field->errorText().isEmpty() && !withoutPick->errorText().isEmpty());
    QVERIFY(f.changes.isEmpty());

    // Text set from outside becomes the place of the pick, trimmed, and is reported; the id stays
    // because the place has no part in it.
    controller.setText(QStringLiteral("  Jr. Unión 45 "));
    QCOMPARE(field->value()->lugar(), QStringLiteral("Jr. Unión 45"));
    QCOMPARE(field->value()->idUbigeo(), qint64(150122));
    QCOMPARE(f.changes.size(), 1);
    QCOMPARE(f.changes.last().lugar(), QStringLiteral("Jr. Unión 45"));
    QCOMPARE(field->errorText(), QString()); // a place change clears the load error

    // After trimming this is the place already stored, so nothing is reported and the count stays
    // at one.
    controller.setText(QStringLiteral("Jr. Unión 45   "));
    QCOMPARE(f.changes.size(), 1);
    // A place alone does not make a pick: without the three levels there is nothing to attach it
    // to.
    emptyController.setText(QStringLiteral("algo"));
    QCOMPARE(withoutPick->value(), std::nullopt);
    QCOMPARE(f.changes.size(), 1);

    // The form puts its initial value back: the input follows, no change is reported.
    field->setValue(pick("LIMA", "LIMA", "MIRAFLORES", "Av. Larco 123"));
    QCOMPARE(controller.text(), QStringLiteral("Av. Larco 123"));
    QCOMPARE(f.changes.size(), 1);

    // Another input takes over the listening.
    QLineEdit other;
    // From here the old input has no effect on the field. Taking on the new one reports nothing by
    // itself; only its first edit raises the count to two.
    field->setPlaceController(&other);
    controller.setText(QStringLiteral("ignorado"));
    QCOMPARE(f.changes.size(), 1);
    other.setText(QStringLiteral("Calle Real 9"));
    QCOMPARE(field->value()->lugar(), QStringLiteral("Calle Real 9"));
    QCOMPARE(f.changes.size(), 2);
}

void TestUbigeoSelector::snapshots_data()
{
    addSnapshotRows();
}

// The field in its states and the open sheet over it, for a person to look at.
void TestUbigeoSelector::snapshots()
{
    QFETCH(int, width);
    QFETCH(bool, dark);
    useTheme(dark);
    {
        // In a block of its own so that the widgets are gone before the theme is set back at the
        // end.
        Fixture f(width);
        f.page->setContentsMargins(16, 16, 16, 16);
        f.page->setSpacing(16);
        UbigeoSelector *origen =
            f.field({.label = QStringLiteral("Origen"),
                     .requirePlace = true,
                     .initialValue = pick("LIMA", "LIMA", "MIRAFLORES",
                                          "Av. José Larco 1232, frente al parque, segundo piso, oficina de despacho"),
                     .placeLabel = QStringLiteral("Lugar de partida"),
                     .placeHint = QStringLiteral("Calle, zona, referencia específica...")});
        UbigeoSelector *destino = f.field({.label = QStringLiteral("Destino"), .requirePlace = true});
        f.field({.label = QStringLiteral("Ubigeo del surtidor"), .initialValue = pick("CUSCO", "URUBAMBA", "OLLANTAYTAMBO"),
                 .readOnly = true});
        f.page->addStretch(1);
        f.show();
        QTRY_COMPARE(destino->departamentos().size(), 2);
        // Brings up the error of the empty field for the picture, since no error shows before
        // validation. The list is waited for first, so no loading sign is caught instead.
        destino->validate();
        saveSnapshot(&f.window, QStringLiteral("ubigeo_field_%1_%2").arg(dark ? "dark" : "light").arg(width));

        openAndSettle(origen);
        ModuleSheetDialog *sheet = origen->pickerSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::qWait(50);
        QImage picture = f.window.grab().toImage();
        {
            QPainter dim(&picture);
            dim.fillRect(picture.rect(), QColor(0, 0, 0, 80));
        }
        // The sheet is a window of its own with its position in screen coordinates, so it is
        // converted to the field window's coordinates. Drawing only the children leaves the dimmed
        // picture visible around the sheet's content.
        sheet->render(&picture, f.window.mapFromGlobal(sheet->geometry().topLeft()), QRegion(), QWidget::DrawChildren);
        // As the picture is put together from two windows, a label carries it to saveSnapshot(),
        // which takes a widget.
        QLabel view;
        view.setPixmap(QPixmap::fromImage(picture));
        view.resize(f.window.size());
        saveSnapshot(&view, QStringLiteral("ubigeo_sheet_%1_%2").arg(dark ? "dark" : "light").arg(width));
        sheet->reject();
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestUbigeoSelector)

} // namespace tst_ubigeo_selector

#include "tst_ubigeo_selector.moc"
