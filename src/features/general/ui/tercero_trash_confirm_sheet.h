#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// Asks before a record goes to the bin (or a supplier's bank account is
// deleted). Modal, and awaited rather than run in a nested event loop: the
// task ends when the dialog closes, true only when the user pressed the
// confirm button — "Cancelar", Escape, a tap outside the dialog and the
// context going away all give false.
QCoro::Task<bool> showTerceroTrashConfirmSheet(QWidget *context, QString message,
                                               QString title = QStringLiteral("Enviar a papelera"),
                                               QString confirmLabel = QStringLiteral("Enviar a papelera"));
