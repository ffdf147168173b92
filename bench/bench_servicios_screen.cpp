// The services screen over 5,000 services from the fake service (pages of
// 100 over loopback HTTP): a reload whose every service changed, to rows and
// KPI row painted; a KPI filter chosen and cleared; a keystroke of the search;
// and a reload with nothing changed, which must touch no row. Floors: the
// same reply bytes bare-parsed with QJsonDocument::fromJson plus one frame of
// the screen, and the same pages fetched one after another over loopback and
// bare-parsed plus one frame.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_servicios_screen

#include "fake_service.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/fletes/repositories/fletes_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/servicios/ui/servicios_list_model.h"
#include "features/modules/servicios/ui/servicios_screen.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "register_ui_test_support.h"
#include "servicios_bench_pages.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

using namespace test_support;
using namespace servicios_bench;

namespace {

constexpr int kTotal = 5000;

// Every page of `total` services; `variant` changes one field of every
// service, so a reload between two variants changes every row.
QList<QByteArray> variantPages(int total, bool variant)
{
    QList<QByteArray> pages = pagesOf(total);
    if (variant)
        for (QByteArray &page : pages)
            page.replace("\"descripcion_carga\":\"Arena gruesa\"", "\"descripcion_carga\":\"Arena fina\"");
    return pages;
}

// The login's objects over the fake service and the screen shown at 1280 px.
struct LoadedScreen
{
    LoadedScreen()
        : providers(service.baseUrl())
    {
        clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
        setAppClock(&clock);
        const QString base = service.baseUrl();
        providers.provide<FinanzasPeriodoStore>([](ModulesProviders &) { return std::make_unique<FinanzasPeriodoStore>(); });
        providers.provide<ServiciosRepository>([base](ModulesProviders &) {
            return std::make_unique<ServiciosRepository>(
                std::make_unique<ServiciosApi>(base, registerTestToken(), registerTestOrgId()));
        });
        providers.provide<ServiciosController>(
            [](ModulesProviders &p) { return std::make_unique<ServiciosController>(p.get<ServiciosRepository>()); });
        provide<ClientesApi, ClientesRepository, ClientesController>();
        provide<ConductoresApi, ConductoresRepository, ConductoresController>();
        provide<VehiculosApi, VehiculosRepository, VehiculosController>();
        provide<FletesApi, FletesRepository, FletesController>();
        provide<EjecutorasApi, EjecutorasRepository, EjecutorasController>();
        for (const char *path :
             {"/api/auth/clientes/", "/api/auth/conductores/", "/api/auth/vehiculos/", "/api/auth/fletes/", "/api/auth/ejecutoras/"})
            service.on("GET", QString::fromLatin1(path), FakeResponse::json(200, listOf({})));
        serve(false);
        providers.get<FinanzasPeriodoStore>().setMesesMultiPara(ServiciosScreen::moduleId, std::nullopt);
        screen = new ServiciosScreen(providers, nullptr);
        pages.host->push(screen);
        pages.window.resize(1280, 800);
        pages.window.show();
        ServiciosController &c = controller();
        if (!QTest::qWaitFor([&c] { return c.loadCount() >= 1 && !c.loading(); }, 120000))
            qFatal("the first load did not end");
        QCoreApplication::processEvents();
    }
    ~LoadedScreen() { setAppClock(nullptr); }

    template<typename Api, typename Repository, typename Controller>
    void provide()
    {
        const QString base = service.baseUrl();
        providers.provide<Repository>([base](ModulesProviders &) {
            return std::make_unique<Repository>(std::make_unique<Api>(base, registerTestToken(), registerTestOrgId()));
        });
        providers.provide<Controller>([](ModulesProviders &p) { return std::make_unique<Controller>(p.get<Repository>()); });
    }

    void serve(bool variant)
    {
        bytes = variantPages(kTotal, variant);
        servePages(service, bytes);
    }
    ServiciosController &controller() { return providers.get<ServiciosController>(); }

    // One frame of the screen as the window would paint it.
    void frame()
    {
        QCoreApplication::processEvents();
        const QPixmap painted = pages.window.grab();
        QVERIFY(!painted.isNull());
    }

