/*
 * Runs GastosEventualesApi against a local FakeService that answers with scripted JSON and records
 * what it was sent. Each test registers its answers, builds a client on the fake's base URL,
 * drives the coroutine to its end with runTask or runTaskError, and then compares the recorded
 * requests, the decoded result or the error text. Answers have to be registered before the call
 * runs. Slots ending in _data fill the table rows that the slot of the same name reads through
 * QFETCH. The table of endpoints pins the exact request of each call, while the other tests cover
 * paging, the row ceiling, refusals and tolerant reading.
 */
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "fake_service.h"
#include "register_test_support.h"
#include "routes/gastos_routes.h"
#include "routes/servicios_routes.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <functional>
#include <vector>

namespace tst_gastos_eventuales_api {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

using GastosCall = std::function<QCoro::Task<void>(GastosEventualesApi &)>;

// Wraps a call that returns a value so that it fits GastosCall, which wants a Task<void>. The
// value is dropped, but an exception from the inner task still comes out of the await. The task is
// taken by value so that the coroutine frame owns it; a reference could dangle once the caller's
// temporary is gone.
template<typename T>
QCoro::Task<void> ignoringResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// One row of the endpoint table: a call and the request it must produce. The body is compared as
// bytes, so key order, number format and blanks count, not just the JSON meaning.
struct GastosEndpoint
{
    const char *name;
    GastosCall call;
    QByteArray method;
    QString path;
    QString query;
    QByteArray body;
};

// Changes one wait and keeps the defaults of the other times. Each client in these tests is built
// with it.
GastosEventualesApi::Times testTimes()
{
    GastosEventualesApi::Times t;
    t.tokenRetryWait = 5ms;
    return t;
}

// Builds an input whose concept id is fixed at 9, which is why the expected create and update
// bodies carry "id_economico":9. An absent unit or description stays nullopt, which is not the
// same as a value that is empty.
GastoEventualEntrada entrada(std::optional<QString> descripcion, QString fecha, std::optional<qint64> unidad,
                             Decimal monto)
{
    GastoEventualEntrada e;
    e.descripcion = std::move(descripcion);
    e.fechaGasto = std::move(fecha);
    e.idEconomico = 9;
    e.idEjecutora = unidad;
    e.monto = monto;
    return e;
}

// The two texts default to nullopt, meaning not given. An empty QString is a given value and does
// reach the request body, as item 6 of the table shows.
GastoRecurrenteItem itemRecurrente(qint64 id, Decimal monto, std::optional<QString> descripcion = std::nullopt,
                                   std::optional<QString> concepto = std::nullopt)
{
    GastoRecurrenteItem item;
    item.idEconomico = id;
    item.monto = monto;
    item.descripcion = std::move(descripcion);
    item.conceptoCompensacion = std::move(concepto);
    return item;
}

// Called once to name the rows and again for each row run, so it must give the same rows in the
// same order each time: the index is the only link between the two.
std::vector<GastosEndpoint> gastosEndpoints()
{
    // Amounts of 0 and -5 must be filtered out, so items 1 and 2 do not appear in the expected
    // body, while 4 and 6 do. Units are ten-thousandths: 805000 units is 80.5.
    const QList<GastoRecurrenteItem> recurrentes{
        itemRecurrente(1, Decimal()), itemRecurrente(2, Decimal::fromInteger(-5)),
        itemRecurrente(4, Decimal::fromUnits(805000), QStringLiteral("Peajes · Lima"), QStringLiteral("pago_chofer")),
        itemRecurrente(6, Decimal::fromInteger(12), QStringLiteral(""))};
    const QString s = kServicios;
    // In the first row one date is nullopt and the other an empty QString; both must leave their
    // key out of the query.
    return {
        {"list: no dates",
         [](GastosEventualesApi &a) { return ignoringResult(a.listGastosEventuales(std::nullopt, QString(), 1)); },
         "GET", s + "gastos-eventuales", "page=1&page_size=100", ""},
        {"list: one month",
         [](GastosEventualesApi &a) {
             return ignoringResult(
                 a.listGastosEventuales(QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29"), 2));
         },
         "GET", s + "gastos-eventuales", "page=2&page_size=100&fecha_desde=2024-02-01&fecha_hasta=2024-02-29", ""},
        {"create: null unit, blank description left out",
         [](GastosEventualesApi &a) {
             // A create writes a missing unit as an explicit null and drops a description made of
             // blanks. The date goes out untouched, with its trailing space. 502500 units becomes
             // 50.25.
             return ignoringResult(a.crearGastoEventual(
                 entrada(QStringLiteral("  "), QStringLiteral("2026-03-01 "), std::nullopt, Decimal::fromUnits(502500))));
         },
         "POST", s + "gastos-eventuales", "",
         "{\"id_ejecutora\":null,\"id_economico\":9,\"fecha_gasto\":\"2026-03-01 \",\"monto\":50.25}"},
        {"create with unit and description",
         [](GastosEventualesApi &a) {
             // The description is trimmed, " Peaje " to "Peaje", and comes last in the body.
             return ignoringResult(a.crearGastoEventual(
                 entrada(QStringLiteral(" Peaje "), QStringLiteral("2026-03-01"), 2, Decimal::fromInteger(10))));
         },
         "POST", s + "gastos-eventuales", "",
         "{\"id_ejecutora\":2,\"id_economico\":9,\"fecha_gasto\":\"2026-03-01\",\"monto\":10,\"descripcion\":\"Peaje\"}"},
        {"update: clearing wins over an id, empty description sent, blank date not",
         [](GastosEventualesApi &a) {
             // The final true asks for the unit to be cleared and beats the id 3 in the input, so
             // null is sent. An empty description is sent as "", unlike in a create, and the blank
             // date is left out.
             return a.actualizarGastoEventual(4, entrada(QString(), QStringLiteral("  "), 3, Decimal::fromInteger(10)),
                                              true);
         },
         "PATCH", s + "gastos-eventuales/4", "",
         "{\"id_ejecutora\":null,\"monto\":10,\"id_economico\":9,\"descripcion\":\"\"}"},
        {"update: no unit and no flag sends no unit",
         [](GastosEventualesApi &a) {
             // Without the clearing flag a missing unit leaves the key out altogether instead of
             // sending null. The date is trimmed here, which a create does not do.
             return a.actualizarGastoEventual(
                 4, entrada(std::nullopt, QStringLiteral(" 2026-03-02 "), std::nullopt, Decimal::fromInteger(10)));
         },
         "PATCH", s + "gastos-eventuales/4", "", "{\"fecha_gasto\":\"2026-03-02\",\"monto\":10,\"id_economico\":9}"},
        {"confirm", [](GastosEventualesApi &a) { return a.confirmarGastoEventual(4); }, "POST",
         s + "gastos-eventuales/4/confirmar", "", ""},
        {"descriptions",
         [](GastosEventualesApi &a) { return ignoringResult(a.listDescripcionesGastosEventuales(9)); }, "GET",
         s + "gastos-eventuales/descripciones", "id_economico=9&limit=200", ""},
        {"recurring list", [](GastosEventualesApi &a) { return ignoringResult(a.listGastosRecurrentes(7)); }, "GET",
         s + "7/gastos-recurrentes", "", ""},
        {"recurring assignment: amounts above 0 only, optional texts when given",
         [recurrentes](GastosEventualesApi &a) { return a.asignarGastosRecurrentes(7, recurrentes); }, "POST",
         s + "7/gastos-recurrentes", "",
         "{\"items\":[{\"id_economico\":4,\"monto\":80.5,\"descripcion\":\"Peajes · Lima\",\"concepto_compensacion\":"
         "\"pago_chofer\"},{\"id_economico\":6,\"monto\":12,\"descripcion\":\"\"}]}"},
        {"recurring assignment emptied",
         [](GastosEventualesApi &a) { return a.asignarGastosRecurrentes(7, {}); }, "POST",
         s + "7/gastos-recurrentes", "", "{\"items\":[]}"},
        {"recurring confirmation", [](GastosEventualesApi &a) { return a.confirmarGastosRecurrentes(7); }, "POST",
         s + "7/gastos-recurrentes/confirmar", "", ""},
        {"budget of a year", [](GastosEventualesApi &a) { return ignoringResult(a.listPresupuestoGastosAdmin(2026)); },
         "GET", s + "gastos-recurrentes-admin/presupuesto", "anio=2026", ""},
        {"budget save: in order, months as given, amounts from Decimal",
         [](GastosEventualesApi &a) {
             // The lines keep the order given, 5 before 3, although the ids run downwards.
             // 12005000 units is written as 1200.5 and 80 without decimals.
             return a.guardarPresupuestoGastosAdmin(
                 2026, {{5, Decimal::fromUnits(12005000), {1, 2}}, {3, Decimal::fromInteger(80), {12}}});
         },
         "PUT", s + "gastos-recurrentes-admin/presupuesto", "",
         "{\"anio\":2026,\"items\":[{\"id_economico\":5,\"monto\":1200.5,\"meses_vigentes\":[1,2]},"
         "{\"id_economico\":3,\"monto\":80,\"meses_vigentes\":[12]}]}"},
        {"budget emptied", [](GastosEventualesApi &a) { return a.guardarPresupuestoGastosAdmin(2027, {}); }, "PUT",
         s + "gastos-recurrentes-admin/presupuesto", "", "{\"anio\":2027,\"items\":[]}"},
    };
}

// Writes one page of the list with consecutive ids. From 101, two rows and a total of 200 give
// {"items":[{"id_gasto":101,"monto":1},{"id_gasto":102,"monto":1}],"total":200}. Zero rows give an
// empty array, and without a total the key is missing, not null.
QByteArray paginaGastos(int desde, int cuantos, std::optional<int> total)
{
    QByteArray items;
    for (int i = 0; i < cuantos; ++i) {
        // The comma goes in front of each row but the first, since JSON allows none after the
        // last.
        if (i)
            items += ',';
        items += "{\"id_gasto\":" + QByteArray::number(desde + i) + ",\"monto\":1}";
    }
    QByteArray body = "{\"items\":[" + items + "]";
    if (total)
        body += ",\"total\":" + QByteArray::number(*total);
    return body + "}";
}

} // namespace

// QtTest runs the private slots and pairs each one with the _data slot of its name. Each test
// makes its own FakeService and client, so no recorded request carries over to the next test or
// row.
class TstGastosEventualesApi : public QObject
{
    Q_OBJECT
private slots:
    void endpoints_data();
    void endpoints();
    void readsEveryPageUpToTotal_data();
    void readsEveryPageUpToTotal();
    void ceilingCutsTheRead_data();
    void ceilingCutsTheRead();
    void refusalsAndBadRows();
    void descriptionsCollapseBlanks();
    void recurringItemsTellFractionsPerElement();
    void recurringRefusalsNameTheCall_data();
    void recurringRefusalsNameTheCall();
    void budgetLines_data();
    void budgetLines();
};

// The column holds just the position in the table; endpoints() builds the table again and picks
// its row by it. The row name becomes the tag shown in the test log.
void TstGastosEventualesApi::endpoints_data()
{
    QTest::addColumn<int>("index");
    const std::vector<GastosEndpoint> all = gastosEndpoints();
    for (int i = 0; i < int(all.size()); ++i)
        QTest::newRow(all[size_t(i)].name) << i;
}

void TstGastosEventualesApi::endpoints()
{
    QFETCH(int, index);
    // Copied, because the vector is a temporary that dies at the end of this statement; a
    // reference into it would dangle.
    const GastosEndpoint e = gastosEndpoints()[size_t(index)];
    FakeService fake;
    // One answer serves all the rows: lists find "items" and "total", and a create finds the
    // "id_gasto" of the new row.
    fake.on(e.method, e.path, FakeResponse::json(200, "{\"items\":[],\"total\":0,\"id_gasto\":3}"));
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    runTask(e.call(api));
    // One call must make exactly one request. The check also guards first() below, which needs a
    // non-empty list: a failed QCOMPARE leaves the function.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest r = fake.requests().first();
    QCOMPARE(r.method, e.method);
    QCOMPARE(r.path, e.path);
    QCOMPARE(r.query, e.query);
    QCOMPARE(r.body, e.body);
}

// Reading stops at a page with fewer than 100 rows or once the total is reached, whichever comes
// first. Each row gives the page sizes on offer and how many requests may be made.
void TstGastosEventualesApi::readsEveryPageUpToTotal_data()
{
    QTest::addColumn<QList<int>>("pageSizes");
    QTest::addColumn<int>("total"); // -1: absent
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("rows");
    // Without a total, 100 rows could be the end or not, so a second request is needed and its
    // empty page ends the read.
    QTest::newRow("full page then empty, no total") << QList<int>{100, 0} << -1 << 2 << 100;
    QTest::newRow("short first page") << QList<int>{99} << 99 << 1 << 99;
    // A third page is on offer, but 100 + 100 reaches the total of 200, so it must not be asked
    // for.
    QTest::newRow("total reached on a full page") << QList<int>{100, 100, 100} << 200 << 2 << 200;
    QTest::newRow("total reached past thirty pages") << QList<int>(31, 100) << 3100 << 31 << 3100;
    QTest::newRow("no total: until a short page") << QList<int>{100, 100, 40} << -1 << 3 << 240;
    // The short second page ends the read at 130 rows although 500 were announced; the list still
    // reports 500.
    QTest::newRow("total above what comes: short page ends") << QList<int>{100, 30} << 500 << 2 << 130;
}

void TstGastosEventualesApi::readsEveryPageUpToTotal()
{
    QFETCH(QList<int>, pageSizes);
    QFETCH(int, total);
    QFETCH(int, requests);
    QFETCH(int, rows);
    QList<FakeResponse> pages;
    int next = 1;
    for (int size : pageSizes) {
        // Ids run on from page to page: sizes 100 and 30 give 1 to 100 and 101 to 130. That lets
        // the last id stand for the number of rows read.
        pages << FakeResponse::json(200, paginaGastos(next, size, total < 0 ? std::nullopt : std::optional<int>(total)));
        next += size;
    }
    FakeService fake;
    fake.onPages("GET", kGastosEventuales, pages);
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    const GastosEventualesLista lista =
        runTask(api.listGastosEventualesTodos(QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29")));
    QCOMPARE(fake.requests().size(), requests);
    QCOMPARE(lista.items.size(), rows);
    // An empty closing page counts as a page too: sizes 100 and 0 give 2.
    QCOMPARE(lista.pages, requests);
    // Ids start at 1 without gaps, so a last id equal to the row count speaks against skipped or
    // repeated pages.
    QCOMPARE(lista.items.last().idGasto, qint64(rows));
    // When the answers carry no total, the list reports the number of rows it read.
    QCOMPARE(lista.total, qint64(total < 0 ? rows : total));
    // Both dates must be repeated in each request, with just the page number moving, from 1.
    for (int i = 0; i < requests; ++i)
        QCOMPARE(fake.requests().at(i).query,
                 QStringLiteral("page=%1&page_size=100&fecha_desde=2024-02-01&fecha_hasta=2024-02-29").arg(i + 1));
}

// The flag "cut" tells whether rows are known or suspected to be left behind, not merely whether
// the ceiling was reached. A total equal to the ceiling is therefore not cut.
void TstGastosEventualesApi::ceilingCutsTheRead_data()
{
    QTest::addColumn<QList<int>>("pageSizes");
    QTest::addColumn<int>("total"); // -1: absent
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("cut");
    // One page already covers the ceiling, so the read stops after one request and keeps 20 of its
    // 100 rows.
    QTest::newRow("ceiling inside the first page") << QList<int>{100, 100, 50} << 250 << 20 << 1 << 20 << true;
    QTest::newRow("ceiling on a page edge") << QList<int>{100, 100, 100} << 300 << 200 << 2 << 200 << true;
    QTest::newRow("total equal to the ceiling") << QList<int>{100, 100} << 200 << 200 << 2 << 200 << false;
    // 100 rows fill the ceiling exactly, but the page was full and no total says it was the last,
    // so the list counts as cut.
    QTest::newRow("no total, full page at the ceiling") << QList<int>{100, 100} << -1 << 100 << 1 << 100 << true;
    QTest::newRow("short page under the ceiling") << QList<int>{15} << -1 << 20 << 1 << 15 << false;
    // The answer is complete with its 30 rows, yet 10 of them do not fit under the ceiling of 20,
    // which makes it cut.
    QTest::newRow("short page over the ceiling") << QList<int>{30} << 30 << 20 << 1 << 20 << true;
}

void TstGastosEventualesApi::ceilingCutsTheRead()
{
    QFETCH(QList<int>, pageSizes);
    QFETCH(int, total);
    QFETCH(int, ceiling);
    QFETCH(int, requests);
    QFETCH(int, rows);
    QFETCH(bool, cut);
    QList<FakeResponse> pages;
    int next = 1;
    for (int size : pageSizes) {
        pages << FakeResponse::json(200, paginaGastos(next, size, total < 0 ? std::nullopt : std::optional<int>(total)));
        next += size;
    }
    FakeService fake;
    fake.onPages("GET", kGastosEventuales, pages);
    // The last argument is the ceiling on rows. The other tests leave its default, which has to
    // let the 3100 rows of readsEveryPageUpToTotal() through.
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes(), ceiling);
    const GastosEventualesLista lista = runTask(api.listGastosEventualesTodos(std::nullopt, std::nullopt));
    QCOMPARE(fake.requests().size(), requests);
    QCOMPARE(lista.items.size(), rows);
    QCOMPARE(lista.cortada, cut);
    // The rows kept are the first ones: with a ceiling of 20 the last id is 20.
    QCOMPARE(lista.items.last().idGasto, qint64(rows));
    // Cutting must not touch the announced total: 20 rows kept out of 250 still report 250.
    if (total >= 0)
        QCOMPARE(lista.total, qint64(total));
}

void TstGastosEventualesApi::refusalsAndBadRows()
{
    FakeService fake;
    // Two answers on one route, used in order: the first list call meets the 500, the second the
    // row it cannot read. Swapping the calls below would swap their errors.
    fake.on("GET", kGastosEventuales,
            QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"boom\"}"),
                                FakeResponse::json(200, "{\"items\":[{\"id_gasto\":\"12.5\"}]}")});
    fake.on("POST", kGastosEventuales, FakeResponse::json(200, "{\"ok\":true}"));
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    QCOMPARE(errorMessage(runTaskError(api.listGastosEventualesTodos(std::nullopt, std::nullopt))),
             QStringLiteral("Listar gastos eventuales falló (500): boom"));
    // One row that does not read fails the whole list.
    QVERIFY(errorMessage(runTaskError(api.listGastosEventualesTodos(std::nullopt, std::nullopt))).contains(QLatin1String("id_gasto")));
    // A 200 status is not enough for a create: an answer without the new row is an error that
    // quotes the raw body.
    QCOMPARE(errorMessage(runTaskError(api.crearGastoEventual(entrada(std::nullopt, QStringLiteral("2024-01-01"), 1, Decimal::fromInteger(1))))),
             QStringLiteral("Respuesta inválida: {\"ok\":true}"));
}

// Runs of blanks inside a text become one space, so a tab and three spaces between "Peaje" and
// "Lima" turn into one. The entry made of blanks collapses to nothing and is dropped.
void TstGastosEventualesApi::descriptionsCollapseBlanks()
{
    FakeService fake;
    fake.on("GET", kGastosEventualesDescripciones,
            FakeResponse::json(200, "{\"items\":[\"Peaje\\t   Lima\",\"   \"]}"));
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    QCOMPARE(runTask(api.listDescripcionesGastosEventuales(9)), QStringList({"Peaje Lima"}));
}

// The fraction mark goes by how each element's own id is written. 12.0 sets it although its value
// is whole; the 120.0 of an amount and the 1.5 outside the items do not.
void TstGastosEventualesApi::recurringItemsTellFractionsPerElement()
{
    FakeService fake;
    fake.on("GET", gastosRecurrentesPath(7),
            FakeResponse::json(200, "{\"items\":[{\"id_economico\":5,\"monto\":120.0},{\"id_economico\":12.0},"
                                    "\"x\",{\"id_economico\":\"7\",\"monto\":\"80.5\"}],\"id_economico\":1.5}"));
    fake.on("GET", gastosRecurrentesPath(8), FakeResponse::json(200, "{}"));
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    const QList<GastoRecurrenteAsignado> items = runTask(api.listGastosRecurrentes(7));
    // Elements that are no object, such as "x", stay in the list with their raw value; dropping
    // them would shift the flags compared below.
    QCOMPARE(items.size(), 4);
    QList<bool> fraccion;
    for (const GastoRecurrenteAsignado &item : items)
        fraccion << item.idConFraccion;
    QCOMPARE(fraccion, (QList<bool>{false, true, false, false}));
    QCOMPARE(items.at(2).valor.toString(), QStringLiteral("x"));
    QCOMPARE(items.at(3).valor.toObject().value(QStringLiteral("id_economico")).toString(), QStringLiteral("7"));
    QVERIFY(runTask(api.listGastosRecurrentes(8)).isEmpty());
}

// "which" picks the call: 0 lists, 1 assigns, 2 confirms. The refusal is the same for the three,
// so only the opening words of the message differ.
void TstGastosEventualesApi::recurringRefusalsNameTheCall_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("list") << 0 << "Listar gastos recurrentes falló (422): id_economico: inválido";
    QTest::newRow("assign") << 1 << "Asignar gastos recurrentes falló (422): id_economico: inválido";
    QTest::newRow("confirm") << 2 << "Confirmar gastos recurrentes falló (422): id_economico: inválido";
}

