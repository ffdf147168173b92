/*
 * Drives the route point field and the detraction form against a fake HTTP service, with report
 * timers moved by hand. Choices go through the combo boxes, the answers fill the next list or
 * resolve the place, and the owner's callback runs when the test advances the time by zero
 * milliseconds. Most tests therefore check twice: nothing reported before the advance, the result
 * after it. Held answers let a test make an older request finish last. Fields are destroyed before
 * the fixture, which then waits for the connections to close.
 */
#include "core/api/http.h"
#include "facturacion_test_samples.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/lookups_routes.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/lookups/ubigeos_api.h"
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "features/registers/ui/register_ubigeo_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include "widgets/korvan_number_fields.h"

#include <QTest>
#include <QVBoxLayout>

namespace tst_guia_ruta_punto_field {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;

namespace {

// Serves a small place tree: two departments, the provinces of both, and the districts of
// LIMA/LIMA. A place is resolved in two calls, first from its names to an id and then from the id
// to the record that carries the code, so MIRAFLORES gives 1222 and then 150122.
struct RutaFixture
{
    // Must stay declared before api, whose initializer reads baseUrl(): members are built in
    // declaration order.
    FakeService service;
    // The inner lambda is gone when its task is awaited, which works because it captures nothing
    // that the coroutine could still need.
    UbigeosApi api{service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
                   [] { return QString(); }};

    RutaFixture()
    {
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("CUSCO"), FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"URUBAMBA\"]}"));
        service.on("GET", ubigeosDistritos("LIMA", "LIMA"),
                   FakeResponse::json(200, "{\"items\":[\"MIRAFLORES\",\"SAN ISIDRO\"]}"));
        // The answer for MIRAFLORES stays back until releaseHeld(), so a test can choose another
        // district meanwhile. Any other district gets the SAN ISIDRO answer straight away.
        service.on("GET", kUbigeosResolverId, [](const FakeRequest &r) {
            if (r.query.contains("distrito=MIRAFLORES"))
                return FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"1222\"}").heldBack();
            return FakeResponse::json(200, kUbigeoSanIsidroResuelto);
        });
        // The whole query is compared, so an extra parameter would also fall through to the SAN
        // ISIDRO record.
        service.on("GET", kUbigeosPorId, [](const FakeRequest &r) {
            if (r.query == "id_ubigeo=1222")
                return FakeResponse::json(200, "{\"id_ubigeo\":1222,\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                                               "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}");
            return FakeResponse::json(200, kUbigeoSanIsidro);
        });
    }
    ~RutaFixture()
    {
        // Kept-alive connections would hold the count above zero, so they are dropped first. The
        // wait lasts five seconds at most and its result is ignored: a connection that lingers
        // delays the end of a test but does not fail it.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }
};

// The user's choice, as the drop-down reports it.
void elegir(QComboBox *box, const QString &name)
{
    // Exact names are not required by the service but by the box: findText gives -1 for a name it
    // lacks. The check then leaves this helper, not the calling test, which goes on with the
    // failure recorded.
    const int i = box->findText(name);
    QVERIFY2(i >= 0, qPrintable(name));
    box->setCurrentIndex(i);
    // Changing the index from code does not emit activated, the signal Qt keeps for user choices,
    // so it is emitted here. This also works on a disabled box, which lets a test choose again
    // while a place is being resolved.
    emit box->activated(i);
}

} // namespace

// Qt Test runs these slots in the order of declaration, and a slot with a _data twin once for each
// row the twin adds. Each run builds its own fixture, so routes, held answers and counted requests
// do not carry over.
class TstGuiaRutaPuntoField : public QObject
{
    Q_OBJECT
private slots:
    void choiceReportedAfterTheEventStaleDropped();
    void staleProvinceListDropped();
    void ownerValueAndPlaceController();
    void detraccionFormRoute_data();
    void detraccionFormRoute();
    void detraccionFormChoiceAndDisabled();
    void detraccionFormPorcentaje_data();
    void detraccionFormPorcentaje();
    void cascadeReportsNullsThenThePairAfterTheFrame();
    void errorTexts_data();
    void errorTexts();
    void vanishedProvinceClearedSilently();
    void ownerPickComparedByIdAndNames();
    void compactSummaryAndLockedHeader();
    void establishmentMode();
    void snapshots();
};

