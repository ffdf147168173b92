#include "features/general/media/ui/pdf_jpeg_splice.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace {

// One stand-in found: its image object from `start` up to its stream, and the
// stream's length object, which ends at `end`.
struct StandIn
{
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
    qint64 n = lengthRef + 8;
    while (n < stream && isDigit(region.at(n)))
        ++n;
    const QByteArray lengthNumber = region.sliced(lengthRef + 8, n - lengthRef - 8).toByteArray();
    if (lengthNumber.isEmpty() || n + 5 > stream || region.sliced(n, 5) != QByteArrayView(" 0 R\n"))
        return std::nullopt;
    found.streamStart = slot.from + stream + streamMark.size();
    const QByteArray close = "\nendstream\nendobj\n" + lengthNumber + " 0 obj\n";
    const qint64 closeAt = region.indexOf(close, stream + streamMark.size());
    if (closeAt < 0)
        return std::nullopt;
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

QByteArray spliceJpegImages(const QByteArray &pdf, QList<PdfJpegSlot> stands)
{
    if (stands.isEmpty())
        return pdf;
    QList<StandIn> standIns;
    standIns.reserve(stands.size());
    qint64 extra = 0;
    for (const PdfJpegSlot &slot : stands) {
        const std::optional<StandIn> found = findStandIn(pdf, slot);
        if (!found || slot.jpeg.isEmpty() || slot.pixels.isEmpty()
            || (!standIns.isEmpty() && found->start < standIns.last().end))
            return {};
        standIns << *found;
        extra += slot.jpeg.size() + 64;
    }

    // Offsets move by what the images before them grew; the length objects
    // sit inside a splice and are placed one by one.
    QByteArray out;
    out.reserve(pdf.size() + extra);
    QList<qint64> ends;
    QList<qint64> shifts;
    QHash<qint64, qint64> moved;
    qint64 copied = 0;
    for (qsizetype i = 0; i < stands.size(); ++i) {
        PdfJpegSlot &slot = stands[i];
        const StandIn &s = standIns.at(i);
        out.append(pdf.constData() + copied, s.streamStart - copied);
        // Only the stand-in's size in its dictionary changes.
        const qint64 dictAt = out.size() - (s.streamStart - s.start);
        const QByteArray one = QByteArrayLiteral("/Width 1\n/Height 1\n");
        const qsizetype sizeAt = out.indexOf(one, dictAt);
        out.replace(sizeAt, one.size(),
                    "/Width " + QByteArray::number(slot.pixels.width()) + "\n/Height "
                        + QByteArray::number(slot.pixels.height()) + "\n");
        out.append(slot.jpeg);
        const qsizetype length = slot.jpeg.size();
        slot.jpeg = QByteArray();
        out.append("\nendstream\nendobj\n");
        moved.insert(s.lengthObject, out.size());
        out.append(s.lengthNumber + " 0 obj\n" + QByteArray::number(length) + "\nendobj\n");
        copied = s.end;
        ends << s.end;
        shifts << qint64(out.size()) - s.end;
    }

    const qint64 oldXref = [&pdf]() -> qint64 {
        const qsizetype at = pdf.lastIndexOf("startxref\n");
        if (at < 0)
            return -1;
        qsizetype e = at + 10;
        while (e < pdf.size() && isDigit(pdf.at(e)))
            ++e;
        bool ok = false;
        const qint64 v = pdf.mid(at + 10, e - at - 10).toLongLong(&ok);
        return ok ? v : -1;
    }();
    if (oldXref < copied || !pdf.mid(oldXref).startsWith("xref\n"))
        return {};
    const auto newOffset = [&](qint64 old) {
        if (const auto it = moved.constFind(old); it != moved.constEnd())
            return it.value();
        const auto after = std::upper_bound(ends.cbegin(), ends.cend(), old);
        return after == ends.cbegin() ? old : old + shifts.at(after - ends.cbegin() - 1);
    };

    out.append(pdf.constData() + copied, pdf.size() - copied);
    const qint64 shift = shifts.last();
    // "xref\n0 N\n" and N entries of 20 bytes, "0000012345 00000 n \n".
    qsizetype at = oldXref + shift + 5;
    const qsizetype countEnd = out.indexOf('\n', at);
    const QList<QByteArray> range = out.mid(at, countEnd - at).split(' ');
    if (range.size() != 2)
        return {};
    const int count = range.at(1).toInt();
    at = countEnd + 1;
    for (int i = 0; i < count; ++i, at += 20) {
        if (at + 20 > out.size() || out.at(at + 17) != 'n' || out.at(at + 10) != ' ')
            continue; // the free entry
        bool ok = false;
        const qint64 old = out.mid(at, 10).toLongLong(&ok);
        if (!ok)
            return {};
        out.replace(at, 10, QByteArray::number(newOffset(old)).rightJustified(10, '0'));
    }
    const qsizetype startAt = out.lastIndexOf("startxref\n");
    qsizetype e = startAt + 10;
    while (e < out.size() && isDigit(out.at(e)))
        ++e;
    out.replace(startAt + 10, e - startAt - 10, QByteArray::number(oldXref + shift));
    return out;
}
