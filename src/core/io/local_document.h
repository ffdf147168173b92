#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A document taken from the user's machine. `bytes` is never empty; `name`
// carries an extension whenever the content is a PDF or an image.
struct LocalPickedFile
{
    QByteArray bytes;
    QString name;
    std::optional<QString> path;
};

enum class LocalDocumentKind { pdf, image, unknown };

// Content tests: they look only at the first bytes.
bool looksPdfBytes(const QByteArray &bytes);
bool looksJpegBytes(const QByteArray &bytes);
bool looksPngBytes(const QByteArray &bytes);
bool looksWebpBytes(const QByteArray &bytes);
bool isImageBytes(const QByteArray &bytes);

// The text after the last "." in lower case; empty when there is no ".", or
// when it is the first or the last character.
QString documentExtensionOf(const QString &fileName);
bool isPdfFilename(const QString &fileName);
// The content type a name's extension tells ("application/pdf", "image/jpeg",
// "image/png", "image/webp"); none for any other name.
std::optional<QString> documentMimeTypeOf(const QString &fileName);
bool isImageFilename(const QString &fileName);

// The name decides before the content.
LocalDocumentKind classifyLocalDocument(const QByteArray &bytes, const QString &fileName);
bool isAllowedLocalDocument(const QByteArray &bytes, const QString &fileName, bool allowImages, bool allowPdf);
// Trims the name ("documento" when blank) and appends the extension the
// content shows when the name has none.
QString normalizeLocalDocumentFilename(const QByteArray &bytes, const QString &fileName);

// The extensions a picker offers: "pdf", then the image ones.
QStringList localDocumentExtensions(bool allowImages, bool allowPdf);

// A file as a picker delivers it: some pickers hand over the bytes, others only a path.
struct PlatformFile
{
    QString name;
    QString path;
    std::optional<QByteArray> bytes;
};

// The file's bytes, read on a worker thread when only a path is known; none
// when the file is missing, empty or unreadable (the last is logged).
QCoro::Task<std::optional<QByteArray>> readPlatformFileBytes(PlatformFile file);

inline const QString kMensajeArchivoIlegible = QStringLiteral("No se pudo leer el archivo seleccionado.");
inline const QString kMensajeSoloPdf = QStringLiteral("Selecciona un archivo PDF.");
inline const QString kMensajePdfOImagen = QStringLiteral("Selecciona un PDF o una imagen (JPG, PNG o WebP).");

// What a picker does with the file the user chose: reads it, completes its
// name and checks its kind. Failures go to `onError` and give none.
QCoro::Task<std::optional<LocalPickedFile>> loadPickedDocument(PlatformFile file, bool allowImages, bool allowPdf,
                                                               std::function<void(const QString &)> onError);
