#pragma once

#include "features/general/media/pixel_buffer.h"

#include <memory>

// A point of the source picture in pixels (x to the right, y downwards).
struct SourcePoint
{
    double x = 0;
    double y = 0;
};

struct SourceQuad
{
    SourcePoint topLeft;
    SourcePoint topRight;
    SourcePoint bottomRight;
    SourcePoint bottomLeft;
};

// Fills `out` by blending the four corners bilinearly: output pixel (x, y),
// with u = x / (width − 1) and v = y / (height − 1), samples the source at
// TL·(1−u)(1−v) + TR·u(1−v) + BL·(1−u)v + BR·uv with bilinear interpolation
// (positions beyond the last column or row take the edge pixels). A side of
// one pixel samples the middle of that side's span (u or v = 0.5).
void blendQuadBilinear(const PixelView &source, const SourceQuad &quad, const MutablePixelView &out);

// Resamples `source` into `out` (any sizes) with a bicubic kernel (a = −0.5),
// widened when shrinking so that every source pixel counts. Premultiplied
// colour channels are kept at or below their alpha.
void resizeBicubic(const PixelView &source, const MutablePixelView &out);

// resizeBicubic while the source is still being filled from the top: each
// band of output rows starts on the thread pool once the source rows it reads
// are complete, so the scaling runs while the rest is decoded. The pixels are
// those of resizeBicubic whatever the number of threads.
class StreamedBicubicResize
{
public:
    StreamedBicubicResize(const PixelView &source, const MutablePixelView &out);
    // Waits for the bands under way, also when the source was never finished.
    ~StreamedBicubicResize();
    StreamedBicubicResize(const StreamedBicubicResize &) = delete;
    StreamedBicubicResize &operator=(const StreamedBicubicResize &) = delete;

    // Source rows [0, rows) are complete.
    void sourceRowsReady(int rows);
    // Scales what is left, the calling thread taking part, and waits for every band.
    void finish();

private:
    struct State;
    std::shared_ptr<State> m_state;
    int m_readyBands = 0; // bands told to the pool
};

struct PixelSize
{
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize &) const = default;
};

// The size whose longer side is `cap` when either side exceeds it: by height
// when the picture is narrower than high, otherwise by width; the other side
// in proportion, rounded to the nearest pixel and at least 1. Pictures within
// the cap keep their size.
PixelSize cappedLongerSide(PixelSize size, int cap);
