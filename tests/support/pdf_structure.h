#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>

// Reads the plain structure of a PDF that Qt's writer made (an xref table of
// fixed-width entries), for tests that check what went into the file.
namespace test_support {

// The entries of the cross-reference table that do not point at the start of
// their own object ("N 0 obj"), and the start of the table itself when
// startxref misses it: empty for a sound file.
inline QStringList pdfXrefMismatches(const QByteArray &pdf)
{
    QStringList wrong;
    const qsizetype at = pdf.lastIndexOf("startxref\n");
    if (at < 0)
        return {QStringLiteral("no startxref")};
    const qint64 xref = pdf.mid(at + 10, pdf.indexOf('\n', at + 10) - at - 10).trimmed().toLongLong();
    if (!pdf.mid(xref).startsWith("xref\n0 "))
        return {QStringLiteral("startxref %1 is not the table").arg(xref)};
    const qsizetype countEnd = pdf.indexOf('\n', xref + 5);
    const int count = pdf.mid(xref + 7, countEnd - xref - 7).toInt();
    for (int i = 1; i < count; ++i) {
        const QByteArray entry = pdf.mid(countEnd + 1 + qsizetype(i) * 20, 20);
        if (entry.at(17) != 'n')
            continue;
        const qint64 offset = entry.left(10).toLongLong();
        if (!pdf.mid(offset).startsWith(QByteArray::number(i) + " 0 obj\n"))
            wrong << QStringLiteral("object %1 at %2").arg(i).arg(offset);
    }
    return wrong;
}

// The pixel size of every image object, in the file's order, with its filter.
struct PdfImageObject
{
    QSize size;
    QByteArray filter;
};

inline QList<PdfImageObject> pdfImageObjects(const QByteArray &pdf)
{
    static const QRegularExpression image(
        QStringLiteral("/Subtype /Image\\n/Width (\\d+)\\n/Height (\\d+)\\n[^>]*?/Filter /(\\w+)"));
    QList<PdfImageObject> out;
    const QString text = QString::fromLatin1(pdf);
    for (auto it = image.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << PdfImageObject{QSize(m.captured(1).toInt(), m.captured(2).toInt()), m.captured(3).toLatin1()};
    }
    return out;
}

} // namespace test_support
