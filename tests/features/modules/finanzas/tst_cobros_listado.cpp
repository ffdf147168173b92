/*
 * Drives CobrosListado with JSON answers from a fake service and checks the rows, groups and
 * amounts it builds for the collections screen. Each test constructs a Fixture, which loads a
 * CobrosController through its repositories; every listado() call then derives a list from that
 * controller and a CobrosListadoEstado holding the view, the search text and the filters. Rows are
 * compared through short ids, "s" for a service and "c" for a collection. The answers must be in
 * place before the controller refreshes, which is why they are constructor arguments and are not
 * set later.
 */
#include "features/modules/finanzas/cobros_listado.h"

#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/cobros_controller.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

namespace tst_cobros_listado {

using namespace test_routes;
using namespace test_support;

namespace {

// The controller's lists as the service gives them: the period's services
// and collections, and the unfiltered context lists.
struct Fixture : RegisterServiceFixture
{
    Fixture(const QStringList &pendientes, const QStringList &cobros, const QStringList &contexto = {},
            const QStringList &todos = {})
        : RegisterServiceFixture(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC))
        , repo(api<CobrosApi>())
        , empresa(api<EmpresaApi>())
        , controller(repo, empresa, periodo)
    {
        const auto items = [](const QStringList &rows) {
            return FakeResponse::json(200, "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}");
        };
        // One route serves two reads, told apart by the query: with incluir_liquidados the
        // period's services, without it the context list. The lists are captured by copy because
        // the handler outlives the constructor's reference parameters.
        service.on("GET", kCobrosPendientes, [=](const FakeRequest &r) {
            return QUrlQuery(r.query).hasQueryItem(QStringLiteral("incluir_liquidados")) ? items(pendientes) : items(contexto);
        });
        service.on("GET", kCobros, [=](const FakeRequest &r) {
            return QUrlQuery(r.query).hasQueryItem(QStringLiteral("mes")) ? items(cobros) : items(todos);
        });
        runTask(controller.refreshListados());
        // The context lists come on their own; wait for all four reads.
        QTRY_VERIFY(service.requests().size() >= 6 && controller.pendientesContexto().size() == contexto.size()
                    && controller.cobrosParaAcumulado().size() == todos.size());
        // A counted request may still have its answer on the way; this lets the last ones reach
        // the controller before a list is built.
        QTest::qWait(20);
    }
    CobrosListado listado(CobrosListadoEstado estado = {}) const { return CobrosListado(controller, std::move(estado)); }

    CobrosRepository repo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    CobrosController controller;
};

// The day is id % 9 + 1, so it stays one digit and fits after the fixed 0: id 1 is 2 March, id 9
// is 1 March. Keys in extra come after the defaults, and the tests rely on the last of two equal
// keys winning, as when extra gives pendiente again.
QString servicio(int id, const QString &extra = {})
{
    return QStringLiteral(R"({"id_servicio":%1,"fecha_servicio":"2026-03-0%2","monto_total":100,"pendiente":100,"cliente_nombre":"Cliente %1"%3})")
        .arg(id)
        .arg(id % 9 + 1)
        .arg(extra);
}

// A servicioId of 0 leaves the id_servicio key out, which makes a collection without a service.
// The last two texts go in with one arg() call, so nothing inside srv can be taken for a
// placeholder of extra.
QString cobro(int id, int servicioId, const QString &extra = {})
{
    const QString srv = servicioId ? QStringLiteral(R"(,"id_servicio":%1)").arg(servicioId) : QString();
    return QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"2026-03-0%2","monto":10,"estado":"confirmado"%3%4})")
        .arg(id)
        .arg(id % 9 + 1)
        .arg(srv, extra);
}

// A row without pendiente is read as a collection, so its cobro must be set.
QStringList ids(const QList<CobrosListadoItem> &rows)
{
    QStringList out;
    for (const CobrosListadoItem &r : rows)
        out << (r.pendiente ? QStringLiteral("s%1").arg(r.pendiente->idServicio) : QStringLiteral("c%1").arg(r.cobro->idCobro));
    return out;
}

CobrosListadoEstado cobrado(const QString &busqueda = {})
{
    CobrosListadoEstado e;
    e.vista = CobrosVista::cobrado;
    e.busqueda = busqueda;
    return e;
}

} // namespace

// QTest runs the private slots in their declared order and feeds each test the rows of its _data
// twin. Q_OBJECT in a .cpp needs the .moc include at the end, placed outside the namespace.
class TstCobrosListado : public QObject
{
    Q_OBJECT
private slots:
    void pagoTotalClosesItsService_data();
    void pagoTotalClosesItsService();
    void amountsOfAServiceRow_data();
    void amountsOfAServiceRow();
    void cobradoViewNeedsAKnownService();
    void idSearch_data();
    void idSearch();
    void plainSearchFindsServicesThroughCollections();
    void undatedRowsLast();
    void kpiFiltersAndTheirVariants();
    void operationFilterKeepsDraftGroups();
    void voucherAndBalanceAfterEachCollection();
    void countsAndCutMarks();
};

