/*
 * Draws PDF pages through QPdfDocument, as a PNG thumbnail of the first page or as an image of a
 * chosen page, counts pages, and trims blank rows from the bottom of a picture. A thumbnail
 * request first screens the bytes, then loads them through a temporary file on a file worker; if
 * that work throws, it loads them from memory on the caller's event loop. Both routes end in
 * renderLoadedFirstPage, which closes the document. An unusable PDF gives an empty result, whereas
 * trouble with the temporary file throws AppException.
 */
#include "features/modules/shared/media/ui/pdf_page_thumbnail.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/modules/shared/media/pdf_bytes.h"
#include "features/modules/shared/media/ui/media_image.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <memory>

namespace {

const QString kThumbnailTag = QStringLiteral("[renderPdfFirstPageThumbnail] ");
// The in-memory load is asynchronous; a document that never finishes loading gives up.
constexpr std::chrono::seconds kInMemoryLoadLimit{20};

void logThumbnailFailure(const QString &what)
{
    qDebug().noquote() << kThumbnailTag + what;
}

} // namespace

QString pdfDocumentErrorText(const QPdfDocument &document)
{
    // There is no default branch, so a value not listed here also falls through to the
    // unknown-error text.
    switch (document.error()) {
    case QPdfDocument::Error::None:
        return QStringLiteral("sin error");
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("archivo no encontrado");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("formato de PDF inválido");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("el PDF está protegido con contraseña");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("esquema de seguridad no soportado");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("datos aún no disponibles");
    case QPdfDocument::Error::Unknown:
        break;
    }
    return QStringLiteral("error desconocido");
}

