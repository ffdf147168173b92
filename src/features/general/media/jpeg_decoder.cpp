/*
 * Checks arguments and turns failures into nullopt or AppException around the JpegCodecPart that
 * does the decoding. A caller can read the frame, choose a scale with jpegEighthsCovering, size
 * its buffer with jpegScaledSize and then call decodeJpeg.
 */
#include "features/general/media/jpeg_decoder.h"

#include "core/errors/app_exception.h"
#include "core/io/media_extension.h"
#include "features/general/media/jpeg_codec_part.h"

#include <algorithm>

std::optional<JpegFrame> readJpegFrame(const QByteArray &bytes)
{
    if (bytes.size() < 4 || uchar(bytes.at(0)) != 0xFF || uchar(bytes.at(1)) != 0xD8)
        return std::nullopt;
    JpegFrame frame;
    if (!mediaExtensionPart<JpegCodecPart>().readFrame(bytes, frame) || frame.size.width <= 0 || frame.size.height <= 0)
        return std::nullopt;
    return frame;
}

int jpegEighthsCovering(PixelSize frame, PixelSize atLeast)
{
    if (atLeast.width <= 0 || atLeast.height <= 0)
        return 8;
    // Tries scales from the smallest up, so the first that covers both sides is the fewest. For a
    // 4000 × 3000 frame and a 1000 × 700 target, 1 gives 500 × 375 and 2 gives 1000 × 750, so 2 is
    // returned.
    for (int eighths = 1; eighths < 8; ++eighths) {
        const PixelSize scaled = jpegScaledSize(frame, eighths);
        if (scaled.width >= atLeast.width && scaled.height >= atLeast.height)
            return eighths;
    }
    return 8;
}

PixelSize jpegScaledSize(PixelSize frame, int eighths)
{
    // Adding 7 rounds up: 1001 at 3 eighths is 3010 / 8 = 376. The product is 64-bit so that a
    // large side cannot overflow int.
    const auto scaled = [eighths](int side) { return int((qint64(side) * eighths + 7) / 8); };
    return {scaled(frame.width), scaled(frame.height)};
}

void decodeJpeg(const QByteArray &bytes, int eighths, PictureTurn turn, const MutablePixelView &out,
                const std::function<void(int)> &rowsDone)
{
    QString message;
    if (!mediaExtensionPart<JpegCodecPart>().decode(bytes, std::clamp(eighths, 1, 8), turn, out, rowsDone, message))
        throw AppException(QStringLiteral("No se pudo decodificar la imagen: ") + message);
}
