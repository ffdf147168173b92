/*
 * Tests the facet engine, which groups records by a key and gives each facet a card with a leader,
 * coloured share segments and a filter menu. Rows are built from short strings, a client or unit
 * facet is adjusted by a rule name from the test table, and the resulting card is turned back into
 * plain text, numbers or colours for comparison. Card tests call card() directly on a slice, while
 * the slice tests go through FacetEngine, where each added facet is addressed by its index. Slices
 * hold pointers to the rows, so a row list has to outlive whatever was made from it.
 */
#include "features/general/facet_engine.h"

#include <QTest>
#include "test_main.h"

#include <cmath>

namespace tst_facet_engine {

using namespace facets;

namespace {

// Handed in as the colour of the neutral rest slice. Its alpha is 0x6B while palette() makes
// opaque colours, so a rest slice can't be mistaken for a palette one in a comparison.
constexpr Argb kRest = 0x6B808080;

// One record. The leader and menu tests give each record its own unit, which lets a label show
// exactly which record it came from.
struct Row
{
    QString client; // "" for none
    qint64 unit = 0;
    Decimal amount;
};

using ClientFacet = Facet<Row, QString>;
using UnitFacet = Facet<Row, qint64>;

// Rows written as "client/unit/amount", e.g. "b/7/10.5"; a missing amount is 1.
QList<Row> rows(const QStringList &specs)
{
    QList<Row> out;
    for (const QString &s : specs) {
        const QStringList p = s.split(u'/');
        // QStringList::value falls back to a default for a missing part, so "b/7" becomes client
        // b, unit 7, amount 1, and "/7" has an empty client. Unit text that is no number turns
        // into 0 without an error.
        out.append({p.value(0), p.value(1).toLongLong(), Decimal::fromString(p.value(2, QStringLiteral("1"))).value()});
    }
    return out;
}

// Makes n distinct opaque colours from 0xFF000001 upwards, so a colour in a result tells which
// palette position it came from: p[1] is 0xFF000002.
QList<Argb> palette(int n)
{
    QList<Argb> out;
    for (int i = 0; i < n; ++i)
        out << Argb(0xFF000000u + quint32(i + 1));
    return out;
}

// Base facet that the tests copy and adjust. Three palette colours are few enough for five clients
// to overflow them and bring up the rest slice. With no weightOf set, a record weighs 1.
ClientFacet clientFacet()
{
    ClientFacet f;
    f.key = QStringLiteral("client");
    f.label = QStringLiteral("Client");
    f.palette = palette(3);
    f.todosValue = QStringLiteral("__todos__");
    f.keyOf = [](const Row &r) { return r.client; };
    // Named by the lender's unit, so a test sees which record lent the name.
    f.labelOf = [](const QString &k, const Row *lender) {
        // With a lender the label reads "b@3"; without one, as for a known key that no record has,
        // it is the bare "z". The empty key reads "none".
        return (k.isEmpty() ? QStringLiteral("none") : k) + (lender ? u'@' + QString::number(lender->unit) : QString());
    };
    return f;
}

UnitFacet unitFacet()
{
    UnitFacet f;
    f.key = QStringLiteral("unit");
    f.label = QStringLiteral("Unit");
    f.palette = palette(8);
    f.todosValue = QVariant::fromValue(qint64(-999));
    f.keyOf = [](const Row &r) { return r.unit; };
    f.labelOf = [](const qint64 &k, const Row *) { return QStringLiteral("u") + QString::number(k); };
    return f;
}

// Rounds to two decimals so that a third compares equal to 33.33. Missing segments and an empty
// list both come out empty here, which is why segments() checks has_value() separately.
QList<double> pcts(const std::optional<QList<Segment>> &segments)
{
    QList<double> out;
    for (const Segment &s : segments.value_or(QList<Segment>()))
        out << std::round(s.pct * 100) / 100;
    return out;
}

QList<Argb> colours(const std::optional<QList<Segment>> &segments)
{
    QList<Argb> out;
    for (const Segment &s : segments.value_or(QList<Segment>()))
        out << s.color;
    return out;
}

// Joins label and share, as in "b@2 67", so one string checks who leads, which record lent the
// name and the rounded percentage.
QString leaderText(const std::optional<Leader> &l)
{
    return l ? l->label + u' ' + QString::number(l->share) : QStringLiteral("none");
}

// A star marks the checked entry, so one list comparison covers order, labels and selection.
QStringList menuText(const QList<MenuEntry> &menu)
{
    QStringList out;
    for (const MenuEntry &e : menu)
        out << e.label + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

// Writes rows back in the form rows() reads, without the amount, so the expected slices can be
// given in the same notation and in record order.
QStringList clientsOf(const Slice<Row> &slice)
{
    QStringList out;
    for (const Row *r : slice)
        out << r->client + u'/' + QString::number(r->unit);
    return out;
}

// Lets the string columns of the test tables express "no filter" as an empty string. The empty
// client key can therefore not be chosen as a filter through this helper.
std::optional<QString> textOrNone(const QString &s)
{
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

} // namespace

// Qt Test runs the private slots and pairs a test with the slot of the same name plus _data,
// calling the test once per row. Renaming one of a pair means renaming the other; tests without a
// _data slot run once.
class TstFacetEngine : public QObject
{
    Q_OBJECT
private slots:
    void shares_data();
    void shares();
    void slicesLeaveOwnFilterOut_data();
    void slicesLeaveOwnFilterOut();
    void leaders_data();
    void leaders();
    void segments_data();
    void segments();
    void chosenColours_data();
    void chosenColours();
    void againstRestAndKeyWeight();
    void menus_data();
    void menus();
    void filterValue();
    void weightsInDecimal();
};

// Halves round away from zero: 1 of 8 is 12.5 and gives 13, while -12.5 gives -13. 1 of 201 is
// about 0.498 and gives 0. A whole of zero yields a share of 0.
void TstFacetEngine::shares_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<int>("share");
    QTest::newRow("12.5 up") << "1" << "8" << 13;
    QTest::newRow("37.5 up") << "3" << "8" << 38;
    QTest::newRow("0.5 up") << "1" << "200" << 1;
    QTest::newRow("just under a half") << "1" << "201" << 0;
    QTest::newRow("1 of 3") << "1" << "3" << 33;
    QTest::newRow("2 of 3") << "2" << "3" << 67;
    QTest::newRow("all") << "7" << "7" << 100;
    QTest::newRow("nothing of nothing") << "0" << "0" << 0;
    QTest::newRow("amounts: 0.125 of 1 is 12.5") << "0.125" << "1" << 13;
    QTest::newRow("negative half away from zero") << "-1" << "8" << -13;
    // Near the top of Decimal's range, 200 × part would overflow 64 bits.
    QTest::newRow("large amounts") << "9000000000000" << "18000000000000" << 50;
}

void TstFacetEngine::shares()
{
    QFETCH(QString, part);
    QFETCH(QString, whole);
    QFETCH(int, share);
    QCOMPARE(sharePercent(Decimal::fromString(part).value(), Decimal::fromString(whole).value()), share);
    // The integer overload must agree with the Decimal one. It is tried where the part is a
    // non-negative whole number and the whole has fewer than six characters, which leaves out
    // 0.125, -1 and the large amounts.
    if (!part.contains(u'.') && part.toLongLong() >= 0 && whole.size() < 6)
        QCOMPARE(sharePercent(part.toLongLong(), whole.toLongLong()), share);
}

// The list takes every filter, each card every filter but its own.
void TstFacetEngine::slicesLeaveOwnFilterOut_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<qint64>("unit"); // 0: no filter
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("clientCard");
    QTest::addColumn<QStringList>("unitCard");
    const QStringList all{"a/7", "b/7", "a/8", "/7"};
    QTest::newRow("no filters") << QString() << qint64(0) << all << all << all;
    QTest::newRow("client only") << "a" << qint64(0) << QStringList{"a/7", "a/8"} << all << QStringList{"a/7", "a/8"};
    // The client card drops the client filter and keeps unit 7, so it sees three rows, the one
    // without a client included. The unit card drops the unit filter and keeps both rows of a.
    QTest::newRow("both") << "a" << qint64(7) << QStringList{"a/7"} << QStringList{"a/7", "b/7", "/7"}
                          << QStringList{"a/7", "a/8"};
    // An unmatched client empties the list and the unit card, yet the client card still shows the
    // rows of unit 7, so another client can be picked from it.
    QTest::newRow("value no record has") << "z" << qint64(7) << QStringList{} << QStringList{"a/7", "b/7", "/7"}
                                         << QStringList{};
}

void TstFacetEngine::slicesLeaveOwnFilterOut()
{
    QFETCH(QString, client);
    QFETCH(qint64, unit);
    QFETCH(QStringList, list);
    QFETCH(QStringList, clientCard);
    QFETCH(QStringList, unitCard);
    const QList<Row> data = rows({"a/7", "b/7", "a/8", "/7"});
    // data is a named const list because the engine works on pointers into it; a temporary would
    // leave them dangling after this statement.
    FacetEngine<Row> engine(pointersOf(data), kRest);
    // add() returns the index that sliceWithout() and card() take, so each facet's index has to be
    // kept.
    const int c = engine.add(clientFacet(), textOrNone(client));
    const int u = engine.add(unitFacet(), unit ? std::optional<qint64>(unit) : std::nullopt);
    QCOMPARE(clientsOf(engine.slice()), list);
    QCOMPARE(clientsOf(engine.sliceWithout(c)), clientCard);
    QCOMPARE(clientsOf(engine.sliceWithout(u)), unitCard);
    // A card's n counts the records left without its own filter. With a and 7 chosen it is 3 for
    // the client card and 2 for the unit card, not the 1 of the list.
    QCOMPARE(engine.card(c).n, clientCard.size());
    QCOMPARE(engine.card(u).n, unitCard.size());
    QCOMPARE(engine.card(c).filterActive, !client.isEmpty());
    // The slices point into the records: nothing is copied.
    if (!list.isEmpty())
        QVERIFY(engine.slice().first() >= data.constData() && engine.slice().first() < data.constData() + data.size());
}

void TstFacetEngine::leaders_data()
{
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("leader");
    QTest::newRow("heaviest") << QStringList{"a/1", "b/2", "b/3"} << "" << "" << "b@2 67";
    QTest::newRow("tie: first to appear") << QStringList{"b/1", "a/2", "a/3", "b/4"} << "" << "" << "b@1 50";
    QTest::newRow("tie: leadsBefore") << QStringList{"b/1", "a/2", "a/3", "b/4"} << "before" << "" << "a@2 50";
    QTest::newRow("named by the last") << QStringList{"b/1", "b/2"} << "last" << "" << "b@2 100";
    // Unknown keys can't lead but still count in the whole: b holds 1 of 5 records, hence 20 and
    // not 50. b and c tie, and b comes earlier in the known list although c appears first in the
    // data.
    QTest::newRow("known: tie to the earlier known key") << QStringList{"c/1", "b/2", "x/3", "x/4", "x/5"} << "known"
                                                         << "" << "b@2 20";
    QTest::newRow("known: unknown keys never lead") << QStringList{"x/1"} << "known" << "" << "none";
    // With firstKnown the leader is the first known key even when no record has it. No record can
    // lend a name then, so the label is the bare "a".
    QTest::newRow("first known leads at 0 %") << QStringList{"b/1", "b/2"} << "firstKnown" << "" << "a 0";
    // A filter makes the chosen key the leader and overrides leaderNamedByLast: the name comes
    // from record 1, not 3. The share is still taken of the whole slice, 2 of 3.
    QTest::newRow("filtered: named by the first") << QStringList{"a/1", "b/2", "a/3"} << "last" << "a" << "a@1 67";
    QTest::newRow("filtered, absent") << QStringList{"a/1"} << "" << "z" << "none";
    QTest::newRow("filtered, absent, first known") << QStringList{"a/1"} << "firstKnown" << "c" << "c 0";
    // An empty slice has no leader, even under firstKnown, which otherwise names one at 0 %.
    QTest::newRow("empty slice") << QStringList{} << "firstKnown" << "" << "none";
}

void TstFacetEngine::leaders()
{
    QFETCH(QStringList, data);
    QFETCH(QString, rule);
    QFETCH(QString, filter);
    QFETCH(QString, leader);
    ClientFacet f = clientFacet();
    if (rule == QLatin1String("before"))
        f.leadsBefore = [](const QString &a, const QString &b) { return a < b; };
    if (rule == QLatin1String("last"))
        f.leaderNamedByLast = true;
    if (rule == QLatin1String("known") || rule == QLatin1String("firstKnown"))
        f.known = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    if (rule == QLatin1String("firstKnown"))
        f.lead = ClientFacet::Lead::firstKnown;
    const QList<Row> list = rows(data);
    // The slice passed to card() is not narrowed by the filter. The filter goes in separately, so
    // the chosen key can be measured against the other groups.
    QCOMPARE(leaderText(card(f, pointersOf(list), textOrNone(filter), kRest).leader), leader);
}

void TstFacetEngine::segments_data()
{
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<double>>("pcts");
    QTest::addColumn<QList<Argb>>("colours");
    const QList<Argb> p = palette(3);
    QTest::newRow("by weight, ties by first appearance")
        << QStringList{"b/1", "a/2", "a/3", "c/4"} << "" << "" << QList<double>{50, 25, 25} << QList<Argb>{p[0], p[1], p[2]};
    // e weighs 2 of 6 and comes first, then a and b with 1 each take the remaining colours. c and
    // d are merged into the last slice, 2 of 6.
    QTest::newRow("more groups than colours: the rest in one neutral slice")
        << QStringList{"a/1", "b/2", "c/3", "d/4", "e/5", "e/6"} << "" << ""
        << QList<double>{33.33, 16.67, 16.67, 33.33} << QList<Argb>{p[0], p[1], p[2], kRest};
    QTest::newRow("slice limit below the palette") << QStringList{"a/1", "b/2", "c/3"} << "limit1" << ""
                                                   << QList<double>{33.33, 66.67} << QList<Argb>{p[0], kRest};
    // x is not drawn, yet it stays in the whole, so the slices add up to 75. The absent b uses up
    // no colour and c gets the second one; with knownPlace, below, c keeps the third.
    QTest::newRow("known keys in their order, colours by presence")
        << QStringList{"c/1", "x/2", "a/3", "a/4"} << "known" << "" << QList<double>{50, 25} << QList<Argb>{p[0], p[1]};
    QTest::newRow("known keys coloured by their place, drawn or not")
        << QStringList{"c/1", "x/2", "a/3", "a/4"} << "knownPlace" << "" << QList<double>{50, 25} << QList<Argb>{p[0], p[2]};
    QTest::newRow("known keys kept empty") << QStringList{"c/1"} << "keepEmpty" << ""
                                           << QList<double>{0, 0, 100} << QList<Argb>{p[0], p[1], p[2]};
    QTest::newRow("only unknown keys: none") << QStringList{"x/1"} << "known" << "" << QList<double>{} << QList<Argb>{};
    QTest::newRow("filtered: its share against the rest") << QStringList{"a/1", "b/2", "b/3", "c/4"} << "" << "b"
                                                          << QList<double>{50, 50} << QList<Argb>{p[0], kRest};
    // A chosen key without records still gets a slice of 0 against a full rest, coloured by tintOf
    // where that is set.
    QTest::newRow("filtered by a key no record has") << QStringList{"a/1"} << "tint" << "z"
                                                     << QList<double>{0, 100} << QList<Argb>{0xFF00FF00, kRest};
    QTest::newRow("empty slice: none") << QStringList{} << "" << "a" << QList<double>{} << QList<Argb>{};
}

void TstFacetEngine::segments()
{
    QFETCH(QStringList, data);
    QFETCH(QString, rule);
    QFETCH(QString, filter);
    QFETCH(QList<double>, pcts);
    QFETCH(QList<Argb>, colours);
    ClientFacet f = clientFacet();
    if (rule == QLatin1String("limit1"))
        f.sliceLimit = 1;
    if (rule == QLatin1String("known") || rule == QLatin1String("keepEmpty") || rule == QLatin1String("knownPlace"))
        f.known = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    f.keepEmpty = rule == QLatin1String("keepEmpty");
    f.colorByKnownPlace = rule == QLatin1String("knownPlace");
    if (rule == QLatin1String("tint"))
        f.tintOf = [](const QString &) { return Argb(0xFF00FF00); };
    const QList<Row> list = rows(data);
    const FacetCard c = card(f, pointersOf(list), textOrNone(filter), kRest);
    // No slices means no value at all, not an empty list. The pcts() helper can't tell these
    // apart.
    QCOMPARE(c.segments.has_value(), !pcts.isEmpty());
    // The local variables pcts and colours hide the helper functions of the same names, so the
    // calls need the namespace.
    QCOMPARE(tst_facet_engine::pcts(c.segments), pcts);
    QCOMPARE(tst_facet_engine::colours(c.segments), colours);
    // In these cases the tint is the colour of the first slice, or the first palette colour when
    // nothing is drawn. chosenColours() covers the cases where tint and first slice differ.
    QCOMPARE(c.tint, colours.isEmpty() ? f.palette.first() : colours.first());
}

void TstFacetEngine::chosenColours_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<double>>("pcts");
    QTest::addColumn<QList<Argb>>("colours");
    QTest::addColumn<Argb>("tint");
    const QList<Argb> p = palette(3);
    constexpr Argb chosen = 0xFF00FF00;
    // By weight: d 3, b 2, then a, c and e 1 each in order of appearance.
    QTest::newRow("rank colours: only as many groups as colours, no rest")
        << "rank" << "" << QList<double>{37.5, 25, 12.5} << QList<Argb>{p[0], p[1], p[2]} << p[0];
    // e is fifth by weight, index 4, and 4 modulo 3 palette colours is 1, hence p[1]. The tint
    // stays at the first colour.
    QTest::newRow("rank colours: a chosen key past the palette goes round it")
        << "rank" << "e" << QList<double>{12.5, 87.5} << QList<Argb>{p[1], kRest} << p[0];
    QTest::newRow("rank colours: a chosen key no record has takes the first")
        << "rank" << "z" << QList<double>{0, 100} << QList<Argb>{p[0], kRest} << p[0];
    QTest::newRow("chosen slice in its own colour, the tint stays")
        << "filterColor" << "b" << QList<double>{25, 75} << QList<Argb>{chosen, kRest} << p[0];
    // With sliceColorOf set, the three palette colours no longer cap the slices, and five groups
    // are drawn without a rest. The tint is the colour of d, the heaviest.
    QTest::newRow("tint follows the leader's slice")
        << "leaderTint" << "" << QList<double>{37.5, 25, 12.5, 12.5, 12.5}
        << QList<Argb>{0xFF0000D0, 0xFF0000B0, 0xFF0000A0, 0xFF0000C0, 0xFF0000E0} << Argb(0xFF0000D0);
    // The chosen slice takes its colour from tintOf, not from sliceColorOf, which would give
    // 0xFF0000B0 for b.
    QTest::newRow("tint follows the leader: a chosen key's tint is its own")
        << "leaderTint" << "b" << QList<double>{25, 75} << QList<Argb>{chosen, kRest} << chosen;
}