namespace {

using Reports = QList<std::pair<std::optional<QString>, std::optional<UbigeoPick>>>;

// The callback gets the pick first and the code second, but the pair is stored the other way
// round: first is the code, second the pick. The list is captured by pointer and has to outlive
// the field. Zero expandMs spares the tests an opening animation.
GuiaRutaPuntoFieldOptions reporting(const QString &title, Reports *reports)
{
    GuiaRutaPuntoFieldOptions options;
    options.title = title;
    options.expandMs = 0;
    options.onUbigeoChanged = [reports](const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigo) {
        reports->append({codigo, pick});
    };
    return options;
}

// Waits until the box offers the name, then chooses it as the user would.
bool elegirCuandoHaya(QComboBox *box, const QString &name)
{
    // The lists are filled by answers from the service, so the name may be absent or the box still
    // locked at first. After five seconds without both conditions the caller gets false and no
    // choice is made.
    if (!QTest::qWaitFor([&] { return box->findText(name) >= 0 && box->isEnabled(); }, 5000))
        return false;
    elegir(box, name);
    return true;
}

} // namespace

void TstGuiaRutaPuntoField::cascadeReportsNullsThenThePairAfterTheFrame()
{
    ManualTime time;
    RutaFixture f;
    Reports reports;
    QLineEdit direccion(QStringLiteral("  Av. Larco 101 "));
    GuiaRutaPuntoFieldOptions options = reporting(QStringLiteral("Punto de partida"), &reports);
    options.placeController = &direccion;
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    RegisterUbigeoFields *lists = field->lists();
    // Nothing loaded yet: the lower lists take no choice.
    QVERIFY(!lists->provinciaBox()->isEnabled());
    QVERIFY(elegirCuandoHaya(lists->departamentoBox(), QStringLiteral("LIMA")));
    // Choosing only arms a timer. The report comes with the advance below, and as a department
    // alone is no place yet, both of its halves are null.
    QVERIFY(reports.isEmpty());
    QCOMPARE(time.timers.armedCount(), 1);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports.size(), 1);
    QVERIFY(!reports.at(0).first && !reports.at(0).second);

    QVERIFY(elegirCuandoHaya(lists->provinciaBox(), QStringLiteral("LIMA")));
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports.size(), 2);
    QVERIFY(elegirCuandoHaya(lists->distritoBox(), QStringLiteral("SAN ISIDRO")));
    // While the place is being resolved the district box is locked. The end of the resolve does
    // not report by itself either: the count stays at two until the next advance.
    QVERIFY(field->resolviendo());
    QVERIFY(!lists->distritoBox()->isEnabled());
    QTRY_VERIFY(!field->resolviendo());
    QCOMPARE(reports.size(), 2);
    // Waits for the timers of the finished calls to go, so that the one left is the report's.
    QTRY_COMPARE(time.timers.armedCount(), 1);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(2).first, std::optional<QString>(QStringLiteral("150131")));
    QCOMPARE(reports.at(2).second->idUbigeo(), qint64(1231));
    // The pick carries the address as it stood, trimmed.
    QCOMPARE(reports.at(2).second->lugar(), QStringLiteral("Av. Larco 101"));
    QVERIFY(!field->error());
    // Removed before its report runs: nothing reaches the owner.
    elegir(lists->departamentoBox(), QStringLiteral("CUSCO"));
    // The choice above has armed a report that has not run. Destroying the field must cancel it,
    // or the advance would call into a dead object; the count staying at three shows it did not
    // run.
    field.reset();
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports.size(), 3);
}

void TstGuiaRutaPuntoField::errorTexts_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hang");
    // Tells how many boxes are chosen before the failure shows: 0 fails as the field opens, 1 on
    // the provinces of LIMA, 2 on the districts of LIMA/LIMA, and 3 while SAN ISIDRO is being
    // resolved.
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("error");
    QTest::newRow("departments refused") << QByteArray("/api/auth/ubigeos/departamentos") << 500 << false << 0
                                         << "No se pudieron cargar los departamentos.";
    QTest::newRow("provinces refused") << QByteArray("/api/auth/ubigeos/provincias/LIMA") << 500 << false << 1
                                       << "No se pudieron cargar las provincias.";
    QTest::newRow("districts refused") << QByteArray("/api/auth/ubigeos/distritos/LIMA/LIMA") << 503 << false << 2
                                       << "No se pudieron cargar los distritos.";
    QTest::newRow("place unknown") << QByteArray("/api/auth/ubigeos/resolver-id") << 404 << false << 3
                                   << "No se pudo resolver el ubigeo.";
    // Here the names do give an id and the second call, for the record, is refused. Hence a text
    // of its own, different from the row above.
    QTest::newRow("record refused") << QByteArray("/api/auth/ubigeos/por-id") << 500 << false << 3
                                    << "Error al resolver el ubigeo.";
    // The status is not used when hang is set, as no answer is sent at all.
    QTest::newRow("hung resolve ends at its deadline") << QByteArray("/api/auth/ubigeos/resolver-id") << 0 << true << 3
                                                       << "La resolución del ubigeo se demoró demasiado (timeout).";
}

