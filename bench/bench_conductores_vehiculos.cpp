/*
 * Times the drivers and vehicles registers at 2,000 records each, from the HTTP load to a
 * keystroke in the search. Row builders produce JSON text, which a local service hands out in
 * pages; the load benchmarks read it through a controller, and bare fetches of the same pages give
 * the floor to compare them with. The search benchmarks skip the service and decode the same rows
 * straight into a list store. Most benchmarks run once per register, chosen by a boolean data
 * column. One test only reports time, requests and memory for drivers' lists that do not end by
 * themselves.
 */
#include "fake_service.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/registers/register_list_model.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "register_bench.h"
#include "register_test_support.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace test_support;

namespace {

// 2,000 records in pages of 20 make 100 full pages. The service takes only the page number from a
// request and ignores page_size, so it is this constant that decides how many rows an answer
// holds.
constexpr int kRecords = 2000;
constexpr int kPageSize = 20;

// Row 120 becomes id 120, document 40000120, licence Q40000120 and the name QUISPE MAMANI ROSA
// 120. Ids ending in 0 are inactive, 200 of the 2,000, and typeWord counts on that share.
QByteArray driverRow(int i)
{
    return QStringLiteral("{\"id_conductor\":%1,\"dni_conductor\":\"%2\",\"nombre_conductor\":\"QUISPE MAMANI ROSA %1\","
                          "\"licencia_conductor\":\"Q%2\",\"es_activo\":%3}")
        .arg(i)
        .arg(40000000 + i)
        .arg(i % 10 == 0 ? "false" : "true")
        .toUtf8();
}

// Row 120 becomes plate A00120, model FH 420, year 2010 and constancia 15M200000120, inactive like
// each tenth row. The cost is sent as text with a decimal comma, while the capacity is a plain
// number, so decoding has to cope with both forms.
QByteArray vehicleRow(int i)
{
    return QStringLiteral("{\"id_vehiculo\":%1,\"placa\":\"A%2\",\"nombre_vehiculo\":\"TRACTO %1\",\"marca\":\"VOLVO\","
                          "\"modelo\":\"FH %3\",\"anio\":%4,\"tipo\":\"TRACTO\",\"constancia\":\"15M2%5\","
                          "\"capacidad_kg\":30000,\"costo_adquisicion_sin_igv\":\"350000,50\",\"fecha_inicio_uso\":\"2023-03-15\","
                          "\"tasa_depreciacion_anual\":0.2,\"fecha_baja\":null,\"categoria_mtc\":\"N3\",\"meta_json\":{},"
                          "\"es_activo\":%6}")
        .arg(i)
        .arg(i, 5, 10, QLatin1Char('0'))
        .arg(400 + i % 100)
        .arg(2010 + i % 15)
        .arg(i, 8, 10, QLatin1Char('0'))
        .arg(i % 10 == 0 ? "false" : "true")
        .toUtf8();
}

QList<QByteArray> pages(QByteArray (*row)(int))
{
    return registerBenchPages(kRecords, kPageSize, row);
}

// Every answer `delayMs` after its request (a service across a slow link).
void servePages(FakeService &service, const QString &path, QList<QByteArray> bodies, int delayMs = 0)
{
    // The handler owns the page bodies, because it is called long after servePages has returned.
    service.on("GET", path, [bodies = std::move(bodies), delayMs](const FakeRequest &request) {
        const int page = FakeService::pageOf(request);
        // Pages count from 1. This check keeps the index below within the list, and an answer past
        // the end waits the same delay as a good one.
        if (page < 1 || page > bodies.size())
            return FakeResponse::json(404, "{}").after(delayMs);
        return FakeResponse::json(200, bodies.at(page - 1)).after(delayMs);
    });
}

// The same pages fetched and bare-parsed one after another through the
// client's HTTP stack, with nothing decoded: the floor of a paged load.
QCoro::Task<int> fetchBare(ApiClient *client, QString path, int count)
{
    // The path is taken by value so that it lives in the coroutine frame across the waits; the
    // client is only pointed to and must outlive the task.
    int parsed = 0;
    for (int page = 1; page <= count; ++page) {
        const QUrl url = client->urlUnderApiAuth(path, {{QStringLiteral("include_inactive"), QStringLiteral("false")},
                                                        {QStringLiteral("page"), QString::number(page)},
                                                        {QStringLiteral("page_size"), QString::number(kPageSize)}});
        // Awaited inside the loop, so a page is requested only after the one before has arrived
        // and been parsed. Nothing overlaps.
        QCoro::Task<HttpResponse> sending = client->send("GET", url);
        const HttpResponse response = co_await std::move(sending);
        // Text that does not parse gives a null document, which is not an object, so that page is
        // left out of the count the callers compare.
        if (QJsonDocument::fromJson(response.body).isObject())
            ++parsed;
    }
    co_return parsed;
}

RegisterListRow driverRowOf(const Conductor &c)
{
    return {c.displayName(), {QStringLiteral("DNI ") + c.dniConductor, QStringLiteral("Licencia ") + c.licenciaConductor}};
}

// A plate that cannot be formatted is shown as stored, and absent optional fields become empty
// text.
RegisterListRow vehicleRowOf(const Vehiculo &v)
{
    return {v.displayName() + QStringLiteral(" · ") + TextNormalizers::placaDisplay(v.placa).value_or(v.placa),
            {v.marca.value_or(QString()) + QLatin1Char(' ') + v.modelo.value_or(QString()),
             QStringLiteral("TUCE ") + v.constancia.value_or(QString())}};
}

// The process's resident memory and its peak since the last reset, in KB (Linux).
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    // Without a readable status file, or without the field in it, the result is -1, so such
    // figures in the report are not sizes.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS: 1234 kB" loses its label and padding, and the first word left, 1234,
    // is the value.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Lowers the kernel's peak figure to the present resident size. If the file cannot be opened
// nothing is reported, and the peak then still includes whatever earlier benchmarks used.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Shared by the _data slots of the benchmarks that cover both registers. The column's name and
// type must match their QFETCH(bool, vehicles).
void registers()
{
    QTest::addColumn<bool>("vehicles");
    QTest::newRow("drivers") << false;
    QTest::newRow("vehicles") << true;
}

} // namespace