void TstFacetEngine::chosenColours()
{
    QFETCH(QString, rule);
    QFETCH(QString, filter);
    QFETCH(QList<double>, pcts);
    QFETCH(QList<Argb>, colours);
    QFETCH(Argb, tint);
    ClientFacet f = clientFacet();
    f.rankColors = rule == QLatin1String("rank");
    if (rule == QLatin1String("filterColor"))
        f.filterColorOf = [](const QString &) { return Argb(0xFF00FF00); };
    if (rule == QLatin1String("leaderTint")) {
        f.tintFollowsLeader = true;
        // Turns the letter into a readable colour: d is 3 past a, 3 + 0xA is 0xD, and times 16
        // gives 0xFF0000D0. The key must not be empty, which holds for the rows below.
        f.sliceColorOf = [](const QString &k) { return Argb(0xFF000000u + quint32(k.at(0).unicode() - u'a' + 0xA) * 16); };
        f.tintOf = [](const QString &) { return Argb(0xFF00FF00); };
    }
    const QList<Row> list = rows({"a/1", "b/2", "b/3", "c/4", "d/5", "d/6", "d/7", "e/8"});
    const FacetCard c = card(f, pointersOf(list), textOrNone(filter), kRest);
    QCOMPARE(tst_facet_engine::pcts(c.segments), pcts);
    QCOMPARE(tst_facet_engine::colours(c.segments), colours);
    QCOMPARE(c.tint, tint);
}

