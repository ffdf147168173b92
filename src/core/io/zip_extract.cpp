/*
 * Unpacks an archive in a single walk: an entry's name is checked before anything is created for
 * it, then its bytes are streamed to disk in chunks. One helper turns the name into a relative
 * path and another checks the joined result against the root. Broken rules end in refuse(), while
 * damage and disk errors throw with their own messages. The count of inflated bytes runs across
 * the whole walk, so the size limit covers the archive and not each entry.
 */
#include "core/io/zip_extract.h"

#include "core/errors/app_exception.h"
#include "core/io/media_extension.h"
#include "core/io/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

[[noreturn]] void refuse(const QString &why)
{
    throw AppException(QStringLiteral("ZIP rechazado: ") + why);
}

// The entry's path relative to the target, or none when it would leave it.
// Backslashes count as separators: the archive may come from Windows.
std::optional<QString> safeRelativePath(const QString &entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || drive.match(name).hasMatch())
        return std::nullopt;
    // Empty and "." steps are dropped: "a/./b//c.txt" becomes "a/b/c.txt", and "./" becomes an
    // empty path, which the caller skips.
    QStringList kept;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused wherever it stands, even in "a/../b", which would stay inside the target.
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

bool isInside(const QString &root, const QString &path)
{
    // The added slash keeps a sibling out: "/tmp/out2/x" does not start with "/tmp/out/".
    const QString r = QDir::cleanPath(root) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(r);
}

} // namespace

void extractZipSafely(const QString &zipPath, const QString &targetDir, const ZipExtractLimits &limits)
{
    const std::unique_ptr<ZipArchive> zip = mediaExtensionPart<ZipPart>().openFile(zipPath);
    if (!zip)
        throw AppException(QStringLiteral("No se pudo abrir el ZIP descargado."));
    if (zip->entryCount() > limits.maxEntries)
        refuse(QStringLiteral("demasiadas entradas"));

    const QDir root(targetDir);
    qint64 inflated = 0;
    int seen = 0;
    for (bool more = zip->goToFirst(); more; more = zip->goToNext()) {
        // A damaged directory can under-report its count; count what is walked.
        if (++seen > limits.maxEntries)
            refuse(QStringLiteral("demasiadas entradas"));
        const std::optional<ZipEntryHeader> info = zip->current();
        if (!info || info->name.isEmpty())
            throw AppException(QStringLiteral("No se pudo leer el ZIP descargado."));
        const std::optional<QString> relative = safeRelativePath(info->name);
        if (!relative || info->symbolicLink)
            refuse(QStringLiteral("entrada no permitida ") + info->name);
        if (relative->isEmpty())
            continue;
        const QString dest = root.filePath(*relative);
        if (!isInside(targetDir, dest))
            refuse(QStringLiteral("entrada no permitida ") + info->name);

        // Asked of the original name, because safeRelativePath drops the trailing separator that
        // marks a folder.
        const bool directory = info->name.endsWith(QLatin1Char('/')) || info->name.endsWith(QLatin1Char('\\'));
        if (directory) {
            if (!root.mkpath(*relative))
                throw AppException(QStringLiteral("No se pudo crear la carpeta ") + dest);
            continue;
        }
        // The loop below throws once the total passes the limit, so the difference is not negative
        // when cast. With a limit of 100 and 70 already inflated, an entry declaring 40 is refused
        // before its file is created.
        if (info->uncompressedSize > quint64(limits.maxTotalBytes - inflated))
            refuse(QStringLiteral("el contenido supera el tamaño permitido"));
        // An archive need not list a folder before the files in it.
        if (!root.mkpath(QFileInfo(dest).path()))
            throw AppException(QStringLiteral("No se pudo crear la carpeta ") + QFileInfo(dest).path());

        // Opened without a password an encrypted entry reads as noise.
        if (info->encrypted || !zip->openCurrent())
            throw AppException(QStringLiteral("No se pudo leer ") + info->name + QStringLiteral(" del ZIP."));
        QFile out(dest);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppException(QStringLiteral("No se pudo escribir ") + dest);
        // The declared size can lie: the cap holds for what is really inflated.
        constexpr qint64 chunk = 256 * 1024;
        quint64 written = 0;
        while (true) {
            const QByteArray part = zip->read(chunk);
            if (part.isEmpty())
                break;
            // Counted before the write, so the chunk that crosses the limit never reaches the
            // disk.
            inflated += part.size();
            written += quint64(part.size());
            if (inflated > limits.maxTotalBytes)
                refuse(QStringLiteral("el contenido supera el tamaño permitido"));
            if (out.write(part) != part.size())
                throw AppException(QStringLiteral("No se pudo escribir ") + dest);
        }
        // An empty part ends the loop after a failed read as well as at the end of the entry;
        // closing tells them apart. The length is compared too, since the CRC is checked only once
        // every declared byte was read.
        if (!zip->closeCurrent() || written != info->uncompressedSize)
            throw AppException(QStringLiteral("El ZIP descargado está dañado (") + info->name + QStringLiteral(")."));
        // QFile buffers writes, so a full disk may show only here; the destructor would close the
        // file without reporting it.
        if (!out.flush())
            throw AppException(QStringLiteral("No se pudo escribir ") + dest);
    }
    // goToNext() also returns false on an error, which would otherwise pass for a complete
    // archive.
    if (!zip->walkedWithoutError())
        throw AppException(QStringLiteral("No se pudo leer el ZIP descargado."));
}
