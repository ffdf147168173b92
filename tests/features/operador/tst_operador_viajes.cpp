/*
 * Runs OperadorViajesApi against a fake HTTP service and checks what the trips start page and its
 * fuel card receive. Small builders make JSON for trips, windows and pages; a test registers those
 * answers by path, runs one API task to its end, then compares the decoded result and the requests
 * the fake recorded. The months of the windows come from the trips unless the caller names them,
 * so trip dates in the test data decide which window requests follow. The clock and the fake are
 * set up anew around every test, and the API object has to be made after them because it reads the
 * fake's base URL.
 */
#include "features/operador/api/operador_viajes_api.h"

#include "core/time/clock.h"
#include "fake_service.h"
#include "task_runner.h"
#include "test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

namespace tst_operador_viajes {

using namespace test_support;
using namespace operador_viajes;

namespace {

// A value that is not an array goes through toObject(), so a plain number or text would come out
// as an empty object; pass only arrays and objects.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject viaje(qint64 id, const QString &fecha, const QJsonValue &peso = QJsonValue())
{
    // Ids go in as doubles, the JSON number type, which hold whole numbers exactly up to 2^53.
    QJsonObject o{{"id_servicio", double(id)}, {"id_organizacion", 1}, {"fecha_servicio", fecha}};
    // The default argument is a JSON null, not an undefined value, so viaje(1, "2025-06-01") still
    // writes "peso_neto_kg": null. The key is left out only when the caller passes
    // QJsonValue::Undefined.
    if (!peso.isUndefined())
        o.insert("peso_neto_kg", peso);
    return o;
}

// `count` trips from `firstId`, all in `mes`.
QJsonArray viajes(qint64 firstId, int count, const QString &mes)
{
    QJsonArray a;
    // Ids run on from `firstId` and every date is the tenth: viajes(1, 100, "2025-05") gives trips
    // 1 to 100, all on 2025-05-10. One hundred is the page size the API asks for, so such a list
    // counts as a full page.
    for (int i = 0; i < count; ++i)
        a.append(viaje(firstId + i, mes + "-10"));
    return a;
}

// Without `total` the key is absent, not null, and the reader can tell the end of the list only by
// the rows each page brings.
FakeResponse pagina(const QJsonArray &items, std::optional<QJsonValue> total = std::nullopt)
{
    QJsonObject o{{"items", items}};
    if (total)
        o.insert("total", *total);
    return FakeResponse::json(200, json(o));
}

// Each date field gets the same day, so a test that checks one of them knows which month's answer
// the window came from. The `id_ejecutora` key appears only when given.
QJsonObject ventana(qint64 id, const QString &dia, std::optional<qint64> ejecutora = std::nullopt)
{
    QJsonObject o{{"id_servicio", double(id)},
                  {"fecha_desde", dia},
                  {"fecha_hasta", dia},
                  {"fecha_inicio_trabajo", dia},
                  {"fecha_fin_trabajo", dia},
                  {"inicio_clip", dia},
                  {"fin_clip", dia},
                  {"completo_ok", false},
                  {"etiqueta", QStringLiteral("S-%1").arg(id)}};
    if (ejecutora)
        o.insert("id_ejecutora", double(*ejecutora));
    return o;
}

QString queryValue(const FakeRequest &r, const QString &key)
{
    return QUrlQuery(r.query).queryItemValue(key);
}

// A month that is not in the table gets an empty `items` list and status 200, not an error.
FakeResponse ventanasPorMes(const FakeRequest &r, QHash<QString, QJsonArray> porMes)
{
    const QString mes = queryValue(r, "mes");
    return FakeResponse::json(200, json(QJsonObject{{"items", porMes.value(mes)}}));
}

// Rethrows the stored exception, as its type can only be recovered in a catch clause. The pointer
// must hold an exception: rethrowing a null one is undefined, so callers test `error` first.
// Anything that is not an AppException reads as "?".
QString failureText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const AppException &ex) {
        return ex.message();
    } catch (...) {
        return QStringLiteral("?");
    }
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so
// routes and recorded requests never carry over from one row to the next.
class TstOperadorViajes : public QObject
{
    Q_OBJECT

private:
    // Fixed at 20 June 2025, the same day that seisMeses() passes as today.
    ManualClock m_clock{QDateTime(QDate(2025, 6, 20), QTime(17, 0), Qt::UTC)};
    std::unique_ptr<FakeService> m_fake;

