#pragma once

#include <QByteArray>

// What a picture file carries besides its pixels and is kept when the picture
// is written again as JPEG.
struct ImageMetadata
{
    QByteArray exif; // the EXIF TIFF structure, without the "Exif\0\0" prefix of JPEG files
    QByteArray icc;  // the ICC colour profile
};

// The EXIF block and colour profile of a JPEG, PNG or WebP file; empty parts
// where the file has none or is of another format. Never fails.
ImageMetadata readImageMetadata(const QByteArray &encoded);

// The orientation tag (1 to 8) of an EXIF block; 1 when absent or invalid.
int exifOrientation(const QByteArray &exif);
// The EXIF block without its orientation tag (unchanged when it has none).
// The entry is taken out of its directory in place, so every other offset
// in the block stays valid.
QByteArray exifWithoutOrientation(const QByteArray &exif);
