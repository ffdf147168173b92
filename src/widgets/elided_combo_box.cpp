/*
 * Paints a combo box in two steps: the style draws the box without a text, then the text goes on
 * top, shortened to the room between the insets. Without a current row the placeholder takes its
 * place.
 */
#include "widgets/elided_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

QRect ElidedComboBox::textRect() const
{
    // Left of the arrow, inside the box's padding.
    return rect().adjusted(m_insetLeft, 0, -m_insetRight, 0);
}

void ElidedComboBox::setArrowHidden(bool hidden)
{
    m_arrowHidden = hidden;
    update();
}

// Affects the drawn text only; the size hint does not count the insets.
void ElidedComboBox::setTextInsets(int left, int right)
{
    m_insetLeft = left;
    m_insetRight = right;
    update();
}

QString ElidedComboBox::displayedText() const
{
    const QString text = currentIndex() < 0 ? placeholderText() : currentText();
    // At the default insets a box 150 wide leaves 150 - 14 - 36 = 100 pixels for the text.
    return fontMetrics().elidedText(text, Qt::ElideRight, textRect().width());
}

void ElidedComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    if (m_arrowHidden)
        opt.subControls &= ~QStyle::SC_ComboBoxArrow;
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const bool hint = currentIndex() < 0;
    QColor color = palette().color(hint ? QPalette::PlaceholderText : QPalette::Text);
    // Being disabled wins over the placeholder colour.
    if (!isEnabled())
        color = palette().color(QPalette::Disabled, QPalette::Text);
    painter.setPen(color);
    painter.drawText(textRect(), Qt::AlignVCenter | Qt::AlignLeft, displayedText());
}
