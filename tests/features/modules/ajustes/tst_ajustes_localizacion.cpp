/*
 * Checks the regional settings from stored text to the value the program holds. The service reads
 * and writes five preference keys, the notifier keeps the current value and emits changed, and a
 * server profile reaches both through the sync function. Tests that touch preferences create a
 * TempPreferences first, so writes and loads stay within that test, and attach the signal spy
 * before the action they count. The country, currency and time zone tables are checked on their
 * own, because load() takes its fallbacks from the same data.
 */
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/models/ajustes_localizacion.h"
#include "features/modules/ajustes/services/ajustes_localizacion_service.h"

#include "task_runner.h"
#include "temp_preferences.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

#include <stdexcept>

namespace tst_ajustes_localizacion {

using test_support::runTask;

} // namespace tst_ajustes_localizacion

// QtTest stores this enum in data columns through QVariant, which needs the metatype declared at
// global scope before its first use. That is why the test namespace closes above and opens again
// below.
Q_DECLARE_METATYPE(CurrencyDisplayMode)

namespace tst_ajustes_localizacion {

namespace {
// These keys are written and read directly in the store, so they must match the service's own text
// exactly. With a differing key, a load would ignore the prepared value and return the fallback.
const QString kCountry = QStringLiteral("ajustes_country_code");
const QString kLocale = QStringLiteral("ajustes_locale");
const QString kZone = QStringLiteral("ajustes_timezone");
const QString kCurrency = QStringLiteral("ajustes_currency_code");
const QString kMode = QStringLiteral("ajustes_currency_display_mode");

// Writes every value as text, bypassing the service, so a test can plant lower case, blanks or
// unknown words that the loading code has to cope with. Call it only after TempPreferences exists.
void store(const QVariantMap &keys)
{
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        PreferenceStore::setString(it.key(), it.value().toString());
}

std::optional<QString> stored(const QString &key)
{
    return PreferenceStore::getString(key);
}

// QCOMPARE returns from the function it stands in, so a mismatch here ends this helper but not the
// test that called it. Later checks in the caller still run, with the failure already recorded.
void compareValue(const AjustesLocalizacion &v, const QString &country, const QString &locale, const QString &zone,
                  const QString &currency, CurrencyDisplayMode mode)
{
    QCOMPARE(v.countryCode(), country);
    QCOMPARE(v.localeTag(), locale);
    QCOMPARE(v.timezone(), zone);
    QCOMPARE(v.currencyCode(), currency);
    QCOMPARE(v.currencyDisplayMode(), mode);
}

// Country and currency are in lower case on purpose of the checks: "co" and "cop" must come out as
// "CO" and "COP". The mode is "iso" because the fallback is symbol, so a mode that was ignored
// would show.
QJsonObject completeProfile()
{
    return QJsonObject{{"timezone", "America/Bogota"},
                       {"locale", "es-CO"},
                       {"moneda_preferida", "cop"},
                       {"pais_codigo", "co"},
                       {"moneda_display_modo", "iso"}};
}
} // namespace

// QtTest runs the private slots and pairs each one with the slot of the same name plus _data,
// which supplies its rows. Renaming one of a pair without the other leaves the test without its
// columns.
class TestAjustesLocalizacion : public QObject
{
    Q_OBJECT

private slots:
    void loadReadsEachKeyWithItsOwnFallback_data();
    void loadReadsEachKeyWithItsOwnFallback();
    void applyStoresUpperCasedAndKeepsValueAsGiven();
    void dataBeforeLoadIsAStateError();
    void loadNotifiesOnlyOnChangeApplyAlways();
    void fromMe_data();
    void fromMe();
    void syncAppliesCompleteProfileOnly_data();
    void syncAppliesCompleteProfileOnly();
    void supportedCountriesTable();
    void supportedCountriesIsAFreshList();
    void currencyForCountry_data();
    void currencyForCountry();
    void timezoneTable();
    void programWideReference();
};

// Each row plants some keys and expects the rest to be filled in one by one. Locale, zone and
// currency fall back to what the country implies, the country itself to PE, and the mode to
// symbol.
void TestAjustesLocalizacion::loadReadsEachKeyWithItsOwnFallback_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<CurrencyDisplayMode>("mode");

