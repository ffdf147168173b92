/*
 * Pins down how amounts, dates and typed numbers are shown and read, and the fixed-point Decimal
 * beneath the amounts. The tests are driven by tables: a _data slot fills rows, and the slot of
 * the same name fetches a row and compares. Tests that depend on regional settings carry a
 * RegionRow, which ScopedRegion installs as the provider for the length of one row and then
 * clears. The process runs on Tokyo time, set once in initTestCase, so a result that used the
 * machine's zone differs visibly from one that used Lima.
 */
#include "core/formatting/app_format.h"
#include "core/formatting/decimal.h"
#include "core/formatting/dia_mes_anio.h"
#include "core/formatting/monto_miles_input_formatter.h"
#include "core/formatting/region_format.h"

#include <QTest>
#include "test_main.h"

#include <cmath>
#include <ctime>
#include <limits>
#include "test_metatypes.h"

// Found by argument lookup from QCOMPARE, so it stays beside Decimal.
char *toString(const Decimal &value)
{
    // QTest releases this text with delete[], so it must be a heap copy from qstrdup. The buffer
    // behind qPrintable belongs to a temporary that ends with this statement.
    return qstrdup(qPrintable(value.toString()));
}

namespace tst_formatting {

namespace {

// Which settings the formatters see in a row.
enum class Region { unreachable, notLoaded, loaded };

// One row's regional settings; format has a meaning when kind is loaded and is ignored otherwise.
struct RegionRow
{
    Region kind = Region::unreachable;
    RegionFormat format;
};

// Stands for a program without a provider: ScopedRegion installs nothing for it.
RegionRow unreachable()
{
    return {};
}

// Here a provider exists but answers with an empty optional. The date rows show why the two cases
// are kept apart: not loaded falls back to Lima, unreachable to the machine's zone.
RegionRow notLoaded()
{
    return {Region::notLoaded, {}};
}

RegionRow loaded(const QString &currency, CurrencyDisplayMode mode = CurrencyDisplayMode::symbol,
                 const QString &zone = QStringLiteral("America/Lima"), const QString &locale = QStringLiteral("es-PE"))
{
    return {Region::loaded, RegionFormat{currency, mode, zone, locale}};
}

// Installs the row's provider for the scope of a test.
class ScopedRegion
{
public:
    // The provider captures its own copy of the format, so it does not depend on the row staying
    // alive. For an unreachable row it relies on no provider being set beforehand.
    explicit ScopedRegion(const RegionRow &row)
    {
        if (row.kind == Region::notLoaded)
            setRegionFormatProvider([] { return std::optional<RegionFormat>(); });
        else if (row.kind == Region::loaded)
            setRegionFormatProvider([format = row.format] { return std::optional<RegionFormat>(format); });
    }
    // Clears the provider instead of restoring an earlier one, so two of these must not be nested:
    // the inner one would leave the outer without its settings.
    ~ScopedRegion() { setRegionFormatProvider({}); }
    // A copy would clear the provider in its own destructor while the original was still in use.
    ScopedRegion(const ScopedRegion &) = delete;
    ScopedRegion &operator=(const ScopedRegion &) = delete;
};

QDateTime utc(const QString &iso)
{
    QDateTime value = QDateTime::fromString(iso, Qt::ISODate);
    // Text without a zone is parsed as local time. This relabels the same clock figures as UTC
    // without shifting them, so 03:00 stays 03:00; a conversion would move it by Tokyo's nine
    // hours.
    value.setTimeSpec(Qt::UTC);
    return value;
}

constexpr auto iso = CurrencyDisplayMode::isoCode;

} // namespace

} // namespace tst_formatting

// The macro specialises a Qt template and so has to stand outside the namespace, before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(tst_formatting::RegionRow)

namespace tst_formatting {

class TstFormatting : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this slot once, ahead of the tests, which is why the zone can be set here for the
    // whole class.
    void initTestCase();

    // QTest finds the _data slot by its name and calls the test once per row, so renaming one of a
    // pair without the other breaks the link.
    void diaMesAnio_data();
    void diaMesAnio();

    void currency_data();
    void currency();
    void nonFiniteCurrency_data();
    void nonFiniteCurrency();
    void labels_data();
    void labels();
    void accountLabel_data();
    void accountLabel();

    void parseBackendDateTime_data();
    void parseBackendDateTime();
    void formatAppDate_data();
    void formatAppDate();
    void plainAndInvalidDates();
    void dateFromIsoString_data();
    void dateFromIsoString();
    void localeTags_data();
    void localeTags();

    void montoInput_data();
    void montoInput();
    void montoInputRefusalKeepsOldValue();

    void appNumber_data();
    void appNumber();

    void decimalFromString_data();
    void decimalFromString();
    void decimalText();
    void decimalFromDouble_data();
    void decimalFromDouble();
    void decimalArithmetic();
    void decimalRounding_data();
    void decimalRounding();
    void decimalDividedRoundedOnce_data();
    void decimalDividedRoundedOnce();
    void parseMonto_data();
    void parseMonto();
};

void TstFormatting::initTestCase()
{
    // A machine zone far from Lima, so the local-time fall-back shows.
    qputenv("TZ", "Asia/Tokyo");
    // The C library can hold on to the zone it read earlier; this makes it read TZ again before a
    // local time is needed.
    tzset();
}

