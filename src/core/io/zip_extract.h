#pragma once

#include <QString>

// Bounds on unpacking an archive to disk, so a small download cannot fill the disk.
struct ZipExtractLimits
{
    qint64 maxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    int maxEntries = 20000;
};

// Unpacks the ZIP file at `zipPath` into `targetDir`, which must exist.
// Entries with an absolute path, a drive letter, a ".." step or a link type
// are refused, as is an archive that inflates past `limits`; any refusal or
// read error throws AppException and may leave a partial tree behind (the
// caller owns the folder). Blocking: run it on a worker.
void extractZipSafely(const QString &zipPath, const QString &targetDir, const ZipExtractLimits &limits = {});
