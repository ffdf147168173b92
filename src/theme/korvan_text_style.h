#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// One named text style: sizes in logical pixels, weights 100 … 900. Unset
// attributes (0, empty, invalid) are inherited from whatever the style is laid over.
struct KorvanTextStyle
{
    QString family;
    double size = 0;
    int weight = 0;
    double height = 0; // line height as a multiple of the size
    double letterSpacing = 0;
    QColor color;
    bool italic = false;

    KorvanTextStyle withSize(double value) const;
    KorvanTextStyle withWeight(int value) const;
    KorvanTextStyle withHeight(double value) const;
    KorvanTextStyle withColor(const QColor &value) const;
    KorvanTextStyle withItalic(bool value = true) const;
    // This style with every attribute that `over` sets replaced by it.
    KorvanTextStyle merged(const KorvanTextStyle &over) const;

    // The font on the default application font; the size becomes points at the
    // logical DPI of `context` (or the primary screen), so fractional pixel sizes survive.
    QFont font(const QWidget *context = nullptr) const;
    // Line height in logical pixels (size × height), or 0 when either is unset.
    double lineHeight() const { return size > 0 && height > 0 ? size * height : 0; }

    // Sets the widget's font and, when a colour is set, its text colours.
    void applyTo(QWidget *widget) const;

    bool operator==(const KorvanTextStyle &) const = default;
};

// The fifteen roles of the Material 3 type scale.
struct KorvanTextTheme
{
    KorvanTextStyle displayLarge;
    KorvanTextStyle displayMedium;
    KorvanTextStyle displaySmall;
    KorvanTextStyle headlineLarge;
    KorvanTextStyle headlineMedium;
    KorvanTextStyle headlineSmall;
    KorvanTextStyle titleLarge;
    KorvanTextStyle titleMedium;
    KorvanTextStyle titleSmall;
    KorvanTextStyle bodyLarge;
    KorvanTextStyle bodyMedium;
    KorvanTextStyle bodySmall;
    KorvanTextStyle labelLarge;
    KorvanTextStyle labelMedium;
    KorvanTextStyle labelSmall;
};

// The Material Design 3 type scale (2021) on the default font, in `color`.
KorvanTextTheme materialTypeScale2021(const QColor &color);
