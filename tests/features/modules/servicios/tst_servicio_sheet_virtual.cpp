/*
 * Drives the service sheet through its three virtual documents (shipper's guide, carrier's guide,
 * weight ticket) against a fake HTTP service, and compares the requests sent with what the sheet
 * then shows. A test usually opens stored service 5 on the stage's tab, sets the fake answers,
 * starts the request coroutine and, where a dialog, an inline form or a held answer interrupts it,
 * deals with that before running the task to its end. The "once" tests share one table and one
 * check: the fake GET counts its reads to decide when the stored number shows, and a manual clock
 * stands in for the waits between look-ups.
 */
#include "core/ui/mireth_feedback.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "features/general/ui/modal_panel_route.h"
#include "manual_task.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QJsonDocument>
#include <QPushButton>

namespace tst_servicio_sheet_virtual {

using namespace servicio_sheet_test;

namespace {

// Client, executing unit, rate, driver and main vehicle; the unit has no secondary vehicle (0).
const QByteArray kMinimos = "\"id_cliente\":3,\"id_ejecutora\":4,\"id_flete\":7,\"id_conductor\":8,\"id_vehiculo\":11,"
                            "\"id_vehiculo_secundario\":0";

// Parsed rather than compared as text, so key order and spacing do not matter. A body that is not
// a JSON object comes back as an empty object.
QJsonObject bodyOf(const FakeRequest &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The expected side of a body comparison, parsed the same way as bodyOf so that numbers and
// strings compare by JSON type: 12.5 does not equal "12.5".
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Gives "POST /path" strings in the order of the list, so one comparison checks method, path,
// order and count together.
QStringList pathsOf(const QList<FakeRequest> &requests)
{
    QStringList out;
    for (const FakeRequest &r : requests)
        out.append(QString::fromLatin1(r.method) + ' ' + r.path);
    return out;
}

// Closes the sheet's dialog with that name once it shows, through the button with that object name.
void answerDialog(QWidget &window, const char *dialog, const char *button)
{
    // The QTRY macros run the event loop while they wait, which lets the suspended request reach
    // the point where it opens its dialog. On a timeout they return from this helper alone; the
    // calling test goes on.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<ModalPanelRoute *>(dialog), 5000);
    auto *route = window.findChild<ModalPanelRoute *>(dialog);
    // The route can be found as a child before it is shown, so visibility is awaited separately
    // before the click.
    QTRY_VERIFY(route->isVisible());
    route->findChild<QPushButton *>(button)->click();
}

// Adds the usual start of these tests: service 5 already saved and its sheet open on one stage.
struct VirtualFixture : Fixture
{
    // The same JSON feeds both the stored service and the object the sheet opens with. The tab
    // changes only after the detail has arrived, and the last event pass lets the tab's widgets
    // react before the test touches them. Tabs used here: 1 shipper, 2 carrier, 3 ticket.
    void openStored(const QByteArray &json, int tab)
    {
        stored(5, json);
        open(servicioDe(5, json));
        waitDetail();
        sheet->goToTab(tab);
        QCoreApplication::processEvents();
    }
};

// The service as each virtual request finds it (cargo saved; for the carrier's
// guide and the ticket, the shipper's guide EG01-1) and, once the request is
// stored, with the stage's number: EG01-77, VT-1 or TK-9.
QByteArray servicioVirtual(const QString &operacion, bool conNumero)
{
    // The later stages carry the shipper's guide even without their own number, since the ticket
    // is refused without it. Example: ("ticket-peso", true) gives the minimum fields, the cargo,
    // EG01-1 and TK-9, while ("remitente", false) gives just the minimum fields and the cargo.
    QByteArray json = kMinimos + ",\"descripcion_carga\":\"Cemento\"";
    if (operacion != "remitente")
        json += ",\"numero_guia_remision\":\"EG01-1\",\"estado_remitente\":\"completo\"";
    else if (conNumero)
        json += ",\"numero_guia_remision\":\"EG01-77\",\"estado_remitente\":\"completo\","
                "\"modo_remitente\":\"virtual\"";
    if (operacion == "transportista" && conNumero)
        json += ",\"numero_guia_transportista\":\"VT-1\",\"estado_transportista\":\"completo\","
                "\"modo_transportista\":\"virtual\"";
    if (operacion == "ticket-peso" && conNumero)
        json += ",\"numero_ticket_peso\":\"TK-9\",\"estado_ticket_peso\":\"completo\"";
    return json;
}

// Must agree with the numbers written by servicioVirtual: checkVirtualOnce answers the POST with
// this one and reads the other back, then expects a single value in the field.
QString numeroVirtual(const QString &operacion)
{
    return operacion == "remitente" ? "EG01-77" : operacion == "transportista" ? "VT-1" : "TK-9";
}

// A reference to the sheet's own controller, valid only while the sheet lives. As in the other
// selectors here, any name but the first two falls through to the ticket.
ServicioTextController &campoNumero(ServicioSheet *sheet, const QString &operacion)
{
    return operacion == "remitente"       ? sheet->numeroGuiaRemisionCtrl()
           : operacion == "transportista" ? sheet->numeroGuiaTransportistaCtrl()
                                          : sheet->numeroTicketCtrl();
}

DocumentoVirtual documentoDe(const QString &operacion)
{
    return operacion == "remitente"       ? DocumentoVirtual::guiaRemitente
           : operacion == "transportista" ? DocumentoVirtual::guiaTransportista
                                          : DocumentoVirtual::ticketPeso;
}

// Calls the sheet's method directly instead of clicking, so the test holds the task and can tell
// when it ends. It also works when the stage's button is closed or out of sight, which the second
// presses need.
QCoro::Task<void> pedirVirtual(ServicioSheet *sheet, const QString &operacion)
{
    return operacion == "remitente"       ? sheet->virtualRemitente()
           : operacion == "transportista" ? sheet->virtualTransportista()
                                          : sheet->virtualTicketPeso();
}

// The stage's request button as the user sees it now.
QPushButton *botonVirtual(ServicioSheet *sheet, const QString &operacion)
{
    // Widgets dropped with deleteLater() are still found by findChildren until their deferred
    // delete runs, so those deletes are forced first; otherwise a replaced button could be
    // returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString name = operacion == "remitente"       ? "servicioRemitenteGenerarVirtual"
                         : operacion == "transportista" ? "servicioTransportistaGenerarVirtual"
                                                        : "ticketGuardarInterno";
    // Stays null when no button of that name would show inside the sheet. isVisibleTo judges
    // visibility relative to the sheet, so a button on a hidden tab is passed over.
    QPushButton *shown = nullptr;
    for (QPushButton *b : sheet->findChildren<QPushButton *>(name))
        if (b->isVisibleTo(sheet))
            shown = b;
    return shown;
}

// Events run and the manual clock moves on by 5 s while `done()` does not hold.
template<typename Done>
bool driveUntil(ManualTime &time, Done done)
{
    // At most 20 rounds of 5 s, that is 100 s on the manual clock, so a condition that never comes
    // true ends the loop instead of hanging the test.
    for (int i = 0; i < 20; ++i) {
        if (runEventsUntilDoneOrWaiting(time, done))
            return true;
        time.advance(5s);
    }
    // The last advance in the loop has had no check after it, so the condition is asked once more.
    return done();
}

// Text left in a hidden banner counts as no message, which lets an expected empty string mean
// "nothing shown".
QString bannerOf(ServicioSheet *sheet)
{
    return sheet->errorBanner()->isVisibleTo(sheet) ? sheet->errorText()->text() : QString();
}

// Every outcome of the fake service for one request, plus a service that
// lists it late, never, or cannot be read.
void addVirtualOnceRows(const QString &operacion)
{
    // Column names and types must match the QFETCH lines of checkVirtualOnce, and each row must
    // stream its values in this order.
    QTest::addColumn<QString>("operacion");
    QTest::addColumn<FakeWriteScenario>("scenario");
    // The read after the store that first shows the number; 0 never, -1 every read fails.
    QTest::addColumn<int>("muestraDesde");
    QTest::addColumn<QString>("texto");    // the banner; empty: hidden
    QTest::addColumn<bool>("abierto");
    QTest::addColumn<bool>("emitido");
    // The Spanish messages differ in wording and gender between the ticket and the guides, so the
    // expected text is picked per document.
    const bool ticket = operacion == "ticket-peso";
    // One row per scenario of the fake service. If it stores the document, the number must be
    // adopted and the banner stay hidden, even when the answer itself was lost; if it does not,
    // the refusal text shows. Either way the request is not left in doubt, so the button stays
    // open.
    for (const FakeWriteScenario s : fake_write::all()) {
        const bool stores = fake_write::stores(s);
        // The first read after the store: the read-back after an answer, or the look-up at once.
        QTest::newRow(fake_write::name(s)) << operacion << s << 1 << (stores ? QString() : "Serie virtual cerrada")
                                           << true << stores;
    }
    // The first two reads after the store still come without the number, so the sheet has to keep
    // looking rather than conclude at once that nothing was registered.
    QTest::newRow("504, shown from the third look-up") << operacion << FakeWriteScenario::gatewayTimeoutAfterCreate << 3
                                                     << QString() << true << true;
    // The reads succeed but the number never appears: the sheet may say it is not there and allow
    // another request. This differs from the next row, where failed reads prove nothing and the
    // button must stay closed.
    QTest::newRow("dropped, never shown")
        << operacion << FakeWriteScenario::dropAfterCreate << 0
        << (ticket ? "El ticket virtual no figura en el servicio: podés pedirlo otra vez."
                   : "La guía virtual no figura en el servicio: podés pedirla otra vez.")
        << true << false;
    QTest::newRow("dropped, the service cannot be read")
        << operacion << FakeWriteScenario::dropAfterCreate << -1
        << (ticket ? "No pudimos comprobar si el ticket virtual se registró. Buscalo en el servicio antes de volver a "
                     "pedirlo."
                   : "No pudimos comprobar si la guía virtual se registró. Buscala en el servicio antes de volver a "
                     "pedirla.")
        << false << false;
}

// One request, sent once: what the sheet shows, whether its button is open
// and the number it took. Unknown rows check again once the service reads.
void checkVirtualOnce()
{
    // Takes one row from start to end: prepare the sheet, send, look at the waiting state, run to
    // the end, then press again to see whether a second POST goes out.
    QFETCH(QString, operacion);
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, muestraDesde);
    QFETCH(QString, texto);
    QFETCH(bool, abierto);
    QFETCH(bool, emitido);
    VirtualFixture f;
    // The shipper's case covers both POSTs of a new service: creation answers id 5 and the virtual
    // request then uses that id in its path. Service 5 is stored beforehand so that reads after
    // the creation find it.
    if (operacion == "remitente") {
        // A new service: it is created first, then its shipper's guide asked for.
        f.stored(5, servicioVirtual(operacion, false));
        f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":5}"));
        f.open(std::nullopt);
        f.sheet->onClienteChanged(3);
        f.sheet->setIdFlete(7);
        Ejecutora e;
        e.idEjecutora = 4;
        e.idResponsable = 8;
        e.idVehiculoPrincipal = 11;
        f.sheet->applyEjecutoraSelection(e);
        f.sheet->descripcionCargaCtrl().setText("Cemento");
        f.sheet->goToTab(1);
    } else {
        // The other stages need a saved service with a shipper's guide, so they start from a
        // stored one.
        f.openStored(servicioVirtual(operacion, false), operacion == "transportista" ? 2 : 3);
    }
    // Kept because a request that yields no number must leave the field as it was.
    const QString antes = campoNumero(f.sheet, operacion).text();
    // The standard deadline is cut to 400 ms before the request starts, so a row that has to wait
    // for it stays short.
    ServiciosDeadlines deadlines;
    deadlines.standard = 400ms;
    f.providers.get<ServiciosRepository>().setDeadlines(deadlines);
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 3, 25), QTime(15, 0), Qt::UTC));
    const QString ruta = kServicios + "5/virtual/" + operacion;
    const QString numero = numeroVirtual(operacion);
    // The fake service keeps the handlers below and outlives this function's later locals, so
    // their state is shared by pointer rather than by reference. The pointers also let the test
    // change desde halfway, and let handlers that captured by copy update the counters.
    auto stored = std::make_shared<bool>(false);
    auto desde = std::make_shared<int>(muestraDesde);
    auto reads = std::make_shared<int>(0);
    auto readsAlStore = std::make_shared<int>(0);
    // When the document is stored, the number of reads so far is noted, so reads made before the
    // store do not count towards muestraDesde.
    f.service.onCreate("POST", ruta, scenario, "{\"numero\":\"" + numero.toUtf8() + "\"}",
                       QStringLiteral("Serie virtual cerrada"), [stored, reads, readsAlStore] {
                           *stored = true;
                           *readsAlStore = *reads;
                       });
    // Example with muestraDesde 3 and one read before the store: readsAlStore is 1, reads 2 and 3
    // come without the number (differences 1 and 2), and read 4 shows it (4 - 1 = 3). Before the
    // store the service always reads normally, even in the row where later reads answer 503.
    f.service.on("GET", kServicios + "5", [=](const FakeRequest &) {
        ++*reads;
        if (*stored && *desde < 0)
            return FakeResponse::json(503, "");
        const bool conNumero = *stored && *desde > 0 && *reads - *readsAlStore >= *desde;
        return FakeResponse::json(200, "{\"data\":" + servicio(5, servicioVirtual(operacion, conNumero)) + "}");
    });

    // The task starts now and is watched, not awaited, so the sheet can be inspected while the
    // request is still open.
    auto pedido = startWatched(pedirVirtual(f.sheet, operacion));
    // Still looking: the button closed, the look-up said.
    if (!runEventsUntilDoneOrWaiting(time, [&] { return pedido->done; })) {
        // Reached only if the flow stopped to wait for the clock. A row that ends without waiting
        // skips these checks, since there is no intermediate state to see.
        QVERIFY(f.sheet->guardando());
        QCOMPARE(bannerOf(f.sheet), operacion == "ticket-peso"
                                        ? "No llegó la respuesta. Estamos comprobando si el ticket virtual se registró…"
                                        : "No llegó la respuesta. Estamos comprobando si la guía virtual se registró…");
        if (muestraDesde < 0)
            saveSnapshotsInThemes(&f.pages.window, "servicio_" + operacion + "_comprobando");
    }
    // Moves the clock in 5 s steps until the request ends, which runs through the pauses between
    // look-ups without real waiting.
    QVERIFY(driveOnManualTime(time, pedido, 5s));
    QVERIFY(!f.sheet->guardando());
    QCOMPARE(bannerOf(f.sheet), texto);
    // The ticket repeats its message in a toast; for the guides the banner alone is checked here.
    if (operacion == "ticket-peso" && !texto.isEmpty())
        QTRY_COMPARE(lastToast(), texto);
    // The user must see the sheet's own wording, not the text of a caught exception.
    QVERIFY(!bannerOf(f.sheet).contains("Exception"));
    QCOMPARE(campoNumero(f.sheet, operacion).text(), emitido ? numero : antes);
    // "Still to be checked" is the exact opposite of an open button: a request whose fate is
    // unknown blocks a new one and offers the check button instead.
    QCOMPARE(f.sheet->virtualPorComprobar(documentoDe(operacion)), !abierto);
    QCOMPARE(f.sheet->comprobarVirtualButton()->isVisibleTo(f.sheet), !abierto);
    // Pictures only of the end states that look different: unconfirmed for every stage, and for
    // the carrier also "not listed" and "refused". The suffix is chosen in that order, so an
    // unconfirmed row never gets another name.
    if (!abierto || (operacion == "transportista" && !emitido &&
                     (muestraDesde == 0 || scenario == FakeWriteScenario::refusedOkFalse)))
        saveSnapshotsInThemes(&f.pages.window, "servicio_" + operacion +
                                               (!abierto ? "_sin_confirmar" : muestraDesde == 0 ? "_no_figura" : "_rechazada"));
    // Once the service exists its shipper's tab waits for a document: only the other stages keep their button in sight.
    if (!emitido && operacion != "remitente") {
        // The pointer is verified before use because botonVirtual gives null when nothing is in
        // sight.
        QPushButton *boton = botonVirtual(f.sheet, operacion);
        QVERIFY(boton);
        QCOMPARE(boton->isEnabled(), abierto);
    }
    // Two POSTs in total are right here, so this branch returns before the single-POST check at
    // the end.
    if (abierto && !emitido) {
        // Known not to be there: a second press asks again.
        auto otra = startWatched(pedirVirtual(f.sheet, operacion));
        QVERIFY(driveOnManualTime(time, otra, 5s));
        QCOMPARE(f.service.requestsTo("POST", ruta).size(), 2);
        return;
    }
    if (!abierto) {
        // Closed: a second press asks nothing; "Comprobar de nuevo" reads the service once more.
        auto otra = startWatched(pedirVirtual(f.sheet, operacion));
        // The second press is run to its end before the reads are allowed to succeed, so any POST
        // it made would be counted below.
        QVERIFY(driveOnManualTime(time, otra, 5s));
        *desde = 1;
        // The click starts work for which the test holds no task, so the end is recognised from
        // the sheet's state: no longer busy and nothing left to check. With desde now 1, the next
        // read shows the number that was stored all along.
        f.sheet->comprobarVirtualButton()->click();
        QVERIFY(driveUntil(time, [&] {
            return !f.sheet->guardando() && !f.sheet->virtualPorComprobar(documentoDe(operacion));
        }));
        QCOMPARE(bannerOf(f.sheet), QString());
        QCOMPARE(campoNumero(f.sheet, operacion).text(), numero);
        QVERIFY(!f.sheet->comprobarVirtualButton()->isVisibleTo(f.sheet));
    }
    // Covers the adopted and the unconfirmed rows: the lost answer, the second press and the new
    // check together must have sent a single POST.
    QCOMPARE(f.service.requestsTo("POST", ruta).size(), 1);
    // In the unconfirmed row the ticket counts as registered by now, because the check just above
    // found it.
    if (operacion == "ticket-peso")
        QCOMPARE(f.sheet->ticketRegistrado(), emitido || !abierto);
}

} // namespace

