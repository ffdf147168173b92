// The library's one export: the loader (core/io/media_extension.h) asks it
// for each part by name.
#include "core/io/media_extension.h"
#include "media_ext/libjpeg_codec.h"
#include "media_ext/qt_pdf_view.h"
#include "media_ext/quazip_archive.h"

#include <QtGlobal>

#include <cstring>

extern "C" Q_DECL_EXPORT const void *korvan_media_ext_part(const char *name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, ZipPart::kPartName) == 0)
        return &quazipPart();
    if (std::strcmp(name, JpegCodecPart::kPartName) == 0)
        return &libjpegCodec();
    if (std::strcmp(name, PdfContinuousViewPart::kPartName) == 0)
        return &qtPdfViewPart();
    return nullptr;
}

// The entry's type is the loader's.
static_assert(std::is_same_v<decltype(&korvan_media_ext_part), MediaExtensionEntry>);
