/*
 * Runs the operations repository and controller without any window against a fake HTTP service,
 * checking paging, caching, period ranges, partial failures, alert posts and waits. Each test
 * registers fixed or computed answers and runs coroutines to their end with runTask, or detached
 * when it must act while they are suspended. It then compares the resulting state and the recorded
 * requests. An answer registered later for the same route replaces the earlier one, so shared
 * defaults go first. Tests that depend on today's date create ManualTime before the fixture and
 * set its clock before the call.
 */
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "facturacion_test_support.h"

#include "core/async/async.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

#include <memory>

namespace tst_operaciones_datos {

using namespace test_routes;
using namespace test_support;

namespace {

QByteArray compactoDatos(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Clients, repository and controller are chained by constructor arguments, so their order here
// matters. The controller sits behind a pointer because one test replaces it over the same
// repository to stand for a new login.
struct FixtureDatos
{
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    std::unique_ptr<OperacionesController> controller = std::make_unique<OperacionesController>(repository);
};

// Every other list of the voids tab answers empty.
void listasVaciasBajas(FakeService &service)
{
    // Call this before registering the list a test is about, or these empty answers would replace
    // it.
    for (const QString &path : {kFacturacionBajas, kFacturacionResumenes})
        service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
    for (const char *seg : {"invoices", "boletas", "credit-notes", "debit-notes"})
        service.on("GET", kFacturacion + QLatin1Char('/') + QLatin1String(seg), FakeResponse::json(200, "{\"items\":[]}"));
}

QString segmentoDe(FactDocumentType t)
{
    return FacturacionContracts::base() + QLatin1Char('/') + t.segmento();
}

// The voucher the create tests start from: id 41 and correlativo 12, so series F001 reads F001-12.
// Series and date are stored untouched, which lets a test pass spaces, a time part or a series
// that must be refused.
SunatDocumento facturaDe(const QString &serie, const QString &fecha)
{
    SunatDocumento d;
    d.id = 41;
    d.tipoDocumento = FactDocumentType::factura;
    d.serie = serie;
    d.correlativo = QStringLiteral("12");
    d.numeroCompleto = serie + QStringLiteral("-12");
    d.fechaEmision = fecha;
    d.sunatStatus = QStringLiteral("aceptado");
    return d;
}

} // namespace

class TstOperacionesDatos : public QObject
{
    Q_OBJECT
private slots:
    void panelQuery_data();
    void panelQuery();
    void panelCacheBoundary();
    void periodChangeDuringLoadRerunsTheLatest();
    void failingResolverTypeIsMarkedAndTheNextLoads();
    void pagingStops_data();
    void pagingStops();
    void failingMonthEmptiesTheWholeLoad();
    void summaryTypedOnlyByAccionReachesTheVoidsTab();
    void failingVoucherTypeIsNamed();
    void pendingBoletasCountsBoletasOnly();
    void pendingBoletasPagingStops_data();
    void pendingBoletasPagingStops();
    void fiveCharacterSeriesSendsNothing();
    void refusalInsideA200Fails();
    void lostAnswerReloadsTheTabWithForce();
    void createBodiesInOrder();
    void alertBody();
    void alertPostedOncePerLogin();
    void waitsEndOnTheManualClock();
};

void TstOperacionesDatos::panelQuery_data()
{
    QTest::addColumn<QString>("referencia");
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("query");
    QTest::newRow("a month") << QString() << QStringLiteral(" 2025-02 ") << QStringLiteral("mes=2025-02");
    // The range ends on the Lima date of the test's clock, 31 March 2026, and not on the UTC date,
    // which is already 1 April.
    QTest::newRow("year so far ends today in Lima")
        << QStringLiteral("2026-03") << QString() << QStringLiteral("desde=2026-01-01&hasta=2026-03-31");
    QTest::newRow("another year is whole")
        << QStringLiteral("2025-06") << QString() << QStringLiteral("desde=2025-01-01&hasta=2025-12-31");
    // The text has no year to read, so the result equals the row for the current year.
    QTest::newRow("a reference without a year takes this one")
        << QStringLiteral("xx") << QString() << QStringLiteral("desde=2026-01-01&hasta=2026-03-31");
}

void TstOperacionesDatos::panelQuery()
{
    QFETCH(QString, referencia);
    QFETCH(QString, mes);
    QFETCH(QString, query);
    ManualTime time;
    // 02:00 UTC on 1 April is still 31 March in Lima.
    time.clock.set(QDateTime(QDate(2026, 4, 1), QTime(2, 0), Qt::UTC));
    FixtureDatos f;
    f.service.on("GET", kFacturacionPanel, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"ventas_actuales\":10}}"));
    const std::optional<QString> ref = referencia.isEmpty() ? std::nullopt : std::optional<QString>(referencia);
    const std::optional<QString> m = mes.isEmpty() ? std::nullopt : std::optional<QString>(mes);
    runTask(f.api->operaciones.obtenerPanelLiteRaw(ref, m));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionPanel).constFirst().query, query + QStringLiteral("&lite=1"));
}

