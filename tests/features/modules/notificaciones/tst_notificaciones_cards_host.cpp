/*
 * Exercises the notification cards that appear over the home after login, with a real host widget,
 * controller and HTTP client against a FakeService. Each test builds a Fixture, sets the answers,
 * shows the window and waits for cards, because loading starts only once rights and preferences
 * are known. Answers can be held back, which lets a test look at the screen while a mark is still
 * on its way. Requests are counted to catch loads that happen twice or not at all.
 */
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/notificaciones/api/notificaciones_api.h"
#include "features/modules/notificaciones/controllers/notificaciones_controller.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "features/modules/notificaciones/ui/notificaciones_login_cards_host.h"
#include "services/session/permissions_notifier.h"
#include "fake_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include "test_main.h"

namespace tst_notificaciones_cards_host {

namespace {

const QString kBase = QStringLiteral("/api/auth/notificaciones");

// Builds one complete item whose title comes from its id. The default body is ordinary text; the
// test that needs a card without a body passes blanks instead.
QJsonObject notif(int id, const QString &tipo, const QJsonObject &payload = {}, const QString &cuerpo = "Revisa el detalle en el módulo.")
{
    return QJsonObject{{"id_notificacion", id}, {"id_organizacion", 1}, {"id_usuario", 2}, {"tipo", tipo},
                       {"titulo", QStringLiteral("Aviso %1").arg(id)}, {"cuerpo", cuerpo}, {"payload", payload}};
}

// Wraps items in the list answer of the server, counting each of them as unread.
QByteArray lista(const QList<QJsonObject> &items)
{
    QJsonArray a;
    for (const QJsonObject &o : items)
        a.append(o);
    return QJsonDocument(QJsonObject{{"items", a}, {"no_leidas", int(items.size())}}).toJson(QJsonDocument::Compact);
}

// Everything one test needs, wired together: a window with the cards host, a home with one button
// in the middle and the services behind them.
struct Fixture
{
    // With ready set, the holder right and the preferences are in place before the window is
    // shown, so the cards load at once. Passing false leaves both open for a test that delivers
    // them late.
    explicit Fixture(bool ready = true)
        : api(service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QString("1"); })
        , controller(api)
    {
        window.resize(700, 600);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        home = new QWidget;
        auto *col = new QVBoxLayout(home);
        // The stretches above and below keep the button at mid-height, clear of the cards that
        // stand near the top.
        col->addStretch(1);
        homeButton = new QPushButton(QStringLiteral("Acción del inicio"));
        col->addWidget(homeButton);
        col->addStretch(1);
        // The host receives plain pointers to the fixture's members, so they must live longer than
        // it does.
        host = new NotificacionesLoginCardsHost(home, {&api, &controller, &permissions, &prefs});
        layout->addWidget(host);
        if (ready) {
            titular(true);
            test_support::runTask(prefs.load());
        }
    }
    void titular(bool on) { permissions.applyFromMe(QJsonObject{{"es_titular", on}}); }
    // Counts the list requests the server has received so far, first load and re-reads together.
    int lists() const { return int(service.requestsTo("GET", kBase).size()); }

    // The order of these members matters. The service is built before the client that asks for its
    // base URL, and the window comes after everything its child host points to, so it is destroyed
    // first. The raw pointers below it own nothing.
    TempPreferences store;
    FakeService service;
    NotificacionesApi api;
    NotificacionesController controller;
    PermissionsNotifier permissions;
    NotificacionesPrefsNotifier prefs;
    QWidget window;
    QWidget *home = nullptr;
    QPushButton *homeButton = nullptr;
    NotificacionesLoginCardsHost *host = nullptr;
};

} // namespace