void TstFormatting::currency_data()
{
    QTest::addColumn<RegionRow>("region");
    // Kept as text so that one row can feed both the double and the Decimal overload.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no settings, empty code: PEN") << unreachable() << "1234567.5" << "" << "S/ 1,234,567.50";
    QTest::newRow("not loaded, empty code: PEN") << notLoaded() << "1234.5" << "" << "S/ 1,234.50";
    QTest::newRow("small and negative") << notLoaded() << "-0.5" << "PEN" << "S/ -0.50";
    QTest::newRow("user USD, empty code") << loaded("USD") << "1234.5" << "" << "$1,234.50";
    // PEN acts as the default currency and gives way to the user's own. The figure is not
    // converted: 1234.5 stays 1234.5 and just the mark changes.
    QTest::newRow("user USD shows PEN as USD") << loaded("USD") << "1234.5" << "PEN" << "$1,234.50";
    // A code other than PEN is taken as deliberate, so the user's currency does not replace it.
    QTest::newRow("user USD keeps EUR") << loaded("USD") << "1234.5" << "EUR" << "€1,234.50";
    QTest::newRow("user currency read upper-cased") << loaded("eur") << "10" << "pen" << "€10.00";
    QTest::newRow("user PEN keeps USD") << loaded("PEN") << "10" << " usd " << "$10.00";
    // This currency shows no decimals, so 1234567.5 is rounded to 1,234,568 instead of losing its
    // half.
    QTest::newRow("clp lower case: no decimals") << unreachable() << "1234567.5" << "clp" << "$1,234,568";
    // Rounding to two decimals carries through the whole figure: 99.999 becomes 100.00.
    QTest::newRow("BRL: no blank") << unreachable() << "99.999" << "BRL" << "R$100.00";
    QTest::newRow("BOB: blank") << unreachable() << "1000" << "BOB" << "Bs 1,000.00";
    QTest::newRow("GBP: code, blank, 2 decimals") << unreachable() << "1234.5" << "GBP" << "GBP 1,234.50";
    // 1.2345 has no exact binary form, yet the double overload must round the half as it is
    // written, to 1.235, just as the Decimal overload does.
    QTest::newRow("KWD: 3 decimals, half away") << unreachable() << "1.2345" << "KWD" << "KWD 1.235";
    QTest::newRow("UYU: code, no decimals") << unreachable() << "1234.5" << "UYU" << "UYU 1,235";
    // The double nearest to 2.675 lies slightly below it, so rounding the stored value would give
    // 2.67. The expected 2.68 follows the decimal text.
    QTest::newRow("half away from zero, negative") << unreachable() << "-2.675" << "PEN" << "S/ -2.68";
    // The sign is dropped once the rounded figure is zero, whereas -0.5 above keeps its sign
    // because digits remain.
    QTest::newRow("rounds to zero without sign") << unreachable() << "-0.004" << "PEN" << "S/ 0.00";
    // PEN is first replaced by the user's USD and the code is printed afterwards, so the row shows
    // USD and not the code passed in.
    QTest::newRow("isoCode: resolved PEN as USD") << loaded("USD", iso) << "1234.5" << "PEN" << "USD 1,234.50";
    QTest::newRow("isoCode: CLP") << loaded("USD", iso) << "1234.5" << "CLP" << "CLP 1,235";
    QTest::newRow("isoCode: empty code") << loaded("PEN", iso) << "5" << "" << "PEN 5.00";
    // es-ES groups only from five digits on; Qt 6.4 alone would give "1234.567,50".
    QTest::newRow("es-ES separators") << loaded("EUR", CurrencyDisplayMode::symbol, "Europe/Madrid", "es-ES")
                                      << "1234567.5" << "" << "€1.234.567,50";
    QTest::newRow("es-ES four digits ungrouped")
        << loaded("EUR", CurrencyDisplayMode::symbol, "Europe/Madrid", "es-ES") << "1234.5" << "" << "€1234,50";
    QTest::newRow("es-ES five digits grouped")
        << loaded("EUR", CurrencyDisplayMode::symbol, "Europe/Madrid", "es-ES") << "12345" << "" << "€12.345,00";
    // The tag is accepted with an underscore and a lower-case country. Here four digits are
    // grouped, unlike in es-ES, so the grouping threshold belongs to the locale and not to the
    // separator.
    QTest::newRow("es_co tag") << loaded("COP", CurrencyDisplayMode::symbol, "America/Bogota", "es_co") << "1234"
                               << "" << "$1.234";
}

void TstFormatting::currency()
{
    QFETCH(RegionRow, region);
    QFETCH(QString, amount);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // Has to live until both comparisons are done, since the formatters look the settings up when
    // they are called.
    const ScopedRegion scope(region);

    QCOMPARE(formatAppCurrency(amount.toDouble(), code), expected);
    const std::optional<Decimal> exact = Decimal::fromString(amount);
    // Guards the dereference below: a row whose amount cannot be read fails here.
    QVERIFY(exact);
    QCOMPARE(formatAppCurrency(*exact, code), expected);
}

void TstFormatting::nonFiniteCurrency_data()
{
    // The amounts are doubles because Decimal counts whole units and has no such values, so just
    // the double overload is tested.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("code");

    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "PEN";
    QTest::newRow("minus infinity, USD") << -std::numeric_limits<double>::infinity() << "USD";
    QTest::newRow("NaN, code without symbol") << std::numeric_limits<double>::quiet_NaN() << "KWD";
}

// Not a number is no amount: shown as an invalid date is.
void TstFormatting::nonFiniteCurrency()
{
    QFETCH(double, amount);
    QFETCH(QString, code);
    // Settings are loaded so that the dash can be put down to the amount and not to missing
    // settings.
    const ScopedRegion scope(loaded("PEN"));
    QCOMPARE(formatAppCurrency(amount, code), QStringLiteral("—"));
}

void TstFormatting::labels_data()
{
    QTest::addColumn<RegionRow>("region");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("default PEN") << unreachable() << "" << "S/" << "S/ ";
    // The prefix puts a blank after the sign, although a formatted amount writes \"$1,234.50\"
    // without one; the two must not be derived from each other.
    QTest::newRow("dollar gets a blank as prefix") << unreachable() << "usd" << "$" << "$ ";
    QTest::newRow("euro") << notLoaded() << "EUR" << "€" << "€ ";
    QTest::newRow("no own symbol") << unreachable() << "kwd" << "KWD" << "KWD ";
    // The label resolves PEN to the user's currency just as the amounts do, so a field and its
    // figure show the same mark.
    QTest::newRow("user currency for PEN") << loaded("BRL") << "PEN" << "R$" << "R$ ";
    QTest::newRow("isoCode") << loaded("PEN", iso) << "" << "PEN" << "PEN ";
    QTest::newRow("isoCode resolves PEN") << loaded("MXN", iso) << "pen" << "MXN" << "MXN ";
}