// Pins the life of a stored panel at 300 seconds, the last second included: stored at 0, it serves
// at 300 and is gone at 301. Reading it at 300 does not renew it, since one more second is enough
// to expire it.
void TstOperacionesDatos::panelCacheBoundary()
{
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    FixtureDatos f;
    f.service.on("GET", kFacturacionPanel, FakeResponse::json(200, "{\"ok\":true,\"data\":{}}"));
    const std::optional<QString> mes = QStringLiteral("2026-03");
    QVERIFY(!runTask(f.repository.obtenerKpisConPanel(true, mes, mes)).fromCache);
    time.clock.set(time.clock.nowUtc().addSecs(300));
    QVERIFY(runTask(f.repository.obtenerKpisConPanel(true, mes, mes)).fromCache);
    time.clock.set(time.clock.nowUtc().addSecs(1));
    // Asked before the reload below, which stores a new panel and would hide the expiry.
    QVERIFY(!f.repository.tryPanelCache(mes, mes));
    QVERIFY(!runTask(f.repository.obtenerKpisConPanel(true, mes, mes)).fromCache);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionPanel).size(), 2);
}

// While January loads, February and March are asked for. The controller keeps only the latest
// request, so after January it loads March, and February never reaches the service.
void TstOperacionesDatos::periodChangeDuringLoadRerunsTheLatest()
{
    FixtureDatos f;
    f.service.on("GET", kFacturacionPanel, [](const FakeRequest &r) {
        FakeResponse resp = FakeResponse::json(200, compactoDatos(QJsonObject{{"periodo_label", r.query}}));
        if (r.query.contains(QStringLiteral("2026-01")))
            resp.heldBack();
        return resp;
    });
    f.service.on("GET", kFacturacionPanelEstadoSunat, FakeResponse::json(404, "{}"));
    f.service.on("GET", kFacturacionPendientesReenvio, FakeResponse::json(200, "{\"items\":[]}"));
    // Detached, because running it to the end here would wait for an answer that only the test
    // itself releases.
    startDetached(f.controller->refreshDashboard(false, QStringLiteral("2026-01"), QStringLiteral("2026-01")),
                  QStringLiteral("[test]"));
    // The January request must have arrived before the period changes, or there would be no load
    // under way to overlap.
    QTRY_COMPARE(f.service.heldCount(), 1);
    // These two calls finish while January is still held, which shows that they only leave their
    // period behind and do not wait for it.
    runTask(f.controller->refreshDashboard(false, QStringLiteral("2026-02"), QStringLiteral("2026-02")));
    runTask(f.controller->refreshDashboard(false, QStringLiteral("2026-03"), QStringLiteral("2026-03")));
    f.service.releaseHeld();
    QTRY_COMPARE(f.controller->dashboardMes(), std::optional<QString>(QStringLiteral("2026-03")));
    QTRY_VERIFY(!f.controller->loadingDashboard());
    processEventsFor(50);
    QStringList meses;
    for (const FakeRequest &r : f.service.requestsTo("GET", kFacturacionPanel))
        meses << QUrlQuery(r.query).queryItemValue(QStringLiteral("mes"));
    QCOMPARE(meses, (QStringList{"2026-01", "2026-03"}));
    QCOMPARE(f.controller->dashboardMesReferencia(), std::optional<QString>(QStringLiteral("2026-03")));
}

