// 10,000 services in the services screen's table and cards: one painted
// frame per scroll step, as a user's wheel or flick makes them.
//   build/bench/bench_servicios_scroll

#include "features/modules/servicios/ui/servicios_list_model.h"
#include "bench_scroll.h"
#include "theme/korvan_theme.h"
#include "widgets/module_list_card.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kServicios = 10000;

// Ids run from 10000 down to 1, and the other fields are derived from the id, so two calls give
// equal services. One arg() fills both %1 markers. For i = 10000 the day is 1 + 10000 % 28 = 05,
// the client 0, the ejecutora 4 and the tariff "bolsa". The day stays within 1 to 28, so each date
// is valid.
QList<Servicio> servicios()
{
    QList<Servicio> out;
    for (int i = kServicios; i >= 1; --i) {
        const QByteArray json =
            QStringLiteral("{\"id_servicio\":%1,\"id_organizacion\":3,\"codigo\":\"EXP-%1\",\"fecha_servicio\":\"2026-03-%2\","
                           "\"id_cliente\":%3,\"cliente_nombre\":\"AGREGADOS DEL SUR %3 S.A.C.\",\"id_ejecutora\":%4,"
                           "\"flete_lugar_origen\":\"Lima\",\"flete_lugar_destino\":\"Ica\",\"flete_monto_base\":1850.5,"
                           "\"flete_tipo_tarifa\":\"%5\",\"peso_ticket\":28.5,\"cantidad_bolsas_ticket\":3,"
                           "\"total_factura\":1850.5,\"estado_remitente\":\"completo\",\"estado_ticket_peso\":\"observado\"}")
                .arg(i)
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                .arg(i % 40)
                .arg(i % 6)
                .arg(i % 2 ? "tonelada" : "bolsa")
                .toUtf8();
        out << Servicio::fromJson(QJsonDocument::fromJson(json).object());
    }
    return out;
}

} // namespace

// One window and one model serve both benches: initTestCase() fills the model, and each run
// attaches a view of its own and deletes it at the end.
class BenchServiciosScroll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const KorvanThemeData theme = KorvanTheme::korvanThemeLight();
        qApp->setPalette(KorvanTheme::palette(theme));
        qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
        m_window.resize(1280, 800);
        m_model = new ServiciosListModel(&m_window, &m_window);
        m_model->setNombresEjecutora({{1, QStringLiteral("Planta Norte")}, {2, QStringLiteral("Planta Sur")}});
        QElapsedTimer timer;
        timer.start();
        // The time logged below also covers building and parsing the JSON in servicios(), not just
        // the model's work.
        m_model->setServicios(servicios());
        qInfo("%d services decoded and handed to the model in %lld ms", kServicios, timer.elapsed());
    }

    void scroll_data()
    {
        QTest::addColumn<bool>("table");
        QTest::addColumn<int>("step"); // pixels a frame
        QTest::newRow("table 1280 x 800, wheel (120 px)") << true << 120;
        // 700 is the height both views are resized to.
        QTest::newRow("table 1280 x 800, flick (a screen)") << true << 700;
        QTest::newRow("cards 390 x 844, wheel (120 px)") << false << 120;
        QTest::newRow("cards 390 x 844, flick (a screen)") << false << 700;
    }

    void scroll()
    {
        QFETCH(bool, table);
        QFETCH(int, step);
        QAbstractItemView *view = nullptr;
        if (table) {
            view = tableView();
        } else {
            auto *l = new QListView(&m_window);
            l->setModel(m_model);
            l->setModelColumn(ServiciosListModel::Card);
            l->setItemDelegate(new ModuleDataMasterListDelegate(l, QMargins(16, 2, 16, 2), l));
            // Lets the view take one item's size for all 10,000 instead of asking the delegate for
            // each.
            l->setUniformItemSizes(true);
            // Makes the scroll bar count pixels; per item, a step of 120 would jump 120 cards.
            l->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            l->resize(390, 700);
            view = l;
        }
        m_window.show();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QScrollBar *bar = view->verticalScrollBar();
        // Qt Test may call this function several times for one data row while it settles on an
        // iteration count, so the full pass is reported just the first time.
        if (!m_measured.contains(QTest::currentDataTag())) {
            m_measured.insert(QTest::currentDataTag());
            reportScrollFrames(view, step);
        }
        // The modulo wraps the position back near the top and keeps it within 0 to maximum: with a
        // maximum of 1000, 960 + 120 becomes 1080 % 1001 = 79. repaint() paints at once, so the
        // frame's cost falls inside the measured pass.
        int value = 0;
        QBENCHMARK {
            value = (value + step) % (bar->maximum() + 1);
            bar->setValue(value);
            view->viewport()->repaint();
        }
        // Otherwise the view would live on in the window, still attached to the shared model,
        // during later runs.
        delete view;
    }

    // A rebuild hands the model its next list (the table attached): a
    // reload with nothing changed touches no row; a keystroke or a chip
    // removes and inserts runs in place.
    void rebuild_data()
    {
        QTest::addColumn<int>("keepEvery");
        QTest::newRow("the same services decoded again (a reload)") << 1;
        QTest::newRow("a tenth kept, then all (a keystroke and back)") << 10;
        QTest::newRow("every other one kept, then all (a chip and back)") << 2;
    }

    void rebuild()
    {
        QFETCH(int, keepEvery);
        QAbstractItemView *view = tableView();
        m_window.show();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        const QList<Servicio> all = servicios();
        QList<Servicio> other;
        // Decoding again gives separate objects with equal values, where a copy of the list would
        // share its data. A keepEvery of 10 keeps 1,000 services, and 2 keeps 5,000.
        if (keepEvery == 1)
            other = servicios();
        else
            for (qsizetype i = 0; i < all.size(); i += keepEvery)
                other << all.at(i);
        // Set before the spies exist, so that this change is not counted.
        m_model->setServicios(all);
        QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(m_model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
        bool flip = false;
        // Each pass is one switch: odd passes go to the other list, even ones back to the full
        // list.
        QBENCHMARK {
            flip = !flip;
            m_model->setServicios(flip ? other : all);
        }
        QCOMPARE(reset.count(), 0);
        if (keepEvery == 1)
            QCOMPARE(changed.count() + removed.count(), 0);
        // An odd number of passes leaves the shorter list in the model, so the full one is put
        // back.
        m_model->setServicios(all);
        delete view;
    }

private:
    // Each call builds a new table, which the caller deletes.
    QTableView *tableView()
    {
        auto *t = new QTableView(&m_window);
        t->setModel(m_model);
        t->setColumnHidden(ServiciosListModel::Card, true);
        t->setItemDelegate(new ServiciosTableCellDelegate(t));
        // Fixed 44 px rows keep heights independent of the contents: 10,000 rows make 440,000 px
        // to scroll.
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->verticalHeader()->setDefaultSectionSize(44);
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->setIconSize(QSize(20, 20));
        t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        t->resize(1248, 700);
        return t;
    }

    QWidget m_window;
    ServiciosListModel *m_model = nullptr;
    QSet<QString> m_measured;
};

// This macro creates the QApplication before the test object, as the QWidget member requires.
QTEST_MAIN(BenchServiciosScroll)
#include "bench_servicios_scroll.moc"
