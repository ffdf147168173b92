/*
 * Checks how validation records become text for the user and what the observations dialog does
 * with them. A record is first assigned to a stage, then turned into a readable message, and the
 * messages are grouped by stage; the dialog lists one group and can close, omit or correct. The
 * pure functions are tested from JSON rows, while the dialog tests open a sheet, start its
 * coroutine, press a button found by object name and then run the coroutine to its end. For an
 * omission the PATCH answer must be set before the button is pressed.
 */
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_validaciones.h"
#include "features/general/ui/modal_panel_route.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QPushButton>

namespace tst_servicio_sheet_validaciones {

using namespace servicio_sheet_test;

namespace {

// Text that doesn't parse, or isn't an object, gives an empty record and no error, so a typo in a
// data row shows up as a wrong result and not as a parse failure.
QJsonObject record(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Waits up to 10 seconds for the dialog to exist and be visible, as it opens through the event
// loop. Returns nullptr when the time runs out, so callers check the result before using it. The
// window keeps ownership of the route.
ModalPanelRoute *dialogOf(QWidget &window)
{
    ModalPanelRoute *route = nullptr;
    if (!QTest::qWaitFor([&] {
            return (route = window.findChild<ModalPanelRoute *>("servicioObservacionesDialog")) && route->isVisible();
        }, 10000))
        return nullptr;
    return route;
}

// Takes the texts in the order findChildren gives, so comparing the list checks which buttons
// exist and their order too.
QStringList buttonsOf(ModalPanelRoute *route)
{
    QStringList out;
    for (QPushButton *b : route->findChildren<QPushButton *>())
        out.append(b->text());
    return out;
}

// A route mismatch that belongs to the carrier's stage. It is shared by the message, grouping and
// dialog tests, so changing its values changes the expected text of "origen distinto".
const QByteArray kRutaOrigen = "{\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"pdf_transportista\","
                               "\"campo\":\"origen\",\"esperado\":\"Arequipa\",\"encontrado\":\"Lima\"}";

} // namespace

class TstServicioSheetValidaciones : public QObject
{
    Q_OBJECT
private slots:
    void etapa_data();
    void etapa();
    void mensaje_data();
    void mensaje();
    void grouping();
    void dialogWithoutServiceOnlyCloses();
    void omitirMarksTheStageComplete();
    void omitirFailureKeepsTheStage_data();
    void omitirFailureKeepsTheStage();
    void corregir_data();
    void corregir();
    void snapshots();
};

// The rows fix the order of the sources: etapa first, then stage, then tipo together with fuente,
// and "servicio" when none of them decides.
void TstServicioSheetValidaciones::etapa_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("etapa");
    // The name is trimmed and lowercased before it is compared.
    QTest::newRow("etapa") << QByteArray("{\"etapa\":\" Remitente \"}") << "remitente";
    QTest::newRow("ticket_peso en mayusculas") << QByteArray("{\"etapa\":\"TICKET_PESO\"}") << "ticket";
    QTest::newRow("stage") << QByteArray("{\"stage\":\"transportista\"}") << "transportista";
    QTest::newRow("etapa gana a stage") << QByteArray("{\"etapa\":\"servicio\",\"stage\":\"ticket\"}") << "servicio";
    // An unknown stage name doesn't end the search: "otra" is passed over and "peso_ticket" then
    // leads to the ticket.
    QTest::newRow("etapa desconocida cae a tipo")
        << QByteArray("{\"etapa\":\"otra\",\"tipo\":\"peso_ticket\"}") << "ticket";
    // This tipo names both the carrier and the shipper, so fuente settles it: the same tipo gives
    // "remitente" here and "transportista" in the next case.
    QTest::newRow("ruta con pdf_remitente")
        << QByteArray("{\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"pdf_remitente\"}") << "remitente";
    QTest::newRow("ruta con fuente en mayusculas")
        << QByteArray("{\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"PDF_TRANSPORTISTA\"}") << "transportista";
    QTest::newRow("fuente ticket") << QByteArray("{\"fuente\":\"pdf_ticket\"}") << "ticket";
    // Unlike etapa and fuente, tipo is matched with its case, so "REMITENTE" isn't recognised and
    // the record falls to "servicio".
    QTest::newRow("tipo en mayusculas no cuenta") << QByteArray("{\"tipo\":\"REMITENTE\"}") << "servicio";
    QTest::newRow("nada") << QByteArray("{\"detalle\":\"x\"}") << "servicio";
}

void TstServicioSheetValidaciones::etapa()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, etapa);
    QCOMPARE(servicioEtapaDeValidacion(record(json)), etapa);
}

