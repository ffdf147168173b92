/*
 * Measures the productive units register stage by stage, from fetching pages to showing rows after
 * a keystroke. The same generated rows feed all stages: as page bodies for the fetch, parse,
 * decode and load measures, and as decoded units for the store and search ones. Setup stays
 * outside the QBENCHMARK blocks, whose bodies may be repeated many times, so each body resets or
 * overwrites its own results. The checks after each block confirm that the work was really done.
 */
#include "fake_service.h"
#include "register_bench.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/ui/ejecutoras_screen.h"
#include "features/registers/register_list_model.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QtTest>

using namespace test_support;

namespace {

constexpr int kUnits = 3000;
// Taken from the client's own constant, so that the generated pages are cut the way the repository
// asks for them.
constexpr int kPageSize = EjecutorasApi::pageSize;

// Unit 12 is active, in "MINA 12", with plates A00012 and B00012 and 5012 as its second vehicle's
// id. Every tenth unit is inactive, which leaves 2,700 active of 3,000; several checks below count
// on that.
QByteArray unitRow(int i)
{
    return QStringLiteral("{\"id_ejecutora\":%1,\"nombre\":\"\",\"area_productiva\":\"MINA %2\",\"unidad\":\"VOLQUETES %1\","
                          "\"id_responsable\":%3,\"id_vehiculo_principal\":%1,\"id_vehiculo_secundario\":%4,"
                          "\"es_activo\":%5,\"responsable_nombre\":\"QUISPE MAMANI ROSA %3\",\"responsable_dni\":\"%6\","
                          "\"vehiculo_principal_placa\":\"A%7\",\"vehiculo_secundario_placa\":\"B%7\"}")
        .arg(i)
        .arg(i % 40)
        .arg(i % 500)
        .arg(i + 5000)
        .arg(i % 10 == 0 ? "false" : "true")
        .arg(40000000 + i % 500)
        .arg(i, 5, 10, QLatin1Char('0'))
        .toUtf8();
}

QList<QByteArray> pages()
{
    return registerBenchPages(kUnits, kPageSize, unitRow);
}

// Takes the bodies by value and moves them into the handler, which then owns them for as long as
// the service keeps it.
void servePages(FakeService &service, QList<QByteArray> bodies)
{
    service.on("GET", QStringLiteral("/api/auth/ejecutoras/"), [bodies = std::move(bodies)](const FakeRequest &request) {
        // Pages are numbered from 1. A missing number converts to 0 and gets the same 404 as a
        // page past the end, so the index below stays in range.
        const int page = QUrlQuery(request.query).queryItemValue(QStringLiteral("page")).toInt();
        if (page < 1 || page > bodies.size())
            return FakeResponse::json(404, "{}");
        return FakeResponse::json(200, bodies.at(page - 1));
    });
}

// Each call starts a new coroutine that finishes at once with a fixed text. The inner lambda
// captures nothing, so the task does not depend on that temporary closure, which is gone when the
// call returns.
TokenProvider token()
{
    return [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); };
}

OrgIdProvider org()
{
    return [] { return QStringLiteral("12"); };
}

// The same pages fetched one after another through the client's HTTP stack
// and bare-parsed, nothing decoded: the floor of a paged load.
QCoro::Task<int> fetchBare(ApiClient *client, int count)
{
    // Each reply is awaited before the next request goes out, so the round trips add up. The
    // client is passed as a pointer and must outlive the task.
    int parsed = 0;
    for (int page = 1; page <= count; ++page) {
        const QUrl url = client->urlUnderApiAuth(QStringLiteral("/ejecutoras/"),
                                                 {{QStringLiteral("include_inactive"), QStringLiteral("true")},
                                                  {QStringLiteral("page"), QString::number(page)},
                                                  {QStringLiteral("page_size"), QString::number(kPageSize)}});
        QCoro::Task<HttpResponse> sending = client->send("GET", url);
        const HttpResponse response = co_await std::move(sending);
        if (QJsonDocument::fromJson(response.body).isObject())
            ++parsed;
    }
    co_return parsed;
}

// Decodes the rows one by one without HTTP or paging, for the measures that start from units
// already in memory.
QList<Ejecutora> units()
{
    QList<Ejecutora> out;
    for (int i = 1; i <= kUnits; ++i)
        out << Ejecutora::fromJson(QJsonDocument::fromJson(unitRow(i)).object());
    return out;
}

// The list screen's rows over a store, narrowed by a search text.
struct Rows
{
    // The source's lambda captures this object and reads the search text when called, so a Rows
    // must stay where it was built: a copy or move would leave the lambda pointing at the old one.
    // The store is held by reference and must outlive it.
    explicit Rows(const RegisterStore<Ejecutora> &store)
        : source(store, [this] { return search; }, &EjecutorasScreen::rowOf)
        , model(source, QStringLiteral("maes_ejecutoras"), {})
    {
    }
    // Changing this does not touch the model by itself; the measures call model.sync() after each
    // change.
    QString search;
    // Declared before the model, which is constructed from it.
    RegisterStoreListSource<Ejecutora> source;
    RegisterListModel model;
};

} // namespace

