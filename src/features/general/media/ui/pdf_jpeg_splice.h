#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

// Where a one-pixel stand-in picture was written into a PDF of Qt's writer
// (the bytes [from, to) that drawing it appended), and the JPEG that takes its
// place: Qt's writer takes only pixels, and would encode a page that arrives
// as JPEG a second time.
struct PdfJpegSlot
{
    qint64 from = 0;
    qint64 to = 0;
    QByteArray jpeg; // three components (YCbCr or RGB), 8 bits
    QSize pixels;
};

// The PDF with each slot's image holding its JPEG as it is (DCTDecode) at its
// size, lengths and cross-reference offsets set again; each JPEG is let go as
// soon as it is copied, so the file is held about once. Empty when a slot does
// not hold the stand-in Qt's writer writes.
QByteArray spliceJpegImages(const QByteArray &pdf, QList<PdfJpegSlot> stands);
