#pragma once

#include "theme/korvan_text_style.h"

#include <optional>

class QLabel;
class QWidget;

// The application's logo, chosen by the theme in effect, and the text style of
// its display name.
class BrandAssets
{
public:
    BrandAssets() = delete;

    // A new, unparented view of the logo in a box `height` high and `width`
    // wide (by default as wide as the image's ratio gives). It follows later
    // changes between the light and dark theme. When neither logo can be
    // loaded it shows the truck icon in primary instead.
    static QLabel *appLogoWidget(const QWidget *context, double height, std::optional<double> width = std::nullopt);

    static KorvanTextStyle appDisplayNameStyle(const QWidget *context);

    static constexpr double logoAspectRatio = 5.0 / 3.0;
    static constexpr char lightLogoAsset[] = ":/assets/log_modo_claro.png";
    static constexpr char darkLogoAsset[] = ":/assets/log_modo_oscuro.png";

private:
    friend class TestBrandAssets;
    // The width in physical pixels at which the logo is decoded for its box.
    static int wordmarkCacheDimension(const QWidget *context, double height, double width);
};
