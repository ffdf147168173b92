/*
 * A one-line label that asks a callback for its text style at each paint and size query, so a
 * changed style needs no copying into the label. setText stores the text and asks for a new layout
 * and a repaint; displayedText cuts it to the current width, and paintEvent draws the result.
 */
#include "widgets/elided_text_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ElidedTextLabel::ElidedTextLabel(const QString &text, StyleOf style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(std::move(style))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedTextLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString ElidedTextLabel::displayedText() const
{
    const QFontMetrics metrics(textStyle().font(this));
    return metrics.elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedTextLabel::sizeHint() const
{
    const KorvanTextStyle style = textStyle();
    const QFontMetrics metrics(style.font(this));
    const int height = std::max(metrics.height(), int(std::ceil(style.lineHeight())));
    // Rounded up, so that a label at its preferred width is never elided.
    const int width = int(std::ceil(QFontMetricsF(style.font(this)).horizontalAdvance(m_text))) + 1;
    return {width, height};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text, which is then elided; the height
    // stays that of the full line.
    return {0, sizeHint().height()};
}

void ElidedTextLabel::paintEvent(QPaintEvent *)
{
    const KorvanTextStyle style = textStyle();
    QPainter painter(this);
    painter.setFont(style.font(this));
    painter.setPen(style.color.isValid() ? style.color : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, displayedText());
}
