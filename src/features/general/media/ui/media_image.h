#pragma once

#include "features/general/media/image_metadata.h"
#include "features/general/media/picture_header.h"
#include "features/general/media/picture_turn.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// A picture decoded for the media utilities: the first frame, in 32-bit
// pixels (RGB32, or premultiplied ARGB32 when it has alpha), with what its
// file carried besides the pixels.
struct DecodedPicture
{
    QImage image;
    ImageMetadata metadata;
    int orientation = 1; // the EXIF orientation that still applies to `image`
};

// Longer side of pictures for PDF pages and of rectified pictures.
inline constexpr int kMediaLongerSideCap = 3508;

// The one way the media utilities read a picture. The declared size comes
// from the header alone; above kMediaPixelCeiling every read fails with
// pictureTooLargeText. A JPEG (nearly every photo) decodes in the DCT at the
// fewest eighths that still cover what the step needs, its pixels laid out
// upright (and turned further when asked) as they are decoded, so a step never
// holds more than the one picture it asked for. Other formats decode whole
// through Qt's readers and are turned in one pass afterwards.
class MediaImageReader
{
public:
    explicit MediaImageReader(QByteArray bytes);

    // The size the header declares, as stored; none when the bytes are no
    // picture the readers know.
    std::optional<QSize> storedSize() const { return m_stored; }
    // The same once upright.
    std::optional<QSize> uprightSize() const;
    int orientation() const { return m_orientation; }
    // The turn that brings the stored pixels upright.
    PictureTurn uprightTurn() const { return PictureTurn::fromExifOrientation(m_orientation); }
    bool tooLarge() const;

    // The first frame upright, then turned by `further`, at least `atLeast`
    // (of the result; empty: the whole picture) where the format can decode
    // smaller; the orientation tag is dropped from its metadata. None when the
    // bytes are no picture; fails with AppException when the picture is over
    // the ceiling or does not fit in memory.
    std::optional<DecodedPicture> read(PictureTurn further = {}, QSize atLeast = {}) const;
    // The first frame upright and scaled (bicubic) to `size`, decoded no
    // larger than that needs; a JPEG whose rows come from the top is scaled
    // band by band while it decodes. None and failures as read().
    std::optional<DecodedPicture> readScaled(QSize size) const;
    // The first frame whole and as stored, its orientation still to apply.
    std::optional<DecodedPicture> readAsStored() const;

private:
    std::optional<DecodedPicture> decode(PictureTurn turn, QSize atLeast, QSize scaledTo = {}) const;

    QByteArray m_bytes;
    std::optional<QSize> m_stored;
    bool m_jpeg = false; // decoded by our own JPEG path
    int m_orientation = 1;
};

// Decodes the first frame as stored (no orientation applied); none when the
// bytes are no picture the image readers know. Fails above the ceiling.
std::optional<DecodedPicture> decodePicture(const QByteArray &bytes);
// The same made upright, its orientation tag dropped from the metadata.
std::optional<DecodedPicture> decodeUprightPicture(const QByteArray &bytes);
// The upright picture with its longer side at most `cap` (bicubic), decoded
// no larger than that needs. None when the bytes are no picture; fails above
// the ceiling.
std::optional<DecodedPicture> decodeCappedUprightPicture(const QByteArray &bytes, int cap = kMediaLongerSideCap);

// The pixels laid out by `turn`, in one pass (mirrors in place).
QImage turnedImage(QImage image, PictureTurn turn);

// The upright picture scaled to cover `box` and cut to it around its middle,
// for thumbnails, decoded no larger than the box needs. None when the bytes
// are no picture, the box is empty or the picture is over the ceiling.
std::optional<QImage> decodeCoverThumbnail(const QByteArray &bytes, QSize box);

// The picture scaled (bicubic) to `size`.
QImage resizedBicubic(const QImage &image, QSize size);
// The picture scaled (bicubic) so its longer side is `cap`, when it exceeds it.
QImage capLongerSide(const QImage &image, int cap = kMediaLongerSideCap);

// The media utilities' JPEG: quality 96, 4:4:4, JFIF, the metadata kept.
// Transparent parts are laid on white.
QByteArray encodeMediaJpeg(const QImage &image, const ImageMetadata &metadata);
