#pragma once

#include "features/general/media/jpeg_decoder.h"
#include "features/general/media/picture_turn.h"
#include "features/general/media/pixel_buffer.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The media extension's libjpeg-turbo code (core/io/media_extension.h); the
// checks and texts around it are jpeg_decoder.h's and jpeg_encoder.h's.
class JpegCodecPart
{
public:
    static constexpr char kPartName[] = "jpeg/1";

    // The frame header alone; false when the decoder refuses it.
    virtual bool readFrame(const QByteArray &bytes, JpegFrame &frame) const = 0;
    // As decodeJpeg(), `eighths` already within 1 to 8; false with libjpeg's
    // message in `error` when it fails.
    virtual bool decode(const QByteArray &bytes, int eighths, PictureTurn turn, const MutablePixelView &out,
                        const std::function<void(int)> &rowsDone, QString &error) const = 0;
    // Quality 96, 4:4:4, JFIF; `exifSegment` (with its "Exif" prefix) and
    // `icc` written when not empty. False with the encoder's message in
    // `error` (empty when the picture is too large for JPEG).
    virtual bool encode(const PixelView &pixels, const QByteArray &exifSegment, const QByteArray &icc,
                        QByteArray &out, QString &error) const = 0;

protected:
    ~JpegCodecPart() = default;
};