// Qt Test runs these slots by name and pairs each one with its _data slot, so the two names must
// stay in step. Q_OBJECT in a source file also needs the .moc include at the end.
class TstServicioSheetVirtual : public QObject
{
    Q_OBJECT
private slots:
    void missingMinimaSendNothing();
    void failedCreationEndsTheFlow();
    void remitenteAdoptsTheGuide_data();
    void remitenteAdoptsTheGuide();
    void transportistaCargo_data();
    void transportistaCargo();
    void ticketChecksComeFirst_data();
    void ticketChecksComeFirst();
    void ticketWithoutRateOrShipperGuide();
    void ticketFailureIsShown();
    // The three stages are separate slots over one shared table and check, so a failure names its
    // stage and each can be run alone.
    void remitenteOnce_data() { addVirtualOnceRows("remitente"); }
    void remitenteOnce() { checkVirtualOnce(); }
    void transportistaOnce_data() { addVirtualOnceRows("transportista"); }
    void transportistaOnce() { checkVirtualOnce(); }
    void ticketOnce_data() { addVirtualOnceRows("ticket-peso"); }
    void ticketOnce() { checkVirtualOnce(); }
    void virtualNumberFound_data();
    void virtualNumberFound();
    void endsOfEachDocument_data();
    void endsOfEachDocument();
    void snapshots_data();
    void snapshots();
};

