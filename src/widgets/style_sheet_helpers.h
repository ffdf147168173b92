#pragma once

#include <QMargins>
#include <QString>

// The style-sheet declaration of `margins` as padding, in whole pixels:
// "padding: top right bottom left;".
QString cssPadding(const QMargins &margins);
