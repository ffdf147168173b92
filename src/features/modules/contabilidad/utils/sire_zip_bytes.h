#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QString>

// A SIRE proposal arrives as a ZIP archive, but while SUNAT still prepares
// it the service may hand back a ticket number instead. These tell the two
// apart before the bytes go anywhere, without reading the archive.

// Raised by assertValidSireZipBytes; the message is worded for the user.
class SireZipBytesException : public AppException
{
public:
    using AppException::AppException;
};

// "PK" at the start and, from 22 bytes on, the end-of-central-directory
// record within the last 65,557 bytes; content over 30 bytes that starts
// with "PK" passes without it.
bool isValidSireZipBytes(const QByteArray &bytes);

// Returns when isValidSireZipBytes() accepts the bytes; else throws
// SireZipBytesException naming `label` ("descarga compras SIRE", …).
void assertValidSireZipBytes(const QByteArray &bytes, const QString &label);
