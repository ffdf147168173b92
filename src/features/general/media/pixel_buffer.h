#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// 32-bit pixels 0xAARRGGBB in rows, as Qt lays out RGB32 and premultiplied
// ARGB32 pictures. The pixel routines work on every channel alike, so they
// serve both.
struct PixelView
{
    const uchar *bits = nullptr;
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;

    const quint32 *row(int y) const { return reinterpret_cast<const quint32 *>(bits + y * bytesPerLine); }
};

struct MutablePixelView
{
    uchar *bits = nullptr;
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;

    quint32 *row(int y) const { return reinterpret_cast<quint32 *>(bits + y * bytesPerLine); }
    PixelView view() const { return {bits, width, height, bytesPerLine}; }
};
