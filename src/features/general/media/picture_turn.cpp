#include "features/general/media/picture_turn.h"

#include <utility>

PictureTurn PictureTurn::fromExifOrientation(int orientation)
{
    switch (orientation) {
    case 2:
        return {false, true, false};
    case 3:
        return {false, true, true};
    case 4:
        return {false, false, true};
    case 5: // transpose
        return {true, false, false};
    case 6: // a quarter clockwise
        return {true, true, false};
    case 7: // transverse
        return {true, true, true};
    case 8: // a quarter anticlockwise
        return {true, false, true};
    default:
        return {};
    }
}

PictureTurn PictureTurn::then(PictureTurn next) const
{
    // Mirrors made before a transposition act on the other axis after it.
    bool x = mirrorX;
    bool y = mirrorY;
    if (next.transpose)
        std::swap(x, y);
    return {transpose != next.transpose, x != next.mirrorX, y != next.mirrorY};
}