void TstCobrosListado::pagoTotalClosesItsService_data()
{
    QTest::addColumn<QString>("servicioJson");
    QTest::addColumn<QString>("cobroJson");
    QTest::addColumn<bool>("listado");
    // What is left reads the service's own figure first: at 0.02 or less nothing is.
    QTest::newRow("pago total, 0.02 left") << servicio(1, R"(,"cobrado":99.98,"pendiente":0.02)")
                                          << cobro(5, 1, R"(,"tipo_cobro":"pago_total")") << false;
    QTest::newRow("pago total, 0.03 left") << servicio(1, R"(,"cobrado":99.97,"pendiente":0.03)")
                                          << cobro(5, 1, R"(,"tipo_cobro":"pago_total")") << true;
    QTest::newRow("draft pago total closes too") << servicio(1, R"(,"cobrado":100,"pendiente":0)")
                                                << cobro(5, 1, R"(,"tipo_cobro":"pago_total","estado":"borrador")") << false;
    QTest::newRow("void pago total does not") << servicio(1, R"(,"cobrado":100,"pendiente":0)")
                                             << cobro(5, 1, R"(,"tipo_cobro":"pago_total","estado":"anulado")") << true;
    QTest::newRow("nothing left without pago total") << servicio(1, R"(,"cobrado":100,"pendiente":0)")
                                                    << cobro(5, 1, R"(,"tipo_cobro":"adelanto")") << true;
}

// A service leaves Por cobrar only when both conditions hold: a pago total that is not void, and
// 0.02 or less left. The count must agree with the rows, since it is worked out by a separate
// call.
void TstCobrosListado::pagoTotalClosesItsService()
{
    QFETCH(QString, servicioJson);
    QFETCH(QString, cobroJson);
    QFETCH(bool, listado);
    Fixture f({servicioJson}, {cobroJson});
    const CobrosListado l = f.listado();
    QCOMPARE(ids(l.items()).contains(QStringLiteral("s1")), listado);
    QCOMPARE(l.pendientesVisiblesPorCobrarCount(), listado ? 1 : 0);
}

void TstCobrosListado::amountsOfAServiceRow_data()
{
    QTest::addColumn<QString>("servicioJson");
    QTest::addColumn<QStringList>("cobros");
    QTest::addColumn<QString>("cobrado");
    QTest::addColumn<QString>("porCobrar");
    // The service's own 0 wins, although 100 - 40 would leave 60.
    QTest::newRow("server says nothing left") << servicio(1, R"(,"cobrado":40,"pendiente":0)") << QStringList() << "40.00"
                                              << "0.00";
    // 100 - 99.99 leaves 0.01, too little to be used, so the service's own 50 is shown.
    QTest::newRow("computed 0.01 ignored") << servicio(1, R"(,"cobrado":99.99,"pendiente":50)") << QStringList() << "99.99"
                                           << "50.00";
    // 80 + 70 is 150, held down to the total of 100. The computed rest is then 0 and the service's
    // own default of 100 stands.
    QTest::newRow("confirmed above the total: capped")
        << servicio(1, R"(,"cobrado":0)") << QStringList{cobro(5, 1, R"(,"monto":80)"), cobro(6, 1, R"(,"monto":70)")}
        << "100.00" << "100.00";
    QTest::newRow("total 0: no cap") << servicio(1, R"(,"monto_total":0,"cobrado":0,"pendiente":0)")
                                     << QStringList{cobro(5, 1, R"(,"monto":80)")} << "80.00" << "0.00";
    // The draft of 80 is left out, so 10 is collected. The computed 100 - 10 = 90 goes before the
    // service's own 100.
    QTest::newRow("drafts do not count") << servicio(1, R"(,"cobrado":10)")
                                         << QStringList{cobro(5, 1, R"(,"monto":80,"estado":"borrador")")} << "10.00" << "90.00";
}

void TstCobrosListado::amountsOfAServiceRow()
{
    QFETCH(QString, servicioJson);
    QFETCH(QStringList, cobros);
    Fixture f({servicioJson}, cobros);
    const QList<CobrosListadoItem> rows = f.listado().items();
    // Guards first() below; even the service with nothing left keeps its row, as it has no pago
    // total.
    QCOMPARE(rows.size(), 1);
    QTEST(rows.first().cobradoMonto().toString(), "cobrado");
    QTEST(rows.first().pendienteMonto().toString(), "porCobrar");
}

