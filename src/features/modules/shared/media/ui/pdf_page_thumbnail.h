#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QPdfDocument;

// A PNG of the PDF's first page on white, fitted into maxWidth × maxHeight
// pixels with the page's aspect ratio (small pages are enlarged); none when
// the bytes are empty, hold no "%PDF", or the page cannot be opened or
// rendered (a "[renderPdfFirstPageThumbnail] " debug line says why). Renders
// on a background worker from a private temporary file that is removed as
// soon as the document is open; when the worker cannot, on the calling
// thread from memory.
QCoro::Task<std::optional<QByteArray>> renderPdfFirstPageThumbnail(QByteArray bytes, double maxWidth,
                                                                   double maxHeight = 320);

// The two ways of rendering, for the caller above and for tests. The first
// throws AppException when its temporary file cannot be made.
std::optional<QByteArray> renderPdfFirstPageThumbnailFromFile(const QByteArray &pdf, double maxWidth,
                                                              double maxHeight);
QCoro::Task<std::optional<QByteArray>> renderPdfFirstPageThumbnailInMemory(QByteArray pdf, double maxWidth,
                                                                          double maxHeight);

// Loads the PDF bytes into `document` on the calling thread (no event loop
// needed) through a private temporary file removed as soon as the document is
// open. Throws AppException when the file cannot be made; the document's own
// status tells whether it opened.
void loadPdfDocumentFromBytes(QPdfDocument &document, const QByteArray &pdf);
// Page `index` of an open document rendered at `size` pixels on white; a
// null image when the rasteriser gives nothing.
QImage renderPdfPageOnWhite(QPdfDocument &document, int index, QSize size);
// Pages of the PDF held in `pdf` (from its first "%PDF" on), 0 when it does
// not open. Runs on any thread.
int pdfPageCountFromBytes(const QByteArray &pdf);
// Page `index` of the PDF in `pdf` at `width` pixels on white, its height by
// the page's aspect ratio within 1..10000; a null image when the page cannot
// be opened, has no size or renders to nothing. Runs on any thread.
QImage renderPdfPageAtWidth(const QByteArray &pdf, int index, int width);
// The rasteriser's error as a Spanish text.
QString pdfDocumentErrorText(const QPdfDocument &document);

// Cuts the white rows off the bottom of a rendered page, leaving six below
// the last row with content; the input itself when fewer than nine rows at
// the bottom are white or it is no picture. White: alpha below 16, or red,
// green and blue all 248 or more.
QByteArray recortarEspacioBlancoInferiorPng(const QByteArray &bytes);