void TstGuiaRutaPuntoField::errorTexts()
{
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(bool, hang);
    QFETCH(int, levels);
    QFETCH(QString, error);
    ManualTime time;
    RutaFixture f;
    // Takes the place of the fixture's answer for this path. It has to be set before the field is
    // built, because the row with no choices fails on the departments, which the field asks for
    // unprompted.
    f.service.on("GET", path, hang ? FakeResponse::never() : FakeResponse::json(status, "{\"detail\":\"x\"}"));
    Reports reports;
    GuiaRutaPuntoFieldOptions options = reporting(QStringLiteral("Llegada"), &reports);
    // Only the call that never answers has a short limit.
    if (hang)
        options.resolveTimeout = std::chrono::milliseconds(300);
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    RegisterUbigeoFields *lists = field->lists();
    if (levels >= 1)
        QVERIFY(elegirCuandoHaya(lists->departamentoBox(), QStringLiteral("LIMA")));
    if (levels >= 2)
        QVERIFY(elegirCuandoHaya(lists->provinciaBox(), QStringLiteral("LIMA")));
    if (levels >= 3)
        QVERIFY(elegirCuandoHaya(lists->distritoBox(), QStringLiteral("SAN ISIDRO")));
    // Time is not advanced before this wait, so the 300 ms limit of the hung row must run out on
    // its own; eight seconds leave ample room for that.
    QTRY_COMPARE_WITH_TIMEOUT(field->error(), std::optional<QString>(error), 8000);
    // The field is never shown in this test, so isVisible() would be false whatever the label's
    // state. isVisibleTo() asks whether the label would show along with its field.
    QVERIFY(field->errorLabel()->isVisibleTo(field.get()));
    QCOMPARE(field->errorLabel()->text(), error);
    QVERIFY(!field->resolviendo());
    // Whatever failed, the owner holds no place for this point.
    time.advance(std::chrono::milliseconds(0));
    // An empty list passes as well, as in the row where the departments fail and no choice can be
    // made.
    for (const auto &report : reports)
        QVERIFY(!report.first && !report.second);
    // The next choice clears it.
    if (levels >= 1) {
        // Skipped for level 0, where the departments never arrived and the box has no CUSCO to
        // choose.
        elegir(lists->departamentoBox(), QStringLiteral("CUSCO"));
        QVERIFY(!field->error());
    }
    field.reset();
}

void TstGuiaRutaPuntoField::vanishedProvinceClearedSilently()
{
    ManualTime time;
    RutaFixture f;
    Reports reports;
    GuiaRutaPuntoFieldOptions options = reporting(QStringLiteral("Partida"), &reports);
    // HUARAL is not among the provinces served for LIMA, which are HUAURA and LIMA, so the stored
    // province and its district lose their place once that list arrives.
    options.value = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("HUARAL"), QStringLiteral("CHANCAY"),
                               QStringLiteral("Calle 1"), 1300);
    QLineEdit direccion;
    options.placeController = &direccion;
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    // An empty address takes the pick's place text.
    QCOMPARE(direccion.text(), QStringLiteral("Calle 1"));
    RegisterUbigeoFields *lists = field->lists();
    // HUAURA in the box proves that the list has arrived; until then the province could be unset
    // for another reason.
    QTRY_VERIFY(lists->provinciaBox()->findText(QStringLiteral("HUAURA")) >= 0);
    QTRY_VERIFY(!lists->chosen(UbigeoCascade::Level::provincia));
    QCOMPARE(lists->chosen(UbigeoCascade::Level::departamento), std::optional<QString>(QStringLiteral("LIMA")));
    QCOMPARE(lists->distritoBox()->count(), 0);
    // Districts are asked for by department and province. With HUARAL dropped there is no valid
    // province, so no request goes out and the district box stays empty.
    QVERIFY(f.service.requestsTo("GET", ubigeosDistritos("LIMA", "HUARAL")).isEmpty());
    time.advance(std::chrono::milliseconds(0));
    // The field dropped a choice by itself, not the user, so the owner is not told.
    QVERIFY(reports.isEmpty());
    field.reset();
}

