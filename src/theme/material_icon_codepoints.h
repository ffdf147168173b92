#pragma once

#include <cstddef>

// One icon of the Material Icons fonts: its ligature name and its codepoint in
// each style (0 where that style has no such icon). The table is generated at
// build time from the fonts themselves and sorted by name (byte order).
struct MaterialIconCodepoints
{
    const char *name;
    char32_t filled;
    char32_t outlined;
    char32_t round;
};

extern const MaterialIconCodepoints kMaterialIconCodepoints[];
extern const std::size_t kMaterialIconCodepointCount;
