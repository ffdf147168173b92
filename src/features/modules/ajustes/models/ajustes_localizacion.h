#pragma once

#include "core/formatting/currency_display_mode.h"

#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The user's region settings. Immutable: a change replaces the whole value.
class AjustesLocalizacion
{
public:
    AjustesLocalizacion(QString countryCode, QString localeTag, QString timezone, QString currencyCode,
                        CurrencyDisplayMode currencyDisplayMode)
        : m_countryCode(std::move(countryCode))
        , m_localeTag(std::move(localeTag))
        , m_timezone(std::move(timezone))
        , m_currencyCode(std::move(currencyCode))
        , m_currencyDisplayMode(currencyDisplayMode)
    {
    }

    const QString &countryCode() const { return m_countryCode; }
    const QString &localeTag() const { return m_localeTag; }
    const QString &timezone() const { return m_timezone; }
    const QString &currencyCode() const { return m_currencyCode; }
    CurrencyDisplayMode currencyDisplayMode() const { return m_currencyDisplayMode; }

    // Texts compare character for character.
    bool operator==(const AjustesLocalizacion &other) const = default;

private:
    QString m_countryCode;
    QString m_localeTag;
    QString m_timezone;
    QString m_currencyCode;
    CurrencyDisplayMode m_currencyDisplayMode;
};

// One supported country; its currency is always currencyForCountry(code).
struct CountryOption
{
    QString code;
    QString name;
    QString currencyCode;

    QString defaultLocaleTag() const { return QStringLiteral("es-") + code; }
};

// A new list of the supported countries, sorted by name (character codes).
QList<CountryOption> supportedCountries();

// The program's locales: Spanish in each supported country, in the same order.
QList<QLocale> supportedAppLocales();

// The default currency of a country code (upper-cased first); "PEN" for an
// unknown code.
QString currencyForCountry(const QString &countryCode);

// The time zones of a country, the default first; empty when the code has no
// row (the code is matched exactly).
QStringList timezonesForCountry(const QString &countryCode);

// The first zone of the country, or "America/Lima" when it has no row.
QString defaultTimezoneForCountry(const QString &countryCode);

// The region settings carried by a profile, or none when "timezone", "locale"
// or "moneda_preferida" is missing or blank.
std::optional<AjustesLocalizacion> ajustesLocalizacionFromMe(const QJsonObject &me);
