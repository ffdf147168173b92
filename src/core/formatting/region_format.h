#pragma once

#include "core/formatting/currency_display_mode.h"

#include <QString>

#include <functional>
#include <optional>

// The part of the user's region settings that amounts and dates are shown
// with. Core cannot see the settings module, so the module registers a
// provider here and every formatting call asks it again.
struct RegionFormat
{
    QString currencyCode;
    CurrencyDisplayMode currencyDisplayMode = CurrencyDisplayMode::symbol;
    QString timeZone;
    QString localeTag;
};

using RegionFormatProvider = std::function<std::optional<RegionFormat>()>;

// Installs the provider; an empty function removes it. The provider answers
// none while the settings are not loaded. Called and read on the GUI thread.
void setRegionFormatProvider(RegionFormatProvider provider);

// Whether the settings can be reached at all (a provider is installed).
// Unloaded settings fall back to the Lima defaults; unreachable ones show
// instants in the machine's local time.
bool hasRegionFormatProvider();

// The current settings, or none without a provider or before they load.
std::optional<RegionFormat> currentRegionFormat();
