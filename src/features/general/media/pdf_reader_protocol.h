#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

// What the PDF reader process (korvan-pdf-reader) and the program say to each
// other over its standard input and output. Numbers are big-endian.
//
//   program → reader: kPdfReaderMagic, the PDF's length (u64), its bytes;
//                     then any number of requests, each a command byte:
//                       'S' page (i32)                → the page's size in points
//                       'R' page (i32), width, height → the page drawn at that size
//                       'J' page (i32), width, height, quality → the same as JPEG
//                     and the end of input to finish.
//   reader → program: after opening, the document's status and error
//                     (QPdfDocument's, i32 each) and its page count (i32); for
//                     'S' two doubles (width,
//                     height; 0 when the page has none); for 'R' width and
//                     height (i32, 0 when nothing was drawn) and the opaque
//                     32-bit pixels row by row, laid on white; for 'J' width
//                     and height (i32, 0 when nothing was drawn), the JPEG's
//                     length (u32) and its bytes.
namespace pdf_reader_protocol {

inline constexpr quint32 kPdfReaderMagic = 0x4B504431; // "KPD1"
inline constexpr char kPageSize = 'S';
inline constexpr char kRenderPage = 'R';
inline constexpr char kRenderJpeg = 'J';
// The reader's own name, next to the program.
inline constexpr char kPdfReaderProgram[] = "korvan-pdf-reader";

inline QByteArray u32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray i32(qint32 v)
{
    return u32(quint32(v));
}

inline QByteArray u64(quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    return QByteArray(b, 8);
}

inline QByteArray f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
}

inline quint32 readU32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

inline qint32 readI32(const char *p)
{
    return qint32(readU32(p));
}

inline quint64 readU64(const char *p)
{
    return qFromBigEndian<quint64>(p);
}

inline double readF64(const char *p)
{
    const quint64 bits = readU64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace pdf_reader_protocol