void TstCobrosListado::cobradoViewNeedsAKnownService()
{
    // Service 2 is in the context list only; service 3 in none; collection 9 has no service.
    Fixture f({servicio(1)}, {cobro(5, 1), cobro(6, 2), cobro(7, 3), cobro(9, 0), cobro(8, 1, R"(,"estado":"anulado")")},
              {servicio(2)});
    QStringList rows = ids(f.listado(cobrado()).items());
    // Sorted by text because only membership is tested here. Collection 7 drops out as its service
    // is unknown, while 9 stands as a row of its own.
    rows.sort();
    QCOMPARE(rows, QStringList({"c9", "s1", "s2"}));
    // A service's rows leave its void collection out in this view.
    QCOMPARE(ids(f.listado(cobrado()).detallePorServicio().value(1)), QStringList({"c5"}));
}

void TstCobrosListado::idSearch_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("vista");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("id 15 in Por cobrar, void included") << "ID: 15" << 1 << QStringList{"c15"};
    QTest::newRow("id 15 in Cobrado") << "  id 15 " << 2 << QStringList{"c15"};
    // This search and the next give no rows under the "nadie" filter, which a plain search obeys.
    QTest::newRow("id 0 is a plain search") << "id 0" << 1 << QStringList();
    QTest::newRow("negative id is a plain search") << "id -3" << 1 << QStringList();
}

void TstCobrosListado::idSearch()
{
    QFETCH(QString, texto);
    QFETCH(int, vista);
    Fixture f({servicio(1)}, {cobro(15, 1, R"(,"estado":"anulado")"), cobro(16, 1)});
    CobrosListadoEstado e;
    e.busqueda = texto;
    // The view travels as an int in the data table and is cast here: 1 is Por cobrar, 2 is
    // Cobrado.
    e.vista = CobrosVista(vista);
    // An id search ignores the KPI filters.
    e.filtros.clienteKey = QStringLiteral("nadie");
    const CobrosListado l = f.listado(e);
    QTEST(ids(l.items()), "rows");
    // In Cobrado the found collection forms a group of its own, keyed by its id and without a
    // header row, yet the row still carries its service.
    if (l.esBusquedaPorId() && vista == 2) {
        const QList<CobrosGrupoExpediente> grupos = l.grupos();
        QCOMPARE(grupos.size(), 1);
        QCOMPARE(grupos.first().clave, QStringLiteral("cobro:15"));
        QVERIFY(!grupos.first().cabecera);
        QVERIFY(l.items().first().servicioDelCobro);
    }
}

void TstCobrosListado::plainSearchFindsServicesThroughCollections()
{
    // The search text is trimmed and its case ignored, so " t001 " finds "T001-77".
    Fixture f({servicio(1, R"(,"numero_guia_remision":"T001-77")"), servicio(2)},
              {cobro(5, 2, R"(,"referencia":"OP-T001")"), cobro(6, 3, R"(,"referencia":"T001 suelto")")}, {servicio(3)});
    // Service 1 by its guide; the services of the matching collections (2 in the
    // period, 3 in the context) only when they match too, and they do not.
    QCOMPARE(ids(f.listado({.busqueda = QStringLiteral(" t001 ")}).items()), QStringList({"s1"}));
    // A context service comes in through a matching collection when it matches itself.
    Fixture g({servicio(1)}, {cobro(6, 3, R"(,"referencia":"T001 suelto")")},
              {servicio(3, R"(,"numero_guia_remision":"T001-3")")});
    QCOMPARE(ids(g.listado({.busqueda = QStringLiteral("T001")}).items()), QStringList({"s3"}));
    // The matching collection is kept among the filtered ones as well as bringing its service in.
    QCOMPARE(g.listado({.busqueda = QStringLiteral("T001")}).cobrosFiltrados().size(), 1);
}

void TstCobrosListado::undatedRowsLast()
{
    // Dates run from newest to oldest: collection 3 is of 4 March, 1 of 2 March, and 2 has none.
    Fixture f({}, {cobro(1, 0), R"({"id_cobro":2,"monto":3})", cobro(3, 0)});
    QCOMPARE(ids(f.listado(cobrado()).items()), QStringList({"c3", "c1", "c2"}));
}

