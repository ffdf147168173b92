#pragma once

#include <QComboBox>

// A drop-down whose current text ends in an ellipsis when the box is narrower
// than the text (a plain QComboBox cuts it), for filters that share a row.
class ElidedComboBox final : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // The current text as drawn at the box's width.
    QString displayedText() const;
    // Room kept free of text at each end, for controls laid over the box.
    void setTextInsets(int left, int right);
    // No drop-down arrow, for a box whose end holds another control.
    void setArrowHidden(bool hidden);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;

    int m_insetLeft = 14;
    int m_insetRight = 36;
    bool m_arrowHidden = false;
};
