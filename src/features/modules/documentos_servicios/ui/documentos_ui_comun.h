#pragma once

#include <QColor>
#include <QLabel>

namespace documentos_ui {

// Through the label's own sheet: the application's sheet would win over a palette.
inline void colorear(QLabel *l, const QColor &c)
{
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb));
    if (l->styleSheet() != sheet)
        l->setStyleSheet(sheet);
}

} // namespace documentos_ui
