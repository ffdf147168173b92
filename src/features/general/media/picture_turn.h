#pragma once

#include "features/general/media/pixel_resampling.h"

// One of the eight ways a picture can lie: its pixels transposed (x and y
// swapped) or not, then mirrored left to right and top to bottom or not.
// EXIF orientations and quarter turns are such turns, and so is any chain of
// them, so a picture is laid out in one pass however many steps asked for it.
struct PictureTurn
{
    bool transpose = false;
    bool mirrorX = false;
    bool mirrorY = false;

    // What brings a picture stored under an EXIF orientation (1 to 8;
    // anything else counts as 1) upright.
    static PictureTurn fromExifOrientation(int orientation);
    static PictureTurn quarterClockwise() { return {true, true, false}; }

    // This turn followed by `next`.
    PictureTurn then(PictureTurn next) const;
    bool isIdentity() const { return !transpose && !mirrorX && !mirrorY; }
    // The size of a picture of `size` once turned.
    PixelSize applied(PixelSize size) const { return transpose ? PixelSize{size.height, size.width} : size; }

    bool operator==(const PictureTurn &) const = default;
};
