/*
 * Tests the shared parts behind the register screens, using a tiny Item record: the store that
 * holds and searches records, the list model that shows them, the repository and controller that
 * load them, and the cascade of department, province and district. Records come as JSON from a
 * fake service, are decoded by Item::fromJson, reach the store through the controller, and appear
 * in the model once sync() compares the source with the rows it shows. Paged loads get most of the
 * attention: page order, requests out at once, a ceiling on records, and the end of requests no
 * longer needed. Tests of the store and model alone skip the service and call setItems() followed
 * by sync().
 */
#include "core/api/json_readers.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "register_test_support.h"
#include "features/lookups/ubigeos_api.h"
#include "features/registers/register_list_model.h"
#include "features/registers/register_repository.h"
#include "features/registers/register_store_controller.h"
#include "features/lookups/ubigeo_cascade.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTest>
#include "test_main.h"

#include <numeric>

namespace tst_register_kit {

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

    // Set by the thread that decodes and read by the test on the main thread, hence atomic. It is
    // shared by all items and never clears itself, so a test has to reset it before the load it
    // watches.
    static inline std::atomic<bool> readOffMainThread{false};

    static Item fromJson(const QJsonObject &o)
    {
        // Leaves a trace when decoding happens away from the application's thread;
        // loadDecodesOffThreadAndFailureKeepsList() checks it.
        if (QThread::currentThread() != qApp->thread())
            readOffMainThread = true;
        return {register_json::requiredInteger(o, QStringLiteral("id")), json::text(o.value(QStringLiteral("name"))),
                json::text(o.value(QStringLiteral("code"))), json::isTrue(o.value(QStringLiteral("active")))};
    }
    qint64 recordId() const { return id; }
    // Compares id, name, code and active. The static flag is not part of it, so where a record was
    // decoded cannot make it look changed.
    bool operator==(const Item &) const = default;
};

// The rules go by position: id, active mark, name, then further texts to search. The order of the
// lambdas must stay as it is, since id and active could both convert to the other's type without
// an error.
RegisterRecordRules<Item> itemRules()
{
    return {[](const Item &i) { return i.id; }, [](const Item &i) { return i.active; }, [](const Item &i) { return i.name; },
            [](const Item &i) { return QStringList{i.code}; }};
}

// With the plain rule the paths carry /api/auth themselves; with the other they start at /items/
// and the prefix is added later. Both must reach the same address on the service, which pathRule()
// checks.
RegisterApiTable itemTable(RegisterPathRule rule)
{
    RegisterApiTable t;
    t.pathRule = rule;
    t.listPath = rule == RegisterPathRule::plain ? QStringLiteral("/api/auth/items/") : QStringLiteral("/items/");
    // The %1 takes the record's id, so deactivating record 7 goes to /api/auth/items/7.
    t.recordPath = t.listPath + QStringLiteral("%1");
    // Each pair holds the start of the failure message and the whole text for a timeout. Tests
    // below compare both word for word, so a change here has to be made there too.
    t.list = {QStringLiteral("Error listando items"), QStringLiteral("La carga de items se demoró demasiado (timeout).")};
    t.detail = {QStringLiteral("Error cargando item"), QStringLiteral("detail timeout")};
    t.create = {QStringLiteral("Error creando item"), QStringLiteral("create timeout")};
    t.update = {QStringLiteral("Error actualizando item"), QStringLiteral("update timeout")};
    t.deactivate = {QStringLiteral("Error enviando a papelera"), QStringLiteral("deactivate timeout")};
    return t;
}

using ItemRepository = RegisterRecordRepository<Item>;

// Makes createRecord() public through the using declaration, so that a test can save without a
// form.
class ItemController : public RegisterStoreController<Item, ItemRepository>
{
public:
    explicit ItemController(ItemRepository &repository)
        : RegisterStoreController(repository, itemRules(), nullptr)
    {
    }
    using RegisterStoreController::createRecord;
};

// A provider whose task ends at once with an empty token, for tests that don't look at
// authorization.
TokenProvider noToken()
{
    return [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); };
}

// The whole chain of fake service, API, repository and controller, for tests that load or save
// through the controller. `baseSuffix` is added to the service's base URL, for the case of a base
// that already ends in /api/auth/.
struct ControllerFixture : RegisterFixture<RegisterApi<Item>, ItemRepository, ItemController>
{
    explicit ControllerFixture(RegisterPathRule rule = RegisterPathRule::plain, QString baseSuffix = {})
        : RegisterFixture({.baseSuffix = baseSuffix, .token = noToken(), .orgId = [] { return QString(); }}, itemTable(rule))
    {
    }
};

QList<Item> items(const QList<std::tuple<qint64, QString, bool>> &rows)
{
    QList<Item> out;
    // The code comes from the id, which lets a search hit a record by code alone: "c2" finds
    // records 2 (C2) and 22 (C22).
    for (const auto &[id, name, active] : rows)
        out.append({id, name, QStringLiteral("C%1").arg(id), active});
    return out;
}

