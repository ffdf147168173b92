/*
 * Settles where a save goes and writes the file whole or leaves the old one in place. Saving bytes
 * and copying a file share one route: persistWith picks the destination and awaits the writer it
 * was given, which does the disk work on a worker thread. Both writers finish in commitAtomically.
 * A failed write is thrown there as an AppException and reaches the awaiting caller through
 * runFileWork.
 */
#include "core/io/save_file.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "core/io/local_document.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <functional>

namespace {

QString lastPathComponent(const QString &path)
{
    // Both separators count on every platform. With neither, the position is -1 and the whole text
    // is kept.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

bool isReservedDeviceName(const QString &name)
{
    // Windows reserves these with any extension ("nul.txt" is the device too).
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
    return reserved.match(stem).hasMatch();
}

[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    throw AppException(QStringLiteral("No se pudo guardar el archivo en %1: %2").arg(path, reason));
}

// Writes through a temporary file beside `path` that replaces the old one
// only once `write` has put everything in; `write` answers the error, empty
// when all went in.
void commitAtomically(const QString &path, const std::function<QString(QSaveFile &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failWrite(path, file.errorString());
    const QString reason = write(file);
    if (!reason.isEmpty()) {
        file.cancelWriting();
        failWrite(path, reason);
    }
    // Errors can still appear here after every write succeeded, because commit() flushes the data
    // and renames the file.
    if (!file.commit())
        failWrite(path, file.errorString());
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    commitAtomically(path, [&bytes](QSaveFile &file) {
        // A short count is a failure too, not only -1.
        return file.write(bytes) == bytes.size() ? QString() : file.errorString();
    });
}

// A chunk small enough that a copy never holds much of the file.
constexpr qint64 kCopyChunk = 1 << 20;

void copyAtomically(const QString &path, const QString &source)
{
    // Opened before the target, so an unreadable source leaves nothing at the destination. The
    // message names the destination but gives the source's reason.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        failWrite(path, in.errorString());
    commitAtomically(path, [&in](QSaveFile &file) {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kCopyChunk);
            // An empty chunk alone is not a failure; the error state tells a failed read from the
            // end of the file.
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return in.errorString();
            if (file.write(chunk) != chunk.size())
                return file.errorString();
        }
        return QString();
    });
}

} // namespace

QString safeFileBaseName(const QString &name, const QString &fallback)
{
    // Folders go first, so "../../acta.pdf" is just "acta.pdf" before any character is replaced.
    QString base = lastPathComponent(name);
    QString clean;
    clean.reserve(base.size());
    for (const QChar c : base) {
        // Control characters vanish, while forbidden ones leave a mark: "a:b?.pdf" becomes
        // "a_b_.pdf".
        if (c.category() == QChar::Other_Control)
            continue;
        static const QString forbidden = QStringLiteral("<>:\"|?*");
        clean.append(forbidden.contains(c) ? QLatin1Char('_') : c);
    }
    // One pass is not enough: "...." becomes ".." and only the second pass leaves ".".
    while (clean.contains(QLatin1String("..")))
        clean.replace(QLatin1String(".."), QLatin1String("."));
    // Windows drops trailing dots and blanks; leading dots would hide the file.
    static const QRegularExpression edges(QStringLiteral("^[\\s.]+|[\\s.]+$"));
    clean.remove(edges);
    // Reached by names such as ".." or blanks. The fallback is returned as given, without this
    // cleaning.
    if (clean.isEmpty())
        return fallback;
    // The prefix changes the stem, so "nul.txt" becomes "_nul.txt" and no longer names the device.
    if (isReservedDeviceName(clean))
        clean.prepend(QLatin1Char('_'));
    return clean;
}

QString resolveSaveFileDestination(const QString &chosenPath, const QString &suggestedName)
{
    const QString safeName = safeFileBaseName(suggestedName);
    const QString extension = documentExtensionOf(safeName);
    const QString dotted = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    // Lowered to match the extension, which is already in lower case; the path returned keeps its
    // own case.
    const QString last = lastPathComponent(chosenPath).toLower();
    if (!dotted.isEmpty()) {
        if (last.endsWith(dotted))
            return chosenPath;
        // Accepts a copy number placed after the extension: "acta.pdf (1)" is kept and does not
        // become "acta.pdf (1).pdf".
        const QRegularExpression numberedCopy(QRegularExpression::escape(dotted) + QStringLiteral("\\s*\\(\\d+\\)\\s*$"));
        if (numberedCopy.match(last).hasMatch())
            return chosenPath;
    }
    // Only a folder that exists is taken as one: anything else the user typed names the file.
    if (QFileInfo(chosenPath).isDir())
        return QDir(chosenPath).filePath(safeName);
    // Another extension is kept, not replaced: "acta.txt" with a suggested "informe.pdf" gives
    // "acta.txt.pdf".
    return chosenPath + dotted;
}

QCoro::Task<void> writeBytesToPath(QString path, QByteArray bytes)
{
    // Named, not a temporary: gcc 12 destroys temporaries of a co_await expression twice.
    std::function<bool()> work = [path, bytes] {
        // Works on captured copies, so the worker never touches the coroutine's own parameters.
        writeAtomically(path, bytes);
        // runFileWork stores a result, which cannot be void, so the job answers a value nobody
        // reads.
        return true;
    };
    co_await runFileWork(std::move(work));
}

namespace {

// The one destination rule of every save: none for an empty path.
QCoro::Task<std::optional<QString>> persistWith(QString chosenPath, QString suggestedName,
                                                std::function<QCoro::Task<void>(QString)> write)
{
    // A blank path is no error: nothing is written and none is returned.
    if (chosenPath.trimmed().isEmpty())
        co_return std::nullopt;
    const QString destination = resolveSaveFileDestination(chosenPath, suggestedName);
    co_await write(destination);
    // Reached only when `write` did not throw, so a returned path means the file was saved.
    co_return destination;
}

} // namespace

QCoro::Task<std::optional<QString>> persistSaveFileBytes(QByteArray bytes, QString suggestedName, QString chosenPath)
{
    std::function<QCoro::Task<void>(QString)> write = [bytes = std::move(bytes)](QString destination) {
        // Not a coroutine itself: it passes on the task of writeBytesToPath, whose by-value
        // parameters hold the data while it runs.
        return writeBytesToPath(std::move(destination), bytes);
    };
    return persistWith(std::move(chosenPath), std::move(suggestedName), std::move(write));
}

QCoro::Task<void> copyFileToPath(QString path, QString source)
{
    std::function<bool()> work = [path, source] {
        copyAtomically(path, source);
        return true;
    };
    co_await runFileWork(std::move(work));
}

QCoro::Task<std::optional<QString>> persistSaveFileFrom(QString sourcePath, QString suggestedName, QString chosenPath)
{
    // Only the path is captured. The content is read when the worker copies it, so the source must
    // still be there then.
    std::function<QCoro::Task<void>(QString)> write = [sourcePath = std::move(sourcePath)](QString destination) {
        return copyFileToPath(std::move(destination), sourcePath);
    };
    return persistWith(std::move(chosenPath), std::move(suggestedName), std::move(write));
}
