/*
 * Checks the register templates from the store up to the HTTP layer, and the ubigeo cascade beside
 * them. Store and model tests put records in with setItems, call sync and compare rows, signals
 * and the current row with what is expected. Network tests first register canned answers on a
 * FakeService, then drive a coroutine to its end with runTask and look at the result, the error
 * and the requests sent. Tests build their own objects, but two things outlive a test: the app
 * clock pointer and the static flag in Item.
 */
#include "core/api/json_readers.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/fletes/api/ubigeos_api.h"
#include "features/modules/shared/registers/register_list_model.h"
#include "features/modules/shared/registers/register_repository.h"
#include "features/modules/shared/registers/register_store_controller.h"
#include "features/modules/shared/registers/ubigeo_cascade.h"
#include "task_runner.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace test_support;

// Named (not anonymous): coroutine frames of the kit's templates hold these types.
namespace kit_test {

// The smallest register: an id, a name, a code and the active mark.
struct Item
{
    qint64 id = 0;
    QString name;
    QString code;
    bool active = true;

    // Atomic because fromJson may set it from a worker thread while the test reads it on the main
    // one. It only ever goes to true here, so a test that relies on it must first set it back to
    // false.
    static inline std::atomic<bool> readOffMainThread{false};

    static Item fromJson(const QJsonObject &o)
    {
        // qApp must exist by now; the main macro at the end of the file creates it before the
        // first test runs.
        if (QThread::currentThread() != qApp->thread())
            readOffMainThread = true;
        // The values fill the aggregate by position, so their order must follow the fields: id,
        // name, code, active.
        return {register_json::requiredInteger(o, QStringLiteral("id")), json::text(o.value(QStringLiteral("name"))),
                json::text(o.value(QStringLiteral("code"))), json::isTrue(o.value(QStringLiteral("active")))};
    }
    // Compares the four fields, code and active mark included; the static flag takes no part. Two
    // loads that decode to the same values therefore give equal records.
    bool operator==(const Item &) const = default;
};

// The accessors are positional: id, active mark, name, then a list that holds the code.
// searchAsTyped expects a record to be found by its name or by its code.
RegisterRecordRules<Item> itemRules()
{
    return {[](const Item &i) { return i.id; }, [](const Item &i) { return i.active; }, [](const Item &i) { return i.name; },
            [](const Item &i) { return QStringList{i.code}; }};
}

RegisterApiTable itemTable(RegisterPathRule rule)
{
    RegisterApiTable t;
    t.pathRule = rule;
    // Both forms must end at /api/auth/items/ on the service. Under the plain rule the table
    // carries the whole path; otherwise it holds the short one and pathRule expects the prefix to
    // be supplied by the API.
    t.listPath = rule == RegisterPathRule::plain ? QStringLiteral("/api/auth/items/") : QStringLiteral("/items/");
    // The %1 is left open here for the record id: /api/auth/items/%1 becomes /api/auth/items/7
    // when pathRule deactivates record 7.
    t.recordPath = t.listPath + QStringLiteral("%1");
    // Each pair is a failure heading and a timeout text. The heading is checked word for word by
    // the tests, for example in "Error listando items (500): caído".
    t.list = {QStringLiteral("Error listando items"), QStringLiteral("La carga de items se demoró demasiado (timeout).")};
    t.detail = {QStringLiteral("Error cargando item"), QStringLiteral("detail timeout")};
    t.create = {QStringLiteral("Error creando item"), QStringLiteral("create timeout")};
    t.update = {QStringLiteral("Error actualizando item"), QStringLiteral("update timeout")};
    t.deactivate = {QStringLiteral("Error enviando a papelera"), QStringLiteral("deactivate timeout")};
    return t;
}

using ItemRepository = RegisterRecordRepository<Item>;

// Binds the controller template to Item and its rules. The using-declaration makes createRecord
// public, so that a test can save without a screen's own controller around it.
class ItemController : public RegisterStoreController<Item, ItemRepository>
{
public:
    explicit ItemController(ItemRepository &repository)
        : RegisterStoreController(repository, itemRules(), nullptr)
    {
    }
    using RegisterStoreController::createRecord;
};

TokenProvider noToken()
{
    // The inner lambda is a coroutine called at once, and its closure is a temporary that dies
    // with the return statement. It captures nothing, so the coroutine frame never needs that
    // closure; a capture added here could dangle once the task suspends.
    return [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); };
}

