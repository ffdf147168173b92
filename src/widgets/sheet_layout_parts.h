#pragma once

#include <QString>

#include <optional>

class QFrame;
class QVBoxLayout;
class QWidget;

// Small pieces that sheets and sections lay out between their views.

// A vertically scrolling column filling `page` (no frame, no horizontal bar,
// transparent); the page's views go into the returned layout.
QVBoxLayout *scrollingColumn(QWidget *page);
// A fixed vertical gap.
QWidget *fixedGap(int height, QWidget *parent = nullptr);
// A one-pixel rule between rows in the theme's outline-variant colour, at
// `alpha` instead of the colour's own when given.
QFrame *dividerLine(QWidget *parent = nullptr, std::optional<double> alpha = std::nullopt);
// An empty container without insets where another flow puts its views.
QWidget *viewHost(const QString &objectName, QWidget *parent);
// An informational notice: the icon beside the text on a card tinted in the primary colour.
QWidget *infoNotice(const QString &icon, const QString &text, QWidget *parent);
