/*
 * Locates the first PDF signature and uses that index both to drop leading junk and to recognise a
 * PDF.
 */
#include "features/general/media/pdf_bytes.h"

qsizetype pdfMagicOffset(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return -1;
    return bytes.indexOf("%PDF");
}

QByteArray bytesParaPdfEngine(const QByteArray &bytes)
{
    const qsizetype offset = pdfMagicOffset(bytes);
    // Offsets 0 and -1 both go on to the full copy below.
    if (offset > 0)
        return bytes.mid(offset);
    // A detached copy, so the rasteriser never shares the caller's buffer.
    return QByteArray(bytes.constData(), bytes.size());
}

bool bytesLookLikePdf(const QByteArray &bytes, const QString &mimeType)
{
    return mimeType.toLower().contains(QLatin1String("pdf")) || pdfMagicOffset(bytes) >= 0;
}