void TstFormatting::labels()
{
    QFETCH(RegionRow, region);
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(QString, prefix);
    const ScopedRegion scope(region);
    QCOMPARE(formatCurrencySymbolLabel(code), label);
    QCOMPARE(formatCurrencyPrefix(code), prefix);
}

void TstFormatting::accountLabel_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // Blanks around the code and its case do not matter: \"  usd \" is still recognised.
    QTest::newRow("usd with blanks") << "  usd " << "dólares";
    QTest::newRow("pen") << "pen" << "soles";
    // A code without a name of its own comes back in upper case.
    QTest::newRow("other code") << "eur" << "EUR";
    QTest::newRow("empty") << "" << "";
}

void TstFormatting::accountLabel()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // The region settings play no part.
    const ScopedRegion scope(loaded("USD", iso));
    QCOMPARE(formatCurrencyAccountCuentaLabel(code), expected);
}

void TstFormatting::parseBackendDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Holds a Qt::TimeSpec as an int. The 0 in the invalid rows is a filler, since the test
    // returns before it is compared.
    QTest::addColumn<int>("zoneKind");
    QTest::addColumn<QString>("expected"); // ISO with milliseconds

    const int utcSpec = Qt::UTC;
    const int localSpec = Qt::LocalTime;
    QTest::newRow("no zone is UTC") << "2026-01-15T03:00:00" << true << utcSpec << "2026-01-15T03:00:00.000Z";
    QTest::newRow("Z") << "2026-01-15T03:00:00Z" << true << utcSpec << "2026-01-15T03:00:00.000Z";
    // An offset is folded into UTC: 03:00 at five hours behind is 08:00 UTC, and the original
    // offset is not kept.
    QTest::newRow("offset given in UTC") << "2026-01-15T03:00:00-05:00" << true << utcSpec
                                         << "2026-01-15T08:00:00.000Z";
    // Taking 5 h 30 min from 03:00 lands on 21:30 of the previous day, with the 250 ms intact.
    QTest::newRow("fraction and positive offset")
        << "2026-01-15T03:00:00.250+05:30" << true << utcSpec << "2026-01-14T21:30:00.250Z";
    QTest::newRow("trimmed") << "  2026-01-15T03:00:00Z \n" << true << utcSpec << "2026-01-15T03:00:00.000Z";
    // Fractions past milliseconds are cut, never rounded into the next second.
    QTest::newRow("microseconds at the end of the day") << "2025-01-31T23:59:59.999999-05:00" << true << utcSpec
                                                        << "2025-02-01T04:59:59.999Z";
    QTest::newRow("seven fraction digits, Z") << "2025-01-31T23:59:59.9999999Z" << true << utcSpec
                                              << "2025-01-31T23:59:59.999Z";
    QTest::newRow("microseconds without zone") << "2025-01-31T23:59:59.999999" << true << utcSpec
                                               << "2025-01-31T23:59:59.999Z";
    // The digits .1239 would round to .124; the expected .123 shows that they are cut.
    QTest::newRow("fourth digit cut, not rounded") << "2025-01-31T10:00:00.1239+00:00" << true << utcSpec
                                                   << "2025-01-31T10:00:00.123Z";
    QTest::newRow("comma fraction") << "2025-01-31T23:59:59,999999Z" << true << utcSpec
                                    << "2025-01-31T23:59:59.999Z";
    // The T decides the reading: with it, a missing zone means UTC, while a blank in its place
    // means the machine's own time. Local results print without a zone suffix.
    QTest::newRow("blank instead of T is local") << "2026-01-15 03:00:00" << true << localSpec
                                                 << "2026-01-15T03:00:00.000";
    // Local midnight lets formatAppDate keep the written day, as its row for a picked date shows.
    QTest::newRow("date only is local midnight") << "2026-01-15" << true << localSpec << "2026-01-15T00:00:00.000";
    // Among the offsets tested, those with hours, a colon and minutes are read; this shorter form
    // gives no value at all instead of passing for UTC.
    QTest::newRow("offset without colon") << "2026-01-15T03:00:00-0500" << false << 0 << "";
    QTest::newRow("hour-only offset") << "2026-01-15T03:00:00+05" << false << 0 << "";
    QTest::newRow("empty") << "" << false << 0 << "";
    QTest::newRow("blanks") << "   " << false << 0 << "";
    QTest::newRow("not a date") << "ayer" << false << 0 << "";
    QTest::newRow("impossible date") << "2026-13-45" << false << 0 << "";
}

void TstFormatting::parseBackendDateTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, zoneKind);
    QFETCH(QString, expected);

    // The leading :: is needed because this test slot has the same name and would hide the free
    // function.
    const std::optional<QDateTime> parsed = ::parseBackendDateTime(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QVERIFY(parsed->isValid());
    // Compared apart from the text, so a value with the right clock figures but the wrong kind of
    // time still fails.
    QCOMPARE(int(parsed->timeSpec()), zoneKind);
    QCOMPARE(parsed->toString(Qt::ISODateWithMs), expected);
}

