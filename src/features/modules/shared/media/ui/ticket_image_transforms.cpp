/*
 * Straightens a ticket picture from four corner points, or turns a picture by 90 degrees, and
 * encodes the result as JPEG with the metadata found on decoding. Both ways begin with
 * decodeUprightPicture, but a picture that cannot be decoded throws in the first and gives nullopt
 * in the second. rectifyOnBackground runs the first through runFileWork.
 */
#include "features/modules/shared/media/ui/ticket_image_transforms.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/modules/shared/media/pixel_resampling.h"
#include "features/modules/shared/media/ui/media_image.h"

#include <QTransform>

QByteArray rectifyTicketImage(const RectifyParams &params)
{
    std::optional<DecodedPicture> picture = decodeUprightPicture(params.bytes);
    if (!picture)
        throw AppException(QStringLiteral("No se pudo decodificar la imagen"));
    const QImage &source = picture->image;
    const double w = source.width();
    const double h = source.height();
    // The corners are fractions of the picture's sides: x = 0.25 on a width of 2000 becomes pixel
    // 500.
    const auto at = [w, h](const QPointF &p) { return SourcePoint{p.x() * w, p.y() * h}; };
    const SourceQuad quad{at(params.topLeft), at(params.topRight), at(params.bottomRight), at(params.bottomLeft)};

    // Same size and format as the source, whatever the shape of the quad. Qt reports a failed
    // allocation as a null image.
    QImage out(source.size(), source.format());
    if (out.isNull())
        throw AppException(QStringLiteral("La imagen es demasiado grande para procesarla."));
    blendQuadBilinear({source.constBits(), source.width(), source.height(), source.bytesPerLine()}, quad,
                      {out.bits(), out.width(), out.height(), out.bytesPerLine()});
    picture->image = QImage(); // the source's memory goes before the scaling needs its own
    return encodeMediaJpeg(capLongerSide(out), picture->metadata);
}

QCoro::Task<QByteArray> rectifyOnBackground(RectifyParams params)
{
    // The work owns its parameters, the picture's bytes included.
    std::function<QByteArray()> work = [params = std::move(params)]() { return rectifyTicketImage(params); };
    QByteArray out = co_await runFileWork<QByteArray>(std::move(work));
    co_return out;
}

std::optional<QuarterTurn> rotateImageQuarterTurn(const QByteArray &bytes)
{
    std::optional<DecodedPicture> picture = decodeUprightPicture(bytes);
    if (!picture)
        return std::nullopt;
    const QImage turned = picture->image.transformed(QTransform().rotate(90));
    if (turned.isNull())
        return std::nullopt;
    return QuarterTurn{encodeMediaJpeg(turned, picture->metadata), turned.size(), turned};
}
