#pragma once

#include "features/general/media/ui/pdf_reader.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// PDF work on files from outside. Each call opens the PDF in a reader process
// of its own (PdfReader) under a deadline, so none ever holds the caller for
// longer than that, and fails with a Spanish AppException when the deadline
// passes or the reader stops. The synchronous ones block: use them on a worker.

// A PNG of the PDF's first page on white, fitted into maxWidth × maxHeight
// pixels with the page's aspect ratio (small pages are enlarged), from a
// worker; none when the bytes are empty, hold no "%PDF", or the page cannot be
// opened or rendered in time (a "[renderPdfFirstPageThumbnail] " debug line
// says why).
QCoro::Task<std::optional<QByteArray>> renderPdfFirstPageThumbnail(QByteArray bytes, double maxWidth,
                                                                   double maxHeight = 320);
// The same on the calling thread, for the task above and for tests; none when
// the page cannot be opened or drawn, the deadline's error when it passes.
std::optional<QByteArray> renderPdfFirstPageThumbnailPng(const QByteArray &pdf, double maxWidth, double maxHeight,
                                                         std::chrono::milliseconds limit = kPdfQuickDeadline);

// Pages of the PDF held in `pdf` (from its first "%PDF" on), 0 when it does
// not open.
int pdfPageCountFromBytes(const QByteArray &pdf, std::chrono::milliseconds limit = kPdfQuickDeadline);
// Page `index` of the PDF in `pdf` at `width` pixels on white, its height by
// the page's aspect ratio within 1..10000; a null image when the page cannot
// be opened, has no size or renders to nothing.
QImage renderPdfPageAtWidth(const QByteArray &pdf, int index, int width,
                            std::chrono::milliseconds limit = kPdfPageDeadline);

// Cuts the white rows off the bottom of a rendered page, leaving six below
// the last row with content; the input itself when fewer than nine rows at
// the bottom are white or it is no picture. White: alpha below 16, or red,
// green and blue all 248 or more.
QByteArray recortarEspacioBlancoInferiorPng(const QByteArray &bytes);