// The count of each type in the figures drives its load: three types are asked, and the boletas
// failure is noted by key while the other two keep their rows.
void TstOperacionesDatos::failingResolverTypeIsMarkedAndTheNextLoads()
{
    FixtureDatos f;
    OperacionesKpis kpis;
    kpis.periodoDesde = QStringLiteral("2026-03-01");
    kpis.periodoHasta = QStringLiteral("2026-03-31");
    kpis.facturas.count = 2;
    kpis.boletas.count = 250;
    kpis.notasCredito.count = 1;
    f.service.on("GET", segmentoDe(FactDocumentType::factura),
                 FakeResponse::json(200, "{\"items\":[{\"numero_completo\":\"F001-1\"},{\"numero_completo\":\"F001-2\"}]}"));
    f.service.on("GET", segmentoDe(FactDocumentType::boleta), FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    f.service.on("GET", segmentoDe(FactDocumentType::notaCredito),
                 FakeResponse::json(200, "{\"items\":[{\"numero_completo\":\"FC01-1\"}]}"));
    const OperacionesDocumentosPeriodo out = runTask(f.repository.cargarDocumentosPeriodoDashboard(kpis, std::nullopt, std::nullopt));
    QCOMPARE(out.filas.value(QStringLiteral("facturas")).size(), 2);
    QCOMPARE(out.filas.value(QStringLiteral("notas_credito")).size(), 1);
    QCOMPARE(out.fallidos, QStringList{QStringLiteral("boletas")});
    // The page size is the smaller of the count and 100: 2 invoices are asked with 2.
    const QUrlQuery q(f.service.requestsTo("GET", segmentoDe(FactDocumentType::factura)).constFirst().query);
    QCOMPARE(q.queryItemValue(QStringLiteral("por_pagina")), QStringLiteral("2"));
    // 250 boletas are asked 100 a page.
    QCOMPARE(QUrlQuery(f.service.requestsTo("GET", segmentoDe(FactDocumentType::boleta)).constFirst().query)
                 .queryItemValue(QStringLiteral("por_pagina")),
             QStringLiteral("100"));
}

void TstOperacionesDatos::pagingStops_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("ignoraPagina");
    QTest::addColumn<int>("filas");
    QTest::addColumn<int>("pedidas");
    QTest::addColumn<bool>("cortada");
    // Pages of 100, 100 and 30; fewer rows than asked means the end.
    QTest::newRow("short last page") << 230 << false << 230 << 3 << false;
    // The second page is full, so only a third, empty one proves that the list is over.
    QTest::newRow("exact pages end on an empty one") << 200 << false << 200 << 3 << false;
    // The second page repeats the first, so the load stops, keeps 100 rows and marks the list as
    // cut instead of collecting duplicates.
    QTest::newRow("page key ignored: first page, cut") << 500 << true << 100 << 2 << true;
    // 50 pages of 100 reach 5000 rows; the 1000 left over are reported through the cut mark.
    QTest::newRow("the ceiling of rows, cut") << 6000 << false << 5000 << 50 << true;
}

void TstOperacionesDatos::pagingStops()
{
    QFETCH(int, total);
    QFETCH(bool, ignoraPagina);
    QFETCH(int, filas);
    QFETCH(int, pedidas);
    QFETCH(bool, cortada);
    FixtureDatos f;
    f.service.on("GET", kFacturacionBajas, [total, ignoraPagina](const FakeRequest &r) {
        const QUrlQuery q(r.query);
        const int pagina = ignoraPagina ? 1 : q.queryItemValue(QStringLiteral("pagina")).toInt();
        const int porPagina = q.queryItemValue(QStringLiteral("por_pagina")).toInt();
        QJsonArray items;
        // Serves the slice of one page: page 3 of 230 rows runs from 200 to 229, and a page past
        // the end is an empty list.
        for (int i = (pagina - 1) * porPagina; i < std::min(total, pagina * porPagina); ++i)
            items.append(QJsonObject{{"id", i + 1}});
        return FakeResponse::json(200, compactoDatos(QJsonObject{{"items", items}}));
    });
    const OperacionesLista<OperacionBaja> lista = runTask(f.repository.listarBajas(QStringLiteral("2024-02")));
    QCOMPARE(lista.items.size(), filas);
    QCOMPARE(lista.cortada, cortada);
    const QList<FakeRequest> requests = f.service.requestsTo("GET", kFacturacionBajas);
    QCOMPARE(requests.size(), pedidas);
    // The month becomes a range that ends on its real last day, 29 February in the leap year 2024.
    QCOMPARE(requests.constFirst().query,
             QStringLiteral("fecha_desde=2024-02-01&fecha_hasta=2024-02-29&por_pagina=100&pagina=1"));
}

