#pragma once

#include "theme/korvan_text_style.h"
#include "widgets/painting_helpers.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QPainter;
class QTableView;

// A table border: the outer sides and, optionally, the inner lines.
struct ModuleDataTableBorder
{
    QColor color;
    int width = 1;
    bool horizontalInside = false;
    bool verticalInside = false;
};

// The frame of a wide data table: a rounded box in surfaceContainer with a
// thin outline; the table scrolls sideways on its own horizontal scroll bar,
// which stays visible.
class ModuleWideDataTableShell : public QFrame
{
    Q_OBJECT
public:
    explicit ModuleWideDataTableShell(QAbstractScrollArea *table, QWidget *parent = nullptr);
    QAbstractScrollArea *table() const { return m_table; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAbstractScrollArea *m_table;
    // The rounded fill and outline; cleared when the theme may have changed.
    KeptDrawing m_frame;
};

// A status cell of a data table: an icon in the status colour and a label on
// one line, cut with an ellipsis when narrow. The widget and the table
// delegate below draw it through `paint`.
class ModuleInlineStatusCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int iconSize = 18;
    static constexpr int gap = 6;

    ModuleInlineStatusCell(const QColor &color, const QString &icon, const QString &label, const QColor &labelColor = {},
                           const QString &tooltip = {}, QWidget *parent = nullptr);

    QColor iconColor() const { return m_color; }
    QString text() const { return m_label; }
    void setText(const QString &label);
    KorvanTextStyle labelStyle() const { return labelStyleOf(this, m_color, m_labelColor); }
    // The label as drawn at the current width.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Bold in the status colour, or regular in `labelColor` when one is given.
    static KorvanTextStyle labelStyleOf(const QWidget *context, const QColor &color, const QColor &labelColor);
    static QString elidedLabel(const QWidget *context, const QColor &color, const QColor &labelColor,
                               const QString &label, int width);
    // Icon and label inside `rect`, vertically centred.
    static void paint(QPainter *painter, const QRect &rect, const QWidget *context, const QColor &color,
                      const QString &icon, const QString &label, const QColor &labelColor = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_icon;
    QString m_label;
    QColor m_labelColor;
};

// Draws the status cells of a table column from the model: the display text
// is the label, StatusColorRole (QColor) and StatusIconRole the mark,
// StatusLabelColorRole (optional QColor) the label's colour. A row without a
// mark keeps the plain text look (such as "—").
class ModuleInlineStatusCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Role { StatusColorRole = Qt::UserRole + 40, StatusIconRole, StatusLabelColorRole };

    explicit ModuleInlineStatusCellDelegate(QWidget *context, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Icon, gap and label with the cell's insets, so a column sized to its
    // contents shows the label whole.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPointer<QWidget> m_context;
};

class QAbstractItemModel;

// How a wide table shares its width: the key columns (`whole`: the
// identifying number, the total, the state) are never narrower than their
// heading and cells. When the table is wider than its view the wide text
// columns (`yielding`) give way first, down to `yieldingFloor`; then the
// `snug` ones narrow to their heading and cells. What still does not fit
// scrolls sideways; a table with a minimum width (`minTotal`) gives way only
// beyond it. Columns in none of the lists keep their width.
struct ModuleTableColumnFit
{
    QList<int> widths;
    QList<int> whole;
    QList<int> yielding;
    QList<int> snug;
    int yieldingFloor = 120;
    int minTotal = 0;

    // The widths at `available` px, given each column's text width
    // (`content`, 0 where unknown) and the hidden ones (skipped).
    QList<int> widthsFor(const QList<int> &content, const QList<bool> &hidden, int available) const;
};

class KorvanTableViews
{
public:
    KorvanTableViews() = delete;

    static ModuleWideDataTableShell *moduleWideDataTableShell(QWidget *parent, QAbstractScrollArea *table);
    // Only the outer contour, 1 px in outline at alpha 220, square corners.
    static ModuleDataTableBorder moduleDataTableBorderContorno(const QWidget *context);
    // Draws `border` on the table: no grid unless it asks for inner lines,
    // and the contour over the table's edges.
    static void applyModuleDataTableBorder(QTableView *table, const ModuleDataTableBorder &border);
    // A read-only table of a record list model: no selection, no focus,
    // fixed row height and column widths (so thousands of rows cost nothing
    // until drawn), the card column hidden, left-aligned headers, the
    // horizontal scroll bar always shown and the contour border.
    static QTableView *moduleRecordTable(const QString &objectName, QAbstractItemModel *model, int cardColumn,
                                         const QList<int> &columnWidths, int rowHeight, int iconSize);
    // Keeps `table`'s columns to `fit` as its rows, its view's width and its
    // fonts change; the columns not named in `fit.widths` are left alone.
    static void fitModuleTableColumns(QTableView *table, const ModuleTableColumnFit &fit);
    static ModuleInlineStatusCell *moduleInlineStatusCell(QWidget *parent, const QColor &color, const QString &icon,
                                                          const QString &label, const QColor &labelColor = {},
                                                          const QString &tooltip = {});
};
