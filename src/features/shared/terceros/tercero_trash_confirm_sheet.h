#pragma once

#include <QString>

class QWidget;

// Asks before a record goes to the bin (or a supplier's bank account is
// deleted). Modal; true only when the user pressed the confirm button —
// "Cancelar", Escape and a tap outside the dialog all give false.
bool showTerceroTrashConfirmSheet(QWidget *context, const QString &message,
                                  const QString &title = QStringLiteral("Enviar a papelera"),
                                  const QString &confirmLabel = QStringLiteral("Enviar a papelera"));