void TstServicioSheetVirtual::missingMinimaSendNothing()
{
    VirtualFixture f;
    // No service yet, and only the client will be filled in, so rate, unit, driver and vehicle are
    // missing.
    f.open(std::nullopt);
    f.sheet->onClienteChanged(3);
    // Shipper's guide: the operation fields mark what is missing, without a dialog.
    runTask(f.sheet->virtualRemitente());
    QVERIFY(f.sheet->mostrarRequeridosOperacion());
    // The flow is already chosen although nothing was sent: picking "virtual" is kept while the
    // user fills in the marked fields.
    QCOMPARE(f.sheet->remitenteFlujo(), std::optional<QString>("virtual"));
    QVERIFY(!f.pages.window.findChild<ModalPanelRoute *>("servicioMinimosVirtualDialog"));
    QVERIFY(!f.sheet->idServicio());

    // Carrier's guide: the dialog lists them; no service is created.
    QCoro::Task<void> t = f.sheet->virtualTransportista();
    answerDialog(f.pages.window, "servicioMinimosVirtualDialog", "servicioMinimosVirtualCerrar");
    runTask(std::move(t));
    QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("virtual"));
    // Checked once for both attempts: neither the shipper's nor the carrier's request wrote
    // anything, not even the creation of the service.
    QVERIFY(f.writes().isEmpty());
    QVERIFY(!f.sheet->idServicio());
}

