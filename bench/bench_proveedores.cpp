#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/proveedores/api/proveedores_api.h"
#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "features/modules/proveedores/ui/proveedores_screen.h"
#include "features/registers/register_list_model.h"
#include "register_bench.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

constexpr int kSuppliers = 3000;

// One page of suppliers shaped like the service's.
QByteArray pageReply(int first, int last)
{
    QByteArray body = "{\"items\":[";
    for (int i = first; i <= last; ++i) {
        if (i > first)
            body += ',';
        body += QStringLiteral("{\"id_proveedor\":%1,\"ruc_proveedor\":\"20%2\",\"razon_social\":\"SUMINISTROS ANDINOS %1 S.A.C.\","
                               "\"nombre_comercial\":\"ANDINOS %1\",\"direccion\":\"AV. ARGENTINA %1, CALLAO\","
                               "\"telefono\":\"01 %1\",\"email\":\"ventas%1@andinos.pe\",\"es_activo\":%3}")
                    .arg(i)
                    .arg(i, 9, 10, QLatin1Char('0'))
                    .arg(i % 10 == 0 ? "false" : "true")
                    .toUtf8();
    }
    return body + "]}";
}

QList<Proveedor> allSuppliers()
{
    QList<Proveedor> all;
    for (int first = 1; first <= kSuppliers; first += ProveedoresApi::pageSize)
        all += ProveedoresApi::readList(pageReply(first, std::min(first + ProveedoresApi::pageSize - 1, kSuppliers)));
    return all;
}

// The suppliers screen's model over a store, with a search text the bench types.
struct Screen : RegisterBenchScreen<Proveedor>
{
    Screen()
        : RegisterBenchScreen(ProveedoresController::rules(), &ProveedoresScreen::rowOf, QStringLiteral("maes_proveedores"))
    {
    }
};

} // namespace

class BenchProveedores : public QObject
{
    Q_OBJECT
private slots:
    // Every page over real HTTP on loopback, one after the other, decoded and
    // prepared for searching: what a refresh of the register waits for.
    void loadEveryPage()
    {
        FakeService service;
        QList<FakeResponse> pages;
        for (int first = 1; first <= kSuppliers; first += ProveedoresApi::pageSize)
            pages << FakeResponse::json(200, pageReply(first, std::min(first + ProveedoresApi::pageSize - 1, kSuppliers)));
        // 3,000 fill 30 pages: the empty 31st ends the list.
        pages << FakeResponse::json(200, "{\"items\":[]}");
        ProveedoresRepository repository(std::make_unique<ProveedoresApi>(
            service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
            [] { return QString(); }));
        ProveedoresController controller(repository);
        QBENCHMARK {
            service.on("GET", QStringLiteral("/api/auth/proveedores/"), pages);
            test_support::runTask(controller.refresh(true), 60000);
        }
        QVERIFY2(!controller.error(), qPrintable(controller.error().value_or(QString())));
        QCOMPARE(controller.items().size(), kSuppliers);
    }

    // The yardstick: a bare parse of one page's bytes.
    void bareParseOnePage()
    {
        const QByteArray body = pageReply(1, ProveedoresApi::pageSize);
        QJsonDocument doc;
        QBENCHMARK {
            doc = QJsonDocument::fromJson(body);
        }
        QVERIFY(doc.isObject());
    }

    // One page's bytes → suppliers (the worker thread's share of a page).
    void decodeOnePage()
    {
        const QByteArray body = pageReply(1, ProveedoresApi::pageSize);
        QList<Proveedor> decoded;
        QBENCHMARK {
            decoded = ProveedoresApi::readList(body);
        }
        QCOMPARE(decoded.size(), ProveedoresApi::pageSize);
    }

    // The GUI thread's share of a reload that brings the same suppliers.
    void reloadOnGuiThread()
    {
        Screen s;
        const QList<Proveedor> items = allSuppliers();
        s.store.setItems(items);
        s.model.sync();
        RegisterStore<Proveedor>::Prepared next = RegisterStore<Proveedor>::prepare(items, s.store.rules(), s.store.data());
        QBENCHMARK {
            s.store.adopt(next);
            s.model.sync();
        }
        QCOMPARE(s.model.rowCount(), kSuppliers - kSuppliers / 10);
    }

    // One keystroke that rescans every supplier, to model rows ready.
    void keystroke()
    {
        Screen s;
        s.store.setItems(allSuppliers());
        benchKeystroke(s, QStringLiteral("andinos 12"), QStringLiteral("andinos 13"));
    }

    // Typing a word into an empty search and clearing it: 11 keystrokes per round.
    void typingAWord()
    {
        Screen s;
        s.store.setItems(allSuppliers());
        benchTypingAWord(s, QStringLiteral("andinos 12"), kSuppliers - kSuppliers / 10);
    }
};

QTEST_MAIN(BenchProveedores)
#include "bench_proveedores.moc"