void TstFacetEngine::againstRestAndKeyWeight()
{
    // A part counted elsewhere may pass the whole: the rest stops at 0.
    const QList<Segment> over = againstRest(0xFF0000FF, Decimal::fromInteger(5), Decimal::fromInteger(3), kRest);
    // 5 of 3 stays at about 166.67 for the part, which is not capped, while the rest would be
    // negative and becomes 0.
    QCOMPARE(over.size(), 2);
    QCOMPARE(std::round(over.first().pct), 167.0);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(over.last(), (Segment{kRest, 0.0}));
    QCOMPARE(pcts(againstRest(0xFF0000FF, Decimal::fromInteger(1), Decimal::fromInteger(4), kRest)),
             (QList<double>{25, 75}));

    const QList<Row> list = rows({"a/1/2.5", "b/2", "a/3/1.25"});
    ClientFacet f = clientFacet();
    f.weightOf = [](const Row &r) { return r.amount; };
    // Sums the matching rows' amounts, 2.5 + 1.25. A key that no row has weighs zero.
    QCOMPARE(keyWeight(f, pointersOf(list), QStringLiteral("a")), Decimal::fromString(QStringLiteral("3.75")).value());
    QCOMPARE(keyWeight(f, pointersOf(list), QStringLiteral("z")), Decimal());
}

