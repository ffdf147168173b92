/*
 * Checks the list of trips that still await a carrier's guide, from the texts derived from one
 * trip to loading, filtering and opening. Two tests call the grt_pendientes functions directly;
 * the others show a GuiaTransportistaScreen over PendientesFixture, which serves the trips through
 * a fake service and records what the screen's callbacks receive. Text, months and client go in
 * through setEntradas(): a new text leads to a request after a pause, while months and client only
 * filter the rows already loaded. ManualTime holds that pause still until a test advances it,
 * whereas the answers still come through the event loop and are awaited.
 */
#include "manual_timers.h"
#include "register_test_support.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/api/http.h"
#include "features/modules/facturacion/guias/domain/grt_pendientes_vista.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "routes/servicios_routes.h"
#include "widgets/module_list_card.h"

#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>

namespace tst_guia_transportista_screen {

using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Builds an item through the same conversions a served trip goes through, instead of filling its
// fields by hand. campos is the inside of a JSON object without its braces and may be empty.
GrtPendienteItem itemDe(const QByteArray &campos)
{
    QJsonObject json = QJsonDocument::fromJson("{" + campos + "}").object();
    // An id given in campos is kept, and toInt(57) supplies 57 when there is none. The
    // organisation is set to 1 whatever campos says.
    json.insert(QStringLiteral("id_servicio"), json.value(QLatin1String("id_servicio")).toInt(57));
    json.insert(QStringLiteral("id_organizacion"), 1);
    return grtPendienteFromServicio(Servicio::fromJson(json));
}

// A trip row of the list: its code, date, client document and route.
QByteArray trip(int id, const QByteArray &codigo, const QByteArray &fecha, const QByteArray &doc,
                const QByteArray &more = QByteArray())
{
    // more holds further members without a leading comma; the comma is added only when there are
    // some, so the object stays valid either way. Nothing is escaped, so the arguments must not
    // contain quotes. The client's name comes from the code: EXP-1 gives "Cliente EXP-1".
    return "{\"id_servicio\":" + QByteArray::number(id) + ",\"id_organizacion\":1,\"codigo\":\"" + codigo
        + "\",\"fecha_servicio\":\"" + fecha + "\",\"cliente_nro_doc\":\"" + doc
        + "\",\"cliente_nombre\":\"Cliente " + codigo + "\",\"origen\":\"Lima\",\"destino\":\"Ica\","
          "\"vehiculo_placa\":\"ABC123\"" + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// Gives an empty string when the request carries no search parameter, so a plain load and an empty
// search look the same here.
QString searchOf(const FakeRequest &r)
{
    return QUrlQuery(r.query).queryItemValue(QStringLiteral("search"));
}

// Stands around the screen in place of the rest of the program. It serves no trips of its own: a
// test registers the list before showing the screen.
struct PendientesFixture : RegisterServiceFixture
{
    ServiciosRepository repository{std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(),
                                                                  registerTestOrgId())};
    // Counts the calls of the screen's last callback. The tests expect one for each load that
    // succeeds and is kept, none for a failed or dropped one, and one more after an issue.
    int bandeja = 0;
    // The data of each opened trip in order, which shows whether the screen passed the trip as
    // read again or as listed.
    QList<QJsonObject> abiertos;
    // What the opening callback answers. True reports an issued guide, and the screen then loads
    // the list again.
    bool emitir = false;

    // Both callbacks capture this, so the fixture must be declared before the screen and outlive
    // it.
    GuiaTransportistaScreen::Deps deps()
    {
        return {repository, [this](QJsonObject datos) { return abrir(std::move(datos)); }, [this] { ++bandeja; }};
    }
    // Takes the place of the issuing form: it notes the data and answers at once with emitir, so
    // no dialog has to be driven.
    QCoro::Task<bool> abrir(QJsonObject datos)
    {
        abiertos << datos;
        co_return emitir;
    }
    void serveList(const QList<QByteArray> &rows) { service.on("GET", kServicios, FakeResponse::json(200, listOf(rows))); }
    // Counts the requests the service has received, so an unchanged number proves that the screen
    // asked for nothing.
    int listCalls() const { return int(service.requestsTo("GET", kServicios).size()); }
    ~PendientesFixture()
    {
        // Closes the connections that the network manager would otherwise keep past the fixture,
        // and waits up to 5 seconds for the service to see it. Running out of time is not treated
        // as a failure.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }
};

// Reads the codes through the list model in row order, so the result reflects the filters and not
// just what was served.
QStringList codigos(const GuiaTransportistaScreen &screen)
{
    QStringList out;
    for (int r = 0; r < screen.listModel()->rowCount(); ++r)
        out << screen.listModel()->cellText(r, GuiaTransportistaListModel::Expediente);
    return out;
}

} // namespace

// Tests that show a screen declare the ManualTime first, then the fixture, then the screen. The
// time is thus under control before the screen starts a timer, and the screen is destroyed before
// the callbacks and the repository it uses.
class TstGuiaTransportistaScreen : public QObject
{
    Q_OBJECT
private slots:
    void derivedTexts_data();
    void derivedTexts();
    void emptyBanner_data();
    void emptyBanner();
    void fastTypingLoadsOnceAfterThePause();
    void monthsAndClientFilterWithoutReloading();
    void tableFrom800CardsBelow();
    void staleAnswerIsDropped();
    void failedLoadShowsThePanelAndRetries();
    void openReadsTheTripAgainAndReloadsAfterAnIssue();
    void snapshots();
};

// Goes from a full trip to an empty one. A missing text becomes a dash, except the client's
// document, which stays empty.
void TstGuiaTransportistaScreen::derivedTexts_data()
{
    QTest::addColumn<QByteArray>("campos");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("placa");
    QTest::addColumn<QString>("rutaYPlaca");
    QTest::addColumn<QString>("grr");
    QTest::addColumn<QString>("remitente");
    QTest::addColumn<QString>("cliente");
    QTest::newRow("everything") << QByteArray(R"("origen":"Lima","destino":"Ica","vehiculo_placa":"ABC123",
        "numero_guia_remision":"EG07-118","cliente_nombre":"Minera SAC","cliente_nro_doc":"20111111111")")
                                << "Lima → Ica" << "ABC123" << "Lima → Ica · ABC123" << "EG07-118" << "Minera SAC"
                                << "20111111111";
    // The end point comes from flete_lugar_destino here and from destino in the row above. With no
    // starting point it stands alone, without an arrow.
    QTest::newRow("only the end point") << QByteArray(R"("flete_lugar_destino":"Ica")") << "Ica"
                                        << "—" << "Ica" << "—" << "—" << "";
    // The separating dot appears only when there is a route and a plate to join; a plate alone is
    // shown as it is.
    QTest::newRow("only the plate") << QByteArray(R"("vehiculo_placa":"XYZ789")") << "—" << "XYZ789" << "XYZ789"
                                    << "—" << "—" << "";
    QTest::newRow("neither route nor plate") << QByteArray() << "—" << "—" << "—" << "—" << "—" << "";
}

void TstGuiaTransportistaScreen::derivedTexts()
{
    QFETCH(QByteArray, campos);
    const GrtPendienteItem item = itemDe(campos);
    // QTEST compares with the current row's column of that name, so the expected texts need no
    // QFETCH.
    QTEST(grt_pendientes::rutaCorta(item), "ruta");
    QTEST(grt_pendientes::placa(item), "placa");
    QTEST(grt_pendientes::rutaYPlaca(item), "rutaYPlaca");
    QTEST(grt_pendientes::numeroGuiaRemision(item), "grr");
    QTEST(grt_pendientes::remitenteRazon(item), "remitente");
    QTEST(grt_pendientes::clienteDocumento(item), "cliente");
}

// The rows fix which reason wins when several apply: the search row also has months and a client
// and still names the search, and the client row also has months and names the client.
void TstGuiaTransportistaScreen::emptyBanner_data()
{
    QTest::addColumn<QString>("busqueda");
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QString>("cliente");
    QTest::addColumn<bool>("conItems");
    QTest::addColumn<bool>("positivo");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("nothing pending") << "" << QStringList() << "" << false << true
                                     << "No hay servicios pendientes de guía transportista.";
    // The blanks at the ends are dropped and the inner one stays: "  EXP 9 " is quoted as «EXP 9».
    QTest::newRow("a search") << "  EXP 9 " << QStringList{"2026-03"} << "201" << true << false
                              << "No hay servicios que coincidan con «EXP 9».";
    QTest::newRow("a client") << "" << QStringList{"2026-03"} << "201" << true << false
                              << "No hay servicios pendientes para el cliente seleccionado.";
    // A client made only of blanks counts as no client, so the months are named as the reason.
    QTest::newRow("months alone emptied it") << "" << QStringList{"2025-01"} << " " << true << false
                                             << "No hay servicios pendientes en el período seleccionado.";
    // With nothing loaded the months cannot be what emptied the list, so the good news is shown
    // despite the filter.
    QTest::newRow("months but nothing loaded") << "" << QStringList{"2025-01"} << "" << false << true
                                               << "No hay servicios pendientes de guía transportista.";
}

void TstGuiaTransportistaScreen::emptyBanner()
{
    QFETCH(QString, busqueda);
    QFETCH(QStringList, meses);
    QFETCH(QString, cliente);
    QFETCH(bool, conItems);
    QFETCH(bool, positivo);
    QList<GrtPendienteItem> items;
    // The loaded item tells a list emptied by filters from one that had nothing in it. vacio()
    // receives what was loaded, not what is left after filtering.
    if (conItems)
        items << itemDe(R"("fecha_servicio":"2026-03-05","cliente_nro_doc":"20111111111")");
    grt_pendientes::Filtro filtro;
    // Months and client are assigned only when the row gives them, so empty columns leave the
    // Filtro at its defaults. The " " of one row is not empty and reaches vacio() as it is.
    if (!meses.isEmpty())
        filtro.meses = QSet<QString>(meses.begin(), meses.end());
    if (!cliente.isEmpty())
        filtro.clienteDocumento = cliente;
    const grt_pendientes::Vacio v = grt_pendientes::vacio(busqueda, filtro, items);
    QCOMPARE(v.positivo, positivo);
    // Only the positive banner has a title; the others carry just their message.
    QCOMPARE(v.titulo, positivo ? std::optional<QString>(QStringLiteral("Todo al día")) : std::nullopt);
    QTEST(v.mensaje, "mensaje");
}

// The texts go in at 0, 200 and 400 ms of manual time. At 600 ms nothing has been asked, because
// each new text starts the pause again. At 700 ms, 300 after the last one, a single request leaves
// with "EXP".
void TstGuiaTransportistaScreen::fastTypingLoadsOnceAfterThePause()
{
    ManualTime time;
    PendientesFixture f;
    f.serveList({trip(1, "EXP-1", "2026-03-05", "20111111111")});
    GuiaTransportistaScreen screen(f.deps());
    screen.resize(900, 600);
    screen.show();
    QTRY_COMPARE(screen.listModel()->rowCount(), 1);
    // The first load leaves when the screen is shown, without any pause: no manual time has passed
    // yet.
    QCOMPARE(f.listCalls(), 1);
    QCOMPARE(f.bandeja, 1);
    for (const QString &t : {QStringLiteral("E"), QStringLiteral("EX"), QStringLiteral("EXP")}) {
        screen.setEntradas({t, std::nullopt, std::nullopt});
        time.advance(200ms);
    }
    QCOMPARE(f.listCalls(), 1);
    time.advance(100ms);
    QTRY_COMPARE(f.listCalls(), 2);
    QCOMPARE(searchOf(f.service.requestsTo("GET", kServicios).last()), QStringLiteral("EXP"));
    // Waits for the search to finish, so the repeated text is judged against a completed load and
    // not one still on its way.
    QTRY_VERIFY(!screen.loading());
    // The same search again asks nothing.
    screen.setEntradas({QStringLiteral("EXP"), std::nullopt, std::nullopt});
    time.advance(1000ms);
    QCOMPARE(f.listCalls(), 2);
}

// Three trips are served once and then narrowed by month and client. Each result is compared
// straight after setEntradas(), without waiting, because filtering needs no answer from the
// service.
void TstGuiaTransportistaScreen::monthsAndClientFilterWithoutReloading()
{
    ManualTime time;
    PendientesFixture f;
    f.serveList({trip(1, "EXP-1", "2026-03-05", "20111111111"), trip(2, "EXP-2", "2026-04-02", "20222222222"),
                 trip(3, "EXP-3", "2026-03-20", "20222222222")});
    GuiaTransportistaScreen screen(f.deps());
    screen.resize(900, 600);
    screen.show();
    QTRY_COMPARE(codigos(screen), (QStringList{"EXP-1", "EXP-2", "EXP-3"}));

    screen.setEntradas({QString(), QSet<QString>{QStringLiteral("2026-03")}, std::nullopt});
    QCOMPARE(codigos(screen), (QStringList{"EXP-1", "EXP-3"}));
    // The client's number is matched without its outer blanks. EXP-1 drops out for its client and
    // EXP-2 for its month, April, which leaves EXP-3.
    screen.setEntradas({QString(), QSet<QString>{QStringLiteral("2026-03")}, QStringLiteral(" 20222222222 ")});
    QCOMPARE(codigos(screen), QStringList{"EXP-3"});
    screen.setEntradas({QString(), QSet<QString>{QStringLiteral("2025-12")}, std::nullopt});
    QCOMPARE(screen.listState(), RecordListScreen::ListState::empty);
    QVERIFY(screen.vacioBanner());
    QCOMPARE(screen.vacioBanner()->mensajeLabel()->text(),
             QStringLiteral("No hay servicios pendientes en el período seleccionado."));
    QVERIFY(!screen.vacioBanner()->positivo());
    // An empty set of months filters nothing, just like no set at all.
    screen.setEntradas({QString(), QSet<QString>(), std::nullopt});
    QCOMPARE(codigos(screen).size(), 3);
    // A second is well past the search pause, so a reload waiting on it would have been sent by
    // now.
    time.advance(1000ms);
    QCOMPARE(f.listCalls(), 1);
}

// Fixes the edge of the layout: 800 pixels still give the table, and one pixel less gives the
// cards. Both views show the same model, so the same trip is checked in each.
void TstGuiaTransportistaScreen::tableFrom800CardsBelow()
{
    ManualTime time;
    PendientesFixture f;
    f.serveList({trip(1, "EXP-1", "2026-03-05", "20111111111", "\"numero_guia_remision\":\"EG07-118\"")});
    GuiaTransportistaScreen screen(f.deps());
    screen.resize(800, 600);
    screen.show();
    QTRY_COMPARE(screen.listState(), RecordListScreen::ListState::list);
    QVERIFY(!screen.showingCards());
    QVERIFY(screen.table()->isVisible());
    GuiaTransportistaListModel *m = screen.listModel();
    QCOMPARE(m->cellText(0, GuiaTransportistaListModel::GuiaRemitente), QStringLiteral("EG07-118"));
    QCOMPARE(m->cellText(0, GuiaTransportistaListModel::Ruta), QStringLiteral("Lima → Ica"));
    QCOMPARE(m->cellText(0, GuiaTransportistaListModel::Flujo), QStringLiteral("Emitir guía"));
    screen.resize(799, 600);
    QTRY_VERIFY(screen.showingCards());
    QVERIFY(screen.cardsView()->isVisible());
    // Card is a column of the same model. Its text is the title, and the other parts of the card
    // come from the delegate's roles.
    const QModelIndex card = m->index(0, GuiaTransportistaListModel::Card);
    QCOMPARE(card.data().toString(), QStringLiteral("GRT · EXP-1"));
    QCOMPARE(card.data(ModuleDataMasterListDelegate::TitleMetaRole).toString(), QStringLiteral("EG07-118"));
    QCOMPARE(card.data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList(),
             (QStringList{"Cliente EXP-1", "Lima → Ica · ABC123"}));
}

// The first search is kept unanswered until a later one has filled the list. Its answer then
// arrives last and must change neither the rows nor the callback count.
void TstGuiaTransportistaScreen::staleAnswerIsDropped()
{
    ManualTime time;
    PendientesFixture f;
    // The answer depends on the search text, so the two requests can be told apart: only "viejo"
    // is held back, and "nuevo" is answered at once.
    f.service.on("GET", kServicios, [](const FakeRequest &r) {
        if (searchOf(r) == QLatin1String("viejo"))
            return FakeResponse::json(200, listOf({trip(9, "VIEJO", "2026-03-05", "1")})).heldBack();
        return FakeResponse::json(200, listOf({trip(1, "NUEVO", "2026-03-05", "1")}));
    });
    GuiaTransportistaScreen screen(f.deps(), {QStringLiteral("viejo"), std::nullopt, std::nullopt});
    screen.resize(900, 600);
    // Created before the screen is shown, so the first request cannot be held without being
    // counted.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    screen.show();
    QTRY_COMPARE(held.size(), 1);
    screen.setEntradas({QStringLiteral("nuevo"), std::nullopt, std::nullopt});
    time.advance(300ms);
    QTRY_COMPARE(codigos(screen), QStringList{"NUEVO"});
    QVERIFY(!screen.loading());
    // Created only after the new rows are in, so the one reply it counts is the old search's.
    QSignalSpy finished(&networkManager(), &QNetworkAccessManager::finished);
    QCOMPARE(f.service.releaseHeld(), 1);
    // That nothing changed means something only once the old reply has ended and pending events
    // have run. Without this wait the check could pass before the screen had seen the answer.
    QTRY_COMPARE(finished.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(codigos(screen), QStringList{"NUEVO"});
    QCOMPARE(f.bandeja, 1);
}

void TstGuiaTransportistaScreen::failedLoadShowsThePanelAndRetries()
{
    ManualTime time;
    PendientesFixture f;
    // The answers are used in order: the load on showing fails, the retry click succeeds and the
    // explicit cargar() fails again.
    f.service.on("GET", kServicios,
                 QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Caído\"}"),
                                     FakeResponse::json(200, listOf({trip(1, "EXP-1", "2026-03-05", "1")})),
                                     FakeResponse::json(500, "{\"detail\":\"Caído\"}")});
    GuiaTransportistaScreen screen(f.deps());
    screen.resize(900, 600);
    screen.show();
    QTRY_COMPARE(screen.listState(), RecordListScreen::ListState::error);
    QVERIFY(screen.errorPanel());
    QCOMPARE(screen.errorPanel()->tituloMostrado(), QStringLiteral("No se pudieron cargar los pendientes"));
    // A failed load does not reach the callback.
    QCOMPARE(f.bandeja, 0);
    screen.errorPanel()->reintentar()->click();
    QTRY_COMPARE(codigos(screen), QStringList{"EXP-1"});
    // A failed reload keeps the trips shown.
    runTask(screen.cargar());
    QCOMPARE(codigos(screen), QStringList{"EXP-1"});
    QVERIFY(screen.error().has_value());
    // The state turns to error although the rows stay, so a caller must not take this state to
    // mean an empty list; the table remains visible with the old trips.
    QCOMPARE(screen.listState(), RecordListScreen::ListState::error);
    QVERIFY(screen.table()->isVisibleTo(&screen));
}