// A model over a store with a search text the test sets.
struct ModelFixture
{
    // The order of the members matters. The source refers to the store and reads `search`, the
    // model refers to the source, and the selection points at the model; each must be built after
    // what it uses and destroyed before it.
    RegisterStore<Item> store{itemRules()};
    QString search;
    RegisterStoreListSource<Item> source{store, [this] { return search; },
                                         [](const Item &i) { return RegisterListRow{i.name, {i.code}}; }};
    RegisterListModel model{source, QStringLiteral("maes_test"), {}};
    QItemSelectionModel selection{&model};

    void setCurrentId(qint64 id)
    {
        // Makes the row both current and the only one selected, as a click would. The model must
        // already hold the record, so call sync() first.
        selection.setCurrentIndex(model.index(model.rowOfId(id)), QItemSelectionModel::ClearAndSelect);
    }
    // Answers with the record's id, not its row, because the tests ask whether the same record
    // stays current while rows move around it.
    std::optional<qint64> currentId() const
    {
        const QModelIndex current = selection.currentIndex();
        if (!current.isValid())
            return std::nullopt;
        return model.recordIdAt(current.row());
    }
};

// The slow and plain answer that searchAsTyped() compares with: it starts from all records at each
// call and keeps nothing between searches. An empty search keeps every active record, as any text
// contains the empty one.
QStringList bruteForce(const QList<Item> &all, const QString &search)
{
    const QString needle = TextNormalizers::foldKey(search);
    QList<Item> kept;
    for (const Item &i : all)
        if (i.active && (TextNormalizers::foldKey(i.name).contains(needle) || TextNormalizers::foldKey(i.code).contains(needle)))
            kept.append(i);
    // A stable sort, so that records with equal names stay in the order they were loaded.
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

// Each slot builds its own service, store or model, so the tests need no init() or cleanup(). What
// they share lives outside the class: the decoding flag in Item, reset before use, and the
// application clock.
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
    void hostileService_data();
    void hostileService();
    void pagesInFlightAssembledInOrder();
    void slowPageLeavesTheOthersGoing();
    void slowListWithPagesInTime();
    void pagesPastTheEndAborted_data();
    void pagesPastTheEndAborted();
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
    // Each list is typed into one store, step by step. After "alfa b" the text shrinks to "al",
    // and the records dropped on the way must come back.
    QTest::newRow("a word typed, then widened") << QStringList{"a", "al", "alf", "alfa b", "al", ""};
    QTest::newRow("a text that does not extend the last") << QStringList{"beta", "alfa", "  ALFA   beta  ", "c2"};
    QTest::newRow("blanks only") << QStringList{"   ", "x", "   "};
}

void TstRegisterKit::searchAsTyped()
{
    QFETCH(QStringList, typed);
    // Records 1 and 6 share a name, record 4 is inactive and must never be found, and 22 has a
    // code that also contains "C2".
    const QList<Item> all = items({{1, "ALFA BETA", true}, {2, "alfa", true}, {3, "Beta", true}, {4, "ALFA INACTIVO", false},
                                   {5, "gamma alfa", true}, {6, "ALFA BETA", true}, {22, "zeta", true}});
    RegisterStore<Item> store(itemRules());
    store.setItems(all);
    // The store stays the same for all searches of a row, so a result that wrongly builds on the
    // search before would differ from the brute-force one.
    for (const QString &search : typed) {
        QStringList names;
        for (const Item &i : store.filtered(search))
            names << i.name;
        QCOMPARE(names, bruteForce(all, search));
    }
    // Seven records less the inactive one; searching must not have changed the active list.
    QCOMPARE(store.active().size(), 6);
}

void TstRegisterKit::loadMarksChangedRecords()
{
    RegisterStore<Item> store(itemRules());
    store.setItems(items({{1, "A", true}, {2, "B", true}, {3, "C", true}}));
    store.setItems(items({{1, "A", true}, {2, "B renamed", true}, {4, "D", true}}));
    // One mark for each record of the new list, in its order: 1 is the same, 2 has a new name, and
    // 4 was not there before. Record 3 has gone and gets no mark; it is only no longer found.
    QCOMPARE(store.data().changed, QList<bool>({false, true, true}));
    QCOMPARE(store.indexOfId(4), 2);
    QCOMPARE(store.findById(3), nullptr);
}

void TstRegisterKit::modelKeepsCurrentRow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<std::optional<qint64>>("expected");
    // The current record is 20, named N0020. It contains the "2" that is searched for, so it
    // remains in the narrowed list at another row.
    QTest::newRow("keystroke narrows") << "search" << qint64(20) << std::optional<qint64>(20);
    QTest::newRow("reload adds rows above") << "insert" << qint64(20) << std::optional<qint64>(20);
    QTest::newRow("reload renames the current record") << "rename" << qint64(20) << std::optional<qint64>(20);
    QTest::newRow("scattered changes in one layout change") << "scatter" << qint64(20) << std::optional<qint64>(20);
    // Qt's own rule for a removed current row: the row before it becomes current.
    QTest::newRow("the current record goes") << "remove" << qint64(20) << std::optional<qint64>(19);
}

