#include "features/modules/clientes/api/clientes_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/ui/clientes_screen.h"
#include "features/registers/register_list_model.h"
#include "register_bench.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// A list reply of `count` customers shaped like the service's.
QByteArray listReply(int count)
{
    QByteArray body = "{\"items\":[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            body += ',';
        body += QStringLiteral("{\"id_cliente\":%1,\"ruc_cliente\":\"20%2\",\"razon_social\":\"TRANSPORTES ANDINOS %1 S.A.C.\","
                               "\"nombre_comercial\":\"ANDINOS %1\",\"direccion\":\"AV. JAVIER PRADO ESTE %1, SAN ISIDRO\","
                               "\"telefono\":\"01 %1\",\"email\":\"contacto%1@andinos.pe\",\"es_activo\":%3,"
                               "\"fiscal_laravel_avanzado\":{\"fiscora_client_id\":%1,\"codigo_ubigeo\":\"150131\"}}")
                    .arg(i)
                    .arg(i, 9, 10, QLatin1Char('0'))
                    .arg(i % 10 == 0 ? "false" : "true")
                    .toUtf8();
    }
    return body + "]}";
}

void sizes()
{
    QTest::addColumn<int>("count");
    QTest::newRow("10000") << 10000;
    QTest::newRow("100000") << 100000;
}

// The customers screen's model over a store, with a search text the bench types.
struct Screen : RegisterBenchScreen<Cliente>
{
    Screen()
        : RegisterBenchScreen(ClientesController::rules(), &ClientesScreen::rowOf, QStringLiteral("maes_clientes"))
    {
    }
};

} // namespace

class BenchClientes : public QObject
{
    Q_OBJECT
private slots:
    // The yardstick: a bare parse of the same bytes.
    void bareParse_data() { sizes(); }
    void bareParse()
    {
        QFETCH(int, count);
        const QByteArray body = listReply(count);
        QJsonDocument doc;
        QBENCHMARK {
            doc = QJsonDocument::fromJson(body);
        }
        QVERIFY(doc.isObject());
    }

    // Reply bytes → customers (what the worker thread does).
    void decode_data() { sizes(); }
    void decode()
    {
        QFETCH(int, count);
        const QByteArray body = listReply(count);
        QList<Cliente> decoded;
        QBENCHMARK {
            decoded = ClientesApi::readList(body);
        }
        QCOMPARE(decoded.size(), count);
    }

    // Reply bytes → store → model rows, as a first load does (all of it timed,
    // though only the last two steps run on the GUI thread).
    void replyToModel_data() { sizes(); }
    void replyToModel()
    {
        QFETCH(int, count);
        const QByteArray body = listReply(count);
        int rows = 0;
        QBENCHMARK {
            Screen s;
            s.store.adopt(RegisterStore<Cliente>::prepare(ClientesApi::readList(body), s.store.rules(), {}));
            s.model.sync();
            rows = s.model.rowCount();
        }
        QCOMPARE(rows, count - count / 10);
    }

    // The GUI thread's share of a reload that brings the same customers.
    void reloadOnGuiThread_data() { sizes(); }
    void reloadOnGuiThread()
    {
        QFETCH(int, count);
        Screen s;
        const QList<Cliente> items = ClientesApi::readList(listReply(count));
        s.store.setItems(items);
        s.model.sync();
        RegisterStore<Cliente>::Prepared next = RegisterStore<Cliente>::prepare(items, s.store.rules(), s.store.data());
        QBENCHMARK {
            s.store.adopt(next);
            s.model.sync();
        }
        QCOMPARE(s.model.rowCount(), count - count / 10);
    }

    // One keystroke that does not extend the last text (a full scan), to model rows ready.
    void keystroke_data() { sizes(); }
    void keystroke()
    {
        QFETCH(int, count);
        Screen s;
        s.store.setItems(ClientesApi::readList(listReply(count)));
        benchKeystroke(s, QStringLiteral("andinos 12"), QStringLiteral("andinos 13"));
    }

    // Typing a word into an empty search and clearing it: 11 keystrokes per round.
    void typingAWord_data() { sizes(); }
    void typingAWord()
    {
        QFETCH(int, count);
        Screen s;
        s.store.setItems(ClientesApi::readList(listReply(count)));
        benchTypingAWord(s, QStringLiteral("andinos 12"), count - count / 10);
    }
};

QTEST_MAIN(BenchClientes)
#include "bench_clientes.moc"
