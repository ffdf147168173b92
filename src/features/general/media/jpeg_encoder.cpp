#include "features/general/media/jpeg_encoder.h"

#include "core/errors/app_exception.h"
#include "features/general/media/jpeg_errors.h"

#include <cstdio>
#include <cstdlib>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's extended colour spaces are needed"
#endif

namespace {

constexpr int kQuality = 96;
constexpr qsizetype kMaxMarkerPayload = 65533;

// Only RGB profiles describe the three components this encoder writes.
bool isRgbProfile(const QByteArray &icc)
{
    return icc.size() >= 128 && icc.mid(16, 4) == "RGB ";
}

// Plain C state only between setjmp and the end: nothing with a destructor
// may be skipped by the jump.
bool compress(const PixelView &pixels, const QByteArray &exifSegment, const QByteArray &icc, unsigned char **out,
              unsigned long *outSize, char *message)
{
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(pixels.width);
    info.image_height = JDIMENSION(pixels.height);
    info.input_components = 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.in_color_space = JCS_EXT_BGRX;
#else
    info.in_color_space = JCS_EXT_XRGB;
#endif
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    // Standard Huffman tables: fitted ones save about a tenth of the bytes but
    // take a second pass that costs more than the rest of the encoding.
    info.optimize_coding = FALSE;
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    if (!exifSegment.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exifSegment.constData()),
                          unsigned(exifSegment.size()));
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.bits + qsizetype(info.next_scanline) * pixels.bytesPerLine);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

QByteArray encodeJpeg(const PixelView &pixels, const ImageMetadata &metadata)
{
    if (!pixels.bits || pixels.width <= 0 || pixels.height <= 0 || pixels.width > JPEG_MAX_DIMENSION
        || pixels.height > JPEG_MAX_DIMENSION)
        throw AppException(QStringLiteral("No se pudo codificar la imagen como JPEG."));
    QByteArray exifSegment;
    if (!metadata.exif.isEmpty() && metadata.exif.size() + 6 <= kMaxMarkerPayload)
        exifSegment = QByteArray("Exif\0\0", 6) + metadata.exif;
    const QByteArray icc = isRgbProfile(metadata.icc) ? metadata.icc : QByteArray();

    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compress(pixels, exifSegment, icc, &buffer, &size, message);
    QByteArray out;
    if (ok)
        out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    if (!ok)
        throw AppException(QStringLiteral("No se pudo codificar la imagen como JPEG: ") + QString::fromLocal8Bit(message));
    return out;
}
