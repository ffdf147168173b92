#include "core/io/sunat_xml.h"

#include "core/errors/app_exception.h"
#include "core/io/media_extension.h"
#include "core/io/zip_archive.h"

#include <QDebug>
#include <QRegularExpression>

#include <utility>

namespace {

enum class EntryRead { ok, unreadable, tooLarge };

// Decompresses the current entry, never more than `cap` bytes.
EntryRead readCurrentEntry(ZipArchive &zip, const ZipEntryHeader &info, qint64 cap, QByteArray &out)
{
    if (info.uncompressedSize > quint64(cap))
        return EntryRead::tooLarge;   // the declared size alone is too much
    // Opened without a password an encrypted entry reads as noise, which may
    // even inflate to something short.
    if (info.encrypted)
        return EntryRead::unreadable;
    if (!zip.openCurrent())
        return EntryRead::unreadable;   // encrypted or damaged header
    // The declared size can lie: the cap holds for what is really inflated.
    constexpr qint64 chunk = 64 * 1024;
    out.clear();
    while (true) {
        const QByteArray part = zip.read(chunk);
        if (part.isEmpty())
            break;
        if (out.size() + part.size() > cap) {
            zip.closeCurrent();
            return EntryRead::tooLarge;
        }
        out.append(part);
    }
    if (!zip.closeCurrent() || quint64(out.size()) != info.uncompressedSize)
        return EntryRead::unreadable;
    return EntryRead::ok;
}

QString baseNameOfEntry(const QString &entryName)
{
    const qsizetype slash = std::max(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(slash + 1);
}

bool isDirectoryEntry(const QString &entryName)
{
    return entryName.endsWith(QLatin1Char('/')) || entryName.endsWith(QLatin1Char('\\'));
}

// SUNAT's receipts (CDR) answer a voucher rather than being one.
bool isReceiptName(const QString &baseName)
{
    const QString upper = baseName.toUpper();
    return upper.startsWith(QLatin1String("R-")) || upper.startsWith(QLatin1String("R_"));
}

// The end-of-directory record must be there in full: the unzip code reads
// past a cut-off record into uninitialised fields.
bool hasEndOfCentralDirectory(const QByteArray &bytes)
{
    constexpr qsizetype recordSize = 22;
    constexpr qsizetype maxCommentSize = 0xFFFF;
    if (bytes.size() < recordSize)
        return false;
    const qsizetype found = bytes.lastIndexOf(QByteArrayView("PK\x05\x06", 4), bytes.size() - recordSize);
    return found >= 0 && found >= bytes.size() - recordSize - maxCommentSize;
}

void logRejected(const QString &zipName, const QString &why)
{
    qWarning().noquote() << QStringLiteral("[extractSunatXmlFromZipBytes] ZIP descartado (%1): %2").arg(zipName, why);
}

} // namespace

std::optional<SunatXmlExtraido> extractSunatXmlFromZipBytes(const QByteArray &bytes, const QString &zipName,
                                                            const ZipReadLimits &limits)
{
    if (bytes.size() < 4 || !bytes.startsWith("PK"))
        return std::nullopt;
    if (!hasEndOfCentralDirectory(bytes))
        return std::nullopt;   // truncated or not a ZIP at all

    std::unique_ptr<ZipArchive> zip;
    try {
        zip = mediaExtensionPart<ZipPart>().openBytes(bytes);
    } catch (const AppException &missing) {
        // Callers read none as "no voucher here"; the log says why.
        logRejected(zipName, missing.message());
        return std::nullopt;
    }
    if (!zip)
        return std::nullopt;
    if (zip->entryCount() > limits.maxEntries) {
        logRejected(zipName, QStringLiteral("%1 entradas").arg(zip->entryCount()));
        return std::nullopt;
    }

    std::optional<QByteArray> best;
    QString bestName;
    // (not a receipt, size): a receipt never wins over a voucher, whatever their sizes.
    std::pair<int, qint64> bestScore{-1, -1};
    qint64 inflated = 0;
    int seen = 0;
    for (bool more = zip->goToFirst(); more; more = zip->goToNext()) {
        // The directory's count can be wrong in a damaged archive; count what is walked.
        if (++seen > limits.maxEntries) {
            logRejected(zipName, QStringLiteral("demasiadas entradas"));
            return std::nullopt;
        }
        const std::optional<ZipEntryHeader> header = zip->current();
        const QString entryName = header ? header->name : QString();
        if (isDirectoryEntry(entryName) || !entryName.trimmed().toLower().endsWith(QLatin1String(".xml")))
            continue;
        QByteArray content;
        const qint64 cap = std::min(limits.maxEntryBytes, limits.maxTotalBytes - inflated);
        const EntryRead read = readCurrentEntry(*zip, *header, cap, content);
        // Damaged entries count too: what was inflated was work done.
        inflated += content.size();
        switch (read) {
        case EntryRead::tooLarge:
            logRejected(zipName, QStringLiteral("la entrada %1 supera el límite de tamaño").arg(entryName));
            return std::nullopt;
        case EntryRead::unreadable:
            // It may be the voucher itself: anything else returned would stand in for it.
            logRejected(zipName, QStringLiteral("la entrada %1 no se puede leer").arg(entryName));
            return std::nullopt;
        case EntryRead::ok:
            break;
        }
        if (content.isEmpty() || !looksLikeXmlBytes(content))
            continue;
        const QString baseName = baseNameOfEntry(entryName);
        const std::pair<int, qint64> score{isReceiptName(baseName) ? 0 : 1, content.size()};
        if (score > bestScore) {
            bestScore = score;
            best = std::move(content);
            bestName = baseName;
        }
    }
    if (!zip->walkedWithoutError())
        return std::nullopt;   // the directory could not be walked to its end
    if (!best || best->isEmpty())
        return std::nullopt;

    QString fileName = bestName.trimmed();
    if (fileName.isEmpty()) {
        static const QRegularExpression zipEnding(QStringLiteral("\\.zip$"), QRegularExpression::CaseInsensitiveOption);
        fileName = QString(zipName).remove(zipEnding) + QStringLiteral(".xml");
    }
    return SunatXmlExtraido{*best, fileName};
}

bool looksLikeXmlBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            if (at(i) == '<' && at(i + 1) == 0x00)
                return true;
        }
        return false;
    }
    if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            if (at(i) == 0x00 && at(i + 1) == '<')
                return true;
        }
        return false;
    }
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r'))
        ++i;
    return i < bytes.size() && at(i) == '<';
}

QByteArray normalizeXmlUploadBytes(const QByteArray &bytes)
{
    if (bytes.size() < 2)
        return bytes;
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const bool little = at(0) == 0xFF && at(1) == 0xFE;
    const bool big = at(0) == 0xFE && at(1) == 0xFF;
    if (!little && !big)
        return bytes;
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = little ? char16_t(at(i) | (at(i + 1) << 8)) : char16_t((at(i) << 8) | at(i + 1));
        text.append(QChar(unit));
    }
    return text.toUtf8();
}
