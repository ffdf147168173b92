/*
 * Pins down the helpers that turn a selection of months, held as "yyyy-MM" strings, into store
 * keys, labels, single months and filters. A selection has three states that the tests keep apart:
 * absent, empty, and a list of months. Table rows carry it as a QVariant, which meses() turns back
 * into the optional type before the helper is called. The current month is tested against a manual
 * clock that is installed and removed within one test.
 */
#include "features/general/periodo_filtro_utils.h"

#include "core/time/clock.h"

#include <QTest>
#include "test_main.h"

namespace tst_periodo_filtro_utils {

namespace {

// The filter accepts this struct in place of a real record, so an id and an optional date are all
// it needs from its element type.
struct FakeServicio
{
    int idServicio = 0;
    std::optional<QDate> fechaServicio;
};

// Keeps the list's order, so comparing the ids checks filtering and sorting at once.
QList<int> ids(const QList<FakeServicio> &list)
{
    QList<int> out;
    for (const FakeServicio &s : list)
        out.append(s.idServicio);
    return out;
}

const QVariant all; // a null QVariant stands for "all months"

// A QVariant holding an empty QStringList is not null, so it becomes an empty set rather than "all
// months". Some helpers treat the two alike and others do not.
MesesSeleccion meses(const QVariant &v)
{
    return v.isNull() ? MesesSeleccion() : MesesSeleccion(v.toStringList());
}

} // namespace

class TestPeriodoFiltroUtils : public QObject
{
    Q_OBJECT

private slots:
    void mesActualFollowsClock();
    void keysAndLabels_data();
    void keysAndLabels();
    void monthLabels_data();
    void monthLabels();
    void singleMonthHelpers_data();
    void singleMonthHelpers();
    void datesInMonths();
    void serviciosEnMesesFiltersAndSorts();
};

void TestPeriodoFiltroUtils::mesActualFollowsClock()
{
    // Noon in the middle of a month gives the same month in every time zone, so the machine's zone
    // cannot change the result.
    ManualClock clock(QDateTime(QDate(2025, 3, 15), QTime(12, 0), Qt::UTC));
    setAppClock(&clock);
    QCOMPARE(mesActualYyyyMm(), QStringLiteral("2025-03"));
    // A three-digit year shows that the year is padded to four digits: 987 gives "0987-11".
    clock.set(QDateTime(QDate(987, 11, 15), QTime(12, 0), Qt::UTC));
    QCOMPARE(mesActualYyyyMm(), QStringLiteral("0987-11"));
    // The clock is a local object, so the application must let go of it before the function
    // returns.
    setAppClock(nullptr);
}

void TestPeriodoFiltroUtils::keysAndLabels_data()
{
    QTest::addColumn<QVariant>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("absent") << all << "all" << "Todos los meses";
    // Key and label do not tell an empty set from an absent one. The filter at the end of this
    // class does.
    QTest::newRow("empty") << QVariant(QStringList{}) << "all" << "Todos los meses";
    QTest::newRow("one") << QVariant(QStringList{"2025-09"}) << "2025-09" << "Septiembre 2025";
    // The key is sorted, so the same months picked in another order share one key. The label
    // merely counts them.
    QTest::newRow("two sorted") << QVariant(QStringList{"2025-02", "2024-12"}) << "2024-12,2025-02" << "2 meses";
    QTest::newRow("three") << QVariant(QStringList{"2025-03", "2025-01", "2025-02"}) << "2025-01,2025-02,2025-03"
                           << "3 meses";
}

void TestPeriodoFiltroUtils::keysAndLabels()
{
    QFETCH(QVariant, set);
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(periodoFiltroStoreKey(meses(set)), key);
    QCOMPARE(periodoFiltroLabel(meses(set)), label);
}

void TestPeriodoFiltroUtils::monthLabels_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("largo");
    QTest::addColumn<QString>("chip");
    QTest::newRow("september") << "2025-09" << "Septiembre 2025" << "Sep 2025";
    QTest::newRow("january") << "2026-01" << "Enero 2026" << "Ene 2026";
    QTest::newRow("december") << "2024-12" << "Diciembre 2024" << "Dic 2024";
    // Text that does not give a month from 1 to 12 comes back unchanged in both formats, rather
    // than failing.
    QTest::newRow("month 13") << "2025-13" << "2025-13" << "2025-13";
    QTest::newRow("month 0") << "2025-00" << "2025-00" << "2025-00";
    QTest::newRow("no dash") << "2025" << "2025" << "2025";
    // Exactly two parts are required, so a full date is not cut down to its month.
    QTest::newRow("three parts") << "2025-09-01" << "2025-09-01" << "2025-09-01";
    // The year is more lenient than the month: an unreadable one counts as 0 and the label is
    // still built. Reading it as a number also drops leading zeros, so "0025" shows as 25.
    QTest::newRow("year not a number") << "abcd-03" << "Marzo 0" << "Mar 0";
    QTest::newRow("year as plain integer") << "0025-03" << "Marzo 25" << "Mar 25";
    QTest::newRow("month not a number") << "2025-xx" << "2025-xx" << "2025-xx";
}

