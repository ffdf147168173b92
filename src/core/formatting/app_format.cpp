/*
 * Turns amounts, plain numbers and dates into the text shown to the user under the region
 * settings. An amount takes three steps: its currency code is resolved, its value is written as
 * C-locale text with that currency's decimals, and localizeNumber gives that text the locale's
 * marks before the label is joined on. An instant is first moved to a time zone, then cut to a day
 * that formatDay writes. The settings are read once per amount and passed down, so label, decimals
 * and separators agree.
 */
#include "core/formatting/app_format.h"
#include "core/formatting/app_format_in.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <cmath>

namespace {

const QString kDefaultCurrency = QStringLiteral("PEN");
const QString kDefaultLocaleTag = QStringLiteral("es-PE");
const QByteArray kDefaultTimeZone = QByteArrayLiteral("America/Lima");
const QString kEmptyDate = QStringLiteral("—");

struct CurrencyRow
{
    QLatin1StringView code;
    QString symbol; // empty: the code is the label
    // Stays within 0 to 4, the places a Decimal holds; Decimal::toString(int) clamps anything
    // larger.
    int decimals;
};

// The match is exact, so the code must already be upper-case, as resolveCurrency leaves it. Null
// means the code has no row. The rows are static, so the pointer stays valid.
const CurrencyRow *findCurrency(const QString &code)
{
    // Rows with an empty symbol are here for their decimals: UYU shows its code and no decimals,
    // KWD its code and three.
    static const CurrencyRow rows[] = {
        {QLatin1StringView("PEN"), QStringLiteral("S/"), 2},  {QLatin1StringView("USD"), QStringLiteral("$"), 2},
        {QLatin1StringView("EUR"), QStringLiteral("€"), 2},   {QLatin1StringView("MXN"), QStringLiteral("$"), 2},
        {QLatin1StringView("BRL"), QStringLiteral("R$"), 2},  {QLatin1StringView("CLP"), QStringLiteral("$"), 0},
        {QLatin1StringView("COP"), QStringLiteral("$"), 0},   {QLatin1StringView("ARS"), QStringLiteral("$"), 2},
        {QLatin1StringView("BOB"), QStringLiteral("Bs"), 2},  {QLatin1StringView("PYG"), QStringLiteral("₲"), 0},
        {QLatin1StringView("CRC"), QStringLiteral("₡"), 2},   {QLatin1StringView("UYU"), QString(), 0},
        {QLatin1StringView("VES"), QString(), 0},             {QLatin1StringView("BHD"), QString(), 3},
        {QLatin1StringView("IQD"), QString(), 3},             {QLatin1StringView("JOD"), QString(), 3},
        {QLatin1StringView("KWD"), QString(), 3},
    };
    for (const CurrencyRow &row : rows) {
        if (code == row.code)
            return &row;
    }
    return nullptr;
}

// A code without a row gets two decimals here and its own text as label in currencyLabel, so such
// currencies still format.
int currencyDecimals(const QString &code)
{
    const CurrencyRow *row = findCurrency(code);
    return row ? row->decimals : 2;
}

// With USD in the settings, "" and " pen " both give USD while "eur" gives EUR. Without settings,
// "" gives PEN.
QString resolveCurrency(const QString &given, const std::optional<RegionFormat> &region)
{
    const std::optional<QString> user =
        region ? std::optional<QString>(region->currencyCode.toUpper()) : std::nullopt;
    const QString code = given.trimmed().toUpper();
    if (code.isEmpty())
        return user.value_or(kDefaultCurrency);
    if (code == kDefaultCurrency && user && *user != kDefaultCurrency)
        return *user;
    return code;
}

// Expects a code that has been through resolveCurrency. Without settings the symbol is used, and a
// currency with no symbol falls back to its code in either mode.
QString currencyLabel(const QString &resolved, const std::optional<RegionFormat> &region)
{
    const CurrencyDisplayMode mode = region ? region->currencyDisplayMode : CurrencyDisplayMode::symbol;
    if (mode == CurrencyDisplayMode::isoCode)
        return resolved;
    const CurrencyRow *row = findCurrency(resolved);
    return row && !row->symbol.isEmpty() ? row->symbol : resolved;
}

// The sign belongs to the number, so it follows the label: "$-5.00" without a blank, "S/ -5.00"
// with one.
QString joinLabel(const QString &label, const QString &number)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return number;
    if (trimmed == QLatin1String("$") || trimmed == QStringLiteral("€") || trimmed == QLatin1String("R$"))
        return trimmed + number;
    return trimmed + QLatin1Char(' ') + number;
}

QLocale displayLocale(const std::optional<RegionFormat> &region)
{
    return QLocale(intlLocaleFromTag(region ? region->localeTag : kDefaultLocaleTag));
}

