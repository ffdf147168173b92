#include "features/general/media/ui/pdf_jpeg_splice.h"

#include "core/errors/app_exception.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace {

// One stand-in found: its image object from `start` up to its stream, and the
// stream's length object, which ends at `end`.
struct StandIn
{
    // Offsets here count from the start of the bytes searched; feed() adds m_in to get positions
    // in the old document.
    qint64 start = 0;
    qint64 streamStart = 0;
    qint64 lengthObject = 0;
    qint64 end = 0;
    QByteArray lengthNumber;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The object number written just before `at` ("N 0 obj\n" ends at `at`).
qint64 objectStartBefore(const QByteArray &pdf, qint64 at, qint64 floor)
{
    // The cross-reference table points at the first digit of an object's number, so the digits are
    // walked backwards: for "12 0 obj\n" the result is the offset of the 1. It is -1 when the tail
    // is absent or no digit precedes it.
    static const QByteArray tail = QByteArrayLiteral(" 0 obj\n");
    const qint64 numberEnd = at - tail.size();
    if (numberEnd <= floor || pdf.mid(numberEnd, tail.size()) != tail)
        return -1;
    qint64 start = numberEnd;
    while (start > floor && isDigit(pdf.at(start - 1)))
        --start;
    return start < numberEnd ? start : -1;
}

std::optional<StandIn> findStandIn(const QByteArray &pdf, const PdfJpegSlot &slot)
{
    static const QByteArray head = QByteArrayLiteral("<<\n/Type /XObject\n/Subtype /Image\n/Width 1\n/Height 1\n");
    static const QByteArray streamMark = QByteArrayLiteral(">>\nstream\n");
    if (slot.from < 0 || slot.to > pdf.size() || slot.from >= slot.to)
        return std::nullopt;
    const QByteArrayView region = QByteArrayView(pdf).sliced(slot.from, slot.to - slot.from);
    const qint64 dict = region.indexOf(head);
    if (dict < 0)
        return std::nullopt;
    StandIn found;
    found.start = objectStartBefore(pdf, slot.from + dict, slot.from - 1);
    if (found.start < 0)
        return std::nullopt;
    const qint64 lengthRef = region.indexOf(QByteArrayLiteral("/Length "), dict);
    const qint64 stream = region.indexOf(streamMark, dict);
    if (lengthRef < 0 || stream < 0 || lengthRef > stream)
        return std::nullopt;
    // The dictionary is kept: it must already say what a JPEG of RGB needs.
    const QByteArrayView dictionary = region.sliced(dict, stream - dict);
    if (!dictionary.contains(QByteArrayView("/Filter /DCTDecode\n"))
        || !dictionary.contains(QByteArrayView("/ColorSpace /DeviceRGB\n"))
        || dictionary.contains(QByteArrayView("Mask")))
        return std::nullopt;
    // The length must be a reference such as "/Length 7 0 R": object 7 holds the value and is the
    // one feed() rewrites.
    qint64 n = lengthRef + 8;
    while (n < stream && isDigit(region.at(n)))
        ++n;
    const QByteArray lengthNumber = region.sliced(lengthRef + 8, n - lengthRef - 8).toByteArray();
    if (lengthNumber.isEmpty() || n + 5 > stream || region.sliced(n, 5) != QByteArrayView(" 0 R\n"))
        return std::nullopt;
    found.streamStart = slot.from + stream + streamMark.size();
    // Asking for the length object's own number right after "endobj" keeps a chance "endstream" in
    // the image data from ending the search.
    const QByteArray close = "\nendstream\nendobj\n" + lengthNumber + " 0 obj\n";
    const qint64 closeAt = region.indexOf(close, stream + streamMark.size());
    if (closeAt < 0)
        return std::nullopt;
    // The 18 bytes skipped are "\nendstream\nendobj\n", so this lands on the length object's
    // number.
    found.lengthObject = slot.from + closeAt + 18;
    qint64 e = closeAt + close.size();
    while (e < region.size() && isDigit(region.at(e)))
        ++e;
    if (region.sliced(e).startsWith(QByteArrayView("\nendobj\n")) == false)
        return std::nullopt;
    found.end = slot.from + e + 8;
    found.lengthNumber = lengthNumber;
    return found;
}

} // namespace