    // Gives the API a token and an organisation id that cargarInicioLeeTodo() looks for again in
    // the request headers. The inner lambda is a coroutine without captures, so its closure may go
    // away while the coroutine is still running. Tests of slow answers pass a shorter deadline.
    OperadorViajesApi api(std::chrono::milliseconds deadline = std::chrono::seconds(25))
    {
        return OperadorViajesApi(m_fake->baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return "tok"; }(); },
                                 [] { return QStringLiteral("7"); }, deadline);
    }

    // For tests that don't look at names: cargarInicio() reads this list too, so the path needs a
    // good answer.
    void routesSinEjecutoras()
    {
        m_fake->onPages("GET", "/api/auth/ejecutoras/", {pagina({})});
    }

private slots:
    void init()
    {
        // The application clock holds a pointer to the member, which is why cleanup() has to take
        // it back.
        setAppClock(&m_clock);
        m_fake = std::make_unique<FakeService>();
    }
    void cleanup()
    {
        m_fake.reset();
        setAppClock(nullptr);
    }

    void seisMeses_data()
    {
        // Year and month are repaired apart. For "2025-13" the year stays and the month becomes
        // June, today's, giving January to June 2025. For "abc-03" the month stays and the year
        // becomes 2025, giving October 2024 to March 2025.
        QTest::addColumn<QString>("ancla");
        QTest::addColumn<QStringList>("meses");
        QTest::newRow("across a year") << "2025-02"
                                       << QStringList{"2024-09", "2024-10", "2024-11", "2024-12", "2025-01", "2025-02"};
        QTest::newRow("month out of range takes today") << "2025-13"
                                                        << QStringList{"2025-01", "2025-02", "2025-03", "2025-04",
                                                                       "2025-05", "2025-06"};
        QTest::newRow("no month takes today's month") << "2023"
                                                      << QStringList{"2023-01", "2023-02", "2023-03", "2023-04",
                                                                     "2023-05", "2023-06"};
        QTest::newRow("not a year") << "abc-03"
                                    << QStringList{"2024-10", "2024-11", "2024-12", "2025-01", "2025-02", "2025-03"};
        QTest::newRow("december") << "2025-12"
                                  << QStringList{"2025-07", "2025-08", "2025-09", "2025-10", "2025-11", "2025-12"};
    }
    void seisMeses()
    {
        QFETCH(QString, ancla);
        QFETCH(QStringList, meses);
        // Today is an argument here, so the expected months do not depend on the application
        // clock.
        QCOMPARE(seisMesesHasta(ancla, QDate(2025, 6, 20)), meses);
    }

    void combustible_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("fuel");
        // The row's own generic name decides when it has one, whatever its case and with more
        // words after it. A missing or blank name falls back to the name of the concept in
        // `id_economico`, which may be a number or text. That is why "Peajes" with concept 4 is no
        // fuel, while " " with concept 4 is.
        QTest::newRow("capitals") << QJsonObject{{"economico_generica", "COMBUSTIBLE DIESEL"}} << true;
        QTest::newRow("from the concept") << QJsonObject{{"economico_generica", " "}, {"id_economico", 4}} << true;
        QTest::newRow("concept id as text") << QJsonObject{{"id_economico", "4"}} << true;
        QTest::newRow("tolls") << QJsonObject{{"economico_generica", "Peajes"}, {"id_economico", 4}} << false;
        QTest::newRow("unknown concept") << QJsonObject{{"id_economico", 9}} << false;
        QTest::newRow("nothing") << QJsonObject{} << false;
    }
    void combustible()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, fuel);
        // The table knows concept 4 only, so a row with concept 9 finds no name and is not fuel.
        QCOMPARE(esCombustible(row, {{4, "Combustible"}}), fuel);
    }

    // Bad pages fail instead of passing as empty.
    void paginaMalFormada_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("items object") << QByteArray(R"({"items":{"a":1}})") << false;
        QTest::newRow("total text") << QByteArray(R"({"items":[],"total":"5"})") << false;
        QTest::newRow("row not an object") << QByteArray(R"({"items":[1]})") << false;
        // A null counts as a missing key and gives an empty page; a value of another type is an
        // error.
        QTest::newRow("items null, total null") << QByteArray(R"({"items":null,"total":null})") << true;
        QTest::newRow("no items") << QByteArray(R"({})") << true;
    }
    void paginaMalFormada()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        bool threw = false;
        try {
            // Only the exception matters, so the page is thrown away. Any other exception type
            // leaves the function uncaught and fails the test instead of counting as a refusal.
            leerPagina(QJsonDocument::fromJson(body).object());
        } catch (const DecodeException &) {
            threw = true;
        }
        QCOMPARE(threw, !ok);
    }

    // Trips read to their end (no `total`, a full page then a short one),
    // windows per month merged in month order, weights and names.
    void cargarInicioLeeTodo()
    {
        QJsonArray p1 = viajes(1, 100, "2025-05");
        // Trip 1 moves to April and trip 101 on page 2 is dated in June. With the rest in May, the
        // three months expected below appear only if both pages were read.
        p1[0] = viaje(1, "2025-04-03", 850);
        // An empty net weight falls back to `peso_ticket`, so trip 2 ends with 1200.5.
        QJsonObject conTicket = viaje(2, "2025-05-02", "");
        conTicket.insert("peso_ticket", "1200.5");
        p1[1] = conTicket;
        // A weight of zero counts as no weight: trip 3 must be missing from `pesos`, not stored as
        // 0.
        p1[2] = viaje(3, "2025-05-02", 0);
        m_fake->onPages("GET", "/api/auth/servicios/", {pagina(p1), pagina({viaje(101, "2025-06-01", 10)})});
        // The name is trimmed, and the row whose id is the text "6" is left out, so one name
        // remains.
        m_fake->onPages("GET", "/api/auth/ejecutoras/",
                        {pagina({QJsonObject{{"id_ejecutora", 5}, {"nombre", " Sede Norte "}},
                                 QJsonObject{{"id_ejecutora", "6"}, {"nombre", "Texto"}}})});
        m_fake->on("GET", "/api/auth/resultados/productividad/ventanas", [](const FakeRequest &r) {
            // April gives trips 1 and 2, and May gives 3 and then 2 again. The later window of
            // trip 2 takes over its old place and 3 goes to the end, so the order is 1, 2, 3
            // although May lists 3 first.
            return ventanasPorMes(r, {{"2025-04", {ventana(1, "2025-04-03", 5), ventana(2, "2025-04-28")}},
                                      {"2025-05", {ventana(3, "2025-05-02"), ventana(2, "2025-05-01")}},
                                      {"2025-06", {}}});
        });
        OperadorViajesApi a = api();
        const Outcome<InicioOperador> r = runTaskOutcome(a.cargarInicio(std::nullopt));
        QVERIFY2(!r.error, r.error ? qPrintable(failureText(r.error)) : "");
        const InicioOperador &d = *r.value;

        const QList<FakeRequest> paginas = m_fake->requestsTo("GET", "/api/auth/servicios/");
        QCOMPARE(paginas.size(), 2);
        QCOMPARE(queryValue(paginas.at(1), "page"), QStringLiteral("2"));
        QCOMPARE(queryValue(paginas.at(0), "page_size"), QStringLiteral("100"));
        QCOMPARE(queryValue(paginas.at(0), "include_inactive"), QStringLiteral("false"));
        QCOMPARE(paginas.at(0).header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(paginas.at(0).header("X-Organization-Id"), QByteArray("7"));
        // The trips are asked for without any driver filter in the query.
        QVERIFY(!paginas.at(0).query.contains("conductor"));

        QCOMPARE(d.meses, (QStringList{"2025-04", "2025-05", "2025-06"}));
        QCOMPARE(m_fake->requestsTo("GET", "/api/auth/resultados/productividad/ventanas").size(), 3);
        // Trip 2's May window replaces its April one in place.
        QCOMPARE(d.ventanas.size(), 3);
        QCOMPARE(d.ventanas.at(0).idServicio, 1);
        QCOMPARE(d.ventanas.at(1).idServicio, 2);
        QCOMPARE(d.ventanas.at(1).fechaInicioTrabajo->date(), QDate(2025, 5, 1));
        QCOMPARE(d.ventanas.at(2).idServicio, 3);
        QCOMPARE(d.pesos.value(1), Decimal::fromInteger(850));
        QCOMPARE(d.pesos.value(2), *Decimal::fromString(u"1200.5"));
        QVERIFY(!d.pesos.contains(3));
        QCOMPARE(d.pesos.value(101), Decimal::fromInteger(10));
        QCOMPARE(d.nombres, (QHash<qint64, QString>{{5, "Sede Norte"}}));
    }

    // A service that ignores `page` repeats the same full page: the read ends.
    void paginaRepetidaTermina()
    {
        m_fake->onPages("GET", "/api/auth/servicios/", {pagina(viajes(1, 100, "2025-05"))});
        routesSinEjecutoras();
        m_fake->on("GET", "/api/auth/resultados/productividad/ventanas", FakeResponse::json(200, "{\"items\":[]}"));
        OperadorViajesApi a = api();
        const InicioOperador d = runTask(a.cargarInicio(std::nullopt));
        QCOMPARE(d.meses, QStringList{"2025-05"});
        // The first page is full, so a second one is asked for; it brings no trip that is not
        // already known, and the read stops there. Without that check a service like this one
        // would be asked for pages up to the ceiling.
        QCOMPARE(m_fake->requestsTo("GET", "/api/auth/servicios/").size(), 2);
    }

    // A `total` past the ceiling ends the load at once; short pages never loop.
    void totalEnorme()
    {
        // Three rows against a total of 1e9: the total alone has to stop the load, before a second
        // page is asked for.
        m_fake->onPages("GET", "/api/auth/servicios/", {pagina(viajes(1, 3, "2025-05"), 1e9)});
        routesSinEjecutoras();
        OperadorViajesApi a = api();
        const Outcome<InicioOperador> r = runTaskOutcome(a.cargarInicio(QStringList{"2025-05"}));
        QVERIFY(r.error);
        QVERIFY2(failureText(r.error).contains("100000"), qPrintable(failureText(r.error)));
        QCOMPARE(m_fake->requestsTo("GET", "/api/auth/servicios/").size(), 1);
    }

    void fallos_data()
    {
        QTest::addColumn<QString>("falla");
        // Each value picks the one answer that goes wrong in fallos(); the others stay good, so
        // the error can come from nowhere else.
        QTest::newRow("second page of trips") << "viajes";
        QTest::newRow("one month of windows") << "ventana";
        QTest::newRow("window answer too slow") << "lenta";
    }
    // A pass cut short or one failing month fails the load, never a partial total.
    void fallos()
    {
        QFETCH(QString, falla);
        const bool viajesFalla = falla == "viajes";
        // The full first page forces a second request. When that one succeeds, its April trip adds
        // 2025-04 to the months, and this is the month whose windows fail in the other two rows.
        m_fake->onPages("GET", "/api/auth/servicios/",
                        {pagina(viajes(1, 100, "2025-05")),
                         viajesFalla ? FakeResponse::json(500, "{}") : pagina({viaje(200, "2025-04-01")})});
        routesSinEjecutoras();
        m_fake->on("GET", "/api/auth/resultados/productividad/ventanas", [falla](const FakeRequest &r) {
            if (queryValue(r, "mes") == "2025-04" && falla == "ventana")
                return FakeResponse::json(503, "{}");
            if (queryValue(r, "mes") == "2025-04" && falla == "lenta")
                return FakeResponse::never();
            return FakeResponse::json(200, json(QJsonObject{{"items", QJsonArray{ventana(1, "2025-05-02")}}}));
        });
        // The "lenta" row waits out this whole deadline, since its April answer never comes; the
        // default would hold the test for 25 seconds.
        OperadorViajesApi a = api(std::chrono::milliseconds(3000));
        const Outcome<InicioOperador> r = runTaskOutcome(a.cargarInicio(std::nullopt));
        QVERIFY(r.error);
        if (falla == "ventana")
            QCOMPARE(failureText(r.error), QStringLiteral("Error 503"));
        if (falla == "viajes") {
            QCOMPARE(failureText(r.error), QStringLiteral("Error 500"));
            // The months are known only after the last page of trips, so a failure there must
            // leave the windows unasked.
            QCOMPARE(m_fake->requestsTo("GET", "/api/auth/resultados/productividad/ventanas").size(), 0);
        }
        if (falla == "lenta")
            QVERIFY(!failureText(r.error).isEmpty());
    }

    void sinMesesNiViajes()
    {
        m_fake->onPages("GET", "/api/auth/servicios/", {pagina({})});
        routesSinEjecutoras();
        OperadorViajesApi a = api();
        // An empty list of months is not the same argument as std::nullopt, which takes the months
        // from the trips. Here there are neither months nor trips, so no window request may go
        // out.
        const InicioOperador d = runTask(a.cargarInicio(QStringList{}));
        QVERIFY(d.ventanas.isEmpty());
        QVERIFY(d.meses.isEmpty());
        QCOMPARE(m_fake->requestsTo("GET", "/api/auth/resultados/productividad/ventanas").size(), 0);
    }

    // Six months of fuel: fuel rows summed, every row's trip counted, a
    // 1,000-row month marked as cut, a bare list read as rows.
    void cargarCombustible()
    {
        m_fake->onPages("GET", "/api/auth/economicos/", {pagina({QJsonObject{{"id_economico", 4}, {"generica", "Combustible"}}})});
        // Trip 1 counts for June and trip 2 for May. Trip 3 has a date without a month and counts
        // for none.
        m_fake->onPages("GET", "/api/auth/servicios/",
                        {pagina({viaje(1, "2025-06-01"), viaje(2, "2025-05-30"), viaje(3, "2025")})});
        m_fake->on("GET", "/api/auth/pagos/gastos", [](const FakeRequest &r) {
            const QString mes = queryValue(r, "mes");
            // The fuel rows add up to 100.10 + 0.2 = 100.30; the second one is fuel only through
            // concept 4. The toll adds no money but its trip still counts, and the bare 7 is
            // skipped.
            if (mes == "2025-06")
                return FakeResponse::json(
                    200, json(QJsonObject{{"items", QJsonArray{
                                              QJsonObject{{"id_servicio", 2}, {"economico_generica", "COMBUSTIBLE"},
                                                          {"monto_total", "100.10"}},
                                              QJsonObject{{"id_servicio", 9}, {"id_economico", 4}, {"monto_total", 0.2}},
                                              QJsonObject{{"id_servicio", 1}, {"economico_generica", "Peajes"},
                                                          {"monto_total", 50}},
                                              7}}}));
            if (mes == "2025-05") {
                // As many rows as the `limit` of the request, so there may be more and the month
                // is marked as cut. The rows name no trip, so May's count of 1 comes from trip 2
                // alone.
                QJsonArray mil;
                for (int i = 0; i < 1000; ++i)
                    mil.append(QJsonObject{{"economico_generica", "Combustible"}, {"monto_total", 1}});
                return FakeResponse::json(200, json(mil));
            }
            // An `items` that is an object reads as no rows here, and the month stays at zero;
            // leerPagina() refuses the same shape.
            return FakeResponse::json(200, "{\"items\":{}}");
        });
        OperadorViajesApi a = api();
        const CombustibleInicio c = runTask(a.cargarCombustible("2025-06"));
        QCOMPARE(c.meses, (QStringList{"2025-01", "2025-02", "2025-03", "2025-04", "2025-05", "2025-06"}));
        QCOMPARE(c.montos.at(5), *Decimal::fromString(u"100.30"));
        QCOMPARE(c.montos.at(4), Decimal::fromInteger(1000));
        QCOMPARE(c.montos.at(0), Decimal());
        QCOMPARE(c.servicios.at(5), 3); // trips 1, 2 (dated in May) and 9
        QCOMPARE(c.servicios.at(4), 1);
        QCOMPARE(c.mesesCortados, QStringList{"2025-05"});
        const QList<FakeRequest> gastos = m_fake->requestsTo("GET", "/api/auth/pagos/gastos");
        QCOMPARE(gastos.size(), 6);
        QCOMPARE(queryValue(gastos.at(0), "limit"), QStringLiteral("1000"));
        QCOMPARE(queryValue(m_fake->requestsTo("GET", "/api/auth/economicos/").at(0), "include_inactive"),
                 QStringLiteral("true"));
    }

    // A failed read of concepts, trips or a month's expenses fails the fuel
    // load: the card shows its failure, never six zero months.
    void combustibleFalla_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("concepts") << "/api/auth/economicos/";
        QTest::newRow("trips") << "/api/auth/servicios/";
        QTest::newRow("expenses") << "/api/auth/pagos/gastos";
    }
    void combustibleFalla()
    {
        QFETCH(QString, path);
        // Every path first gets a good, empty answer; then the path under test is registered again
        // with its failure.
        m_fake->onPages("GET", "/api/auth/economicos/", {pagina({})});
        m_fake->onPages("GET", "/api/auth/servicios/", {pagina({})});
        m_fake->on("GET", "/api/auth/pagos/gastos", FakeResponse::json(200, "[]"));
        if (path == "/api/auth/pagos/gastos")
            m_fake->on("GET", path, [](const FakeRequest &r) {
                // One bad month out of the six from January to June is enough to fail the load.
                return queryValue(r, "mes") == "2025-03" ? FakeResponse::json(500, "{}") : FakeResponse::json(200, "[]");
            });
        else
            m_fake->onPages("GET", path, {FakeResponse::json(502, "{}")});
        OperadorViajesApi a = api();
        const Outcome<CombustibleInicio> r = runTaskOutcome(a.cargarCombustible("2025-06"));
        QVERIFY(r.error);
    }

    void serviciosDeMeses()
    {
        // A trip without an organisation is dropped, and so is the one with id 0. Of the May trips
        // only 1 and 3 remain.
        QJsonObject sinOrg{{"id_servicio", 8}, {"fecha_servicio", "2025-05-01"}};
        m_fake->onPages("GET", "/api/auth/servicios/",
                        {pagina({viaje(1, "2025-05-02"), viaje(2, "2025-06-10"), viaje(0, "2025-05-20"), sinOrg,
                                 viaje(3, "2025-05-25")})});
        OperadorViajesApi a = api();
        const QList<Servicio> s = runTask(a.serviciosDeMeses(QStringList{"2025-05"}));
        QCOMPARE(s.size(), 2);
        // Newest first, against the order in which the service sent them: 25 May comes before 2
        // May.
        QCOMPARE(s.at(0).idServicio, 3);
        QCOMPARE(s.at(1).idServicio, 1);
        // Without months all valid trips come back, so the June trip 2 now leads the list.
        const QList<Servicio> todos = runTask(a.serviciosDeMeses(std::nullopt));
        QCOMPARE(todos.size(), 3);
        QCOMPARE(todos.at(0).idServicio, 2);
    }
};

} // namespace tst_operador_viajes

using tst_operador_viajes::TstOperadorViajes;
// The moc output is included after this because the Q_OBJECT class is defined in a .cpp, not in a
// header.
KORVAN_TEST_MAIN(TstOperadorViajes)
#include "tst_operador_viajes.moc"