// Opens the same trip three times: closed without issuing, closed after issuing, and with its own
// request failing. The counts of openings, loads and callback calls tell the cases apart.
void TstGuiaTransportistaScreen::openReadsTheTripAgainAndReloadsAfterAnIssue()
{
    ManualTime time;
    PendientesFixture f;
    f.serveList({trip(4, "EXP-4", "2026-03-05", "1")});
    // Only this answer has descripcion_carga; the listed row does not. The key therefore shows
    // which of the two was passed to the callback.
    f.service.on("GET", servicioPath(4),
                 FakeResponse::json(200, "{\"data\":" + trip(4, "EXP-4", "2026-03-05", "1", "\"descripcion_carga\":\"Fresco\"")
                                             + "}"));
    GuiaTransportistaScreen screen(f.deps());
    screen.resize(900, 600);
    screen.show();
    QTRY_COMPARE(codigos(screen).size(), 1);
    const GrtPendienteItem item = screen.items().first();

    // Closed without issuing: nothing more.
    runTask(screen.abrir(item));
    QCOMPARE(f.abiertos.size(), 1);
    QCOMPARE(f.abiertos.first().value(QStringLiteral("descripcion_carga")).toString(), QStringLiteral("Fresco"));
    QCOMPARE(f.listCalls(), 1);
    QCOMPARE(f.bandeja, 1);

    f.emitir = true;
    runTask(screen.abrir(item));
    QCOMPARE(f.abiertos.size(), 2);
    QCOMPARE(f.listCalls(), 2);
    // Once for the load, once after the issue.
    QCOMPARE(f.bandeja, 3);

    // A trip that cannot be read again opens with the listed data.
    f.service.on("GET", servicioPath(4), FakeResponse::json(500, "{}"));
    // Back to false, so that this opening is not followed by a reload.
    f.emitir = false;
    runTask(screen.abrir(item));
    QCOMPARE(f.abiertos.size(), 3);
    QVERIFY(!f.abiertos.last().contains(QStringLiteral("descripcion_carga")));
}

