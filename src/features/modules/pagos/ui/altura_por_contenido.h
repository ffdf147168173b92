#pragma once

#include <QPushButton>

class QWidget;

// A button laid out with its own rows of wrapped text: its size hint knows
// only its own text, so it keeps the height its layout needs at its width.
void seguirAlturaDelContenido(QWidget *widget);

// A push button whose contents are a layout: it asks the layout for its size
// so a list of them grows instead of overlapping.
class BotonConContenido : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
