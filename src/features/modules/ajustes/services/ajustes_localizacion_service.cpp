/*
 * Loads and stores the region settings as five separate string preferences. Loading reads the
 * country first, because the fallbacks for locale, time zone and currency are worked out from it.
 * Saving writes the same keys back.
 */
#include "features/modules/ajustes/services/ajustes_localizacion_service.h"

#include "services/storage/preference_store.h"

namespace {
const QString kCountryCode = QStringLiteral("ajustes_country_code");
const QString kLocale = QStringLiteral("ajustes_locale");
const QString kTimezone = QStringLiteral("ajustes_timezone");
const QString kCurrencyCode = QStringLiteral("ajustes_currency_code");
const QString kCurrencyDisplayMode = QStringLiteral("ajustes_currency_display_mode");
} // namespace

QCoro::Task<AjustesLocalizacion> AjustesLocalizacionService::load()
{
    // With nothing stored, the country is PE and the locale es-PE. A stored "mx" without a locale
    // gives MX and es-MX, so the upper-casing has to come before the locale is built.
    const QString country = PreferenceStore::getString(kCountryCode).value_or(QStringLiteral("PE")).toUpper();
    const QString locale = PreferenceStore::getString(kLocale).value_or(QStringLiteral("es-") + country);
    const QString timezone = PreferenceStore::getString(kTimezone).value_or(defaultTimezoneForCountry(country));
    const QString currency = PreferenceStore::getString(kCurrencyCode).value_or(currencyForCountry(country)).toUpper();
    const CurrencyDisplayMode mode = CurrencyDisplayModePrefs::fromStorage(PreferenceStore::getString(kCurrencyDisplayMode));
    co_return AjustesLocalizacion(country, locale, timezone, currency, mode);
}

QCoro::Task<void> AjustesLocalizacionService::save(AjustesLocalizacion value)
{
    // The codes are upper-cased here and again on loading, so a lower-case code already in the
    // store still reads correctly.
    PreferenceStore::setString(kCountryCode, value.countryCode().toUpper());
    PreferenceStore::setString(kLocale, value.localeTag());
    PreferenceStore::setString(kTimezone, value.timezone());
    PreferenceStore::setString(kCurrencyCode, value.currencyCode().toUpper());
    PreferenceStore::setString(kCurrencyDisplayMode, CurrencyDisplayModePrefs::storageValue(value.currencyDisplayMode()));
    co_return;
}
