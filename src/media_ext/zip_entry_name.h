#pragma once

#include <QString>

class QuaZip;

// The name of the ZIP's current entry. A name with the UTF-8 flag is UTF-8;
// one without it is read from an Info-ZIP Unicode Path field that matches its
// bytes, else as CP437 (what archivers without the flag write). Empty when
// the entry cannot be read.
QString currentZipEntryName(QuaZip &zip);

// CP437 bytes as text; ASCII stays as it is.
QString fromCp437(const QByteArray &bytes);