void TstServicioSheetVirtual::failedCreationEndsTheFlow()
{
    VirtualFixture f;
    // Creation is the first of two steps, and its failure must stop the second: the expected
    // writes hold no POST to the virtual path.
    f.service.on("POST", kServicios, FakeResponse::json(500, "{\"detail\":\"sin conexión a la base\"}"));
    f.open(std::nullopt);
    f.sheet->onClienteChanged(3);
    f.sheet->setIdFlete(7);
    Ejecutora e;
    e.idEjecutora = 4;
    e.idResponsable = 8;
    e.idVehiculoPrincipal = 11;
    f.sheet->applyEjecutoraSelection(e);
    // Shows that the minimum fields are complete, so the error that follows comes from the
    // creation and not from the earlier field check.
    QVERIFY(f.sheet->missingLabelsForVirtualGuia().isEmpty());
    runTask(f.sheet->virtualRemitente());
    QCOMPARE(pathsOf(f.writes()), QStringList{"POST " + kServicios});
    QCOMPARE(f.sheet->error(), std::optional<QString>("Crear servicio falló (500): sin conexión a la base"));
    QVERIFY(f.sheet->errorBanner()->isVisible());
    QVERIFY(!f.sheet->guardando());
    QVERIFY(!f.sheet->idServicio());
}

void TstServicioSheetVirtual::remitenteAdoptsTheGuide_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("estado");
    // The three rows set the order of preference for the number: the service read back (EG01-77)
    // beats the answer (V-12), the answer beats what was typed, and with neither the typed PREV
    // stays.
    QTest::newRow("read back") << QByteArray("{\"numero\":\"V-12\"}") << true << "EG01-77" << "completo";
    QTest::newRow("read back failed") << QByteArray("{\"numero\":\"V-12\"}") << false << "V-12" << "completo";
    QTest::newRow("no number, read back failed") << QByteArray("{}") << false << "PREV" << "completo";
}