    const auto symbol = CurrencyDisplayMode::symbol;
    const auto iso = CurrencyDisplayMode::isoCode;
    QTest::newRow("empty store") << QVariantMap{} << "PE" << "es-PE" << "America/Lima" << "PEN" << symbol;
    // The country is upper-cased before anything is derived from it: "mx" becomes MX, which gives
    // the locale es-MX, the zone America/Mexico_City and the currency MXN.
    QTest::newRow("only country, lower case") << QVariantMap{{kCountry, "mx"}} << "MX" << "es-MX"
                                              << "America/Mexico_City" << "MXN" << symbol;
    // An unknown country is kept, not replaced by PE. Its locale is still built as "es-" plus the
    // code, while zone and currency take the general defaults, America/Lima and PEN.
    QTest::newRow("country outside the table") << QVariantMap{{kCountry, "zz"}} << "ZZ" << "es-ZZ" << "America/Lima"
                                               << "PEN" << symbol;
    // The leading blank stays part of the code, so " AR" is not found in the tables. The result
    // has the locale "es- AR" and the general zone and currency.
    QTest::newRow("country is not trimmed") << QVariantMap{{kCountry, " ar"}} << " AR" << "es- AR"
                                            << "America/Lima" << "PEN" << symbol;
    QTest::newRow("mode iso") << QVariantMap{{kMode, "iso"}} << "PE" << "es-PE" << "America/Lima" << "PEN" << iso;
    QTest::newRow("mode ISO is case-sensitive") << QVariantMap{{kMode, "ISO"}} << "PE" << "es-PE" << "America/Lima"
                                                << "PEN" << symbol;
    QTest::newRow("mode unknown text") << QVariantMap{{kMode, "codigo"}} << "PE" << "es-PE" << "America/Lima"
                                       << "PEN" << symbol;
    // Only the currency changes on the way in, from "usd" to "USD". The underscore in en_US and a
    // zone foreign to Chile come back untouched, so load() does not validate them.
    QTest::newRow("all stored, taken as they are")
        << QVariantMap{{kCountry, "CL"}, {kLocale, "en_US"}, {kZone, "Europe/Paris"}, {kCurrency, "usd"},
                       {kMode, "iso"}}
        << "CL" << "en_US" << "Europe/Paris" << "USD" << iso;
    // BR alone would give BRL. The stored EUR overrides just that field, and locale and zone are
    // still derived from Brazil.
    QTest::newRow("stored currency wins over the country's")
        << QVariantMap{{kCountry, "BR"}, {kCurrency, "EUR"}} << "BR" << "es-BR" << "America/Sao_Paulo" << "EUR"
        << symbol;
}

void TestAjustesLocalizacion::loadReadsEachKeyWithItsOwnFallback()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, country);
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(QString, currency);
    QFETCH(CurrencyDisplayMode, mode);

    TempPreferences prefs;
    store(keys);

    // The service is checked first by itself, then the notifier over the same store, so a failure
    // in only the second part points to the notifier.
    compareValue(runTask(AjustesLocalizacionService::load()), country, locale, zone, currency, mode);

    AjustesLocalizacionNotifier notifier;
    QSignalSpy spy(&notifier, &AjustesLocalizacionNotifier::changed);
    runTask(notifier.load());
    // Going from no value to a first value counts as a change, even when the store is empty and
    // every field is a fallback.
    QCOMPARE(spy.count(), 1);
    QVERIFY(notifier.current());
    compareValue(notifier.data(), country, locale, zone, currency, mode);
}

void TestAjustesLocalizacion::applyStoresUpperCasedAndKeepsValueAsGiven()
{
    TempPreferences prefs;
    AjustesLocalizacionNotifier notifier;
    QSignalSpy spy(&notifier, &AjustesLocalizacionNotifier::changed);

    // The locale and zone also differ from the defaults for Mexico, so a save that recomputed them
    // from the country would be noticed.
    const AjustesLocalizacion value(QStringLiteral("mx"), QStringLiteral("es-mx"), QStringLiteral("America/Cancun"),
                                    QStringLiteral("mxn"), CurrencyDisplayMode::isoCode);
    runTask(notifier.apply(value));

    QCOMPARE(spy.count(), 1);
    // Upper-casing happens only on the way to the store. The notifier holds "mx" and "mxn" as
    // given while the store holds MX and MXN, so the two differ in case until the next load.
    QVERIFY(notifier.current() == value);
    QCOMPARE(stored(kCountry), std::optional<QString>(QStringLiteral("MX")));
    QCOMPARE(stored(kLocale), std::optional<QString>(QStringLiteral("es-mx")));
    QCOMPARE(stored(kZone), std::optional<QString>(QStringLiteral("America/Cancun")));
    QCOMPARE(stored(kCurrency), std::optional<QString>(QStringLiteral("MXN")));
    QCOMPARE(stored(kMode), std::optional<QString>(QStringLiteral("iso")));

    // Saving through the service replaces the earlier "iso". The symbol mode is written out as a
    // word, although a missing key would load as symbol too.
    runTask(AjustesLocalizacionService::save(AjustesLocalizacion(
        QStringLiteral("PE"), QStringLiteral("es-PE"), QStringLiteral("America/Lima"), QStringLiteral("PEN"),
        CurrencyDisplayMode::symbol)));
    QCOMPARE(stored(kMode), std::optional<QString>(QStringLiteral("symbol")));
}

