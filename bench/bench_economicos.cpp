/*
 * Measures how the catalogue screen's list and tree perform, setting most figures beside a floor,
 * the cheapest comparable work, timed in the same run. A fake service pages out generated
 * concepts; initTestCase loads them once into a screen that listScroll and treeBuild then share,
 * and cleanupTestCase destroys it. Times are reported with qInfo and have no pass limit: the
 * checks only guard that the data loaded and the calls returned what was expected.
 */
#include "fake_service.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/economicos/ui/economico_clasificacion.h"
#include "features/modules/economicos/ui/economico_tree_view.h"
#include "features/modules/economicos/ui/economicos_screen.h"
#include "features/general/text_normalizers.h"
#include "bench_scroll.h"
#include "register_test_support.h"
#include "theme/korvan_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kConcepts = 2000;

// The catalogue as the service pages it: 2,000 concepts over two areas, two
// transactions, two frequencies, 40 groups, 5 generics each and 2 specifics.
QByteArray pageReply(const FakeRequest &request)
{
    // Missing or invalid numbers convert to 0 and are raised to 1, so a request without page_size
    // gets a single row. Page 3 of size 500 returns ids 1001 to 1500, and a page past the end
    // returns an empty list.
    const QUrlQuery query(request.query);
    const int page = std::max(1, query.queryItemValue(QStringLiteral("page")).toInt());
    const int size = std::max(1, query.queryItemValue(QStringLiteral("page_size")).toInt());
    QByteArray body = "{\"items\":[";
    for (int i = (page - 1) * size + 1; i <= std::min(kConcepts, page * size); ++i) {
        // The body ends in an opening bracket only before the first row, so that row alone gets no
        // comma.
        if (!body.endsWith('['))
            body += ',';
        // Concept 12 is "administrativo", "Gasto", "Eventual", Grupo 12, Genérica 12 and
        // "Específica 0 de 12". Since 200 is a multiple of 40, a generic belongs to one group:
        // Grupo 12 holds generics 12, 52, 92, 132 and 172.
        body += QStringLiteral("{\"id_economico\":%1,\"ambito\":\"%2\",\"transaccion\":\"%3\",\"frecuencia\":\"%4\","
                               "\"grupo\":\"Grupo %5\",\"generica\":\"Genérica %6\",\"especifica\":\"Específica %7 de %1\","
                               "\"monto_programado\":%1,\"es_activo\":true}")
                    .arg(i)
                    .arg(i % 3 ? QStringLiteral("operativo") : QStringLiteral("administrativo"))
                    .arg(i % 5 ? QStringLiteral("Gasto") : QStringLiteral("Ingreso"))
                    .arg(i % 4 ? QStringLiteral("Recurrente") : QStringLiteral("Eventual"))
                    .arg(i % 40)
                    .arg(i % 200)
                    .arg(i % 2)
                    .toUtf8();
    }
    return body + "]}";
}

// Takes its own copy because it sorts. The list must not be empty, and an even count yields the
// upper of the two middle values: the 11th smallest of 20. Samples are nanoseconds, hence the
// division.
double medianMs(QList<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2) / 1e6;
}

template <typename F>
double medianOf(int runs, F &&f)
{
    QList<qint64> samples;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        // Restarted for each run, so storing the previous sample is not part of the next one.
        timer.start();
        f();
        samples << timer.nsecsElapsed();
    }
    return medianMs(samples);
}

// The median frame of scrolling the whole list.
double scrollFrames(QListView *list, int step)
{
    const QList<qint64> frames = benchScrollFrames(list, step);
    return frames.at(frames.size() / 2) / 1e6;
}

} // namespace