void TstServicioSheetVirtual::remitenteAdoptsTheGuide()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, readBack);
    QFETCH(QString, numero);
    QFETCH(QString, estado);
    VirtualFixture f;
    // No cargo and no guide in the saved service, just the date, so the origin and number seen
    // later can be traced to the read-back, the answer or the typed text.
    f.openStored(kMinimos + ",\"fecha_guia_remision\":\"2026-03-20\"", 1);
    f.service.on("POST", kServicios + "5/virtual/remitente", FakeResponse::json(200, answer));
    const QByteArray fresco = kMinimos + ",\"numero_guia_remision\":\"EG01-77\",\"estado_remitente\":\"completo\","
                                         "\"modo_remitente\":\"virtual\",\"origen\":\"LIMA\",\"destino\":\"ICA\"";
    // The service is read just before the request, then read back.
    const FakeResponse antes =
        FakeResponse::json(200, "{\"data\":" + servicio(5, kMinimos + ",\"fecha_guia_remision\":\"2026-03-20\"") + "}");
    // Set after opening, and answered in list order: the first read is the one before the request,
    // the second the read-back, which is the one that may fail.
    f.service.on("GET", kServicios + "5",
                 QList<FakeResponse>{antes, readBack ? FakeResponse::json(200, "{\"data\":" + servicio(5, fresco) + "}")
                                                     : FakeResponse::json(500, "{\"detail\":\"caído\"}")});
    // Typed text that the request must replace, or keep if no number is known at all.
    f.sheet->numeroGuiaRemisionCtrl().setText("PREV");
    f.sheet->descripcionCargaCtrl().setText("  Arena  ");
    runTask(f.sheet->virtualRemitente());

    const QList<FakeRequest> writes = f.writes();
    QCOMPARE(pathsOf(writes), QStringList{"POST " + kServicios + "5/virtual/remitente"});
    // Compared as a whole object, so extra fields fail too. The cargo goes out trimmed ("  Arena
    // " becomes "Arena"), and the secondary vehicle, stored as 0, is left out.
    QCOMPARE(bodyOf(writes.first()),
             objectOf("{\"fecha_guia_remision\":\"2026-03-20\",\"id_cliente\":3,\"id_conductor\":8,\"id_vehiculo\":11,"
                      "\"id_flete\":7,\"id_ejecutora\":4,\"descripcion_carga\":\"Arena\"}"));
    QCOMPARE(f.sheet->numeroGuiaRemisionCtrl().text(), numero);
    QCOMPARE(f.sheet->estadoRemitente(), estado);
    // Holds for the failed read-back as well, so mode and state are set from the accepted request
    // and do not depend on reading the service again.
    QCOMPARE(f.sheet->modoRemitente(), QStringLiteral("virtual"));
    QCOMPARE(f.sheet->origenCtrl().text(), readBack ? QStringLiteral("LIMA") : QString());
    // The read-back's date (none here) wins over the sheet's.
    QCOMPARE(f.sheet->fechaGuiaRemision(), readBack ? std::nullopt : std::optional<QDate>(QDate(2026, 3, 20)));
    QVERIFY(!f.sheet->guardando());
    // A failed read-back is not reported: the guide was issued, and an error could lead the user
    // to ask for it again.
    QVERIFY(!f.sheet->error());
}

void TstServicioSheetVirtual::transportistaCargo_data()
{
    // campo is the text typed, guardada a JSON fragment appended to the saved service (hence its
    // leading comma), accion what is done in the inline form, and form whether that form is
    // expected.
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QByteArray>("guardada");
    QTest::addColumn<QString>("accion");
    QTest::addColumn<bool>("form");
    QTest::addColumn<QString>("enviada"); // "-": nothing sent; "": sent without cargo
    QTest::newRow("cargo typed") << "Arena" << QByteArray() << "" << false << "Arena";
    QTest::newRow("cargo of the saved service") << "" << QByteArray(",\"descripcion_carga\":\"Cemento\"") << "" << false
                                                << "Cemento";
    QTest::newRow("form, continue empty") << "" << QByteArray() << "continuar" << true << "";
    QTest::newRow("form, continue with cargo") << "" << QByteArray() << "escribir" << true << "Palmas";
    QTest::newRow("form, cancel") << "" << QByteArray() << "cancelar" << true << "-";
    QTest::newRow("form, flow changed") << "" << QByteArray() << "flujo" << true << "-";
    QTest::newRow("form, sheet closed") << "" << QByteArray() << "cerrar" << true << "-";
}

