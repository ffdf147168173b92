#pragma once

#include "widgets/korvan_panels.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;

// The sizes of a floating option list under (or over) a text field.
struct AnchoredOptionListSizes
{
    int rowHeight = 52;
    int minHeight = 100;
    int maxHeight = 280;
    int gap = 6;             // between the field and the list
    int edgeMargin = 12;     // room kept free at the window's edges
    int verticalPadding = 4; // empty space above and below the rows
    int horizontalPadding = 0; // empty space beside the rows
    double shadowOpacity = 0.2;
    // When above zero: the list opens above whenever the room below is under
    // this and there is more room above, even when its rows would fit below,
    // and it is always as high as its rows within the room (and the cap).
    int upwardsWhenBelowUnder = 0;
    // When above zero: never wider than this (else as wide as the field).
    int maxWidth = 0;
};

struct AnchoredListPlacement
{
    bool upwards = false;
    int height = 0;
};

// Where a list of `optionCount` rows goes for a field whose top is `fieldTop`
// (window coordinates): downwards when the rows or the minimum fit below,
// upwards when there is more room above, else downwards at the minimum
// (reaching past the window's bottom); never higher than the cap.
AnchoredListPlacement placeAnchoredList(int fieldTop, int fieldHeight, int windowHeight, int bottomInset, int topInset,
                                        int optionCount, const AnchoredOptionListSizes &sizes);

// A floating option list tied to a field: a raised child of the field's
// top-level window (a popup window would take the focus and close on the first
// click), as wide as the field, placed by `placeAnchoredList`. It follows the
// field while the field or one of its parents moves, hides while the field is
// off screen, and is placed again when the window is resized. The list never
// takes the focus, so a press on it leaves the focus in the field.
//
// The field that owns it deletes it: it is a child of the window, not of the field.
//
// Rows whose `NotPickableRole` is true (headings, dividers) are never picked,
// by a click or by the keyboard highlight.
class AnchoredOptionList : public KorvanSurface
{
    Q_OBJECT
public:
    static constexpr int NotPickableRole = Qt::UserRole + 0x7A0;
    // Read by AnchoredOptionDelegate: a row drawn as a thin line, and the
    // small second line under a row's title.
    static constexpr int DividerRole = Qt::UserRole + 0x7A1;
    static constexpr int SubtitleRole = Qt::UserRole + 0x7A2;

    // `inside` is the area whose presses count as inside (the whole field;
    // the anchor when none). The model and delegate stay the caller's. A field
    // with a look of its own passes `lookOf`; the rows are clipped to its radius.
    AnchoredOptionList(QWidget *anchor, QWidget *inside, AnchoredOptionListSizes sizes, QAbstractItemModel *model,
                       QAbstractItemDelegate *delegate, LookOf lookOf = {});
    ~AnchoredOptionList() override;

    // Places the list for the model's rows now; false (and closed) when the
    // anchor is gone, hidden, not laid out yet or the model is empty.
    bool open();
    void dismiss();
    bool isOpen() const { return m_open; }
    bool opensUpwards() const { return m_placement.upwards; }
    const AnchoredOptionListSizes &sizes() const { return m_sizes; }
    QListView *listView() const { return m_list; }

    bool isPickable(int row) const;
    // The keyboard highlight: -1 when none (or closed); opening clears it.
    int highlightedRow() const;
    // Moves the highlight to the next (`step` > 0) or previous pickable row;
    // from none, Down goes to the first pickable row and Up to the last.
    void moveHighlight(int step);
    // Emits `picked` for the highlighted row; false when there is none.
    bool pickHighlighted();

signals:
    void picked(int row);
    // A mouse press outside the field and the list while the list is open.
    void pressedOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    // Keeps the field and its parents up to its window, or forgets them.
    void watchAnchorChain(bool watch);
    void setHighlight(int row);

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_inside;
    AnchoredOptionListSizes m_sizes;
    QListView *m_list;
    AnchoredListPlacement m_placement;
    QList<QPointer<QWidget>> m_watched;
    bool m_open = false;
    int m_highlighted = -1;
};

// The rows of a field that brings no painting of its own: the decoration
// icon, the title (the row's font and foreground when given) and, under it,
// the `SubtitleRole` text at 11 px in the secondary text colour. A
// `DividerRole` row is a 1 px line in the theme's outline variant.
class AnchoredOptionDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kDividerHeight = 9;

    // `rowHeight`: rows with a second line; a title alone takes 40.
    explicit AnchoredOptionDelegate(int rowHeight, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_rowHeight;
};