void TstGastosEventualesApi::recurringRefusalsNameTheCall()
{
    QFETCH(int, which);
    QFETCH(QString, message);
    // The message keeps just the last step of "loc", the field name: body, items, 0, id_economico
    // becomes "id_economico: inválido".
    const QByteArray refusal = "{\"detail\":[{\"loc\":[\"body\",\"items\",0,\"id_economico\"],\"msg\":\"inválido\"}]}";
    FakeService fake;
    // Listing and assigning share a path and differ by method, so both need their own answer.
    fake.on("GET", gastosRecurrentesPath(7), FakeResponse::json(422, refusal));
    fake.on("POST", gastosRecurrentesPath(7), FakeResponse::json(422, refusal));
    fake.on("POST", gastosRecurrentesConfirmarPath(7), FakeResponse::json(422, refusal));
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    QString failure;
    if (which == 0)
        failure = errorMessage(runTaskError(api.listGastosRecurrentes(7)));
    else if (which == 1)
        failure = errorMessage(runTaskError(api.asignarGastosRecurrentes(7, {itemRecurrente(4, Decimal::fromInteger(1))})));
    else
        failure = errorMessage(runTaskError(api.confirmarGastosRecurrentes(7)));
    QCOMPARE(failure, message);
}

void TstGastosEventualesApi::budgetLines_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("read"); // "id:economico:monto:months" per line, or the failure
    // Months come out sorted, [3,1] as 1-3, and a line without months counts for all twelve.
    QTest::newRow("lines") << QByteArray("{\"items\":[{\"id_linea\":4,\"id_economico\":9,\"monto\":250.5,\"anio\":2027,"
                                         "\"meses_vigentes\":[3,1]},{\"id_linea\":5,\"id_economico\":2,\"monto\":10,"
                                         "\"anio\":2027}]}")
                           << 200 << "4:9:250.50:1-3;5:2:10.00:1-2-3-4-5-6-7-8-9-10-11-12";
    QTest::newRow("no items") << QByteArray("{}") << 200 << "";
    // "fails" is a marker, not a message: the test then asks for some error text without fixing
    // its wording.
    QTest::newRow("a line id written as text fails the load")
        << QByteArray("{\"items\":[{\"id_linea\":\"3\",\"id_economico\":9,\"monto\":1}]}") << 200 << "fails";
    QTest::newRow("refused") << QByteArray("{\"detail\":\"sin permiso\"}") << 403
                             << "Listar presupuesto gastos administrativos falló (403): sin permiso";
}