void TstServicioSheetVirtual::transportistaCargo()
{
    QFETCH(QString, campo);
    QFETCH(QByteArray, guardada);
    QFETCH(QString, accion);
    QFETCH(bool, form);
    QFETCH(QString, enviada);
    VirtualFixture f;
    f.openStored(kMinimos + guardada, 2);
    f.service.on("POST", kServicios + "5/virtual/transportista", FakeResponse::json(200, "{\"numero\":\"VT-1\"}"));
    // Written only when nothing was saved, because campo is empty in the saved-cargo row and would
    // wipe the value under test.
    if (guardada.isEmpty())
        f.sheet->descripcionCargaCtrl().setText(campo);

    QCoro::Task<void> t = f.sheet->virtualTransportista();
    // Checked with no event loop in between: the call has already run up to its first wait, so it
    // has either opened the form or gone on to the request.
    QCOMPARE(f.sheet->virtualOperacionHost().has_value(), form);
    if (form) {
        QWidget *block = f.sheet->virtualOperacionBlock();
        QVERIFY(block);
        // The block must sit inside the carrier's tab and not float over the sheet as a dialog.
        QCOMPARE(block->parentWidget(), f.sheet->transportistaTab()->virtualOperacionHost());
        QTRY_VERIFY(block->isVisible());
        if (accion == "continuar" || accion == "escribir") {
            if (accion == "escribir")
                f.sheet->descripcionCargaCtrl().setText("Palmas");
            block->findChild<QPushButton *>("virtualOperacionContinuar")->click();
        } else if (accion == "cancelar") {
            block->findChild<QPushButton *>("virtualOperacionCancelar")->click();
        } else if (accion == "flujo") {
            // Choosing another flow while the form is open has to end the waiting request as a
            // cancel does.
            f.sheet->pickTransportistaChoice("automatico");
        } else {
            // The sheet goes away while its own coroutine is waiting for the form. The checks
            // below rely on f.sheet reading as null afterwards.
            delete f.sheet;
        }
    }
    // Must finish in every case, also with the sheet deleted; a wait that nobody ended would show
    // up here as a task that never completes.
    runTask(std::move(t));
    if (!f.sheet)
        QVERIFY(f.writes().isEmpty());
    if (enviada == "-") {
        QVERIFY(f.writes().isEmpty());
        if (f.sheet) {
            QVERIFY(!f.sheet->virtualOperacionHost());
            // The closed form is removed with a deferred delete, so that is forced before checking
            // that the block is gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!f.sheet->virtualOperacionBlock());
        }
        return;
    }
    const QList<FakeRequest> writes = f.writes();
    QCOMPARE(pathsOf(writes), QStringList{"POST " + kServicios + "5/virtual/transportista"});
    const QJsonObject body = bodyOf(writes.first());
    QCOMPARE(body.value("descripcion_carga").toString(), enviada);
    // A missing key also reads as an empty string, so the line above cannot tell "no cargo" from
    // an empty cargo. This one demands that the key be absent when the user continues without it.
    QCOMPARE(body.contains("descripcion_carga"), !enviada.isEmpty());
    QVERIFY(!body.contains("id_vehiculo_secundario"));
    QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QStringLiteral("VT-1"));
    QVERIFY(!f.sheet->virtualOperacionHost());
    if (!guardada.isEmpty())
        QCOMPARE(f.sheet->descripcionCargaCtrl().text(), QStringLiteral("Cemento"));
}

void TstServicioSheetVirtual::ticketChecksComeFirst_data()
{
    // The first six columns are what the sheet holds, as typed. A row then expects either a
    // warning and no request, or an empty warning and the exact body.
    QTest::addColumn<QByteArray>("tarifa");
    QTest::addColumn<QString>("peso");
    QTest::addColumn<QString>("bolsas");
    QTest::addColumn<QString>("bruto");
    QTest::addColumn<QString>("tara");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QByteArray>("payload");
    // A null string: the field left empty, or no warning expected.
    const QString nada;
    QTest::newRow("tonne tariff without weight")
        << QByteArray("tonelada") << nada << nada << nada << nada << "TN"
        << "Peso ticket es requerido (> 0) para tarifa tonelada." << QByteArray();
    QTest::newRow("other tariff, weight 0")
        << QByteArray("otro") << "0" << nada << nada << nada << "TN" << "Peso ticket es requerido (> 0) para tarifa otro."
        << QByteArray();
    QTest::newRow("bag tariff without bags")
        << QByteArray("bolsa") << nada << nada << nada << nada << "TN"
        << "Cantidad de bolsas es requerida (> 0) para tarifa por bolsa." << QByteArray();
    // The bags are valid here (20), so the warning can only come from the weight: optional for
    // this tariff, but not 0 once given.
    QTest::newRow("bag tariff, weight 0")
        << QByteArray("bolsa") << "0" << "20" << nada << nada << "TN"
        << QString::fromUtf8("Ingresa un peso válido (> 0) o déjalo vacío (opcional en tarifa por bolsa).") << QByteArray();
    QTest::newRow("trip tariff, weight 0")
        << QByteArray("viaje") << "0" << nada << nada << nada << "TN"
        << QString::fromUtf8("Ingresa un peso válido (> 0) o déjalo vacío (tarifa: viaje).") << QByteArray();
    // With nothing typed the body holds just the date and the unit; empty fields are left out
    // rather than sent as 0 or null.
    QTest::newRow("trip tariff, no weight: today and TN")
        << QByteArray("viaje") << nada << nada << nada << nada << "TN" << nada
        << QByteArray("{\"fecha_ticket_peso\":\"2026-03-25\",\"unidad_ticket\":\"TN\"}");
    QTest::newRow("bag tariff, 20 bags")
        << QByteArray("bolsa") << nada << "20" << nada << nada << "TN" << nada
        << QByteArray("{\"fecha_ticket_peso\":\"2026-03-25\",\"unidad_ticket\":\"TN\",\"cantidad_bolsas_ticket\":20}");
    // Gross and tare are always sent in kilograms: 30,5 t becomes 30.5 x 1000 = 30500 and 18 t
    // becomes 18000. The ticket weight keeps the chosen unit and goes out as 12.5.
    QTest::newRow("decimal commas, tonnes sent as kilograms")
        << QByteArray("tonelada") << "12,5" << nada << "30,5" << "18" << "TN" << nada
        << QByteArray("{\"fecha_ticket_peso\":\"2026-03-25\",\"unidad_ticket\":\"TN\",\"peso_ticket\":12.5,"
                      "\"peso_bruto_kg\":30500,\"peso_tara_kg\":18000}");
    // With KG chosen nothing is multiplied: 30500 and 18000 go out as typed.
    QTest::newRow("kilogram ticket")
        << QByteArray("tonelada") << "12500" << nada << "30500" << "18000" << "KG" << nada
        << QByteArray("{\"fecha_ticket_peso\":\"2026-03-25\",\"unidad_ticket\":\"KG\",\"peso_ticket\":12500,"
                      "\"peso_bruto_kg\":30500,\"peso_tara_kg\":18000}");
}