// Slots must be in ascending order, lie inside the piece and not overlap. All are checked before
// any member changes, so a bad slot leaves the splicer's records as they were.
QByteArray PdfJpegSplicer::feed(const QByteArray &piece, QList<PdfJpegSlot> stands)
{
    // Slots are found in the piece by offsets relative to it.
    QList<StandIn> standIns;
    standIns.reserve(stands.size());
    qint64 extra = 0;
    for (PdfJpegSlot &slot : stands) {
        slot.from -= m_in;
        slot.to -= m_in;
        const std::optional<StandIn> found = findStandIn(piece, slot);
        if (!found || slot.jpeg.isEmpty() || slot.pixels.isEmpty()
            || (!standIns.isEmpty() && found->start < standIns.last().end))
            throw AppException(QStringLiteral("No se pudo crear el PDF."));
        standIns << *found;
        extra += slot.jpeg.size() + 64;
    }
    QByteArray out;
    out.reserve(piece.size() + extra);
    qint64 copied = 0;
    for (qsizetype i = 0; i < stands.size(); ++i) {
        PdfJpegSlot &slot = stands[i];
        const StandIn &s = standIns.at(i);
        out.append(piece.constData() + copied, s.streamStart - copied);
        // Only the stand-in's size in its dictionary changes.
        const qint64 dictAt = out.size() - (s.streamStart - s.start);
        // Searching from dictAt finds this image's size and not that of an earlier one;
        // findStandIn() has already matched the same text there.
        const QByteArray one = QByteArrayLiteral("/Width 1\n/Height 1\n");
        const qsizetype sizeAt = out.indexOf(one, dictAt);
        out.replace(sizeAt, one.size(),
                    "/Width " + QByteArray::number(slot.pixels.width()) + "\n/Height "
                        + QByteArray::number(slot.pixels.height()) + "\n");
        out.append(slot.jpeg);
        const qsizetype length = slot.jpeg.size();
        slot.jpeg = QByteArray();
        out.append("\nendstream\nendobj\n");
        // The length object lies inside the replaced stretch, where no shift fits, so its new
        // place is stored by itself.
        m_moved.insert(m_in + s.lengthObject, m_out + out.size());
        out.append(s.lengthNumber + " 0 obj\n" + QByteArray::number(length) + "\nendobj\n");
        copied = s.end;
        m_ends << m_in + s.end;
        m_shifts << (m_out + qint64(out.size())) - (m_in + s.end);
    }
    out.append(piece.constData() + copied, piece.size() - copied);
    m_in += piece.size();
    m_out += out.size();
    return out;
}

qint64 PdfJpegSplicer::newOffset(qint64 old) const
{
    if (const auto it = m_moved.constFind(old); it != m_moved.constEnd())
        return it.value();
    const auto after = std::upper_bound(m_ends.cbegin(), m_ends.cend(), old);
    return after == m_ends.cbegin() ? old : old + m_shifts.at(after - m_ends.cbegin() - 1);
}

QByteArray PdfJpegSplicer::finish(const QByteArray &piece, QList<PdfJpegSlot> stands)
{
    const auto fail = [] { throw AppException(QStringLiteral("No se pudo crear el PDF.")); };
    const qsizetype startAt = piece.lastIndexOf("startxref\n");
    if (startAt < 0)
        fail();
    qsizetype e = startAt + 10;
    while (e < piece.size() && isDigit(piece.at(e)))
        ++e;
    bool ok = false;
    const qint64 oldXref = piece.mid(startAt + 10, e - startAt - 10).toLongLong(&ok);
    const qint64 xrefInPiece = oldXref - m_in;
    if (!ok || xrefInPiece < 0 || xrefInPiece > piece.size() || !piece.mid(xrefInPiece).startsWith("xref\n"))
        fail();
    // After this call m_out is the new position of the table, the number written behind
    // "startxref" below.
    QByteArray out = feed(piece.left(xrefInPiece), std::move(stands));
    QByteArray tail = piece.mid(xrefInPiece);
    // "xref\n0 N\n" and N entries of 20 bytes, "0000012345 00000 n \n".
    qsizetype at = 5;
    const qsizetype countEnd = tail.indexOf('\n', at);
    const QList<QByteArray> range = tail.mid(at, countEnd - at).split(' ');
    if (range.size() != 2)
        fail();
    const int count = range.at(1).toInt();
    at = countEnd + 1;
    for (int i = 0; i < count; ++i, at += 20) {
        if (at + 20 > tail.size() || tail.at(at + 17) != 'n' || tail.at(at + 10) != ' ')
            continue; // the free entry
        const qint64 old = tail.mid(at, 10).toLongLong(&ok);
        if (!ok)
            fail();
        // Padding to ten digits keeps each entry at 20 bytes, which the loop's steps and the
        // format both rely on.
        tail.replace(at, 10, QByteArray::number(newOffset(old)).rightJustified(10, '0'));
    }
    const qsizetype tailStart = tail.lastIndexOf("startxref\n");
    qsizetype te = tailStart + 10;
    while (te < tail.size() && isDigit(tail.at(te)))
        ++te;
    tail.replace(tailStart + 10, te - tailStart - 10, QByteArray::number(m_out));
    m_in += tail.size();
    m_out += tail.size();
    out.append(tail);
    return out;
}

QByteArray spliceJpegImages(const QByteArray &pdf, QList<PdfJpegSlot> stands)
{
    if (stands.isEmpty())
        return pdf;
    try {
        PdfJpegSplicer splicer;
        // The whole document counts as the last piece, so finish() alone does the splice.
        return splicer.finish(pdf, std::move(stands));
    } catch (const AppException &) {
        return {};
    }
}