// Route mismatches get a sentence of their own per campo; other records use their detalle, or else
// a sentence built from tipo. The column hay is false where no message is expected at all.
void TstServicioSheetValidaciones::mensaje_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<bool>("hay");
    // Ends in a comma so that a row can append its own fields. The mixed case in fuente checks
    // that the route texts don't depend on it.
    const QByteArray ruta = "\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"PDF_Transportista\",";
    // The record also carries the detalle "no", which must lose to the specific sentence.
    QTest::newRow("numero de guia")
        << QByteArray("{" + ruta + "\"campo\":\"numero_guia_remision\",\"esperado\":\"EG07-12\",\"encontrado\":\"EG07-13\",\"detalle\":\"no\"}")
        << "El número de guía remitente que figura en el PDF de transportista («EG07-13») no coincide con el registrado "
           "en el servicio («EG07-12»). Comprueba que el documento corresponda a este expediente."
        << true;
    // With no esperado there is nothing to compare, so the text asks for the missing origin
    // instead of reporting a difference.
    QTest::newRow("origen sin valor")
        << QByteArray("{" + ruta + "\"campo\":\"origen\",\"encontrado\":\"Lima\"}")
        << "El PDF indica un punto de partida («Lima») pero el servicio no tiene origen registrado. Complétalo en "
           "Operación o Remitente."
        << true;
    QTest::newRow("origen distinto") << kRutaOrigen
                                     << "El punto de partida en la guía de transportista no coincide con el origen del "
                                        "servicio.\n• En el servicio: Arequipa\n• En el PDF: Lima"
                                     << true;
    // A dash between blanks counts as no value, so this row gets the same kind of text as a
    // missing one.
    QTest::newRow("destino con guion")
        << QByteArray("{" + ruta + "\"campo\":\"destino\",\"esperado\":\" — \",\"encontrado\":\"Ilo\"}")
        << "El PDF indica un punto de llegada («Ilo») pero el servicio no tiene destino registrado. Complétalo en "
           "Operación o Remitente."
        << true;
    QTest::newRow("destino distinto")
        << QByteArray("{" + ruta + "\"campo\":\"destino\",\"esperado\":\"Ilo\",\"encontrado\":\"Tacna\"}")
        << "El punto de llegada en la guía de transportista no coincide con el destino del servicio.\n• En el "
           "servicio: Ilo\n• En el PDF: Tacna"
        << true;
    // A campo without a sentence of its own is named as it stands, and the absent encontrado is
    // shown as "—".
    QTest::newRow("otro campo")
        << QByteArray("{" + ruta + "\"campo\":\"placa\",\"esperado\":\"ABC123\"}")
        << "Se detectó una diferencia en placa. Valor en el servicio: ABC123. Valor en el PDF: —." << true;
    // The trimmed detalle wins over the sentence that tipo alone would give.
    QTest::newRow("detalle") << QByteArray("{\"tipo\":\"peso\",\"detalle\":\"  El peso no cuadra. \"}")
                             << "El peso no cuadra." << true;
    QTest::newRow("solo detalle") << QByteArray("{\"detalle\":\"Revisar\"}") << "Revisar" << true;
    QTest::newRow("solo tipo") << QByteArray("{\"tipo\":\"peso\"}")
                               << "Observación (peso). En el servicio: —. Detectado: —." << true;
    // Numbers and strings are both accepted as values: the JSON number 28 prints as "28", without
    // decimals.
    QTest::newRow("tipo y campo")
        << QByteArray("{\"tipo\":\"peso\",\"campo\":\"peso_neto\",\"esperado\":28,\"encontrado\":\"27.5\"}")
        << "Observación (peso) — peso_neto. En el servicio: 28. Detectado: 27.5." << true;
    // A campo and a value aren't enough: without detalle or tipo there is no message, and grouping
    // leaves such a record out.
    QTest::newRow("sin detalle ni tipo") << QByteArray("{\"campo\":\"origen\",\"esperado\":\"x\"}") << QString() << false;
    QTest::newRow("detalle en blanco sin tipo") << QByteArray("{\"detalle\":\"   \"}") << QString() << false;
}