void TstFormatting::formatAppDate_data()
{
    QTest::addColumn<RegionRow>("region");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("expected");

    // In Lima, five hours behind UTC, this is 22:00 on the 14th.
    const QDateTime early = utc("2026-01-15T03:00:00");
    // In Tokyo, nine hours ahead, this is 05:00 on the 16th, which is what the rows using machine
    // time expect.
    const QDateTime evening = utc("2026-01-15T20:00:00");
    // Midnight on the Tokyo machine is 15:00 UTC on the 14th and 10:00 that day in Lima.
    // Converting it would show the 14th, so a local time has to keep its day.
    const QDateTime picked(QDate(2026, 1, 15), QTime(0, 0), Qt::LocalTime);

    QTest::newRow("UTC 03:00 is the previous day in Lima") << loaded("PEN") << early << "14/01/2026";
    QTest::newRow("not loaded: Lima") << notLoaded() << early << "14/01/2026";
    QTest::newRow("picked local date keeps its day") << loaded("PEN") << picked << "15/01/2026";
    QTest::newRow("user zone") << loaded("PEN", CurrencyDisplayMode::symbol, "Asia/Tokyo") << evening
                               << "16/01/2026";
    // 01:00 at one hour ahead is midnight UTC, hence 19:00 on the 14th in Lima. A fixed offset is
    // converted as UTC is, unlike local time.
    QTest::newRow("fixed offset is an instant too")
        << loaded("PEN") << QDateTime(QDate(2026, 1, 15), QTime(1, 0), Qt::OffsetFromUTC, 3600) << "14/01/2026";
    // The machine runs on Tokyo time in this test.
    QTest::newRow("unknown zone: machine time") << loaded("PEN", CurrencyDisplayMode::symbol, "Marte/Olympus")
                                                << evening << "16/01/2026";
    // Same instant as the Tokyo row but without a provider; Lima is not the fallback here, as it
    // is when settings are merely not loaded yet.
    QTest::newRow("unreachable settings: machine time") << unreachable() << evening << "16/01/2026";
    QTest::newRow("unreachable, morning") << unreachable() << early << "15/01/2026";
    // At 17:00 UTC it is the same day in Lima, Madrid and Mexico City, so these last rows differ
    // in layout alone.
    QTest::newRow("es-PE pads the month only") << loaded("PEN") << utc("2026-03-05T17:00:00") << "5/03/2026";
    QTest::newRow("es-ES short form") << loaded("EUR", CurrencyDisplayMode::symbol, "Europe/Madrid", "es-ES")
                                      << utc("2026-03-05T17:00:00") << "5/3/2026";
    QTest::newRow("es-MX short form") << loaded("MXN", CurrencyDisplayMode::symbol, "America/Mexico_City", "es-MX")
                                      << utc("2026-03-05T17:00:00") << "05/03/2026";
}

void TstFormatting::formatAppDate()
{
    QFETCH(RegionRow, region);
    QFETCH(QDateTime, instant);
    QFETCH(QString, expected);
    const ScopedRegion scope(region);
    QCOMPARE(::formatAppDate(instant), expected);
}

void TstFormatting::plainAndInvalidDates()
{
    // Uses a zone other than Lima because a bare QDate is no instant and must come out unchanged
    // whatever the zone.
    const ScopedRegion scope(loaded("PEN", CurrencyDisplayMode::symbol, "Asia/Tokyo"));
    QCOMPARE(::formatAppDate(QDate(2026, 1, 15)), QStringLiteral("15/01/2026"));
    QCOMPARE(::formatAppDate(QDate()), QStringLiteral("—"));
    QCOMPARE(::formatAppDate(QDateTime()), QStringLiteral("—"));
}

void TstFormatting::dateFromIsoString_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << std::optional<QString>() << "—";
    // Empty text counts as no date and gives the same dash as an absent one.
    QTest::newRow("empty") << std::optional<QString>(QString()) << "—";
    QTest::newRow("UTC instant in Lima") << std::optional<QString>("2026-01-15T03:00:00Z") << "14/01/2026";
    QTest::newRow("no zone read as UTC") << std::optional<QString>("2026-01-15T03:00:00") << "14/01/2026";
    // No time means no instant to convert, so the day stays the 15th, although 03:00 UTC of that
    // date shows as the 14th above.
    QTest::newRow("date only keeps its day") << std::optional<QString>("2026-01-15") << "15/01/2026";
    // The stamp is already on Lima's clock, one microsecond before midnight. Rounding its fraction
    // up would push it to 01/02/2025.
    QTest::newRow("end-of-day stamp in microseconds")
        << std::optional<QString>("2025-01-31T23:59:59.999999-05:00") << "31/01/2025";
    // 04:59:59 UTC is 23:59:59 in Lima on the 30th; rounding the fraction to 05:00:00 would show
    // the 31st.
    QTest::newRow("last instant of a Lima day in 100 ns")
        << std::optional<QString>("2025-01-31T04:59:59.9999999Z") << "30/01/2025";
    // When parsing fails, the first ten characters are still rearranged as day, month and year
    // without checking them against the calendar, so month 13 and day 45 appear as sent.
    QTest::newRow("unreadable 10 characters") << std::optional<QString>("2026-13-45") << "45/13/2026";
    // The parser refuses this offset, so the date comes from the first ten characters and no zone
    // is applied.
    QTest::newRow("unreadable offset, longer") << std::optional<QString>("2026-01-15T03:00:00-0500")
                                               << "15/01/2026";
    // With fewer than ten characters there is no full date to rearrange, so the text comes back
    // untouched.
    QTest::newRow("7 characters as given") << std::optional<QString>("2026-01") << "2026-01";
    QTest::newRow("short text as given") << std::optional<QString>("abc") << "abc";
}

void TstFormatting::dateFromIsoString()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, expected);
    const ScopedRegion scope(loaded("PEN"));
    QCOMPARE(formatAppDateFromIsoString(text), expected);
}

void TstFormatting::localeTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("intl");
    QTest::addColumn<QString>("localeName");

    QTest::newRow("dash") << "es-PE" << "es_PE" << "es_PE";
    // The country is put in upper case whichever separator the tag uses, so both spellings lead to
    // the same locale.
    QTest::newRow("underscore, lower country") << "es_pe" << "es_PE" << "es_PE";
    QTest::newRow("further parts dropped") << "es-mx-x" << "es_MX" << "es_MX";
    // The plain tag keeps its missing country, but QLocale has to settle on one and picks Spain,
    // hence the two different expectations.
    QTest::newRow("language only") << "es" << "es" << "es_ES";
}

