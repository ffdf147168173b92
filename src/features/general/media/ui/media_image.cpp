/*
 * Turns picture bytes into upright or as-stored QImages, scales them, cuts thumbnails and encodes
 * JPEGs. MediaImageReader learns the stored size and orientation on construction; its read methods
 * then all go through decode(), which checks the pixel ceiling, decodes by the JPEG decoder or
 * Qt's reader, and applies one combined turn. Bytes that cannot be decoded give none, while
 * pictures that are too large throw AppException, except in decodeCoverThumbnail, which logs and
 * gives none. Failed allocations while resizing or encoding throw std::bad_alloc.
 */
#include "features/general/media/ui/media_image.h"

#include "core/errors/app_exception.h"
#include "features/general/media/jpeg_decoder.h"
#include "features/general/media/jpeg_encoder.h"
#include "features/general/media/pixel_resampling.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDebug>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Qt's readers allocate no more than the ceiling's pixels (a backstop for a
// header that says less than the file holds).
constexpr int kDecodeLimitMb = int(kMediaPixelCeiling * 4 / (1024 * 1024)) + 1;

// The view only points into the image, which must outlive it and keep its pixels where they are.
PixelView pixelView(const QImage &image)
{
    return {image.constBits(), image.width(), image.height(), image.bytesPerLine()};
}

// bits() detaches an image that shares its pixels, so writing through the view leaves other copies
// alone.
MutablePixelView mutablePixelView(QImage &image)
{
    return {image.bits(), image.width(), image.height(), image.bytesPerLine()};
}

// The pixel routines read 32-bit pixels only, and mixing neighbours needs premultiplied colour. A
// failed conversion leaves a null image for the caller to check.
QImage toWorkingFormat(QImage image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image.convertTo(format);
    return image;
}

QSize toQSize(PixelSize size)
{
    return {size.width, size.height};
}

PixelSize toPixelSize(QSize size)
{
    return {size.width(), size.height()};
}

[[noreturn]] void throwTooBigToProcess()
{
    throw AppException(QStringLiteral("La imagen es demasiado grande para procesarla."));
}

} // namespace

MediaImageReader::MediaImageReader(QByteArray bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.isEmpty())
        return;
    // Only a JPEG with the rgb flag set takes the JPEG path in decode(); others are sized here by
    // their declared size or Qt's reader and decoded by Qt. If no size is found, m_stored stays
    // empty and every read gives none.
    if (const std::optional<JpegFrame> frame = readJpegFrame(m_bytes); frame && frame->rgb) {
        m_stored = toQSize(frame->size);
        m_jpeg = true;
    } else if (const std::optional<QSize> declared = declaredPictureSize(m_bytes)) {
        m_stored = declared;
    } else {
        QBuffer buffer(&m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty())
            m_stored = size;
    }
    if (m_stored)
        m_orientation = exifOrientation(readImageMetadata(m_bytes).exif);
}

std::optional<QSize> MediaImageReader::uprightSize() const
{
    if (!m_stored)
        return std::nullopt;
    // A picture stored as 4000×3000 with orientation 6 is transposed, so it reports 3000×4000.
    return uprightTurn().transpose ? m_stored->transposed() : *m_stored;
}

bool MediaImageReader::tooLarge() const
{
    return m_stored && exceedsPixelCeiling(*m_stored);
}

std::optional<DecodedPicture> MediaImageReader::read(PictureTurn further, QSize atLeast) const
{
    // The upright turn comes first, as the order of turns matters. Orientation 6 followed by a
    // quarter clockwise gives no transposition and both mirrors, a half turn done in one layout.
    // `atLeast` is measured on the turned picture.
    std::optional<DecodedPicture> picture = decode(uprightTurn().then(further), atLeast);
    if (picture) {
        // Laid out anew: the recorded orientation no longer describes the pixels.
        picture->metadata.exif = exifWithoutOrientation(picture->metadata.exif);
        picture->orientation = 1;
    }
    return picture;
}

std::optional<DecodedPicture> MediaImageReader::readScaled(QSize size) const
{
    std::optional<DecodedPicture> picture = decode(uprightTurn(), size, size);
    if (picture) {
        picture->metadata.exif = exifWithoutOrientation(picture->metadata.exif);
        picture->orientation = 1;
        // decode() reaches the exact size only for some JPEGs; transposed, bottom-up and
        // Qt-decoded pictures are resized here.
        if (picture->image.size() != size)
            picture->image = resizedBicubic(picture->image, size);
    }
    return picture;
}