// Wires service, repository and controller together and puts a fixed clock in the global slot for
// as long as the fixture lives. Tests add their routes after construction and before the first
// refresh.
struct ControllerFixture
{
    explicit ControllerFixture(RegisterPathRule rule = RegisterPathRule::plain, QString baseSuffix = {})
        : repository(std::make_unique<RegisterApi<Item>>(service.baseUrl() + baseSuffix, noToken(), [] { return QString(); },
                                                         itemTable(rule)))
        , controller(repository)
    {
        // No test moves this clock on, so time stands still between two loads; a test that wants a
        // second one at the same instant passes true to refresh.
        clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
        setAppClock(&clock);
    }
    // Runs before the members are destroyed, so the global pointer is cleared while the clock it
    // points at still exists.
    ~ControllerFixture() { setAppClock(nullptr); }

    // Must stay the first member: the initialiser of repository already asks it for baseUrl().
    // Destruction runs the other way, so the controller goes before the repository, and the
    // service goes last.
    FakeService service;
    ManualClock clock;
    ItemRepository repository;
    ItemController controller;
};

// The code is derived from the id, so id 22 gets "C22". A search for "c2" should then find ids 2
// and 22 by code although neither name contains it.
QList<Item> items(const QList<std::tuple<qint64, QString, bool>> &rows)
{
    QList<Item> out;
    for (const auto &[id, name, active] : rows)
        out.append({id, name, QStringLiteral("C%1").arg(id), active});
    return out;
}

// A model over a store with a search text the test sets.
struct ModelFixture
{
    // Order matters from here down: the source refers to the store and search text, the model to
    // the source, and the selection to the model. Each must be built after, and destroyed before,
    // what it refers to.
    RegisterStore<Item> store{itemRules()};
    // Read through a lambda that captures this. The tests assign a new text and then call
    // model.sync() before they look at the rows.
    QString search;
    RegisterStoreListSource<Item> source{store, [this] { return search; },
                                         [](const Item &i) { return RegisterListRow{i.name, {i.code}}; }};
    RegisterListModel model{source, QStringLiteral("maes_test"), {}};
    // A real Qt selection model that follows the row signals as a view's would. If the model
    // reported a move or removal wrongly, the current index would end on another record.
    QItemSelectionModel selection{&model};

    void setCurrentId(qint64 id)
    {
        selection.setCurrentIndex(model.index(model.rowOfId(id)), QItemSelectionModel::ClearAndSelect);
    }
    // Gives the record id and not the row, so that a comparison before and after a sync still
    // holds when rows above were added or removed. Empty when nothing is current.
    std::optional<qint64> currentId() const
    {
        const QModelIndex current = selection.currentIndex();
        if (!current.isValid())
            return std::nullopt;
        return model.recordIdAt(current.row());
    }
    QStringList titles() const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r).data().toString();
        return out;
    }
};

// An independent answer for what the filter must return, worked out from scratch for each text. It
// keeps active records whose folded name or code contains the folded search and sorts them by
// folded name. An empty needle keeps every active record, because each string contains the empty
// one.
QStringList bruteForce(const QList<Item> &all, const QString &search)
{
    const QString needle = TextNormalizers::foldKey(search);
    QList<Item> kept;
    for (const Item &i : all)
        if (i.active && (TextNormalizers::foldKey(i.name).contains(needle) || TextNormalizers::foldKey(i.code).contains(needle)))
            kept.append(i);
    // Stable, so records whose folded names are equal stay in the order in which they were loaded.
    std::stable_sort(kept.begin(), kept.end(), [](const Item &a, const Item &b) {
        return TextNormalizers::foldKey(a.name) < TextNormalizers::foldKey(b.name);
    });
    QStringList out;
    for (const Item &i : kept)
        out << i.name;
    return out;
}

} // namespace kit_test

using namespace kit_test;

