#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

// A horizontally paged carousel like cards on a drum: the centred page is
// the real widget, flat; its neighbours are pictures of their pages turned
// away in perspective, shrunk, sunk and faded through a projective matrix,
// and taps on them go back through its inverse. The page is fractional while
// the user drags, scrolls the wheel or presses an arrow, and snaps to the
// nearest page with an ease-out. Only the pages near the centre are built.
class DocumentosCircularCarousel : public QWidget
{
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget *(int index, QWidget *parent)>;
    static constexpr int kSnapMs = 320;
    // Pages built on each side of the centre.
    static constexpr int kVecinos = 2;

    DocumentosCircularCarousel(int count, ItemBuilder builder, int currentIndex, bool compact,
                               double viewportFraction, QWidget *parent = nullptr);

    int count() const { return m_count; }
    double page() const { return m_page; }
    int currentIndex() const;
    bool compact() const { return m_compact; }
    double viewportFraction() const { return m_fraccion; }
    void setViewportFraction(double fraccion);
    void setSwipeEnabled(bool on) { m_swipe = on; }
    bool swipeEnabled() const { return m_swipe; }
    // 0 moves at once (tests).
    void setSnapDurationMs(int ms) { m_snapMs = ms; }
    // Animates to `index` over the snap time; works with swiping off too.
    void animateToPage(int index);
    void jumpToPage(int index);
    // The page widgets built now (the centre and its neighbours).
    QList<int> builtPages() const;
    QWidget *pageWidget(int index) const { return m_paginas.value(index); }
    // The page rectangle of a page at distance zero.
    QRect pageRect() const;
    // The layouts run so far: one per 0.02 page of movement at most.
    int layouts() const { return m_layouts; }

signals:
    void pageChanged(int index);
    // A tap on a side page (the centred one handles its own taps).
    void pageTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPage(double page);
    void relayout();
    void ensurePages();
    QPixmap pictureOf(int index);
    std::optional<int> pageAt(const QPointF &pos) const;
    void snapTo(double target);

    int m_count;
    ItemBuilder m_builder;
    bool m_compact;
    double m_fraccion;
    double m_page;
    std::optional<double> m_layoutPage;
    bool m_swipe = true;
    int m_snapMs = kSnapMs;
    int m_lastReported;
    int m_layouts = 0;
    QHash<int, QPointer<QWidget>> m_paginas;
    QHash<int, QPixmap> m_fotos;
    std::optional<QPointF> m_dragFrom;
    double m_dragStartPage = 0;
    bool m_dragged = false;
    QVariantAnimation *m_snap = nullptr;
};