void TstFormatting::localeTags()
{
    QFETCH(QString, tag);
    QFETCH(QString, intl);
    QFETCH(QString, localeName);
    QCOMPARE(intlLocaleFromTag(tag), intl);
    const QLocale locale = localeFromTag(tag);
    QCOMPARE(locale.name(), localeName);
    QCOMPARE(locale.language(), QLocale::Spanish);
}

// The cursor is expected to keep its place among the digits, not its column, because separators
// come and go while typing.
void TstFormatting::montoInput_data()
{
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<int>("oldCursor");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<int>("newCursor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    QTest::newRow("empty") << "5" << 1 << "" << 0 << "" << 0;
    // Seven digits stand before the cursor, and the seventh digit of \"1,234,567\" ends at column
    // 9.
    QTest::newRow("seventh digit groups") << "123,456" << 7 << "123,4567" << 8 << "1,234,567" << 9;
    // Column 4 of \"1,23,567\" has the digits 1, 2 and 3 before it, so in \"123,567\" the cursor
    // goes to column 3.
    QTest::newRow("delete a middle digit") << "1,234,567" << 5 << "1,23,567" << 4 << "123,567" << 3;
    QTest::newRow("insert in the middle") << "1,234" << 2 << "1,9234" << 3 << "19,234" << 2;
    // Unfinished input has to survive: removing the bare point, or the final zero in the next row,
    // would make a decimal impossible to type.
    QTest::newRow("trailing point stays") << "1,234" << 5 << "1,234." << 6 << "1,234." << 6;
    QTest::newRow("decimal ending in zero stays") << "1,234.5" << 7 << "1,234.50" << 8 << "1,234.50" << 8;
    QTest::newRow("point first") << "" << 0 << "." << 1 << "." << 1;
    QTest::newRow("point then 5") << "." << 1 << ".5" << 2 << ".5" << 2;
    // Removed zeros no longer count for the cursor, which ends after the 7 at column 1.
    QTest::newRow("leading zeros go") << "00" << 2 << "007" << 3 << "7" << 1;
    // Stray characters are filtered out and the rest is kept, whereas a second point or a third
    // decimal makes the whole edit be refused.
    QTest::newRow("letters and minus dropped") << "12" << 2 << "-12a" << 4 << "12" << 2;
    QTest::newRow("only letters") << "" << 0 << "abc" << 3 << "" << 0;
    QTest::newRow("cursor before everything") << "234" << 0 << "1234" << 0 << "1,234" << 0;
    // A cursor beyond the text is limited to its end, here column 5 of \"1,234\".
    QTest::newRow("cursor past the end clamped") << "123" << 3 << "1234" << 99 << "1,234" << 5;
    QTest::newRow("second point refused") << "1.5" << 3 << "1.5." << 4 << "1.5" << 3;
    QTest::newRow("third decimal refused") << "1.25" << 4 << "1.253" << 5 << "1.25" << 4;
    // Twenty digits are beyond the range of Decimal, so the edit is refused instead of leaving
    // text that could not be read back.
    QTest::newRow("too long to read refused") << "1" << 1 << "12345678901234567890" << 20 << "1" << 1;
}

void TstFormatting::montoInput()
{
    QFETCH(QString, oldText);
    QFETCH(int, oldCursor);
    QFETCH(QString, newText);
    QFETCH(int, newCursor);
    QFETCH(QString, text);
    QFETCH(int, cursor);

    const TextEditValue result =
        MontoMilesInputFormatter().formatEditUpdate(TextEditValue{oldText, oldCursor}, TextEditValue{newText, newCursor});
    QCOMPARE(result.text, text);
    QCOMPARE(result.cursor, cursor);
}

void TstFormatting::montoInputRefusalKeepsOldValue()
{
    // A refused edit gives back the old value as it was, even one that the
    // formatter would not have produced itself.
    const TextEditValue old{QStringLiteral("x.12"), 1};
    const TextEditValue result = MontoMilesInputFormatter().formatEditUpdate(old, {QStringLiteral("1.2.3"), 5});
    // Compares the cursor as well as the text: the old 1 must come back, not the 5 of the refused
    // edit.
    QCOMPARE(result, old);
    // format reports a refusal as an empty optional; it has no old value to return, which is what
    // formatEditUpdate adds.
    QVERIFY(!MontoMilesInputFormatter::format({QStringLiteral("1.2.3"), 5}));
}

void TstFormatting::appNumber_data()
{
    QTest::addColumn<RegionRow>("region");
    QTest::addColumn<QString>("typed");
    // An empty optional means that the text is no readable number and the field keeps what was
    // typed.
    QTest::addColumn<std::optional<QString>>("shown");
    const RegionRow spain = loaded("EUR", CurrencyDisplayMode::symbol, "Europe/Madrid", "es-ES");
    QTest::newRow("percentage typed with a comma") << unreachable() << "1,5" << std::optional<QString>("1.5");
    QTest::newRow("percentage with a point") << notLoaded() << "1.5" << std::optional<QString>("1.5");
    QTest::newRow("weight typed with a comma") << loaded("PEN") << "12,5" << std::optional<QString>("12.5");
    QTest::newRow("trailing zeros and blanks go") << unreachable() << " 12.50 " << std::optional<QString>("12.5");
    QTest::newRow("whole number bare") << unreachable() << "10" << std::optional<QString>("10");
    QTest::newRow("whole with zero decimals") << unreachable() << "4,00" << std::optional<QString>("4");
    QTest::newRow("four decimals kept") << unreachable() << "0.0125" << std::optional<QString>("0.0125");
    QTest::newRow("zero") << unreachable() << "0" << std::optional<QString>("0");
    // Quantities read a comma as the decimal mark, so \"1,250\" is 1.25 here, while parseMonto
    // reads the same text as 1250. The two parsers are not interchangeable.
    QTest::newRow("a comma is the decimal point") << unreachable() << "1,250" << std::optional<QString>("1.25");
    // Typed with a point but shown with the comma of es-ES: reading accepts both marks, showing
    // follows the region.
    QTest::newRow("the amounts' mark of the region") << spain << "12.5" << std::optional<QString>("12,5");
    // Five digits would be grouped in an es-ES amount; quantities stay bare, so the shown text can
    // be typed back without a mark being misread.
    QTest::newRow("no grouping") << spain << "30500" << std::optional<QString>("30500");
    // With both marks present it is unclear which one groups, so no value is guessed.
    QTest::newRow("both marks stay as typed") << unreachable() << "1.250,5" << std::optional<QString>();
    QTest::newRow("letters stay as typed") << unreachable() << "doce" << std::optional<QString>();
    QTest::newRow("blank stays") << unreachable() << "  " << std::optional<QString>();
}

void TstFormatting::appNumber()
{
    QFETCH(RegionRow, region);
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, shown);
    const ScopedRegion scope(region);
    QCOMPARE(formatTypedNumber(typed), shown);
    // For readable rows the longer way through parseCantidad and formatAppNumber must give the
    // same text as the shortcut.
    if (shown)
        QCOMPARE(formatAppNumber(*parseCantidad(typed)), *shown);
}

