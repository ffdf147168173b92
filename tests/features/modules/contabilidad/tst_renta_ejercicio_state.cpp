/*
 * Checks how the state behind the renta screen turns the chosen period into requests, and what it
 * keeps when a load fails, is overtaken or outlives it. The period store drives it: a new choice
 * for its scope starts a load without a call to cargar(), while the cases call cargar() themselves
 * for the first one. A load asks for the renta answer and then for the staff summary, and
 * publishes through changed() or cargaFallida(). The fake service's request log shows which loads
 * took place and with which year and month.
 */
#include "features/modules/contabilidad/controllers/renta_ejercicio_state.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/personal/repositories/personal_repository.h"

#include "fake_service.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

namespace tst_renta_ejercicio_state {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kRenta = QStringLiteral("/api/auth/contabilidad/renta-ejercicio");
const QString kPersonal = QStringLiteral("/api/auth/personal/compensacion/renta");

// The tax figure doubles as a mark that tells which answer has landed. With meses empty no month
// record can match, so the figures come from the year's keys.
QByteArray respuesta(int impuesto)
{
    return QJsonDocument(QJsonObject{{"impuesto_anual_ytd", impuesto}, {"meses", QJsonArray()}}).toJson(QJsonDocument::Compact);
}

QString consulta(const FakeRequest &r)
{
    return QString::fromUtf8(r.query.toUtf8());
}

// Polls while qWait() runs the event loop, without which neither the network nor the suspended
// coroutines would advance. The condition is read once more at the end, so one that turns true in
// the last pause still counts. On timeout it returns false and leaves the failure to the caller's
// QVERIFY.
bool esperar(const std::function<bool()> &cond, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QTest::qWait(5);
    return cond();
}

// Sets no period, unlike the bench of the screen tests: each case that cares picks its own before
// it creates the state. The state keeps to the objects in here, so it has to be destroyed before
// them.
struct Banco
{
    explicit Banco(std::chrono::milliseconds plazo = 3s)
    {
        TokenProvider token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
        OrgIdProvider org = [] { return QStringLiteral("12"); };
        ContabilidadPlazos plazos;
        plazos.general = plazo;
        contabilidad = std::make_unique<ContabilidadRepository>(
            std::make_unique<ContabilidadApi>(fake.baseUrl(), token, org, plazos));
        personalApi = std::make_unique<PersonalApi>(fake.baseUrl(), token, org);
        personal = std::make_unique<PersonalRepository>(*personalApi);
        fake.on("GET", kPersonal, FakeResponse::json(200, R"({"total_planilla_comprometido":10})"));
    }
    // Building the state sends nothing; the request counts in the cases start from zero and rely
    // on that.
    std::unique_ptr<RentaEjercicioState> estado()
    {
        return std::make_unique<RentaEjercicioState>(*contabilidad, *personal, &periodos);
    }

    FakeService fake;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<ContabilidadRepository> contabilidad;
    std::unique_ptr<PersonalApi> personalApi;
    std::unique_ptr<PersonalRepository> personal;
};

} // namespace

