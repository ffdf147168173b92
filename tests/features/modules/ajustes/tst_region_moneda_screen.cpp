/*
 * Drives the region and currency screen as a user would, by clicking named buttons, and checks
 * where a choice must show up: the PATCH request, the notifier and the toast. Each Fixture seeds
 * the notifier with the Peru settings, points the screen at a fake service and shows it in a host
 * window. A click starts a save that ends later, so results are awaited with the QTRY macros. With
 * a token the notifier changes only once the service has accepted; without one the choice is
 * applied locally and no request leaves.
 */
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/ui/region_moneda_screen.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"

#include "ajustes_ui_support.h"
#include "fake_service.h"
#include "snapshot.h"
#include "theme_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

namespace tst_region_moneda_screen {

using namespace std::chrono_literals;
using namespace ajustes_test;

namespace {

const QString kPatch = QStringLiteral("/api/auth/me/localizacion");

// Starting settings of each Fixture. The tests of failed and abandoned saves compare against these
// values to show that nothing was applied.
AjustesLocalizacion peru()
{
    return AjustesLocalizacion("PE", "es-PE", "America/Lima", "PEN", CurrencyDisplayMode::symbol);
}

// Members are destroyed in reverse order, so the host window goes before the notifier and the
// service, and login is in place before the others are built.
struct Fixture
{
    explicit Fixture(bool token = true, std::chrono::milliseconds limit = 15s) : login(token)
    {
        // Applied before the screen is built, so the screen starts with settings; with an empty
        // notifier it would show its spinner.
        test_support::runTask(notifier.apply(peru()));
        AjustesDeps deps;
        deps.localizacion = &notifier;
        deps.serviceBaseUrl = service.baseUrl();
        deps.perfilLimit = limit;
        screen = host.put(new RegionMonedaScreen(deps));
        host.resize(1000, 900);
        screen->resize(1000, 900);
        host.show();
        screen->show();
    }
    // Looks buttons up by object name, such as pais_MX or moneda_USD. findChild gives null for an
    // unknown name, so the names used here must match the screen's.
    QAbstractButton *button(const QString &name) { return screen->findChild<QAbstractButton *>(name); }
    QList<FakeRequest> patches() const { return service.requestsTo("PATCH", kPatch); }

    Login login;
    FakeService service;
    AjustesLocalizacionNotifier notifier;
    ToastHost host;
    RegionMonedaScreen *screen = nullptr;
};

QJsonObject bodyOf(const FakeRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

} // namespace

class TstRegionMonedaScreen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Two tests wait for the same success text, so a toast left by an earlier test could
        // satisfy the wait too soon.
        if (MirethFeedback::currentToast())
            MirethFeedback::currentToast()->close();
    }

    void countryResetsZoneAndCurrencyRemoteFirst()
    {
        Fixture f;
        f.service.on("PATCH", kPatch, FakeResponse::json(200, "{}"));
        test_support::saveSnapshotsInThemes(&f.host.window, "region_moneda");
        // One click moves four fields from the Peru values to the Mexican ones: country, zone,
        // currency and locale. The display mode stays at symbol.
        f.button("pais_MX")->click();
        QTRY_COMPARE(f.notifier.current()->countryCode(), QStringLiteral("MX"));
        const AjustesLocalizacion s = *f.notifier.current();
        QCOMPARE(s.timezone(), QStringLiteral("America/Mexico_City"));
        QCOMPARE(s.currencyCode(), QStringLiteral("MXN"));
        QCOMPARE(s.localeTag(), QStringLiteral("es-MX"));
        QCOMPARE(f.patches().size(), 1);
        // Compared byte by byte, so the order of the keys counts as well as their values.
        QCOMPARE(f.patches().first().body,
                 QByteArray(R"({"timezone":"America/Mexico_City","locale":"es-MX","moneda_preferida":"MXN","pais_codigo":"MX","moneda_display_modo":"symbol"})"));
        QCOMPARE(f.patches().first().header("Authorization"), QByteArray("Bearer acc"));
        QTRY_COMPARE(toastText(), QStringLiteral("Región y moneda actualizadas"));
        QCOMPARE(f.screen->zoneRows().size(), 7);
    }

    // A tap during a save waits; only the latest waiting choice goes next.
    void tapDuringSaveSendsOnlyTheLast()
    {
        Fixture f;
        // The first PATCH is held until releaseHeld, which keeps the screen in its saving state;
        // the second is answered at once.
        f.service.on("PATCH", kPatch, QList<FakeResponse>{FakeResponse::json(200, "{}").heldBack(), FakeResponse::json(200, "{}")});
        f.button("moneda_USD")->click();
        QTRY_COMPARE(f.service.heldCount(), 1);
        QVERIFY(f.screen->saving());
        f.button("moneda_EUR")->click();
        f.button("moneda_BRL")->click();
        // Leaves time for a request that should not be sent. Without the wait, a count of one
        // would prove little.
        QTest::qWait(50);
        QCOMPARE(f.patches().size(), 1);
        f.service.releaseHeld();
        QTRY_COMPARE(f.patches().size(), 2);
        QTRY_VERIFY(!f.screen->saving());
        // USD went first; EUR was replaced by BRL while waiting, so it never reached the service.
        // Two requests serve three taps.
        QCOMPARE(bodyOf(f.patches().at(1)).value("moneda_preferida").toString(), QStringLiteral("BRL"));
        QCOMPARE(f.notifier.current()->currencyCode(), QStringLiteral("BRL"));
        QCOMPARE(PreferenceStore::getString("ajustes_currency_code").value_or(""), QStringLiteral("BRL"));
    }

