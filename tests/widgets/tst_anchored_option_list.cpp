/*
 * Checks placeAnchoredList, which decides whether an option list opens below or above its field
 * and how high it becomes. Two data tables feed two test functions: the first varies the insets,
 * row height and minimum, the second fixes those and sets a threshold of 120 for the room below.
 * Expected heights are sums worked out from the field position and window height, so a changed
 * margin or cap shifts several rows at once.
 */
#include "widgets/anchored_option_list.h"

#include <QTest>
#include "test_main.h"

namespace tst_anchored_option_list {

class TestAnchoredOptionList : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void placementUpwardsUnderThreshold_data();
    void placementUpwardsUnderThreshold();
};

void TestAnchoredOptionList::placement_data()
{
    QTest::addColumn<int>("fieldTop");
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<int>("bottomInset");
    QTest::addColumn<int>("topInset");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<int>("height");
    // The field is 50 high: below = windowHeight − fieldTop − 50 − inset − 12, above = fieldTop − inset − 12.
    QTest::newRow("rows fit below") << 100 << 562 << 0 << 0 << 2 << 68 << 120 << false << 144;
    // Below is 312 − 100 − 50 − 12 = 150, which covers the minimum of 120, so the list stays down
    // and shrinks from the 688 that ten rows need (10 × 68 + 8).
    QTest::newRow("minimum fits below, rows do not") << 100 << 312 << 0 << 0 << 10 << 68 << 120 << false << 150;
    QTest::newRow("capped") << 100 << 562 << 0 << 0 << 10 << 68 << 120 << false << 280;
    // Below is 90, less than the minimum, and above is 300, so the list turns up and stops at the
    // cap.
    QTest::newRow("more room above") << 312 << 464 << 0 << 0 << 10 << 68 << 120 << true << 280;
    QTest::newRow("above, as needed") << 312 << 464 << 0 << 0 << 3 << 52 << 100 << true << 164;
    // Below is 90 and above 50: the list stays down at its minimum of 120, although that exceeds
    // the room.
    QTest::newRow("little room either way") << 62 << 214 << 0 << 0 << 10 << 68 << 120 << false << 120;
    QTest::newRow("equal room: downwards") << 102 << 254 << 0 << 0 << 10 << 68 << 120 << false << 120;
    // The inset cuts the room below from 390 to 90.
    QTest::newRow("keyboard inset turns it up") << 312 << 764 << 300 << 0 << 10 << 68 << 120 << true << 280;
    // The inset leaves 312 − 250 − 12 = 50 above, less than the 90 below.
    QTest::newRow("top inset keeps it down") << 312 << 464 << 0 << 250 << 10 << 68 << 120 << false << 120;
}

void TestAnchoredOptionList::placement()
{
    QFETCH(int, fieldTop);
    QFETCH(int, windowHeight);
    QFETCH(int, bottomInset);
    QFETCH(int, topInset);
    QFETCH(int, count);
    QFETCH(int, rowHeight);
    QFETCH(int, minHeight);
    QFETCH(bool, upwards);
    QFETCH(int, height);
    AnchoredOptionListSizes sizes;
    sizes.rowHeight = rowHeight;
    sizes.minHeight = minHeight;
    const AnchoredListPlacement p = placeAnchoredList(fieldTop, 50, windowHeight, bottomInset, topInset, count, sizes);
    QCOMPARE(p.upwards, upwards);
    QCOMPARE(p.height, height);
}

void TestAnchoredOptionList::placementUpwardsUnderThreshold_data()
{
    QTest::addColumn<int>("fieldTop");
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<int>("height");
    // Rows of 52, 4 px above and below them, minimum 100, upwards under 120 below; the field is 50 high.
    QTest::newRow("room below") << 100 << 562 << 2 << false << 112;
    // Below is 100, enough for one row (52 + 8 = 60) but under 120, and above is 388.
    QTest::newRow("rows fit below, under the threshold, more above") << 400 << 562 << 1 << true << 60;
    QTest::newRow("at the threshold: downwards") << 400 << 582 << 5 << false << 120;
    QTest::newRow("under the threshold, less above") << 100 << 262 << 3 << false << 100;
    // Below is 48 and above 38; the minimum of 100 does not stretch a list that needs only 60.
    QTest::newRow("little room either way: as high as the rows") << 50 << 160 << 1 << false << 60;
    QTest::newRow("little room either way: the minimum") << 50 << 160 << 3 << false << 100;
    QTest::newRow("still capped") << 100 << 900 << 12 << false << 280;
}

void TestAnchoredOptionList::placementUpwardsUnderThreshold()
{
    QFETCH(int, fieldTop);
    QFETCH(int, windowHeight);
    QFETCH(int, count);
    QFETCH(bool, upwards);
    QFETCH(int, height);
    AnchoredOptionListSizes sizes;
    sizes.rowHeight = 52;
    sizes.minHeight = 100;
    sizes.upwardsWhenBelowUnder = 120;
    const AnchoredListPlacement p = placeAnchoredList(fieldTop, 50, windowHeight, 0, 0, count, sizes);
    QCOMPARE(p.upwards, upwards);
    QCOMPARE(p.height, height);
}

KORVAN_TEST_MAIN(TestAnchoredOptionList)

} // namespace tst_anchored_option_list

#include "tst_anchored_option_list.moc"
