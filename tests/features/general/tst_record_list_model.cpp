/*
 * Checks how a record list model follows changes in its records: which signals one sync() sends,
 * whether persistent indexes survive a layout change, and how ids map to rows. Records go into a
 * search index, a source reads that index together with the search text, and the model takes its
 * rows from the source. Each test therefore calls setItems() and then sync() before it reads the
 * model. A log on the same model keeps the signals as short strings, which the data table spells
 * out.
 */
#include "features/general/record_list_model.h"
#include "model_signal_log.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_record_list_model {

namespace {

// A record shown in three columns: its name, its place and its id.
struct Row
{
    qint64 id = 0;
    QString name;
    QString place;
    bool active = true;

    bool operator==(const Row &) const = default;
};

RecordSearchRules<Row> rowRules()
{
    RecordSearchRules<Row> rules;
    rules.id = [](const Row &r) { return r.id; };
    rules.active = [](const Row &r) { return r.active; };
    rules.texts = [](const Row &r, const NoRelatedRecords &) { return QStringList{r.name, r.place}; };
    return rules;
}

class RowModel : public RecordListModel<Row>
{
public:
    explicit RowModel(const RecordListSourceOf<Row> &source)
        : RecordListModel(source, 3)
    {
    }

protected:
    QVariant cellData(const Row &r, int column, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return column == 0 ? r.name : column == 1 ? r.place : QString::number(r.id);
    }
};

// Names sort like the ids; `edited` records have another place.
QList<Row> rowsOf(const QList<qint64> &ids, const QList<qint64> &edited = {})
{
    QList<Row> out;
    // The number is padded to four digits because names sort as text: 7 gives N0007 and 10 gives
    // N0010, while an unpadded N10 would come before N7.
    for (qint64 id : ids)
        out.append({id, QStringLiteral("N%1").arg(id, 4, 10, QLatin1Char('0')),
                     edited.contains(id) ? QStringLiteral("nuevo") : QStringLiteral("lugar")});
    return out;
}

QList<qint64> range(qint64 first, qint64 last, qint64 step = 1)
{
    QList<qint64> out;
    for (qint64 id = first; id <= last; id += step)
        out << id;
    return out;
}

// Members are built in the order declared: the source refers to index and search, the model to the
// source, the log to the model. The source's callback captures this and reads search at each call,
// so a Fixture has to stay where it was built.
struct Fixture
{
    RecordSearchIndex<Row> index{rowRules()};
    QString search;
    RecordIndexSource<Row> source{index, [this] { return search; }};
    RowModel model{source};
    test_support::ModelSignalLog log{model};

    QList<qint64> shownIds() const
    {
        QList<qint64> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, 2).data().toLongLong();
        return out;
    }
};

} // namespace

class TstRecordListModel : public QObject
{
    Q_OBJECT
private slots:
    void syncInPlace_data();
    void syncInPlace();
    void layoutKeepsPersistentIndexes_data();
    void layoutKeepsPersistentIndexes();
    void indexById_data();
    void indexById();
};

void TstRecordListModel::syncInPlace_data()
{
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<QList<qint64>>("after");
    QTest::addColumn<QList<qint64>>("edited");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing changed") << range(1, 5) << range(1, 5) << QList<qint64>{} << QStringList{};
    QTest::newRow("one record's cell: its row only, every column")
        << range(1, 5) << range(1, 5) << QList<qint64>{3} << QStringList{"~2..2 columns 0..2"};
    QTest::newRow("two runs of edits") << range(1, 6) << range(1, 6) << QList<qint64>{2, 3, 6}
                                       << QStringList{"~1..2 columns 0..2", "~5..5 columns 0..2"};
    // Removals from the end, so each run keeps its rows; then insertions in final rows.
    QTest::newRow("runs removed and inserted") << range(1, 6) << QList<qint64>{0, 1, 4, 5, 7, 8} << QList<qint64>{}
                                               << QStringList{"-5..5", "-1..2", "+0..0", "+4..5"};
    QTest::newRow("inserted beside an edit") << range(1, 3) << QList<qint64>{1, 2, 3, 4} << QList<qint64>{2}
                                             << QStringList{"+3..3", "~1..1 columns 0..2"};
    // Dropping the even ids of 1 to 128 leaves 64 separate runs of one row, at rows 1, 3 and so on
    // up to 127. They are listed from the last row down, so a removal does not shift the rows
    // still to go.
    QStringList removals;
    for (int row = 127; row >= 1; row -= 2)
        removals << QStringLiteral("-%1..%1").arg(row);
    QTest::newRow("as many runs as the cap: still in place") << range(1, 128) << range(1, 128, 2) << QList<qint64>{}
                                                             << removals;
    // 130 records lose 65 single rows, one run more than the cap, and one layout change stands for
    // them all.
    QTest::newRow("one run past the cap: one layout change") << range(1, 130) << range(1, 130, 2) << QList<qint64>{}
                                                             << QStringList{"layout"};
}

