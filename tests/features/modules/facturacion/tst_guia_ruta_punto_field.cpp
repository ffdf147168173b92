/*
 * Drives a place picker and a detraction form against a fake HTTP service that serves a small tree
 * of departments, provinces and districts. The tests choose entries through the combo boxes and
 * check what the widgets show, what they request and what they report to their owner. Two controls
 * make ordering testable: a held reply stays pending until releaseHeld, and deferred reports wait
 * until the manual time is advanced. Each test builds its ManualTime first, then the fixture, then
 * the widget, and the widget goes before the fixture whose API it uses.
 */
#include "core/api/http.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "ui_test_main.h"

#include "features/lookups/ubigeos_api.h"
#include "features/modules/facturacion/ui/guias/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/facturacion/ui/shared/facturacion_detraccion_form.h"
#include "features/registers/ui/register_ubigeo_fields.h"

#include <QComboBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace test_support;

namespace {

// The order of the members matters: service is built first because api takes its base URL, and it
// is destroyed after api.
struct RutaFixture
{
    FakeService service;
    // The inner lambda is a coroutine started on the spot, which is how the callback can hand back
    // a QCoro task. It captures nothing, so the task does not depend on the temporary lambda
    // object.
    UbigeosApi api{service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
                   [] { return QString(); }};

    RutaFixture()
    {
        service.on("GET", "/api/auth/ubigeos/departamentos", FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"LIMA\"]}"));
        service.on("GET", "/api/auth/ubigeos/provincias/LIMA", FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}"));
        service.on("GET", "/api/auth/ubigeos/provincias/CUSCO", FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"URUBAMBA\"]}"));
        service.on("GET", "/api/auth/ubigeos/distritos/LIMA/LIMA",
                   FakeResponse::json(200, "{\"items\":[\"MIRAFLORES\",\"SAN ISIDRO\"]}"));
        // Only the MIRAFLORES answer is held back. A test can therefore choose it first, choose
        // SAN ISIDRO next and receive the two answers in reverse order. Any other query resolves
        // to 1231.
        service.on("GET", "/api/auth/ubigeos/resolver-id", [](const FakeRequest &r) {
            if (r.query.contains("distrito=MIRAFLORES"))
                return FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"1222\"}").heldBack();
            return FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":\"1231\"}");
        });
        // Compares the whole query string, so only exactly id_ubigeo=1222 yields MIRAFLORES and
        // anything else yields SAN ISIDRO.
        service.on("GET", "/api/auth/ubigeos/por-id", [](const FakeRequest &r) {
            if (r.query == "id_ubigeo=1222")
                return FakeResponse::json(200, "{\"id_ubigeo\":1222,\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                                               "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}");
            return FakeResponse::json(200, "{\"id_ubigeo\":1231,\"codigo_ubigeo\":\"150131\",\"departamento\":\"LIMA\","
                                           "\"provincia\":\"LIMA\",\"distrito\":\"SAN ISIDRO\"}");
        });
    }
    ~RutaFixture()
    {
        // Dropping the cached connections lets the service's connection count fall to zero before
        // it is destroyed. The wait is capped at five seconds and its result is ignored, so a
        // lingering connection slows the test but does not fail it.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }
};

// The user's choice, as the drop-down reports it.
void elegir(QComboBox *box, const QString &name)
{
    // QVERIFY2 returns from this helper only: a missing name is recorded as a failure, but the
    // calling test goes on to its next line.
    const int i = box->findText(name);
    QVERIFY2(i >= 0, qPrintable(name));
    box->setCurrentIndex(i);
    // Qt emits activated for user interaction and not for setCurrentIndex, so the signal has to be
    // sent by hand.
    emit box->activated(i);
}

} // namespace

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
};

