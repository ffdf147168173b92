#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Writes a SIRE ZIP into `carpeta` (the user's documents folder when empty)
// under the suggested name reduced to a safe base name, with ".zip" added
// unless it already ends so (case-sensitive), replacing a file of that
// name. Gives the written path, or none when anything fails (no folder, a
// write error): the fallback of a save whose chosen path failed.
QCoro::Task<std::optional<QString>> saveZipBytes(QByteArray bytes, QString nombreSugerido, QString carpeta = {});