void TstFacetEngine::menus_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("menu");
    // c twice, a and d once, b three times.
    QTest::newRow("by key, the first record names") << "" << "" << QStringList{"Todos*", "none@6", "a@2", "b@3", "c@1", "d@4"};
    QTest::newRow("by weight, ties by first appearance") << "weight" << "" << QStringList{"Todos*", "b@3", "c@1", "a@2", "d@4", "none@6"};
    QTest::newRow("capped by weight") << "cap" << "a" << QStringList{"Todos", "b@3", "c@1", "a@2*"};
    QTest::newRow("capped: a filter past the cap") << "cap" << "d" << QStringList{"Todos", "b@3", "c@1", "a@2"};
    // A known list replaces the keys found in the data: c and d are missing, the order is that of
    // the list, and z can be checked although no record has it.
    QTest::newRow("known: always all, even absent") << "known" << "z" << QStringList{"Todos", "a@2", "z*", "b@3"};
}

void TstFacetEngine::menus()
{
    QFETCH(QString, rule);
    QFETCH(QString, filter);
    QFETCH(QStringList, menu);
    ClientFacet f = clientFacet();
    if (rule == QLatin1String("weight") || rule == QLatin1String("cap"))
        f.menuOrder = ClientFacet::MenuOrder::byWeight;
    if (rule == QLatin1String("cap"))
        f.menuLimit = 3;
    if (rule == QLatin1String("known"))
        f.known = {QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("b")};
    const QList<Row> list = rows({"c/1", "a/2", "b/3", "d/4", "b/5", "/6", "c/7", "b/8"});
    const QStringList got = menuText(card(f, pointersOf(list), textOrNone(filter), kRest).menu);
    QCOMPARE(got, menu);
}