// True for an empty text too, which lets localizeNumber accept a number without a fraction; it
// tests the integer part for emptiness itself.
bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Turns C-locale text ("-1234567.50") into the locale's form. The grouping is
// done here rather than by QLocale: Qt 6.4 applies the minimum grouping digits
// of locales such as es_ES to the leading group ("1234.567,50") instead of to
// the whole number ("1.234.567,50", while 1234 stays "1234").
QString localizeNumber(const QString &plain, const QLocale &locale)
{
    QStringView rest(plain);
    const bool negative = rest.startsWith(QLatin1Char('-'));
    if (negative)
        rest = rest.mid(1);
    const qsizetype point = rest.indexOf(QLatin1Char('.'));
    const QStringView integer = point < 0 ? rest : rest.left(point);
    const QStringView fraction = point < 0 ? QStringView() : rest.mid(point + 1);
    if (integer.isEmpty() || !allDigits(integer) || !allDigits(fraction))
        return plain; // "nan", "inf"

    const QString separator = locale.groupSeparator();
    // 1000 serves as a probe: a locale that writes it with a separator groups from four digits up,
    // one that leaves it bare from five.
    const bool groupsFourDigits = locale.toString(qint64(1000)).contains(separator);
    const qsizetype minimumDigits = groupsFourDigits ? 4 : 5;

    QString text;
    if (negative)
        text += locale.negativeSign();
    // The separator is tested here as well because contains() is true for an empty one, which
    // would otherwise pass as four-digit grouping.
    if (integer.size() < minimumDigits || separator.isEmpty()) {
        text += integer;
    } else {
        // The first group takes the digits left over from whole threes, or three when none are
        // left over: 1234567 starts with "1", 123456 with "123". A lead of 0 would put a separator
        // in front of the number.
        const qsizetype lead = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
        text += integer.left(lead);
        for (qsizetype i = lead; i < integer.size(); i += 3) {
            text += separator;
            text += integer.mid(i, 3);
        }
    }
    if (point >= 0) {
        text += locale.decimalPoint();
        text += fraction;
    }
    return text;
}

QString formatAmountText(const QString &plainNumber, const QString &resolved,
                         const std::optional<RegionFormat> &region)
{
    return joinLabel(currencyLabel(resolved, region), localizeNumber(plainNumber, displayLocale(region)));
}

// The locale's short date with the year in full and the month as a number:
// the "yMd" form. es_PE's "d/MM/yy" becomes "d/MM/yyyy".
QString numericShortDateFormat(const QLocale &locale)
{
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    QString result;
    // True inside quoted literal text, whose letters are not date fields. A doubled quote flips it
    // twice and so leaves it unchanged.
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        // Repeated letters form one field, so each run is copied or replaced as a whole: "yy"
        // becomes "yyyy" and "MMM" becomes "MM", while "M" and "MM" stay as they are.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        if (!quoted && c == QLatin1Char('y'))
            result += QLatin1String("yyyy");
        else if (!quoted && c == QLatin1Char('M') && run > 2)
            result += QLatin1String("MM");
        else
            result += pattern.mid(i, run);
        i += run;
    }
    return result;
}

QString formatDay(QDate day, const std::optional<RegionFormat> &region)
{
    if (!day.isValid())
        return kEmptyDate;
    const QLocale locale = displayLocale(region);
    return locale.toString(day, numericShortDateFormat(locale));
}

// The index must lie inside the text; endsWithColonOffset checks for six characters before
// calling.
bool isDigitAt(const QString &text, qsizetype i)
{
    return text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9');
}

// Ends with an offset written sign, two digits, ":", two digits ("-05:00").
bool endsWithColonOffset(const QString &text)
{
    if (text.size() < 6)
        return false;
    // Where the sign would be: "2024-05-01T10:00:00-05:00" has 25 characters, so s is 19, the last
    // "-".
    const qsizetype s = text.size() - 6;
    const QChar sign = text.at(s);
    return (sign == QLatin1Char('+') || sign == QLatin1Char('-')) && isDigitAt(text, s + 1) &&
           isDigitAt(text, s + 2) && text.at(s + 3) == QLatin1Char(':') && isDigitAt(text, s + 4) &&
           isDigitAt(text, s + 5);
}

} // namespace

QString formatAppCurrency(double amount, const QString &currencyCode)
{
    // Without this test a NaN would fail the range comparison below and come out as a label
    // followed by "nan".
    if (!std::isfinite(amount))
        return kEmptyDate; // no amount: shown as an invalid date is
    const std::optional<RegionFormat> region = currentRegionFormat();
    const QString resolved = resolveCurrency(currencyCode, region);
    const int decimals = currencyDecimals(resolved);
    // Within the money range the double goes through Decimal, so halves round
    // the way they were written (2.675 → 2.68) rather than by binary value.
    constexpr double moneyRange = 9e14;
    // Larger doubles bypass Decimal, which saturates near 9.2×10^14 and would show its limit
    // instead of the amount.
    const QString plain = std::fabs(amount) < moneyRange
                              ? Decimal::fromDouble(amount).toString(decimals)
                              : QString::number(amount, 'f', decimals);
    return formatAmountText(plain, resolved, region);
}

QString formatAppCurrency(Decimal amount, const QString &currencyCode)
{
    return formatAppCurrencyIn(currentRegionFormat(), amount, currencyCode);
}