void TstGastosEventualesApi::budgetLines()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, read);
    FakeService fake;
    fake.on("GET", kPresupuestoAdmin, FakeResponse::json(status, answer));
    GastosEventualesApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), testTimes());
    // Failing rows are checked apart and leave early, because the read further down expects a
    // value.
    if (status != 200 || read == "fails") {
        const QString failure = errorMessage(runTaskError(api.listPresupuestoGastosAdmin(2026)));
        QVERIFY(!failure.isEmpty());
        if (read != "fails")
            QCOMPARE(failure, read);
        return;
    }
    // Flattens the lines to one string for a single comparison. The call asks for 2026 while the
    // lines say 2027, and they still have to come through.
    QStringList shown;
    for (const GastoAdminPresupuestoLinea &l : runTask(api.listPresupuestoGastosAdmin(2026))) {
        QStringList meses;
        for (int m : l.meses)
            meses << QString::number(m);
        shown << QStringLiteral("%1:%2:%3:%4").arg(l.idLinea).arg(l.idEconomico).arg(l.monto.toString(2), meses.join(u'-'));
    }
    QCOMPARE(shown.join(u';'), read);
}

// The .moc included at the end holds the meta-object code for a Q_OBJECT class defined in a .cpp,
// so it has to follow the class.
KORVAN_TEST_MAIN(TstGastosEventualesApi)

} // namespace tst_gastos_eventuales_api

#include "tst_gastos_eventuales_api.moc"