void TstServicioSheetValidaciones::mensaje()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, mensaje);
    QFETCH(bool, hay);
    const std::optional<QString> m = servicioMensajeLegibleValidacion(record(json));
    QCOMPARE(m.has_value(), hay);
    // The optional is read after has_value() has been checked, and rows without a message skip the
    // text.
    if (hay)
        QCOMPARE(*m, mensaje);
}

// Five records go in and four messages come out. "t1" and "t2" share the ticket stage through its
// two names, the unknown stage "otra" goes to servicio, the route record goes to transportista,
// and the record with just a campo has no message and disappears.
void TstServicioSheetValidaciones::grouping()
{
    const QList<QJsonObject> lista{record("{\"etapa\":\"ticket\",\"detalle\":\"t1\"}"), record("{\"campo\":\"x\"}"),
                                   record("{\"etapa\":\"otra\",\"detalle\":\"s1\"}"), record(kRutaOrigen),
                                   record("{\"etapa\":\"ticket_peso\",\"detalle\":\"t2\"}")};
    const ServicioObservacionesPorEtapa g = servicioObservacionesPorEtapa(lista, nullptr);
    QCOMPARE(g.ticket, (QStringList{"t1", "t2"}));
    QCOMPARE(g.servicio, QStringList{"s1"});
    QCOMPARE(g.transportista.size(), 1);
    QVERIFY(g.remitente.isEmpty());

    // No validations: the service's own docs_json list, skipping what is not a record.
    const Servicio conDocs = servicioDe(
        3, "\"docs_json\":{\"validaciones\":[\"texto\",{\"fuente\":\"pdf_remitente\",\"detalle\":\"r1\"},7]}");
    // Of the three entries in the list, the text and the 7 are skipped, which leaves "r1" for the
    // shipper.
    QCOMPARE(servicioObservacionesPorEtapa({}, &conDocs).remitente, QStringList{"r1"});
    // The sheet's validations win over docs_json.
    QCOMPARE(servicioObservacionesPorEtapa(lista, &conDocs).remitente, QStringList{});
    // Here validaciones is an object and not an array, so it counts as no list, even though the
    // object itself looks like a record.
    const Servicio sinLista = servicioDe(3, "\"docs_json\":{\"validaciones\":{\"detalle\":\"x\"}}");
    QCOMPARE(servicioObservacionesPorEtapa({}, &sinLista), ServicioObservacionesPorEtapa{});
    QCOMPARE(servicioObservacionesPorEtapa({}, nullptr), ServicioObservacionesPorEtapa{});
}

// The last argument is true, as in the tests that do get the omit and correct buttons, yet a sheet
// without a stored service offers just the close button.
void TstServicioSheetValidaciones::dialogWithoutServiceOnlyCloses()
{
    Fixture f;
    f.open(std::nullopt);
    // The coroutine runs until it waits for the dialog and then hands back control. The task is
    // kept so that it can be run to its end after the click.
    QCoro::Task<void> showing = f.sheet->showObservacionesDetalleDialog(
        {QStringLiteral("uno"), QStringLiteral("dos")}, QStringLiteral("Detalle de la observación (transportista)"), true);
    ModalPanelRoute *route = dialogOf(f.pages.window);
    QVERIFY(route);
    QCOMPARE(buttonsOf(route), QStringList{"Cerrar"});
    QCOMPARE(route->findChildren<QLabel *>("servicioObservacionTexto").size(), 2);
    route->findChild<QPushButton *>("servicioObservacionesCerrar")->click();
    runTask(std::move(showing));
    // An empty list shows nothing at all.
    runTask(f.sheet->showObservacionesDetalleDialog({}, QStringLiteral("x"), true));
    // Retried because a closed route may stay in the window until the event loop removes it.
    QTRY_VERIFY(!f.pages.window.findChild<ModalPanelRoute *>("servicioObservacionesDialog"));
}