// Qt Test calls the private slots in order of declaration and runs a slot once per row of the slot
// with the same name plus _data.
class TstRegisterKit : public QObject
{
    Q_OBJECT
private slots:
    void searchAsTyped_data();
    void searchAsTyped();
    void loadMarksChangedRecords();
    void modelKeepsCurrentRow_data();
    void modelKeepsCurrentRow();
    void unchangedReloadSignalsNothing();
    void loadDecodesOffThreadAndFailureKeepsList();
    void pathRule_data();
    void pathRule();
    void saveThenRefreshIsOneLoad();
    void pagedList_data();
    void pagedList();
    void pageFailingMidwayKeepsList();
    void cascadeDropsStaleAnswers_data();
    void cascadeDropsStaleAnswers();
    void cascadeDeadline();
    void cascadeUnlistedChoice_data();
    void cascadeUnlistedChoice();
};

void TstRegisterKit::searchAsTyped_data()
{
    QTest::addColumn<QStringList>("typed");
    // The row is one sequence typed into one store. It narrows from "a" to "alfa b", then widens
    // to "al" and to nothing; a filter that searched only within its last result would lose rows
    // on the way back.
    QTest::newRow("a word typed, then widened") << QStringList{"a", "al", "alf", "alfa b", "al", ""};
    // None of these texts continues the one before. The third also has capitals and extra blanks,
    // and must agree with the folding that bruteForce applies.
    QTest::newRow("a text that does not extend the last") << QStringList{"beta", "alfa", "  ALFA   beta  ", "c2"};
    QTest::newRow("blanks only") << QStringList{"   ", "x", "   "};
}

void TstRegisterKit::searchAsTyped()
{
    QFETCH(QStringList, typed);
    // Ids 1 and 6 share a name, id 4 matches "alfa" but is inactive, and id 22 can be told apart
    // by its code.
    const QList<Item> all = items({{1, "ALFA BETA", true}, {2, "alfa", true}, {3, "Beta", true}, {4, "ALFA INACTIVO", false},
                                   {5, "gamma alfa", true}, {6, "ALFA BETA", true}, {22, "zeta", true}});
    // One store serves the whole sequence, so whatever it remembers from one search is in place
    // for the next.
    RegisterStore<Item> store(itemRules());
    store.setItems(all);
    for (const QString &search : typed) {
        QStringList names;
        for (const Item &i : store.filtered(search))
            names << i.name;
        QCOMPARE(names, bruteForce(all, search));
    }
    // Seven records less the inactive id 4. Searching must not have altered the set.
    QCOMPARE(store.active().size(), 6);
}

void TstRegisterKit::loadMarksChangedRecords()
{
    RegisterStore<Item> store(itemRules());
    store.setItems(items({{1, "A", true}, {2, "B", true}, {3, "C", true}}));
    store.setItems(items({{1, "A", true}, {2, "B renamed", true}, {4, "D", true}}));
    // The marks run parallel to the new list: id 1 is equal to before, id 2 has another name, and
    // id 4 was not there. Id 3 has left, so it has no mark, no index and no record to find.
    QCOMPARE(store.data().changed, QList<bool>({false, true, true}));
    QCOMPARE(store.indexOfId(4), 2);
    QCOMPARE(store.findById(3), nullptr);
}

void TstRegisterKit::modelKeepsCurrentRow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("keystroke narrows") << "search" << qint64(20) << std::optional<qint64>(20);
    QTest::newRow("reload adds rows above") << "insert" << qint64(20) << std::optional<qint64>(20);
    QTest::newRow("reload renames the current record") << "rename" << qint64(20) << std::optional<qint64>(20);
    QTest::newRow("scattered changes in one layout change") << "scatter" << qint64(20) << std::optional<qint64>(20);
    // Qt's own rule for a removed current row: the row before it becomes current.
    QTest::newRow("the current record goes") << "remove" << qint64(20) << std::optional<qint64>(19);
}

