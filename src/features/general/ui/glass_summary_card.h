#pragma once

#include "widgets/korvan_panels.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <optional>

class ElidedTextLabel;
class ThemedIconView;
class QHBoxLayout;
class QVBoxLayout;

// A translucent tinted card with a glass-like gradient (radius 18). Without
// a padding of its own it keeps 10 on every side in windows under 600 wide
// and 14 otherwise, following the window.
class GlassPanel : public KorvanSurface
{
    Q_OBJECT
public:
    GlassPanel(QWidget *child, const QColor &tint, std::optional<QMargins> padding = std::nullopt,
               QWidget *parent = nullptr);

    QColor tint() const { return m_tint; }
    static QMargins defaultPadding(const QWidget *context);
    static KorvanSurfaceLook lookFor(const QWidget *context, const QColor &tint);

private:
    void applyPadding();

    QColor m_tint;
    std::optional<QMargins> m_padding;
};

// One figure in a glass panel: the icon and the caption on a row, the value below.
class GlassSummaryCard : public QWidget
{
    Q_OBJECT
public:
    GlassSummaryCard(const QString &label, const QString &value, const QString &icon, const QColor &tint,
                     std::optional<QColor> valueColor = std::nullopt, std::optional<QColor> iconColor = std::nullopt,
                     QWidget *parent = nullptr);

    // The sizes for the window the card is in (narrow under 600 wide).
    struct Metrics
    {
        int iconSize = 18;
        int iconGap = 8;
        int valueGap = 6;
        KorvanTextStyle labelStyle;
        KorvanTextStyle valueStyle;
        QColor iconColor;
    };
    Metrics metrics() const;

    // The value's type steps down (to 12 px at least) until the whole figure
    // fits the card's width, for cards that share a tight row. Off by default.
    void setValueFitsWidth(bool fits);
    bool valueFitsWidth() const { return m_valueFits; }

    GlassPanel *panel() const { return m_panel; }
    ElidedTextLabel *labelView() const { return m_label; }
    ElidedTextLabel *valueView() const { return m_value; }
    QWidget *iconView() const { return m_icon; }

private:
    void relayout();

    KorvanTextStyle valueStyleAt(const QWidget *view) const;

    bool m_valueFits = false;
    std::optional<QColor> m_valueColor;
    std::optional<QColor> m_iconColor;
    GlassPanel *m_panel;
    QWidget *m_icon;
    ElidedTextLabel *m_label;
    ElidedTextLabel *m_value;
    QHBoxLayout *m_row;
    QVBoxLayout *m_column;
};
