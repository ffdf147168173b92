/*
 * Finds the text of a ZIP entry's name, whose bytes may be in one of several encodings.
 * currentZipEntryName() reads the raw name and the extra fields from the unzip handle, then tries
 * the UTF-8 flag, the Unicode Path field and code page 437, in that order. The last step maps each
 * byte to a character, so it cannot fail.
 */
#include "media_ext/zip_entry_name.h"

#include <QByteArray>

#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/unzip.h>

#include <optional>

namespace {

// Code page 437 from 0x80 to 0xFF; below that it is ASCII.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bit 11 of the entry's flags says that the name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 1u << 11;
constexpr quint16 kUnicodePathTag = 0x7075;

// Little-endian: the bytes 0x75 0x70 give 0x7075. The casts to quint8 keep bytes from 0x80 up from
// turning negative. The caller makes sure that at + 1 is inside the array.
quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(le16(b, at)) | (quint32(le16(b, at + 2)) << 16);
}

// The UTF-8 name of an Info-ZIP Unicode Path field (version 1) whose CRC is
// that of `rawName`; a field left over from other bytes is ignored.
std::optional<QString> unicodePathName(const QByteArray &extra, const QByteArray &rawName)
{
    qsizetype at = 0;
    // Each extra field is a two-byte tag, a two-byte size and that many bytes of data, so fewer
    // than four bytes left cannot hold another one.
    while (at + 4 <= extra.size()) {
        const quint16 tag = le16(extra, at);
        const qsizetype size = le16(extra, at + 2);
        const qsizetype data = at + 4;
        // A size that runs past the end leaves no way to find the next field, so the search stops.
        if (data + size > extra.size())
            break;
        // One version byte and four CRC bytes come before the name: a field of size 9 holds a name
        // of 4 bytes, from data + 5.
        if (tag == kUnicodePathTag && size >= 5 && quint8(extra[data]) == 1) {
            if (le32(extra, data + 1) == QuaCrc32().calculate(rawName))
                return QString::fromUtf8(extra.mid(data + 5, size - 5));
        }
        at = data + size;
    }
    return std::nullopt;
}

} // namespace

QString fromCp437(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Byte 0x82 takes entry 2 of the table, 0x00E9 (é); 0x41 stays A.
        text.append(u < 0x80 ? QChar(u) : QChar(kCp437High[u - 0x80]));
    }
    return text;
}

QString currentZipEntryName(QuaZip &zip)
{
    unzFile file = zip.getUnzFile();
    unz_file_info64 info;
    // The first call gets only the lengths; the second fills buffers of just that size.
    if (!file || unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return QString();
    QByteArray name(qsizetype(info.size_filename), '\0');
    QByteArray extra(qsizetype(info.size_file_extra), '\0');
    if (unzGetCurrentFileInfo64(file, &info, name.data(), uLong(name.size()), extra.data(), uLong(extra.size()),
                                nullptr, 0)
        != UNZ_OK)
        return QString();
    if (info.flag & kUtf8NameFlag)
        return QString::fromUtf8(name);
    if (const std::optional<QString> unicode = unicodePathName(extra, name))
        return *unicode;
    return fromCp437(name);
}
