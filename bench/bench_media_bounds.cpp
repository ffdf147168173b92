// Time and peak memory of each picture step on a generated 12-megapixel
// photo, how long each step takes to turn away pictures whose header
// declares an enormous size (a few hundred bytes each), and PDF calls on good
// and hostile files. Peak memory is the growth of this process's resident set
// over the step (Linux: the peak is reset through /proc/self/clear_refs
// before each run); a PDF reader process's own memory is not in it.
#include "bench_photo.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_page_thumbnail.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/media/ui/ticket_image_transforms.h"
#include "hostile_files.h"
#include "media_fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The bench photo as JPEG; `orientation` goes into its EXIF block.
QByteArray photo(int orientation)
{
    const QImage image = benchPhoto();
    ImageMetadata metadata;
    metadata.exif = media_fixtures::exifBlock(orientation);
    return encodeJpeg({image.constBits(), image.width(), image.height(), image.bytesPerLine()}, metadata);
}

// Reads one field of the kernel's process status, in kB, or -1 when the file or the field is
// absent, as off Linux. From "VmRSS:   12345 kB" the key is cut, the rest trimmed and split at the
// space, giving 12345.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match, not just a prefix of a longer one.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 sets the peak, VmHWM, back to the present resident size. The write is buffered and
    // reaches the kernel when the QFile closes at the end of this function, so the reset is done
    // before the caller starts its timer. If the file can't be opened, the peak still covers
    // earlier steps.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Figure
{
    double ms = 0;
    double peakMb = 0;
    QString outcome;
};

