// korvan-pdf-reader: opens one PDF from its standard input and answers page
// sizes and rendered pages on its standard output (pdf_reader_protocol.h).
// Qt PDF runs here rather than in the program, so a file that never finishes
// (a page tree that points back at itself) or needs enormous memory (a
// content stream that inflates to gigabytes) costs only this process, which
// the program ends at its deadline.
#include "features/general/media/pdf_reader_protocol.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPdfDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#endif

using namespace pdf_reader_protocol;

namespace {

// A PDF larger than this is not read (no file from the service comes near).
constexpr quint64 kLargestPdf = 512ull * 1024 * 1024;

// Address space, not resident memory: what Qt and the PDF engine map counts
// too. AddressSanitizer reserves terabytes of it, so sanitized builds go
// without.
void boundMemory(int megabytes)
{
#if defined(Q_OS_UNIX) && !defined(__SANITIZE_ADDRESS__)
    if (megabytes <= 0)
        return;
    rlimit limit;
    limit.rlim_cur = rlim_t(megabytes) * 1024 * 1024;
    limit.rlim_max = limit.rlim_cur;
    setrlimit(RLIMIT_AS, &limit);
#else
    Q_UNUSED(megabytes);
#endif
}

bool readExactly(QFile &in, char *to, qint64 n)
{
    while (n > 0) {
        const qint64 got = in.read(to, n);
        if (got <= 0)
            return false;
        to += got;
        n -= got;
    }
    return true;
}

bool send(QFile &out, const QByteArray &bytes)
{
    return out.write(bytes) == bytes.size();
}

// The page drawn at `size` with white under what the rasteriser leaves
// transparent, in place, so a large page is never held twice. The blend is a
// plain loop on this thread: Qt's own conversions split a large picture over
// pool threads, and under this process's address-space ceiling a machine with
// many cores cannot start them all; a piece queued on a thread that never
// started is never done, and the reader would wait for it until its deadline.
QImage renderOnWhite(QPdfDocument &document, int index, QSize size)
{
    QImage page = document.render(index, size);
    if (page.isNull())
        return {};
    const QImage::Format format = page.format();
    if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return {};
    const int width = page.width();
    const int height = page.height();
    if (format == QImage::Format_ARGB32_Premultiplied) {
        // Over white, premultiplied: every channel gains 255 − alpha, which
        // cannot carry into the next (a channel is never above its alpha).
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<quint32 *>(page.scanLine(y));
            for (int x = 0; x < width; ++x)
                row[x] += (255u - (row[x] >> 24)) * 0x01010101u;
        }
    } else {
        // What Qt PDF gives. (c·a + 255·(255 − a) + 127) / 255 for every
        // channel, the division by 255 as shifts (exact for these values),
        // with no branch, so the compiler can vectorise the row.
        for (int y = 0; y < height; ++y) {
            auto *row = reinterpret_cast<quint32 *>(page.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const quint32 p = row[x];
                const quint32 a = p >> 24;
                const quint32 paper = 255 * (255 - a) + 127;
                quint32 r = ((p >> 16) & 0xff) * a + paper;
                quint32 g = ((p >> 8) & 0xff) * a + paper;
                quint32 b = (p & 0xff) * a + paper;
                r = (r + 1 + (r >> 8)) >> 8;
                g = (g + 1 + (g >> 8)) >> 8;
                b = (b + 1 + (b >> 8)) >> 8;
                row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
    // Every pixel is opaque now, which RGB32 stores byte for byte the same.
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}

bool answerPageSize(QFile &in, QFile &out, QPdfDocument &document)
{
    char index[4];
    if (!readExactly(in, index, 4))
        return false;
    const int page = readI32(index);
    QSizeF points;
    if (page >= 0 && page < document.pageCount())
        points = document.pagePointSize(page);
    return send(out, f64(points.width()) + f64(points.height()));
}

bool answerRender(QFile &in, QFile &out, QPdfDocument &document)
{
    char request[12];
    if (!readExactly(in, request, 12))
        return false;
    const int page = readI32(request);
    const QSize size(readI32(request + 4), readI32(request + 8));
    QImage image;
    if (page >= 0 && page < document.pageCount() && !size.isEmpty())
        image = renderOnWhite(document, page, size);
    if (!send(out, i32(image.width()) + i32(image.height())))
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const char *>(image.constScanLine(y));
        if (out.write(row, qint64(image.width()) * 4) != qint64(image.width()) * 4)
            return false;
    }
    return true;
}

// The page on white as JPEG, written here with Qt's own JPEG writer at the
// asked quality: the bytes Qt's PDF writer would make of the same pixels, a
// fraction of them through the pipe.
bool answerJpeg(QFile &in, QFile &out, QPdfDocument &document)
{
    char request[16];
    if (!readExactly(in, request, 16))
        return false;
    const int page = readI32(request);
    const QSize size(readI32(request + 4), readI32(request + 8));
    const int quality = readI32(request + 12);
    QImage image;
    if (page >= 0 && page < document.pageCount() && !size.isEmpty())
        image = renderOnWhite(document, page, size);
    QByteArray jpeg;
    if (!image.isNull()) {
        // The density the program's own pictures carry (96 dpi), which the
        // JPEG header records; no viewer of the PDF reads it.
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(image))
            jpeg.clear();
    }
    const QSize drawn = jpeg.isEmpty() ? QSize(0, 0) : image.size();
    image = QImage();
    return send(out, i32(drawn.width()) + i32(drawn.height()) + u32(quint32(jpeg.size())) + jpeg);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-mb") == 0)
            boundMemory(std::atoi(argv[i + 1]));
    }
#if defined(Q_OS_WIN)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
#if defined(__GLIBC__)
    // Every page is drawn into a new picture of tens of megabytes; from the
    // heap, and kept there once freed, the next page reuses the same memory
    // instead of the kernel mapping and zeroing it page by page again.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QFile in;
    QFile out;
    // Descriptors, not stdio streams: every answer must leave at once.
    if (!in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered) || !out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;

    char header[12];
    if (!readExactly(in, header, 12) || readU32(header) != kPdfReaderMagic)
        return 2;
    const quint64 length = readU64(header + 4);
    if (length > kLargestPdf)
        return 2;
    QByteArray pdf(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(in, pdf.data(), qint64(length)))
        return 2;

    QBuffer buffer(&pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() == QPdfDocument::Status::Loading) {
        QEventLoop loop;
        QObject::connect(&document, &QPdfDocument::statusChanged, &loop, [&loop](QPdfDocument::Status status) {
            if (status != QPdfDocument::Status::Loading)
                loop.quit();
        });
        loop.exec();
    }
    const bool ready = document.status() == QPdfDocument::Status::Ready;
    if (!send(out, i32(qint32(document.status())) + i32(qint32(document.error())) + i32(ready ? document.pageCount() : 0)))
        return 2;
    if (!ready)
        return 0;

    char command = 0;
    while (readExactly(in, &command, 1)) {
        const bool answered = command == kPageSize     ? answerPageSize(in, out, document)
                              : command == kRenderPage ? answerRender(in, out, document)
                              : command == kRenderJpeg ? answerJpeg(in, out, document)
                                                       : false;
        if (!answered)
            return 2;
    }
    return 0;
}
