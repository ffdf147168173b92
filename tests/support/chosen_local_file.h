#pragma once

#include "core/ui/local_document_picker.h"

#include <optional>

namespace test_support {

// A file as the platform's open dialog hands it over, from /tmp.
inline PlatformFile fileOf(const QString &name, const QByteArray &bytes)
{
    PlatformFile f;
    f.name = name;
    f.path = QStringLiteral("/tmp/") + name;
    f.bytes = bytes;
    return f;
}

// The file the next "dialog" hands over; none: cancelled.
inline void chooseFile(std::optional<PlatformFile> file)
{
    setLocalDocumentFileChooserForTests([file](QWidget *, const QString &) { return file; });
}

} // namespace test_support
