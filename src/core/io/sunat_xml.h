#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The XML document of a SUNAT voucher taken out of a ZIP file.
struct SunatXmlExtraido
{
    QByteArray bytes;   // never empty
    QString fileName;
};

// Bounds on what reading a ZIP may decompress, so a small archive cannot
// expand into gigabytes in memory.
struct ZipReadLimits
{
    qint64 maxEntryBytes = 20 * 1024 * 1024;
    qint64 maxTotalBytes = 64 * 1024 * 1024;
    int maxEntries = 1000;
};

// The voucher's XML inside a ZIP: receipts (names starting "R-"/"R_") lose to
// any other XML, then the larger entry wins, then the earlier one. None for
// anything that is not a readable ZIP with a usable XML entry, for an archive
// with an XML entry that cannot be read (damaged or encrypted: it may be the
// voucher), and for an archive that goes past `limits`.
std::optional<SunatXmlExtraido> extractSunatXmlFromZipBytes(const QByteArray &bytes, const QString &zipName,
                                                            const ZipReadLimits &limits = {});

// True when the bytes begin like an XML document (UTF-16 with a byte-order
// mark, or UTF-8 with an optional mark and leading blanks).
bool looksLikeXmlBytes(const QByteArray &bytes);

// UTF-16 XML with a byte-order mark becomes UTF-8 without the mark; anything else is unchanged.
QByteArray normalizeXmlUploadBytes(const QByteArray &bytes);
