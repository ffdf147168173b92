#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// A Material icon glyph of a fixed size in a colour read from the theme at
// each paint, so it follows a light/dark swap.
class ThemedIconView final : public QWidget
{
    Q_OBJECT
public:
    using ColorOf = std::function<QColor(const QWidget *)>;

    ThemedIconView(const QString &icon, int size, ColorOf color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    ColorOf m_color;
};