void TstServicioSheetVirtual::ticketChecksComeFirst()
{
    QFETCH(QByteArray, tarifa);
    QFETCH(QString, peso);
    QFETCH(QString, bolsas);
    QFETCH(QString, bruto);
    QFETCH(QString, tara);
    QFETCH(QString, unidad);
    QFETCH(QString, warning);
    QFETCH(QByteArray, payload);
    VirtualFixture f;
    // Carries the shipper's guide so that the ticket's first condition holds and the tariff checks
    // are the ones that decide.
    const QByteArray json = kMinimos + ",\"flete_tipo_tarifa\":\"" + tarifa
                            + "\",\"numero_guia_remision\":\"EG01-1\",\"estado_remitente\":\"completo\"";
    f.openStored(json, 3);
    f.service.on("POST", kServicios + "5/virtual/ticket-peso", FakeResponse::json(200, "{}"));
    const QByteArray registrado = json + ",\"numero_ticket_peso\":\"VT-9\",\"estado_ticket_peso\":\"completo\"";
    // Replaced after opening, so the sheet starts without a ticket. The POST answers an empty
    // object, so the VT-9 expected below can only have come from reading the service.
    f.service.on("GET", kServicios + "5", FakeResponse::json(200, "{\"data\":" + servicio(5, registrado) + "}"));
    f.sheet->pesoTicketCtrl().setText(peso);
    f.sheet->cantidadBolsasCtrl().setText(bolsas);
    f.sheet->pesoBrutoCtrl().setText(bruto);
    f.sheet->pesoTaraCtrl().setText(tara);
    f.sheet->setUnidadTicket(unidad);
    runTask(f.sheet->virtualTicketPeso());
    // Holds for refused rows too: the flow is chosen before the fields are checked.
    QCOMPARE(f.sheet->ticketFlujo(), std::optional<QString>("virtual"));
    // A refused row must stop before any write and give the same text in the error and in the
    // toast.
    if (!warning.isEmpty()) {
        QVERIFY(f.writes().isEmpty());
        QCOMPARE(f.sheet->error(), std::optional<QString>(warning));
        QTRY_COMPARE(lastToast(), warning);
        return;
    }
    const QList<FakeRequest> writes = f.writes();
    QCOMPARE(pathsOf(writes), QStringList{"POST " + kServicios + "5/virtual/ticket-peso"});
    QCOMPARE(bodyOf(writes.first()), objectOf(payload));
    QCOMPARE(f.sheet->numeroTicketCtrl().text(), QStringLiteral("VT-9"));
    QVERIFY(f.sheet->ticketRegistrado());
    QVERIFY(!f.sheet->adjuntos());
    QVERIFY(!f.sheet->error());
    QVERIFY(!f.sheet->guardando());
}

void TstServicioSheetVirtual::ticketWithoutRateOrShipperGuide()
{
    VirtualFixture f;
    // Lacks both the shipper's guide and the minimum fields. The guide is checked first: a toast
    // appears, no dialog opens and the flow is not even chosen.
    f.openStored("\"id_cliente\":3", 3);
    runTask(f.sheet->virtualTicketPeso());
    QTRY_COMPARE(lastToast(), QStringLiteral("Completa Guía Remitente (Documento/Virtual) primero."));
    QVERIFY(!f.sheet->ticketFlujo());

    // The first sheet is removed before the same fixture opens a second one.
    delete f.sheet;
    // Now the guide is there but rate, unit, driver and vehicle are not, so the request gets
    // further and stops at the dialog.
    f.openStored("\"id_cliente\":3,\"numero_guia_remision\":\"EG01-1\",\"estado_remitente\":\"completo\"", 3);
    QCoro::Task<void> t = f.sheet->virtualTicketPeso();
    answerDialog(f.pages.window, "servicioMinimosVirtualDialog", "servicioMinimosVirtualCerrar");
    runTask(std::move(t));
    QVERIFY(f.writes().isEmpty());
    QVERIFY(f.sheet->mostrarRequeridosOperacion());
}

void TstServicioSheetVirtual::ticketFailureIsShown()
{
    VirtualFixture f;
    const QByteArray json = kMinimos + ",\"numero_guia_remision\":\"EG01-1\",\"estado_remitente\":\"completo\"";
    f.openStored(json, 3);
    // The raw database message must be turned into one that says the number is already registered
    // ("ya está registrado"), as checked below.
    f.service.on("POST", kServicios + "5/virtual/ticket-peso",
                 FakeResponse::json(409, "{\"detail\":\"duplicate key value violates unique constraint "
                                         "ux_oper_servicios_org_ticket_peso\"}"));
    runTask(f.sheet->virtualTicketPeso());
    QCOMPARE(f.writes().size(), 1);
    // Checked before the value is dereferenced in the next lines.
    QVERIFY(f.sheet->error());
    QVERIFY(f.sheet->error()->contains(QStringLiteral("ya está registrado")));
    QTRY_COMPARE(lastToast(), *f.sheet->error());
    QVERIFY(!f.sheet->guardando());
    QVERIFY(!f.sheet->ticketRegistrado());
}

// The look-up takes a number the snapshot did not carry, whatever else changed.
void TstServicioSheetVirtual::virtualNumberFound_data()
{
    // Fragments appended to a non-empty list of fields, hence the leading commas. An empty one
    // leaves that service without a ticket number.
    QTest::addColumn<QByteArray>("antes");
    QTest::addColumn<QByteArray>("ahora");
    QTest::addColumn<QString>("hallado"); // empty: nothing new
    // Numbers are trimmed before they are compared and returned: " TK-9 " is found as "TK-9", and
    // in the next row "TK-9 " counts as the same number as "TK-9".
    QTest::newRow("none, then one") << QByteArray() << QByteArray(",\"numero_ticket_peso\":\" TK-9 \"") << "TK-9";
    QTest::newRow("the same one") << QByteArray(",\"numero_ticket_peso\":\"TK-9\"")
                                  << QByteArray(",\"numero_ticket_peso\":\"TK-9 \"") << QString();
    // An earlier number does not hide a new one: what counts is the difference from the snapshot,
    // not that the field was empty.
    QTest::newRow("another one") << QByteArray(",\"numero_ticket_peso\":\"TK-8\"")
                                 << QByteArray(",\"numero_ticket_peso\":\"TK-9\"") << "TK-9";
    QTest::newRow("blank") << QByteArray() << QByteArray(",\"numero_ticket_peso\":\"  \"") << QString();
    QTest::newRow("another stage's number") << QByteArray()
                                            << QByteArray(",\"numero_guia_transportista\":\"VT-1\"") << QString();
}

