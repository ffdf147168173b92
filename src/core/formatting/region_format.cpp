/*
 * Keeps one provider for the whole program and calls it afresh on each read; no answer is cached,
 * so changed settings show at the next call.
 */
#include "core/formatting/region_format.h"

namespace {
RegionFormatProvider &installedProvider()
{
    static RegionFormatProvider provider;
    return provider;
}
} // namespace

void setRegionFormatProvider(RegionFormatProvider provider)
{
    installedProvider() = std::move(provider);
}

bool hasRegionFormatProvider()
{
    return static_cast<bool>(installedProvider());
}

std::optional<RegionFormat> currentRegionFormat()
{
    const RegionFormatProvider &provider = installedProvider();
    if (!provider)
        return std::nullopt;
    return provider();
}
