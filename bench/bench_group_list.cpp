/*
 * Times how long a grouped list takes to repaint while it scrolls, first without its connector
 * strips and then with them. One synthetic model feeds a fresh view and delegate for each of the
 * two runs, and the delegate reads its rows straight from that model. Card geometry is the same in
 * both runs, so the gap between the two medians is the cost of painting the strips. Each data row
 * sets a window size and a scroll step; the medians land in a two-entry array and end as one
 * ratio.
 */
#include "bench_scroll.h"
#include "features/general/ui/group_list_connector_painter.h"
#include "theme/korvan_theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kRows = 5000;

// The rows of a payables-like grouped list: a payment, the expenses hanging
// from it, and every fifth group a sub-group with rows of its own.
enum class Kind { group, child, subHeader, subChild };

struct Row
{
    // kind picks the row's height and indent. lastOfGroup goes to the row's own connector,
    // parentTrunkIsLast to the continuation of the outer trunk beside nested rows.
    Kind kind;
    bool lastOfGroup;
    bool parentTrunkIsLast;
    QString title;
};

QList<Row> groupedRows()
{
    QList<Row> rows;
    int group = 0;
    while (rows.size() < kRows) {
        ++group;
        rows.append({Kind::group, false, false, QStringLiteral("Pago #%1 · Transferencia").arg(group)});
        // Children run 2, 3, 4, 1 and repeat. Twenty groups hold 20 headers, 50 children and 4
        // sub-groups of 4 rows, 86 rows in total.
        const int children = 1 + group % 4;
        const bool subGroup = group % 5 == 0;
        // With a sub-group to follow, no child is marked last, because the sub-header still hangs
        // below it on the same trunk.
        for (int c = 0; c < children && rows.size() < kRows; ++c)
            rows.append({Kind::child, c == children - 1 && !subGroup, false,
                         QStringLiteral("Gasto %1-%2 · Combustible de la unidad T-%2").arg(group).arg(c + 1)});
        if (subGroup) {
            rows.append({Kind::subHeader, true, true, QStringLiteral("Servicio %1").arg(group)});
            for (int c = 0; c < 3 && rows.size() < kRows; ++c)
                rows.append({Kind::subChild, c == 2, true, QStringLiteral("Peaje %1-%2").arg(group).arg(c + 1)});
        }
    }
    // The sub-header is appended without a size test, so the list can overshoot by one. For 5,000
    // rows group 1163 ends exactly on the limit; the resize keeps the count exact for other values
    // of kRows.
    rows.resize(kRows);
    return rows;
}

class GroupedModel : public QAbstractListModel
{
public:
    explicit GroupedModel(QList<Row> rows)
        : m_rows(std::move(rows))
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_rows.at(index.row()).title) : QVariant();
    }
    const Row &row(int i) const { return m_rows.at(i); }

private:
    QList<Row> m_rows;
};

// A card per row; with connectors, the strips the lists paint beside their child rows.
class GroupedDelegate : public QStyledItemDelegate
{
public:
    // Colours are read once here, so a later theme change does not reach this delegate. The model
    // is held by reference and must outlive it.
    GroupedDelegate(const GroupedModel &model, QWidget *context, bool connectors)
        : m_model(model)
        , m_connectors(connectors)
        , m_color(groupListConnectorColor(KorvanTheme::of(context).scheme.primary))
        , m_card(KorvanTheme::of(context).scheme.surfaceContainerLow)
        , m_text(KorvanTheme::of(context).scheme.onSurface)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Heights differ by kind, which is why the view can't use uniform item sizes.
        return {360, m_model.row(index.row()).kind == Kind::group ? 48 : 56};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Row &row = m_model.row(index.row());
        const QRectF rect(option.rect);
        double left = rect.left() + 8;
        if (row.kind != Kind::group) {
            const double indent = row.kind == Kind::child ? GroupListRowStrips::kFirstIndent : GroupListRowStrips::kNestedIndent;
            // The strips are laid out even when connectors are off, because contentLeft places the
            // card and both runs need equal cards.
            const GroupListRowStrips strips = GroupListRowStrips::forRow(rect, indent, row.kind != Kind::child);
            left = strips.contentLeft;
            if (m_connectors) {
                // A sub-header gets no connector of its own here, only the continuation when there
                // is one.
                if (row.kind != Kind::subHeader)
                    GroupListConnectorPainter(m_color, row.lastOfGroup).paint(*painter, strips.connector);
                if (strips.continuation)
                    GroupListTrunkContinuationPainter(m_color, row.parentTrunkIsLast).paint(*painter, *strips.continuation);
            }
        }
        // Two pixels stay free above the card and four below: a 56 px row holds a 50 px card.
        const QRectF card(left, rect.top() + 2, rect.right() - left - 8, rect.height() - 6);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_card);
        painter->drawRoundedRect(card, 12, 12);
        painter->setPen(m_text);
        painter->drawText(card.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, row.title);
    }

