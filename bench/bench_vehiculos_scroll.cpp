/*
 * Measures how the vehicles screen loads and scrolls a fleet served page by page by a local fake
 * service. Qt Test runs the slots in declaration order, and they depend on it: the route is
 * registered first, load() then builds the one screen, and scroll() reuses it for every size and
 * step. Each scroll row reports a full top-to-bottom pass once and then lets QBENCHMARK time
 * single steps.
 */
#include "fake_service.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "features/modules/vehiculos/ui/vehiculos_screen.h"
#include "bench_scroll.h"
#include "register_test_support.h"
#include "theme/korvan_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kVehicles = 2000;

// One page of the fleet as the service pages it (`page`, `page_size`).
QByteArray pageReply(const FakeRequest &request)
{
    const QUrlQuery query(request.query);
    const int page = query.queryItemValue(QStringLiteral("page")).toInt();
    const int size = query.queryItemValue(QStringLiteral("page_size")).toInt();
    QByteArray body = "{\"items\":[";
    // Vehicle numbers start at 1 and the last page is cut at the fleet's size. With 100 a page,
    // page 20 holds 1901 to 2000 and page 21 starts past the end, so its list is empty.
    for (int i = (page - 1) * size + 1; i <= std::min(kVehicles, page * size); ++i) {
        if (!body.endsWith('['))
            body += ',';
        // Each arg() fills every place of the lowest marker left, so the first one sets the id,
        // the name and the model together. The order of the calls must follow the marker numbers.
        body += QStringLiteral("{\"id_vehiculo\":%1,\"placa\":\"A%2\",\"nombre_vehiculo\":\"TRACTO %1 DE LA FLOTA SUR\","
                               "\"marca\":\"VOLVO\",\"modelo\":\"FH %1\",\"anio\":%3,\"tipo\":\"TRACTO\","
                               "\"constancia\":\"15M2%4\",\"es_activo\":true}")
                    .arg(i)
                    .arg(i, 5, 10, QLatin1Char('0'))
                    .arg(2000 + i % 25)
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    return body + "]}";
}

} // namespace

// The vehicles screen over the fake service with 2,000 vehicles: one painted
// frame per scroll step, as a user's wheel or flick makes them.
class BenchVehiculosScroll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        benchUseLightTheme();
        m_service.on("GET", "/api/auth/vehiculos/",
                     [](const FakeRequest &request) { return FakeResponse::json(200, pageReply(request)); });
    }

    // The paged load of the whole fleet into the screen (the service is local).
    void load()
    {
        QElapsedTimer timer;
        timer.start();
        m_screen = std::make_unique<Screen>(m_service.baseUrl());
        m_screen->screen.resize(390, 844);
        m_screen->screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_screen->screen));
        // The timer runs until the list state is reached, so it covers requests, parsing and
        // showing. The row count is then checked, as a partial load would make the scroll figures
        // meaningless.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->screen.listState() == RegisterListScreen::ListState::list, 60000);
        QCOMPARE(m_screen->screen.listModel()->rowCount(), kVehicles);
        qInfo("%d vehicles in %d pages loaded and shown in %lld ms", kVehicles,
              int(m_service.requestsTo("GET", "/api/auth/vehiculos/").size()), timer.elapsed());
    }

    void scroll_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("step"); // pixels a frame
        QTest::newRow("390 x 844, wheel (120 px)") << QSize(390, 844) << 120;
        QTest::newRow("390 x 844, flick (a screen)") << QSize(390, 844) << 700;
        QTest::newRow("1280 x 800, wheel (120 px)") << QSize(1280, 800) << 120;
        QTest::newRow("1280 x 800, flick (a screen)") << QSize(1280, 800) << 700;
    }

    void scroll()
    {
        QFETCH(QSize, size);
        QFETCH(int, step);
        // Running scroll() alone from the command line skips load(), and the screen would be null
        // here.
        QVERIFY(m_screen);
        VehiculosScreen &screen = m_screen->screen;
        QListView *list = screen.listView();
        QScrollBar *bar = list->verticalScrollBar();
        // QBENCHMARK runs this function again for more iterations: the pass goes once per row.
        if (!m_measured.contains(QTest::currentDataTag())) {
            // The row's tag is the key, so the tags must stay distinct. The resize belongs to the
            // first call too; repeated calls for the same row keep that size.
            m_measured.insert(QTest::currentDataTag());
            screen.resize(size);
            reportScrollFrames(list, step);
        }
        // Wraps at the end so that any number of iterations has somewhere to scroll: with a
        // maximum of 1000 and a step of 120, 960 is followed by 79. The added 1 also avoids a
        // division by zero when nothing scrolls.
        int value = 0;
        QBENCHMARK {
            value = (value + step) % (bar->maximum() + 1);
            bar->setValue(value);
            list->viewport()->repaint();
        }
    }

    void cleanupTestCase() { m_screen.reset(); }

private:
    // Members are built in declaration order, and each is handed the one before it: the controller
    // takes the repository and the screen takes the controller. Reordering them would pass on an
    // object not yet built.
    struct Screen
    {
        explicit Screen(const QString &baseUrl)
            : repository(std::make_unique<VehiculosApi>(baseUrl, test_support::registerTestToken(),
                                                        test_support::registerTestOrgId()))
            , controller(repository)
            , screen(controller, nullptr)
        {
        }
        VehiculosRepository repository;
        VehiculosController controller;
        VehiculosScreen screen;
    };

    FakeService m_service;
    std::unique_ptr<Screen> m_screen;
    QSet<QString> m_measured;
};

int main(int argc, char **argv)
{
    // Has to precede QApplication, which picks its platform plugin while it is built. A value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchVehiculosScroll bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_vehiculos_scroll.moc"
