#pragma once

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

// A 4000 × 3000 photo-like picture: smooth light with grain, so it compresses
// as a photo does, and a sheet with lines on it.
inline QImage benchPhoto()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const int base = 90 + (x * 120) / image.width() + (y * 40) / image.height();
            row[x] = qRgb(std::clamp(base + grain, 0, 255), std::clamp(base - 10 + grain, 0, 255),
                          std::clamp(base - 30 + grain, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.fillRect(600, 400, 2800, 2200, QColor(245, 244, 238));
    painter.setPen(QPen(Qt::black, 6));
    for (int y = 600; y < 2500; y += 90)
        painter.drawLine(800, y, 3200, y);
    painter.end();
    return image;
}
