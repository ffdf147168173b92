/*
 * Prepares the metadata for JpegCodecPart, which does the encoding, and turns its failure into an
 * AppException. Metadata that does not fit or suit is dropped without failing the picture.
 */
#include "features/general/media/jpeg_encoder.h"

#include "core/errors/app_exception.h"
#include "core/io/media_extension.h"
#include "features/general/media/jpeg_codec_part.h"

namespace {

// A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2.
constexpr qsizetype kMaxMarkerPayload = 65533;

// Only RGB profiles describe the three components this encoder writes.
bool isRgbProfile(const QByteArray &icc)
{
    // An ICC header is 128 bytes long and names its colour space in bytes 16 to 19, padded with a
    // space.
    return icc.size() >= 128 && icc.mid(16, 4) == "RGB ";
}

} // namespace

QByteArray encodeJpeg(const PixelView &pixels, const ImageMetadata &metadata)
{
    if (!pixels.bits || pixels.width <= 0 || pixels.height <= 0)
        throw AppException(QStringLiteral("No se pudo codificar la imagen como JPEG."));
    QByteArray exifSegment;
    // The 6 is the prefix added below, so an EXIF block of up to 65527 bytes is kept.
    if (!metadata.exif.isEmpty() && metadata.exif.size() + 6 <= kMaxMarkerPayload)
        exifSegment = QByteArray("Exif\0\0", 6) + metadata.exif;
    const QByteArray icc = isRgbProfile(metadata.icc) ? metadata.icc : QByteArray();

    QByteArray out;
    QString message;
    if (!mediaExtensionPart<JpegCodecPart>().encode(pixels, exifSegment, icc, out, message)) {
        if (message.isEmpty())
            throw AppException(QStringLiteral("No se pudo codificar la imagen como JPEG."));
        throw AppException(QStringLiteral("No se pudo codificar la imagen como JPEG: ") + message);
    }
    return out;
}
