#pragma once

#include "core/formatting/decimal.h"
#include "core/formatting/region_format.h"

#include <QString>

#include <optional>

// formatAppCurrency under region settings read beforehand (currentRegionFormat()
// on the GUI thread): for work on a worker, which must not read the settings.
QString formatAppCurrencyIn(const std::optional<RegionFormat> &region, Decimal amount, const QString &currencyCode);