class TstNotificacionesCardsHost : public QObject
{
    Q_OBJECT

private slots:
    void iconsAndFilter()
    {
        const auto item = [](const QString &tipo, const QJsonObject &payload = {}) {
            return NotificacionItem::fromJson(notif(1, tipo, payload));
        };
        // The warning icon needs a real boolean. The text "true" in the next check is not enough
        // and gives the usual payments icon.
        QCOMPARE(NotificacionesLoginCardsHost::iconForItem(item("actividad_gasto", {{"alerta_emision", true}})),
                 QStringLiteral("warning_amber_rounded"));
        QCOMPARE(NotificacionesLoginCardsHost::iconForItem(item("actividad_gasto", {{"alerta_emision", "true"}})),
                 QStringLiteral("payments_outlined"));
        QCOMPARE(NotificacionesLoginCardsHost::iconColorForItem(item("vencimiento_impuesto")), QColor::fromRgba(0xFFF59E0B));
        QCOMPARE(NotificacionesLoginCardsHost::iconForItem(item("otra")), QStringLiteral("notifications_outlined"));
        QList<NotificacionItem> items;
        // Ids 0 to 16 are seventeen activity items; 17 to 19 are otra, vencimiento_impuesto and
        // otra.
        for (int i = 0; i < 17; ++i)
            items << NotificacionItem::fromJson(notif(i, "actividad_gasto"));
        for (int i = 17; i < 20; ++i)
            items << NotificacionItem::fromJson(notif(i, i == 18 ? "vencimiento_impuesto" : "otra"));
        // With activity switched off, the three others remain, starting at id 17. The filter
        // therefore runs before the limit of five: cutting first would keep ids 0 to 4 and then
        // drop them all. With both choices on, 20 items are cut to 5.
        const auto shown = NotificacionesLoginCardsHost::visibleItems(items, false, true);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.first().idNotificacion, 17);
        QCOMPARE(NotificacionesLoginCardsHost::visibleItems(items, true, true).size(), 5);
    }

    // Rights and choices that arrive after the first frame still load, once.
    void lateRightsLoadOnce()
    {
        Fixture f(false);
        f.service.on("GET", kBase, FakeResponse::json(200, lista({notif(1, "otra"), notif(2, "actividad_gasto")})));
        f.window.show();
        // Gives a load that starts too early time to reach the server, so that the zero below
        // means something.
        QTest::qWait(50);
        QCOMPARE(f.lists(), 0);
        QVERIFY(!f.host->attempted());
        test_support::runTask(f.prefs.load());
        f.titular(true);
        // The same right arrives twice on purpose; the second notice must not start another load.
        f.titular(true);
        QTRY_COMPARE(f.host->cards().size(), 2);
        // The cards are already there, but a second request could still be on its way. Waiting
        // before the count lets it show.
        QTest::qWait(50);
        QCOMPARE(f.lists(), 1);
        const QUrlQuery q(f.service.requests().first().query);
        QCOMPARE(q.queryItemValue("solo_no_leidas"), QStringLiteral("true"));
        QCOMPARE(q.queryItemValue("page_size"), QStringLiteral("20"));
        QVERIFY(f.host->closeAllButton()->isVisible());
        // The cards stand 16 px from the side and 56 from the top; the layer is only as big as they are.
        QCOMPARE(f.host->closeAllButton()->mapTo(f.host, QPoint()).y(), 56);
        // A widget's own position is relative to its parent, so the card is mapped into the host
        // before its distance from the side is measured.
        const QRect card(f.host->cards().first()->mapTo(f.host, QPoint()), f.host->cards().first()->size());
        QCOMPARE(card.x(), 16);
        QVERIFY(card.width() >= 280 && card.width() <= 420);
        QVERIFY(f.host->layer()->height() < f.host->height() / 2);
        QVERIFY(f.host->layer()->width() < f.host->width());
        test_support::saveSnapshotsInThemes(&f.window, "notificaciones_tarjetas");
    }

    void notHolderNeverAsks()
    {
        Fixture f;
        // The fixture has granted the holder right, and it is withdrawn here before the window is
        // shown.
        f.titular(false);
        f.service.on("GET", kBase, FakeResponse::json(200, lista({notif(1, "otra")})));
        f.window.show();
        QTest::qWait(80);
        QCOMPARE(f.lists(), 0);
        // The decision counts as taken even though nothing was requested. While the rights are
        // still unknown, as in the late test above, attempted stays false.
        QVERIFY(f.host->attempted());
        QVERIFY(f.host->cards().isEmpty());
    }

    void choicesHideEveryCard()
    {
        Fixture f;
        // A single choice covers both items below, actividad_gasto and subusuario_registrado. The
        // list is still requested, because filtering is done on the answer.
        test_support::runTask(f.prefs.setActividadEnabled(false));
        f.service.on("GET", kBase, FakeResponse::json(200, lista({notif(1, "actividad_gasto"), notif(2, "subusuario_registrado")})));
        f.window.show();
        QTRY_COMPARE(f.lists(), 1);
        QTest::qWait(50);
        QVERIFY(f.host->cards().isEmpty());
        QVERIFY(!f.host->layer()->isVisible());
    }

    // The home keeps its clicks outside the cards.
    void homeBelowStillClickable()
    {
        Fixture f;
        // A body of blanks gives a card with no body label, and a lone card brings no button to
        // close all.
        f.service.on("GET", kBase, FakeResponse::json(200, lista({notif(1, "otra", {}, "  ")})));
        f.window.show();
        QTRY_COMPARE(f.host->cards().size(), 1);
        QVERIFY(!f.host->closeAllButton()->isVisible());
        QVERIFY(!f.host->cards().first()->findChild<QLabel *>("notifCuerpo"));
        QSignalSpy clicked(f.homeButton, &QPushButton::clicked);
        QTest::mouseClick(f.homeButton, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // QTest sends the click straight to the button, so a layer lying over it would go
        // unnoticed. Comparing the two areas in host coordinates covers that case.
        QVERIFY(!f.host->layer()->geometry().intersects(QRect(f.homeButton->mapTo(f.host, QPoint()), f.homeButton->size())));
    }

    void dismissOneAndAllWithMarksPending()
    {
        Fixture f;
        f.service.on("GET", kBase, FakeResponse::json(200, lista({notif(1, "otra"), notif(2, "otra"), notif(3, "otra")})));
        // Both marks are held back, so cards that vanish before releaseHeld prove that closing
        // does not wait for the server.
        f.service.on("POST", kBase + "/1/leer", FakeResponse::json(200, "{}").heldBack());
        f.service.on("POST", kBase + "/leer-todas", FakeResponse::json(200, "{}").heldBack());
        f.window.show();
        QTRY_COMPARE(f.host->cards().size(), 3);
        f.host->cards().first()->closeButton()->click();
        QTRY_COMPARE(f.host->cards().size(), 2);
        // Makes sure the first mark has reached the server before the second action begins, so
        // that two calls are really pending at once.
        QTRY_COMPARE(f.service.heldCount(), 1);
        f.host->closeAllButton()->click();
        QTRY_VERIFY(f.host->cards().isEmpty());
        QVERIFY(!f.host->layer()->isVisible());
        QTRY_COMPARE(f.service.heldCount(), 2);
        f.service.releaseHeld();
        // Each mark, once answered, re-reads the list in the background.
        QTRY_COMPARE(f.lists(), 3);
    }

    // Both rows expect the same result: the module opens whether the mark is accepted or answered
    // with a 500.
    void tapMarksThenOpens_data()
    {
        QTest::addColumn<FakeResponse>("mark");
        QTest::newRow("marked") << FakeResponse::json(200, "{}");
        QTest::newRow("mark fails") << FakeResponse::text(500, "x");
    }
    void tapMarksThenOpens()
    {
        QFETCH(FakeResponse, mark);
        Fixture f;
        // The tipo "x" leads nowhere, so the module can only come from the link, where
        // comprobantes stands for fina_comprobantes.
        f.service.on("GET", kBase, FakeResponse::json(200, lista({notif(7, "x", {{"deep_link", "comprobantes"}})})));
        f.service.on("POST", kBase + "/7/leer", mark);
        QString opened;
        const auto reg = ModuleNavigationBus::setTarget([&opened](const QString &id, const std::optional<QString> &) { opened = id; });
        f.window.show();
        QTRY_COMPARE(f.host->cards().size(), 1);
        QTest::mouseClick(f.host->cards().first(), Qt::LeftButton, {}, QPoint(40, 20));
        QTRY_COMPARE(opened, QStringLiteral("fina_comprobantes"));
        QCOMPARE(f.service.requestsTo("POST", kBase + "/7/leer").size(), 1);
        ModuleNavigationBus::clearTarget(reg);
    }

    // Removes the host while the mark of a tapped card is unanswered. What should follow the
    // answer, opening the module and reading the list again, must not happen any more.
    void unmountedMidCall()
    {
        auto f = std::make_unique<Fixture>();
        f->service.on("GET", kBase, FakeResponse::json(200, lista({notif(7, "actividad_gasto")})));
        f->service.on("POST", kBase + "/7/leer", FakeResponse::json(200, "{}").heldBack());
        QString opened;
        const auto reg = ModuleNavigationBus::setTarget([&opened](const QString &id, const std::optional<QString> &) { opened = id; });
        f->window.show();
        QTRY_COMPARE(f->host->cards().size(), 1);
        QTest::mouseClick(f->host->cards().first(), Qt::LeftButton, {}, QPoint(40, 20));
        QTRY_COMPARE(f->service.heldCount(), 1);
        // Deleting a child also takes it out of its parent, so the window will not delete it
        // again. The fixture's pointer is stale from here on and is not used.
        delete f->host;
        f->service.releaseHeld();
        // Lets the released answer arrive and any waiting coroutine resume; without the pause the
        // checks below would pass before anything could go wrong.
        QTest::qWait(100);
        QVERIFY(opened.isEmpty());
        QCOMPARE(f->lists(), 1);
        ModuleNavigationBus::clearTarget(reg);
    }
};

} // namespace tst_notificaciones_cards_host

using tst_notificaciones_cards_host::TstNotificacionesCardsHost;
// Widgets need a QApplication, so this uses the UI main where the API tests use the plain one.
KORVAN_UI_TEST_MAIN(TstNotificacionesCardsHost)
#include "tst_notificaciones_cards_host.moc"
