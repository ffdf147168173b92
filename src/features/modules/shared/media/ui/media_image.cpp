/*
 * Turns encoded picture bytes into upright or as-stored 32-bit images and writes such images back
 * out as JPEG. The decoders keep Qt's automatic rotation off: pixels arrive as stored, the EXIF
 * orientation is read from the bytes, and applyExifOrientation turns the pixels. Decoded pixels go
 * through toWorkingFormat. Bytes that do not decode give an empty optional, while an image that
 * cannot be allocated during capping or encoding throws std::bad_alloc.
 */
#include "features/modules/shared/media/ui/media_image.h"

#include "features/modules/shared/media/jpeg_encoder.h"
#include "features/modules/shared/media/pixel_resampling.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The view borrows the image's memory, so the image must outlive it and stay unmodified meanwhile.
PixelView pixelView(const QImage &image)
{
    return {image.constBits(), image.width(), image.height(), image.bytesPerLine()};
}

MutablePixelView mutablePixelView(QImage &image)
{
    // bits() detaches an image that shares its pixels, so writes through this view cannot reach
    // another QImage.
    return {image.bits(), image.width(), image.height(), image.bytesPerLine()};
}

QImage toWorkingFormat(QImage image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    return image;
}

} // namespace

std::optional<DecodedPicture> decodePicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Rotation by the reader would make makeUpright turn the picture a second time.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kMediaDecodeLimitMb);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    DecodedPicture picture;
    picture.metadata = readImageMetadata(bytes);
    // The profile found in the file wins; the one Qt attached to the image only fills the gap.
    if (picture.metadata.icc.isEmpty() && image.colorSpace().isValid())
        picture.metadata.icc = image.colorSpace().iccProfile();
    picture.orientation = exifOrientation(picture.metadata.exif);
    picture.image = toWorkingFormat(std::move(image));
    if (picture.image.isNull()) // the conversion could not allocate
        return std::nullopt;
    return picture;
}

std::optional<QSize> storedPictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // A format that cannot tell its size without decoding also ends here, so none does not prove
    // the picture unreadable.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

QImage applyExifOrientation(const QImage &image, int orientation)
{
    // Positive angles turn clockwise: a 4000 × 3000 picture with orientation 6 becomes 3000 ×
    // 4000.
    const auto turned = [&image](int degrees) { return image.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5: // transpose
        return turned(90).mirrored(true, false);
    case 6:
        return turned(90);
    case 7: // transverse
        return turned(90).mirrored(false, true);
    case 8:
        return turned(270);
    default:
        return image;
    }
}

void makeUpright(DecodedPicture &picture)
{
    if (picture.orientation == 1)
        return;
    picture.image = applyExifOrientation(picture.image, picture.orientation);
    // The tag must go together with the turn, or a later reader would rotate upright pixels again.
    picture.metadata.exif = exifWithoutOrientation(picture.metadata.exif);
    picture.orientation = 1;
}

std::optional<DecodedPicture> decodeUprightPicture(const QByteArray &bytes)
{
    std::optional<DecodedPicture> picture = decodePicture(bytes);
    if (picture)
        makeUpright(*picture);
    return picture;
}

std::optional<QImage> decodeCoverThumbnail(const QByteArray &bytes, QSize box)
{
    if (bytes.isEmpty() || box.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kMediaDecodeLimitMb);
    const int orientation = exifOrientation(readImageMetadata(bytes).exif);
    // Orientations 5 to 8 swap width and height.
    const bool quarterTurn = orientation >= 5;
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        // The stored size whose upright form still covers the box.
        const QSize upright = quarterTurn ? stored.transposed() : stored;
        // The larger ratio makes both sides cover. Stored 4000 × 3000 with orientation 6 is 3000 ×
        // 4000 upright; for a 750 × 500 box the scale is max(0.25, 0.125) = 0.25, so the reader is
        // asked for 1000 × 750.
        const double scale = std::max(double(box.width()) / upright.width(), double(box.height()) / upright.height());
        if (scale < 1) {
            reader.setScaledSize(QSize(std::max(1, int(std::ceil(stored.width() * scale))),
                                       std::max(1, int(std::ceil(stored.height() * scale)))));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    image = applyExifOrientation(toWorkingFormat(std::move(image)), orientation);
    // Still needed after a reduced decode: it settles the rounding and enlarges pictures smaller
    // than the box. In the example above it gives 750 × 1000, and the cut starts at row 250.
    const QImage covered = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (covered.isNull())
        return std::nullopt;
    return covered.copy((covered.width() - box.width()) / 2, (covered.height() - box.height()) / 2, box.width(),
                        box.height());
}

QImage capLongerSide(const QImage &image, int cap)
{
    const PixelSize target = cappedLongerSide({image.width(), image.height()}, cap);
    if (target.width == image.width() && target.height == image.height())
        return image;
    // The views carry no pixel format, so source and target must share one of the 32-bit formats.
    const QImage source = toWorkingFormat(image);
    QImage out(target.width, target.height, source.format());
    if (out.isNull())
        throw std::bad_alloc();
    resizeBicubic(pixelView(source), mutablePixelView(out));
    // A newly made QImage has no colour space; without this the scaled picture would lose its own.
    out.setColorSpace(source.colorSpace());
    return out;
}

QByteArray encodeMediaJpeg(const QImage &image, const ImageMetadata &metadata)
{
    QImage opaque;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    } else {
        opaque = image.convertToFormat(QImage::Format_RGB32);
    }
    // Checks both branches at once; a null input image ends here too.
    if (opaque.isNull())
        throw std::bad_alloc();
    return encodeJpeg(pixelView(opaque), metadata);
}