void TstCobrosListado::kpiFiltersAndTheirVariants()
{
    Fixture f({servicio(1, R"(,"id_ejecutora":4,"economico_generica":" Fletes ")"), servicio(2)},
              {cobro(5, 1, R"(,"tipo_cobro":"adelanto")")});
    CobrosListadoEstado e;
    // -1 asks for services without an ejecutora, which is different from an unset filter; service
    // 1 has ejecutora 4 and drops out.
    e.filtros.ejecutoraId = -1;
    CobrosListado sinEjecutora = f.listado(e);
    QCOMPARE(ids(sinEjecutora.items()), QStringList({"s2"}));
    e.filtros.ejecutoraId.reset();
    // The key is the trimmed, lower-case text behind "gen:", so " Fletes " becomes gen:fletes.
    e.filtros.genericaKey = QStringLiteral("gen:fletes");
    e.filtros.tipoCobro = QStringLiteral("por_cobrar");
    const CobrosListado l = f.listado(e);
    // Service 1's state comes from its latest collection: "adelanto".
    QCOMPARE(ids(l.items()), QStringList());
    // Each variant leaves out part of the filters. Without the type filter service 1 is back;
    // leaving out only the operation still applies "por_cobrar" and gives nothing.
    QCOMPARE(ids(l.aplicarFiltrosKpiSalvoTipoCobro(l.merged())), QStringList({"s1"}));
    QCOMPARE(ids(l.aplicarFiltrosKpiSalvoOperacion(l.merged())), QStringList());
    QCOMPARE(ids(l.aplicarFiltrosKpiBase(l.merged())), QStringList({"s1"}));
    QCOMPARE(l.aplicarFiltrosKpiBase(l.merged()).first().clienteKey(), QStringLiteral("cliente 1"));
}

void TstCobrosListado::operationFilterKeepsDraftGroups()
{
    Fixture f({servicio(1), servicio(2)},
              {cobro(5, 1, R"(,"estado":"borrador")"), cobro(6, 1), cobro(7, 2), cobro(8, 0, R"(,"estado":"pendiente")")});
    CobrosListadoEstado e = cobrado();
    e.filtros.operacion = QStringLiteral("borrador");
    const CobrosListado l = f.listado(e);
    // Service 1 stays because one of its collections is a draft, but its group shows just that
    // draft and not the confirmed collection 6.
    QCOMPARE(ids(l.items()), QStringList({"s1"}));
    QCOMPARE(ids(l.grupos().first().hijos), QStringList({"c5"}));
    QCOMPARE(l.grupos().first().clave, QStringLiteral("srv:1"));
    e.filtros.operacion = QStringLiteral("por_definir");
    // A collection whose estado is "pendiente" falls under por_definir.
    QCOMPARE(ids(f.listado(e).items()), QStringList({"c8"}));
    // In Por cobrar the operation filter does not apply.
    e.vista = CobrosVista::porCobrar;
    QCOMPARE(f.listado(e).items().size(), 2);
}

void TstCobrosListado::voucherAndBalanceAfterEachCollection()
{
    Fixture f({servicio(1)},
              {cobro(1, 1, R"(,"monto":30,"cobro_file_id":"a")"), cobro(2, 1, R"(,"monto":50,"estado":"anulado","cobro_file_id":"b")"),
               cobro(3, 1, R"(,"monto":69.99)")});
    const CobrosListado l = f.listado(cobrado());
    const CobrosListadoItem cabecera = l.items().first();
    // The latest collection with a voucher, a void one included.
    QCOMPARE(cabecera.cobroVoucher->idCobro, 2);
    QVERIFY(cabecera.tieneVoucher());
    // From 100, collection 1 leaves 70. The void one is skipped and gets no entry. Collection 3
    // takes 69.99, and the last 0.01 is shown as nothing left.
    const QHash<qint64, Decimal> saldo = CobrosListado::pendienteAcumulativoPorCobroId(cabecera, l.detallePorServicio().value(1));
    QCOMPARE(saldo.value(1).toString(), QStringLiteral("70.00"));
    QVERIFY(!saldo.contains(2));
    QCOMPARE(saldo.value(3).toString(), QStringLiteral("0.00"));
    QCOMPARE(cabecera.metodoLabel(), QStringLiteral("Transferencia"));
}

void TstCobrosListado::countsAndCutMarks()
{
    QStringList muchos;
    // Exactly as many rows as the limit is enough for the list to count as cut. i % 3 + 1 spreads
    // them over services 1 to 3.
    for (int i = 1; i <= CobrosController::kLimiteCobros; ++i)
        muchos << cobro(i, i % 3 + 1);
    Fixture f({servicio(1), servicio(2)}, muchos);
    const CobrosListado l = f.listado(cobrado());
    QCOMPARE(l.primerosCobros(), std::optional<int>(CobrosController::kLimiteCobros));
    QVERIFY(!l.primerosPendientes());
    QCOMPARE(l.cobrosActivosMetrica().size(), CobrosController::kLimiteCobros);
    // Service 3 is in no list but is still counted, because this figure comes from the ids on the
    // collections.
    QCOMPARE(l.serviciosConCobrosMetrica(), 3);
}

KORVAN_TEST_MAIN(TstCobrosListado)

} // namespace tst_cobros_listado

#include "tst_cobros_listado.moc"
