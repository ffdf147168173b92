#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// Pictures whose header declares more pixels than this are refused before
// anything is decoded: well above a 108-megapixel phone photo (12,000 × 9,000),
// below a header that claims 16,000 × 16,000.
inline constexpr qint64 kMediaPixelCeiling = 200'000'000;

// What a picture refused for its declared size says.
QString pictureTooLargeText(QSize declared);
bool exceedsPixelCeiling(QSize declared);

// The size a JPEG, PNG, WebP or GIF header declares, read from the header
// alone (no pixel decoded, no image library); none for other bytes or a
// header cut short.
std::optional<QSize> declaredPictureSize(const QByteArray &bytes);

// pictureTooLargeText when the header declares more than the ceiling; none
// for a picture within it and for bytes that are no picture. The one check
// every picture from outside passes before it is decoded or shown.
std::optional<QString> pictureCeilingProblem(const QByteArray &bytes);