// Several months load as a unit. March answers and April fails, so March's row is dropped too, and
// the tab is left not loaded, with the service's own message on both of its lists.
void TstOperacionesDatos::failingMonthEmptiesTheWholeLoad()
{
    FixtureDatos f;
    listasVaciasBajas(f.service);
    f.service.on("GET", kFacturacionBajas, [](const FakeRequest &r) {
        if (r.query.contains(QStringLiteral("2025-04")))
            return FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}");
        return FakeResponse::json(200, "{\"items\":[{\"id\":1,\"fecha_comunicacion\":\"2025-03-02\"}]}");
    });
    runTask(f.controller->refreshBajasMeses({QStringLiteral("2025-03"), QStringLiteral("2025-04")}));
    QCOMPARE(f.controller->errorBajas(), std::optional<QString>(QStringLiteral("Servicio caído")));
    QCOMPARE(f.controller->errorComprobantesBajas(), f.controller->errorBajas());
    QVERIFY(f.controller->bajas().isEmpty());
    QVERIFY(!f.controller->bajasLoaded());
    QVERIFY(!f.controller->loadingBajas() && !f.controller->loadingComprobantesBajas());

    f.service.on("GET", kFacturacionBajas, FakeResponse::json(200, "{\"items\":[{\"id\":1}]}"));
    // The blank month is skipped: two months give two rows. Both rows have id 1, so rows are not
    // merged by id across months.
    runTask(f.controller->refreshBajasMeses({QStringLiteral("2025-03"), QStringLiteral(" "), QStringLiteral("2025-04")}));
    QCOMPARE(f.controller->bajas().size(), 2);
    // With several months, the last one counts as the tab's month.
    QCOMPARE(f.controller->bajasMesYyyyMm(), QStringLiteral("2025-04"));
    QVERIFY(f.controller->bajasLoaded());
}

// The first item says that it is an annulment only in accion; the second has another accion. Tab 3
// must keep the first alone, also in the list that joins summaries with the voids.
void TstOperacionesDatos::summaryTypedOnlyByAccionReachesTheVoidsTab()
{
    FixtureDatos f;
    listasVaciasBajas(f.service);
    f.service.on("GET", kFacturacionResumenes,
                 FakeResponse::json(200, "{\"items\":[{\"id\":5,\"accion\":\"anulacion\",\"fecha_resumen\":\"2025-03-05\"},"
                                         "{\"id\":6,\"accion\":\"envio\"}]}"));
    runTask(f.controller->ensureTabLoaded(3));
    QCOMPARE(f.controller->rcAnulaciones().size(), 1);
    QCOMPARE(f.controller->rcAnulaciones().constFirst().id, std::optional<qint64>(5));
    QCOMPARE(f.controller->anulacionesUnificadas().size(), 1);
    QVERIFY(f.controller->bajasLoaded());
}