std::optional<DecodedPicture> MediaImageReader::readAsStored() const
{
    // Neither turned nor scaled, so the EXIF data stays untouched and the orientation is handed on
    // for the caller to apply.
    std::optional<DecodedPicture> picture = decode({}, {});
    if (picture)
        picture->orientation = m_orientation;
    return picture;
}

std::optional<DecodedPicture> MediaImageReader::decode(PictureTurn turn, QSize atLeast, QSize scaledTo) const
{
    if (!m_stored)
        return std::nullopt;
    // Checked before any pixels are allocated, from the size read on construction.
    if (tooLarge())
        throw AppException(pictureTooLargeText(*m_stored));
    DecodedPicture picture;
    picture.metadata = readImageMetadata(m_bytes);
    if (m_jpeg) {
        // The stored size that still covers what was asked once turned.
        const QSize storedAtLeast = turn.transpose ? atLeast.transposed() : atLeast;
        const PixelSize frame = toPixelSize(*m_stored);
        const int eighths = jpegEighthsCovering(frame, toPixelSize(storedAtLeast));
        // The image has the turned layout: a scaled frame of 2000×1500 under a transposing turn
        // needs 1500×2000.
        const QSize size = toQSize(turn.applied(jpegScaledSize(frame, eighths)));
        // Allocated outside the try below, so a lack of memory reaches the caller as an exception
        // and is not taken for an undecodable file.
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            throwTooBigToProcess();
        // Rows that come from the top are scaled as they are decoded.
        QImage scaled;
        // The resizer needs output rows completed from the top. A transposition fills columns and
        // a vertical mirror starts at the bottom, so of the EXIF orientations only 1 and 2
        // qualify; a left-to-right mirror keeps the row order.
        if (scaledTo.isValid() && scaledTo != size && !turn.transpose && !turn.mirrorY) {
            scaled = QImage(scaledTo, QImage::Format_RGB32);
            if (scaled.isNull())
                throw std::bad_alloc(); // as resizedBicubic fails
        }
        try {
            if (scaled.isNull()) {
                decodeJpeg(m_bytes, eighths, turn, mutablePixelView(image));
            } else {
                // Both views of `image` show the same pixels, because it is unshared and bits()
                // does not detach it. If decoding throws, the resizer's destructor waits for
                // running bands before either image can go.
                StreamedBicubicResize resize(pixelView(image), mutablePixelView(scaled));
                const std::function<void(int)> rowsDone = [&resize](int rows) { resize.sourceRowsReady(rows); };
                decodeJpeg(m_bytes, eighths, turn, mutablePixelView(image), rowsDone);
                // Runs the bands still left and waits for all of them; only then may the decoded
                // image be freed.
                resize.finish();
            }
        } catch (const AppException &e) {
            qDebug().noquote() << QStringLiteral("[MediaImageReader] ") + e.message();
            return std::nullopt;
        }
        if (!scaled.isNull())
            image = std::move(scaled); // the decoded picture is freed here
        // Set after the swap above, since the scaled image starts without a colour space. This
        // only tags the pixels and does not convert them.
        if (!picture.metadata.icc.isEmpty())
            image.setColorSpace(QColorSpace::fromIccProfile(picture.metadata.icc));
        picture.image = std::move(image);
    } else {
        // Qt's path decodes at full size and ignores `atLeast` and `scaledTo`; readScaled()
        // resizes afterwards.
        QBuffer buffer;
        buffer.setData(m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The turn is applied below, so a reader that also followed the EXIF orientation would
        // turn the picture twice.
        reader.setAutoTransform(false);
        reader.setAllocationLimit(kDecodeLimitMb);
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        // Profiles found in the metadata win; Qt's is kept only when there is none, so that a
        // later encode can still write it.
        if (picture.metadata.icc.isEmpty() && image.colorSpace().isValid())
            picture.metadata.icc = image.colorSpace().iccProfile();
        image = toWorkingFormat(std::move(image));
        if (image.isNull()) // the conversion could not allocate
            throwTooBigToProcess();
        picture.image = turnedImage(std::move(image), turn);
        if (picture.image.isNull())
            throwTooBigToProcess();
    }
    return picture;
}

std::optional<DecodedPicture> decodePicture(const QByteArray &bytes)
{
    return MediaImageReader(bytes).readAsStored();
}

std::optional<DecodedPicture> decodeUprightPicture(const QByteArray &bytes)
{
    return MediaImageReader(bytes).read();
}

std::optional<DecodedPicture> decodeCappedUprightPicture(const QByteArray &bytes, int cap)
{
    const MediaImageReader reader(bytes);
    const std::optional<QSize> upright = reader.uprightSize();
    if (!upright)
        return std::nullopt;
    // With a cap of 1600, an upright 4000×3000 becomes 1600×1200. A picture within the cap asks
    // for its own size and is not resampled.
    return reader.readScaled(toQSize(cappedLongerSide(toPixelSize(*upright), cap)));
}

QImage turnedImage(QImage image, PictureTurn turn)
{
    if (turn.transpose) {
        // Qt's quarter turn is its fast path; a quarter turn is a transposition
        // mirrored left to right.
        image = image.transformed(QTransform().rotate(90));
        // The rotation has already made one left-to-right mirror, so the wanted one is flipped.
        // Orientation 6 then needs nothing more, while orientation 5, a bare transposition, still
        // needs a mirror to undo it.
        turn.mirrorX = !turn.mirrorX;
    }
    if (turn.mirrorX || turn.mirrorY)
        image = std::move(image).mirrored(turn.mirrorX, turn.mirrorY);
    return image;
}

std::optional<QImage> decodeCoverThumbnail(const QByteArray &bytes, QSize box)
{
    if (bytes.isEmpty() || box.isEmpty())
        return std::nullopt;
    const MediaImageReader reader(bytes);
    const std::optional<QSize> upright = reader.uprightSize();
    if (!upright)
        return std::nullopt;
    if (reader.tooLarge()) {
        qDebug().noquote() << QStringLiteral("[decodeCoverThumbnail] ") + pictureTooLargeText(*reader.storedSize());
        return std::nullopt;
    }
    // The larger ratio makes both sides cover the box. For 400×200 and a 100×100 box the ratios
    // are 0.25 and 0.5, so 200×100 is asked for; the final copy takes the middle 100 columns from
    // x = 50. When the picture would have to grow, `atLeast` stays invalid.
    const double scale = std::max(double(box.width()) / upright->width(), double(box.height()) / upright->height());
    QSize atLeast;
    if (scale < 1)
        atLeast = QSize(std::max(1, int(std::ceil(upright->width() * scale))),
                        std::max(1, int(std::ceil(upright->height() * scale))));
    std::optional<DecodedPicture> picture;
    try {
        picture = reader.read({}, atLeast);
    } catch (const AppException &e) {
        qDebug().noquote() << QStringLiteral("[decodeCoverThumbnail] ") + e.message();
        return std::nullopt;
    }
    if (!picture)
        return std::nullopt;
    const QImage covered = picture->image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (covered.isNull())
        return std::nullopt;
    return covered.copy((covered.width() - box.width()) / 2, (covered.height() - box.height()) / 2, box.width(),
                        box.height());
}

QImage resizedBicubic(const QImage &image, QSize size)
{
    // An image already of that size comes back in its own format; any other result is RGB32 or
    // premultiplied ARGB32.
    if (image.size() == size)
        return image;
    const QImage source = toWorkingFormat(image);
    QImage out(size, source.format());
    if (out.isNull())
        throw std::bad_alloc();
    resizeBicubic(pixelView(source), mutablePixelView(out));
    out.setColorSpace(source.colorSpace());
    return out;
}

QImage capLongerSide(const QImage &image, int cap)
{
    return resizedBicubic(image, toQSize(cappedLongerSide({image.width(), image.height()}, cap)));
}

QByteArray encodeMediaJpeg(const QImage &image, const ImageMetadata &metadata)
{
    QImage opaque;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        // JPEG has no alpha, so transparent parts are painted over white. A new QImage has
        // undefined pixels and must be filled first.
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    } else {
        opaque = image.convertToFormat(QImage::Format_RGB32);
    }
    // Catches a failed allocation in either branch, as both leave a null image.
    if (opaque.isNull())
        throw std::bad_alloc();
    return encodeJpeg(pixelView(opaque), metadata);
}
