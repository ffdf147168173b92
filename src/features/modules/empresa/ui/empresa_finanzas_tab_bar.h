#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The four Finanzas tabs of the company screen: equal cells, each an icon
// over its label, and a highlight that slides under the selected cell.
class EmpresaFinanzasTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 48;
    static constexpr int tabCount = 4;
    static constexpr int slideMs = 300;
    static constexpr int styleMs = 220;

    explicit EmpresaFinanzasTabBar(QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    // Slides the highlight to the tab (clamped) and reports the change.
    void animateTo(int index);

    static QString label(int index);
    static QString icon(int index);
    // The highlight under `index` on a bar `width` wide.
    static QRectF highlightRect(int index, double width);
    QRectF currentHighlightRect() const;
    // The tab under a point, or -1.
    int tabAt(const QPoint &point) const;

    QSize sizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_index = 0;
    double m_highlightAt = 0; // the highlight's tab position, fractional while it slides
    double m_styleProgress = 1; // 0 → 1 while the labels change weight
    QVariantAnimation *m_slide;
    QVariantAnimation *m_style;
    int m_previous = 0;
};