void TestAjustesLocalizacion::dataBeforeLoadIsAStateError()
{
    // No TempPreferences is needed here, since nothing is loaded or saved. The two accessors
    // differ before a load: current() can be tested for emptiness, while data() throws.
    AjustesLocalizacionNotifier notifier;
    QVERIFY(!notifier.current());
    try {
        (void)notifier.data();
        // Reached only when data() returns normally. QFAIL records the failure and leaves the
        // test, so it cannot be mistaken for the exception expected below.
        QFAIL("data() answered before any load");
    } catch (const std::logic_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("AjustesLocalizacionNotifier: load() no se ha completado."));
    }
}

void TestAjustesLocalizacion::loadNotifiesOnlyOnChangeApplyAlways()
{
    TempPreferences prefs;
    AjustesLocalizacionNotifier notifier;
    QSignalSpy spy(&notifier, &AjustesLocalizacionNotifier::changed);

    // The first load brings a value and signals. The second reads an equal value and stays silent,
    // so two loads give a count of one.
    runTask(notifier.load());
    runTask(notifier.load());
    QCOMPARE(spy.count(), 1);

    // One differing field is enough.
    PreferenceStore::setString(kMode, QStringLiteral("iso"));
    runTask(notifier.load());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(notifier.data().currencyDisplayMode(), CurrencyDisplayMode::isoCode);

    // A copy is taken so that the value passed to apply() does not depend on what the notifier
    // does with its own. Applying it changes nothing, yet the count rises from 2 to 3.
    const AjustesLocalizacion same = notifier.data();
    runTask(notifier.apply(same));
    QCOMPARE(spy.count(), 3);
    QVERIFY(notifier.data() == same);
}

void TestAjustesLocalizacion::fromMe_data()
{
    QTest::addColumn<QJsonObject>("profile");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<CurrencyDisplayMode>("mode");

    const auto symbol = CurrencyDisplayMode::symbol;
    const auto iso = CurrencyDisplayMode::isoCode;
    // The object is taken by value, so each row edits its own copy of the base profile. An
    // undefined value removes the key, whereas a JSON null is inserted as null, which lets the
    // rows test both cases.
    auto with = [](QJsonObject o, const QString &key, const QJsonValue &v) {
        if (v.isUndefined())
            o.remove(key);
        else
            o.insert(key, v);
        return o;
    };
    const QJsonObject base = completeProfile();
    const QJsonValue missing = QJsonValue::Undefined;

    QTest::newRow("complete") << base << true << "CO" << "es-CO" << "America/Bogota" << "COP" << iso;
    // France is not among the supported countries, yet the profile is accepted: texts are trimmed,
    // country and currency upper-cased, and the absent mode becomes symbol.
    QTest::newRow("texts trimmed, zone and locale not checked")
        << QJsonObject{{"timezone", " Europe/Paris "}, {"locale", " fr-FR\t"}, {"moneda_preferida", " eur "},
                       {"pais_codigo", " fr "}}
        << true << "FR" << "fr-FR" << "Europe/Paris" << "EUR" << symbol;
    // A code that is not two letters long does not make the profile incomplete. The country comes
    // out as PE while locale, zone and currency keep their Colombian values, so nothing realigns
    // them.
    QTest::newRow("three-letter country") << with(base, "pais_codigo", "PER") << true << "PE" << "es-CO"
                                          << "America/Bogota" << "COP" << iso;
    QTest::newRow("no country") << with(base, "pais_codigo", missing) << true << "PE" << "es-CO" << "America/Bogota"
                                << "COP" << iso;
    // The profile's mode is trimmed and compared without regard to case, unlike the stored one,
    // where "ISO" loads as symbol.
    QTest::newRow("mode ' ISO '") << with(base, "moneda_display_modo", " ISO ") << true << "CO" << "es-CO"
                                  << "America/Bogota" << "COP" << iso;
    QTest::newRow("mode symbol") << with(base, "moneda_display_modo", "symbol") << true << "CO" << "es-CO"
                                 << "America/Bogota" << "COP" << symbol;
    QTest::newRow("no mode") << with(base, "moneda_display_modo", missing) << true << "CO" << "es-CO"
                             << "America/Bogota" << "COP" << symbol;
    // Currency, zone and locale are required: missing, blank or null, each one makes the whole
    // result empty. The blank texts in these rows only fill the columns and are never compared.
    QTest::newRow("no currency") << with(base, "moneda_preferida", missing) << false << "" << "" << "" << ""
                                 << symbol;
    QTest::newRow("blank zone") << with(base, "timezone", "   ") << false << "" << "" << "" << "" << symbol;
    QTest::newRow("null locale") << with(base, "locale", QJsonValue::Null) << false << "" << "" << "" << ""
                                 << symbol;
}