void TstFormatting::decimalFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // A unit is one ten-thousandth, so 1234.50 is 12345000 units.
    QTest::addColumn<qint64>("units");

    QTest::newRow("payload") << "1234.50" << true << qint64(12345000);
    QTest::newRow("negative") << "-0.5" << true << qint64(-5000);
    QTest::newRow("integer") << "12" << true << qint64(120000);
    QTest::newRow("blanks") << " 7.25 " << true << qint64(72500);
    QTest::newRow("leading point") << ".5" << true << qint64(5000);
    QTest::newRow("trailing point") << "5." << true << qint64(50000);
    // A fifth decimal is rounded half away from zero: 0.00005 is half a unit and becomes 1, its
    // negative becomes -1.
    QTest::newRow("fifth decimal half up") << "0.00005" << true << qint64(1);
    QTest::newRow("fifth decimal half, negative") << "-0.00005" << true << qint64(-1);
    QTest::newRow("below half") << "0.000049999" << true << qint64(0);
    // The largest qint64, 9223372036854775807, read with four decimals. One unit more is refused
    // in the next row, not saturated as fromDouble does.
    QTest::newRow("largest") << "922337203685477.5807" << true << std::numeric_limits<qint64>::max();
    QTest::newRow("overflow") << "922337203685477.5808" << false << qint64(0);
    // Grouped text is refused here; reading separators and currency prefixes is left to
    // parseMonto.
    QTest::newRow("grouping") << "1,234" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("exponent") << "1e5" << false << qint64(0);
    QTest::newRow("plus") << "+1" << false << qint64(0);
    QTest::newRow("double minus") << "--1" << false << qint64(0);
    QTest::newRow("point alone") << "." << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
}

void TstFormatting::decimalFromString()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const std::optional<Decimal> value = Decimal::fromString(text);
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(value->units(), units);
}

void TstFormatting::decimalText()
{
    // Without an argument, toString shows at least two decimals and goes to four if the value
    // needs them: 12345000 gives 1234.50 and 125 gives 0.0125.
    QCOMPARE(Decimal::fromUnits(12345000).toString(), QStringLiteral("1234.50"));
    QCOMPARE(Decimal::fromUnits(-5000).toString(), QStringLiteral("-0.50"));
    QCOMPARE(Decimal::fromUnits(125).toString(), QStringLiteral("0.0125"));
    QCOMPARE(Decimal::fromUnits(-1).toString(), QStringLiteral("-0.0001"));
    QCOMPARE(Decimal().toString(), QStringLiteral("0.00"));
    QCOMPARE(Decimal::fromInteger(-3).toString(), QStringLiteral("-3.00"));
    // 26750 units are 2.675, and the half goes away from zero to 2.68. With no decimals, the
    // negative below goes from -2.675 to -3.
    QCOMPARE(Decimal::fromUnits(26750).toString(2), QStringLiteral("2.68"));
    QCOMPARE(Decimal::fromUnits(-26750).toString(0), QStringLiteral("-3"));
    // -0.004 rounds to zero and loses its sign, as the formatted amounts do.
    QCOMPARE(Decimal::fromUnits(-40).toString(2), QStringLiteral("0.00"));
    QCOMPARE(Decimal::fromUnits(12345).toString(4), QStringLiteral("1.2345"));
    // Text round-trips exactly.
    for (const qint64 units : {qint64(0), qint64(1), qint64(-99999), qint64(400009), qint64(123456789012)})
        QCOMPARE(Decimal::fromString(Decimal::fromUnits(units).toString())->units(), units);
}

void TstFormatting::decimalFromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("units");

    QTest::newRow("tolerance figure") << 400.009 << qint64(4000090);
    // The sum is slightly more than 0.3 in binary; rounding to units removes the excess.
    QTest::newRow("binary noise") << 0.1 + 0.2 << qint64(3000);
    // The fifth decimal is a half in the written number, and that is what counts, whichever side
    // of it the stored double lies on.
    QTest::newRow("half as written") << 1.00005 << qint64(10001);
    QTest::newRow("negative half") << -1.00005 << qint64(-10001);
    QTest::newRow("below half") << 1.000049 << qint64(10000);
    QTest::newRow("cents") << 2.675 << qint64(26750);
    QTest::newRow("tiny") << 1e-300 << qint64(0);
    // NaN turns into a plain zero here, so code that must tell it apart has to check before
    // converting, as the dash for non-finite amounts requires.
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    QTest::newRow("too large saturates") << 1e300 << std::numeric_limits<qint64>::max();
    // Stops at the negated maximum and not at the lowest qint64, which has no positive
    // counterpart; the range stays symmetric.
    QTest::newRow("too small saturates") << -1e300 << -std::numeric_limits<qint64>::max();
}

void TstFormatting::decimalFromDouble()
{
    QFETCH(double, value);
    QFETCH(qint64, units);
    QCOMPARE(Decimal::fromDouble(value).units(), units);
}

