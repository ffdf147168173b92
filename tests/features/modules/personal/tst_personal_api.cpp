/*
 * Drives the personal compensation client and its repository against a fake HTTP service and
 * checks what they send and how they read the answers. Each test registers canned answers by
 * method and path, builds a client on the fake's base URL and runs one coroutine call at a time to
 * its end. The row-driven test covers lenient reading of a single list item. The others cover
 * status handling and the query, header and defaults of the repository calls.
 */
#include "features/modules/personal/repositories/personal_repository.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_personal_api {

using namespace test_support;

namespace {

// The token "tok" given here comes back in rentaYConciliacion() as the header "Bearer tok".
PersonalApi client(const QString &base)
{
    return PersonalApi(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("3"); });
}

// The pointer must hold an exception, since rethrowing a null one is undefined. An exception of
// another type gives an empty text, so the caller's comparison fails instead of the test being
// torn down.
QString messageOf(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const AppException &failure) {
        return failure.message();
    } catch (...) {
    }
    return {};
}

} // namespace

class TstPersonalApi : public QObject
{
    Q_OBJECT
private slots:
    void items_data();
    void items();
    void statuses();
    void rentaYConciliacion();
};

void TstPersonalApi::items_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("modalidad");
    QTest::addColumn<QString>("pagado");
    QTest::addColumn<int>("servicio"); // -1: none
    QTest::newRow("null modality, text amount, integer id")
        << QByteArray(R"({"modalidad_laboral": null, "monto_pagado": "15.5", "id_servicio": 25})") << "planilla"
        << "15.5" << 25;
    // An amount that is no number becomes 0 and does not reject the item, while an id written as
    // text is accepted.
    QTest::newRow("text id") << QByteArray(R"({"monto_pagado": "abc", "id_servicio": "25"})") << "planilla" << "0" << 25;
    // 25.0 equals 25 in value but does not count as an id here: the field stays empty and -1 is
    // expected.
    QTest::newRow("id written with a fraction")
        << QByteArray(R"({"modalidad_laboral": "rh", "monto_pagado": null, "id_servicio": 25.0})") << "rh" << "0" << -1;
    QTest::newRow("absent id, decimal text id") << QByteArray(R"({"id_gasto": "12.0"})") << "planilla" << "0" << -1;
}

void TstPersonalApi::items()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, pagado);
    QFETCH(int, servicio);
    FakeService fake;
    // The bare 3 ahead of the item is no object and has to be skipped, which is why one item is
    // expected from a list of two.
    fake.on("GET", "/api/auth/personal/compensacion/periodo/202505",
            FakeResponse::json(200, R"({"periodo": "202505", "items": [3, )" + item + "]}"));
    PersonalApi api = client(fake.baseUrl());
    const CompensacionPeriodoResponse r = runTask(api.getCompensacionPeriodo("202505"));
    QCOMPARE(r.items.size(), 1);
    // QTEST looks up the "modalidad" column by itself, so that column has no QFETCH above.
    QTEST(r.items.first().modalidadLaboral, "modalidad");
    QCOMPARE(r.items.first().montoPagado, *Decimal::fromString(pagado));
    QCOMPARE(r.items.first().idServicio.value_or(-1), servicio);
    QVERIFY(!r.items.first().idGasto);
}

void TstPersonalApi::statuses()
{
    FakeService fake;
    // 299 lies inside the success range, so this call must simply end without a failure.
    fake.on("GET", "/api/auth/personal/compensacion/servicio/9", FakeResponse::json(299, R"({"id_servicio": 9})"));
    fake.on("GET", "/api/auth/personal/compensacion/periodo/202501", FakeResponse::json(404, R"({"detail": "no"})"));
    // Here items is an object where a list belongs; it reads as an empty list, not as an error.
    fake.on("GET", "/api/auth/personal/compensacion/periodo/202502", FakeResponse::json(200, R"({"items": {}})"));
    fake.on("POST", "/api/auth/personal/compensacion/backfill", FakeResponse::json(200, R"({"gastos_sincronizados": 2})"));
    PersonalApi api = client(fake.baseUrl());
    runTask(api.getCompensacionServicio(9));
    // Below 400 is success (the HTTP base hands over a 3xx only from another origin, without its body).
    QVERIFY(api.isSuccessStatus(302) && api.isSuccessStatus(399) && !api.isSuccessStatus(400));
    // The message is built from the call's name and the status; the service's own detail "no" does
    // not appear in it.
    QCOMPARE(messageOf(runTaskError(api.getCompensacionPeriodo("202501"))), QStringLiteral("Error personal/periodo: 404"));
    QVERIFY(runTask(api.getCompensacionPeriodo("202502")).items.isEmpty());
    QCOMPARE(runTask(api.postBackfill()).value("gastos_sincronizados").toInt(), 2);
    QCOMPARE(fake.requestsTo("POST", "/api/auth/personal/compensacion/backfill").first().body, QByteArray());
}

void TstPersonalApi::rentaYConciliacion()
{
    FakeService fake;
    fake.on("GET", "/api/auth/personal/compensacion/renta", FakeResponse::json(200, "{}"));
    fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202505", FakeResponse::json(200, R"({"monto_pagado": "3"})"));
    PersonalApi api = client(fake.baseUrl());
    PersonalRepository repository(api);
    runTask(repository.getResumenRenta(2025, 6));
    // This reads the first recorded request, so the renta call has to stay ahead of the
    // conciliacion call.
    QCOMPARE(fake.requests().first().query, QStringLiteral("anio=2025&mes_hasta=6"));
    QCOMPARE(fake.requests().first().header("authorization"), QByteArray("Bearer tok"));
    const CompensacionConciliacion c = runTask(repository.getConciliacion("202505"));
    QCOMPARE(c.montoPagado, Decimal::fromInteger(3));
    // A key absent from the answer reads as zero.
    QCOMPARE(c.planillaCalculada, Decimal());
}

KORVAN_TEST_MAIN(TstPersonalApi)

} // namespace tst_personal_api

#include "tst_personal_api.moc"