class TstRentaEjercicioState : public QObject
{
    Q_OBJECT
private slots:
    // The whole year asks for month 12 of the reference year; both calls
    // carry the same year and month; the answer and the summary land together.
    void todoElAnio()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, respuesta(5)));
        b.periodos.setMesPara(RentaEjercicioState::scope(), QStringLiteral("2024-05"));
        b.periodos.setMesTodos(2024);
        auto e = b.estado();
        QVERIFY(e->seleccion().esTodos());
        // Attached after construction and before cargar(), so just the notifications of this load
        // are counted.
        QSignalSpy cambios(e.get(), &RentaEjercicioState::changed);
        // Runs the task to its end, so both answers have been handled when it returns and no
        // further wait is needed.
        runTask(e->cargar());
        QCOMPARE(cambios.count(), 2); // raised, then answer and flag in one notification
        QVERIFY(!e->cargando());
        QCOMPARE(b.fake.requestsTo("GET", kRenta).size(), 1);
        QCOMPARE(consulta(b.fake.requestsTo("GET", kRenta).first()), QStringLiteral("anio=2024&mes_hasta=12"));
        QCOMPARE(consulta(b.fake.requestsTo("GET", kPersonal).first()), QStringLiteral("anio=2024&mes_hasta=12"));
        QCOMPARE(e->renta()->value("impuesto_anual_ytd").toInt(), 5);
        QCOMPARE(e->resumenPersonal()->value("total_planilla_comprometido").toInt(), 10);
        // The integer 5 of the answer comes back as an amount written with two decimals.
        QCOMPARE(e->figuras().impuesto.toString(), QStringLiteral("5.00"));
    }

    // A change of this scope reloads; other scopes, and the same choice
    // again, do not. The picker's "<year>-00" is that year whole.
    void cambioDePeriodo()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, respuesta(1)));
        b.periodos.setMesPara(RentaEjercicioState::scope(), QStringLiteral("2025-03"));
        auto e = b.estado();
        runTask(e->cargar());
        QCOMPARE(consulta(b.fake.requestsTo("GET", kRenta).last()), QStringLiteral("anio=2025&mes_hasta=3"));
        // First a change in another scope, then the month already chosen. Neither may send a
        // request.
        b.periodos.setMesPara(QStringLiteral("fina_pagos"), QStringLiteral("2020-01"));
        e->aplicarPeriodo(QStringLiteral("2025-03"));
        // There is no event for "no reload", so a short run of the event loop gives an unwanted
        // request time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(b.fake.requestsTo("GET", kRenta).size(), 1);

        e->aplicarPeriodo(QStringLiteral("2025-08"));
        // The request is logged before its answer is applied, so the flag has to be down too
        // before the case goes on to the next choice.
        QVERIFY(esperar([&] { return b.fake.requestsTo("GET", kRenta).size() == 2 && !e->cargando(); }));
        QCOMPARE(consulta(b.fake.requestsTo("GET", kRenta).last()), QStringLiteral("anio=2025&mes_hasta=8"));

        e->aplicarPeriodo(QStringLiteral("2023-00"));
        QVERIFY(esperar([&] { return b.fake.requestsTo("GET", kRenta).size() == 3 && !e->cargando(); }));
        QCOMPARE(consulta(b.fake.requestsTo("GET", kRenta).last()), QStringLiteral("anio=2023&mes_hasta=12"));
        // A whole-year choice leaves January of that year as the reference month: "2023-00" is
        // stored with reference "2023-01", from which the year of the request is taken.
        QCOMPARE(b.periodos.mesYyyyMmRequeridoPara(RentaEjercicioState::scope()), QStringLiteral("2023-01"));
        // "Todos" for another year while a whole year is shown reloads too.
        e->aplicarPeriodo(QStringLiteral("2022-00"));
        QVERIFY(esperar([&] { return b.fake.requestsTo("GET", kRenta).size() == 4 && !e->cargando(); }));
        QCOMPARE(consulta(b.fake.requestsTo("GET", kRenta).last()), QStringLiteral("anio=2022&mes_hasta=12"));
        // None: the whole year of the reference month's year.
        e->aplicarPeriodo(std::nullopt);
        QTest::qWait(50);
        // The reference year is already 2022 and shown whole, so choosing no month changes nothing
        // and the count stays at 4.
        QCOMPARE(b.fake.requestsTo("GET", kRenta).size(), 4);
    }

    // A failed load and an answer held past its deadline keep the answer
    // shown, with a text that names no exception.
    void falloConservaLoAnterior_data()
    {
        QTest::addColumn<FakeResponse>("fallo");
        // Empty means that the exact wording is not fixed for that row; the general checks on the
        // text still apply.
        QTest::addColumn<QString>("texto");
        // The detail sent by the service is shown to the user as it stands.
        QTest::newRow("refused with a detail") << FakeResponse::json(500, R"({"detail":"Base no disponible"})") << "Base no disponible";
        QTest::newRow("held past its deadline") << FakeResponse::never() << "";
        QTest::newRow("dropped") << FakeResponse::drop() << "";
    }
    void falloConservaLoAnterior()
    {
        QFETCH(FakeResponse, fallo);
        QFETCH(QString, texto);
        Banco b(400ms);
        // Served in order: the first cargar() gets the 9 that must survive, the second gets the
        // failure.
        b.fake.on("GET", kRenta, QList<FakeResponse>{FakeResponse::json(200, respuesta(9)), fallo});
        auto e = b.estado();
        runTask(e->cargar());
        // The spy is attached after the good load, so the single signal expected belongs to the
        // failing one.
        QSignalSpy toasts(e.get(), &RentaEjercicioState::cargaFallida);
        runTask(e->cargar());
        QVERIFY(!e->cargando());
        QVERIFY(e->error().has_value());
        QCOMPARE(e->renta()->value("impuesto_anual_ytd").toInt(), 9);
        QCOMPARE(toasts.count(), 1);
        // The toast and the stored error must carry the same text, or the screen would tell the
        // user two different things.
        QCOMPARE(toasts.first().first().toString(), *e->error());
        if (!texto.isEmpty())
            QCOMPARE(*e->error(), texto);
        for (const char *nombre : {"Exception", "Timeout", "Socket", "Error obteniendo"})
            QVERIFY2(!e->error()->contains(QLatin1String(nombre)), qPrintable(*e->error()));
        QVERIFY(!e->error()->isEmpty());
    }

    // The staff summary is optional: when it fails the renta answer is still published, the
    // summary stays empty and no error or toast is raised.
    void resumenPersonalFallido()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, respuesta(3)));
        b.fake.on("GET", kPersonal, FakeResponse::json(500, R"({"detail":"x"})"));
        auto e = b.estado();
        QSignalSpy toasts(e.get(), &RentaEjercicioState::cargaFallida);
        runTask(e->cargar());
        QVERIFY(e->renta().has_value());
        QVERIFY(!e->resumenPersonal().has_value());
        QVERIFY(!e->error().has_value());
        QCOMPARE(toasts.count(), 0);
    }

    // Two loads in flight: the older answer, arriving last, changes nothing.
    void respuestaViejaAlFinal()
    {
        Banco b;
        // The answer depends on the month asked for: March is marked 3 and held back, any other
        // month is marked 8 and sent at once. That turns the order of arrival around.
        b.fake.on("GET", kRenta, [](const FakeRequest &r) {
            const bool marzo = QUrlQuery(r.query).queryItemValue("mes_hasta") == QLatin1String("3");
            FakeResponse a = FakeResponse::json(200, respuesta(marzo ? 3 : 8));
            if (marzo)
                a.heldBack();
            return a;
        });
        b.periodos.setMesPara(RentaEjercicioState::scope(), QStringLiteral("2025-03"));
        auto e = b.estado();
        QSignalSpy retenido(&b.fake, &FakeService::requestHeld);
        // A QCoro task starts running when it is called, so the request goes out here. Keeping the
        // task allows it to be run to its end later.
        QCoro::Task<void> vieja = e->cargar();
        QVERIFY(retenido.wait(5000));
        e->aplicarPeriodo(QStringLiteral("2025-08"));
        // March is still held, so a value here can only be the answer for August.
        QVERIFY(esperar([&] { return e->renta().has_value(); }));
        // The flag belongs to the newest load: it goes down although the older one is still in
        // flight.
        QVERIFY(!e->cargando());
        b.fake.releaseHeld();
        // Lets the overtaken load finish. Had it published its answer, the tax below would be 3
        // instead of 8.
        runTask(std::move(vieja));
        QCOMPARE(e->renta()->value("impuesto_anual_ytd").toInt(), 8);
        QVERIFY(!e->cargando());
    }

    void estadoIdoAntesDeLaRespuesta()
    {
        Banco b;
        b.fake.on("GET", kRenta, FakeResponse::json(200, respuesta(3)).heldBack());
        auto e = b.estado();
        QSignalSpy retenido(&b.fake, &FakeService::requestHeld);
        // The task lives outside the state, so the coroutine's frame survives the reset below and
        // resumes once the state is gone.
        QCoro::Task<void> carga = e->cargar();
        QVERIFY(retenido.wait(5000));
        e.reset();
        b.fake.releaseHeld();
        runTask(std::move(carga));
        // The summary is asked for after the renta answer, so zero requests shows that the resumed
        // load stopped there instead of going on with a destroyed state.
        QCOMPARE(b.fake.requestsTo("GET", kPersonal).size(), 0);
    }
};

KORVAN_TEST_MAIN(TstRentaEjercicioState)

} // namespace tst_renta_ejercicio_state

#include "tst_renta_ejercicio_state.moc"