// Walks through a successful omission: one PATCH, then a reload whose values replace the sheet's.
// The two stored records differ in mode, number and date, so that values left over from the first
// one would be noticed.
void TstServicioSheetValidaciones::omitirMarksTheStageComplete()
{
    Fixture f;
    const QByteArray antes = "\"estado_transportista\":\"observado\",\"modo_transportista\":\"manual\","
                             "\"numero_guia_transportista\":\"T001-5\"";
    f.stored(8, antes, "[" + kRutaOrigen + "]");
    f.open(servicioDe(8, antes));
    f.waitDetail();
    QCOMPARE(f.sheet->observacionesValidacionesPorEtapa(&*f.sheet->servicio()).transportista.size(), 1);
    // The answer carries no fields, so what the sheet shows afterwards has to come from the record
    // stored next.
    f.service.on("PATCH", kServicios + "8/transportista", FakeResponse::json(200, "{}"));
    const QByteArray despues = "\"estado_transportista\":\"completo\",\"modo_transportista\":\"automatico\","
                               "\"numero_guia_transportista\":\" T001-6 \",\"fecha_guia_transportista\":\"2026-03-20\"";
    // Registered after the first detail has loaded and before the click: earlier, the sheet would
    // open without an observation; later, the reload would find the old record.
    f.stored(8, despues, "[]");

    QCoro::Task<void> showing = f.sheet->showObservacionesDetalleDialog(
        f.sheet->observacionesValidacionesPorEtapa(&*f.sheet->servicio()).transportista,
        QStringLiteral("Detalle de la observación (transportista)"), true);
    ModalPanelRoute *route = dialogOf(f.pages.window);
    QVERIFY(route);
    QCOMPARE(buttonsOf(route), (QStringList{"Cerrar", "Omitir", "Corregir"}));
    route->findChild<QPushButton *>("servicioObservacionesOmitir")->click();
    runTask(std::move(showing));

    const QList<FakeRequest> w = f.writes();
    QCOMPARE(w.size(), 1);
    QCOMPARE(w[0].path, kServicios + "8/transportista");
    // The whole body is compared, so sending the mode, number or date along with the state would
    // fail here.
    QCOMPARE(QJsonDocument::fromJson(w[0].body).object(),
             QJsonObject({{"estado_transportista", "completo"}}));
    QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("completo"));
    QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("automatico"));
    QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("automatico"));
    // The stored number has blanks around it and reaches the field trimmed, in place of the
    // earlier "T001-5".
    QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QStringLiteral("T001-6"));
    QCOMPARE(f.sheet->fechaGuiaTransportista(), std::optional<QDate>(QDate(2026, 3, 20)));
    QVERIFY(f.sheet->validaciones().isEmpty());
    QVERIFY(!f.sheet->guardando());
    QVERIFY(!f.sheet->error());
    // Index 2 is the transport tab; its mark has to follow the new state.
    QCOMPARE(f.sheet->tabsData()[2].estado, std::optional<QString>("completo"));
}

// A refusal is said once in the banner; the end of the login says nothing. Either way the stage stays.
void TstServicioSheetValidaciones::omitirFailureKeepsTheStage_data()
{
    QTest::addColumn<bool>("finDeSesion");
    QTest::addColumn<QString>("banner");
    QTest::newRow("refused") << false << QStringLiteral("Actualizar transportista falló (500): No se pudo actualizar");
    QTest::newRow("the login ends") << true << QString();
}