// Unlike a failure of the voids list, the failure of one voucher type keeps the rows of the
// others, and the message names just the type that is missing.
void TstOperacionesDatos::failingVoucherTypeIsNamed()
{
    FixtureDatos f;
    listasVaciasBajas(f.service);
    f.service.on("GET", segmentoDe(FactDocumentType::factura),
                 FakeResponse::json(200, "{\"items\":[{\"id\":3,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"3\","
                                         "\"fecha_emision\":\"2025-03-04\"}]}"));
    f.service.on("GET", segmentoDe(FactDocumentType::boleta), FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    f.controller->setBajasPeriodo(2025, 3);
    runTask(f.controller->refreshBajas());
    QCOMPARE(f.controller->comprobantesBajas().size(), 1);
    QCOMPARE(f.controller->errorComprobantesBajas(), std::optional<QString>(QStringLiteral("No se pudieron cargar: boletas.")));
    QVERIFY(!f.controller->errorBajas());
}

// Type 01 is dropped, so two of the three rows count, and the total of 90 sent by the service is
// not used.
void TstOperacionesDatos::pendingBoletasCountsBoletasOnly()
{
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC));
    FixtureDatos f;
    f.service.on("GET", kFacturacionEmitidos,
                 FakeResponse::json(200, "{\"items\":[{\"id\":1,\"tipo_documento\":\"03\"},{\"id\":2,\"tipo_documento\":\"01\"},"
                                         "{\"id\":3,\"tipo_documento\":\"03\"}],\"paginacion\":{\"total\":90}}"));
    runTask(f.controller->refreshBoletasPendientesResumenCount());
    QCOMPARE(f.controller->boletasPendientesResumenCount(), 2);
    QCOMPARE(f.controller->boletasPendientesRc().size(), 2);
    const QUrlQuery q(f.service.requestsTo("GET", kFacturacionEmitidos).constFirst().query);
    // The window runs from seven days back to today: 10 March gives 3 March.
    QCOMPARE(q.queryItemValue(QStringLiteral("fecha_desde")), QStringLiteral("2026-03-03"));
    QCOMPARE(q.queryItemValue(QStringLiteral("fecha_hasta")), QStringLiteral("2026-03-10"));
    QCOMPARE(q.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
}

// The day's pending boletas: pages one after the other until a short page; a
// page equal to the one before or the ceiling of rows (boletas or not) cut it.
void TstOperacionesDatos::pendingBoletasPagingStops_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("ignoraPagina");
    QTest::addColumn<int>("boletas");
    QTest::addColumn<int>("pedidas");
    QTest::addColumn<bool>("cortada");
    // The fake makes every other row a boleta, so the expected count is half of the rows read: 250
    // rows in pages of 100, 100 and 50 give 125.
    QTest::newRow("short last page") << 250 << false << 125 << 3 << false;
    QTest::newRow("exact pages end on an empty one") << 200 << false << 100 << 3 << false;
    QTest::newRow("page key ignored: first page, cut") << 500 << true << 50 << 2 << true;
    // The ceiling counts rows before the filter: 5000 read, 2500 kept.
    QTest::newRow("the ceiling of rows, cut") << 6000 << false << 2500 << 50 << true;
}

void TstOperacionesDatos::pendingBoletasPagingStops()
{
    QFETCH(int, total);
    QFETCH(bool, ignoraPagina);
    QFETCH(int, boletas);
    QFETCH(int, pedidas);
    QFETCH(bool, cortada);
    FixtureDatos f;
    f.service.on("GET", kFacturacionEmitidos, [total, ignoraPagina](const FakeRequest &r) {
        const QUrlQuery q(r.query);
        const int porPagina = q.queryItemValue(QStringLiteral("limit")).toInt();
        // This route pages by row offset, not by page number; ignoring it returns the first rows
        // again.
        const int desde = ignoraPagina ? 0 : q.queryItemValue(QStringLiteral("offset")).toInt();
        QJsonArray items;
        // Even indexes become 03, the boletas, and odd ones 01.
        for (int i = desde; i < std::min(total, desde + porPagina); ++i)
            items.append(QJsonObject{{"id", i + 1}, {"tipo_documento", i % 2 ? "01" : "03"}});
        return FakeResponse::json(200, compactoDatos(QJsonObject{{"items", items}}));
    });
    const OperacionesLista<SunatDocumento> lista = runTask(f.repository.listarBoletasPendientesDia(QDate(2026, 3, 10)));
    QCOMPARE(lista.items.size(), boletas);
    QCOMPARE(lista.cortada, cortada);
    QList<int> offsets;
    for (const FakeRequest &r : f.service.requestsTo("GET", kFacturacionEmitidos))
        offsets << QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt();
    QList<int> enOrden;
    for (int n = 0; n < pedidas; ++n)
        enOrden << n * OperacionesRepository::kPorPaginaBoletasDia;
    QCOMPARE(offsets, enOrden); // one page after the other
}