// The catalogue screen over the fake service with 2,000 concepts: the list's
// scroll against a bare list of as many plain rows, and the tree's rows
// against one pass folding every concept's six classification texts.
class BenchEconomicos : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots and skips them if a check here fails, so they can
    // rely on a loaded screen. The handler has to be registered before the screen is created and
    // asks for its data.
    void initTestCase()
    {
        benchUseLightTheme();
        m_service.on("GET", "/api/auth/economicos/",
                     [](const FakeRequest &request) { return FakeResponse::json(200, pageReply(request)); });
        m_screen = std::make_unique<Screen>(m_service.baseUrl());
        m_screen->screen.resize(1280, 800);
        m_screen->screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_screen->screen));
        // The load arrives over several events, so this keeps processing them until the list state
        // is reached, for at most a minute.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->screen.listState() == RegisterListScreen::ListState::list, 60000);
        // Confirms that no page was lost; listScroll also indexes the controller's items up to
        // this count.
        QCOMPARE(m_screen->screen.listModel()->rowCount(), kConcepts);
    }

    void listScroll()
    {
        QListView *list = m_screen->screen.listView();
        const double ours = scrollFrames(list, 120);

        // Floor: a bare list of as many one-line rows.
        QStringList rows;
        // The same names as the real list shows, so both lists lay out comparable text.
        for (int i = 0; i < kConcepts; ++i)
            rows << m_screen->controller.items().at(i).displayName();
        QStringListModel model(rows);
        QListView bare;
        bare.setModel(&model);
        // Makes the 120 a distance in pixels; in per-item mode the same step would jump 120 rows.
        bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Equal sizes mean each frame paints a similar area, without which the ratio would say
        // little.
        bare.resize(list->size());
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        const double floor = scrollFrames(&bare, 120);
        qInfo("list scroll, 120 px a frame: median %.3f ms, bare list %.3f ms, ratio %.1f", ours, floor, ours / floor);
    }

    void treeBuild()
    {
        // Fetched once, outside the timings, so filtering the catalogue is not charged to the
        // tree.
        const QList<Economico> items = m_screen->controller.activeFiltered();
        // Floor: one pass folding each concept's six texts, the least any grouping reads.
        const double floor = medianOf(20, [&] {
            // The sum is checked below so that the folding has a used result and cannot be
            // dropped.
            qsizetype n = 0;
            for (const Economico &e : items)
                n += TextNormalizers::foldKey(e.ambito).size() + TextNormalizers::foldKey(e.transaccion).size()
                    + TextNormalizers::foldKey(e.frecuencia).size() + TextNormalizers::foldKey(e.grupo).size()
                    + TextNormalizers::foldKey(e.generica).size() + TextNormalizers::foldKey(e.especifica).size();
            QVERIFY(n > 0);
        });
        // With nothing open, only the two areas are rows, which also shows that the grouping took
        // place.
        const double closed = medianOf(20, [&] { QVERIFY(economicoTreeRows(items, {}).size() == 2); });
        // Starts with the two area keys; each pass of the loop below then adds the keys of the
        // rows the previous ones revealed. The row list is computed before the inner loop starts,
        // so inserting into the set while iterating does not disturb it.
        QSet<QString> open;
        for (const EconomicoTreeRow &r : economicoTreeRows(items, {}))
            open << r.key;
        for (int level = 0; level < 2; ++level)
            for (const EconomicoTreeRow &r : economicoTreeRows(items, open))
                open << r.key;
        int rows = 0;
        const double opened = medianOf(20, [&] { rows = int(economicoTreeRows(items, open).size()); });
        qInfo("tree rows: floor %.3f ms; areas closed %.3f ms (%.1f x); areas, transactions and frequencies open "
              "(%d rows) %.3f ms (%.1f x)",
              floor, closed, closed / floor, rows, opened, opened / floor);

        EconomicoTreeView *tree = m_screen->screen.treeView();
        // Switches to the hierarchy before the timing starts, so the change of view is not part of
        // the first sample.
        m_screen->screen.setVistaJerarquia(true);
        const double view = medianOf(10, [&] {
            tree->setItems(items, open);
            // Widgets released with deleteLater() wait for an event loop, and none runs between
            // samples. Delivering those deletions here counts their cost and stops old rows from
            // piling up across the ten runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        qInfo("tree view rebuilt with those %d rows (widgets made, old ones deleted): %.3f ms", rows, view);
    }

    void cleanupTestCase() { m_screen.reset(); }

private:
    // Member order matters: the controller holds on to the repository and the screen to both, so
    // they are built in this order and destroyed in reverse.
    struct Screen
    {
        explicit Screen(const QString &baseUrl)
            : repository(std::make_unique<EconomicosApi>(baseUrl, test_support::registerTestToken(),
                                                         test_support::registerTestOrgId()))
            , controller(repository)
            , screen(controller, repository, nullptr)
        {
        }
        EconomicosRepository repository;
        EconomicosController controller;
        EconomicosScreen screen;
    };

    // Declared ahead of the screen so that the service outlives it.
    FakeService m_service;
    std::unique_ptr<Screen> m_screen;
};

int main(int argc, char **argv)
{
    // Has to precede the application object, which picks the platform plugin as it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchEconomicos bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_economicos.moc"
