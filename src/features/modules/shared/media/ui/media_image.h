#pragma once

#include "features/modules/shared/media/image_metadata.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

// A picture decoded for the media utilities: the first frame, in 32-bit
// pixels (RGB32, or premultiplied ARGB32 when it has alpha), with what its
// file carried besides the pixels.
struct DecodedPicture
{
    QImage image;
    ImageMetadata metadata;
    int orientation = 1; // the EXIF orientation recorded in the file
};

// Pictures up to this many megabytes of pixels decode on these paths (Qt's
// default of 256 refuses a 12000 × 9000 photo); larger ones do not decode.
inline constexpr int kMediaDecodeLimitMb = 1024;
// Longer side of pictures for PDF pages and of rectified pictures.
inline constexpr int kMediaLongerSideCap = 3508;

// Decodes the first frame as stored (no orientation applied); none when the
// bytes are no picture the image readers know.
std::optional<DecodedPicture> decodePicture(const QByteArray &bytes);
// The size of the first frame as stored, without decoding the pixels.
std::optional<QSize> storedPictureSize(const QByteArray &bytes);

// The pixels turned and mirrored as an EXIF orientation asks (2 to 8).
QImage applyExifOrientation(const QImage &image, int orientation);
// Applies the recorded orientation and drops its tag from the metadata.
void makeUpright(DecodedPicture &picture);
// The same, decoded and made upright in one step.
std::optional<DecodedPicture> decodeUprightPicture(const QByteArray &bytes);

// The upright picture scaled to cover `box` and cut to it around its middle,
// for thumbnails: large photos are decoded at a reduced size where the format
// allows (JPEG), so a full photo never decodes whole for a small tile. None
// when the bytes are no picture or the box is empty.
std::optional<QImage> decodeCoverThumbnail(const QByteArray &bytes, QSize box);

// The picture scaled (bicubic) so its longer side is `cap`, when it exceeds it.
QImage capLongerSide(const QImage &image, int cap = kMediaLongerSideCap);

// The media utilities' JPEG: quality 96, 4:4:4, JFIF, the metadata kept.
// Transparent parts are laid on white.
QByteArray encodeMediaJpeg(const QImage &image, const ImageMetadata &metadata);