void TestPeriodoFiltroUtils::monthLabels()
{
    QFETCH(QString, mes);
    QFETCH(QString, largo);
    QFETCH(QString, chip);
    QCOMPARE(formatMesLabelLargo(mes), largo);
    QCOMPARE(formatMesChipLabel(mes), chip);
}

void TestPeriodoFiltroUtils::singleMonthHelpers_data()
{
    QTest::addColumn<QVariant>("set");
    QTest::addColumn<QVariant>("unico");
    QTest::addColumn<QVariant>("referencia");
    QTest::addColumn<QVariant>("apertura");
    QTest::newRow("absent") << all << QVariant() << QVariant() << QVariant();
    QTest::newRow("empty") << QVariant(QStringList{}) << QVariant() << QVariant() << QVariant();
    QTest::newRow("one") << QVariant(QStringList{"2025-04"}) << QVariant("2025-04") << QVariant("2025-04")
                         << QVariant("2025-04");
    // The months are unsorted on purpose. There is no single month, the reference is "2025-04",
    // which leads the list, and the opening month is the earliest, "2024-11", found in the middle.
    QTest::newRow("several unsorted") << QVariant(QStringList{"2025-04", "2024-11", "2025-01"}) << QVariant()
                                      << QVariant("2025-04") << QVariant("2024-11");
}

void TestPeriodoFiltroUtils::singleMonthHelpers()
{
    QFETCH(QVariant, set);
    QFETCH(QVariant, unico);
    QFETCH(QVariant, referencia);
    QFETCH(QVariant, apertura);
    // Turns an absent result into a null QVariant, so it can be compared with the table's columns.
    auto v = [](const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); };
    QCOMPARE(v(mesApiUnicoDesdeMeses(meses(set))), unico);
    QCOMPARE(v(mesReferenciaParaCarga(meses(set))), referencia);
    QCOMPARE(v(mesAperturaDesdeMeses(meses(set))), apertura);
}

void TestPeriodoFiltroUtils::datesInMonths()
{
    const QStringList set{"2025-03", "2025-11"};
    // The last and first day of a month both count, and the year must match as well as the month.
    // An invalid date is in no month, and an empty set contains no date.
    QVERIFY(fechaEnMesesSeleccionados(QDate(2025, 3, 31), set));
    QVERIFY(fechaEnMesesSeleccionados(QDate(2025, 11, 1), set));
    QVERIFY(!fechaEnMesesSeleccionados(QDate(2025, 4, 1), set));
    QVERIFY(!fechaEnMesesSeleccionados(QDate(2024, 3, 15), set));
    QVERIFY(!fechaEnMesesSeleccionados(QDate(), set));
    QVERIFY(!fechaEnMesesSeleccionados(QDate(2025, 3, 1), QStringList{}));

    // A payment stays with its expenses when either side is in the months.
    QVERIFY(pagoAgrupadoEnMesesSeleccionados(QDate(2025, 3, 5), {}, set));
    // The payment is from May, outside the set, but an expense from 20 November brings it in.
    // Undated expenses are passed over and cannot do so alone.
    QVERIFY(pagoAgrupadoEnMesesSeleccionados(QDate(2025, 5, 5), {std::nullopt, QDate(2025, 11, 20)}, set));
    QVERIFY(!pagoAgrupadoEnMesesSeleccionados(QDate(2025, 5, 5), {std::nullopt, QDate(2025, 6, 1)}, set));
    QVERIFY(!pagoAgrupadoEnMesesSeleccionados(QDate(2025, 5, 5), {std::nullopt}, set));
}

void TestPeriodoFiltroUtils::serviciosEnMesesFiltersAndSorts()
{
    const QList<FakeServicio> servicios{
        {3, QDate(2025, 1, 10)}, {9, QDate(2025, 2, 1)}, {5, std::nullopt}, {7, QDate(2025, 1, 31)}};
    // The order is by descending id, not by date: undated 5 stands between 7 and 3. Without a
    // month filter undated records are kept.
    QCOMPARE(ids(serviciosEnMeses(servicios, std::nullopt)), (QList<int>{9, 7, 5, 3}));
    // With a filter the undated record 5 drops out, since it belongs to no month.
    QCOMPARE(ids(serviciosEnMeses(servicios, QStringList{"2025-01"})), (QList<int>{7, 3}));
    // An empty set selects nothing, unlike an absent one, which selects everything.
    QCOMPARE(ids(serviciosEnMeses(servicios, QStringList{})), QList<int>{});
}

KORVAN_TEST_MAIN(TestPeriodoFiltroUtils)

} // namespace tst_periodo_filtro_utils

#include "tst_periodo_filtro_utils.moc"