// QtTest runs the private slots as tests and pairs each with the slot of the same name ending in
// _data, so the two must be renamed together.
class BenchConductoresVehiculos : public QObject
{
    Q_OBJECT
private slots:
    // The floor: the same pages over the same loopback HTTP, bare-parsed.
    void bareFetch_data() { registers(); }
    void bareFetch()
    {
        QFETCH(bool, vehicles);
        FakeService service;
        const QString path = vehicles ? QStringLiteral("/vehiculos/") : QStringLiteral("/conductores/");
        const QList<QByteArray> bodies = pages(vehicles ? vehicleRow : driverRow);
        servePages(service, QStringLiteral("/api/auth") + path, bodies);
        ApiClient client(service.baseUrl(), registerTestToken(), registerTestOrgId());
        int parsed = 0;
        // QBENCHMARK may repeat its body, so parsed is assigned and not added to; the check then
        // holds for the last pass.
        QBENCHMARK {
            parsed = runTask(fetchBare(&client, path, int(bodies.size())), 60000);
        }
        QCOMPARE(parsed, int(bodies.size()));
    }

    // A first load into a new controller, page after page until the short
    // one, to the loaded (decoded, searchable) list.
    void pagedLoad_data() { registers(); }
    void pagedLoad()
    {
        QFETCH(bool, vehicles);
        FakeService service;
        int loaded = 0;
        if (vehicles) {
            servePages(service, QStringLiteral("/api/auth/vehiculos/"), pages(vehicleRow));
            VehiculosRepository repository(std::make_unique<VehiculosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
            // The controller is built inside the measured block so that each pass starts with no
            // records. The count is read there too, since the controller is gone when the block
            // ends.
            QBENCHMARK {
                VehiculosController controller(repository);
                runTask(controller.refresh(), 60000);
                loaded = int(controller.items().size());
            }
        } else {
            servePages(service, QStringLiteral("/api/auth/conductores/"), pages(driverRow));
            ConductoresRepository repository(std::make_unique<ConductoresApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
            QBENCHMARK {
                ConductoresController controller(repository);
                runTask(controller.refresh(), 60000);
                loaded = int(controller.items().size());
            }
        }
        // All 2,000 are expected, the inactive ones included.
        QCOMPARE(loaded, kRecords);
    }

    // The floor of the slow link: one page fetched bare over the same 50 ms link.
    void slowLinkRoundTrip()
    {
        FakeService service;
        servePages(service, QStringLiteral("/api/auth/conductores/"), pages(driverRow), 50);
        ApiClient client(service.baseUrl(), registerTestToken(), registerTestOrgId());
        int parsed = 0;
        QBENCHMARK {
            parsed = runTask(fetchBare(&client, QStringLiteral("/conductores/"), 1), 60000);
        }
        QCOMPARE(parsed, 1);
    }

    // The drivers' first load with every answer 50 ms after its request:
    // round trips, not decoding, are the cost.
    void pagedLoadSlowLink()
    {
        FakeService service;
        servePages(service, QStringLiteral("/api/auth/conductores/"), pages(driverRow), 50);
        ConductoresRepository repository(std::make_unique<ConductoresApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        int loaded = 0;
        // Measured in one pass, which also lets the request count below stand for a single load.
        QBENCHMARK_ONCE {
            ConductoresController controller(repository);
            runTask(controller.refresh(), 60000);
            loaded = int(controller.items().size());
        }
        // Fetched strictly one after another, 100 pages at 50 ms would wait at least 5,000 ms; a
        // shorter time means that requests overlapped.
        QCOMPARE(loaded, kRecords);
        qInfo("requests: %d", int(service.requestsTo("GET", QStringLiteral("/api/auth/conductores/")).size()));
    }

    // A service that never ends the drivers' list by itself: how long the
    // load runs, how many pages it asks and what the process grows by.
    void hostileService_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("endless new pages") << 0;
        QTest::newRow("same page forever") << 1;
        QTest::newRow("total 10^9, short pages") << 2;
        QTest::newRow("each page repeats half of the one before") << 3;
    }
    void hostileService()
    {
        QFETCH(int, shape);
        FakeService service;
        service.on("GET", QStringLiteral("/api/auth/conductores/"), [shape](const FakeRequest &request) {
            const int page = FakeService::pageOf(request);
            // For page 3, shape 0 sends ids 41 to 60, shape 1 sends 1 to 20 again, and shape 2
            // sends 41 to 50 with a huge total. Shape 3 sends 21 to 40, of which 21 to 30 were
            // already on page 2.
            const int first = shape == 1 ? 1 : shape == 3 ? (page - 1) * kPageSize / 2 + 1 : (page - 1) * kPageSize + 1;
            const int count = shape == 2 ? kPageSize / 2 : kPageSize;
            QByteArray body = "{\"items\":[";
            for (int i = 0; i < count; ++i)
                body += (i == 0 ? "" : ",") + driverRow(first + i);
            return FakeResponse::json(200, body + (shape == 2 ? "],\"total\":1000000000}" : "]}"));
        });
        ConductoresRepository repository(std::make_unique<ConductoresApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        // Read before the peak is reset and the controller exists, so the growth printed below is
        // measured from here.
        const qint64 rssBefore = statusKb("VmRSS:");
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        std::exception_ptr failure;
        {
            // The inner scope destroys the controller before the last memory figures are read: the
            // peak covers the loaded list, while the "after" figure shows what stays resident
            // without it.
            ConductoresController controller(repository);
            failure = runTaskError(controller.refresh(), 180000);
            qInfo("ended after %lld ms%s; the list's error: %s", clock.elapsed(), failure ? " (the refresh threw)" : "",
                  qPrintable(controller.error().value_or(QStringLiteral("none"))));
        }
        qInfo("requests: %d; resident before %lld KB, peak %lld KB (+%lld KB), after %lld KB",
              int(service.requestsTo("GET", QStringLiteral("/api/auth/conductores/")).size()), rssBefore,
              statusKb("VmHWM:"), statusKb("VmHWM:") - rssBefore, statusKb("VmRSS:"));
    }

    // One keystroke that does not extend the last text (a full scan), to model rows ready.
    void keystroke_data() { registers(); }
    void keystroke()
    {
        QFETCH(bool, vehicles);
        if (vehicles)
            typeInto<Vehiculo>(VehiculosController::rules(), vehicleRow, &vehicleRowOf, QStringLiteral("fh 41"),
                               QStringLiteral("fh 42"));
        else
            typeInto<Conductor>(ConductoresController::rules(), driverRow, &driverRowOf, QStringLiteral("rosa 12"),
                                QStringLiteral("rosa 13"));
    }

    // Typing a word into an empty search and clearing it, keystroke by keystroke.
    void typingAWord_data() { registers(); }
    void typingAWord()
    {
        QFETCH(bool, vehicles);
        if (vehicles)
            typeWord<Vehiculo>(VehiculosController::rules(), vehicleRow, &vehicleRowOf, QStringLiteral("tracto 12"));
        else
            typeWord<Conductor>(ConductoresController::rules(), driverRow, &driverRowOf, QStringLiteral("mamani rosa 12"));
    }

private:
    template<typename Record>
    static QList<Record> records(QByteArray (*row)(int))
    {
        QList<Record> out;
        for (int i = 1; i <= kRecords; ++i)
            out << Record::fromJson(QJsonDocument::fromJson(row(i)).object());
        return out;
    }

    template<typename Record>
    static void typeInto(RegisterRecordRules<Record> rules, QByteArray (*row)(int), RegisterListRow (*rowOf)(const Record &),
                         const QString &a, const QString &b)
    {
        RegisterBenchScreen<Record> s(std::move(rules), rowOf);
        s.store.setItems(records<Record>(row));
        benchKeystroke(s, a, b);
    }

    template<typename Record>
    static void typeWord(RegisterRecordRules<Record> rules, QByteArray (*row)(int), RegisterListRow (*rowOf)(const Record &),
                         const QString &word)
    {
        RegisterBenchScreen<Record> s(std::move(rules), rowOf);
        s.store.setItems(records<Record>(row));
        benchTypingAWord(s, word, kRecords - kRecords / 10);
    }
};

QTEST_MAIN(BenchConductoresVehiculos)
#include "bench_conductores_vehiculos.moc"
