/*
 * Holds a fixed table of countries with their time zones and derives the country choices, locales
 * and zone defaults from it. Currencies come from a separate mapping, which supportedCountries()
 * joins to each row. ajustesLocalizacionFromMe() does not consult the table: it cleans the
 * profile's own texts and builds a settings value from them.
 */
#include "features/modules/ajustes/models/ajustes_localizacion.h"

#include "core/api/json_readers.h"
#include "core/formatting/app_format.h"

#include <algorithm>

namespace {

// Each row needs at least one zone, because defaultTimezoneForCountry() takes the first without
// checking.
struct CountryRow
{
    QString code;
    QString name;
    QStringList zones;
};

// Names are kept without accents; the first zone is the country's default.
const QList<CountryRow> &countryRows()
{
    // The list is built once and is const, so the row pointers that findRow() hands out stay
    // valid.
    static const QList<CountryRow> rows{
        {"AR", "Argentina", {"America/Argentina/Buenos_Aires"}},
        {"BO", "Bolivia", {"America/La_Paz"}},
        {"BR", "Brasil", {"America/Sao_Paulo", "America/Manaus", "America/Recife"}},
        {"CL", "Chile", {"America/Santiago", "Pacific/Easter"}},
        {"CO", "Colombia", {"America/Bogota"}},
        {"CR", "Costa Rica", {"America/Costa_Rica"}},
        {"EC", "Ecuador", {"America/Guayaquil"}},
        {"SV", "El Salvador", {"America/El_Salvador"}},
        {"ES", "Espana", {"Europe/Madrid", "Atlantic/Canary"}},
        {"US", "Estados Unidos", {"America/New_York", "America/Chicago", "America/Denver", "America/Los_Angeles"}},
        {"GT", "Guatemala", {"America/Guatemala"}},
        {"HN", "Honduras", {"America/Tegucigalpa"}},
        {"MX", "Mexico",
         {"America/Mexico_City", "America/Cancun", "America/Tijuana", "America/Hermosillo", "America/Mazatlan",
          "America/Chihuahua", "America/Monterrey"}},
        {"NI", "Nicaragua", {"America/Managua"}},
        {"PA", "Panama", {"America/Panama"}},
        {"PY", "Paraguay", {"America/Asuncion"}},
        {"PE", "Peru", {"America/Lima"}},
        {"DO", "Rep. Dominicana", {"America/Santo_Domingo"}},
        {"UY", "Uruguay", {"America/Montevideo"}},
        {"VE", "Venezuela", {"America/Caracas"}},
    };
    return rows;
}

// Gives a pointer into the static table, or null when no row matches. Case matters: "pe" does not
// find "PE".
const CountryRow *findRow(const QString &code)
{
    for (const CountryRow &row : countryRows()) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

} // namespace

QList<CountryOption> supportedCountries()
{
    // The table may be in any order, since the copy is sorted below. Unaccented names make sorting
    // by character code read alphabetically; an accented letter would sort after "z".
    QList<CountryOption> list;
    list.reserve(countryRows().size());
    for (const CountryRow &row : countryRows())
        list.append(CountryOption{row.code, row.name, currencyForCountry(row.code)});
    // QString's operator< compares UTF-16 code units, i.e. character codes.
    std::stable_sort(list.begin(), list.end(),
                     [](const CountryOption &a, const CountryOption &b) { return a.name < b.name; });
    return list;
}

QList<QLocale> supportedAppLocales()
{
    QList<QLocale> locales;
    // The row "PE" gives the tag "es-PE". Looping over supportedCountries() keeps the locales in
    // the order of the country list.
    for (const CountryOption &country : supportedCountries())
        locales.append(localeFromTag(QStringLiteral("es-") + country.code));
    return locales;
}

QString currencyForCountry(const QString &countryCode)
{
    // Unlike the zone lookups, this one accepts lower case: "mx" gives "MXN".
    const QString code = countryCode.toUpper();
    // These countries default to the dollar, including some that have a currency of their own,
    // such as Argentina. The result is a default for the settings and not a statement of the
    // national currency.
    static const QStringList usd{QStringLiteral("EC"), QStringLiteral("SV"), QStringLiteral("PA"),
                                 QStringLiteral("US"), QStringLiteral("AR"), QStringLiteral("GT"),
                                 QStringLiteral("HN"), QStringLiteral("NI"), QStringLiteral("DO"),
                                 QStringLiteral("UY"), QStringLiteral("VE")};
    if (usd.contains(code))
        return QStringLiteral("USD");
    static const QList<std::pair<QString, QString>> local{
        {QStringLiteral("PE"), QStringLiteral("PEN")}, {QStringLiteral("MX"), QStringLiteral("MXN")},
        {QStringLiteral("CL"), QStringLiteral("CLP")}, {QStringLiteral("CO"), QStringLiteral("COP")},
        {QStringLiteral("ES"), QStringLiteral("EUR")}, {QStringLiteral("BR"), QStringLiteral("BRL")},
        {QStringLiteral("CR"), QStringLiteral("CRC")}, {QStringLiteral("PY"), QStringLiteral("PYG")},
        {QStringLiteral("BO"), QStringLiteral("BOB")},
    };
    // The dollar list and this one together cover every row of the country table. A country added
    // to the table but to neither list would silently get "PEN".
    for (const auto &[country, currency] : local) {
        if (code == country)
            return currency;
    }
    return QStringLiteral("PEN");
}

QStringList timezonesForCountry(const QString &countryCode)
{
    const CountryRow *row = findRow(countryCode);
    return row ? row->zones : QStringList();
}

QString defaultTimezoneForCountry(const QString &countryCode)
{
    const CountryRow *row = findRow(countryCode);
    return row ? row->zones.first() : QStringLiteral("America/Lima");
}

std::optional<AjustesLocalizacion> ajustesLocalizacionFromMe(const QJsonObject &me)
{
    const auto timezone = json::trimmedText(me.value(QLatin1String("timezone")));
    const auto locale = json::trimmedText(me.value(QLatin1String("locale")));
    const auto currency = json::trimmedText(me.value(QLatin1String("moneda_preferida")));
    // These three texts are all or nothing, so a partial profile is never mixed with defaults. The
    // country and the display mode below do have fallbacks.
    if (!timezone || !locale || !currency)
        return std::nullopt;

    // " pe " becomes "PE", while "PER" or an empty text falls back to "PE". Only the length is
    // checked, so a two-character code without a table row is kept.
    QString country = json::text(me.value(QLatin1String("pais_codigo"))).trimmed().toUpper();
    if (country.size() != 2)
        country = QStringLiteral("PE");

    // Only "iso", in any letter case, selects the ISO code; an empty or unknown mode means the
    // symbol.
    const QString mode = json::text(me.value(QLatin1String("moneda_display_modo"))).toLower().trimmed();
    return AjustesLocalizacion(country, *locale, *timezone, currency->toUpper(),
                               mode == QLatin1String("iso") ? CurrencyDisplayMode::isoCode
                                                            : CurrencyDisplayMode::symbol);
}
