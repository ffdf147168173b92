/*
 * Picks the EXIF block and ICC profile out of an encoded JPEG, PNG or WebP by walking its segments
 * or chunks, and reads or removes the orientation entry of such an EXIF block. readImageMetadata
 * chooses the walker by the leading bytes; a walker stops at a length that runs past the buffer
 * and returns what it has gathered. EXIF leaves the walkers starting at its TIFF header, because
 * the offsets inside count from there. exifOrientation and exifWithoutOrientation both go through
 * findOrientation, so they agree on which entry is meant.
 */
#include "features/general/media/image_metadata.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kShortType = 3;

quint16 be16(const uchar *p) { return quint16((p[0] << 8) | p[1]); }
// The casts come before the shifts: a uchar promotes to signed int, and a high byte shifted by 24
// would reach its sign bit.
quint32 be32(const uchar *p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }
quint32 le32(const uchar *p) { return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0]; }

// The explicit length keeps the zero bytes, which a plain C string constructor would stop at.
const QByteArray kExifPrefix("Exif\0\0", 6);
const QByteArray kIccPrefix("ICC_PROFILE\0", 12);

QByteArray stripExifPrefix(const QByteArray &data)
{
    return data.startsWith(kExifPrefix) ? data.mid(kExifPrefix.size()) : data;
}

ImageMetadata jpegMetadata(const QByteArray &bytes)
{
    ImageMetadata out;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    // ICC profiles larger than one segment are split; chunks are numbered from 1.
    QList<QByteArray> iccChunks;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            break;
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // These markers stand alone, with no length field after them, so only the two marker bytes
        // are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // pixel data or end: no more metadata
            break;
        // The length counts its own two bytes but not the marker. A length of 16 means 14 payload
        // bytes from pos + 4, and the next marker at pos + 18; below 2 the payload size would be
        // negative.
        const qsizetype length = be16(data + pos + 2);
        if (length < 2 || pos + 2 + length > size)
            break;
        const QByteArray payload = bytes.mid(pos + 4, length - 2);
        // APP1 segments also carry XMP, so the prefix decides; the first EXIF segment with content
        // wins.
        if (marker == 0xE1 && out.exif.isEmpty() && payload.startsWith(kExifPrefix)) {
            out.exif = payload.mid(kExifPrefix.size());
        } else if (marker == 0xE2 && payload.size() > kIccPrefix.size() + 2 && payload.startsWith(kIccPrefix)) {
            const int sequence = uchar(payload.at(kIccPrefix.size()));
            const int count = uchar(payload.at(kIccPrefix.size() + 1));
            if (sequence >= 1 && count >= 1 && sequence <= count) {
                // The first chunk sizes the list; a chunk that states another count discards what
                // was collected and starts over.
                if (iccChunks.size() != count)
                    iccChunks = QList<QByteArray>(count);
                iccChunks[sequence - 1] = payload.mid(kIccPrefix.size() + 2);
            }
        }
        pos += 2 + length;
    }
    // The profile is joined only when every slot is filled, in chunk order whatever order the
    // segments came in. With a gap it stays empty.
    if (!iccChunks.isEmpty()
        && std::none_of(iccChunks.cbegin(), iccChunks.cend(), [](const QByteArray &c) { return c.isEmpty(); })) {
        for (const QByteArray &chunk : std::as_const(iccChunks))
            out.icc += chunk;
    }
    return out;
}

ImageMetadata pngMetadata(const QByteArray &bytes)
{
    // The colour profile of a PNG is compressed; the decoder's colour space gives it.
    ImageMetadata out;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype pos = 8;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes surround
    // the data. The loop condition keeps the subtraction below from going negative.
    while (pos + 12 <= bytes.size()) {
        const qsizetype length = be32(data + pos);
        if (length > bytes.size() - pos - 12)
            break;
        const QByteArray type = bytes.mid(pos + 4, 4);
        if (type == "eXIf") {
            out.exif = stripExifPrefix(bytes.mid(pos + 8, length));
            break;
        }
        if (type == "IEND")
            break;
        pos += 12 + length;
    }
    return out;
}

ImageMetadata webpMetadata(const QByteArray &bytes)
{
    ImageMetadata out;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    qsizetype pos = 12;
    while (pos + 8 <= bytes.size()) {
        const qsizetype length = le32(data + pos + 4);
        if (length > bytes.size() - pos - 8)
            break;
        const QByteArray type = bytes.mid(pos, 4);
        if (type == "EXIF")
            out.exif = stripExifPrefix(bytes.mid(pos + 8, length));
        else if (type == "ICCP")
            out.icc = bytes.mid(pos + 8, length);
        // Chunks are padded to an even length that the length field leaves out: 5 data bytes
        // advance by 8 + 5 + 1 = 14.
        pos += 8 + length + (length & 1);
    }
    return out;
}