void TstFormatting::decimalArithmetic()
{
    // Dereferences without a check, so it may be given valid literals only; a mistyped one would
    // be undefined behaviour and not a failed comparison.
    const auto d = [](const char *text) { return *Decimal::fromString(QString::fromLatin1(text)); };

    // Ten times 0.1 is exactly one; in double it is not.
    Decimal sum;
    for (int i = 0; i < 10; ++i)
        sum += d("0.1");
    QCOMPARE(sum, Decimal::fromInteger(1));

    // A tolerance of one cent: 400.009 is within it, 400.011 is not.
    const Decimal tolerance = d("0.01");
    // The differences are exactly 0.009 and 0.011, so the comparison with one cent is not blurred
    // by binary error.
    QVERIFY((d("400.009") - d("400")).abs() <= tolerance);
    QVERIFY((d("400") - d("400.011")).abs() > tolerance);
    QVERIFY(d("-1") < d("-0.9999"));
    // Both texts give 25000 units; trailing zeros are not part of the value.
    QVERIFY(d("2.5") == d("2.50"));

    QCOMPARE(d("12.345") * 3, d("37.035"));
    QCOMPARE(-2 * d("1.5"), d("-3"));
    QCOMPARE(d("100.00") * d("0.18"), d("18"));
    // Products are rounded to ten-thousandths, half away from zero.
    QCOMPARE(d("0.3333") * d("0.5"), d("0.1667"));
    // The exact product is -0.16665, a half in the fifth decimal, and it moves away from zero to
    // -0.1667.
    QCOMPARE(d("-0.3333") * d("0.5"), d("-0.1667"));
    // The exact product is 0.03333; its fifth decimal is below a half and is dropped.
    QCOMPARE(d("0.3333") * d("0.1"), d("0.0333"));
    // The intermediate product does not overflow.
    QCOMPARE(d("900000000000") * d("1000"), d("900000000000000"));
    QCOMPARE(d("1234.5678").toDouble(), 1234.5678);

    // Quotients are rounded to ten-thousandths, half away from zero, whatever the signs.
    QCOMPARE(d("236").dividedBy(d("1.18")), d("200"));
    // 100 / 1.18 is 84.74576..., so the fourth decimal goes up to 8.
    QCOMPARE(d("100").dividedBy(d("1.18")), d("84.7458"));
    QCOMPARE(d("-100").dividedBy(d("1.18")), d("-84.7458"));
    QCOMPARE(d("1").dividedBy(d("-3")), d("-0.3333"));
    QCOMPARE(d("2").dividedBy(d("3")), d("0.6667"));
    // Half a unit rounds up to one, so the smallest positive value divided by two stays as it was.
    QCOMPARE(d("0.0001").dividedBy(d("2")), d("0.0001"));
    // Division by zero yields zero and raises nothing, so a caller that must notice a zero divisor
    // has to test for it.
    QCOMPARE(d("5").dividedBy(Decimal()), Decimal());
}

void TstFormatting::decimalRounding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cents");

    // 1.005 is held exactly as 10050 units, so this is a true half and goes up to 1.01.
    QTest::newRow("half up") << "1.005" << "1.01";
    QTest::newRow("below half") << "1.0049" << "1.00";
    QTest::newRow("negative half away") << "-1.005" << "-1.01";
    QTest::newRow("negative below half") << "-1.0049" << "-1.00";
    QTest::newRow("half cent") << "0.005" << "0.01";
    QTest::newRow("already cents") << "2.68" << "2.68";
    // The carry runs through the decimals into the whole part: 9.995 becomes 10.00.
    QTest::newRow("carry") << "9.995" << "10.00";
}

void TstFormatting::decimalRounding()
{
    QFETCH(QString, text);
    QFETCH(QString, cents);
    QCOMPARE(Decimal::fromString(text)->roundedToCents(), *Decimal::fromString(cents));
}

void TstFormatting::decimalDividedRoundedOnce_data()
{
    QTest::addColumn<QString>("dividend");
    QTest::addColumn<QString>("divisor");
    // Number of decimals in the quotient; rounding happens once, straight to that precision.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    // 84.7457... goes directly to 84.75.
    QTest::newRow("base of 100 with IGV") << "100" << "1.18" << 2 << "84.75";
    QTest::newRow("exact half away from zero") << "1.005" << "1" << 2 << "1.01";
    QTest::newRow("negative half away from zero") << "-1.005" << "1" << 2 << "-1.01";
    // 0.004995...: four places first would give 0.0050 and then 0.01.
    QTest::newRow("rounded once, not twice") << "0.05" << "10.01" << 2 << "0.00";
    QTest::newRow("negative divisor") << "1" << "-3" << 2 << "-0.33";
    // 3.5 is an exact half and goes away from zero to 4.
    QTest::newRow("whole units") << "7" << "2" << 0 << "4";
    // Must agree with the one-argument dividedBy, which gives the same 0.6667 for 2 / 3 in
    // decimalArithmetic.
    QTest::newRow("four places as dividedBy") << "2" << "3" << 4 << "0.6667";
    QTest::newRow("zero divisor") << "5" << "0" << 2 << "0";
}

void TstFormatting::decimalDividedRoundedOnce()
{
    QFETCH(QString, dividend);
    QFETCH(QString, divisor);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::fromString(dividend)->dividedBy(*Decimal::fromString(divisor), decimals),
             *Decimal::fromString(expected));
}

