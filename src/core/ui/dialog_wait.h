#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

class QDialog;

// The dialog's result code once it finishes, or none when it goes first
// (with the window it belongs to). Safe with Qt::WA_DeleteOnClose, unlike
// awaiting QDialog::finished through QCoro (see untilDestroyed in core/async):
// the caller resumes inside finished(), while the dialog still exists.
QCoro::Task<std::optional<int>> awaitDialogFinished(QDialog *dialog);

// The one way to ask a question in a dialog: opens it (window-modal) and
// waits for its answer, the code it finished with, or `whenGone` when it went
// first with its window. Never a nested event loop.
QCoro::Task<int> askDialog(QDialog *dialog, int whenGone = 0);