void TstGuiaRutaPuntoField::ownerPickComparedByIdAndNames()
{
    ManualTime time;
    RutaFixture f;
    Reports reports;
    QLineEdit direccion(QStringLiteral("Jr. Puno 5"));
    GuiaRutaPuntoFieldOptions options = reporting(QStringLiteral("Llegada"), &reports);
    options.placeController = &direccion;
    const UbigeoPick miraflores(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("MIRAFLORES"),
                                QStringLiteral("Otro sitio"), 1222);
    options.value = miraflores;
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    // A non-empty address stays.
    QCOMPARE(direccion.text(), QStringLiteral("Jr. Puno 5"));
    QTRY_COMPARE(field->lists()->distritoBox()->currentText(), QStringLiteral("MIRAFLORES"));
    // Counted once the district is displayed, when the lists for this value have loaded. Later
    // requests would then stand out.
    const int asked = int(f.service.requests().size());
    // The copy differs in its place text alone. Id 1222 and the three names are equal, so the
    // field must treat it as the same place and ask for nothing, even after the timers and the
    // event queue have run.
    field->setValue(miraflores.copyWith(QStringLiteral("Cambio de lugar")));
    time.advance(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
    QCOMPARE(int(f.service.requests().size()), asked);
    QCOMPARE(field->lists()->chosen(UbigeoCascade::Level::distrito), std::optional<QString>(QStringLiteral("MIRAFLORES")));

    // Another place: shown, and its lists reloaded after the frame.
    field->setValue(UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("SAN ISIDRO"), QString(), 1231));
    // The new names count at once, while the box text follows when the reload is done, hence the
    // retrying check further down.
    QCOMPARE(field->lists()->chosen(UbigeoCascade::Level::distrito), std::optional<QString>(QStringLiteral("SAN ISIDRO")));
    time.advance(std::chrono::milliseconds(0));
    QTRY_COMPARE(field->lists()->distritoBox()->currentText(), QStringLiteral("SAN ISIDRO"));
    QVERIFY(reports.isEmpty());
    field.reset();
}

void TstGuiaRutaPuntoField::compactSummaryAndLockedHeader()
{
    ManualTime time;
    RutaFixture f;
    Reports reports;
    GuiaRutaPuntoFieldOptions options = reporting(QStringLiteral("Ubigeo origen"), &reports);
    options.compact = true;
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    // Shown because the checks below use isVisible() and real mouse clicks, which need a visible
    // widget.
    field->show();
    QCOMPARE(field->summaryText(), QStringLiteral("Seleccionar Ubigeo origen"));
    field->setFieldEnabled(false);
    // A locked header ignores the click. The same click after unlocking opens the field, so the
    // first result is due to the lock.
    QTest::mouseClick(field->header(), Qt::LeftButton);
    QVERIFY(!field->expanded());
    field->setFieldEnabled(true);
    QTest::mouseClick(field->header(), Qt::LeftButton);
    QVERIFY(field->expanded());
    // The place field waits for a district.
    QVERIFY(!field->placeField()->isVisible());
    QVERIFY(elegirCuandoHaya(field->lists()->departamentoBox(), QStringLiteral("LIMA")));
    QCOMPARE(field->summaryText(), QStringLiteral("LIMA"));
    QVERIFY(elegirCuandoHaya(field->lists()->provinciaBox(), QStringLiteral("LIMA")));
    // A partial choice is joined with a middle dot, a resolved place with hyphens. The hyphen form
    // therefore needs a retrying check, as it waits for the service.
    QCOMPARE(field->summaryText(), QStringLiteral("LIMA · LIMA"));
    QVERIFY(elegirCuandoHaya(field->lists()->distritoBox(), QStringLiteral("SAN ISIDRO")));
    // Checked without waiting: the chosen district is enough to show the place field, before its
    // id is known.
    QVERIFY(field->placeField()->isVisible());
    QTRY_COMPARE(field->summaryText(), QStringLiteral("LIMA - LIMA - SAN ISIDRO"));
    field.reset();
}