QString formatAppCurrencyIn(const std::optional<RegionFormat> &region, Decimal amount, const QString &currencyCode)
{
    // The decimals follow the resolved code, not the given one: 1234.50 passed as "PEN" under CLP
    // settings is rounded to 1235.
    const QString resolved = resolveCurrency(currencyCode, region);
    return formatAmountText(amount.toString(currencyDecimals(resolved)), resolved, region);
}

QString formatCurrencySymbolLabel(const QString &currencyCode)
{
    const std::optional<RegionFormat> region = currentRegionFormat();
    return currencyLabel(resolveCurrency(currencyCode, region), region);
}

// The blank is added even after labels that amounts carry without one: "$ " here, "$10.00" there.
QString formatCurrencyPrefix(const QString &currencyCode)
{
    return formatCurrencySymbolLabel(currencyCode).trimmed() + QLatin1Char(' ');
}

// The code does not go through resolveCurrency, so "EUR" and an empty code also give "S/ ".
QString formatSolesOrDollarsPrefix(const QString &currencyCode)
{
    return currencyCode.trimmed().toUpper() == QLatin1String("USD") ? QStringLiteral("US$ ") : QStringLiteral("S/ ");
}

QString formatCurrencyAccountCuentaLabel(const QString &currencyCode)
{
    const QString code = currencyCode.trimmed().toUpper();
    if (code == QLatin1String("PEN"))
        return QStringLiteral("soles");
    if (code == QLatin1String("USD"))
        return QStringLiteral("dólares");
    return code;
}

QString formatAppNumber(Decimal value)
{
    // Exactly four decimals guarantee a point, which stops the removal of zeros: "10.0000" shrinks
    // to "10." and then "10", never to "1".
    QString text = value.toString(4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), displayLocale(currentRegionFormat()).decimalPoint());
}

std::optional<QString> formatTypedNumber(QStringView typed)
{
    const std::optional<Decimal> value = parseCantidad(typed);
    if (!value)
        return std::nullopt;
    return formatAppNumber(*value);
}

QString formatAppDate(const QDateTime &instant)
{
    if (!instant.isValid())
        return kEmptyDate;
    const std::optional<RegionFormat> region = currentRegionFormat();
    if (instant.timeSpec() == Qt::LocalTime)
        return formatDay(instant.date(), region);
    // With no provider the machine's zone decides. With a provider but no region, kDefaultTimeZone
    // does.
    if (!hasRegionFormatProvider())
        return formatDay(instant.toLocalTime().date(), region);
    const QTimeZone zone(region ? region->timeZone.toUtf8() : kDefaultTimeZone);
    // The zone must be applied before the day is taken: 03:00 UTC on 1 March 2024 is 22:00 on 29
    // February in Lima. An unknown zone name falls back to the machine's zone.
    const QDateTime wallClock = zone.isValid() ? instant.toTimeZone(zone) : instant.toLocalTime();
    return formatDay(wallClock.date(), region);
}

QString formatAppDate(QDate date)
{
    return formatDay(date, currentRegionFormat());
}

QString formatAppDateFromIsoString(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return kEmptyDate;
    if (const std::optional<QDateTime> instant = parseBackendDateTime(*text))
        return formatAppDate(*instant);
    // The positions below need ten characters, so a shorter text is shown unchanged. "2024-02-31"
    // is no real date, yet it is long enough and reads "31/02/2024".
    if (text->size() < 10)
        return *text;
    // Day/month/year taken from a text laid out year-month-day.
    return text->mid(8, 2) + QLatin1Char('/') + text->mid(5, 2) + QLatin1Char('/') + text->left(4);
}

std::optional<QDateTime> parseBackendDateTime(const QString &text)
{
    QString value = text.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    // Qt reads milliseconds and rounds longer fractions, so "23:59:59.999999"
    // would become the next second (and the next day): cut them first.
    static const QRegularExpression longFraction(QStringLiteral("(\\d{2}:\\d{2}:\\d{2}[.,]\\d{3})\\d+"));
    // Most texts have no fraction at all; the expression costs more than the parse.
    if (value.contains(QLatin1Char('.')) || value.contains(QLatin1Char(',')))
        value.replace(longFraction, QStringLiteral("\\1"));
    // Qt reads a date-time without a zone as local time, which would shift the instant by the
    // machine's offset, so the "Z" goes in before parsing. A date alone has no "T" and is left as
    // it is.
    if (value.contains(QLatin1Char('T')) && !value.endsWith(QLatin1Char('Z')) && !endsWithColonOffset(value))
        value += QLatin1Char('Z');
    const QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Local time here means no zone was read, as with a date alone. It stays local because
    // formatAppDate keeps the day of local values, while a move to UTC could change it.
    if (parsed.timeSpec() == Qt::LocalTime)
        return parsed;
    return parsed.toUTC();
}

QLocale localeFromTag(const QString &tag)
{
    return QLocale(intlLocaleFromTag(tag));
}

QString intlLocaleFromTag(const QString &tag)
{
    // One separator is enough for the split once "_" has become "-". The result has at least one
    // part even for an empty tag, so first() is valid below.
    const QStringList parts = QString(tag).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    if (parts.size() == 1)
        return parts.first();
    return parts.at(0) + QLatin1Char('_') + parts.at(1).toUpper();
}
