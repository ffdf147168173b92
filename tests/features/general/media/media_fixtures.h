#pragma once

#include "features/general/media/jpeg_encoder.h"

#include <QByteArray>
#include <QSize>
#include <QtEndian>

#include <utility>
#include <vector>

// Picture files made for tests: EXIF blocks, and JPEG headers that declare a
// size their few bytes do not hold.
namespace media_fixtures {

inline const QByteArray kMaker = QByteArrayLiteral("KorvanCam");

// A TIFF structure whose first directory holds the camera maker ("KorvanCam")
// and, when given, an orientation tag.
inline QByteArray exifBlock(int orientation, bool bigEndian = false)
{
    QByteArray out;
    const auto put16 = [&](quint16 v) {
        char b[2];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const auto put32 = [&](quint32 v) {
        char b[4];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        out.append(b, 4);
    };
    out.append(bigEndian ? "MM" : "II");
    put16(42);
    put32(8);
    const quint16 entries = orientation > 0 ? 3 : 2;
    put16(entries);
    const quint32 dataOffset = 8 + 2 + entries * 12 + 4;
    // Make (ASCII, stored after the directory)
    put16(0x010F);
    put16(2);
    put32(quint32(kMaker.size() + 1));
    put32(dataOffset);
    if (orientation > 0) {
        put16(0x0112);
        put16(3);
        put32(1);
        put16(quint16(orientation));
        put16(0);
    }
    // Software (ASCII, short enough to sit in the entry itself)
    put16(0x0131);
    put16(2);
    put32(4);
    out.append("kvn", 4);
    put32(0); // no next directory
    out.append(kMaker);
    out.append('\0');
    return out;
}

// The markers of a JPEG up to its scan, with their payloads.
inline std::vector<std::pair<int, QByteArray>> jpegSegments(const QByteArray &jpeg)
{
    std::vector<std::pair<int, QByteArray>> out;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg.at(pos)) == 0xFF) {
        const int marker = uchar(jpeg.at(pos + 1));
        const int length = (uchar(jpeg.at(pos + 2)) << 8) | uchar(jpeg.at(pos + 3));
        out.emplace_back(marker, jpeg.mid(pos + 4, length - 2));
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return out;
}

// A JPEG of a few hundred bytes whose frame header declares `size`: the
// tables of a real one, its scan cut after two bytes. A decoder fills the rest.
inline QByteArray jpegDeclaring(QSize size, const ImageMetadata &metadata = {})
{
    const quint32 pixels[64] = {};
    QByteArray jpeg = encodeJpeg({reinterpret_cast<const uchar *>(pixels), 8, 8, 32}, metadata);
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    qToBigEndian(quint16(size.height()), jpeg.data() + frame + 5);
    qToBigEndian(quint16(size.width()), jpeg.data() + frame + 7);
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    const int scanHeader = (uchar(jpeg.at(scan + 2)) << 8) | uchar(jpeg.at(scan + 3));
    return jpeg.left(scan + 2 + scanHeader + 2) + QByteArray("\xFF\xD9", 2);
}

} // namespace media_fixtures
