/*
 * Turns a picked file into bytes with a usable name and a known kind. loadPickedDocument drives
 * the steps: it gets the bytes, from memory or through a worker thread, completes the name from
 * the content's signature, and checks the kind against what the caller allows. The kind comes from
 * the name or the content, so either one can settle it. Read errors end as a log entry and an
 * empty result, not as an exception for the caller.
 */
#include "core/io/local_document.h"

#include "core/io/file_worker.h"

#include <QDebug>
#include <QFile>

namespace {

// The size is checked first, so a file shorter than the signature is simply not a match.
bool startsWith(const QByteArray &bytes, qsizetype offset, const char *signature, qsizetype length)
{
    return bytes.size() >= offset + length && bytes.mid(offset, length) == QByteArray::fromRawData(signature, length);
}

// Reads the whole file; none when it does not exist or is empty. Runs on a worker.
std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    // Thrown on the worker; runFileWork carries it back to readPlatformFileBytes, which logs it.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    QByteArray bytes = file.readAll();
    // readAll() gives back whatever it got before failing, so without this check a cut-off file
    // would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

LocalPickedFile pickedFile(QByteArray bytes, QString name, const QString &path)
{
    LocalPickedFile picked;
    picked.bytes = std::move(bytes);
    picked.name = std::move(name);
    // A file delivered only as bytes keeps `path` unset rather than empty.
    if (!path.isEmpty())
        picked.path = path;
    return picked;
}

} // namespace

bool looksPdfBytes(const QByteArray &bytes)
{
    return startsWith(bytes, 0, "%PDF", 4);
}

bool looksJpegBytes(const QByteArray &bytes)
{
    return startsWith(bytes, 0, "\xFF\xD8", 2);
}

bool looksPngBytes(const QByteArray &bytes)
{
    // The full signature is eight bytes; its first four are enough to tell.
    return bytes.size() >= 8 && startsWith(bytes, 0, "\x89PNG", 4);
}

bool looksWebpBytes(const QByteArray &bytes)
{
    // RIFF is a container that other formats such as WAV use too, so the tag at byte 8 is needed
    // as well. The four bytes between hold a size and are not compared.
    return bytes.size() >= 12 && startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4);
}

bool isImageBytes(const QByteArray &bytes)
{
    return looksJpegBytes(bytes) || looksPngBytes(bytes) || looksWebpBytes(bytes);
}

QString documentExtensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The first test also covers -1, no point at all. So "acta", ".pdf" and "acta." have no
    // extension, while "acta.v2.PDF" gives "pdf".
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    return fileName.mid(dot + 1).toLower();
}

bool isPdfFilename(const QString &fileName)
{
    return documentExtensionOf(fileName) == QLatin1String("pdf");
}

bool isImageFilename(const QString &fileName)
{
    static const QStringList image{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                   QStringLiteral("webp")};
    return image.contains(documentExtensionOf(fileName));
}

LocalDocumentKind classifyLocalDocument(const QByteArray &bytes, const QString &fileName)
{
    // Both PDF tests run before either image test: JPEG bytes named "a.pdf" count as pdf, and so
    // do PDF bytes named "a.jpg".
    if (isPdfFilename(fileName) || looksPdfBytes(bytes))
        return LocalDocumentKind::pdf;
    if (isImageFilename(fileName) || isImageBytes(bytes))
        return LocalDocumentKind::image;
    return LocalDocumentKind::unknown;
}

bool isAllowedLocalDocument(const QByteArray &bytes, const QString &fileName, bool allowImages, bool allowPdf)
{
    switch (classifyLocalDocument(bytes, fileName)) {
    case LocalDocumentKind::pdf:
        return allowPdf;
    case LocalDocumentKind::image:
        return allowImages;
    // An unknown kind is refused even when both flags are set.
    case LocalDocumentKind::unknown:
        break;
    }
    return false;
}

