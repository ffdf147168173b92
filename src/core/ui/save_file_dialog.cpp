/*
 * Asks for a save path in a coroutine: a picker set by a test answers first, otherwise a
 * QFileDialog opens in the documents folder and the coroutine is suspended until it finishes.
 * Cancelling, or a dialog that is gone by then, gives an empty optional.
 */
#include "core/ui/save_file_dialog.h"

#include "core/ui/dialog_wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {

SaveFilePathPicker &testPicker()
{
    static SaveFilePathPicker picker;
    return picker;
}

// The extensions pdf and csv give "PDF, CSV (*.pdf *.PDF *.csv *.CSV)", so both spellings match
// where file names are case-sensitive; an empty list gives no filter.
QString filterFor(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
    if (patterns.isEmpty())
        return {};
    return extensions.join(QStringLiteral(", ")).toUpper() + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

} // namespace

void setSaveFilePathPickerForTests(SaveFilePathPicker picker)
{
    testPicker() = std::move(picker);
}

QCoro::Task<std::optional<QString>> pickSaveFilePath(QWidget *parent, QString title, QString suggestedName,
                                                     QStringList extensions)
{
    if (testPicker()) {
        // Copied, so that replacing the picker during the wait cannot destroy the function being
        // awaited.
        const SaveFilePathPicker picker = testPicker();
        std::optional<QString> path = co_await picker(parent, title, suggestedName, extensions);
        co_return path;
    }
    QWidget *owner = parent ? parent->window() : QApplication::activeWindow();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(owner, title, folder + QLatin1Char('/') + suggestedName,
                                                   filterFor(extensions));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!extensions.isEmpty())
        dialog->setDefaultSuffix(extensions.first());
    dialog->open();
    // The dialog deletes itself on closing, so it must be checked again after the wait; an empty
    // result never equals Accepted.
    const QPointer<QFileDialog> watched = dialog;
    const std::optional<int> result = co_await awaitDialogFinished(dialog.data());
    std::optional<QString> path;
    if (result == QDialog::Accepted && watched && !watched->selectedFiles().isEmpty()) {
        const QString chosen = watched->selectedFiles().constFirst();
        if (!chosen.isEmpty())
            path = chosen;
    }
    co_return path;
}
