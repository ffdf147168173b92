#pragma once

#include <QString>

enum class MaterialIconStyle { filled, outlined, round };

// The typefaces compiled into the program: the three Material Icons fonts and
// Montserrat (600 and 700) for the display name. Each is registered with the
// font database on first use; the answer is the family name to ask for, or
// empty when the font could not be loaded.
class KorvanFonts
{
public:
    KorvanFonts() = delete;

    static QString materialIconsFamily(MaterialIconStyle style);
    // 600 or 700, whichever is nearer to `weight`.
    static QString montserratFamily(int weight);
    // Registers the icon style the first screen draws. Call it before any text
    // is laid out: each registration empties the font cache, so one made after
    // the first text loads that text's fonts a second time.
    static void registerStartFonts();
};
