/*
 * Turns a dialog's finished and destroyed signals into one awaited answer, held in a result that
 * both handlers share. askDialog builds on that wait and replaces a missing answer with the
 * caller's fallback code.
 */
#include "core/ui/dialog_wait.h"

#include "core/async/async_result.h"

#include <QDialog>

QCoro::Task<std::optional<int>> awaitDialogFinished(QDialog *dialog)
{
    if (!dialog)
        co_return std::nullopt;
    AsyncResult<std::optional<int>> answer;
    QObject::connect(dialog, &QDialog::finished, [answer](int code) mutable { answer.setValue(code); });
    // A dialog that finished still emits destroyed later, so this handler also runs after an
    // answer was given.
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.setValue(std::nullopt); });
    const std::optional<int> code = co_await answer;
    co_return code;
}

QCoro::Task<int> askDialog(QDialog *dialog, int whenGone)
{
    if (!dialog)
        co_return whenGone;
    // Connected before the dialog opens: an answer given at once is not missed.
    QCoro::Task<std::optional<int>> finished = awaitDialogFinished(dialog);
    dialog->open();
    const std::optional<int> code = co_await std::move(finished);
    co_return code.value_or(whenGone);
}