// A menu value and the filter it stands for, both ways, "Todos" clearing it.
void TstFacetEngine::filterValue()
{
    const QList<Row> list = rows({"a/4", "b/9"});
    FacetEngine<Row> engine(pointersOf(list), kRest);
    const UnitFacet f = unitFacet();
    const int u = engine.add(f, std::optional<qint64>(9));
    const FacetCard c = engine.card(u);
    QCOMPARE(c.filterValue, QVariant::fromValue(qint64(9)));
    QCOMPARE(c.menu.size(), 3);
    QCOMPARE(f.filterFrom(c.menu[0].value), std::nullopt);
    QCOMPARE(f.filterFrom(c.menu[1].value), std::optional<qint64>(4));
    QVERIFY(c.menu[2].checked);
    QCOMPARE(f.filterFrom(c.filterValue), std::optional<qint64>(9));
    QCOMPARE(card(f, pointersOf(list), std::optional<qint64>(), kRest).filterValue, f.todosValue);

    // A facet whose menu values are codes, not its keys.
    Facet<Row, bool> big;
    big.todosValue = 0;
    big.keyOf = [](const Row &r) { return r.unit > 5; };
    big.labelOf = [](const bool &k, const Row *) { return k ? QStringLiteral("big") : QStringLiteral("small"); };
    big.known = {true, false};
    big.valueOf = [](const bool &k) { return QVariant(k ? 1 : 2); };
    big.keyFromValue = [](const QVariant &v) { return v.toInt() == 1 ? std::optional(true) : std::optional(false); };
    const FacetCard b = card(big, pointersOf(list), std::optional(false), kRest);
    QCOMPARE(b.filterValue, QVariant(2));
    QCOMPARE(menuText(b.menu), (QStringList{"Todos", "big", "small*"}));
    QCOMPARE(big.filterFrom(b.menu[1].value), std::optional(true));
    QCOMPARE(big.filterFrom(QVariant(0)), std::nullopt);
}