void TstRecordListModel::syncInPlace()
{
    QFETCH(QList<qint64>, before);
    QFETCH(QList<qint64>, after);
    QFETCH(QList<qint64>, edited);
    QFETCH(QStringList, expected);
    // The two cap rows of the table count on 64; another cap fails here first.
    QCOMPARE(RecordListModelBase::maxRuns, 64);
    Fixture f;
    f.index.setItems(rowsOf(before));
    f.model.sync();
    // Drops whatever the first fill logged, so the log holds the second sync alone.
    f.log.seen.clear();
    f.index.setItems(rowsOf(after, edited));
    f.model.sync();
    QCOMPARE(f.log.seen, expected);
    // Right signals could still leave wrong rows, so the ids shown are compared too. A mismatch
    // leaves the function, which keeps after.at(r) below within range.
    QCOMPARE(f.shownIds(), after);
    for (int r = 0; r < f.model.rowCount(); ++r)
        QCOMPARE(f.model.index(r, 1).data().toString(), edited.contains(after.at(r)) ? "nuevo" : "lugar");
}

void TstRecordListModel::layoutKeepsPersistentIndexes_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("scattered removals past the cap") << "scatter";
    QTest::newRow("the current record moves place") << "move";
}

void TstRecordListModel::layoutKeepsPersistentIndexes()
{
    QFETCH(QString, change);
    Fixture f;
    QList<Row> rows = rowsOf(range(1, 300));
    f.index.setItems(rows);
    f.model.sync();
    QItemSelectionModel selection(&f.model);
    // The current cell stands in the last column; record 100 goes in every case.
    selection.setCurrentIndex(f.model.indexById(151, 2), QItemSelectionModel::ClearAndSelect);
    const QPersistentModelIndex going = f.model.indexById(100, 1);
    const QPersistentModelIndex staying = f.model.indexById(201, 0);
    QVERIFY(going.isValid() && staying.isValid());

    if (change == "scatter") {
        // Marks the even ids inactive: 150 single-row runs, well past the cap. Id 100 is among
        // them, 151 and 201 are not.
        for (qsizetype i = 1; i < rows.size(); i += 2)
            rows[i].active = false;
        f.index.setItems(rows);
    } else {
        // Index 150 holds id 151, and A FIRST sorts before N0001. The rename comes before
        // removeAt(99), which takes out id 100 and shifts the later records down by one.
        rows[150].name = QStringLiteral("A FIRST");
        rows.removeAt(99);
        f.index.setItems(rows);
    }
    f.model.sync();

    // A reset would invalidate the persistent indexes, so the change must arrive as a layout
    // change.
    QVERIFY(!f.log.seen.contains("reset"));
    QVERIFY(f.log.seen.contains("layout"));
    QVERIFY(!going.isValid());
    const QModelIndex current = selection.currentIndex();
    QCOMPARE(current.column(), 2);
    QCOMPARE(f.model.recordIdAt(current.row()), qint64(151));
    // value(0) gives an invalid index when nothing is selected, so a lost selection fails here
    // instead of reading past the list.
    QCOMPARE(selection.selectedIndexes().value(0), current);
    if (change == "move")
        QCOMPARE(current.row(), 0);
    QCOMPARE(staying.column(), 0);
    QCOMPARE(f.model.recordIdAt(staying.row()), qint64(201));
    QCOMPARE(f.model.rowOfId(201), staying.row());
}

void TstRecordListModel::indexById_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // With id 20 inactive the rows are 10, 25 and 30, which puts id 30 in row 2.
    QTest::newRow("first row") << qint64(10) << 0 << 0;
    QTest::newRow("a later column") << qint64(30) << 2 << 2;
    QTest::newRow("inactive, so not shown") << qint64(20) << 0 << -1;
    QTest::newRow("not loaded") << qint64(99) << 1 << -1;
}

void TstRecordListModel::indexById()
{
    QFETCH(qint64, id);
    QFETCH(int, column);
    QFETCH(int, row);
    Fixture f;
    QList<Row> rows = rowsOf({10, 20, 25, 30});
    rows[1].active = false;
    f.index.setItems(rows);
    f.model.sync();
    const QModelIndex at = f.model.indexById(id, column);
    QCOMPARE(at.isValid(), row >= 0);
    QCOMPARE(f.model.rowOfId(id), row);
    if (row < 0)
        return;
    QCOMPARE(at.row(), row);
    QCOMPARE(at.column(), column);
    // cellData() gives nothing for roles other than display, so the id has to come from the base
    // model, whichever column is asked.
    QCOMPARE(at.data(f.model.idRole()).toLongLong(), id);
    QCOMPARE(f.model.recordAt(row).id, id);
    QCOMPARE(f.model.index(row, 0).data().toString(), f.model.recordAt(row).name);
}

KORVAN_TEST_MAIN(TstRecordListModel)

} // namespace tst_record_list_model

#include "tst_record_list_model.moc"