namespace {

QByteArray encodePng(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A failed save returns empty bytes rather than whatever part was already written.
    if (!image.save(&buffer, "PNG"))
        return {};
    return out;
}

// Page 1 of a loaded document; the document is closed on every path.
std::optional<QByteArray> renderLoadedFirstPage(QPdfDocument &document, double maxWidth, double maxHeight)
{
    struct Closer
    {
        QPdfDocument &document;
        ~Closer() { document.close(); }
    } closer{document};

    if (document.status() != QPdfDocument::Status::Ready) {
        logThumbnailFailure(QStringLiteral("no se pudo abrir el PDF: ") + pdfDocumentErrorText(document));
        return std::nullopt;
    }
    if (document.pageCount() < 1) {
        logThumbnailFailure(QStringLiteral("el PDF no tiene páginas"));
        return std::nullopt;
    }
    const QSizeF page = document.pagePointSize(0);
    // Written as a negated comparison so that a NaN size is refused as well as zero or negative
    // ones.
    if (!(page.width() > 0) || !(page.height() > 0))
        return std::nullopt;
    // Limits of at least 1 keep the clamps below valid, as std::clamp needs its lower bound not to
    // exceed the upper.
    maxWidth = std::max(1.0, maxWidth);
    maxHeight = std::max(1.0, maxHeight);
    // The smaller ratio fits the whole page in the box: a 600 × 800 page in 300 × 200 gives
    // min(0.5, 0.25) = 0.25, so 150 × 200. Pages smaller than the box are enlarged.
    const double scale = std::min(maxWidth / page.width(), maxHeight / page.height());
    const double width = std::clamp(page.width() * scale, 1.0, maxWidth);
    const double height = std::clamp(page.height() * scale, 1.0, maxHeight);
    const QSize size{static_cast<int>(width), static_cast<int>(height)}; // fractions dropped
    const QImage onWhite = renderPdfPageOnWhite(document, 0, size);
    if (onWhite.isNull()) {
        logThumbnailFailure(QStringLiteral("la página no se pudo dibujar"));
        return std::nullopt;
    }
    QByteArray png = encodePng(onWhite);
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

// Takes the bytes by value because the coroutine still needs them after it has been suspended.
QCoro::Task<std::optional<QByteArray>> renderWithFallback(QByteArray pdf, double maxWidth, double maxHeight)
{
    std::optional<QByteArray> result;
    // co_await is not allowed inside a catch handler, so the handler only sets this flag and the
    // fallback starts after it.
    bool workerFailed = false;
    try {
        std::function<std::optional<QByteArray>()> work = [pdf, maxWidth, maxHeight]() {
            return renderPdfFirstPageThumbnailFromFile(pdf, maxWidth, maxHeight);
        };
        result = co_await runFileWork<std::optional<QByteArray>>(std::move(work));
    } catch (...) {
        logThumbnailFailure(QStringLiteral("el trabajo en segundo plano falló: ")
                            + describeException(std::current_exception()));
        workerFailed = true;
    }
    // Only an exception leads to the second route, such as a temporary file that could not be
    // written. An empty result from the worker, for instance for a password-protected PDF, is
    // final.
    if (workerFailed)
        result = co_await renderPdfFirstPageThumbnailInMemory(pdf, maxWidth, maxHeight);
    co_return result;
}

} // namespace

std::optional<QByteArray> renderPdfFirstPageThumbnailFromFile(const QByteArray &pdf, double maxWidth,
                                                              double maxHeight)
{
    QPdfDocument document;
    // An exception from here is left to travel up, which is what makes renderWithFallback try the
    // in-memory route.
    loadPdfDocumentFromBytes(document, pdf);
    return renderLoadedFirstPage(document, maxWidth, maxHeight);
}

QImage renderPdfPageOnWhite(QPdfDocument &document, int index, QSize size)
{
    QImage page = document.render(index, size);
    if (page.isNull())
        return {};
    // The rasteriser leaves the unpainted parts transparent: white goes under
    // the page in place, so a page at the merge's 8192 px cap (about 180 MB)
    // is never held twice.
    if (page.format() != QImage::Format_ARGB32_Premultiplied)
        page.convertTo(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is converted again.
        QPainter painter(&page);
        // DestinationOver paints behind what is there: opaque pixels stay, and half-transparent
        // ones blend with white.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(page.rect(), Qt::white);
    }
    // Every pixel is opaque by now, so dropping the alpha channel loses nothing.
    page.convertTo(QImage::Format_RGB32);
    return page;
}

void loadPdfDocumentFromBytes(QPdfDocument &document, const QByteArray &pdf)
{
    // Loading from a file is synchronous, so it works on a thread without an event loop.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/korvan-pdf-XXXXXX.pdf"));
    if (!file.open())
        throw AppException(QStringLiteral("No se pudo preparar el archivo temporal del PDF."));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as failure, and the flush hands the buffered bytes over before the
    // engine opens the file by name.
    const bool written = file.write(pdf) == pdf.size() && file.flush();
    if (!written)
        throw AppException(QStringLiteral("No se pudo escribir el archivo temporal del PDF."));
    // A load error does not throw; callers must check the document's status afterwards.
    document.load(file.fileName());
    // The open document keeps its own handle; the name goes at once.
    file.remove();
}

int pdfPageCountFromBytes(const QByteArray &pdf)
{
    QPdfDocument document;
    loadPdfDocumentFromBytes(document, bytesParaPdfEngine(pdf));
    // Zero stands for a PDF that did not load as well as for one without pages. The count is read
    // before close().
    const int count = document.status() == QPdfDocument::Status::Ready ? document.pageCount() : 0;
    document.close();
    return count;
}

QImage renderPdfPageAtWidth(const QByteArray &pdf, int index, int width)
{
    QPdfDocument document;
    loadPdfDocumentFromBytes(document, bytesParaPdfEngine(pdf));
    // The index is zero-based; one out of range gives a null image, as does a PDF that did not
    // load.
    if (document.status() != QPdfDocument::Status::Ready || index < 0 || index >= document.pageCount())
        return {};
    const QSizeF page = document.pagePointSize(index);
    if (!(page.width() > 0) || !(page.height() > 0) || width < 1)
        return {};
    // The height follows the page's proportions: 600 × 800 points at width 300 gives 400. It is
    // held to 10000 px, beyond which the width stays and the proportions no longer hold.
    const double height = std::clamp(page.height() * width / page.width(), 1.0, 10000.0);
    QImage image = renderPdfPageOnWhite(document, index, QSize(width, static_cast<int>(std::lround(height))));
    document.close();
    return image;
}

QCoro::Task<std::optional<QByteArray>> renderPdfFirstPageThumbnailInMemory(QByteArray pdf, double maxWidth,
                                                                          double maxHeight)
{
    // Declared before the document so that it is destroyed after it, since the document reads from
    // this buffer.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    auto document = std::make_unique<QPdfDocument>();
    document->load(buffer.get());
    // The status is read again after each signal, as a change need not be the final one. A load
    // that has already finished skips the wait.
    while (document->status() == QPdfDocument::Status::Loading) {
        // The limit applies to each wait, and an empty result means it ran out. The wait needs a
        // running event loop on this thread.
        const auto changed = co_await qCoro(document.get(), &QPdfDocument::statusChanged, kInMemoryLoadLimit);
        if (!changed.has_value()) {
            logThumbnailFailure(QStringLiteral("el PDF no terminó de cargar"));
            document->close();
            co_return std::nullopt;
        }
    }
    std::optional<QByteArray> result = renderLoadedFirstPage(*document, maxWidth, maxHeight);
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> renderPdfFirstPageThumbnail(QByteArray bytes, double maxWidth,
                                                                   double maxHeight)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    QByteArray pdf = bytesParaPdfEngine(bytes);
    // Bytes without a PDF marker stop here, before any worker or temporary file is used.
    if (pdfMagicOffset(pdf) < 0)
        co_return std::nullopt;
    std::optional<QByteArray> result = co_await renderWithFallback(std::move(pdf), maxWidth, maxHeight);
    co_return result;
}

QByteArray recortarEspacioBlancoInferiorPng(const QByteArray &bytes)
{
    // Made upright first, so that the bottom searched below is the bottom as seen.
    const std::optional<DecodedPicture> picture = decodeUprightPicture(bytes);
    if (!picture)
        return bytes;
    // Without premultiplication the colour channels can be compared directly, and each pixel is
    // one QRgb as the row cast expects.
    const QImage image = picture->image.convertToFormat(QImage::Format_ARGB32);
    const int height = image.height();
    const int width = image.width();
    // Stays at the last row when no ink is found, so a wholly white picture comes back unchanged.
    int last = height - 1;
    bool found = false;
    for (int y = height - 1; y >= 0 && !found; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            // Nearly transparent pixels count as white whatever their colour, and 248 lets
            // slightly off-white paper pass.
            const bool white = qAlpha(p) < 16 || (qRed(p) >= 248 && qGreen(p) >= 248 && qBlue(p) >= 248);
            if (!white) {
                last = y;
                found = true;
                break;
            }
        }
    }
    // Keeps six rows below the last inked one, as `last` is zero-based: with 1000 rows and ink
    // down to row 500, 507 rows stay. If at most two rows would go, the original bytes are
    // returned instead of a new PNG.
    const int keep = std::clamp(last + 7, 1, height);
    if (keep >= height - 2)
        return bytes;
    return encodePng(image.copy(0, 0, width, keep));
}
