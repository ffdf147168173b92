#include "features/general/media/jpeg_decoder.h"

#include "core/errors/app_exception.h"
#include "features/general/media/jpeg_errors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's extended colour spaces are needed"
#endif

namespace {

// Bounds libjpeg's own buffers (a progressive file keeps every coefficient):
// enough for a progressive 4:4:4 photo of 120 megapixels.
constexpr long kJpegWorkingMemory = 768L * 1024 * 1024;
// Rows decoded at a time when the rows become columns.
constexpr int kBandRows = 16;

bool isRgbSource(J_COLOR_SPACE space)
{
    return space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB;
}

// Plain C state only between setjmp and the end: nothing with a destructor
// may be skipped by the jump.
bool readFrameHeader(const QByteArray &bytes, JpegFrame *frame)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    frame->size = {int(info.image_width), int(info.image_height)};
    frame->rgb = isRgbSource(info.jpeg_color_space);
    jpeg_destroy_decompress(&info);
    return true;
}

void writeBand(const quint32 *band, int rows, int firstRow, int width, PictureTurn turn, const MutablePixelView &out)
{
    // Stored (x, y) lands at (y, x) before the mirrors.
    for (int x = 0; x < width; ++x) {
        const int outY = turn.mirrorY ? out.height - 1 - x : x;
        quint32 *line = out.row(outY);
        for (int r = 0; r < rows; ++r) {
            const int a = firstRow + r;
            line[turn.mirrorX ? out.width - 1 - a : a] = band[qsizetype(r) * width + x];
        }
    }
}

bool decodeFrame(const QByteArray &bytes, int eighths, PictureTurn turn, const MutablePixelView &out, quint32 *band,
            char *message, const std::function<void(int)> &rowsDone)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJpegWorkingMemory;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    info.out_color_space = JCS_EXT_BGRA;
#else
    info.out_color_space = JCS_EXT_ARGB;
#endif
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    const PixelSize turned = turn.applied({int(info.output_width), int(info.output_height)});
    if (!isRgbSource(info.jpeg_color_space) || turned.width != out.width || turned.height != out.height) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", "unexpected frame");
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    JSAMPROW rows[kBandRows];
    while (int(info.output_scanline) < height) {
        const int first = int(info.output_scanline);
        const int wanted = std::min(kBandRows, height - first);
        for (int r = 0; r < wanted; ++r) {
            if (turn.transpose)
                rows[r] = reinterpret_cast<JSAMPROW>(band + qsizetype(r) * width);
            else
                rows[r] = reinterpret_cast<JSAMPROW>(out.row(turn.mirrorY ? height - 1 - (first + r) : first + r));
        }
        int got = 0;
        while (got < wanted) {
            const int read = int(jpeg_read_scanlines(&info, rows + got, JDIMENSION(wanted - got)));
            if (read == 0) { // cannot happen with a memory source; never spin
                std::snprintf(message, JMSG_LENGTH_MAX, "%s", "no rows");
                jpeg_destroy_decompress(&info);
                return false;
            }
            got += read;
        }
        if (turn.transpose) {
            writeBand(band, got, first, width, turn, out);
        } else if (turn.mirrorX) {
            for (int r = 0; r < got; ++r) {
                auto *line = reinterpret_cast<quint32 *>(rows[r]);
                std::reverse(line, line + width);
            }
        }
        if (rowsDone && !turn.transpose && !turn.mirrorY)
            rowsDone(first + got);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::optional<JpegFrame> readJpegFrame(const QByteArray &bytes)
{
    if (bytes.size() < 4 || uchar(bytes.at(0)) != 0xFF || uchar(bytes.at(1)) != 0xD8)
        return std::nullopt;
    JpegFrame frame;
    if (!readFrameHeader(bytes, &frame) || frame.size.width <= 0 || frame.size.height <= 0)
        return std::nullopt;
    return frame;
}

int jpegEighthsCovering(PixelSize frame, PixelSize atLeast)
{
    if (atLeast.width <= 0 || atLeast.height <= 0)
        return 8;
    for (int eighths = 1; eighths < 8; ++eighths) {
        const PixelSize scaled = jpegScaledSize(frame, eighths);
        if (scaled.width >= atLeast.width && scaled.height >= atLeast.height)
            return eighths;
    }
    return 8;
}

PixelSize jpegScaledSize(PixelSize frame, int eighths)
{
    const auto scaled = [eighths](int side) { return int((qint64(side) * eighths + 7) / 8); };
    return {scaled(frame.width), scaled(frame.height)};
}

void decodeJpeg(const QByteArray &bytes, int eighths, PictureTurn turn, const MutablePixelView &out,
                const std::function<void(int)> &rowsDone)
{
    std::vector<quint32> band;
    if (turn.transpose)
        band.resize(size_t(kBandRows) * size_t(out.height)); // a stored row is a column of `out`
    char message[JMSG_LENGTH_MAX] = {};
    if (!decodeFrame(bytes, std::clamp(eighths, 1, 8), turn, out, band.data(), message, rowsDone))
        throw AppException(QStringLiteral("No se pudo decodificar la imagen: ") + QString::fromLocal8Bit(message));
}