// Amount-weighted shares add up in Decimal: 0.1 + 0.2 is exactly 0.3, so the
// two sides split 50/50 and 0.3 of 0.6 is exactly a half.
void TstFacetEngine::weightsInDecimal()
{
    const QList<Row> list = rows({"a/1/0.1", "a/2/0.2", "b/3/0.3", "c/4/0"});
    ClientFacet f = clientFacet();
    f.weightOf = [](const Row &r) { return r.amount; };
    const FacetCard c = card(f, pointersOf(list), std::optional<QString>(), kRest);
    // In binary doubles 0.1 + 0.2 is slightly more than 0.3, which would upset both this sum and
    // the tie between a and b.
    QCOMPARE(c.whole, Decimal::fromString(u"0.6").value());
    QCOMPARE(c.n, 4);
    // c has a record but no weight. It still counts in n and keeps a slice of 0, and a leads b on
    // the tie by appearing first.
    QCOMPARE(pcts(c.segments), (QList<double>{50, 50, 0}));
    QCOMPARE(leaderText(c.leader), QStringLiteral("a@1 50"));
    // A chosen key whose records weigh nothing has no leader, just like a key without records.
    QCOMPARE(leaderText(card(f, pointersOf(list), std::optional(QStringLiteral("c")), kRest).leader), QStringLiteral("none"));
}

KORVAN_TEST_MAIN(TstFacetEngine)

} // namespace tst_facet_engine

#include "tst_facet_engine.moc"
