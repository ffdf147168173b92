/*
 * Converts the currency display mode to and from its stored text, so that what storageValue
 * writes, fromStorage reads back as the same mode.
 */
#include "core/formatting/currency_display_mode.h"

CurrencyDisplayMode CurrencyDisplayModePrefs::fromStorage(const std::optional<QString> &stored)
{
    return stored && *stored == QLatin1String("iso") ? CurrencyDisplayMode::isoCode : CurrencyDisplayMode::symbol;
}

QString CurrencyDisplayModePrefs::storageValue(CurrencyDisplayMode mode)
{
    return mode == CurrencyDisplayMode::isoCode ? QStringLiteral("iso") : QStringLiteral("symbol");
}
