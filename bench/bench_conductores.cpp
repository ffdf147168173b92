// The drivers screen with 2,000 drivers, loaded page by page from the fake
// service as in the program: one scrolled frame of the list, and a keystroke.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_conductores

#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/conductores/ui/conductores_screen.h"
#include "task_runner.h"

#include <QListView>
#include <QScrollBar>
#include <QUrlQuery>
#include <QtTest>

namespace {

constexpr int kDrivers = 2000;

// Counts the paints of a widget, so a frame that painted nothing is not timed as one.
struct PaintCount : QObject
{
    explicit PaintCount(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

QByteArray page(int first, int count)
{
    QByteArray body = "{\"items\":[";
    for (int i = first; i < first + count; ++i) {
        if (i > first)
            body += ',';
        body += QStringLiteral("{\"id_conductor\":%1,\"dni_conductor\":\"%2\",\"nombre_conductor\":\"%3 QUISPE MAMANI %1\","
                               "\"licencia_conductor\":\"Q%2\",\"es_activo\":true}")
                    .arg(i)
                    .arg(40000000 + i)
                    .arg(i % 3 == 0 ? QStringLiteral("ROSA MARÍA") : QStringLiteral("JUAN CARLOS"))
                    .toUtf8();
    }
    return body + "]}";
}

} // namespace

class BenchConductores : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Time stands still: the screen reloads by itself only after its first frame.
        m_clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
        setAppClock(&m_clock);
        // Every load (the screen's own reloads too) reads the same 2,000 drivers.
        QHash<int, QByteArray> pages;
        for (int n = 1; (n - 1) * ConductoresApi::pageSize < kDrivers; ++n)
            pages.insert(n, page((n - 1) * ConductoresApi::pageSize + 1, ConductoresApi::pageSize));
        m_service.on("GET", "/api/auth/conductores/", [pages](const FakeRequest &request) {
            const int n = QUrlQuery(request.query).queryItemValue(QStringLiteral("page")).toInt();
            return FakeResponse::json(200, pages.value(n, "{\"items\":[]}"));
        });
        m_repository = std::make_unique<ConductoresRepository>(std::make_unique<ConductoresApi>(
            m_service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); },
            [] { return QStringLiteral("12"); }));
        m_controller = std::make_unique<ConductoresController>(*m_repository);
        test_support::runTask(m_controller->refresh(true));
        QCOMPARE(m_controller->items().size(), kDrivers);
        m_screen = std::make_unique<ConductoresScreen>(*m_controller, nullptr);
        m_screen->resize(1280, 800);
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        const int pagesPerLoad = kDrivers / ConductoresApi::pageSize + 1;
        QTRY_VERIFY_WITH_TIMEOUT(m_service.requests().size() >= 2 * pagesPerLoad && !m_controller->loading(), 30000);
        QCOMPARE(m_screen->listState(), RegisterListScreen::ListState::list);
        QCOMPARE(m_screen->listModel()->rowCount(), kDrivers);
        // The batched layout has placed every row.
        const QModelIndex last = m_screen->listModel()->index(kDrivers - 1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->listView()->visualRect(last).isValid(), 30000);
        qInfo("list height: %d px", m_screen->listView()->verticalScrollBar()->maximum());
    }

    // One frame of a wheel scroll: move by 120 px and paint the viewport.
    void scrollFrame()
    {
        QListView *list = m_screen->listView();
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(0);
        PaintCount count(list->viewport());
        int frames = 0;
        QBENCHMARK {
            bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
            list->viewport()->repaint();
            ++frames;
        }
        QCOMPARE(count.paints, frames);
    }

    // Top to bottom in wheel steps, every frame painted.
    void scrollWholeList()
    {
        QListView *list = m_screen->listView();
        QScrollBar *bar = list->verticalScrollBar();
        int frames = 0;
        PaintCount count(list->viewport());
        QBENCHMARK {
            count.paints = 0;
            frames = 0;
            for (int v = 0; v <= bar->maximum(); v += 120, ++frames) {
                bar->setValue(v);
                list->viewport()->repaint();
            }
        }
        QCOMPARE(count.paints, frames);
        qInfo("frames per pass: %d", frames);
    }

    // A keystroke that rescans every driver, with the list painted after it.
    void keystroke()
    {
        QListView *list = m_screen->listView();
        bool flip = false;
        QBENCHMARK {
            flip = !flip;
            m_controller->setSearch(flip ? QStringLiteral("quispe mamani 12") : QStringLiteral("quispe mamani 13"));
            list->viewport()->repaint();
        }
        m_controller->setSearch(QString());
    }

    void cleanupTestCase()
    {
        m_screen.reset();
        m_controller.reset();
        m_repository.reset();
        setAppClock(nullptr);
    }

private:
    ManualClock m_clock;
    FakeService m_service;
    std::unique_ptr<ConductoresRepository> m_repository;
    std::unique_ptr<ConductoresController> m_controller;
    std::unique_ptr<ConductoresScreen> m_screen;
};

QTEST_MAIN(BenchConductores)
#include "bench_conductores.moc"