// The row is checked before anything is sent: the two refusals leave the service with no request
// at all, not even a reload.
void TstOperacionesDatos::fiveCharacterSeriesSendsNothing()
{
    FixtureDatos f;
    OperacionesBajaComprobante fila;
    fila.documento = facturaDe(QStringLiteral("F0012"), QStringLiteral("2026-03-09"));
    const Outcome<OperacionBaja> refused = runTaskOutcome(f.controller->crearBajaRaComprobante(fila, QStringLiteral("Error")));
    QVERIFY(refused.error);
    QCOMPARE(OperacionesController::fmtError(refused.error), QStringLiteral("F0012-12: serie no válida."));
    // The series is still the refused one, so getting the date message shows that the date is
    // checked first.
    fila.documento.fechaEmision = QStringLiteral("  ");
    const Outcome<OperacionBaja> sinFecha = runTaskOutcome(f.controller->crearBajaRaComprobante(fila, QStringLiteral("Error")));
    QCOMPARE(OperacionesController::fmtError(sinFecha.error), QStringLiteral("F0012-12: sin fecha de emisión."));
    QCOMPARE(f.service.requests().size(), 0);
}

// An HTTP 200 whose body says ok false must count as a failure. The expected text comes from the
// API's own message function and not from a literal.
void TstOperacionesDatos::refusalInsideA200Fails()
{
    FixtureDatos f;
    f.service.on("POST", bajaEnviarPath(9),
                 FakeResponse::json(200, "{\"ok\":false,\"mensaje\":\"Comunicación ya enviada\"}"));
    const Outcome<void> sent = runTaskOutcome(f.controller->enviarBaja(9));
    QVERIFY(sent.error);
    const QJsonObject reply{{"ok", false}, {"mensaje", "Comunicación ya enviada"}};
    QCOMPARE(OperacionesController::fmtError(sent.error), FacturacionApi::mensajeUsuarioFacturacion(reply));
    // A refusal is a clear answer, so nothing is reloaded, unlike after a lost one.
    QCOMPARE(f.service.requests().size(), 1);
}

// When the answer to a create is lost, the void may or may not exist at the service, so the post
// is not repeated; the controller reads the lists again instead.
void TstOperacionesDatos::lostAnswerReloadsTheTabWithForce()
{
    FixtureDatos f;
    // A limit of 150 ms keeps the test short, as the post is never answered.
    OperacionesRepository corto(f.api->operaciones, f.api->comprobantes, f.api->guias, std::chrono::milliseconds(150));
    OperacionesController controller(corto);
    listasVaciasBajas(f.service);
    f.service.on("POST", kFacturacionBajas, FakeResponse::never());
    OperacionesBajaComprobante fila;
    fila.documento = facturaDe(QStringLiteral("F001"), QStringLiteral("2026-03-09"));
    const Outcome<OperacionBaja> created = runTaskOutcome(controller.crearBajaRaComprobante(fila, QStringLiteral("Error")));
    QVERIFY(created.error);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionBajas).size(), 1);
    // The service's lists decide what is offered again.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBajas).size(), 1);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionResumenes).size(), 1);
    QVERIFY(controller.bajasLoaded());
}

// Compares the bodies byte by byte, so key order counts. An invoice is voided by type, series and
// number, a boleta by its id inside a summary.
void TstOperacionesDatos::createBodiesInOrder()
{
    ManualTime time;
    // 03:00 UTC on 11 March is still 22:00 on the 10th in Lima, which gives the communication date
    // 2026-03-10.
    time.clock.set(QDateTime(QDate(2026, 3, 11), QTime(3, 0), Qt::UTC));
    FixtureDatos f;
    f.service.on("POST", kFacturacionBajas, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":77,\"estado\":\"pendiente\"}}"));
    f.service.on("POST", kFacturacionResumenes, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":78}}"));
    OperacionesBajaComprobante fila;
    // The body must show F001 without the spaces and the date without its time.
    fila.documento = facturaDe(QStringLiteral(" F001 "), QStringLiteral("2026-03-09T10:00:00"));
    const OperacionBaja nueva = runTask(f.controller->crearBajaRaComprobante(fila, QStringLiteral("Error")));
    QCOMPARE(nueva.id, std::optional<qint64>(77));
    // The created void enters the list directly; this test registers no list to reload from.
    QCOMPARE(f.controller->bajas().size(), 1);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionBajas).constFirst().body,
             QByteArray("{\"fecha_generacion\":\"2026-03-09\",\"fecha_comunicacion\":\"2026-03-10\",\"enviar_automatico\":true,"
                        "\"detalles\":[{\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"12\",\"motivo\":\"Error\"}]}"));
    fila.documento.tipoDocumento = FactDocumentType::boleta;
    const OperacionResumen rc = runTask(f.controller->crearRcAnulacionComprobante(fila, QStringLiteral("Error")));
    QCOMPARE(rc.id, std::optional<qint64>(78));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionResumenes).constFirst().body,
             QByteArray("{\"fecha_resumen\":\"2026-03-09\",\"anular\":[{\"id\":41,\"motivo\":\"Error\",\"tipo_documento\":\"03\"}],"
                        "\"enviar_automatico\":true}"));
}