private:
    const GroupedModel &m_model;
    bool m_connectors;
    QColor m_color;
    QColor m_card;
    QColor m_text;
};

} // namespace

// A grouped list of 5,000 rows scrolled top to bottom, one full repaint a
// step, with and without the connector strips (the floor).
class BenchGroupList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QTest runs this before the data rows, so the theme is set before a delegate reads its
        // colours.
        benchUseLightTheme();
    }

    void scroll_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("step");
        QTest::newRow("390 x 844, wheel (120 px)") << QSize(390, 844) << 120;
        QTest::newRow("1280 x 800, wheel (120 px)") << QSize(1280, 800) << 120;
        // A 700 px step in an 800 px window leaves up to 100 px of overlap between frames.
        QTest::newRow("1280 x 800, flick (a screen)") << QSize(1280, 800) << 700;
    }

    void scroll()
    {
        QFETCH(QSize, size);
        QFETCH(int, step);
        GroupedModel model(groupedRows());
        double medians[2] = {0, 0};
        for (const bool connectors : {false, true}) {
            QListView list;
            list.setUniformItemSizes(false);
            // Makes scroll bar values pixels, so step is a distance in pixels and not a number of
            // rows.
            list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            list.setModel(&model);
            GroupedDelegate delegate(model, &list, connectors);
            list.setItemDelegate(&delegate);
            list.resize(size);
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            QScrollBar *bar = list.verticalScrollBar();
            // Waits for the layout of the whole list. The shortest row is 48 px, so 5,000 rows
            // need at least 240,000 px; a maximum below 200,000 means rows are still missing.
            QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 5000 * 40, 30000);
            // The same pass twice; the second is measured.
            QList<qint64> frames;
            for (int pass = 0; pass < 2; ++pass) {
                frames.clear();
                QElapsedTimer timer;
                for (int value = 0; value <= bar->maximum(); value += step) {
                    timer.start();
                    bar->setValue(value);
                    // repaint() paints before it returns, so the paint falls inside the timer;
                    // update() would leave it to the event loop.
                    list.viewport()->repaint();
                    frames << timer.nsecsElapsed();
                }
            }
            std::sort(frames.begin(), frames.end());
            // The bool is the index: false fills entry 0, the floor, and true entry 1.
            medians[connectors] = frames.at(frames.size() / 2) / 1e6;
            qInfo("%s: %lld frames, median %.3f ms, 99th percentile %.3f ms, slowest %.3f ms",
                  connectors ? "with connectors" : "floor (no connectors)", qlonglong(frames.size()),
                  frames.at(frames.size() / 2) / 1e6, frames.at(frames.size() * 99 / 100) / 1e6, frames.last() / 1e6);
        }
        qInfo("median ratio with/without connectors: %.2f", medians[1] / medians[0]);
    }
};

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is built, so the variable must be set first. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchGroupList bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_group_list.moc"