// Chooses MIRAFLORES, whose id answer is held, then SAN ISIDRO, and lets the first answer arrive
// last. Exactly one report may come out, for the later choice, and only once time has been
// advanced.
void TstGuiaRutaPuntoField::choiceReportedAfterTheEventStaleDropped()
{
    ManualTime time;
    RutaFixture f;
    QList<std::pair<QString, UbigeoPick>> reported;
    GuiaRutaPuntoFieldOptions options;
    options.title = QStringLiteral("Ubigeo origen");
    options.onChanged = [&](const QString &codigo, const UbigeoPick &pick) { reported.append({codigo, pick}); };
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    field->show();
    RegisterUbigeoFields *lists = field->lists();
    // Each list is filled by its own request, so the test polls for an entry before choosing it.
    QTRY_COMPARE(lists->departamentoBox()->findText(QStringLiteral("LIMA")) >= 0, true);
    elegir(lists->departamentoBox(), QStringLiteral("LIMA"));
    QTRY_VERIFY(lists->provinciaBox()->findText(QStringLiteral("LIMA")) >= 0);
    elegir(lists->provinciaBox(), QStringLiteral("LIMA"));
    QTRY_VERIFY(lists->distritoBox()->findText(QStringLiteral("MIRAFLORES")) >= 0);

    elegir(lists->distritoBox(), QStringLiteral("MIRAFLORES"));
    // Waiting for the held reply proves that the MIRAFLORES request reached the service before the
    // next choice overtakes it.
    QTRY_COMPARE(f.service.heldCount(), 1);
    elegir(lists->distritoBox(), QStringLiteral("SAN ISIDRO"));
    QTRY_VERIFY(field->value().has_value());
    QVERIFY(reported.isEmpty()); // after the event, not inside it
    // Advancing by zero runs what is already due, which is enough to let the deferred report
    // through.
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.first().first, QStringLiteral("150131"));
    QCOMPARE(reported.first().second.distrito(), QStringLiteral("SAN ISIDRO"));
    QCOMPARE(reported.first().second.idUbigeo(), qint64(1231));

    // The older choice's answer comes last, changes nothing and asks nothing more.
    QSignalSpy arrived(&networkManager(), &QNetworkAccessManager::finished);
    // The spy is already listening, so the finished signal of the released reply cannot be missed.
    QCOMPARE(f.service.releaseHeld(), 1);
    QVERIFY(arrived.wait(5000));
    // Runs work queued by the late reply, without which the unchanged values below would prove
    // little.
    QCoreApplication::processEvents();
    // The one request belongs to SAN ISIDRO. Following up the late MIRAFLORES id would make it
    // two.
    QCOMPARE(int(f.service.requestsTo("GET", QStringLiteral("/api/auth/ubigeos/por-id")).size()), 1);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(field->value()->distrito(), QStringLiteral("SAN ISIDRO"));
    field.reset();
}

// The same race one level up: the provinces of LIMA are held while CUSCO is chosen. HUAURA is only
// in the LIMA list and URUBAMBA only in the CUSCO list, so they tell which list is in the box.
void TstGuiaRutaPuntoField::staleProvinceListDropped()
{
    ManualTime time;
    RutaFixture f;
    // Registers the route again with a held reply; the held count checked below confirms that this
    // one is served.
    f.service.on("GET", "/api/auth/ubigeos/provincias/LIMA",
                 FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}").heldBack());
    GuiaRutaPuntoFieldOptions options;
    options.title = QStringLiteral("Ubigeo destino");
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    RegisterUbigeoFields *lists = field->lists();
    QTRY_VERIFY(lists->departamentoBox()->findText(QStringLiteral("LIMA")) >= 0);
    elegir(lists->departamentoBox(), QStringLiteral("LIMA"));
    QTRY_COMPARE(f.service.heldCount(), 1);
    elegir(lists->departamentoBox(), QStringLiteral("CUSCO"));
    QTRY_VERIFY(lists->provinciaBox()->findText(QStringLiteral("URUBAMBA")) >= 0);
    QSignalSpy arrived(&networkManager(), &QNetworkAccessManager::finished);
    QCOMPARE(f.service.releaseHeld(), 1);
    QVERIFY(arrived.wait(5000));
    QCoreApplication::processEvents();
    QVERIFY(lists->provinciaBox()->findText(QStringLiteral("HUAURA")) < 0);
    QCOMPARE(lists->chosen(UbigeoCascade::Level::departamento), std::optional<QString>(QStringLiteral("CUSCO")));
    field.reset();
}