// Calls the omission directly, without the dialog, and ends it in one of two ways. The checks at
// the end are shared, and just the error and its banner depend on the row.
void TstServicioSheetValidaciones::omitirFailureKeepsTheStage()
{
    QFETCH(bool, finDeSesion);
    QFETCH(QString, banner);
    Fixture f;
    const QByteArray antes = "\"estado_transportista\":\"observado\"";
    f.stored(8, antes, "[" + kRutaOrigen + "]");
    f.open(servicioDe(8, antes));
    f.waitDetail();
    // For the end of the login the answer is held back, so that the session ends while the request
    // is still open. The other row gets its refusal straight away.
    f.service.on("PATCH", kServicios + "8/transportista",
                 finDeSesion ? FakeResponse::json(200, "{}").heldBack()
                             : FakeResponse::json(500, "{\"detail\":\"No se pudo actualizar\"}"));
    ToastLog shown;
    QCoro::Task<void> omitting = f.sheet->omitirObservacionTransportista();
    if (finDeSesion) {
        QVERIFY(f.waitHeld());
        // Proves that the busy mark was up during the request, which gives the later check that it
        // is down its meaning.
        QVERIFY(f.sheet->guardando());
        f.endLogin();
    }
    runTask(std::move(omitting));
    QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("observado"));
    QCOMPARE(f.sheet->error().has_value(), !finDeSesion);
    QCOMPARE(f.sheet->errorBanner()->isVisibleTo(f.sheet), !finDeSesion);
    if (!finDeSesion)
        QCOMPARE(f.sheet->errorText()->text(), banner);
    QVERIFY(shown.shown().isEmpty());
    QVERIFY(!f.sheet->guardando());
    // The observation stays in the list, so the user can try again.
    QCOMPARE(f.sheet->validaciones().size(), 1);
}

// The expected tab depends on the state of the service: 5 while it is registrado, 1 once it is
// confirmado.
void TstServicioSheetValidaciones::corregir_data()
{
    QTest::addColumn<bool>("confirmado");
    QTest::addColumn<int>("tab");
    QTest::newRow("abierto: operacion") << false << 5;
    QTest::newRow("confirmado: remitente") << true << 1;
}

void TstServicioSheetValidaciones::corregir()
{
    QFETCH(bool, confirmado);
    QFETCH(int, tab);
    Fixture f;
    const QByteArray json = confirmado ? "\"estado\":\"confirmado\"" : "\"estado\":\"registrado\"";
    f.stored(8, json);
    f.open(servicioDe(8, json));
    f.waitDetail();
    // Neither expected tab is 0, so starting there makes sure that the button caused the move.
    QCOMPARE(f.sheet->currentTab(), 0);
    QCoro::Task<void> showing = f.sheet->showObservacionesDetalleDialog(
        {QStringLiteral("uno")}, QStringLiteral("Detalle de la observación (transportista)"), true);
    ModalPanelRoute *route = dialogOf(f.pages.window);
    QVERIFY(route);
    route->findChild<QPushButton *>("servicioObservacionesCorregir")->click();
    runTask(std::move(showing));
    QTRY_COMPARE(f.sheet->currentTab(), tab);
    // Correcting just leads to the right tab; nothing is sent to the service.
    QVERIFY(f.writes().isEmpty());
}

void TstServicioSheetValidaciones::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(false);
    Fixture f;
    f.stored(8, "\"estado_transportista\":\"observado\"");
    f.open(servicioDe(8, "\"estado_transportista\":\"observado\""));
    f.waitDetail();
    // The messages come from this local list and not from the opened service, so the picture shows
    // both kinds of text, the two-line comparison and the single sentence.
    QList<QJsonObject> lista{record(kRutaOrigen),
                             record("{\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"pdf_transportista\","
                                    "\"campo\":\"numero_guia_remision\",\"esperado\":\"EG07-12\",\"encontrado\":\"EG07-13\"}")};
    QCoro::Task<void> showing = f.sheet->showObservacionesDetalleDialog(
        servicioObservacionesPorEtapa(lista, nullptr).transportista,
        QStringLiteral("Detalle de la observación (transportista)"), true);
    ModalPanelRoute *route = dialogOf(f.pages.window);
    QVERIFY(route);
    QTest::qWait(300);
    saveSnapshot(route, QStringLiteral("servicio_observaciones_dialog"));
    // Closes the dialog without a button, which lets the waiting coroutine finish while the sheet
    // it belongs to still exists.
    route->reject();
    runTask(std::move(showing));
}

KORVAN_UI_TEST_MAIN(TstServicioSheetValidaciones)

} // namespace tst_servicio_sheet_validaciones

#include "tst_servicio_sheet_validaciones.moc"
