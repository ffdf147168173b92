#pragma once

#include <QProxyStyle>

// Fusion with the Material controls that a style sheet cannot draw:
// checkboxes, radio buttons and switches (a QCheckBox with the "switch"
// variant), coloured from the theme in effect at each widget.
class KorvanStyle : public QProxyStyle
{
    Q_OBJECT
public:
    KorvanStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

    // Sizes of the painted controls, in logical pixels.
    static constexpr int switchWidth = 44;
    static constexpr int switchHeight = 24;
    static constexpr int checkboxSize = 18;
    static constexpr int radioSize = 20;
};
