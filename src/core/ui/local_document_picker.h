#pragma once

#include "core/io/local_document.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// The file-open dialog's filter for the allowed kinds (both letter cases, for
// file systems that tell them apart).
QString localDocumentDialogFilter(bool allowImages, bool allowPdf);

// Lets the user pick one PDF and/or image; the file is read off the GUI
// thread. None when cancelled (silently) or when the file is unreadable or of
// the wrong kind (the message goes to `onError`). The dialog is modal to
// `parent`, or to the active window.
QCoro::Task<std::optional<LocalPickedFile>> pickLocalDocument(bool allowImages, bool allowPdf,
                                                              std::function<void(const QString &)> onError,
                                                              QWidget *parent = nullptr);

// Lets the user choose one file of `filter` (the platform's open dialog);
// none when cancelled. Tests choose through the same seam as below.
std::optional<PlatformFile> chooseLocalFile(QWidget *parent, const QString &filter);

// Tests choose the file themselves (none: cancelled); the chosen file then
// goes through the same reading and checks. An empty function restores the
// real dialog.
using LocalDocumentFileChooser = std::function<std::optional<PlatformFile>(QWidget *parent, const QString &filter)>;
void setLocalDocumentFileChooserForTests(LocalDocumentFileChooser chooser);