    void reload()
    {
        runTask(controller().refresh(true), 120000);
        frame();
    }

    FakeService service;
    ManualClock clock;
    ModulesProviders providers;
    PageHostWindow pages;
    QPointer<ServiciosScreen> screen;
    QList<QByteArray> bytes;
};

} // namespace

class BenchServiciosScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useTheme(false);
        m_screen = std::make_unique<LoadedScreen>();
        QCOMPARE(m_screen->screen->listModel()->rowCount(), kTotal - kTotal / 10);
    }
    void cleanupTestCase() { m_screen.reset(); }

    // Floor: the reply bytes bare-parsed, and one frame.
    void floorParseAndFrame()
    {
        int parsed = 0;
        QBENCHMARK {
            parsed = 0;
            for (const QByteArray &page : m_screen->bytes)
                parsed += QJsonDocument::fromJson(page).isObject() ? 1 : 0;
            m_screen->frame();
        }
        QCOMPARE(parsed, int(m_screen->bytes.size()));
    }

    // One frame alone: what every row below pays once.
    void frameOnly()
    {
        QBENCHMARK {
            m_screen->frame();
        }
    }

    // Floor with the transport: the pages fetched one after another, bare-parsed, and one frame.
    void floorFetchParseAndFrame()
    {
        ApiClient client(m_screen->service.baseUrl(), registerTestToken(), registerTestOrgId());
        int parsed = 0;
        QBENCHMARK {
            parsed = runTask(fetchBare(&client, m_screen->service.baseUrl(), int(m_screen->bytes.size())), 60000);
            m_screen->frame();
        }
        QCOMPARE(parsed, int(m_screen->bytes.size()));
    }

    // A reload in which every service changed: fetched, decoded, indexed, the
    // rows and the KPI row brought up to date and painted.
    void reloadEveryRowChanged()
    {
        bool variant = false;
        QBENCHMARK {
            variant = !variant;
            m_screen->serve(variant);
            m_screen->reload();
        }
        QCOMPARE(m_screen->screen->listModel()->rowCount(), kTotal - kTotal / 10);
    }

    // A KPI filter chosen, then cleared (a chip or donut click each): list and KPI row updated and painted.
    void kpiFilterClick()
    {
        bool on = false;
        int rows = 0;
        QBENCHMARK {
            on = !on;
            servicios_kpi::Filtros filtros;
            if (on)
                filtros.cliente = QStringLiteral("id:7");
            m_screen->screen->setFiltros(filtros);
            m_screen->frame();
            rows = m_screen->screen->listModel()->rowCount();
        }
        QVERIFY(rows > 0);
        m_screen->screen->limpiarFiltrosKpi();
    }

    // One keystroke of the search that rescans every service: list and KPI row updated and painted.
    void keystroke()
    {
        QLineEdit *field = m_screen->screen->searchField();
        QVERIFY(field);
        bool flip = false;
        QBENCHMARK {
            flip = !flip;
            field->setText(flip ? QStringLiteral("agregados del sur 1") : QStringLiteral("agregados"));
            m_screen->frame();
        }
        QVERIFY(m_screen->screen->listModel()->rowCount() > 0);
        field->clear();
        m_screen->frame();
    }

    // A reload that brings nothing new touches no row of the list.
    void reloadNothingChanged()
    {
        QAbstractItemModel *model = m_screen->screen->listModel();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QBENCHMARK {
            m_screen->reload();
        }
        qInfo("row notifications: %lld changed, %lld inserted, %lld removed, %lld layouts, %lld resets",
              qlonglong(changed.count()), qlonglong(inserted.count()), qlonglong(removed.count()),
              qlonglong(layout.count()), qlonglong(reset.count()));
        QCOMPARE(changed.count() + inserted.count() + removed.count() + layout.count() + reset.count(), 0);
    }

private:
    std::unique_ptr<LoadedScreen> m_screen;
};

QTEST_MAIN(BenchServiciosScreen)
#include "bench_servicios_screen.moc"