class BenchEjecutoras : public QObject
{
    Q_OBJECT
private slots:
    void bareFetch()
    {
        // Service and client are made once, so the loop times requests and parsing without the
        // cost of starting a server.
        FakeService service;
        const QList<QByteArray> bodies = pages();
        servePages(service, bodies);
        ApiClient client(service.baseUrl(), token(), org());
        int parsed = 0;
        QBENCHMARK {
            parsed = runTask(fetchBare(&client, int(bodies.size())), 60000);
        }
        QCOMPARE(parsed, int(bodies.size()));
    }

    // The pages bare-parsed, without any HTTP (the yardstick of decoding).
    void bareParse()
    {
        const QList<QByteArray> bodies = pages();
        int parsed = 0;
        QBENCHMARK {
            parsed = 0;
            for (const QByteArray &body : bodies)
                parsed += QJsonDocument::fromJson(body).isObject() ? 1 : 0;
        }
        // The counter is reset inside the block, so this sees the last repetition alone and not a
        // running total.
        QCOMPARE(parsed, int(bodies.size()));
    }

    // The pages decoded into units, as each page's worker does.
    void decode()
    {
        const QList<QByteArray> bodies = pages();
        qsizetype decoded = 0;
        QBENCHMARK {
            decoded = 0;
            for (const QByteArray &body : bodies)
                decoded += RegisterApiClient::readItems<Ejecutora>(decodeJson(body)).size();
        }
        // Inactive units are decoded as well, so the full 3,000 are expected here.
        QCOMPARE(decoded, qsizetype(kUnits));
    }

    // Folding the search texts and ordering the active units, once per load (on a worker).
    void prepare()
    {
        // Decoded beforehand, so only the preparation is timed.
        const QList<Ejecutora> all = units();
        const RegisterRecordRules<Ejecutora> rules = EjecutorasController::rules();
        qsizetype active = 0;
        QBENCHMARK {
            active = RegisterStore<Ejecutora>::prepare(all, rules, {}).order.size();
        }
        // The order lists active units only: 3,000 less the 300 inactive ones.
        QCOMPARE(active, qsizetype(kUnits - kUnits / 10));
    }

    // A first load into a new controller, page after page to the empty one,
    // to the loaded (decoded, searchable) list.
    void pagedLoad()
    {
        FakeService service;
        servePages(service, pages());
        // Outlives the controllers made inside the block. Each repetition builds a new controller,
        // so every load starts from an empty list.
        EjecutorasRepository repository(std::make_unique<EjecutorasApi>(service.baseUrl(), token(), org()));
        int loaded = 0;
        QBENCHMARK {
            EjecutorasController controller(repository);
            runTask(controller.refresh(), 60000);
            loaded = int(controller.items().size());
        }
        // The controller keeps inactive units too, unlike the ordered rows of the store.
        QCOMPARE(loaded, kUnits);
    }

    // One keystroke that does not extend the last text (a full scan), to model rows ready.
    void keystroke()
    {
        RegisterStore<Ejecutora> store(EjecutorasController::rules());
        store.setItems(units());
        Rows rows(store);
        // Fills the model before timing, so the first repetition does not also pay for inserting
        // the initial rows.
        rows.model.sync();
        // Alternates between two texts of which neither begins with the other, so the previous
        // result can never simply be narrowed.
        bool flip = false;
        QBENCHMARK {
            flip = !flip;
            rows.search = flip ? QStringLiteral("rosa 12") : QStringLiteral("rosa 13");
            rows.model.sync();
        }
        QVERIFY(rows.model.rowCount() > 0);
    }

    // Typing a plate into an empty search and clearing it, keystroke by keystroke.
    void typingAPlate()
    {
        RegisterStore<Ejecutora> store(EjecutorasController::rules());
        store.setItems(units());
        Rows rows(store);
        rows.model.sync();
        // The second vehicle's plate of unit 1234, which is active.
        const QString word = QStringLiteral("b01234");
        QBENCHMARK {
            for (int n = 1; n <= word.size(); ++n) {
                // Goes through "b", "b0" and so on up to the whole plate. With the clearing, one
                // repetition makes seven syncs, so the figure is for the whole sequence and not
                // for one key.
                rows.search = word.left(n);
                rows.model.sync();
            }
            rows.search.clear();
            rows.model.sync();
        }
        // Clearing the text must bring back the 2,700 active rows, which shows that narrowing step
        // by step lost none.
        QCOMPARE(rows.model.rowCount(), kUnits - kUnits / 10);
    }
};

// Supplies main() and the application object, and runs each private slot as a test.
QTEST_MAIN(BenchEjecutoras)
#include "bench_ejecutoras.moc"