// Makes one change between two syncs and checks that the current record survives it by row signals
// alone. Each case starts at id 20, which is row 19 of 400.
void TstRegisterKit::modelKeepsCurrentRow()
{
    QFETCH(QString, change);
    QFETCH(qint64, current);
    QFETCH(std::optional<qint64>, expected);
    QList<std::tuple<qint64, QString, bool>> rows;
    // Zero padding makes name order equal number order: N0002 comes before N0010, whereas N10
    // would sort before N2. Row i therefore holds id i + 1 at the start.
    for (int i = 1; i <= 400; ++i)
        rows.append({i, QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')), true});
    ModelFixture f;
    f.store.setItems(items(rows));
    f.model.sync();
    f.setCurrentId(current);
    QCOMPARE(f.currentId(), std::optional<qint64>(current));
    // Created after the first sync, so only the second is counted. A reset would make the
    // selection model forget its current index.
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

    if (change == "search") {
        f.search = QStringLiteral("2");
    } else if (change == "insert") {
        // Both names sort before "N0001", so record 20 moves from row 19 to row 21 without
        // changing itself.
        rows.prepend({1000, QStringLiteral("A NEW"), true});
        rows.prepend({1001, QStringLiteral("A NEWER"), true});
        f.store.setItems(items(rows));
    } else if (change == "rename") {
        // Index 19 is id 20. Its new name sorts after "N0400", so the record is changed and also
        // moves from row 19 to row 399.
        rows[19] = {20, QStringLiteral("Z LAST"), true};
        f.store.setItems(items(rows));
    } else if (change == "scatter") {
        // Even indexes hold the odd ids, so 1, 3, 5 up to 399 go inactive: 200 gaps of one row
        // each. Record 20 sits at an odd index and ends at row 9, after 2, 4 and so on to 18.
        for (int i = 0; i < rows.size(); i += 2)
            std::get<2>(rows[i]) = false;
        std::get<2>(rows[19]) = true;
        f.store.setItems(items(rows));
    } else {
        rows.removeAt(19);
        f.store.setItems(items(rows));
    }
    f.model.sync();
    QCOMPARE(f.currentId(), expected);
    QCOMPARE(reset.count(), 0);
    // The rows are the source's, in its order.
    QStringList wanted;
    // shown() yields positions in store.items(), not record ids.
    for (int i : f.source.shown())
        wanted << f.store.items().at(i).name;
    QCOMPARE(f.titles(), wanted);
    // The selection stays with a record that stays.
    if (change != "remove")
        QCOMPARE(f.selection.selectedIndexes().value(0).row(), f.model.rowOfId(current));
}

void TstRegisterKit::unchangedReloadSignalsNothing()
{
    ModelFixture f;
    f.store.setItems(items({{1, "A", true}, {2, "B", true}, {3, "C", true}}));
    f.model.sync();
    // The spies start after the first sync, whose inserts are expected and must not be counted.
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&f.model, &QAbstractItemModel::layoutChanged);
    // A newly built list with equal records, as a reload would bring. Rows must be compared by
    // content for the model to stay silent.
    f.store.setItems(items({{1, "A", true}, {2, "B", true}, {3, "C", true}}));
    f.model.sync();
    QCOMPARE(inserted.count() + removed.count() + changed.count() + layout.count(), 0);

    QList<Item> next = items({{1, "A", true}, {2, "B", true}, {3, "C", true}});
    // Only the code changes, so the sort position stays the same and the one signal due is a
    // dataChanged for row 1.
    next[1].code = QStringLiteral("NUEVO");
    f.store.setItems(next);
    f.model.sync();
    QCOMPARE(inserted.count() + removed.count() + layout.count(), 0);
    QCOMPARE(changed.count(), 1);
    // Arguments 0 and 1 are the top-left and bottom-right index; both at row 1 means that no
    // neighbour was reported.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(f.model.index(1).data(Qt::UserRole + 2).toStringList(), QStringList{"NUEVO"});
}

void TstRegisterKit::loadDecodesOffThreadAndFailureKeepsList()
{
    ControllerFixture f;
    // The answers are used in turn: the first load gets the list, the second gets the 500. The
    // list has B before A, so the model's first row also shows that rows are sorted by name.
    f.service.on("GET", "/api/auth/items/",
                 QList<FakeResponse>{FakeResponse::json(200, "{\"items\":[{\"id\":1,\"name\":\"B\",\"active\":true},"
                                                             "{\"id\":2,\"name\":\"A\",\"active\":true}]}"),
                                     FakeResponse::text(500, "caído")});
    RegisterStoreListSource<Item> source(f.controller.store(), f.controller,
                                         [](const Item &i) { return RegisterListRow{i.name, {}}; });
    RegisterListModel model(source, QStringLiteral("maes_test"), {});
    // The model does not watch the store. This connection is what makes a finished load reach the
    // rows.
    QObject::connect(&f.controller, &RegisterController::changed, &model, &RegisterListModel::sync);
    // An earlier test may have left the flag set, which would let the check below pass without any
    // decoding in this one.
    Item::readOffMainThread = false;
    runTask(f.controller.refresh());
    QVERIFY(Item::readOffMainThread);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("A"));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    runTask(f.controller.refresh(true));
    // The text is built from the table's list heading, the status code and the body. With it in
    // place, the earlier two records must still be in both controller and model.
    QCOMPARE(f.controller.error(), std::optional<QString>("Exception: Error listando items (500): caído"));
    QCOMPARE(f.controller.items().size(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(removed.count(), 0);
}

void TstRegisterKit::pathRule_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("baseSuffix");
    QTest::newRow("paths carry /api/auth") << int(RegisterPathRule::plain) << "";
    QTest::newRow("prefix added") << int(RegisterPathRule::underApiAuth) << "";
    // The hardest join: the base ends in a slash and already holds the prefix, while the path
    // starts with a slash. One prefix and single slashes must remain.
    QTest::newRow("base already under /api/auth") << int(RegisterPathRule::underApiAuth) << "/api/auth/";
}

void TstRegisterKit::pathRule()
{
    QFETCH(int, rule);
    QFETCH(QString, baseSuffix);
    ControllerFixture f(RegisterPathRule(rule), baseSuffix);
    f.service.on("GET", "/api/auth/items/", FakeResponse::json(200, "{\"items\":[]}"));
    // A failure is used on purpose. Its body comes back in the message, which shows that the
    // request reached record 7 at this path and that the deactivate heading was chosen.
    f.service.on("DELETE", "/api/auth/items/7", FakeResponse::text(404, "no está"));
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    QCOMPARE(errorMessage(runTaskError(f.repository.deactivate(7))), QStringLiteral("Error enviando a papelera (404): no está"));
}

void TstRegisterKit::saveThenRefreshIsOneLoad()
{
    ControllerFixture f;
    f.service.on("GET", "/api/auth/items/", FakeResponse::json(200, "{\"items\":[{\"id\":1,\"name\":\"A\",\"active\":true}]}"));
    f.service.on("POST", "/api/auth/items/", FakeResponse::json(201, "{\"data\":{\"id\":1,\"name\":\"A\"}}"));
    runTask(f.controller.createRecord("{}"));
    // The screen's forced refresh after the sheet closed shares the reload the save started.
    runTask(f.controller.refresh(true));
    // A second GET would mean that the forced refresh had started a load of its own.
    QCOMPARE(f.service.requestsTo("GET", "/api/auth/items/").size(), 1);
}

namespace {

// A page of `count` items with ids from `firstId`.
FakeResponse itemPage(int firstId, int count)
{
    QByteArray rows;
    // Ids run on without gaps, and a count of 0 gives an empty list. One arg(id) fills both %1
    // marks, since arg replaces each occurrence of the lowest number.
    for (int id = firstId; id < firstId + count; ++id)
        rows += (rows.isEmpty() ? "" : ",") + QStringLiteral("{\"id\":%1,\"name\":\"N%1\",\"active\":true}").arg(id).toUtf8();
    return FakeResponse::json(200, "{\"items\":[" + rows + "]}");
}

// A maxPages of 0 sets no limit, as the rows of pagedList_data expect.
RegisterApiTable pagedTable(int pageSize, int maxPages = 0)
{
    RegisterApiTable t = itemTable(RegisterPathRule::plain);
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize, maxPages};
    return t;
}

} // namespace

