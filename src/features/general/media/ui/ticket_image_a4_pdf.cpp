#include "features/general/media/ui/ticket_image_a4_pdf.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/general/media/ui/media_image.h"
#include "features/general/media/ui/pdf_jpeg_splice.h"

#include <QPageSize>

#include <utility>

namespace {

// Device units per inch; pages are drawn in points through a scale.
constexpr int kPdfResolution = 1200;
constexpr double kMarginMm = 20.0;

const QString kImagenNoLegible = QStringLiteral("No se pudo leer la imagen para el PDF.");

// Where a picture of `pixels` goes on its A4 page.
QRectF a4PictureTarget(QSize pixels)
{
    // From millimetres: Qt rounds the points of A4 to whole ones.
    const QSizeF box = pdfA4WithMarginMm().paintRect(QPageLayout::Millimeter).size() * (72.0 / 25.4);
    // Fitted whole, small pictures enlarged as well as large ones reduced.
    const double scale = std::min(box.width() / pixels.width(), box.height() / pixels.height());
    const QSizeF size(pixels.width() * scale, pixels.height() * scale);
    return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

void drawPicturePage(PdfDocumentWriter &document, const QImage &picture)
{
    QPainter &painter = document.beginPage(pdfA4WithMarginMm());
    painter.drawImage(a4PictureTarget(picture.size()), picture);
}

} // namespace

QPageLayout pdfA4WithMarginMm()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

PdfDocumentWriter::PdfDocumentWriter()
{
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(kPdfResolution);
}

PdfDocumentWriter::PdfDocumentWriter(const QString &path)
    : m_file(std::make_unique<QFile>(path))
    , m_splicer(std::make_unique<PdfJpegSplicer>())
{
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppException(QStringLiteral("No se pudo crear el PDF."));
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(kPdfResolution);
}

void PdfDocumentWriter::flushToFile(bool last)
{
    // Qt's writer counts its own offsets and never seeks back: what it wrote
    // so far is final and the buffer can start again empty.
    const QByteArray piece = m_buffer.data();
    QList<PdfJpegSlot> jpegs = std::exchange(m_jpegs, {});
    const QByteArray out = last ? m_splicer->finish(piece, std::move(jpegs)) : m_splicer->feed(piece, std::move(jpegs));
    m_flushed += piece.size();
    m_buffer.buffer().clear();
    m_buffer.seek(0);
    if (m_file->write(out) != out.size())
        throw AppException(QStringLiteral("No se pudo escribir el PDF: ") + m_file->errorString());
}

PdfDocumentWriter::~PdfDocumentWriter()
{
    if (m_painter.isActive())
        m_painter.end();
}

QPainter &PdfDocumentWriter::beginPage(const QPageLayout &layout)
{
    m_writer->setPageLayout(layout);
    if (m_pages == 0) {
        if (!m_painter.begin(m_writer.get()))
            throw AppException(QStringLiteral("No se pudo crear el PDF."));
    } else {
        m_writer->newPage();
        if (m_file)
            flushToFile(false); // the page before is complete
    }
    ++m_pages;
    m_painter.resetTransform();
    m_painter.scale(kPdfResolution / 72.0, kPdfResolution / 72.0);
    return m_painter;
}

void PdfDocumentWriter::drawJpeg(const QRectF &target, const QByteArray &jpeg, QSize pixels)
{
    // Qt's writer takes pixels only and writes each image as it is drawn: a
    // one-pixel stand-in marks the bytes its image object takes, and finish()
    // puts the JPEG there.
    QImage standIn(1, 1, QImage::Format_RGB32);
    standIn.fill(Qt::white);
    const qint64 from = m_flushed + m_buffer.size();
    m_painter.drawImage(target, standIn);
    m_jpegs.append(PdfJpegSlot{from, m_flushed + m_buffer.size(), jpeg, pixels});
}

QByteArray PdfDocumentWriter::finish()
{
    if (m_pages == 0)
        beginPage(pdfA4WithMarginMm()); // a PDF has at least one page
    m_painter.end();
    if (m_file) {
        flushToFile(true);
        m_buffer.close();
        if (!m_file->flush())
            throw AppException(QStringLiteral("No se pudo escribir el PDF: ") + m_file->errorString());
        m_file->close();
        return {};
    }
    m_buffer.close();
    if (m_jpegs.isEmpty())
        return m_buffer.data();
    QByteArray pdf = spliceJpegImages(m_buffer.data(), std::exchange(m_jpegs, {}));
    m_buffer.setData(QByteArray());
    if (pdf.isEmpty())
        throw AppException(QStringLiteral("No se pudo crear el PDF."));
    return pdf;
}

QByteArray prepareImageBytesForPdfEmbed(const QByteArray &bytes)
{
    // Within the cap the bytes go as they are, so they need no decoding at all.
    const std::optional<QSize> upright = MediaImageReader(bytes).uprightSize();
    if (!upright || (upright->width() <= kMediaLongerSideCap && upright->height() <= kMediaLongerSideCap))
        return bytes;
    const std::optional<DecodedPicture> picture = decodeCappedUprightPicture(bytes);
    if (!picture)
        return bytes;
    return encodeMediaJpeg(picture->image, picture->metadata);
}

void addMemoryImageA4Page(PdfDocumentWriter &document, const QByteArray &bytes)
{
    const std::optional<DecodedPicture> picture = decodeUprightPicture(bytes);
    if (!picture)
        throw AppException(kImagenNoLegible);
    drawPicturePage(document, picture->image);
}

void addImageA4Page(PdfDocumentWriter &document, const QImage &picture)
{
    if (picture.isNull())
        throw AppException(kImagenNoLegible);
    drawPicturePage(document, picture);
}

void addJpegA4Page(PdfDocumentWriter &document, const QByteArray &jpeg, QSize pixels)
{
    if (jpeg.isEmpty() || pixels.isEmpty())
        throw AppException(kImagenNoLegible);
    document.beginPage(pdfA4WithMarginMm());
    document.drawJpeg(a4PictureTarget(pixels), jpeg, pixels);
}

void addImageBytesAsA4Page(PdfDocumentWriter &document, const QByteArray &bytes)
{
    // One decode, no larger than the page's picture: a picture over the cap is
    // scaled and drawn as it is, rather than written as JPEG and decoded again.
    const std::optional<DecodedPicture> picture = decodeCappedUprightPicture(bytes);
    if (!picture)
        throw AppException(kImagenNoLegible);
    drawPicturePage(document, picture->image);
}

QCoro::Task<QByteArray> imageToA4Pdf(QByteArray bytes)
{
    std::function<QByteArray()> work = [bytes = std::move(bytes)]() {
        PdfDocumentWriter document;
        addImageBytesAsA4Page(document, bytes);
        return document.finish();
    };
    QByteArray pdf = co_await runFileWork<QByteArray>(std::move(work));
    co_return pdf;
}