void TstGuiaRutaPuntoField::establishmentMode()
{
    ManualTime time;
    RutaFixture f;
    Reports reports;
    // These line edits hold the text that the field shows and edits. They are declared before the
    // field so that they outlive it.
    QLineEdit ruc, codLocal(QStringLiteral("0003"));
    QStringList picked;
    GuiaRutaPuntoFieldOptions options = reporting(QStringLiteral("Partida"), &reports);
    options.rucController = &ruc;
    options.codLocalController = &codLocal;
    // A list that is set but empty still selects this mode; it just leaves no choices to offer, so
    // the code is typed.
    options.codLocalOpciones = QStringList{};
    options.razonSocial = QStringLiteral("  ");
    options.onCodLocalChanged = [&](const QString &c) { picked << c; };
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    field->show();
    QVERIFY(field->establecimiento());
    // Empty options: the code is typed, upper-cased, five at most.
    QVERIFY(!field->codLocalBox()->isVisible());
    QVERIFY(field->codLocalField()->isVisible());
    QCOMPARE(field->codLocalField()->text(), QStringLiteral("0003"));
    field->codLocalField()->clear();
    // Six characters go in and five remain: "ab12cd" becomes AB12C, and the last letter finds no
    // room.
    QTest::keyClicks(field->codLocalField(), QStringLiteral("ab12cd"));
    QCOMPARE(codLocal.text(), QStringLiteral("AB12C"));
    // The RUC takes digits only, eleven at most.
    QTest::keyClicks(field->rucField(), QStringLiteral("20a1234567890"));
    QCOMPARE(ruc.text(), QStringLiteral("20123456789"));

    // Options given later swap the typed field for the box. The current code AB12C is not among
    // them, so nothing is selected, rather than the first entry.
    field->setCodLocalOpciones(QStringList{QStringLiteral("0000"), QStringLiteral("0001")});
    QVERIFY(field->codLocalBox()->isVisible());
    QCOMPARE(field->codLocalBox()->currentIndex(), -1);
    elegir(field->codLocalBox(), QStringLiteral("0001"));
    // The controller has the new code immediately; it is the callback that waits for the timer.
    QCOMPARE(codLocal.text(), QStringLiteral("0001"));
    QVERIFY(picked.isEmpty()); // rounds later, not inside the pick
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(picked, QStringList{QStringLiteral("0001")});

    // A fixed RUC shows read-only, the business name under the row.
    GuiaRutaPuntoFieldOptions fijo = options;
    fijo.rucFijo = QStringLiteral("20100070970");
    fijo.razonSocial = QStringLiteral(" Transportes Andinos SAC ");
    auto fixed = std::make_unique<GuiaRutaPuntoField>(f.api, fijo);
    fixed->show();
    // With a fixed RUC there is no editable field to hand out, so the accessor gives null and
    // callers have to check it.
    QVERIFY(!fixed->rucField());
    QVERIFY(fixed->findChild<QLineEdit *>() != nullptr);
    // The business name is looked up by its text among the child line edits. It must be visible,
    // read-only and trimmed of the blanks around it.
    bool razonShown = false;
    for (const QLineEdit *e : fixed->findChildren<QLineEdit *>())
        razonShown = razonShown || (e->isVisible() && e->isReadOnly() && e->text() == QStringLiteral("Transportes Andinos SAC"));
    QVERIFY(razonShown);
    fixed->setFieldEnabled(false);
    QVERIFY(!fixed->codLocalBox()->isEnabled());
    QVERIFY(!fixed->placeField()->isEnabled());
    fixed.reset();
    field.reset();
}

void TstGuiaRutaPuntoField::snapshots()
{
    ManualTime time;
    RutaFixture f;
    for (const bool dark : {false, true}) {
        // Set before the widgets are created, so that each pass builds and paints them in one
        // theme.
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(20);
        QLineEdit ruc, cod, dirFull(QStringLiteral("Av. Argentina 2450")), dirCompact, dirOpen;
        GuiaRutaPuntoFieldOptions full;
        full.title = QStringLiteral("Punto de partida");
        full.placeController = &dirFull;
        full.rucController = &ruc;
        full.codLocalController = &cod;
        full.rucFijo = QStringLiteral("20100070970");
        full.razonSocial = QStringLiteral("Transportes Andinos del Sur S.A.C.");
        full.codLocalOpciones = QStringList{QStringLiteral("0000"), QStringLiteral("0001")};
        full.value = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("MIRAFLORES"), QString(), 1222);
        // No delete is needed: the layout gives the field to host, which destroys it at the end of
        // the pass.
        auto *fullField = new GuiaRutaPuntoField(f.api, full);
        column->addWidget(fullField);
        GuiaRutaPuntoFieldOptions compact;
        compact.title = QStringLiteral("Ubigeo origen");
        compact.placeController = &dirCompact;
        compact.compact = true;
        compact.expandMs = 0;
        column->addWidget(new GuiaRutaPuntoField(f.api, compact));
        // Starts from the compact options and keeps their zero expandMs, so the field is open as
        // soon as setExpanded() is called.
        GuiaRutaPuntoFieldOptions open = compact;
        open.title = QStringLiteral("Ubigeo destino");
        open.placeController = &dirOpen;
        open.value = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("SAN ISIDRO"), QString(), 1231);
        auto *openField = new GuiaRutaPuntoField(f.api, open);
        column->addWidget(openField);
        column->addStretch(1);
        host.resize(420, 900);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        openField->setExpanded(true);
        // Both lists must have loaded before the picture is taken, or it would show boxes that are
        // half filled.
        QTRY_COMPARE(fullField->lists()->distritoBox()->currentText(), QStringLiteral("MIRAFLORES"));
        QTRY_COMPARE(openField->lists()->distritoBox()->currentText(), QStringLiteral("SAN ISIDRO"));
        QVERIFY(openField->placeField()->isVisible());
        saveSnapshot(&host, dark ? QStringLiteral("guia_ruta_punto_dark") : QStringLiteral("guia_ruta_punto_light"));
        // Called while the line edits still exist. They are declared after host, so they are
        // destroyed before the fields that host owns.
        fullField->stop();
        openField->stop();
    }
    // The theme outlasts this test, so the light one is put back for the tests that follow.
    useTheme(false);
}

