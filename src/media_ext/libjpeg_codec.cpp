/*
 * Reads, decodes and encodes JPEG through libjpeg-turbo, with pixels as 32-bit values in the
 * machine's byte order. LibjpegCodec's methods own the C++ buffers and turn messages into QString;
 * the free functions they call hold the libjpeg state and the setjmp, since a fatal error comes
 * back by longjmp, which must not pass over a destructor. Decoding goes in bands of up to
 * kBandRows rows, written straight into the target unless the turn swaps rows and columns, when a
 * band buffer stands between. Encoding goes one row at a time at a fixed quality.
 */
#include "media_ext/libjpeg_codec.h"

#include "media_ext/jpeg_errors.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's extended colour spaces are needed"
#endif

namespace {

constexpr int kQuality = 96;

// Bounds libjpeg's own buffers (a progressive file keeps every coefficient):
// enough for a progressive 4:4:4 photo of 120 megapixels.
constexpr long kJpegWorkingMemory = 768L * 1024 * 1024;
// Rows decoded at a time when the rows become columns.
constexpr int kBandRows = 16;

// CMYK, YCCK and unknown spaces give false: readFrame() reports it in frame.rgb and decodeFrame()
// refuses such a file.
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
    // The error manager and the jump target are set before jpeg_create_decompress(), because that
    // call can already report a fatal error.
    info.err = installJpegErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Written after the header has been read, so a file that fails leaves frame as it was.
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
    // Set after the create call, which makes info.mem.
    info.mem->max_memory_to_use = kJpegWorkingMemory;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Both orders read as 0xAARRGGBB in a quint32, with the alpha filled as 0xFF by the library,
    // so rows can be decoded directly into out.
    info.out_color_space = JCS_EXT_BGRA;
#else
    info.out_color_space = JCS_EXT_ARGB;
#endif
    // eighths of 4 halves both sides: 4000 by 3000 decodes to 2000 by 1500, and with a transpose
    // out must then be 1500 by 2000.
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    const PixelSize turned = turn.applied({int(info.output_width), int(info.output_height)});
    // The rows below are addressed by the decoded size, so out has to match it exactly before
    // decoding starts.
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
        // The last band may be short: 40 rows go as 16, 16 and 8.
        const int wanted = std::min(kBandRows, height - first);
        for (int r = 0; r < wanted; ++r) {
            if (turn.transpose)
                rows[r] = reinterpret_cast<JSAMPROW>(band + qsizetype(r) * width);
            else
                rows[r] = reinterpret_cast<JSAMPROW>(out.row(turn.mirrorY ? height - 1 - (first + r) : first + r));
        }
        int got = 0;
        // jpeg_read_scanlines() may return fewer rows than asked, so a band can take several
        // calls.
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
            // The rows already lie in out, so left and right are swapped in place; with mirrorY as
            // well this makes a half turn.
            for (int r = 0; r < got; ++r) {
                auto *line = reinterpret_cast<quint32 *>(rows[r]);
                std::reverse(line, line + width);
            }
        }
        // rowsDone gets the number of finished lines counted from the top of out: 16, then 32 and
        // so on. A transpose or mirrorY does not fill out from the top, so no progress is reported
        // for them.
        if (rowsDone && !turn.transpose && !turn.mirrorY)
            rowsDone(first + got);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Plain C state only between setjmp and the end: nothing with a destructor
// may be skipped by the jump.
bool compressPixels(const PixelView &pixels, const QByteArray &exifSegment, const QByteArray &icc, unsigned char **out,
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
    // Keeps chroma at full resolution (4:4:4). It has to follow jpeg_set_defaults(), which sets
    // the sampling factors itself.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    // Standard Huffman tables: fitted ones save about a tenth of the bytes but
    // take a second pass that costs more than the rest of the encoding.
    info.optimize_coding = FALSE;
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    // Markers belong between jpeg_start_compress() and the first row. exifSegment is written
    // unchanged as the APP1 payload, and more than 65533 bytes is a fatal libjpeg error; the
    // library splits a long ICC profile over several markers.
    if (!exifSegment.isEmpty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exifSegment.constData()),
                          unsigned(exifSegment.size()));
    if (!icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(icc.constData()), unsigned(icc.size()));
    while (info.next_scanline < info.image_height) {
        // The cast is for libjpeg's signature, which takes a non-const row though it just reads
        // it. Stepping by bytesPerLine skips padding at the end of a line.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.bits + qsizetype(info.next_scanline) * pixels.bytesPerLine);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}


class LibjpegCodec final : public JpegCodecPart
{
public:
    bool readFrame(const QByteArray &bytes, JpegFrame &frame) const override { return readFrameHeader(bytes, &frame); }

    bool decode(const QByteArray &bytes, int eighths, PictureTurn turn, const MutablePixelView &out,
                const std::function<void(int)> &rowsDone, QString &error) const override
    {
        // Owned here, outside decodeFrame(), so that a longjmp there passes over no destructor.
        // For out 1000 high it holds 16 rows of 1000 pixels, 64000 bytes; without a transpose it
        // stays empty and unused.
        std::vector<quint32> band;
        if (turn.transpose)
            band.resize(size_t(kBandRows) * size_t(out.height)); // a stored row is a column of `out`
        char message[JMSG_LENGTH_MAX] = {};
        if (decodeFrame(bytes, eighths, turn, out, band.data(), message, rowsDone))
            return true;
        error = QString::fromLocal8Bit(message);
        return false;
    }

    bool encode(const PixelView &pixels, const QByteArray &exifSegment, const QByteArray &icc, QByteArray &out,
                QString &error) const override
    {
        if (pixels.width > JPEG_MAX_DIMENSION || pixels.height > JPEG_MAX_DIMENSION)
            return false;
        // Null and zero make jpeg_mem_dest() allocate the buffer itself with malloc, hence
        // std::free() below.
        unsigned char *buffer = nullptr;
        unsigned long size = 0;
        char message[JMSG_LENGTH_MAX] = {};
        const bool ok = compressPixels(pixels, exifSegment, icc, &buffer, &size, message);
        if (ok)
            out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
        else
            error = QString::fromLocal8Bit(message);
        std::free(buffer);
        return ok;
    }
};

} // namespace

const JpegCodecPart &libjpegCodec()
{
    // The codec has no state, so one instance, made on the first call, serves all callers.
    static const LibjpegCodec codec;
    return codec;
}