void TstRegisterKit::pagedList_data()
{
    QTest::addColumn<int>("maxPages");
    QTest::addColumn<QList<int>>("pageCounts"); // items the service gives per page, in order
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<int>("expectedItems");
    QTest::newRow("one short page") << 0 << QList<int>{2} << 1 << 2;
    // With a page size of 3, a full page cannot tell whether it was the last, so a third request
    // is needed and its empty answer ends the loop. A page shorter than 3 ends it at once.
    QTest::newRow("full pages then an empty one") << 0 << QList<int>{3, 3, 0} << 3 << 6;
    QTest::newRow("full then short") << 0 << QList<int>{3, 1} << 2 << 4;
    // The third page is never asked for although the second was full: 2 requests of 3 items give
    // 6.
    QTest::newRow("page limit reached") << 2 << QList<int>{3, 3, 3} << 2 << 6;
}

void TstRegisterKit::pagedList()
{
    QFETCH(int, maxPages);
    QFETCH(QList<int>, pageCounts);
    QFETCH(int, expectedRequests);
    QFETCH(int, expectedItems);
    FakeService service;
    QList<FakeResponse> pages;
    // Numbering continues across pages, so counts 3 and 1 give ids 1 to 3 and then 4. A page
    // dropped, repeated or joined out of order breaks the run checked below.
    int nextId = 1;
    for (int count : pageCounts) {
        pages.append(itemPage(nextId, count));
        nextId += count;
    }
    service.on("GET", "/api/auth/items/", pages);
    RegisterApi<Item> api(service.baseUrl(), noToken(), [] { return QString(); }, pagedTable(3, maxPages));

    const QList<Item> loaded = runTask(api.list());

    QCOMPARE(loaded.size(), expectedItems);
    for (int i = 0; i < loaded.size(); ++i)
        QCOMPARE(loaded.at(i).id, qint64(i + 1)); // pages joined in order
    const QList<FakeRequest> sent = service.requestsTo("GET", "/api/auth/items/");
    QCOMPARE(sent.size(), expectedRequests);
    // Pages count from 1, and the fixed list query comes before the paging parameters.
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent.at(i).query, QStringLiteral("include_inactive=false&page=%1&page_size=3").arg(i + 1));
}

