#pragma once

#include <QWidget>

// Holds one view centred in its own width, at most `maximumWidth` wide (or
// the whole width when unlimited). The view is placed, never rebuilt, so the
// module screen inside keeps its state while the limit changes.
class CenteredContent : public QWidget
{
    Q_OBJECT
public:
    explicit CenteredContent(QWidget *child, QWidget *parent = nullptr);

    void setMaximumContentWidth(int width);
    int maximumContentWidth() const { return m_maxWidth; }
    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *m_child;
    int m_maxWidth = QWIDGETSIZE_MAX;
};