// Starts from a value set by the owner instead of a choice, then checks the collapsed summary,
// opening by click, the shared place text and disabling.
void TstGuiaRutaPuntoField::ownerValueAndPlaceController()
{
    ManualTime time;
    RutaFixture f;
    int reports = 0;
    QLineEdit lugar(QStringLiteral("Jr. Lampa 120"));
    GuiaRutaPuntoFieldOptions options;
    options.title = QStringLiteral("Ubigeo origen");
    // The field works on a line edit that belongs to the test, declared earlier so that it
    // outlives the field.
    options.placeController = &lugar;
    options.placeLabel = QStringLiteral("Lugar de origen");
    options.compact = true;
    // The checks right after the click do not wait, so the expansion must take no time.
    options.expandMs = 0;
    options.onChanged = [&](const QString &, const UbigeoPick &) { ++reports; };
    options.value = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("MIRAFLORES"), QString(), 1222);
    auto field = std::make_unique<GuiaRutaPuntoField>(f.api, options);
    field->show();
    QCOMPARE(field->placeField()->text(), QStringLiteral("Jr. Lampa 120"));
    QCOMPARE(field->summaryText(), QStringLiteral("LIMA - LIMA - MIRAFLORES · Jr. Lampa 120"));
    QVERIFY(!field->expanded());
    QVERIFY(field->lists()->isHidden() || !field->lists()->isVisible());
    QTest::mouseClick(field->header(), Qt::LeftButton);
    QVERIFY(field->expanded());
    QVERIFY(field->lists()->isVisible());
    // The owner's names can only be selected once the lists have loaded, hence the polling.
    QTRY_COMPARE(field->lists()->chosen(UbigeoCascade::Level::distrito), std::optional<QString>(QStringLiteral("MIRAFLORES")));

    // The two line edits mirror each other, so an edit is tried from either side.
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

// Pairs a requested code with the one the box ends up showing and with the presence of the route.
// Code 999, for example, is not offered, so the box shows 027, which has a route.
void TstGuiaRutaPuntoField::detraccionFormRoute_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<bool>("hideRoute");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("route");
    QTest::newRow("037 has no route") << "037" << false << "037" << false;
    QTest::newRow("026 has both points") << "026" << false << "026" << true;
    QTest::newRow("026 with the route hidden") << "026" << true << "026" << false;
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
    // The form borrows these line edits. They are declared before it, so they are still alive when
    // it is destroyed.
    QLineEdit porcentaje(QStringLiteral("4")), origen, destino;
    auto form = std::make_unique<FacturacionDetraccionForm>(f.api, &porcentaje, &origen, &destino);
    FacturacionDetraccionFormInputs inputs;
    inputs.codigo = codigo;
    inputs.hideRoute = hideRoute;
    form->setInputs(inputs);
    form->show();
    QCOMPARE(form->codigoBox()->currentData().toString(), shown);
    QCOMPARE(form->routeShown(), route);
    if (route) {
        QVERIFY(form->origenField() && form->destinoField());
        QVERIFY(form->origenField()->isVisible() && form->destinoField()->isVisible());
    }
    QCOMPARE(form->porcentajeField()->text(), QStringLiteral("4"));
    form.reset();
}

// A chosen code is reported after the event, the percentage is shared both ways, and a disabled
// form reports nothing.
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
    // The code sits under Qt::UserRole, the default role of findData below; this role holds the
    // rate text of the entry.
    QCOMPARE(form.codigoBox()->itemData(3, Qt::UserRole + 2).toString(), QStringLiteral("10 % SUNAT"));
    const int i037 = form.codigoBox()->findData(QStringLiteral("037"));
    // The current index is not moved, so the report of 037 has to come from the index carried by
    // the signal.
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
    QVERIFY(!form.origenField()->placeField()->isEnabled());
    QVERIFY(!form.destinoField()->lists()->distritoBox()->isEnabled());
    // Even a signal sent by hand must be ignored while disabled, so the count stays at the single
    // earlier report.
    emit form.codigoBox()->activated(0);
    time.advance(std::chrono::milliseconds(0));
    QCOMPARE(codes.size(), 1);
    form.hide();
}

KORVAN_UI_TEST_MAIN(TstGuiaRutaPuntoField)
#include "tst_guia_ruta_punto_field.moc"
