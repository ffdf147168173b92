#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

// One tab of the service sheet's chip bar.
struct ServicioTabData
{
    QString label;
    QString icon;
    QColor tint;
    // The stage state that picks the badge; none: no badge.
    std::optional<QString> estado;
};

// The status badge of a stage state (trimmed, lower case): a colour, and an
// icon for the decided states; none for states without a badge.
struct ServicioTabBadge
{
    QColor color;
    std::optional<QString> icon;
};
std::optional<ServicioTabBadge> servicioTabBadge(const std::optional<QString> &estado);

// The tab's tint with saturation and lightness clamped for the theme.
QColor servicioChipTint(const QColor &tint, bool dark);

// One chip: icon, label and badge; selected chips take the tab's tint.
class ServicioChipTabItem : public QWidget
{
    Q_OBJECT
public:
    ServicioChipTabItem(ServicioTabData data, QWidget *parent = nullptr);

    const ServicioTabData &data() const { return m_data; }
    void setData(ServicioTabData data);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont labelFont(bool bold) const;

    ServicioTabData m_data;
    bool m_selected = false;
    // 0 unselected … 1 selected, eased over 220 ms.
    double m_progress = 0;
    QVariantAnimation *m_animation;
};

// The row of chips in a rounded box; it scrolls sideways (drag or wheel)
// when the chips do not fit.
class ServicioChipTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioChipTabBar(QWidget *parent = nullptr);

    // Keeps the chips whose position still exists, so a tab set of the same
    // size only changes looks.
    void setTabs(const QList<ServicioTabData> &tabs);
    int count() const { return int(m_items.size()); }
    ServicioChipTabItem *item(int index) const { return m_items.value(index); }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

signals:
    void tabTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<ServicioChipTabItem *> m_items;
    int m_selected = 0;
    std::optional<QPoint> m_dragFrom;
    int m_dragStartOffset = 0;
};

// One pill per tab, the current one wide.
class ServicioPageDotIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ServicioPageDotIndicator(QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    int current() const { return m_current; }
    void setCurrent(int index);

    QSize sizeHint() const override { return {10 * 14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
    int m_current = 0;
    int m_previous = 0;
    double m_progress = 1;
    QVariantAnimation *m_animation;
};
