/*
 * Reads a picture's declared size from fixed header positions and compares its pixel count with
 * kMediaPixelCeiling. declaredPictureSize tries JPEG, PNG, GIF and then WebP, and
 * pictureCeilingProblem turns an excess into the text to show.
 */
#include "features/general/media/picture_header.h"

#include "features/general/media/jpeg_decoder.h"

#include <limits>

namespace {

// These readers do not check bounds; callers test the buffer's size first.
quint32 be32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

quint32 le16(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 le24(const QByteArray &b, int at)
{
    return le16(b, at) | (quint32(quint8(b[at + 2])) << 16);
}

// A zero side means no size. Larger sides are clamped to int's maximum rather than wrapped to a
// negative, so an oversized claim still exceeds the ceiling even at height 1.
std::optional<QSize> sizeOf(quint64 w, quint64 h)
{
    constexpr quint64 kMax = quint64(std::numeric_limits<int>::max());
    if (w == 0 || h == 0)
        return std::nullopt;
    return QSize(int(std::min(w, kMax)), int(std::min(h, kMax)));
}

std::optional<QSize> webpSize(const QByteArray &b)
{
    // 30 bytes cover the furthest field read below, the height ending at byte 29.
    if (b.size() < 30 || !b.startsWith("RIFF") || b.mid(8, 4) != "WEBP")
        return std::nullopt;
    const QByteArray chunk = b.mid(12, 4);
    // The extended header stores each side minus one in 24 bits, so 639 means 640.
    if (chunk == "VP8X")
        return sizeOf(quint64(le24(b, 24)) + 1, quint64(le24(b, 27)) + 1);
    // After the start code, each side is the low 14 bits of its field; the top two are a scaling
    // hint.
    if (chunk == "VP8 " && quint8(b[23]) == 0x9d && quint8(b[24]) == 0x01 && quint8(b[25]) == 0x2a)
        return sizeOf(le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff);
    if (chunk == "VP8L" && quint8(b[20]) == 0x2f) {
        // Width and height, each minus one, are packed in 14 bits apiece from the lowest bit up.
        const quint32 bits = quint32(quint8(b[21])) | (quint32(quint8(b[22])) << 8) | (quint32(quint8(b[23])) << 16)
                             | (quint32(quint8(b[24])) << 24);
        return sizeOf((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    return std::nullopt;
}

} // namespace

QString pictureTooLargeText(QSize declared)
{
    return QStringLiteral("La imagen es demasiado grande: declara %1 × %2 píxeles y el máximo es de %3 megapíxeles.")
        .arg(declared.width())
        .arg(declared.height())
        .arg(kMediaPixelCeiling / 1'000'000);
}

bool exceedsPixelCeiling(QSize declared)
{
    // Widened before multiplying: 100,000 × 100,000 would overflow int.
    return qint64(declared.width()) * declared.height() > kMediaPixelCeiling;
}

std::optional<QSize> declaredPictureSize(const QByteArray &bytes)
{
    if (const std::optional<JpegFrame> frame = readJpegFrame(bytes))
        return sizeOf(quint64(frame->size.width), quint64(frame->size.height));
    if (bytes.size() >= 24 && bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.mid(12, 4) == "IHDR")
        return sizeOf(be32(bytes, 16), be32(bytes, 20));
    if (bytes.size() >= 10 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return sizeOf(le16(bytes, 6), le16(bytes, 8));
    return webpSize(bytes);
}

std::optional<QString> pictureCeilingProblem(const QByteArray &bytes)
{
    const std::optional<QSize> declared = declaredPictureSize(bytes);
    if (declared && exceedsPixelCeiling(*declared))
        return pictureTooLargeText(*declared);
    return std::nullopt;
}
