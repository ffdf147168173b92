#pragma once

#include "theme/korvan_text_style.h"

#include <QWidget>

#include <functional>

// One line of text that ends in an ellipsis when it does not fit, in a text
// style taken from the theme in effect each time it is drawn.
class ElidedTextLabel : public QWidget
{
    Q_OBJECT
public:
    using StyleOf = std::function<KorvanTextStyle(const QWidget *)>;

    ElidedTextLabel(const QString &text, StyleOf style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    KorvanTextStyle textStyle() const { return m_style(this); }
    // The text as drawn at the current width.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    StyleOf m_style;
};
