/*
 * Checks that the app locales line up with the supported countries, and that currency formatting
 * takes its region from one registered notifier. setInstance makes a notifier the provider, apply
 * gives it a region, and from then on the formatters follow that region. The registration is
 * shared by the whole program, so it must be cleared again by the notifier that holds it.
 */
#include "core/formatting/app_format.h"
#include "core/formatting/region_format.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/models/ajustes_localizacion.h"

#include "task_runner.h"
#include "temp_preferences.h"

#include <QTest>
#include "test_main.h"

namespace tst_app_locales {

using test_support::runTask;

class TstAppLocales : public QObject
{
    Q_OBJECT

private slots:
    void supportedAppLocalesFollowTheCountries();
    void formattersReadTheProgramWideNotifier();
};

void TstAppLocales::supportedAppLocalesFollowTheCountries()
{
    // The two lists are paired by index, so they must keep the same order: a country with code PE
    // needs es_PE at the same position.
    const QList<CountryOption> countries = supportedCountries();
    const QList<QLocale> locales = supportedAppLocales();
    QCOMPARE(locales.size(), 20);
    for (qsizetype i = 0; i < locales.size(); ++i) {
        // Qt knows Spanish in every supported country: no silent fall-back to es_ES.
        QCOMPARE(locales.at(i).name(), QStringLiteral("es_") + countries.at(i).code);
        QCOMPARE(locales.at(i).language(), QLocale::Spanish);
    }
}

void TstAppLocales::formattersReadTheProgramWideNotifier()
{
    TempPreferences preferences;
    AjustesLocalizacionNotifier notifier;
    AjustesLocalizacionNotifier other;
    QVERIFY(!hasRegionFormatProvider());

    AjustesLocalizacionNotifier::setInstance(&notifier);
    QVERIFY(hasRegionFormatProvider());
    // Reachable but not loaded: the defaults.
    QVERIFY(!currentRegionFormat());
    // With no region loaded and no currency named, the amount falls back to soles.
    QCOMPARE(formatAppCurrency(10.0, QString()), QStringLiteral("S/ 10.00"));

    runTask(notifier.apply(AjustesLocalizacion(QStringLiteral("US"), QStringLiteral("es-US"),
                                               QStringLiteral("America/New_York"), QStringLiteral("USD"),
                                               CurrencyDisplayMode::isoCode)));
    const std::optional<RegionFormat> region = currentRegionFormat();
    QVERIFY(region);
    QCOMPARE(region->currencyCode, QStringLiteral("USD"));
    QCOMPARE(region->currencyDisplayMode, CurrencyDisplayMode::isoCode);
    QCOMPARE(region->timeZone, QStringLiteral("America/New_York"));
    QCOMPARE(region->localeTag, QStringLiteral("es-US"));
    // The region wins over the argument: PEN is passed, yet the result is in USD, and isoCode
    // writes the code in place of a symbol.
    QCOMPARE(formatAppCurrency(1234.5, QStringLiteral("PEN")), QStringLiteral("USD 1,234.50"));

    // Only the owner's own clear removes the provider.
    AjustesLocalizacionNotifier::clearInstance(&other);
    // other was never registered, so its clear must leave the region in place.
    QVERIFY(currentRegionFormat());
    AjustesLocalizacionNotifier::clearInstance(&notifier);
    QVERIFY(!hasRegionFormatProvider());
    // The same call as before now honours its PEN argument, since no region overrides it.
    QCOMPARE(formatAppCurrency(1234.5, QStringLiteral("PEN")), QStringLiteral("S/ 1,234.50"));
}

KORVAN_TEST_MAIN(TstAppLocales)

} // namespace tst_app_locales

#include "tst_app_locales.moc"