void TstGuiaRutaPuntoField::choiceReportedAfterTheEventStaleDropped()
{
    ManualTime time;
    RutaFixture f;
    QList<std::pair<QString, UbigeoPick>> reported;
    GuiaRutaPuntoFieldOptions options;
    options.title = QStringLiteral("Ubigeo origen");
    // Unlike onUbigeoChanged, this callback takes a code and a pick that are not optional, so the
    // steps on the way to a district do not appear in it.
    options.onChanged = [&](const QString &codigo, const UbigeoPick &pick) { reported.append({codigo, pick}); };
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    field->show();
    RegisterUbigeoFields *lists = field->lists();
    QTRY_COMPARE(lists->departamentoBox()->findText(QStringLiteral("LIMA")) >= 0, true);
    elegir(lists->departamentoBox(), QStringLiteral("LIMA"));
    QTRY_VERIFY(lists->provinciaBox()->findText(QStringLiteral("LIMA")) >= 0);
    elegir(lists->provinciaBox(), QStringLiteral("LIMA"));
    QTRY_VERIFY(lists->distritoBox()->findText(QStringLiteral("MIRAFLORES")) >= 0);

    elegir(lists->distritoBox(), QStringLiteral("MIRAFLORES"));
    // One held answer proves that the request for MIRAFLORES is out. Choosing SAN ISIDRO before
    // that would not leave an older call pending.
    QTRY_COMPARE(f.service.heldCount(), 1);
    elegir(lists->distritoBox(), QStringLiteral("SAN ISIDRO"));
    // The field has its new value before the owner hears of it; the report follows with the
    // advance.
    QTRY_VERIFY(field->value().has_value());
    QVERIFY(reported.isEmpty()); // after the event, not inside it
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().first, QStringLiteral("150131"));
    QCOMPARE(reported.first().second.distrito(), QStringLiteral("SAN ISIDRO"));
    QCOMPARE(reported.first().second.idUbigeo(), qint64(1231));

    // The older choice's answer comes last, changes nothing and asks nothing more.
    QSignalSpy arrived(&networkManager(), &QNetworkAccessManager::finished);
    QCOMPARE(f.service.releaseHeld(), 1);
    QVERIFY(arrived.wait(5000));
    QCoreApplication::processEvents();
    // The one request is the record of SAN ISIDRO. Had the late answer been used, its id 1222
    // would have caused a second.
    QCOMPARE(int(f.service.requestsTo("GET", kUbigeosPorId).size()), 1);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(field->value()->distrito(), QStringLiteral("SAN ISIDRO"));
    field.reset();
}

void TstGuiaRutaPuntoField::staleProvinceListDropped()
{
    ManualTime time;
    RutaFixture f;
    // Replaces the fixture's immediate answer, so the provinces of LIMA can arrive after those of
    // CUSCO.
    f.service.on("GET", ubigeosProvincias("LIMA"),
                 FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}").heldBack());
    GuiaRutaPuntoFieldOptions options;
    options.title = QStringLiteral("Ubigeo destino");
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    RegisterUbigeoFields *lists = field->lists();
    QTRY_VERIFY(lists->departamentoBox()->findText(QStringLiteral("LIMA")) >= 0);
    elegir(lists->departamentoBox(), QStringLiteral("LIMA"));
    QTRY_COMPARE(f.service.heldCount(), 1);
    elegir(lists->departamentoBox(), QStringLiteral("CUSCO"));
    // URUBAMBA belongs to CUSCO alone, so the newer list is in place before the older answer is
    // let go.
    QTRY_VERIFY(lists->provinciaBox()->findText(QStringLiteral("URUBAMBA")) >= 0);
    QSignalSpy arrived(&networkManager(), &QNetworkAccessManager::finished);
    QCOMPARE(f.service.releaseHeld(), 1);
    QVERIFY(arrived.wait(5000));
    QCoreApplication::processEvents();
    // HUAURA is served for LIMA alone; finding it here would mean that the late list had
    // overwritten the newer one.
    QVERIFY(lists->provinciaBox()->findText(QStringLiteral("HUAURA")) < 0);
    QCOMPARE(lists->chosen(UbigeoCascade::Level::departamento), std::optional<QString>(QStringLiteral("CUSCO")));
    field.reset();
}