void TstRegisterKit::pageFailingMidwayKeepsList()
{
    FakeService service;
    // The first load takes one answer, since a page of 1 is short. The second takes a full page
    // with ids 10 to 12, asks for the next and gets the 502. Those three records must not reach
    // the list, which keeps id 1; together that makes three requests.
    service.on("GET", "/api/auth/items/", QList<FakeResponse>{itemPage(1, 1), itemPage(10, 3), FakeResponse::text(502, "caído")});
    ItemRepository repository(std::make_unique<RegisterApi<Item>>(service.baseUrl(), noToken(), [] { return QString(); },
                                                                  pagedTable(3)));
    ItemController controller(repository);
    ManualClock clock;
    clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    setAppClock(&clock);

    runTask(controller.refresh());
    QCOMPARE(controller.items().size(), 1);
    runTask(controller.refresh(true));
    setAppClock(nullptr);

    QCOMPARE(controller.error(), std::optional<QString>("Exception: Error listando items (502): caído"));
    QCOMPARE(controller.items().size(), 1);
    QCOMPARE(controller.items().first().id, qint64(1));
    QCOMPARE(service.requestsTo("GET", "/api/auth/items/").size(), 3);
}

void TstRegisterKit::cascadeDropsStaleAnswers_data()
{
    QTest::addColumn<bool>("districts");
    QTest::newRow("provinces of an older department") << false;
    QTest::newRow("districts of an older province") << true;
}

