#pragma once

#include <QObject>

class QWidget;

// Keeps a widget at a fixed height through later polishes: a style sheet that
// sets a minimum height resets the widget's size limits whenever it is applied
// again (variant changes, theme swaps). Owned by the widget.
class FixedHeightKeeper : public QObject
{
    Q_OBJECT
public:
    FixedHeightKeeper(QWidget *widget, int height);
    void setHeight(int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    int m_height;
};

// The widget's keeper, made on first use.
void keepFixedHeight(QWidget *widget, int height);