// The median time of `runs` and the largest peak among them.
Figure measure(const std::function<QString()> &step, int runs)
{
    // Needs at least one run, because the median is read from the list without an empty case. The
    // outcome kept is the last run's.
    QList<double> times;
    Figure figure;
    for (int i = 0; i < runs; ++i) {
        // The baseline is the resident size just before the step, so memory held from earlier work
        // is not charged to it.
        const qint64 before = statusKb("VmRSS");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        // A step that refuses its input by throwing still gets a time and a result, and the
        // remaining steps go on.
        try {
            figure.outcome = step();
        } catch (const std::exception &e) {
            figure.outcome = QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
        times.append(timer.nsecsElapsed() / 1e6);
        // Read after the time is taken, so the file access is not timed. A baseline of 102,400 kB
        // and a peak of 256,000 kB give 150 MB. Where the status can't be read both values are -1
        // and the figure stays 0.
        figure.peakMb = std::max(figure.peakMb, (statusKb("VmHWM") - before) / 1024.0);
    }
    std::sort(times.begin(), times.end());
    figure.ms = times.at(times.size() / 2);
    return figure;
}

QString sizeOf(const QImage &image)
{
    return QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

QString sizeOfJpeg(const QByteArray &jpeg)
{
    // This decode runs inside the measured step, so rectification and PDF preparation include
    // reading their result back in time and peak. Bytes that don't decode give "0x0".
    return sizeOf(QImage::fromData(jpeg));
}

using Step = std::function<QString(const QByteArray &)>;

// Each step turns picture bytes into a short text for the result column, "none" when the call
// returns no picture. That common shape lets the photo and the oversized headers go through the
// same list.
QList<std::pair<QString, Step>> steps()
{
    // Bytes stay empty here; the rectification step captures these corners by value, since it runs
    // after this function has returned, and fills in a copy.
    const RectifyParams corners{{}, {0.05, 0.05}, {0.95, 0.05}, {0.95, 0.95}, {0.05, 0.95}};
    return {
        {QStringLiteral("decode"),
         [](const QByteArray &b) {
             const auto p = decodePicture(b);
             return p ? sizeOf(p->image) : QStringLiteral("none");
         }},
        {QStringLiteral("upright turn"),
         [](const QByteArray &b) {
             const auto p = decodeUprightPicture(b);
             return p ? sizeOf(p->image) : QStringLiteral("none");
         }},
        {QStringLiteral("quarter turn"),
         [](const QByteArray &b) {
             const auto t = rotateImageQuarterTurn(b);
             return t ? sizeOf(t->image) : QStringLiteral("none");
         }},
        {QStringLiteral("rectification"),
         [corners](const QByteArray &b) {
             RectifyParams params = corners;
             params.bytes = b;
             return sizeOfJpeg(rectifyTicketImage(params));
         }},
        {QStringLiteral("prepare for PDF"),
         [](const QByteArray &b) { return sizeOfJpeg(prepareImageBytesForPdfEmbed(b)); }},
        {QStringLiteral("A4 PDF"),
         [](const QByteArray &b) {
             PdfDocumentWriter document;
             addImageBytesAsA4Page(document, b);
             // Whole kilobytes, so a document below 1024 bytes prints as 0 KB.
             return QStringLiteral("%1 KB").arg(document.finish().size() / 1024);
         }},
        {QStringLiteral("thumbnail"),
         [](const QByteArray &b) {
             const auto t = decodeCoverThumbnail(b, QSize(180, 240));
             return t ? sizeOf(*t) : QStringLiteral("none");
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Pass "photo", "bombs" or "pdf" to run one part.
    const QStringList args = app.arguments().mid(1);
    // No argument runs all three parts; an argument that names none of them runs nothing.
    const bool all = args.isEmpty();

    if (all || args.contains(QStringLiteral("photo"))) {
        const QByteArray upright = photo(1);
        // EXIF orientation 6 asks for a quarter turn, while 1 asks for none. Only the upright step
        // gets the portrait file, as the other one would leave it nothing to turn.
        const QByteArray portrait = photo(6);
        std::printf("photo: 4000 x 3000, %lld KB\n", static_cast<long long>(upright.size() / 1024));
        std::printf("%-16s %10s %10s  %s\n", "step", "ms", "peak MB", "result");
        for (const auto &[name, step] : steps()) {
            const QByteArray &input = name == QStringLiteral("upright turn") ? portrait : upright;
            const Figure f = measure([&] { return step(input); }, 5);
            std::printf("%-16s %10.1f %10.1f  %s\n", qPrintable(name), f.ms, f.peakMb, qPrintable(f.outcome));
        }
    }
    if (all || args.contains(QStringLiteral("bombs"))) {
        // Decoded at 4 bytes a pixel, 16000 × 16000 would take about 1 GB. The 65500 side is close
        // to 65535, the most a JPEG header can declare.
        const QList<std::pair<QString, QByteArray>> bombs = {
            {QStringLiteral("JPEG 16000x16000"), media_fixtures::jpegDeclaring(QSize(16000, 16000))},
            {QStringLiteral("JPEG 65500x4000"), media_fixtures::jpegDeclaring(QSize(65500, 4000))},
            {QStringLiteral("PNG 16000x16000"), test_support::pngDeclaring(QSize(16000, 16000))},
        };
        for (const auto &[bombName, bytes] : bombs) {
            std::printf("\n%s, %lld bytes\n", qPrintable(bombName), static_cast<long long>(bytes.size()));
            std::printf("%-16s %10s %10s  %s\n", "step", "ms", "peak MB", "result");
            for (const auto &[name, step] : steps()) {
                const Figure f = measure([&] { return step(bytes); }, 1);
                std::printf("%-16s %10.1f %10.1f  %s\n", qPrintable(name), f.ms, f.peakMb, qPrintable(f.outcome.left(90)));
                // Flushed row by row, so finished figures are visible while a later step is slow
                // or if it ends the process.
                std::fflush(stdout);
            }
        }
    }
    if (all || args.contains(QStringLiteral("pdf"))) {
        // Each call starts its own reader process; the stuck ones end at their deadline.
        PdfDocumentWriter writer;
        addImageBytesAsA4Page(writer, photo(1));
        const QByteArray a4 = writer.finish();
        const QByteArray looping = test_support::loopingPageTreePdf();
        const QByteArray inflating = test_support::inflatingPdf(4'000'000'000LL);
        // The inputs are built above, outside the timings. Thumbnail calls report the PNG's size
        // in bytes, with 0 for no thumbnail.
        const QList<std::pair<QString, std::function<QString()>>> calls = {
            {QStringLiteral("count, A4 photo PDF"), [&] { return QString::number(pdfPageCountFromBytes(a4)); }},
            {QStringLiteral("thumbnail, A4 photo PDF"),
             [&] { return QString::number(renderPdfFirstPageThumbnailPng(a4, 240, 320).value_or(QByteArray()).size()); }},
            {QStringLiteral("count, looping tree"), [&] { return QString::number(pdfPageCountFromBytes(looping)); }},
            {QStringLiteral("thumbnail, 4 GB stream"),
             [&] { return QString::number(renderPdfFirstPageThumbnailPng(inflating, 240, 320).value_or(QByteArray()).size()); }},
        };
        std::printf("\n%-24s %10s %10s  %s\n", "PDF call", "ms", "peak MB", "result");
        for (const auto &[name, call] : calls) {
            // The run count hangs on the label: names containing "A4" run five times, the others
            // once because they may last until the deadline. Renaming a row can change its count.
            const Figure f = measure(call, name.contains(QStringLiteral("A4")) ? 5 : 1);
            std::printf("%-24s %10.1f %10.1f  %s\n", qPrintable(name), f.ms, f.peakMb, qPrintable(f.outcome.left(90)));
            std::fflush(stdout);
        }
    }
    return 0;
}
