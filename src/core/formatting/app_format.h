#pragma once

#include "core/formatting/decimal.h"
#include "core/formatting/region_format.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Amounts and dates as every screen shows them, following the region
// settings (currentRegionFormat()). Nothing takes a widget: each call reads
// the settings again, and views re-render on the settings' changed().

// The amount with its currency label, e.g. "S/ 1,234.50", "$1,234.50",
// "GBP 1,234.50". An empty code means the user's currency ("PEN" by default);
// "PEN" is shown as the user's currency when that differs (no conversion).
// NaN and infinities give "—".
QString formatAppCurrency(double amount, const QString &currencyCode = QString());
QString formatAppCurrency(Decimal amount, const QString &currencyCode = QString());

// The label formatAppCurrency puts in front of the number.
QString formatCurrencySymbolLabel(const QString &currencyCode = QString());
// That label followed by one blank, for amount fields.
QString formatCurrencyPrefix(const QString &currencyCode = QString());
// "US$ " when the code, trimmed and upper-cased, is "USD", else "S/ ": the
// fixed prefix of amounts that are either soles or dollars, whatever the
// region settings show.
QString formatSolesOrDollarsPrefix(const QString &currencyCode);
// "soles", "dólares", or the code trimmed and upper-cased.
QString formatCurrencyAccountCuentaLabel(const QString &currencyCode);

// A percentage or a weight as screens show it, with the decimal mark of the
// amounts (formatAppCurrency's: "." unless the region settings name a locale
// with another): no grouping, no trailing zeros, up to four decimals
// ("1.5", "12.5", "0.0125", "10").
QString formatAppNumber(Decimal value);
// A typed percentage or weight ("1,5", " 12.50 ") shown as formatAppNumber
// shows it once the typing ends; none when parseCantidad cannot read it, so
// the text stays as typed for the user to fix.
std::optional<QString> formatTypedNumber(QStringView typed);

// The day of an instant in the locale's short numeric form. UTC instants
// (and other fixed-zone ones) are shown in the user's time zone; local
// date-times, such as a picked date, keep their own day. Invalid gives "—".
QString formatAppDate(const QDateTime &instant);
// A business date is a plain date: shown as it is, never shifted.
QString formatAppDate(QDate date);

// A date text of the service shown as formatAppDate would show it; none or
// empty gives "—"; an unreadable text falls back to its characters.
QString formatAppDateFromIsoString(const std::optional<QString> &text);

// ISO 8601 text of the service. Date-times without a zone are UTC; a zone or
// offset gives that instant in UTC; a date alone gives local midnight.
// Fraction digits past milliseconds are cut, never rounded.
std::optional<QDateTime> parseBackendDateTime(const QString &text);

// "es-PE" or "es_pe" → es_PE; "es" → the language alone; further parts dropped.
QLocale localeFromTag(const QString &tag);
// The locale name the number and date formatters take: "es-PE" → "es_PE".
QString intlLocaleFromTag(const QString &tag);
