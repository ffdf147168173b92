/*
 * Paints one icon over its fixed square. The colour function is called with the view in each paint
 * and its result is not kept, so the theme callback merely has to request a repaint.
 */
#include "widgets/themed_icon_view.h"

#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QPainter>

ThemedIconView::ThemedIconView(const QString &icon, int size, ColorOf color, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(std::move(color))
{
    setFixedSize(size, size);
    followKorvanTheme(this, [this] { update(); });
}

void ThemedIconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour function is called unconditionally, so the constructor must be given a callable
    // one.
    MaterialIcons::paint(&painter, QRectF(rect()), m_icon, m_color(this));
}