    void closedMidSaveAppliesNothing()
    {
        Fixture f;
        f.service.on("PATCH", kPatch, FakeResponse::json(200, "{}").heldBack());
        // Created after the Fixture has applied the Peru settings, so that change is not counted.
        QSignalSpy changed(&f.notifier, &AjustesLocalizacionNotifier::changed);
        f.button("moneda_USD")->click();
        QTRY_COMPARE(f.service.heldCount(), 1);
        // Destroys the screen while its request is still held. The answer that follows is a
        // success, yet it must not reach the notifier.
        delete f.screen;
        f.service.releaseHeld();
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(f.notifier.current()->currencyCode(), QStringLiteral("PEN"));
    }

    void failures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("text");
        // For a 401 the screen shows its own text and not the service's detail, unlike the 422
        // row, where the detail is shown as it came.
        QTest::newRow("401") << FakeResponse::json(401, R"({"detail":"token"})")
                             << QStringLiteral("Tu sesión ya no es válida. Vuelve a iniciar sesión para guardar la región.");
        QTest::newRow("time-out") << FakeResponse::never() << QStringLiteral("El servidor no responde.");
        QTest::newRow("refused") << FakeResponse::json(422, R"({"detail":"Zona no admitida"})") << QStringLiteral("Zona no admitida");
    }
    void failures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, text);
        // The request that is never answered must end by this limit. Two seconds fits inside the
        // default five-second wait of QTRY_COMPARE; the Fixture's usual 15 would not.
        Fixture f(true, 2s);
        f.service.on("PATCH", kPatch, answer);
        // Lima is already the stored zone, and the click still sends a save.
        f.button("zona_America/Lima")->click();
        QTRY_COMPARE(toastText(), text);
        QTRY_VERIFY(!f.screen->saving());
        QCOMPARE(*f.notifier.current(), peru());
    }

    void withoutTokenOnlyLocal()
    {
        Fixture f(false);
        f.button("montoIso")->click();
        QTRY_COMPARE(f.notifier.current()->currencyDisplayMode(), CurrencyDisplayMode::isoCode);
        QVERIFY(f.service.requests().isEmpty());
        QTRY_COMPARE(toastText(), QStringLiteral("Región y moneda actualizadas"));
    }

    void storedValuesOutsideTheTables()
    {
        Fixture f(false);
        // The lower-case "usd" must still mark the USD button.
        test_support::runTask(f.notifier.apply(AjustesLocalizacion("CL", "es-CL", "America/Lima", "usd", CurrencyDisplayMode::symbol)));
        // A zone outside the country: its first zone is highlighted, nothing saved.
        QCOMPARE(f.screen->zoneRows().size(), 2);
        QVERIFY(f.screen->zoneRows().first()->isChecked());
        QVERIFY(f.button("moneda_USD")->isChecked());
        // An unknown country falls back to the first card, Argentina, while the zone list shrinks
        // to one row holding the stored zone.
        test_support::runTask(f.notifier.apply(AjustesLocalizacion("XX", "es-XX", "America/Lima", "PEN", CurrencyDisplayMode::symbol)));
        QVERIFY(f.screen->countryCards().first()->isChecked());
        QCOMPARE(f.screen->countryCards().first()->text(), QStringLiteral("Argentina"));
        QCOMPARE(f.screen->zoneRows().size(), 1);
        QCOMPARE(f.screen->zoneRows().first()->property("zona").toString(), QStringLiteral("America/Lima"));
        QVERIFY(!AjustesCountryFlag::hasFlag("XX"));
        // The flag lookup ignores case and surrounding spaces.
        QVERIFY(AjustesCountryFlag::hasFlag(" pe "));
    }

    void currencyColumns()
    {
        Fixture f(false);
        auto *grid = f.screen->findChild<QWidget *>("regionMonedas");
        bool four = false;
        bool five = false;
        // The grid's own width decides the columns, not the window's, so the window is swept a
        // pixel at a time until the grid has been both 400 wide (four columns) and 401 wide
        // (five).
        for (int w = 400; w <= 480; ++w) {
            f.host.resize(w, 800);
            // Delivers pending layout requests now, so that the grid's width belongs to the new
            // window size.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(f.screen->currencyColumns(), grid->width() > 400 ? 5 : 4);
            four = four || grid->width() == 400;
            five = five || grid->width() == 401;
        }
        QVERIFY(four && five);
    }

    void spinnerWithoutSettings()
    {
        Login login(false);
        AjustesLocalizacionNotifier empty;
        AjustesDeps deps;
        deps.localizacion = &empty;
        RegionMonedaScreen screen(deps);
        QVERIFY(screen.showsSpinner());
        // The same screen drops its spinner when settings arrive, without being rebuilt.
        test_support::runTask(empty.apply(peru()));
        QVERIFY(!screen.showsSpinner());
    }
};

} // namespace tst_region_moneda_screen

using tst_region_moneda_screen::TstRegionMonedaScreen;
// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp.
KORVAN_UI_TEST_MAIN(TstRegionMonedaScreen)
#include "tst_region_moneda_screen.moc"
