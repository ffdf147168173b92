#pragma once

#include <QByteArray>
#include <QString>

// Byte tests for PDF buffers. The signature "%PDF" counts anywhere in the
// buffer: some files carry a few bytes of junk before it.

// Index of the first "%PDF", or -1.
qsizetype pdfMagicOffset(const QByteArray &bytes);
// The bytes from the first signature on (all of them when it is at 0 or absent).
QByteArray bytesParaPdfEngine(const QByteArray &bytes);
// True when the MIME type names a PDF or the bytes hold the signature.
bool bytesLookLikePdf(const QByteArray &bytes, const QString &mimeType = {});
