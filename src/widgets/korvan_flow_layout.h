#pragma once

#include <QLayout>
#include <QList>

// Items left to right, moving to a new line when the next one would pass the
// right edge (a wrap of chips). Its height follows its width.
class KorvanFlowLayout : public QLayout
{
public:
    explicit KorvanFlowLayout(QWidget *parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~KorvanFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (or only measures); the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};