void TstRegisterKit::cascadeDropsStaleAnswers()
{
    QFETCH(bool, districts);
    FakeService service;
    UbigeosApi api(service.baseUrl(), noToken(), [] { return QString(); });
    // The 200 ms delay lets the CUSCO answer, asked for later, arrive first. The LIMA answer then
    // comes in when its department is no longer chosen.
    service.on("GET", "/api/auth/ubigeos/provincias/LIMA", FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}").after(200));
    service.on("GET", "/api/auth/ubigeos/provincias/CUSCO", FakeResponse::json(200, "{\"items\":[\"URUBAMBA\"]}"));
    service.on("GET", "/api/auth/ubigeos/distritos/CUSCO/CUSCO", FakeResponse::json(200, "{\"items\":[\"SANTIAGO\"]}").after(200));
    service.on("GET", "/api/auth/ubigeos/distritos/CUSCO/URUBAMBA", FakeResponse::json(200, "{\"items\":[\"MARAS\"]}"));
    UbigeoCascade cascade(api.cascadeCatalogue());
    using Level = UbigeoCascade::Level;
    if (!districts) {
        cascade.setChosen(QStringLiteral("LIMA"), std::nullopt, std::nullopt);
        // Started but not awaited, so that it is still under way when the choice changes.
        QCoro::Task<bool> older = cascade.loadProvincias(false);
        cascade.chooseDepartamento(QStringLiteral("CUSCO"));
        QCOMPARE(runTask(std::move(older)), false);
        // Choosing a department starts its own load, for which the test holds no task, so the
        // check is repeated until the names appear.
        QTRY_COMPARE(cascade.names(Level::provincia), QStringList{"URUBAMBA"});
    } else {
        // The same race one level down: the districts of province CUSCO are slow, those of
        // URUBAMBA are not.
        cascade.setChosen(QStringLiteral("CUSCO"), QStringLiteral("CUSCO"), std::nullopt);
        QCoro::Task<bool> older = cascade.loadDistritos(false);
        cascade.chooseProvincia(QStringLiteral("URUBAMBA"));
        QCOMPARE(runTask(std::move(older)), false);
        QTRY_COMPARE(cascade.names(Level::distrito), QStringList{"MARAS"});
        QCOMPARE(cascade.chosen(Level::provincia), std::optional<QString>("URUBAMBA"));
    }
    // A load whose answer was dropped must not leave a level marked as loading.
    QVERIFY(!cascade.loading(Level::provincia) && !cascade.loading(Level::distrito));
}

void TstRegisterKit::cascadeDeadline()
{
    FakeService service;
    UbigeosApi api(service.baseUrl(), noToken(), [] { return QString(); });
    // This request never gets an answer, so only the cascade's 100 ms deadline can end the load.
    // It must end as failed, with no names and no longer loading.
    service.on("GET", "/api/auth/ubigeos/provincias/LIMA", FakeResponse::never());
    UbigeoCascade cascade(api.cascadeCatalogue(), {.deadline = 100ms});
    cascade.setChosen(QStringLiteral("LIMA"), std::nullopt, std::nullopt);
    QCOMPARE(runTask(cascade.loadProvincias(false)), false);
    QVERIFY(cascade.failed(UbigeoCascade::Level::provincia));
    QVERIFY(!cascade.loading(UbigeoCascade::Level::provincia));
    QVERIFY(cascade.names(UbigeoCascade::Level::provincia).isEmpty());
}

void TstRegisterKit::cascadeUnlistedChoice_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("cleared with what lies below") << false;
    QTest::newRow("kept") << true;
}

void TstRegisterKit::cascadeUnlistedChoice()
{
    QFETCH(bool, keep);
    FakeService service;
    UbigeosApi api(service.baseUrl(), noToken(), [] { return QString(); });
    service.on("GET", "/api/auth/ubigeos/provincias/LIMA", FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}"));
    UbigeoCascade cascade(api.cascadeCatalogue(),
                          {.unlisted = keep ? UbigeoCascade::Unlisted::keep : UbigeoCascade::Unlisted::clear});
    // BARRANCA is not among the provinces the service lists, and SUPE is the district chosen under
    // it.
    cascade.setChosen(QStringLiteral("LIMA"), QStringLiteral("BARRANCA"), QStringLiteral("SUPE"));
    QVERIFY(runTask(cascade.loadProvincias(true)));
    using Level = UbigeoCascade::Level;
    QCOMPARE(cascade.chosen(Level::departamento), std::optional<QString>("LIMA"));
    QCOMPARE(cascade.chosen(Level::provincia), keep ? std::optional<QString>("BARRANCA") : std::nullopt);
    // The district follows its province in both modes, because it has no meaning without it; the
    // department above stays in either case.
    QCOMPARE(cascade.chosen(Level::distrito), keep ? std::optional<QString>("SUPE") : std::nullopt);
}

// Creates a QCoreApplication without a GUI, which is enough here: item models and the selection
// model belong to Qt Core.
QTEST_GUILESS_MAIN(TstRegisterKit)
#include "tst_register_kit.moc"
