#include "features/general/media/ui/ticket_image_transforms.h"

#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "features/general/media/pixel_resampling.h"
#include "features/general/media/ui/media_image.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

// The fraction of the upright picture's size that still gives every output
// pixel of the frame's edges at least one source pixel (at most 1).
double rectifyDecodeScale(const QPointF (&corners)[4], QSizeF upright, QSize out)
{
    const auto at = [upright](QPointF p) { return QPointF(p.x() * upright.width(), p.y() * upright.height()); };
    const double top = QLineF(at(corners[0]), at(corners[1])).length();
    const double right = QLineF(at(corners[1]), at(corners[2])).length();
    const double bottom = QLineF(at(corners[3]), at(corners[2])).length();
    const double left = QLineF(at(corners[0]), at(corners[3])).length();
    const double shortest = std::min({top, right, bottom, left});
    if (!(shortest > 0))
        return 1;
    const double scale = std::max({out.width() / top, out.width() / bottom, out.height() / left, out.height() / right});
    return std::min(1.0, scale);
}

} // namespace

QByteArray rectifyTicketImage(const RectifyParams &params)
{
    const MediaImageReader reader(params.bytes);
    const std::optional<QSize> upright = reader.uprightSize();
    if (!upright)
        throw AppException(QStringLiteral("No se pudo decodificar la imagen"));
    // The result has the upright picture's own size, capped; the source is
    // decoded only as large as the frame needs to fill it.
    const PixelSize capped = cappedLongerSide({upright->width(), upright->height()}, kMediaLongerSideCap);
    const QSize outSize(capped.width, capped.height);
    const QPointF corners[4] = {params.topLeft, params.topRight, params.bottomRight, params.bottomLeft};
    const double scale = rectifyDecodeScale(corners, QSizeF(*upright), outSize);
    const QSize atLeast(std::max(1, int(std::ceil(upright->width() * scale))),
                        std::max(1, int(std::ceil(upright->height() * scale))));
    std::optional<DecodedPicture> picture = reader.read({}, atLeast);
    if (!picture)
        throw AppException(QStringLiteral("No se pudo decodificar la imagen"));
    const QImage &source = picture->image;
    const double w = source.width();
    const double h = source.height();
    const auto at = [w, h](const QPointF &p) { return SourcePoint{p.x() * w, p.y() * h}; };
    const SourceQuad quad{at(params.topLeft), at(params.topRight), at(params.bottomRight), at(params.bottomLeft)};

    QImage out(outSize, source.format());
    if (out.isNull())
        throw AppException(QStringLiteral("La imagen es demasiado grande para procesarla."));
    blendQuadBilinear({source.constBits(), source.width(), source.height(), source.bytesPerLine()}, quad,
                      {out.bits(), out.width(), out.height(), out.bytesPerLine()});
    out.setColorSpace(source.colorSpace());
    picture->image = QImage(); // the source goes before the encoder needs its own memory
    return encodeMediaJpeg(out, picture->metadata);
}

QCoro::Task<QByteArray> rectifyOnBackground(RectifyParams params)
{
    std::function<QByteArray()> work = [params = std::move(params)]() { return rectifyTicketImage(params); };
    QByteArray out = co_await runFileWork<QByteArray>(std::move(work));
    co_return out;
}

std::optional<QuarterTurn> rotateImageQuarterTurn(const QByteArray &bytes)
{
    const MediaImageReader reader(bytes);
    // Decoded straight into the turned layout: no upright copy on the way.
    std::optional<DecodedPicture> picture = reader.read(PictureTurn::quarterClockwise());
    if (!picture)
        return std::nullopt;
    const QImage turned = std::move(picture->image);
    return QuarterTurn{encodeMediaJpeg(turned, picture->metadata), turned.size(), turned};
}