QString normalizeLocalDocumentFilename(const QByteArray &bytes, const QString &fileName)
{
    QString name = fileName.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("documento");
    // Whatever follows the last point counts as an extension, known or not: "acta.2024" is
    // returned as it is, even with PDF content.
    if (!documentExtensionOf(name).isEmpty())
        return name;
    if (looksPdfBytes(bytes))
        return name + QStringLiteral(".pdf");
    if (looksJpegBytes(bytes))
        return name + QStringLiteral(".jpg");
    if (looksPngBytes(bytes))
        return name + QStringLiteral(".png");
    if (looksWebpBytes(bytes))
        return name + QStringLiteral(".webp");
    return name;
}

QStringList localDocumentExtensions(bool allowImages, bool allowPdf)
{
    QStringList extensions;
    if (allowPdf)
        extensions << QStringLiteral("pdf");
    if (allowImages)
        extensions << QStringLiteral("jpg") << QStringLiteral("jpeg") << QStringLiteral("png") << QStringLiteral("webp");
    return extensions;
}

QCoro::Task<std::optional<QByteArray>> readPlatformFileBytes(PlatformFile file)
{
    // Bytes already in hand win over the path. An empty array is treated like a missing one, so
    // the path still gets its chance.
    if (file.bytes && !file.bytes->isEmpty())
        co_return std::move(*file.bytes);
    // The trimmed path is the one opened, not just the one tested for blankness.
    const QString path = file.path.trimmed();
    if (path.isEmpty())
        co_return std::nullopt;
    try {
        // Named, not a temporary: gcc 12 destroys temporaries of a co_await expression twice.
        std::function<std::optional<QByteArray>()> work = [path] { return readWholeFile(path); };
        co_return co_await runFileWork(std::move(work));
    } catch (const std::exception &e) {
        // No portable stack trace in this toolchain; the error names the file.
        qDebug().noquote() << QStringLiteral("[readPlatformFileBytes/io] Error leyendo path: ")
                                  + QString::fromStdString(e.what()) + QLatin1Char('\n');
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[readPlatformFileBytes/io] Error leyendo path: ") + path
                                  + QLatin1Char('\n');
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LocalPickedFile>> loadPickedDocument(PlatformFile file, bool allowImages, bool allowPdf,
                                                               std::function<void(const QString &)> onError)
{
    // Copied before `file` is moved into the reader, since both are still needed after the wait.
    const QString pickedName = file.name;
    const QString pickedPath = file.path;
    const std::optional<QByteArray> bytes = co_await readPlatformFileBytes(std::move(file));
    if (!bytes || bytes->isEmpty()) {
        // `onError` may be an empty function; calling that would throw.
        if (onError)
            onError(kMensajeArchivoIlegible);
        co_return std::nullopt;
    }
    // The name is completed before the kind is checked, and the same completed name goes into the
    // result: PDF bytes named "scan" are checked and returned as "scan.pdf".
    QString name = normalizeLocalDocumentFilename(*bytes, pickedName);
    if (isAllowedLocalDocument(*bytes, name, allowImages, allowPdf))
        co_return pickedFile(*bytes, std::move(name), pickedPath);
    if (onError)
        onError(allowPdf && !allowImages ? kMensajeSoloPdf : kMensajePdfOImagen);
    co_return std::nullopt;
}

std::optional<QString> documentMimeTypeOf(const QString &fileName)
{
    // This looks at the ending alone, so a bare ".pdf" has a type here although
    // documentExtensionOf finds no extension in it.
    const QString n = fileName.trimmed().toLower();
    if (n.endsWith(QLatin1String(".pdf")))
        return QStringLiteral("application/pdf");
    if (n.endsWith(QLatin1String(".jpg")) || n.endsWith(QLatin1String(".jpeg")))
        return QStringLiteral("image/jpeg");
    if (n.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (n.endsWith(QLatin1String(".webp")))
        return QStringLiteral("image/webp");
    return std::nullopt;
}
