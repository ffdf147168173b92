#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// Asks where to save: the save dialog with a title, a suggested file name
// and the allowed extensions (without dots). None when cancelled. The dialog
// is window-modal to `parent` and awaited, never run in a nested loop.
QCoro::Task<std::optional<QString>> pickSaveFilePath(QWidget *parent, QString title, QString suggestedName,
                                                     QStringList extensions);

// Tests answer the dialog themselves; an empty function restores the real one.
using SaveFilePathPicker =
    std::function<QCoro::Task<std::optional<QString>>(QWidget *parent, QString title, QString suggestedName,
                                                      QStringList extensions)>;
void setSaveFilePathPickerForTests(SaveFilePathPicker picker);
