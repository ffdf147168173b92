/*
 * Times the freight-rates screen as its search text changes and as the customers register reloads,
 * with 5,000 and 20,000 rates over 1,000 customers. Generated JSON is read into customers and
 * rates, which a Screen fixture loads straight into the two controllers. The fold of rates with
 * customer texts ends on a worker, so the fixture runs the event loop until the store is no longer
 * stale before anything is measured. Each benchmark builds its own fixture outside the timed part
 * and checks the row count afterwards.
 */
#include "features/modules/clientes/api/clientes_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/ui/fletes_screen.h"
#include "features/registers/register_list_model.h"

#include <QJsonDocument>
#include <QtTest>

#include <ctime>

namespace {

constexpr int kClientes = 1000;

QCoro::Task<QString> noToken()
{
    co_return QString();
}

// Goes through the API's own reader, so the customers are made from JSON as a reply's would be.
// Customer 12 gets RUC 20000000012 and the trade name ANDINOS 12. The text "andinos 12" therefore
// occurs for customers 12 and 120 to 129, which the searches below count on.
QList<Cliente> clientes()
{
    QByteArray body = "{\"items\":[";
    for (int i = 1; i <= kClientes; ++i) {
        if (i > 1)
            body += ',';
        body += QStringLiteral("{\"id_cliente\":%1,\"ruc_cliente\":\"20%2\",\"razon_social\":\"TRANSPORTES ANDINOS %1 S.A.C.\","
                               "\"nombre_comercial\":\"ANDINOS %1\",\"es_activo\":true}")
                    .arg(i)
                    .arg(i, 9, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    return ClientesApi::readList(body + "]}");
}

// `count` rates shaped like the service's, spread over the customers.
QList<Flete> fletes(int count)
{
    static const char *departamentos[] = {"LIMA", "JUNIN", "AREQUIPA", "PIURA", "CUSCO", "ICA"};
    static const char *tipos[] = {"viaje", "tonelada", "hora", "bolsa", "otro"};
    QList<Flete> out;
    out.reserve(count);
    for (int i = 1; i <= count; ++i) {
        // The origin changes with every rate and the destination every six, so 36 consecutive
        // rates cover all 36 pairs. Rate 13 runs from JUNIN to AREQUIPA.
        const QString origen = QString::fromLatin1(departamentos[i % 6]);
        const QString destino = QString::fromLatin1(departamentos[(i / 6) % 6]);
        // The customer id is i % 1000 + 1, which stays within 1 to 1000 and gives each customer
        // five rates out of 5,000. Every tenth rate is inactive, and typingAWord relies on that
        // share.
        const QByteArray json =
            QStringLiteral("{\"id_flete\":%1,\"id_cliente\":%2,\"cliente_razon_social\":\"TRANSPORTES ANDINOS %2 S.A.C.\","
                           "\"origen_departamento\":\"%3\",\"origen_provincia\":\"%3\",\"origen_distrito\":\"DISTRITO %4\","
                           "\"destino_departamento\":\"%5\",\"destino_provincia\":\"%5\",\"destino_distrito\":\"CENTRO\","
                           "\"lugar_origen_detalle\":\"AV. INDUSTRIAL %1\",\"lugar_destino_detalle\":\"ALMACEN %4\","
                           "\"tipo_tarifa\":\"%6\",\"monto_base\":\"%1.50\",\"moneda\":\"PEN\",\"es_activo\":%7}")
                .arg(i)
                .arg(i % kClientes + 1)
                .arg(origen)
                .arg(i % 40)
                .arg(destino)
                .arg(QString::fromLatin1(tipos[i % 5]))
                .arg(i % 10 == 0 ? "false" : "true")
                .toUtf8();
        out.append(Flete::fromJson(QJsonDocument::fromJson(json).object()));
    }
    return out;
}

// The customers register, filled without a service.
class LoadedClientes : public ClientesController
{
public:
    using ClientesController::ClientesController;
    void load(QList<Cliente> items)
    {
        // The list is replaced before the signal, so whoever reacts to it by reading the register
        // finds the new customers.
        replaceItems(std::move(items));
        emit changed();
    }
};

// The freight-rates screen over both registers, as the window has it.
struct Screen
{
    explicit Screen(int count)
    {
        // The member named clientes hides the free function, hence the leading colons. All
        // members, the screen included, already exist here, so the data arrives at a finished
        // screen.
        clientes.load(::clientes());
        fletesController.mergeIntoCache(fletes(count));
        waitFolded();
    }

    // Until the rates are folded with the customers' texts (on a worker).
    void waitFolded()
    {
        // Sleeps until an event arrives instead of spinning, which keeps the waiting out of the
        // thread's CPU time. It returns at once when nothing is stale and has no time limit of its
        // own.
        while (fletesController.store().relatedStale())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Members are built in this order and destroyed in reverse. Each controller needs its
    // repository and the screen needs both controllers, so a reordering would pass on objects not
    // yet built.
    ClientesRepository clientesRepository{std::make_unique<ClientesApi>(QStringLiteral("https://127.0.0.1:9"), &noToken,
                                                                        [] { return QString(); })};
    LoadedClientes clientes{clientesRepository};
    FletesRepository fletesRepository{std::make_unique<FletesApi>(QStringLiteral("https://127.0.0.1:9"), &noToken,
                                                                  [] { return QString(); })};
    FletesController fletesController{fletesRepository};
    UbigeosApi ubigeos{QStringLiteral("https://127.0.0.1:9"), &noToken, [] { return QString(); }};
    FletesScreen screen{fletesController, clientes, ubigeos, nullptr};
};

// Shared by the four data slots, so every benchmark runs once per size and the results can be
// compared.
void sizes()
{
    QTest::addColumn<int>("count");
    QTest::newRow("5000") << 5000;
    QTest::newRow("20000") << 20000;
}

} // namespace

class BenchFletes : public QObject
{
    Q_OBJECT
private slots:
    // One keystroke that does not extend the last text (a full scan of rates
    // and customer texts), to the screen's rows in step.
    void keystroke_data() { sizes(); }
    void keystroke()
    {
        QFETCH(int, count);
        Screen s(count);
        // Alternates two texts of equal length, neither a prefix of the other, so each call is a
        // real change that cannot narrow the previous result.
        bool flip = false;
        QBENCHMARK {
            flip = !flip;
            s.fletesController.setSearch(flip ? QStringLiteral("andinos 12") : QStringLiteral("andinos 13"));
        }
        QVERIFY(s.screen.listModel()->rowCount() > 0);
    }

    // Typing a customer's name into an empty search and clearing it: 11 keystrokes a round.
    void typingAWord_data() { sizes(); }
    void typingAWord()
    {
        QFETCH(int, count);
        Screen s(count);
        const QString word = QStringLiteral("andinos 12");
        // The ten prefixes of the word plus the clearing make the 11 calls of a round. Each round
        // ends with an empty search, ready for the next.
        QBENCHMARK {
            for (int n = 1; n <= word.size(); ++n)
                s.fletesController.setSearch(word.left(n));
            s.fletesController.setSearch(QString());
        }
        // With the search cleared, only the inactive tenth stays hidden: 4,500 rows of 5,000.
        QCOMPARE(s.screen.listModel()->rowCount(), count - count / 10);
    }

    // The customers reload while a search is set: the rates folded again with
    // their texts (on a worker) and rescanned.
    void customersReload_data() { sizes(); }
    void customersReload()
    {
        QFETCH(int, count);
        Screen s(count);
        s.fletesController.setSearch(QStringLiteral("andinos 12"));
        // Built once outside the timed part, so generating and parsing the customers is not
        // measured.
        const QList<Cliente> again = clientes();
        // The wait covers the fold only if the load has already marked the rates stale when it
        // returns.
        QBENCHMARK {
            s.clientes.load(again);
            s.waitFolded();
        }
        QVERIFY(s.screen.listModel()->rowCount() > 0);
    }

    // The GUI thread's share of that: its own CPU time, the worker's fold left out.
    void customersReloadOnTheGuiThread_data() { sizes(); }
    void customersReloadOnTheGuiThread()
    {
        QFETCH(int, count);
        Screen s(count);
        s.fletesController.setSearch(QStringLiteral("andinos 12"));
        const QList<Cliente> again = clientes();
        // A fixed number of rounds replaces QBENCHMARK here, because the figure comes from a clock
        // read by hand.
        constexpr int rounds = 10;
        // This clock counts CPU time of the calling thread alone, so neither the worker nor time
        // asleep adds to it. Seconds and nanoseconds are joined as milliseconds: 1 s and
        // 500,000,000 ns give 1500.
        const auto threadMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
        };
        const double start = threadMs();
        for (int i = 0; i < rounds; ++i) {
            s.clientes.load(again);
            s.waitFolded();
        }
        // Reports the mean of a round. The unit is milliseconds, but of CPU time and not of
        // elapsed time.
        QTest::setBenchmarkResult((threadMs() - start) / rounds, QTest::WalltimeMilliseconds);
        QVERIFY(s.screen.listModel()->rowCount() > 0);
    }
};

QTEST_MAIN(BenchFletes)
#include "bench_fletes.moc"