void TstGuiaRutaPuntoField::ownerValueAndPlaceController()
{
    ManualTime time;
    RutaFixture f;
    int reports = 0;
    QLineEdit lugar(QStringLiteral("Jr. Lampa 120"));
    GuiaRutaPuntoFieldOptions options;
    options.title = QStringLiteral("Ubigeo origen");
    options.placeController = &lugar;
    options.placeLabel = QStringLiteral("Lugar de origen");
    options.compact = true;
    options.expandMs = 0;
    options.onChanged = [&](const QString &, const UbigeoPick &) { ++reports; };
    options.value = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("MIRAFLORES"), QString(), 1222);
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    field->show();
    QCOMPARE(field->placeField()->text(), QStringLiteral("Jr. Lampa 120"));
    // The summary comes from the value's own names, with no wait for the lists. A compact field
    // starts closed even when it has a value.
    QCOMPARE(field->summaryText(), QStringLiteral("LIMA - LIMA - MIRAFLORES"));
    QVERIFY(!field->expanded());
    QVERIFY(field->lists()->isHidden() || !field->lists()->isVisible());
    QTest::mouseClick(field->header(), Qt::LeftButton);
    // Open right after the click, because expandMs is zero.
    QVERIFY(field->expanded());
    QVERIFY(field->lists()->isVisible());
    QTRY_COMPARE(field->lists()->chosen(UbigeoCascade::Level::distrito), std::optional<QString>(QStringLiteral("MIRAFLORES")));

    // Field and controller follow each other in both directions, and a change on either side shows
    // without the timer being advanced.
    field->placeField()->setText(QStringLiteral("Av. Arequipa 1"));
    QCOMPARE(lugar.text(), QStringLiteral("Av. Arequipa 1"));
    lugar.setText(QStringLiteral("Km 5"));
    QCOMPARE(field->placeField()->text(), QStringLiteral("Km 5"));

    field->setFieldEnabled(false);
    QVERIFY(!field->placeField()->isEnabled());
    QVERIFY(!field->lists()->departamentoBox()->isEnabled());
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reports, 0); // the owner's value is never reported back
    field.reset();
}

void TstGuiaRutaPuntoField::detraccionFormRoute_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("hideRoute");
    QTest::addColumn<QString>("shown");
    // Says whether the two route points are shown. That takes a code with a route and hideRoute
    // off: 026 has them until they are hidden, and 037 never does in these rows.
    QTest::addColumn<bool>("route");
    QTest::newRow("037 has no route") << "037" << false << "037" << false;
    QTest::newRow("026 has both points") << "026" << false << "026" << true;
    QTest::newRow("026 with the route hidden") << "026" << true << "026" << false;
    // An unknown code and a null one both fall back to 027, route included.
    QTest::newRow("a code not offered shows 027") << "999" << false << "027" << true;
    QTest::newRow("null shows 027") << QString() << false << "027" << true;
}

void TstGuiaRutaPuntoField::detraccionFormRoute()
{
    QFETCH(QString, codigo);
    QFETCH(bool, hideRoute);
    QFETCH(QString, shown);
    QFETCH(bool, route);
    ManualTime time;
    RutaFixture f;
    // The form keeps pointers to these three, so they are declared first and destroyed last.
    QLineEdit porcentaje(QStringLiteral("4")), origen, destino;
    auto form = std::make_unique<FacturacionDetraccionForm>(f.api, &porcentaje, &origen, &destino);
    FacturacionDetraccionFormInputs inputs;
    inputs.codigo = codigo;
    inputs.hideRoute = hideRoute;
    form->setInputs(inputs);
    form->show();
    // The item data holds the bare code, so the check does not depend on the text shown to the
    // user.
    QCOMPARE(form->codigoBox()->currentData().toString(), shown);
    QCOMPARE(form->routeShown(), route);
    if (route) {
        QVERIFY(form->origenField() && form->destinoField());
        QVERIFY(form->origenField()->isVisible() && form->destinoField()->isVisible());
    }
    QCOMPARE(form->porcentajeField()->text(), QStringLiteral("4"));
    form.reset();
}

