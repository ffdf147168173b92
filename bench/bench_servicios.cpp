// The services list, 2,000 services in pages of 100 over loopback HTTP from
// the test fake service: the controller's paged load (the first page gives
// the total, the others are asked four at a time) against a floor of the
// same pages fetched one after another and bare-parsed, and a keystroke of
// the list's search over 2,000 and 10,000 services; the screen's KPI panel
// (every slice and figure) and its whole derivation per keystroke.
//   build/bench/bench_servicios

#include "fake_service.h"
#include "servicios_bench_pages.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/domain/servicios_kpi.h"
#include "features/general/periodo_filtro_utils.h"
#include "register_test_support.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QtTest>

using namespace test_support;

namespace {

using namespace servicios_bench;

// A controller with `total` services loaded from the fake service.
struct LoadedServicios
{
    explicit LoadedServicios(int total)
        : repository(std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , controller(repository)
    {
        servePages(service, pagesOf(total));
        runTask(controller.refresh(), 60000);
    }

    FakeService service;
    ServiciosRepository repository;
    ServiciosController controller;
};

void sizes()
{
    QTest::addColumn<int>("total");
    QTest::newRow("2,000 services") << 2000;
    QTest::newRow("10,000 services") << 10000;
}

} // namespace

class BenchServicios : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)); setAppClock(&m_clock); }
    void cleanupTestCase() { setAppClock(nullptr); }

    // The floor: the same pages over the same loopback HTTP, one after another, bare-parsed.
    void bareFetch_data() { sizes(); }
    void bareFetch()
    {
        QFETCH(int, total);
        FakeService service;
        const QList<QByteArray> bodies = pagesOf(total);
        servePages(service, bodies);
        ApiClient client(service.baseUrl(), registerTestToken(), registerTestOrgId());
        int parsed = 0;
        QBENCHMARK {
            parsed = runTask(fetchBare(&client, service.baseUrl(), int(bodies.size())), 60000);
        }
        QCOMPARE(parsed, int(bodies.size()));
    }

    // A first load into a new controller: every page, decoded, indexed for the search.
    void pagedLoad_data() { sizes(); }
    void pagedLoad()
    {
        QFETCH(int, total);
        FakeService service;
        servePages(service, pagesOf(total));
        ServiciosRepository repository(std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        int loaded = 0;
        QBENCHMARK {
            ServiciosController controller(repository);
            runTask(controller.refresh(), 60000);
            loaded = int(controller.items().size());
        }
        QCOMPARE(loaded, total);
    }

    // Decoding the services of already parsed pages (Servicio::fromJson alone).
    void decodeRecords_data() { sizes(); }
    void decodeRecords()
    {
        QFETCH(int, total);
        QList<QJsonObject> objects;
        for (const QByteArray &body : pagesOf(total))
            for (const QJsonValue &item : QJsonDocument::fromJson(body).object().value(QStringLiteral("items")).toArray())
                objects << item.toObject();
        qsizetype decoded = 0;
        QBENCHMARK {
            QList<Servicio> out;
            out.reserve(objects.size());
            for (const QJsonObject &o : objects)
                out.append(Servicio::fromJson(o));
            decoded = out.size();
        }
        QCOMPARE(decoded, total);
    }

    // One keystroke of the list's search that rescans every service.
    void keystroke_data() { sizes(); }
    void keystroke()
    {
        QFETCH(int, total);
        LoadedServicios loaded(total);
        ServiciosController &controller = loaded.controller;
        bool flip = false;
        qsizetype found = 0;
        QBENCHMARK {
            flip = !flip;
            controller.setSearch(flip ? QStringLiteral("t001-12") : QStringLiteral("agregados del sur 1"));
            found = controller.activeFiltered().size();
        }
        QVERIFY(found > 0);
    }

    // The floor of the KPI figures: one pass that copies the month slice.
    void kpiFloor_data() { sizes(); }
    void kpiFloor()
    {
        QFETCH(int, total);
        const QList<Servicio> periodo = decodedSlice(total);
        qsizetype n = 0;
        QBENCHMARK {
            const QList<Servicio> copy = servicios_kpi::aplicandoParcial(periodo, {});
            n = copy.size();
        }
        QCOMPARE(n, periodo.size());
    }

    // Every slice, leader, segment list, menu, the tonnes and the totals, with a filter set.
    void kpiPanel_data() { sizes(); }
    void kpiPanel()
    {
        QFETCH(int, total);
        const QList<Servicio> periodo = decodedSlice(total);
        servicios_kpi::Filtros filtros;
        filtros.confirmacion = false;
        servicios_kpi::NombresEjecutora nombres{{2, QStringLiteral("Planta")}};
        qsizetype listed = 0;
        QBENCHMARK {
            const servicios_kpi::Panel panel = servicios_kpi::computePanel(periodo, filtros, nombres, 0x80808080);
            listed = panel.lista.size();
        }
        QVERIFY(listed > 0);
    }

    // What the screen derives per keystroke: the search, the months and the panel.
    void screenKeystroke_data() { sizes(); }
    void screenKeystroke()
    {
        QFETCH(int, total);
        LoadedServicios loaded(total);
        ServiciosController &controller = loaded.controller;
        const MesesSeleccion meses = QStringList{QStringLiteral("2026-03"), QStringLiteral("2026-04")};
        bool flip = false;
        qsizetype listed = 0;
        QBENCHMARK {
            flip = !flip;
            controller.setSearch(flip ? QStringLiteral("agregados del sur 1") : QStringLiteral("agregados"));
            const QList<Servicio> periodo = serviciosEnMeses(controller.activeFiltered(), meses);
            listed = servicios_kpi::computePanel(periodo, {}, {}, 0x80808080).lista.size();
        }
        QVERIFY(listed > 0);
    }

private:
    static QList<Servicio> decodedSlice(int total)
    {
        QList<Servicio> out;
        for (const QByteArray &body : pagesOf(total))
            for (const QJsonValue &item : QJsonDocument::fromJson(body).object().value(QStringLiteral("items")).toArray())
                out << Servicio::fromJson(item.toObject());
        return serviciosEnMeses(out, std::nullopt);
    }

    ManualClock m_clock;
};

QTEST_GUILESS_MAIN(BenchServicios)
#include "bench_servicios.moc"
