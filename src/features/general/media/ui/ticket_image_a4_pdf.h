#pragma once

#include "features/general/media/ui/pdf_jpeg_splice.h"

#include <QBuffer>
#include <QFile>
#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <qcoro/qcorotask.h>

#include <memory>

// A4 portrait with 2 cm margins on every side: a content box of 170 × 257 mm
// (481.89 × 728.50 points).
QPageLayout pdfA4WithMarginMm();

// A PDF written page by page into memory, or into a file as each page ends
// (so a long document is never held whole). Pages are drawn in points from
// the top-left corner of the page's content box (inside the margins).
class PdfDocumentWriter
{
public:
    PdfDocumentWriter();
    // Writes into the file at `path` (created or truncated); AppException
    // when it cannot be opened. finish() then returns no bytes.
    explicit PdfDocumentWriter(const QString &path);
    ~PdfDocumentWriter();
    PdfDocumentWriter(const PdfDocumentWriter &) = delete;
    PdfDocumentWriter &operator=(const PdfDocumentWriter &) = delete;

    // Starts a page in `layout` and gives the painter to draw it with.
    QPainter &beginPage(const QPageLayout &layout);
    // Draws a three-component JPEG of `pixels` into `target` (points on the
    // page just begun) as it is, neither decoded nor encoded again.
    void drawJpeg(const QRectF &target, const QByteArray &jpeg, QSize pixels);
    int pageCount() const { return m_pages; }
    // Ends the document and returns its bytes (none when it went to a file,
    // which is then complete and closed); the writer is spent afterwards. A
    // write error of the file is an AppException.
    QByteArray finish();

private:
    // File mode: what Qt's writer wrote since the last page goes out.
    void flushToFile(bool last);

    QBuffer m_buffer;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<PdfJpegSplicer> m_splicer;
    qint64 m_flushed = 0; // bytes of Qt's writer already handed to the file
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 0;
    QList<PdfJpegSlot> m_jpegs;
};

// The bytes unchanged when they are no picture or neither side exceeds 3508
// pixels; otherwise the upright picture scaled (bicubic) to 3508 pixels on its
// longer side, as JPEG with its metadata.
QByteArray prepareImageBytesForPdfEmbed(const QByteArray &bytes);
// Appends one A4 page holding the picture upright, centred and fitted to the
// content box. Fails with AppException when the bytes are no picture.
void addMemoryImageA4Page(PdfDocumentWriter &document, const QByteArray &bytes);
// The same for a picture already decoded (a rendered page).
void addImageA4Page(PdfDocumentWriter &document, const QImage &picture);
// The same for a picture that is a three-component JPEG of `pixels`, its bytes
// embedded as they are.
void addJpegA4Page(PdfDocumentWriter &document, const QByteArray &jpeg, QSize pixels);
// The same after prepareImageBytesForPdfEmbed.
void addImageBytesAsA4Page(PdfDocumentWriter &document, const QByteArray &bytes);
// A new one-page PDF of the picture, written on a background worker.
QCoro::Task<QByteArray> imageToA4Pdf(QByteArray bytes);