// Reads the numbers of a TIFF structure in its own byte order, within bounds.
class TiffReader
{
public:
    // Keeps a bare pointer into the array, which must outlive the reader unchanged. An unknown
    // byte-order mark or fewer than 8 bytes sets the size to 0, so every later read yields nullopt
    // and valid() is false.
    explicit TiffReader(const QByteArray &tiff)
        : m_data(reinterpret_cast<const uchar *>(tiff.constData()))
        , m_size(tiff.size())
    {
        if (m_size >= 8 && m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_size >= 8 && m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            m_size = 0;
    }

    bool valid() const { return m_size > 0 && u16(2) == 42; }
    std::optional<quint16> u16(qsizetype at) const
    {
        if (at < 0 || at + 2 > m_size)
            return std::nullopt;
        const uchar *p = m_data + at;
        return m_little ? quint16(p[0] | (p[1] << 8)) : be16(p);
    }
    std::optional<quint32> u32(qsizetype at) const
    {
        if (at < 0 || at + 4 > m_size)
            return std::nullopt;
        return m_little ? le32(m_data + at) : be32(m_data + at);
    }
    qsizetype size() const { return m_size; }

private:
    const uchar *m_data;
    qsizetype m_size;
    bool m_little = true;
};

struct OrientationEntry
{
    qsizetype ifdOffset;
    int entryCount;
    int index;
    int value;
};

// Searches the first directory only. The offset and index it returns let exifWithoutOrientation
// cut out the same entry whose value exifOrientation reports.
std::optional<OrientationEntry> findOrientation(const QByteArray &exif)
{
    const TiffReader tiff(exif);
    if (!tiff.valid())
        return std::nullopt;
    const std::optional<quint32> ifd = tiff.u32(4);
    if (!ifd)
        return std::nullopt;
    const std::optional<quint16> count = tiff.u16(*ifd);
    if (!count)
        return std::nullopt;
    for (int i = 0; i < *count; ++i) {
        // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 0 is at 10
        // and entry 1 at 22.
        const qsizetype entry = qsizetype(*ifd) + 2 + qsizetype(i) * 12;
        const std::optional<quint16> tag = tiff.u16(entry);
        if (!tag || entry + 12 > tiff.size())
            return std::nullopt;
        if (*tag != kOrientationTag)
            continue;
        const std::optional<quint16> type = tiff.u16(entry + 2);
        const std::optional<quint16> value = tiff.u16(entry + 8);
        // A short sits in the first two bytes of the 4-byte value field in either byte order. An
        // entry of another type still counts as found, with value 1, so it can be removed.
        const int v = (type && *type == kShortType && value) ? *value : 1;
        return OrientationEntry{qsizetype(*ifd), *count, i, v};
    }
    return std::nullopt;
}

} // namespace

ImageMetadata readImageMetadata(const QByteArray &encoded)
{
    if (encoded.startsWith("\xFF\xD8"))
        return jpegMetadata(encoded);
    if (encoded.startsWith("\x89PNG\r\n\x1A\n"))
        return pngMetadata(encoded);
    if (encoded.size() >= 12 && encoded.startsWith("RIFF") && encoded.mid(8, 4) == "WEBP")
        return webpMetadata(encoded);
    return {};
}

int exifOrientation(const QByteArray &exif)
{
    const std::optional<OrientationEntry> entry = findOrientation(exif);
    if (!entry || entry->value < 1 || entry->value > 8)
        return 1;
    return entry->value;
}

QByteArray exifWithoutOrientation(const QByteArray &exif)
{
    const std::optional<OrientationEntry> entry = findOrientation(exif);
    if (!entry)
        return exif;
    const qsizetype entries = entry->ifdOffset + 2;
    const qsizetype directoryEnd = entries + qsizetype(entry->entryCount) * 12 + 4; // + next-directory offset
    // findOrientation checked the bounds only up to the matching entry; the entries after it and
    // the next-directory offset must also fit before they are moved.
    if (directoryEnd > exif.size())
        return exif;
    QByteArray out = exif;
    char *d = out.data();
    // With the directory at 8, three entries and index 1, directoryEnd is 50 and removed is 22: 16
    // bytes move from 34 to 22, and bytes 38 to 49 become zero. The next-directory offset lands at
    // 34, right after the two remaining entries.
    const qsizetype removed = entries + qsizetype(entry->index) * 12;
    // Later entries and the next-directory offset move up one entry; the
    // freed bytes at the end become zeros that nothing points at.
    std::memmove(d + removed, d + removed + 12, size_t(directoryEnd - removed - 12));
    std::fill(d + directoryEnd - 12, d + directoryEnd, '\0');
    const auto newCount = quint16(entry->entryCount - 1);
    // The count is written back in the block's own byte order; findOrientation accepts only II or
    // MM, so the first byte settles it.
    const bool little = out.at(0) == 'I';
    d[entry->ifdOffset] = char(little ? (newCount & 0xFF) : (newCount >> 8));
    d[entry->ifdOffset + 1] = char(little ? (newCount >> 8) : (newCount & 0xFF));
    return out;
}