void TestAjustesLocalizacion::fromMe()
{
    QFETCH(QJsonObject, profile);
    QFETCH(bool, complete);

    const auto value = ajustesLocalizacionFromMe(profile);
    QCOMPARE(value.has_value(), complete);
    // An incomplete profile has no value to dereference, so the test must stop before the field
    // checks.
    if (!complete)
        return;
    QFETCH(QString, country);
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(QString, currency);
    QFETCH(CurrencyDisplayMode, mode);
    compareValue(*value, country, locale, zone, currency, mode);
}

// Both starting points matter, because a rejected profile must leave a notifier without a value
// empty and one with a value unchanged.
void TestAjustesLocalizacion::syncAppliesCompleteProfileOnly_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::newRow("no value yet") << false;
    QTest::newRow("after a load") << true;
}

void TestAjustesLocalizacion::syncAppliesCompleteProfileOnly()
{
    QFETCH(bool, loadedBefore);
    TempPreferences prefs;
    AjustesLocalizacionNotifier notifier;
    if (loadedBefore)
        runTask(notifier.load());
    const auto before = notifier.current();
    // Created after the optional load, so that load's own signal is not counted and both rows
    // start from zero.
    QSignalSpy spy(&notifier, &AjustesLocalizacionNotifier::changed);

    QJsonObject incomplete = completeProfile();
    incomplete.remove(QStringLiteral("moneda_preferida"));
    runTask(syncLocalizacionFromMeMap(notifier, incomplete));
    QCOMPARE(spy.count(), 0);
    QVERIFY(notifier.current() == before);
    // In the row that loaded first, this also shows that load() does not write its fallbacks back:
    // PE was in use, but the key is still absent.
    QVERIFY(!PreferenceStore::contains(kCountry));

    runTask(syncLocalizacionFromMeMap(notifier, completeProfile()));
    QCOMPARE(spy.count(), 1);
    compareValue(notifier.data(), "CO", "es-CO", "America/Bogota", "COP", CurrencyDisplayMode::isoCode);
    QCOMPARE(stored(kCurrency), std::optional<QString>(QStringLiteral("COP")));
    QCOMPARE(stored(kMode), std::optional<QString>(QStringLiteral("iso")));

    // The same profile again still writes and notifies.
    runTask(syncLocalizacionFromMeMap(notifier, completeProfile()));
    QCOMPARE(spy.count(), 2);
}

void TestAjustesLocalizacion::supportedCountriesTable()
{
    // code, name, currency in the expected (name) order.
    const QList<QStringList> expected{
        {"AR", "Argentina", "USD"},      {"BO", "Bolivia", "BOB"},     {"BR", "Brasil", "BRL"},
        {"CL", "Chile", "CLP"},          {"CO", "Colombia", "COP"},    {"CR", "Costa Rica", "CRC"},
        {"EC", "Ecuador", "USD"},        {"SV", "El Salvador", "USD"}, {"ES", "Espana", "EUR"},
        {"US", "Estados Unidos", "USD"}, {"GT", "Guatemala", "USD"},   {"HN", "Honduras", "USD"},
        {"MX", "Mexico", "MXN"},         {"NI", "Nicaragua", "USD"},   {"PA", "Panama", "USD"},
        {"PY", "Paraguay", "PYG"},       {"PE", "Peru", "PEN"},        {"DO", "Rep. Dominicana", "USD"},
        {"UY", "Uruguay", "USD"},        {"VE", "Venezuela", "USD"},
    };
    const QList<CountryOption> countries = supportedCountries();
    // Checked before the loop, which uses the same index in both lists and would otherwise run
    // past the shorter one.
    QCOMPARE(countries.size(), expected.size());
    for (qsizetype i = 0; i < countries.size(); ++i) {
        const CountryOption &c = countries.at(i);
        QCOMPARE(QStringList({c.code, c.name, c.currencyCode}), expected.at(i));
        QCOMPARE(c.defaultLocaleTag(), QStringLiteral("es-") + c.code);
        // The strict comparison rejects equal names as well as wrong order. It compares plain
        // character codes, not a locale's collation, so a new country has to be placed
        // accordingly.
        if (i > 0)
            QVERIFY2(countries.at(i - 1).name < c.name, qPrintable(c.name));
    }
}

