#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QTableView;
class ElidedTextLabel;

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

private:
    QAbstractScrollArea *m_table;
};

// A status cell of a data table: an icon in the status colour and a label on one line.
class ModuleInlineStatusCell : public QWidget
{
    Q_OBJECT
public:
    ModuleInlineStatusCell(const QColor &color, const QString &icon, const QString &label, const QColor &labelColor = {},
                           const QString &tooltip = {}, QWidget *parent = nullptr);

    QColor iconColor() const { return m_color; }
    ElidedTextLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_icon;
    ElidedTextLabel *m_label;
};

class QAbstractItemModel;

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
    static ModuleInlineStatusCell *moduleInlineStatusCell(QWidget *parent, const QColor &color, const QString &icon,
                                                          const QString &label, const QColor &labelColor = {},
                                                          const QString &tooltip = {});
};
