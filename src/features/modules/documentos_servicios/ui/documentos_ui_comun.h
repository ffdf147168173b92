#pragma once

#include <QColor>
#include <QLabel>

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

namespace documentos_ui {

// Through the label's own sheet: the application's sheet would win over a palette.
inline void colorear(QLabel *l, const QColor &c)
{
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb));
    if (l->styleSheet() != sheet)
        l->setStyleSheet(sheet);
}

// The label takes a colour of the scheme now and again on every theme swap.
inline void colorearSegunTema(QLabel *l, QColor KorvanColorScheme::*rol)
{
    followKorvanTheme(l, [l, rol] { colorear(l, KorvanTheme::of(l).scheme.*rol); });
}

} // namespace documentos_ui