void TstOperacionesDatos::alertBody()
{
    FixtureDatos f;
    listasVaciasBajas(f.service);
    f.service.on("POST", kFacturacionAlertas, FakeResponse::json(201, "{}"));
    f.service.on("GET", segmentoDe(FactDocumentType::factura),
                 FakeResponse::json(200, "{\"items\":[{\"id\":3,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"3\","
                                         "\"numero_completo\":\"F001-3\",\"fecha_emision\":\"2025-03-04\","
                                         "\"sunat_status\":\"observado\",\"sunat\":{\"descripcion\":\"Revisar RUC\"}}]}"));
    f.controller->setBajasPeriodo(2025, 3);
    runTask(f.controller->refreshBajas());
    // The post need not be finished when the refresh ends, so it is polled for.
    QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionAlertas).size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(f.service.requestsTo("POST", kFacturacionAlertas).constFirst().body).object();
    QCOMPARE(body.value("titulo").toString(), QStringLiteral("Atención: comprobante con observación SUNAT"));
    QCOMPARE(body.value("codigo").toString(), QStringLiteral("sunat_observacion"));
    QCOMPARE(body.value("numero_completo").toString(), QStringLiteral("F001-3"));
    QCOMPARE(body.value("external_id").toString(), QStringLiteral("3"));
    QVERIFY(body.value("cuerpo").toString().startsWith(QStringLiteral("F001-3: ")));
    QVERIFY(body.value("cuerpo").toString().endsWith(QStringLiteral(". Revisá Gestión › Bajas.")));
}

// An alert whose post succeeded is remembered for the life of the controller. The posts here are
// the failed first one, its repeat, and one more from the new controller: three in all, the first
// and last with equal bodies.
void TstOperacionesDatos::alertPostedOncePerLogin()
{
    FixtureDatos f;
    listasVaciasBajas(f.service);
    // The first post fails, so the next load may post it again.
    f.service.on("POST", kFacturacionAlertas, QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::json(201, "{}")});
    f.service.on("GET", segmentoDe(FactDocumentType::factura),
                 FakeResponse::json(200, "{\"items\":[{\"id\":3,\"tipo_documento\":\"01\",\"serie\":\"F001\",\"correlativo\":\"3\","
                                         "\"numero_completo\":\"F001-3\",\"fecha_emision\":\"2025-03-04\","
                                         "\"sunat_status\":\"observado\"}]}"));
    f.controller->setBajasPeriodo(2025, 3);
    runTask(f.controller->refreshBajas());
    QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionAlertas).size(), 1);
    // Reloads until the failure has been read back; then it is posted once more.
    const auto recargarYContar = [&f] {
        // Each try of the polling macro below reloads again on purpose. The controller may repeat
        // the post only after it has read the failure, and how many reloads that takes is not
        // fixed.
        runTask(f.controller->refreshBajas(true));
        return f.service.requestsTo("POST", kFacturacionAlertas).size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(recargarYContar() == 2, 10000);
    QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionAlertas).size(), 2);
    // Posted: neither a forced reload nor another month and back posts it again.
    runTask(f.controller->refreshBajas(true));
    // The fake answers any month with the same voucher, so these loads receive it again and none
    // of them may post it.
    f.controller->setBajasPeriodo(2025, 4);
    runTask(f.controller->refreshBajas(true));
    f.controller->setBajasPeriodo(2025, 3);
    runTask(f.controller->refreshBajas(true));

    // A new login starts with no memory of it.
    f.controller = std::make_unique<OperacionesController>(f.repository);
    f.controller->setBajasPeriodo(2025, 3);
    runTask(f.controller->refreshBajas());
    QTRY_COMPARE(f.service.requestsTo("POST", kFacturacionAlertas).size(), 3);
    processEventsFor(100);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionAlertas).size(), 3);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFacturacionAlertas);
    QCOMPARE(posts.last().body, posts.first().body);
}

