#pragma once

// Files that misbehave as a hostile or broken peer's would, made on the spot
// in a few bytes: pictures whose header claims an enormous size, PDFs that
// never finish or inflate to gigabytes.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QtEndian>

namespace test_support {

inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Bits of a deflate stream: fields go in from their lowest bit, Huffman codes
// from their highest.
struct DeflateBits
{
    QByteArray out;
    quint32 pending = 0;
    int count = 0;

    void bits(quint32 value, int n)
    {
        for (int i = 0; i < n; ++i) {
            pending |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.append(char(pending));
                pending = 0;
                count = 0;
            }
        }
    }
    void code(quint32 value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    // `n` zero bits, bytes at a time once aligned.
    void zeros(qint64 n)
    {
        while (n > 0 && count != 0) {
            bits(0, 1);
            --n;
        }
        out.append(QByteArray(n / 8, '\0'));
        bits(0, int(n % 8));
    }
    QByteArray finish() { return count ? out + char(pending) : out; }
};

// A zlib stream that inflates to `count` (at least 1) zero bytes, about a
// thousandth of that long: one block whose codes make a copy of 258 bytes
// two bits long.
inline QByteArray zlibOfZeros(qint64 count)
{
    DeflateBits w;
    w.bits(1, 1); // the last block
    w.bits(2, 2); // its own codes
    w.bits(286 - 257, 5);
    w.bits(1 - 1, 5);
    w.bits(18 - 4, 4);
    // Lengths of the code-length codes, in the format's order: 18 (a run of
    // zeros) gets one bit, lengths 1 and 2 get two.
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (const int symbol : order)
        w.bits(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
    const auto length2 = [&] { w.code(3, 2); };
    const auto length1 = [&] { w.code(2, 2); };
    const auto zeroRun = [&](int n) {
        w.code(0, 1);
        w.bits(quint32(n - 11), 7);
    };
    // Literal 0 and the end of block: two bits; the length 258: one bit; the
    // distance 1: one bit.
    length2();
    zeroRun(138);
    zeroRun(117);
    length2();
    zeroRun(28);
    length1();
    length1();
    const qint64 copies = (count - 1) / 258;
    const qint64 literals = (count - 1) % 258;
    w.code(2, 2); // the first zero
    w.zeros(2 * copies);
    for (qint64 i = 0; i < literals; ++i)
        w.code(2, 2);
    w.code(3, 2); // end of block
    char adler[4];
    qToBigEndian((quint32(count % 65521) << 16) | 1u, adler);
    return QByteArray("\x78\x01", 2) + w.finish() + QByteArray(adler, 4);
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char crc[4];
    qToBigEndian(crc32Of(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A whole black PNG of `size` (8-bit RGB), about a thousandth of its pixels'
// bytes long: 750 KB for 16,000 × 16,000.
inline QByteArray pngDeclaring(QSize size)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    const qint64 rows = (1 + 3 * qint64(size.width())) * size.height(); // each row starts with its filter byte
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlibOfZeros(rows))
           + pngChunk("IEND", {});
}

// A PDF of the given objects (numbered from 1, the first the catalogue) with
// its cross-reference table; `trailer` adds entries to the trailer.
inline QByteArray pdfOfObjects(const QList<QByteArray> &objects, const QByteArray &trailer = {})
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (const QByteArray &body : objects) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    const QByteArray size = QByteArray::number(objects.size() + 1);
    out += "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + size + " /Root 1 0 R " + trailer + ">>\nstartxref\n" + QByteArray::number(xref)
           + "\n%%EOF\n";
    return out;
}

// A PDF whose page tree lists itself as its own kid: opening it never ends.
inline QByteArray loopingPageTreePdf()
{
    return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

// A one-page PDF whose content stream inflates to `bytes` zero bytes (white
// space to the engine) through two Flate filters: about a millionth of that.
inline QByteArray inflatingPdf(qint64 bytes)
{
    const QByteArray twice = qCompress(zlibOfZeros(bytes), 9).mid(4); // without Qt's length prefix
    return pdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
                         "<< /Length " + QByteArray::number(twice.size())
                             + " /Filter [/FlateDecode /FlateDecode] >>\nstream\n" + twice + "\nendstream"});
}

} // namespace test_support
