#pragma once

#include "features/general/media/image_metadata.h"
#include "features/general/media/pixel_buffer.h"

#include <QByteArray>

// Writes opaque 32-bit pixels (the alpha byte is ignored) as a baseline JPEG:
// quality 96, three components at full resolution (4:4:4), a JFIF header,
// and the given EXIF block and ICC profile when not empty. An EXIF block too
// large for one segment, or a profile that is not an RGB profile, is left
// out. Fails with AppException when the encoder cannot write the picture.
QByteArray encodeJpeg(const PixelView &pixels, const ImageMetadata &metadata);