// Polls a void that never leaves pendiente until the wait gives up, then a summary that becomes
// aceptado at the second poll. The waits take no real seconds, as the test moves the clock.
void TstOperacionesDatos::waitsEndOnTheManualClock()
{
    ManualTime time;
    FixtureDatos f;
    f.service.on("GET", bajaEstadoPath(4), FakeResponse::json(200, "{\"id\":4,\"estado\":\"pendiente\"}"));
    f.service.on("GET", resumenEstadoPath(5),
                 QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":5,\"estado\":\"en proceso\"}}"),
                                     FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":5,\"estado\":\"aceptado\"}}")});
    // The outer optional says that the coroutine has ended, the inner one whether it brought a
    // result.
    std::optional<std::optional<OperacionBaja>> baja;
    std::optional<std::optional<OperacionResumen>> resumen;
    const qint64 inicio = time.clock.nowMsSinceEpoch();
    QList<qint64> momentos;
    // The captures live in the lambda object and not in the coroutine frame, so the lambda keeps a
    // name and outlives the wait.
    auto esperar = [&]() -> QCoro::Task<void> {
        baja = co_await f.controller->esperarEstadoFinalBaja(
            4, [&](const QString &) { momentos << time.clock.nowMsSinceEpoch() - inicio; });
    };
    startDetached(esperar(), QStringLiteral("[test]"));
    // Each wait runs out only once its answer is in.
    const QList<int> esperas{2000, 3000, 4500, 6000, 6000, 6000, 6000, 6000, 5500};
    // The waits grow by half, 2000, 3000, 4500, then stay at 6000, since 6750 would be over that.
    // They add up to 45000 ms: the last poll is at 39500, so only 5500 is left for the final wait.
    for (int i = 0; i < esperas.size(); ++i) {
        QTRY_COMPARE(momentos.size(), i + 1);
        // Move the clock only once the wait sleeps, never while an answer is on its way.
        QTRY_VERIFY(time.timers.armedCount() > 0);
        time.advance(std::chrono::milliseconds(esperas.at(i)));
    }
    QTRY_VERIFY(baja.has_value());
    // Running out of time still returns the last state read, not an empty result.
    QVERIFY(baja->has_value());
    QCOMPARE((*baja)->estado, QStringLiteral("pendiente"));
    QCOMPARE(momentos, (QList<qint64>{0, 2000, 5000, 9500, 15500, 21500, 27500, 33500, 39500}));
    // The polled void was also put into the controller's list.
    QCOMPARE(f.controller->bajas().size(), 1);

    auto esperarRc = [&]() -> QCoro::Task<void> {
        resumen = co_await f.controller->esperarEstadoFinalResumen(5, nullptr);
    };
    startDetached(esperarRc(), QStringLiteral("[test]"));
    QTRY_COMPARE(f.service.requestsTo("GET", resumenEstadoPath(5)).size(), 1);
    QTRY_VERIFY(time.timers.armedCount() > 0);
    time.advance(std::chrono::milliseconds(2000));
    QTRY_VERIFY(resumen.has_value());
    QVERIFY(resumen->has_value());
    QCOMPARE((*resumen)->estado, QStringLiteral("aceptado"));
    // aceptado ends the wait at once, so no third request follows.
    QCOMPARE(f.service.requestsTo("GET", resumenEstadoPath(5)).size(), 2);
}

KORVAN_TEST_MAIN(TstOperacionesDatos)

} // namespace tst_operaciones_datos

#include "tst_operaciones_datos.moc"
