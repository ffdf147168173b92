#pragma once

// Files an upload test sends, made on the spot.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

namespace test_support {

// The image as PNG bytes.
inline QByteArray pngOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// A one-page PDF at 72 dpi whose page `paint` draws.
inline QByteArray pdfDrawn(const std::function<void(QPainter &)> &paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    paint(p);
    p.end();
    return bytes;
}

} // namespace test_support
