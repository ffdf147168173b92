/*
 * Turns PDF pages into images through PdfReader and trims the blank bottom of rendered pages. The
 * asynchronous thumbnail call screens the bytes, then runs the synchronous one on a worker and
 * turns its exceptions into a log line and an empty result. The synchronous calls let the reader's
 * exceptions through and use empty results for PDFs that do not open or pages without a size.
 */
#include "features/general/media/ui/pdf_page_thumbnail.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/general/media/pdf_bytes.h"
#include "features/general/media/ui/media_image.h"

#include <QBuffer>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

const QString kThumbnailTag = QStringLiteral("[renderPdfFirstPageThumbnail] ");

void logThumbnailFailure(const QString &what)
{
    qDebug().noquote() << kThumbnailTag + what;
}

// An empty array means the encoding failed; the thumbnail code tests for that.
QByteArray encodePng(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return out;
}

} // namespace

std::optional<QByteArray> renderPdfFirstPageThumbnailPng(const QByteArray &pdf, double maxWidth, double maxHeight,
                                                         std::chrono::milliseconds limit)
{
    PdfReader reader(bytesParaPdfEngine(pdf), limit);
    if (!reader.isOpen()) {
        logThumbnailFailure(QStringLiteral("no se pudo abrir el PDF: ") + reader.openError());
        return std::nullopt;
    }
    if (reader.pageCount() < 1) {
        logThumbnailFailure(QStringLiteral("el PDF no tiene páginas"));
        return std::nullopt;
    }
    const QSizeF page = reader.pagePointSize(0);
    if (page.isEmpty())
        return std::nullopt;
    // Limits below 1 are raised first because std::clamp needs its upper bound to be no less than
    // its lower one.
    maxWidth = std::max(1.0, maxWidth);
    maxHeight = std::max(1.0, maxHeight);
    // The tighter side decides: a 600 × 800 page in a 400 × 320 box gets min(0.667, 0.4) = 0.4, so
    // 240 × 320. The clamps keep a very thin page at least one pixel wide and high.
    const double scale = std::min(maxWidth / page.width(), maxHeight / page.height());
    const double width = std::clamp(page.width() * scale, 1.0, maxWidth);
    const double height = std::clamp(page.height() * scale, 1.0, maxHeight);
    const QSize size{static_cast<int>(width), static_cast<int>(height)}; // fractions dropped
    const QImage onWhite = reader.renderPage(0, size);
    if (onWhite.isNull()) {
        logThumbnailFailure(QStringLiteral("la página no se pudo dibujar"));
        return std::nullopt;
    }
    QByteArray png = encodePng(onWhite);
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

int pdfPageCountFromBytes(const QByteArray &pdf, std::chrono::milliseconds limit)
{
    const PdfReader reader(bytesParaPdfEngine(pdf), limit);
    return reader.isOpen() ? reader.pageCount() : 0;
}

QImage renderPdfPageAtWidth(const QByteArray &pdf, int index, int width, std::chrono::milliseconds limit)
{
    PdfReader reader(bytesParaPdfEngine(pdf), limit);
    if (!reader.isOpen() || index < 0 || index >= reader.pageCount() || width < 1)
        return {};
    const QSizeF page = reader.pagePointSize(index);
    if (page.isEmpty())
        return {};
    // A 600 × 800 page at width 1200 gets height 1600. Past 10000 the height is cut but the width
    // stays, so such a page loses its proportions.
    const double height = std::clamp(page.height() * width / page.width(), 1.0, 10000.0);
    return reader.renderPage(index, QSize(width, static_cast<int>(std::lround(height))));
}

QCoro::Task<std::optional<QByteArray>> renderPdfFirstPageThumbnail(QByteArray bytes, double maxWidth,
                                                                   double maxHeight)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    QByteArray pdf = bytesParaPdfEngine(bytes);
    // Bytes without the PDF mark are turned away here, before a reader process is started for
    // them.
    if (pdfMagicOffset(pdf) < 0)
        co_return std::nullopt;
    std::optional<QByteArray> result;
    try {
        // The work owns its bytes by move, so it does not depend on this coroutine's locals while
        // it runs on the worker.
        std::function<std::optional<QByteArray>()> work = [pdf = std::move(pdf), maxWidth, maxHeight]() {
            return renderPdfFirstPageThumbnailPng(pdf, maxWidth, maxHeight);
        };
        result = co_await runFileWork<std::optional<QByteArray>>(std::move(work));
    } catch (...) {
        logThumbnailFailure(describeException(std::current_exception()));
    }
    co_return result;
}

QByteArray recortarEspacioBlancoInferiorPng(const QByteArray &bytes)
{
    std::optional<DecodedPicture> picture;
    try {
        picture = decodeUprightPicture(bytes);
    } catch (const AppException &) {
    }
    if (!picture)
        return bytes;
    // Premultiplied pixels would fail the white test: white at alpha 128 is stored there as about
    // 128 per channel, and this conversion brings it back to 255.
    const QImage image = picture->image.convertToFormat(QImage::Format_ARGB32);
    const int height = image.height();
    const int width = image.width();
    int last = height - 1;
    bool found = false;
    for (int y = height - 1; y >= 0 && !found; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            const bool white = qAlpha(p) < 16 || (qRed(p) >= 248 && qGreen(p) >= 248 && qBlue(p) >= 248);
            if (!white) {
                last = y;
                found = true;
                break;
            }
        }
    }
    // `last` is an index, so last + 1 rows have content and six more are kept. Of 100 rows with
    // content down to row 90, 97 stay; down to row 91 it would be 98, and the input is returned.
    // An entirely white picture leaves `last` at the bottom row and is returned whole too.
    const int keep = std::clamp(last + 7, 1, height);
    if (keep >= height - 2)
        return bytes;
    return encodePng(image.copy(0, 0, width, keep));
}