void TestAjustesLocalizacion::supportedCountriesIsAFreshList()
{
    // Changes a returned list in two ways, then asks again. The second list must still have all 20
    // entries with Argentina first and Venezuela last, so callers may edit theirs freely.
    QList<CountryOption> first = supportedCountries();
    first.first().name = QStringLiteral("Cambiado");
    first.removeLast();
    const QList<CountryOption> second = supportedCountries();
    QCOMPARE(second.size(), 20);
    QCOMPARE(second.first().name, QStringLiteral("Argentina"));
    QCOMPARE(second.last().name, QStringLiteral("Venezuela"));
}

// Lookup ignores case but not blanks: "mx" finds MXN, while " MX", an empty code and an unknown
// country all yield PEN.
void TestAjustesLocalizacion::currencyForCountry_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("currency");
    QTest::newRow("lower case") << "mx" << "MXN";
    QTest::newRow("Argentina defaults to USD") << "AR" << "USD";
    QTest::newRow("Spain") << "es" << "EUR";
    QTest::newRow("unknown") << "FR" << "PEN";
    QTest::newRow("empty") << "" << "PEN";
    QTest::newRow("not trimmed") << " MX" << "PEN";
}

void TestAjustesLocalizacion::currencyForCountry()
{
    QFETCH(QString, code);
    QFETCH(QString, currency);
    // The leading :: is required. Inside the class, the plain name would find this test method
    // instead of the free function.
    QCOMPARE(::currencyForCountry(code), currency);
}

void TestAjustesLocalizacion::timezoneTable()
{
    QCOMPARE(timezonesForCountry(QStringLiteral("US")),
             QStringList({"America/New_York", "America/Chicago", "America/Denver", "America/Los_Angeles"}));
    QCOMPARE(timezonesForCountry(QStringLiteral("MX")).size(), 7);
    QCOMPARE(defaultTimezoneForCountry(QStringLiteral("CL")), QStringLiteral("America/Santiago"));
    QCOMPARE(defaultTimezoneForCountry(QStringLiteral("AR")), QStringLiteral("America/Argentina/Buenos_Aires"));
    // For an unknown country the list is empty but the default is still America/Lima, so a caller
    // can't assume the default is one of the listed zones.
    QVERIFY(timezonesForCountry(QStringLiteral("FR")).isEmpty());
    QCOMPARE(defaultTimezoneForCountry(QStringLiteral("FR")), QStringLiteral("America/Lima"));
    for (const CountryOption &c : supportedCountries()) {
        const QStringList zones = timezonesForCountry(c.code);
        QVERIFY2(!zones.isEmpty(), qPrintable(c.code));
        // The first zone in a country's list is its default, so reordering a list changes what a
        // load without a stored zone returns. The check above keeps first() from being called on
        // an empty list.
        QCOMPARE(defaultTimezoneForCountry(c.code), zones.first());
    }
}

void TestAjustesLocalizacion::programWideReference()
{
    // Allocated on the heap so the test can destroy it midway, while the shared reference still
    // points to it.
    auto *owned = new AjustesLocalizacionNotifier;
    AjustesLocalizacionNotifier other;
    AjustesLocalizacionNotifier::setInstance(owned);

    // Clearing takes effect only for the notifier that is registered. One that was never
    // registered, or has been replaced, cannot remove another's reference.
    AjustesLocalizacionNotifier::clearInstance(&other);
    QCOMPARE(AjustesLocalizacionNotifier::instance(), owned);
    AjustesLocalizacionNotifier::clearInstance(owned);
    QCOMPARE(AjustesLocalizacionNotifier::instance(), nullptr);

    // A deleted notifier is never handed out.
    AjustesLocalizacionNotifier::setInstance(owned);
    delete owned;
    QCOMPARE(AjustesLocalizacionNotifier::instance(), nullptr);
}

KORVAN_TEST_MAIN(TestAjustesLocalizacion)

} // namespace tst_ajustes_localizacion

#include "tst_ajustes_localizacion.moc"