void TstFormatting::parseMonto_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");

    // Exactly three digits after the comma make it a thousands separator, so this is 1250 and not
    // 1.25.
    QTest::newRow("thousands, not decimals") << "1,250" << true << qint64(12500000);
    QTest::newRow("thousands and decimals") << "1,250.5" << true << qint64(12505000);
    QTest::newRow("millions, blanks") << "  1,234,567.89 " << true << qint64(12345678900);
    QTest::newRow("plain") << "1250" << true << qint64(12500000);
    QTest::newRow("negative") << "-1,250" << true << qint64(-12500000);
    QTest::newRow("soles prefix") << "S/ 1,250.50" << true << qint64(12505000);
    QTest::newRow("soles prefix, no blank") << "S/1250" << true << qint64(12500000);
    QTest::newRow("dollar prefix") << "$1,250" << true << qint64(12500000);
    // The minus is accepted on either side of the prefix, and both spellings give -200000 units.
    QTest::newRow("minus before prefix") << "-S/ 20" << true << qint64(-200000);
    QTest::newRow("minus after prefix") << "S/ -20" << true << qint64(-200000);
    QTest::newRow("leading point") << ".5" << true << qint64(5000);
    QTest::newRow("trailing point") << "1,250." << true << qint64(12500000);
    QTest::newRow("fifth decimal rounds half away") << "-0.00005" << true << qint64(-1);
    // Units are whole numbers, so there is no negative zero to keep apart.
    QTest::newRow("minus zero") << "-0" << true << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("blanks") << "   " << false << qint64(0);
    QTest::newRow("letters") << "12a" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    // A lone "," with one or two digits after it is a decimal comma.
    QTest::newRow("decimal comma, two digits") << "179,49" << true << qint64(1794900);
    QTest::newRow("decimal comma, one digit") << "12,5" << true << qint64(125000);
    QTest::newRow("decimal comma, small") << "1,25" << true << qint64(12500);
    QTest::newRow("decimal comma, negative with prefix") << "-S/ 0,5" << true << qint64(-5000);
    QTest::newRow("decimal comma, nothing before") << ",5" << true << qint64(5000);
    // The same shape with three digits is a group again: 12345, not 12.345. One more digit changes
    // the value a thousandfold.
    QTest::newRow("three digits after a lone comma group") << "12,345" << true << qint64(123450000);
    QTest::newRow("comma, nothing after") << "12," << false << qint64(0);
    // With two commas the short last part is no longer taken for decimals, since the first comma
    // already groups.
    QTest::newRow("two commas, last short") << "1,250,5" << false << qint64(0);
    // Point groups with a comma for decimals are refused outright, because accepting them would
    // give the point two meanings.
    QTest::newRow("point groups, comma decimals") << "1.234,50" << false << qint64(0);
    QTest::newRow("comma after a point") << "12.5,3" << false << qint64(0);
    // Four digits fit neither reading: too many for a decimal comma, and not a group of three.
    QTest::newRow("group of four") << "1,2500" << false << qint64(0);
    QTest::newRow("leading comma") << ",250" << false << qint64(0);
    QTest::newRow("double comma") << "1,,250" << false << qint64(0);
    QTest::newRow("comma in decimals") << "1.250,5" << false << qint64(0);
    QTest::newRow("inner blank") << "1 250" << false << qint64(0);
    QTest::newRow("prefix alone") << "S/" << false << qint64(0);
    QTest::newRow("minus alone") << "-" << false << qint64(0);
    QTest::newRow("two minus") << "--5" << false << qint64(0);
    // The soles and dollar signs are known as prefixes; this sign is refused instead of being
    // dropped, which would lose the currency.
    QTest::newRow("other currency") << "€5" << false << qint64(0);
    QTest::newRow("plus") << "+5" << false << qint64(0);
}

void TstFormatting::parseMonto()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const std::optional<Decimal> value = ::parseMonto(text);
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(value->units(), units);
}

void TstFormatting::diaMesAnio_data()
{
    QTest::addColumn<QString>("text");
    // An invalid QDate in this column means that the parser should return nothing.
    QTest::addColumn<QDate>("expected"); // invalid: none
    QTest::newRow("day first, slashes") << "05/03/2024" << QDate(2024, 3, 5);
    QTest::newRow("day first, dashes") << "05-03-2024" << QDate(2024, 3, 5);
    QTest::newRow("single digits, blanks around") << "  5/3/2024 " << QDate(2024, 3, 5);
    // Two digits are put in the 2000s, so 24 is 2024.
    QTest::newRow("two-digit year is 20yy") << "05/03/24" << QDate(2024, 3, 5);
    // Four digits in the first place mark the year, and the order becomes year, month, day.
    QTest::newRow("year first, slashes") << "2024/03/05" << QDate(2024, 3, 5);
    QTest::newRow("year first, dashes") << "2024-03-05" << QDate(2024, 3, 5);
    QTest::newRow("leap day") << "29/02/2024" << QDate(2024, 2, 29);
    // The parts are checked against the calendar, and an impossible day is refused instead of
    // rolling over into March.
    QTest::newRow("no 31 February") << "31/02/2024" << QDate();
    QTest::newRow("no 29 February in 2023") << "29/02/2023" << QDate();
    QTest::newRow("no month 13") << "01/13/2024" << QDate();
    QTest::newRow("no day 0") << "00/03/2024" << QDate();
    QTest::newRow("day and month only") << "05/03" << QDate();
    QTest::newRow("four parts") << "05/03/2024/1" << QDate();
    QTest::newRow("letters") << "05/mar/2024" << QDate();
    // The year takes two or four digits; \"024\" is not read as 24.
    QTest::newRow("three-digit year") << "05/03/024" << QDate();
    // An ordinary integer conversion would accept \"+5\", so the parts have to be checked for
    // being digits alone.
    QTest::newRow("signed part") << "+5/03/2024" << QDate();
    QTest::newRow("inner blank") << "05/ 03/2024" << QDate();
    QTest::newRow("empty") << "  " << QDate();
    // Trailing text makes the whole input unreadable; the date in front of it is not picked out.
    QTest::newRow("with a time") << "05/03/2024 10:00" << QDate();
}

void TstFormatting::diaMesAnio()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> date = parseDiaMesAnio(text);
    // Comparing presence first also covers the invalid rows, which then have no date left to
    // compare.
    QCOMPARE(date.has_value(), expected.isValid());
    if (date)
        QCOMPARE(*date, expected);
}

KORVAN_TEST_MAIN(TstFormatting)

} // namespace tst_formatting

#include "tst_formatting.moc"
