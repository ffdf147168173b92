#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// A file name that came from outside (the service, a record) made safe to
// join to a folder: the last path component only, no control characters or
// characters Windows forbids, no "..", no trailing dots or blanks, and no
// reserved device name (CON, NUL, COM1, …). A name with nothing left becomes `fallback`.
QString safeFileBaseName(const QString &name, const QString &fallback = QStringLiteral("archivo"));

// Where a save dialog's answer points: the chosen path itself when it already
// ends with the suggested name's extension (also as a numbered copy such as
// "informe.pdf (2)"); an existing folder joined with the suggested name made
// safe; otherwise the chosen path as a file, with the extension added.
QString resolveSaveFileDestination(const QString &chosenPath, const QString &suggestedName);

// Writes the bytes to `path` through a temporary file that replaces the old
// one only once everything is written. Creates no folder. Fails with an
// AppException for any file-system error.
QCoro::Task<void> writeBytesToPath(QString path, QByteArray bytes);

// Copies the file at `source` to `path` in chunks through a temporary file
// beside it that replaces the old one only once the copy is complete, so a
// failed write leaves the old file whole. Fails with an AppException.
QCoro::Task<void> copyFileToPath(QString path, QString source);

// Saves where the user chose; none when the dialog was cancelled (empty
// path). Write failures reach the caller.
QCoro::Task<std::optional<QString>> persistSaveFileBytes(QByteArray bytes, QString suggestedName, QString chosenPath);
// The same destination rule for a document already written to a file (a
// long PDF, never held in memory whole): copied by copyFileToPath. The
// source stays where it is.
QCoro::Task<std::optional<QString>> persistSaveFileFrom(QString sourcePath, QString suggestedName, QString chosenPath);
