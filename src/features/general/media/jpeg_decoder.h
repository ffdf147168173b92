#pragma once

#include "features/general/media/picture_turn.h"
#include "features/general/media/pixel_buffer.h"
#include "features/general/media/pixel_resampling.h"

#include <QByteArray>

#include <functional>
#include <optional>

// JPEG decoding on libjpeg-turbo for pictures the media utilities read: the
// declared size from the header alone, decoding at a reduced scale (libjpeg's
// eighths, done in the DCT), and the pixels laid out turned as they are
// decoded, so no turned copy is ever made.

struct JpegFrame
{
    PixelSize size;    // as declared by the frame header
    bool rgb = false;  // decodes to RGB here (grey, YCbCr or RGB; CMYK does not)
};

// The frame the header declares; none when the bytes are no JPEG or its
// header is broken. No pixel is decoded.
std::optional<JpegFrame> readJpegFrame(const QByteArray &bytes);

// The fewest eighths (1 to 8) at which a frame of `frame` still covers
// `atLeast` on both sides; 8 when `atLeast` is empty or not smaller.
int jpegEighthsCovering(PixelSize frame, PixelSize atLeast);
// The frame's size at `eighths`/8, rounded up as the decoder rounds.
PixelSize jpegScaledSize(PixelSize frame, int eighths);

// Decodes the frame at `eighths`/8 into `out` (opaque 32-bit pixels) laid out
// turned by `turn`: `out` is turn.applied(jpegScaledSize(frame, eighths)).
// A scan cut short leaves the rest grey. Fails with AppException when the
// decoder refuses the data or `out` has another size. When the rows of `out`
// come from the top (no transposition, no upside-down mirror), `rowsDone` is
// told after each band of rows how many of them are complete.
void decodeJpeg(const QByteArray &bytes, int eighths, PictureTurn turn, const MutablePixelView &out,
                const std::function<void(int)> &rowsDone = {});
