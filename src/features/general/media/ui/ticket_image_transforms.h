#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <qcoro/qcorotask.h>

#include <optional>

// One rectification, copied to the worker as a whole. Corners are
// normalised to the upright picture: x a fraction of its width, y of its
// height, origin top-left, y downwards.
struct RectifyParams
{
    QByteArray bytes;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomRight;
    QPointF bottomLeft;
};

// The marked quadrilateral straightened into a picture of the upright
// picture's own size (a bilinear blend of the corners, not a perspective
// warp), capped at 3508 pixels on the longer side, as JPEG. Fails with
// "No se pudo decodificar la imagen" when the bytes are no picture.
// Synchronous: the body of the background step.
QByteArray rectifyTicketImage(const RectifyParams &params);
// The same on a background worker.
QCoro::Task<QByteArray> rectifyOnBackground(RectifyParams params);

struct QuarterTurn
{
    QByteArray jpeg;
    QSize size;
    QImage image; // the turned pixels, for a view that shows them
};

// The upright picture turned 90° clockwise, as JPEG at its own size; none
// when the bytes are no picture.
std::optional<QuarterTurn> rotateImageQuarterTurn(const QByteArray &bytes);