void TstServicioSheetVirtual::virtualNumberFound()
{
    QFETCH(QByteArray, antes);
    QFETCH(QByteArray, ahora);
    QFETCH(QString, hallado);
    // The two services also differ in client and ticket state, so a match cannot depend on the
    // other fields being equal.
    const Servicio ahoraServicio = servicioDe(5, "\"estado_ticket_peso\":\"completo\"" + ahora);
    const IssueMatch<DocumentoVirtualEmitido> m = servicio_virtual::documentoNuevo(
        DocumentoVirtual::ticketPeso, servicioDe(5, "\"id_cliente\":3" + antes), ahoraServicio);
    QCOMPARE(m.kind == IssueMatch<DocumentoVirtualEmitido>::Kind::found, !hallado.isEmpty());
    if (!hallado.isEmpty()) {
        // The record is read only when a match is expected. It carries the trimmed number together
        // with the newer service, as the state in the next check shows.
        QCOMPARE(m.record->numero, hallado);
        QCOMPARE(m.record->servicio->estadoTicketPeso, QStringLiteral("completo"));
    }
}

// The three virtual documents: the end of the login says nothing and frees
// the sheet; a refusal is said once (in the banner, and for the ticket in its
// toast as well).
void TstServicioSheetVirtual::endsOfEachDocument_data()
{
    // The shared helpers supply the columns and rows for both ends, so operacion, finDeSesion,
    // banner and toasts are read below without being declared here.
    addOperationEndColumns();
    addOperationEndRows("shipper's guide", "remitente", "Virtual remitente falló (500): no", {});
    addOperationEndRows("carrier's guide", "transportista", "Virtual transportista falló (500): no", {});
    addOperationEndRows("weight ticket", "ticket-peso", "Virtual ticket falló (500): no",
                        {QStringLiteral("Virtual ticket falló (500): no")});
}

void TstServicioSheetVirtual::endsOfEachDocument()
{
    QFETCH(QString, operacion);
    QFETCH(bool, finDeSesion);
    QFETCH(QString, banner);
    QFETCH(QStringList, toasts);
    VirtualFixture f;
    const int tab = operacion == "remitente" ? 1 : operacion == "transportista" ? 2 : 3;
    // Guide and cargo are both saved so that no stage stops early: the ticket finds its shipper's
    // guide and the carrier does not open its cargo form.
    f.openStored(kMinimos + ",\"numero_guia_remision\":\"EG01-1\",\"estado_remitente\":\"completo\","
                            "\"descripcion_carga\":\"Cemento\"",
                 tab);
    // For the end of the login the answer is held back, which keeps the request open long enough
    // to end the session under it.
    f.service.on("POST", kServicios + "5/virtual/" + operacion,
                 finDeSesion ? FakeResponse::json(200, "{}").heldBack()
                             : FakeResponse::json(500, "{\"detail\":\"no\"}"));
    // Created before the request starts, so that it records any toast shown while the request
    // runs.
    ToastLog shown;
    QCoro::Task<void> running = tab == 1   ? f.sheet->virtualRemitente()
                                : tab == 2 ? f.sheet->virtualTransportista()
                                           : f.sheet->virtualTicketPeso();
    if (finDeSesion) {
        // The login ends only once the request has reached the service and the sheet is busy;
        // ending it earlier would test a request that was never sent.
        QVERIFY(f.waitHeld());
        QVERIFY(f.sheet->guardando());
        f.endLogin();
    }
    runTask(std::move(running));
    // One write in both cases: neither the refusal nor the end of the login leads to a second
    // attempt.
    QCOMPARE(pathsOf(f.writes()), QStringList{"POST " + kServicios + "5/virtual/" + operacion});
    checkOperationEnded(f.sheet, shown, banner, toasts);
    QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("pendiente"));
    QVERIFY(!f.sheet->ticketRegistrado());
}

void TstServicioSheetVirtual::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstServicioSheetVirtual::snapshots()
{
    // Comes first, so an ordinary run skips the test before the theme is changed or a sheet
    // opened.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    useTheme(dark);
    VirtualFixture f;
    f.service.on("GET", kCatalogoCarga, FakeResponse::json(200, "{\"items\":[\"Arena\",\"Cemento\"]}"));
    f.pages.window.resize(720, 900);
    // Saved without cargo, which is what makes the carrier's request open the inline form to be
    // pictured.
    f.openStored(kMinimos, 2);
    QCoro::Task<void> t = f.sheet->virtualTransportista();
    QTRY_VERIFY(f.sheet->virtualOperacionBlock() && f.sheet->virtualOperacionBlock()->isVisible());
    // A short real wait so that the form is laid out and painted before the picture is taken.
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_virtual_carga_inline") + (dark ? "_dark" : ""));
    // Ends the form without continuing, so the waiting request can finish and nothing is sent;
    // without it the next line would wait for an answer that never comes.
    f.sheet->closeVirtualOperacionInline(false);
    runTask(std::move(t));
    QVERIFY(f.writes().isEmpty());
    // The theme outlives the test, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheetVirtual)

} // namespace tst_servicio_sheet_virtual

#include "tst_servicio_sheet_virtual.moc"