void TstRegisterKit::modelKeepsCurrentRow()
{
    QFETCH(QString, change);
    QFETCH(qint64, current);
    QFETCH(std::optional<qint64>, expected);
    QList<std::tuple<qint64, QString, bool>> rows;
    // Names are padded to four digits so that their text order is the order of the ids; otherwise
    // N10 would sort before N2.
    for (int i = 1; i <= 400; ++i)
        rows.append({i, QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')), true});
    ModelFixture f;
    f.store.setItems(items(rows));
    // Fills the model before a row is chosen, as it shows nothing of the store until it is synced.
    f.model.sync();
    f.setCurrentId(current);
    QCOMPARE(f.currentId(), std::optional<qint64>(current));
    // A reset would empty the selection, and the current row would be lost with it. The model must
    // reach the new list through row changes instead.
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);

    if (change == "search") {
        f.search = QStringLiteral("2");
    } else if (change == "insert") {
        // Both names sort before every "N…", so the two rows land above the current one and push
        // it down.
        rows.prepend({1000, QStringLiteral("A NEW"), true});
        rows.prepend({1001, QStringLiteral("A NEWER"), true});
        f.store.setItems(items(rows));
    } else if (change == "rename") {
        // Index 19 holds record 20. Its new name moves it from the middle to the very end, and it
        // must stay current through the move.
        rows[19] = {20, QStringLiteral("Z LAST"), true};
        f.store.setItems(items(rows));
    } else if (change == "scatter") {
        // Takes out records 1, 3, 5 and so on: 200 single rows spread over the whole list, with no
        // two of them side by side.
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
    // shown() gives indexes into the store's items, which are turned into names here to compare
    // with what the model displays.
    for (int i : f.source.shown())
        wanted << f.store.items().at(i).name;
    QCOMPARE(displayNames(&f.model), wanted);
    // The selection stays with a record that stays.
    if (change != "remove")
        QCOMPARE(f.selection.selectedIndexes().value(0).row(), f.model.rowOfId(current));
}

void TstRegisterKit::unchangedReloadSignalsNothing()
{
    ModelFixture f;
    f.store.setItems(items({{1, "A", true}, {2, "B", true}, {3, "C", true}}));
    f.model.sync();
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&f.model, &QAbstractItemModel::layoutChanged);
    // Same values in new objects: the model has to compare the records and not merely notice that
    // a load took place.
    f.store.setItems(items({{1, "A", true}, {2, "B", true}, {3, "C", true}}));
    f.model.sync();
    QCOMPARE(inserted.count() + removed.count() + changed.count() + layout.count(), 0);

    QList<Item> next = items({{1, "A", true}, {2, "B", true}, {3, "C", true}});
    // Only the code changes, so the name and the sort order stay and the row doesn't move. One
    // dataChanged with row 1 as both first and last row is enough.
    next[1].code = QStringLiteral("NUEVO");
    f.store.setItems(next);
    f.model.sync();
    QCOMPARE(inserted.count() + removed.count() + layout.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    // This role carries the further texts of the row, here the code given by the source in
    // ModelFixture.
    QCOMPARE(f.model.index(1).data(Qt::UserRole + 2).toStringList(), QStringList{"NUEVO"});
}

void TstRegisterKit::loadDecodesOffThreadAndFailureKeepsList()
{
    ControllerFixture f;
    // The answers are given in turn: the first refresh gets two records and the second gets the
    // failure.
    f.service.on("GET", "/api/auth/items/",
                 QList<FakeResponse>{FakeResponse::json(200, "{\"items\":[{\"id\":1,\"name\":\"B\",\"active\":true},"
                                                             "{\"id\":2,\"name\":\"A\",\"active\":true}]}"),
                                     FakeResponse::text(500, "caído")});
    RegisterStoreListSource<Item> source(f.controller.store(), f.controller,
                                         [](const Item &i) { return RegisterListRow{i.name, {}}; });
    RegisterListModel model(source, QStringLiteral("maes_test"), {});
    // From here on the model follows the controller by itself; this test never calls sync().
    QObject::connect(&f.controller, &RegisterController::changed, &model, &RegisterListModel::sync);
    // An earlier load in the same run may have set it already, which would make the check below
    // pass for nothing.
    Item::readOffMainThread = false;
    runTask(f.controller.refresh());
    QVERIFY(Item::readOffMainThread);
    QCOMPARE(model.rowCount(), 2);
    // The service sent B before A; the rows come sorted by name.
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("A"));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The forced refresh reaches the failing answer. The error is reported next to the old list:
    // both records stay in the controller and in the model, and no row is removed even for a
    // moment.
    runTask(f.controller.refresh(true));
    QCOMPARE(f.controller.error(), std::optional<QString>("Exception: Error listando items (500): caído"));
    QCOMPARE(f.controller.items().size(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(removed.count(), 0);
}

void TstRegisterKit::pathRule_data()
{
    QTest::addColumn<int>("rule");
    // All three rows must end at /api/auth/items/. The last one starts from a base that already
    // has the prefix, which must not be added a second time.
    QTest::addColumn<QString>("baseSuffix");
    QTest::newRow("paths carry /api/auth") << int(RegisterPathRule::plain) << "";
    QTest::newRow("prefix added") << int(RegisterPathRule::underApiAuth) << "";
    QTest::newRow("base already under /api/auth") << int(RegisterPathRule::underApiAuth) << "/api/auth/";
}

void TstRegisterKit::pathRule()
{
    QFETCH(int, rule);
    QFETCH(QString, baseSuffix);
    ControllerFixture f(RegisterPathRule(rule), baseSuffix);
    // Only the full path is served, so a missing or doubled prefix would show up as an error of
    // the refresh.
    f.service.on("GET", "/api/auth/items/", FakeResponse::json(200, "{\"items\":[]}"));
    f.service.on("DELETE", "/api/auth/items/7", FakeResponse::text(404, "no está"));
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    // Checks the path of a single record as well, and the shape of the message: text from the
    // table, status in brackets, then the body of the answer.
    QCOMPARE(errorMessage(runTaskError(f.repository.deactivate(7))), QStringLiteral("Error enviando a papelera (404): no está"));
}

void TstRegisterKit::saveThenRefreshIsOneLoad()
{
    ControllerFixture f;
    f.service.on("GET", "/api/auth/items/", FakeResponse::json(200, "{\"items\":[{\"id\":1,\"name\":\"A\",\"active\":true}]}"));
    f.service.on("POST", "/api/auth/items/", FakeResponse::json(201, "{\"data\":{\"id\":1,\"name\":\"A\"}}"));
    // Saving sends the POST and also starts a reload of the list.
    runTask(f.controller.createRecord("{}"));
    // The screen's forced refresh after the sheet closed shares the reload the save started.
    runTask(f.controller.refresh(true));
    // One GET for the save and the forced refresh together; a second one would mean that the
    // refresh did not join the load under way.
    QCOMPARE(f.service.requestsTo("GET", "/api/auth/items/").size(), 1);
}

namespace {

// A page body holding `ids` (and `total` when given).
FakeResponse itemsPage(const QList<qint64> &ids, std::optional<qint64> total = std::nullopt)
{
    QByteArray rows;
    // The %1 occurs twice and arg() fills both, so id 7 gives the name N7. The comma is put before
    // every row but the first.
    for (qint64 id : ids)
        rows += (rows.isEmpty() ? "" : ",") + QStringLiteral("{\"id\":%1,\"name\":\"N%1\",\"active\":true}").arg(id).toUtf8();
    QByteArray body = "{\"items\":[" + rows + "]";
    if (total)
        body += ",\"total\":" + QByteArray::number(*total);
    return FakeResponse::json(200, body + "}");
}

// A count and not an end: idRange(4, 3) is 4, 5, 6, and a count of 0 gives an empty list, which
// serves as an empty page.
QList<qint64> idRange(qint64 first, qint64 count)
{
    QList<qint64> out;
    for (qint64 id = first; id < first + count; ++id)
        out << id;
    return out;
}

// The item table with paging added. `pageSize` decides when a page counts as short, and `ceiling`
// is the largest number of records a list may have before the load fails as too long.
RegisterApiTable pagedTable(int pageSize, qsizetype ceiling = pagedListCeiling)
{
    RegisterApiTable t = itemTable(RegisterPathRule::plain);
    t.listQuery = {{QStringLiteral("include_inactive"), QStringLiteral("false")}};
    t.paging = RegisterPaging{QStringLiteral("page"), QStringLiteral("page_size"), pageSize, ceiling};
    return t;
}

QList<qint64> idsOf(const QList<Item> &items)
{
    QList<qint64> out;
    for (const Item &i : items)
        out << i.id;
    return out;
}

// What a paged service answers to page n.
using PageAnswer = std::function<FakeResponse(int page)>;

// A paged register over the fake service, its list under `perPage` for each page.
struct PagedFixture
{
    // `perPage` is the time limit the repository puts on each page, not on the whole list. The
    // initializer asks the service for its URL, so `service` has to be declared before
    // `repository`.
    explicit PagedFixture(int pageSize, qsizetype ceiling = pagedListCeiling,
                          std::chrono::milliseconds perPage = RegisterRepository::defaultTimeout)
        : repository(std::make_unique<ItemRepository>(
              std::make_unique<RegisterApi<Item>>(service.baseUrl(), noToken(), [] { return QString(); },
                                                  pagedTable(pageSize, ceiling)),
              perPage))
    {
    }

    void serve(PageAnswer answer)
    {
        // The answer depends on the page number alone, so it is the same whatever order the
        // requests arrive in.
        service.on("GET", "/api/auth/items/", [answer = std::move(answer)](const FakeRequest &r) { return answer(FakeService::pageOf(r)); });
    }
    QList<int> pagesAsked() const
    {
        QList<int> out;
        for (const FakeRequest &r : service.requestsTo("GET", "/api/auth/items/"))
            out << FakeService::pageOf(r);
        // Requests for several pages may arrive in any order, so the numbers are sorted before
        // they are compared. A page asked for twice stays in the list twice, and the last entry is
        // the highest page.
        std::sort(out.begin(), out.end());
        return out;
    }

    FakeService service;
    // Held by pointer so that a test can destroy the repository while a load is still running.
    std::unique_ptr<ItemRepository> repository;
};

const QString kItemsTooLong = QStringLiteral("Error listando items: la lista tiene más de %1 registros, demasiados para cargarla completa.");

} // namespace

} // namespace tst_register_kit

// Qt wants this at global scope, after the type and before the first test column that uses it.
// That is the reason the namespace is closed above and opened again below.
Q_DECLARE_METATYPE(tst_register_kit::PageAnswer)

namespace tst_register_kit {

void TstRegisterKit::pagedList_data()
{
    QTest::addColumn<QList<int>>("pageCounts"); // items the service gives per page, in order
    QTest::addColumn<int>("expectedRequests");
    QTest::addColumn<int>("expectedItems");
    // Pages hold three rows. Two rows are short, so one request is enough; after 3 and 3 nothing
    // says that the list is over, so a third, empty page has to be read.
    QTest::newRow("one short page") << QList<int>{2} << 1 << 2;
    QTest::newRow("full pages then an empty one") << QList<int>{3, 3, 0} << 3 << 6;
    QTest::newRow("full then short") << QList<int>{3, 1} << 2 << 4;
}

void TstRegisterKit::pagedList()
{
    QFETCH(QList<int>, pageCounts);
    QFETCH(int, expectedRequests);
    QFETCH(int, expectedItems);
    FakeService service;
    service.on("GET", "/api/auth/items/", [pageCounts](const FakeRequest &request) {
        const int page = FakeService::pageOf(request);
        if (page > pageCounts.size())
            return itemsPage({});
        // Adds up the pages before this one: for counts {3, 1}, page 2 starts at 1 + 3 = 4. The
        // ids then run on without a gap, and idRange(1, expectedItems) is the whole list.
        const int firstId = 1 + std::accumulate(pageCounts.begin(), pageCounts.begin() + page - 1, 0);
        return itemsPage(idRange(firstId, pageCounts.at(page - 1)));
    });
    // Calls the API directly and not through a repository. The number of requests must be exact
    // here, while the tests that go through the repository allow for pages asked ahead.
    RegisterApi<Item> api(service.baseUrl(), noToken(), [] { return QString(); }, pagedTable(3));

    const QList<Item> loaded = runTask(api.list());

    QCOMPARE(idsOf(loaded), idRange(1, expectedItems)); // pages joined in order
    QCOMPARE(pagedRequestsMismatch(service.requestsTo("GET", "/api/auth/items/"), expectedRequests,
                                   QStringLiteral("include_inactive=false&page=%1&page_size=3")),
             QString());
}

// A service that never ends its list by itself: every load still ends on its
// own, long before its deadline, with each record once or with an error,
// and asks a bounded number of pages. Pages of 4, a ceiling of 40 (10 pages).
void TstRegisterKit::hostileService_data()
{
    QTest::addColumn<PageAnswer>("answer");
    QTest::addColumn<QList<qint64>>("expectedIds"); // empty: the load fails as too long
    QTest::addColumn<int>("minRequests");
    QTest::addColumn<int>("maxRequests");
    QTest::addColumn<QString>("log"); // a warning that must be logged; empty: none asked for

    // A regular expression for the warning, hence the escaped brackets. It must name page 2, the
    // first that brings nothing new.
    const QString allRepeated = QStringLiteral("\\[RegisterPaging\\] /api/auth/items/: la página 2 solo repite registros ya leídos.*");
    // A list that ends at page `needed`: the pages asked ahead of it while it
    // was out, at most, and never one past the ceiling's tenth.
    const auto upTo = [](int needed) { return std::min(10, needed + 2 * pagesInFlight - 1); };
    // Page 2 holds only records already read, so the load ends well with the four records instead
    // of running on to the ceiling.
    QTest::newRow("same page forever") << PageAnswer([](int) { return itemsPage(idRange(1, 4)); }) << idRange(1, 4) << 2 << upTo(2)
                                       << allRepeated;
    QTest::newRow("same page forever, with a total") << PageAnswer([](int) { return itemsPage(idRange(1, 4), 40); })
                                                     << idRange(1, 4) << 2 << upTo(2) << allRepeated;
    // Ten full pages reach the ceiling of 40 with no sign of an end, so the load fails. The row
    // further down with a `total` of 40 reads the same pages and succeeds, because there the end
    // is known.
    QTest::newRow("endless new pages") << PageAnswer([](int n) { return itemsPage(idRange(4 * n - 3, 4)); }) << QList<qint64>()
                                       << 10 << 10 << QString();
    // The first page already states a total above 40, so no second page is asked for.
    QTest::newRow("total 10^9 with short pages")
        << PageAnswer([](int n) { return itemsPage(idRange(2 * n - 1, 2), 1000000000); }) << QList<qint64>() << 1 << 1 << QString();
    // A total of 36 promises nine pages, but page 3 brings one row. The short page wins over the
    // total: 4 + 4 + 1 = 9 records.
    QTest::newRow("a total past the pages: ends at the short page")
        << PageAnswer([](int n) { return itemsPage(idRange(4 * n - 3, n < 3 ? 4 : 1), 36); }) << idRange(1, 9) << 3 << upTo(3)
        << QString();
    QTest::newRow("no total: ends at the empty page")
        << PageAnswer([](int n) { return itemsPage(idRange(4 * n - 3, n < 4 ? 4 : 0)); }) << idRange(1, 12) << 4 << upTo(4)
        << QString();
    // Page n starts at 2n - 1: page 1 holds 1 to 4 and page 2 holds 3 to 6. Two records of each
    // page are new, so it is no mere repeat and the load goes on until the ceiling stops it.
    QTest::newRow("every page repeats half of the one before")
        << PageAnswer([](int n) { return itemsPage(idRange(2 * n - 1, 4)); }) << QList<qint64>() << 10 << 10 << QString();
    // Records 3 and 4 come on both pages 1 and 2 and are kept once, so the ids run from 1 to 7 and
    // the warning counts 2 repeats. Page 3 with its single row ends the list.
    QTest::newRow("half of the page before again, then a short page")
        << PageAnswer([](int n) { return n == 1 ? itemsPage(idRange(1, 4)) : n == 2 ? itemsPage(idRange(3, 4)) : itemsPage({7}); })
        << idRange(1, 7) << 3 << upTo(3)
        << QStringLiteral("\\[RegisterPaging\\] /api/auth/items/: 2 registros llegaron repetidos en otra página.*");
    QTest::newRow("the ceiling, with a total that says so")
        << PageAnswer([](int n) { return itemsPage(idRange(4 * n - 3, 4), 40); }) << idRange(1, 40) << 10 << 10 << QString();
    // One record more than allowed is known from the first page, so the load fails after a single
    // request.
    QTest::newRow("a total one past the ceiling")
        << PageAnswer([](int n) { return itemsPage(idRange(4 * n - 3, 4), 41); }) << QList<qint64>() << 1 << 1 << QString();
    // Records without ids cannot be told apart: never taken for repeats, so the ceiling ends them.
    QTest::newRow("same page forever, records without ids")
        << PageAnswer([](int) { return itemsPage({0, 0, 0, 0}); }) << QList<qint64>() << 10 << 10 << QString();
}

void TstRegisterKit::hostileService()
{
    QFETCH(PageAnswer, answer);
    QFETCH(QList<qint64>, expectedIds);
    QFETCH(int, minRequests);
    QFETCH(int, maxRequests);
    QFETCH(QString, log);
    constexpr auto deadline = 8s;
    PagedFixture f(4, 40, deadline);
    f.serve(answer);
    // Besides keeping the warning out of the output, this makes the test fail if the warning never
    // comes.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(log));

    QElapsedTimer clock;
    clock.start();
    const auto outcome = runTaskOutcome(f.repository->list());

    // Staying under half of the deadline shows that the load found its end by itself and was not
    // ended by the timeout.
    QVERIFY(clock.elapsed() < std::chrono::milliseconds(deadline).count() / 2);
    if (expectedIds.isEmpty()) {
        QCOMPARE(errorMessage(outcome.error), kItemsTooLong.arg(40));
    } else {
        QVERIFY(!outcome.error);
        QCOMPARE(idsOf(*outcome.value), expectedIds);
    }
    const QList<int> asked = f.pagesAsked();
    QVERIFY2(asked.size() >= minRequests && asked.size() <= maxRequests, qPrintable(QString::number(asked.size())));
    QVERIFY(asked.last() <= 10); // never a page past the ceiling's
}

// Answers come back out of order (later pages sooner); the list is in page
// order, with at most four requests out at once.
void TstRegisterKit::pagesInFlightAssembledInOrder()
{
    PagedFixture f(3);
    // Page 1 answers at once, page 2 after 320 ms and page 9 after 40 ms. Joining the pages as
    // they arrive would put the last ones first.
    f.serve([](int n) { return itemsPage(idRange(3 * n - 2, 3), 27).after(n == 1 ? 0 : 40 * (10 - n)); });
    int inFlight = 0;
    int mostInFlight = 0;
    // Goes up with each request and down with each answer written, so the maximum is the most
    // requests the service had open at one time.
    connect(&f.service, &FakeService::requestReceived, this, [&] { mostInFlight = std::max(mostInFlight, ++inFlight); });
    connect(&f.service, &FakeService::answerWritten, this, [&] { --inFlight; });

    const QList<Item> loaded = runTask(f.repository->list());

    QCOMPARE(idsOf(loaded), idRange(1, 27));
    QCOMPARE(f.pagesAsked(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // More than one shows that pages really overlapped; if they were read one by one, the order
    // would prove nothing.
    QVERIFY2(mostInFlight > 1 && mostInFlight <= pagesInFlight, qPrintable(QString::number(mostInFlight)));
}

// Page 2 answers late: the pages after it go on being asked meanwhile
// (never more than the connections to the service at once), up to the empty
// one, and the list still comes in page order.
void TstRegisterKit::slowPageLeavesTheOthersGoing()
{
    PagedFixture f(3);
    f.serve([](int n) {
        if (n == 2)
            return itemsPage(idRange(4, 3)).heldBack();
        // Pages 1 to 10 are full and those from 11 on are empty, which makes 30 records with page
        // 2 among them.
        return itemsPage(idRange(3 * n - 2, n <= 10 ? 3 : 0));
    });
    int inFlight = 0;
    int mostInFlight = 0;
    connect(&f.service, &FakeService::requestReceived, this, [&] { mostInFlight = std::max(mostInFlight, ++inFlight); });
    connect(&f.service, &FakeService::answerWritten, this, [&] { --inFlight; });

    const QList<int> toTheEmptyPage{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The load is started but not waited for, so the test can watch the requests while page 2 is
    // still held back.
    QCoro::Task<QList<Item>> loading = f.repository->list();
    // Only the first eleven numbers are compared, since more pages may have gone out together with
    // the empty one.
    QTRY_COMPARE_WITH_TIMEOUT(f.pagesAsked().mid(0, 11), toTheEmptyPage, 5000);
    f.service.releaseHeld();
    const QList<Item> loaded = runTask(std::move(loading));

    QCOMPARE(idsOf(loaded), idRange(1, 30));
    // Past the empty page only those that went out with it, within the pages asked ahead of page 2.
    const QList<int> asked = f.pagesAsked();
    QCOMPARE(asked.mid(0, 11), toTheEmptyPage);
    // The set drops repeated numbers, so equal sizes mean that no page was asked for twice. While
    // page 2 is out, the pages asked ahead may reach 1 + 2 * pagesInFlight and no further.
    QVERIFY2(asked.size() == QSet<int>(asked.begin(), asked.end()).size() && asked.last() <= 1 + 2 * pagesInFlight,
             qPrintable(QString::number(asked.last())));
    QVERIFY2(mostInFlight <= pagesInFlight, qPrintable(QString::number(mostInFlight)));
}

// The deadline is each page's: a list that takes longer than it, page by
// page in time, loads.
void TstRegisterKit::slowListWithPagesInTime()
{
    constexpr int pages = 21;
    PagedFixture f(2, pagedListCeiling, 1500ms);
    // Twenty pages of two rows and a last one with a single row: 41 records. Each page takes 300
    // ms against its limit of 1500 ms, so no page comes near its own deadline.
    f.serve([](int n) { return itemsPage(idRange(2 * n - 1, n < pages ? 2 : 1)).after(300); });
    QElapsedTimer clock;
    clock.start();

    const auto outcome = runTaskOutcome(f.repository->list(), 30000);

    QVERIFY(!outcome.error);
    QCOMPARE(idsOf(*outcome.value), idRange(1, 2 * pages - 1));
    // Without this the test would pass even if the limit covered the whole list, as long as the
    // pages came quickly enough.
    QVERIFY(clock.elapsed() > 1500); // the whole list outlasted the limit
}

// The end of the list, a failed page, the deadline or the owner going away:
// every request still out is aborted (its connection closes long before its
// own deadline), and what it answers is dropped.
void TstRegisterKit::pagesPastTheEndAborted_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("error"); // empty: the list loads
    QTest::newRow("a short page") << "short" << QString();
    QTest::newRow("a page that fails") << "failure" << "Error listando items (500): caído";
    QTest::newRow("the page's deadline") << "deadline" << "La carga de items se demoró demasiado (timeout).";
    QTest::newRow("the owner goes away") << "owner" << "Solicitud cancelada.";
}

void TstRegisterKit::pagesPastTheEndAborted()
{
    QFETCH(QString, ending);
    QFETCH(QString, error);
    // Only the deadline row gets a short limit. The 60 seconds of the others make sure that a
    // quick end is not the work of the timeout.
    PagedFixture f(3, pagedListCeiling, ending == "deadline" ? 1s : 60s);
    // Page 2 answers once every page is out.
    f.serve([ending](int n) {
        // Page 1 is full and states no total, so the load has to ask for more pages.
        if (n == 1)
            return itemsPage(idRange(1, 3));
        // Held back until the test has seen all requests, so that the end of the list arrives
        // while the later pages are still out.
        if (n == 2 && ending == "short")
            return itemsPage({4}).heldBack();
        if (n == 2 && ending == "failure")
            return FakeResponse::text(500, "caído").heldBack();
        // In the deadline and owner rows page 2 lands here too, and then nothing after page 1 is
        // ever answered.
        return FakeResponse::never();
    });

    QCoro::Task<QList<Item>> loading = f.repository->list();
    // Page 1 goes out first, and once it is read pagesInFlight more follow it.
    QTRY_COMPARE(f.service.requestsTo("GET", "/api/auth/items/").size(), 1 + pagesInFlight);
    f.service.releaseHeld();
    // Destroys the repository while its task is still held here; the task must end with the
    // cancellation error and not hang.
    if (ending == "owner")
        f.repository.reset();
    const auto outcome = runTaskOutcome(std::move(loading));

    if (error.isEmpty()) {
        QVERIFY(!outcome.error);
        QCOMPARE(idsOf(*outcome.value), idRange(1, 4));
    } else {
        QCOMPARE(errorMessage(outcome.error), error);
    }
    // At most the connections of pages 1 and 2, kept for reuse: none of the three that never answer.
    QTRY_VERIFY_WITH_TIMEOUT(f.service.connectionCount() <= 2, 5000);
    // Checked again after the end: closing the load must not send further requests.
    QCOMPARE(f.service.requestsTo("GET", "/api/auth/items/").size(), 1 + pagesInFlight);
}

void TstRegisterKit::pageFailingMidwayKeepsList()
{
    FakeService service;
    // A page of one row where three are asked for is short, so the first load ends after it.
    service.on("GET", "/api/auth/items/", itemsPage({1}));
    ItemRepository repository(std::make_unique<RegisterApi<Item>>(service.baseUrl(), noToken(), [] { return QString(); },
                                                                  pagedTable(3)));
    ItemController controller(repository);
    ManualClock clock;
    clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    setAppClock(&clock);

    runTask(controller.refresh());
    QCOMPARE(controller.items().size(), 1);
    service.on("GET", "/api/auth/items/", [](const FakeRequest &request) {
        const int page = FakeService::pageOf(request);
        // Page 1 now answers with records 10 to 12, so part of the new list has been read when
        // page 2 fails. The controller must still hold record 1 alone: the pages of a failed load
        // never reach it.
        return page == 2 ? FakeResponse::text(502, "caído") : itemsPage(idRange(10 * page, 3));
    });
    runTask(controller.refresh(true));
    // Taken back before the checks below, since a failing check returns from the function and
    // `clock` is a local variable.
    setAppClock(nullptr);

    QCOMPARE(controller.error(), std::optional<QString>("Exception: Error listando items (502): caído"));
    QCOMPARE(controller.items().size(), 1);
    QCOMPARE(controller.items().first().id, qint64(1));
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
    // The older question is answered 200 ms late and the newer one at once, so the outdated answer
    // is the last to arrive.
    service.on("GET", "/api/auth/ubigeos/provincias/LIMA", FakeResponse::json(200, "{\"items\":[\"HUAURA\",\"LIMA\"]}").after(200));
    service.on("GET", "/api/auth/ubigeos/provincias/CUSCO", FakeResponse::json(200, "{\"items\":[\"URUBAMBA\"]}"));
    service.on("GET", "/api/auth/ubigeos/distritos/CUSCO/CUSCO", FakeResponse::json(200, "{\"items\":[\"SANTIAGO\"]}").after(200));
    service.on("GET", "/api/auth/ubigeos/distritos/CUSCO/URUBAMBA", FakeResponse::json(200, "{\"items\":[\"MARAS\"]}"));
    UbigeoCascade cascade(api.cascadeCatalogue());
    using Level = UbigeoCascade::Level;
    if (!districts) {
        // Sets the choice, after which the test starts the load itself and keeps its task. The new
        // choice on top of it starts its own load, which the test only sees through the names.
        cascade.setChosen(QStringLiteral("LIMA"), std::nullopt, std::nullopt);
        QCoro::Task<bool> older = cascade.loadProvincias(false);
        cascade.chooseDepartamento(QStringLiteral("CUSCO"));
        // The overtaken load reports false. By the time it ends its late answer has arrived, and
        // the names checked next must still be those of the newer choice.
        QCOMPARE(runTask(std::move(older)), false);
        QTRY_COMPARE(cascade.names(Level::provincia), QStringList{"URUBAMBA"});
    } else {
        cascade.setChosen(QStringLiteral("CUSCO"), QStringLiteral("CUSCO"), std::nullopt);
        QCoro::Task<bool> older = cascade.loadDistritos(false);
        cascade.chooseProvincia(QStringLiteral("URUBAMBA"));
        QCOMPARE(runTask(std::move(older)), false);
        QTRY_COMPARE(cascade.names(Level::distrito), QStringList{"MARAS"});
        // The late list of districts must not put the older province back either.
        QCOMPARE(cascade.chosen(Level::provincia), std::optional<QString>("URUBAMBA"));
    }
    // Neither level may stay marked as loading once the overtaken load has ended.
    QVERIFY(!cascade.loading(Level::provincia) && !cascade.loading(Level::distrito));
}

void TstRegisterKit::cascadeDeadline()
{
    FakeService service;
    UbigeosApi api(service.baseUrl(), noToken(), [] { return QString(); });
    service.on("GET", "/api/auth/ubigeos/provincias/LIMA", FakeResponse::never());
    // The service never answers this path, so only the deadline of 100 ms can end the load.
    UbigeoCascade cascade(api.cascadeCatalogue(), {.deadline = 100ms});
    cascade.setChosen(QStringLiteral("LIMA"), std::nullopt, std::nullopt);
    QCOMPARE(runTask(cascade.loadProvincias(false)), false);
    // A timeout is kept as a failure of the level, which tells it apart from a department that has
    // no provinces, as the names are empty in both cases.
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
    // BARRANCA is not in the list that the service gives for LIMA, which holds HUAURA and LIMA
    // only. SUPE hangs below it, so it shares its fate: both are cleared or both are kept, while
    // the department stays.
    cascade.setChosen(QStringLiteral("LIMA"), QStringLiteral("BARRANCA"), QStringLiteral("SUPE"));
    // The load itself succeeds in both rows; an unlisted choice is no failure.
    QVERIFY(runTask(cascade.loadProvincias(true)));
    using Level = UbigeoCascade::Level;
    QCOMPARE(cascade.chosen(Level::departamento), std::optional<QString>("LIMA"));
    QCOMPARE(cascade.chosen(Level::provincia), keep ? std::optional<QString>("BARRANCA") : std::nullopt);
    QCOMPARE(cascade.chosen(Level::distrito), keep ? std::optional<QString>("SUPE") : std::nullopt);
}

// Used inside the namespace, where the class name is known. The moc output follows after the
// namespace is closed, at global scope.
KORVAN_TEST_MAIN(TstRegisterKit)

} // namespace tst_register_kit

#include "tst_register_kit.moc"
