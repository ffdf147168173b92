#pragma once

#include <QString>

#include <optional>

// How amounts show their currency: the local symbol ("S/ 100") or the ISO
// code ("PEN 100"). The order of the values is part of the contract.
enum class CurrencyDisplayMode { symbol, isoCode };

struct CurrencyDisplayModePrefs
{
    // Only the exact text "iso" means the ISO code; anything else, a missing
    // value included, is the symbol.
    static CurrencyDisplayMode fromStorage(const std::optional<QString> &stored);
    // "iso" or "symbol".
    static QString storageValue(CurrencyDisplayMode mode);
};