void TstGuiaRutaPuntoField::detraccionFormPorcentaje_data()
{
    QTest::addColumn<QString>("texto");
    // Chooses between a paste and single key presses; queda is the text left in the field, and
    // error the message once editing ends.
    QTest::addColumn<bool>("pegado");
    QTest::addColumn<QString>("queda");
    QTest::addColumn<QString>("error");
    QTest::newRow("decimal comma typed") << "1,5" << false << "1,5" << "";
    QTest::newRow("decimal comma pasted") << "1,5" << true << "1,5" << "";
    // One comma is read as the decimal mark, but a point and a comma together are refused. The
    // text still stays, so the user can correct it.
    QTest::newRow("both separators pasted") << "1.250,5" << true << "1.250,5" << "Porcentaje no válido.";
    QTest::newRow("above 100") << "150" << false << "150" << "El porcentaje no puede superar 100.";
    QTest::newRow("negative") << "-4" << true << "-4" << "El porcentaje no puede ser negativo.";
    // Letters are dropped on entry, and the empty field that remains gives no message.
    QTest::newRow("letters never enter") << "diez" << true << "" << "";
}

void TstGuiaRutaPuntoField::detraccionFormPorcentaje()
{
    // The percentage is read by the one amount reader: a decimal comma is
    // taken, and a text it refuses stays as typed with the field's message.
    QFETCH(QString, texto);
    QFETCH(bool, pegado);
    QFETCH(QString, queda);
    QFETCH(QString, error);
    ManualTime time;
    RutaFixture f;
    QLineEdit porcentaje, origen, destino;
    FacturacionDetraccionForm form(f.api, &porcentaje, &origen, &destino);
    form.setInputs({QStringLiteral("027")});
    QLineEdit *campo = form.porcentajeField();
    if (pegado)
        campo->insert(texto);
    else
        QTest::keyClicks(campo, texto);
    QCOMPARE(campo->text(), queda);
    QCOMPARE(porcentaje.text(), queda);
    // Nothing here presses Return or moves the focus, so the signal that ends the editing is
    // emitted by hand.
    emit campo->editingFinished();
    QCOMPARE(form.porcentajeMoneyField()->errorText(), error);
}

void TstGuiaRutaPuntoField::detraccionFormChoiceAndDisabled()
{
    ManualTime time;
    RutaFixture f;
    QLineEdit porcentaje(QStringLiteral("4")), origen, destino;
    FacturacionDetraccionForm form(f.api, &porcentaje, &origen, &destino);
    QStringList codes;
    form.setOnCodigoChanged([&](const QString &c) { codes << c; });
    form.setInputs({QStringLiteral("027")});
    form.show();
    // The rate text sits in a role of its own beside the code. The fixed index 3 ties this check
    // to the order of the offered codes.
    QCOMPARE(form.codigoBox()->itemData(3, Qt::UserRole + 2).toString(), QStringLiteral("12 % SUNAT"));
    const int i037 = form.codigoBox()->findData(QStringLiteral("037"));
    // The current index is left alone, so the reported code has to come from the index that the
    // signal carries.
    emit form.codigoBox()->activated(i037);
    QVERIFY(codes.isEmpty());
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(codes, QStringList{QStringLiteral("037")});
    // The owner sets the percentage; the form never does.
    QCOMPARE(porcentaje.text(), QStringLiteral("4"));
    porcentaje.setText(QStringLiteral("10"));
    QCOMPARE(form.porcentajeField()->text(), QStringLiteral("10"));
    form.porcentajeField()->setText(QStringLiteral("9.5"));
    QCOMPARE(porcentaje.text(), QStringLiteral("9.5"));

    FacturacionDetraccionFormInputs off;
    off.codigo = QStringLiteral("021");
    off.enabled = false;
    form.setInputs(off);
    QVERIFY(!form.codigoBox()->isEnabled());
    QVERIFY(!form.porcentajeField()->isEnabled());
    // 021 has a route, so both points exist. Disabling the form must reach the widgets inside
    // them, down to the district box.
    QVERIFY(!form.origenField()->placeField()->isEnabled());
    QVERIFY(!form.destinoField()->lists()->distritoBox()->isEnabled());
    // The signal is forced on the disabled box. The form must ignore it, so the list keeps the
    // single 037 from before.
    emit form.codigoBox()->activated(0);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(codes.size(), 1);
    form.hide();
}

KORVAN_UI_TEST_MAIN(TstGuiaRutaPuntoField)

} // namespace tst_guia_ruta_punto_field

#include "tst_guia_ruta_punto_field.moc"
