#pragma once

#include <QByteArray>
#include <QHash>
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

// The same splice for a PDF that Qt's writer hands over piece by piece (a
// file written as each page ends): feed() takes the bytes written since the
// last call, with the slots inside them, and returns what to write out;
// finish() takes the last piece, which holds the cross-reference table, and
// sets its offsets. Offsets of slots are counted from the document's start.
// Throws AppException when a slot does not hold the stand-in.
class PdfJpegSplicer
{
public:
    QByteArray feed(const QByteArray &piece, QList<PdfJpegSlot> stands);
    QByteArray finish(const QByteArray &piece, QList<PdfJpegSlot> stands);

private:
    qint64 newOffset(qint64 old) const;

    qint64 m_in = 0;  // bytes of Qt's writer taken so far
    qint64 m_out = 0; // bytes handed out so far
    QList<qint64> m_ends;
    QList<qint64> m_shifts;
    QHash<qint64, qint64> m_moved;
};

// The PDF with each slot's image holding its JPEG as it is (DCTDecode) at its
// size, lengths and cross-reference offsets set again; each JPEG is let go as
// soon as it is copied, so the file is held about once. Empty when a slot does
// not hold the stand-in Qt's writer writes.
QByteArray spliceJpegImages(const QByteArray &pdf, QList<PdfJpegSlot> stands);
