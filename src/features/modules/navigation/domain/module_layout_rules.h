#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

// Sections whose module screens take the whole width; the others are centred
// and at most `moduleContentMaxWidth` wide.
bool isFullWidthSection(const std::optional<QString> &sectionLabel);
inline constexpr int moduleContentMaxWidth = 1400;

// The wide office chrome (side panel, bars): a window whose shortest side is at least 720.
bool shellUsesWideChrome(const QSizeF &windowSize, bool forceWide = false);
