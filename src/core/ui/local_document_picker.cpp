/*
 * Lets the user choose a local file and hands it on either as a bare name and path or as a loaded,
 * checked document. A process-wide chooser function, when set, stands in for the system dialog in
 * both entry points; the rest of the path is the same. A cancelled choice ends both with no value,
 * before any loading starts.
 */
#include "core/ui/local_document_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// A function-local static, so it is built on first use; an empty function means the real dialog is
// used.
LocalDocumentFileChooser &testFileChooser()
{
    static LocalDocumentFileChooser chooser;
    return chooser;
}

} // namespace

void setLocalDocumentFileChooserForTests(LocalDocumentFileChooser chooser)
{
    testFileChooser() = std::move(chooser);
}

QString localDocumentDialogFilter(bool allowImages, bool allowPdf)
{
    QStringList patterns;
    // Each extension is listed twice: pdf gives "*.pdf *.PDF".
    for (const QString &extension : localDocumentExtensions(allowImages, allowPdf))
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    // With no extension allowed the filter is empty, rather than a "Documentos ()" entry that
    // matches nothing.
    if (patterns.isEmpty())
        return {};
    return QStringLiteral("Documentos (%1)").arg(patterns.join(QLatin1Char(' ')));
}

std::optional<PlatformFile> chooseLocalFile(QWidget *parent, const QString &filter)
{
    // The active window can be null too; the dialog then has no owner.
    QWidget *owner = parent ? parent : QApplication::activeWindow();
    if (testFileChooser())
        return testFileChooser()(owner, filter);
    const QString path = QFileDialog::getOpenFileName(owner, QStringLiteral("Seleccionar archivo"), QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    PlatformFile file;
    file.name = QFileInfo(path).fileName();
    file.path = path;
    return file;
}

QCoro::Task<std::optional<LocalPickedFile>> pickLocalDocument(bool allowImages, bool allowPdf,
                                                              std::function<void(const QString &)> onError,
                                                              QWidget *parent)
{
    QWidget *owner = parent ? parent : QApplication::activeWindow();
    if (testFileChooser()) {
        std::optional<PlatformFile> chosen = testFileChooser()(owner, localDocumentDialogFilter(allowImages, allowPdf));
        // An empty choice means cancelled, so it returns without calling onError, just as an empty
        // path does below.
        if (!chosen)
            co_return std::nullopt;
        PlatformFile file = std::move(*chosen);
        std::optional<LocalPickedFile> picked = co_await loadPickedDocument(std::move(file), allowImages, allowPdf,
                                                                           std::move(onError));
        co_return picked;
    }
    const QString path = QFileDialog::getOpenFileName(owner, QStringLiteral("Seleccionar archivo"), QString(),
                                                      localDocumentDialogFilter(allowImages, allowPdf));
    if (path.isEmpty())
        co_return std::nullopt;
    PlatformFile file;
    file.name = QFileInfo(path).fileName();
    file.path = path;
    co_return co_await loadPickedDocument(std::move(file), allowImages, allowPdf, std::move(onError));
}