// Pictures the table, the cards and the empty banner in both themes, from one fixture and a new
// screen per theme.
void TstGuiaTransportistaScreen::snapshots()
{
    ManualTime time;
    PendientesFixture f;
    f.serveList({trip(1, "EXP-1", "2026-03-05", "20111111111", "\"numero_guia_remision\":\"EG07-118\""),
                 trip(2, "EXP-2", "2026-03-06", "20222222222")});
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Built after useTheme(), so the screen is created under the theme it is pictured in.
        GuiaTransportistaScreen screen(f.deps());
        screen.resize(1000, 420);
        screen.show();
        QTRY_COMPARE(codigos(screen).size(), 2);
        QTest::qWait(20);
        saveSnapshot(&screen, QStringLiteral("grt_pendientes_tabla_") + tema);
        // 420 pixels is below the table's limit of 800, so the same screen changes to cards.
        screen.resize(420, 520);
        QTRY_VERIFY(screen.showingCards());
        QTest::qWait(20);
        saveSnapshot(&screen, QStringLiteral("grt_pendientes_tarjetas_") + tema);
        // No served trip is from 2020-01, so the filter empties the list and brings up the banner
        // at the width of the cards.
        screen.setEntradas({QString(), QSet<QString>{QStringLiteral("2020-01")}, std::nullopt});
        QTest::qWait(20);
        saveSnapshot(&screen, QStringLiteral("grt_pendientes_vacio_") + tema);
    }
    // Puts the light theme back, since it is not tied to the screen or the fixture.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaTransportistaScreen)

} // namespace tst_guia_transportista_screen

#include "tst_guia_transportista_screen.moc"
