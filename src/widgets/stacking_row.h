#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

// Two groups of fields side by side; where the row is narrower than every
// field's minimum, the second group goes under the first. The row answers the
// height for a width itself (its box sits on an inner widget), so a card takes
// the right height in the same pass as a resize.
class StackingRow : public QWidget
{
public:
    // The fields of a group share its part equally; each group's part grows
    // with its number of fields.
    StackingRow(const QList<QWidget *> &first, const QList<QWidget *> &second, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // What the stacked form needs: the row never holds its parent wider.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A field that changes its size asks the parent again through the row.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kSpacing = 10;

    bool stackedAt(int width) const;

    QList<QWidget *> m_first;
    QList<QWidget *> m_second;
    QWidget *m_inner;
    QBoxLayout *m_row;
};
