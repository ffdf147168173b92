/*
 * Drives a service sheet's document stages (shipper's guide, carrier's guide, weight ticket) from
 * the upload button to the service's answer, against a fake service that also records the requests
 * it gets. A test stores a record, opens the sheet on it, sets the canned answers and the file to
 * pick, and then uploads; the sheet answers with an inline panel that is confirmed or cancelled.
 * The checks read three places: the requests sent, the sheet's cached document, and the last
 * toast. Order matters throughout: answers and the file are set before the click that needs them,
 * and the recorded requests are cleared just before the step whose writes are judged.
 */
#include "core/ui/mireth_toast.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_shared.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_transportista.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "multipart_parts.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>

namespace tst_servicio_sheet_document_flow {

using namespace test_support;
using namespace servicio_sheet_test;

// The whole path of a stage's document: the tab's upload, the proposal, the
// panel with its form, "Continuar" and the service's answer.

namespace {

// Client 7 with its one rate 1, unit 5 driven by driver 1 with vehicle 11.
const QByteArray kBase = "\"id_cliente\":7,\"id_flete\":1,\"id_ejecutora\":5";
// Both constants are JSON members without the enclosing braces, so a test can append more with a
// leading comma. This one is built from kBase at start-up and has to stay below it in the file.
const QByteArray kRemitenteCompleto = kBase + ",\"numero_guia_remision\":\"EG07-123\",\"estado_remitente\":\"completo\"";

// The base fixture plus the steps the flows share. Each test row builds its own on the stack, so
// neither records, canned answers nor recorded requests pass from one row to the next.
struct FlowFixture : Fixture
{
    // Fills the registers so that the ids agree with each other: unit 5 names driver 1 and vehicle
    // 11, and rate 1 belongs to client 7. The proposals in the tests use the same tax number
    // 20123456789 and the same driver's document 10000001, so changing one here means changing it
    // there too.
    FlowFixture()
    {
        provideEjecutoras({"{\"id_ejecutora\":5,\"nombre\":\"FLOTA NORTE\",\"id_responsable\":1,"
                           "\"id_vehiculo_principal\":11,\"es_activo\":true}"});
        registers({"{\"id_cliente\":7,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA BETA S.A.\","
                   "\"es_activo\":true}"},
                  {"{\"id_conductor\":1,\"dni_conductor\":\"10000001\",\"nombre_conductor\":\"ROSA QUISPE\","
                   "\"es_activo\":true}"},
                  {"{\"id_vehiculo\":11,\"placa\":\"ABC123\",\"es_activo\":true}"},
                  {"{\"id_flete\":1,\"id_cliente\":7,\"es_activo\":true,\"monto_base\":1200.5,\"moneda\":\"PEN\","
                   "\"tipo_tarifa\":\"tonelada\",\"lugar_origen_detalle\":\"LIMA\",\"lugar_destino_detalle\":\"ICA\"}"});
    }

    // Stores the record before the sheet is opened on it, then waits for the detail, so the caller
    // starts from a loaded sheet.
    void openStored(int id, const QByteArray &json)
    {
        stored(id, json);
        open(servicioDe(id, json));
        waitDetail();
    }

    // The panel the sheet placed in the stage's tab, once it stands still.
    InlineConfirmPanel *panelAbierto(InlineConfirmMode mode)
    {
        // Polls for up to 10 seconds. The null test on the panel comes before the calls through
        // it, because the sheet can be active before the panel exists. On a time-out the result is
        // nullptr, so callers check it before any use.
        if (!QTest::qWaitFor([&] { return sheet->inlineConfirmActivo() && sheet->inlineConfirmPanel()
                                          && sheet->inlineConfirmPanel()->mode() == mode
                                          && sheet->inlineConfirmPanel()->isVisible(); },
                             10000))
            return nullptr;
        InlineConfirmPanel *p = sheet->inlineConfirmPanel();
        // A panel still growing is usable too; the wait only steadies snapshots.
        (void)QTest::qWaitFor([p] { return p->sizeAnimation()->state() == QAbstractAnimation::Stopped; }, 5000);
        return p;
    }

    // "Continuar" pressed as the user does, waiting for the outcome.
    bool continuar(InlineConfirmPanel *p)
    {
        // The spy is connected before the click so that no signal is missed. wait() counts just
        // the signals that come while it runs, so the outcome has to arrive through the event
        // loop. A true result says that the confirmation ended, not that it succeeded: the rows
        // with a failing stage get true as well.
        QSignalSpy done(p, &InlineConfirmPanel::confirmFinished);
        p->continuarButton()->click();
        return done.wait(10000);
    }

    // Gives the recorded writes in order as "METHOD path", for example "POST " followed by the
    // stage's path, so that one comparison covers number, order, method and target.
    QStringList writePaths() const
    {
        QStringList out;
        for (const FakeRequest &r : writes())
            out << QString::fromLatin1(r.method) + ' ' + r.path;
        return out;
    }

    // The switch has no default, which lets the compiler warn when a mode is added without a case.
    // The return after it serves a value outside the enum.
    QWidget *tabDe(InlineConfirmMode mode) const
    {
        switch (mode) {
        case InlineConfirmMode::remitente:
            return sheet->remitenteTab();
        case InlineConfirmMode::transportista:
            return sheet->transportistaTab();
        case InlineConfirmMode::ticket:
            return sheet->ticketTab();
        }
        return nullptr;
    }

    // The stage's tab, its OCR switch and its upload button, as a user reaches them.
    void subir(InlineConfirmMode mode, bool ocr)
    {
        // The click opens the file picker, so chooseFile() has to come first. The carrier's and
        // ticket tabs also need the "automatico" choice before their switch and button are used;
        // the shipper's tab has no such step. The switch is set to a state, not toggled, so its
        // default does not matter.
        switch (mode) {
        case InlineConfirmMode::remitente:
            sheet->goToTab(1);
            sheet->remitenteTab()->ocrSwitch()->setChecked(ocr);
            sheet->remitenteTab()->subirButton()->click();
            break;
        case InlineConfirmMode::transportista:
            sheet->goToTab(2);
            sheet->pickTransportistaChoice("automatico");
            sheet->transportistaTab()->ocrSwitch()->setChecked(ocr);
            sheet->transportistaTab()->subirButton()->click();
            break;
        case InlineConfirmMode::ticket:
            sheet->goToTab(3);
            sheet->pickTicketChoice("automatico");
            sheet->ticketTab()->ocrSwitch()->setChecked(ocr);
            sheet->ticketTab()->uploadButton()->click();
            break;
        }
    }
};

// True when the sheet holds nothing of the stage's document. Its negation is weak: it holds as
// soon as one of the values is left. The ticket case looks at no file name, unlike the two guides.
bool cacheVacia(ServicioSheet *s, InlineConfirmMode mode)
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        return !s->remitenteExtraido() && !s->remitenteArchivoBytes() && !s->remitenteArchivoNombre()
               && !s->remitenteSoloAdjunto();
    case InlineConfirmMode::transportista:
        return !s->transportistaExtraido() && !s->transportistaArchivoBytes() && !s->transportistaArchivoNombre()
               && !s->transportistaSoloAdjunto();
    case InlineConfirmMode::ticket:
        return !s->ticketExtraido() && !s->ticketArchivoBytes() && !s->ticketSoloAdjunto();
    }
    return false;
}

// The stage's segment in the confirm path: for record 30 the shipper's guide gives
// "30/auto/remitente/confirm" under kServicios.
QString etapa(InlineConfirmMode mode)
{
    switch (mode) {
    case InlineConfirmMode::remitente:
        return QStringLiteral("remitente");
    case InlineConfirmMode::transportista:
        return QStringLiteral("transportista");
    case InlineConfirmMode::ticket:
        return QStringLiteral("ticket-peso");
    }
    return {};
}

} // namespace

} // namespace tst_servicio_sheet_document_flow

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed above and opened again below. It comes before the class because addColumn and QFETCH
// need the type to be known.
Q_DECLARE_METATYPE(InlineConfirmMode)

namespace tst_servicio_sheet_document_flow {

// Each test reads its rows from the matching _data slot. The class lives in a .cpp file and uses
// Q_OBJECT, so the .moc include at the end of the file must stay.
class TstServicioSheetDocumentFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }
    // Runs after each row, a failed one included, so an overlay left by a ticket panel cannot
    // cover the next row's window.
    void cleanup() { InlineConfirmPanel::dismissTicketFloatOverlay(); }

    // A guide from the tab's button to the confirmed stage, and a failing stage call.
    void guias_data()
    {
        // "inicial" is the record before the upload and "leido" the one the service holds once the
        // stage is confirmed. "propuesta" is the answer to the extraction, "partes" the exact
        // multipart fields in the order sent, and "falla" makes the confirm call answer 500.
        QTest::addColumn<InlineConfirmMode>("mode");
        QTest::addColumn<bool>("ocr");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<QByteArray>("inicial");
        QTest::addColumn<QByteArray>("propuesta");
        QTest::addColumn<QStringList>("partes");
        QTest::addColumn<QByteArray>("leido");

        // Carries the series "EG07" but no full guide number. That gap keeps the panel from being
        // confirmed until the test types the number.
        const QByteArray remitente = "{\"ok\":true,\"extracted_remitente\":{\"es_guia_remision\":true,\"serie_eg\":"
                                     "\"EG07\",\"serie_ok\":true,\"fecha_guia_remision\":\"05/03/2026\","
                                     "\"remitente_ruc\":\"20123456789\",\"conductor_dni\":\"10000001\"}}";
        // The number is in upper case although the test types "eg07-123", so the row also covers
        // that conversion. The three ids match the stored record and the registers.
        const QStringList remPartes{"numero_guia_remision=EG07-123", "fecha_guia_remision=05/03/2026", "id_cliente=7",
                                    "id_flete=1", "id_ejecutora=5", "file=guia.pdf (application/pdf)"};
        const QByteArray transportista = "{\"ok\":true,\"extracted_transportista\":{\"numero_guia_transportista\":"
                                         "\"EG04-1\",\"fecha_guia_transportista\":\"07/03/2026\",\"tipo_ok\":true}}";
        const QStringList traPartes{"numero_guia_transportista=EG04-1", "fecha_guia_transportista=07/03/2026",
                                    "file=grt.pdf (application/pdf)"};
        const QByteArray pend = ",\"estado_remitente\":\"pendiente\"";
        const QByteArray remLeido = kRemitenteCompleto + ",\"modo_remitente\":\"automatico\"";
        const QByteArray traLeido = kRemitenteCompleto + ",\"numero_guia_transportista\":\"EG04-1\","
                                                         "\"estado_transportista\":\"completo\"";
        // Each extracted guide runs twice, once with the stage call succeeding and once with it
        // failing. The suffix keeps the row names apart.
        for (bool falla : {false, true}) {
            const char *f = falla ? ", stage fails" : "";
            QTest::addRow("shipper's guide extracted%s", f)
                << InlineConfirmMode::remitente << true << falla << kBase + pend << remitente << remPartes << remLeido;
            QTest::addRow("carrier's guide extracted%s", f) << InlineConfirmMode::transportista << true << falla
                                                            << kRemitenteCompleto << transportista << traPartes
                                                            << traLeido;
        }
        // With the switch off there is no proposal: number and date come from the test, and the
        // same two values have to turn up in the multipart fields.
        QTest::newRow("carrier's guide attached only")
            << InlineConfirmMode::transportista << false << false << kRemitenteCompleto << QByteArray()
            << QStringList{"numero_guia_transportista=EG04-77", "fecha_guia_transportista=02/03/2026",
                           "file=grt.pdf (application/pdf)"}
            << kRemitenteCompleto + ",\"numero_guia_transportista\":\"EG04-77\",\"estado_transportista\":\"completo\"";
    }

    void guias()
    {
        QFETCH(InlineConfirmMode, mode);
        QFETCH(bool, ocr);
        QFETCH(bool, falla);
        QFETCH(QByteArray, inicial);
        QFETCH(QByteArray, propuesta);
        QFETCH(QStringList, partes);
        QFETCH(QByteArray, leido);
        FlowFixture f;
        f.pages.window.resize(1280, 800);
        f.openStored(30, inicial);
        const bool esRemitente = mode == InlineConfirmMode::remitente;
        // The extraction gets an answer just for the rows that use it; the attached-only row sets
        // none.
        if (ocr)
            f.service.on("POST", esRemitente ? kAutoRemitente : kAutoTransportista,
                         FakeResponse::json(200, propuesta));
        const QString stagePath = kServicios + "30/auto/" + etapa(mode) + "/confirm";
        // The text "disco lleno" in the failing answer is looked for in the toast later, which
        // shows that the service's own message reaches the user.
        f.service.on("POST", stagePath,
                     falla ? FakeResponse::json(500, "{\"message\":\"disco lleno\"}")
                           : FakeResponse::json(200, servicio(30)));
        f.service.on("PUT", kServicios + "30", FakeResponse::json(200, "{}"));
        const QByteArray pdf = pdfDe("GUIA");
        // The file name differs by stage because it is part of the expected "file=" field.
        f.chooseFile(esRemitente ? "guia.pdf" : "grt.pdf", pdf);

        f.subir(mode, ocr);
        InlineConfirmPanel *p = f.panelAbierto(mode);
        QVERIFY(p);
        QVERIFY(f.tabDe(mode)->isAncestorOf(p));
        QCOMPARE(f.picks, 1);

        // The stage's own form fills the slot; what the proposal lacks is typed in.
        if (esRemitente) {
            auto *form = p->findChild<InlineConfirmPanelRemitenteExt *>();
            QVERIFY(form);
            // The ids are polled because the panel may still be filling them in when it becomes
            // visible. They have to be there before the number is typed, or the refusal checked
            // below could be due to a missing id instead of the missing number.
            QTRY_COMPARE(p->idCliente, std::optional<qint64>(7));
            QTRY_COMPARE(p->idEjecutora, std::optional<qint64>(5));
            QTRY_COMPARE(p->idFlete, std::optional<qint64>(1));
            QVERIFY(form->numeroGuiaEdit());
            QVERIFY(!p->puedeConfirmar());
            QTest::keyClicks(form->numeroGuiaEdit(), "eg07-123");
        } else {
            QVERIFY(p->findChild<InlineConfirmPanelTransportistaExt *>());
            if (!ocr) {
                QVERIFY(p->manualNumeroGuiaTransportistaCtrl());
                p->manualNumeroGuiaTransportistaCtrl()->setText("EG04-77");
                // The date is assigned straight to the panel's member, with no widget involved, so
                // rebuild() has to follow for the panel to take it into account.
                p->manualFechaGuiaTransportista = QDateTime(QDate(2026, 3, 2), QTime(0, 0));
                p->rebuild();
            }
        }
        QTRY_VERIFY(p->puedeConfirmar());
        // Dropping the extraction request leaves just what "Continuar" sends. The new record is
        // stored before the click because the sheet reads it again right after a successful
        // confirmation; stored later, the tab could still show the old state.
        f.service.clearRequests();
        f.stored(30, leido);
        QVERIFY(f.continuar(p));

        QTRY_VERIFY(!f.writes().isEmpty());
        const QList<FakeRequest> writes = f.writes();
        // Looks at the last write alone: the stage call has to close the sequence, whatever was
        // saved before it. The field comparison is exact, so an extra, missing or reordered part
        // fails the row.
        QCOMPARE(writes.last().path, stagePath);
        QCOMPARE(multipartParts(writes.last()), partes);
        if (falla) {
            // The panel, its form and the file stay; the error is shown.
            QTRY_VERIFY(lastToast().contains("disco lleno"));
            QVERIFY2(lastToast().startsWith("No se pudo guardar la guía " + QString(esRemitente ? "remitente" : "transportista")),
                     qPrintable(lastToast()));
            // The same pointer as before the click: the panel was kept and not built anew, so what
            // the user typed is still in it.
            QCOMPARE(f.sheet->inlineConfirmPanel(), p);
            QVERIFY(p->isVisible());
            QVERIFY(f.sheet->inlineConfirmActivo());
            QVERIFY(f.sheet->guiaPendiente(mode));
            QVERIFY(!cacheVacia(f.sheet, mode));
            // The panel has to leave its busy state and enable the button again, or the user could
            // not retry after the error.
            QVERIFY(!p->confirmando());
            QVERIFY(p->continuarButton()->isEnabled());
            return;
        }
        // The requests were cleared before the click, so a GET here proves that the sheet read the
        // record again after confirming.
        QVERIFY(!f.service.requestsTo("GET", kServicios + "30").isEmpty());
        // Polled, since the panel may go away some time after confirmFinished has been sent.
        QTRY_VERIFY(!f.sheet->inlineConfirmActivo());
        QTRY_VERIFY(!f.sheet->inlineConfirmPanel());
        QVERIFY(cacheVacia(f.sheet, mode));
        QVERIFY(!f.sheet->guiaPendiente(mode));
        QVERIFY(!f.sheet->guardando());
        // The tab shows the stage as the service holds it now.
        if (esRemitente) {
            QCOMPARE(f.sheet->estadoRemitente(), QStringLiteral("completo"));
            QCOMPARE(f.sheet->numeroGuiaRemisionCtrl().text(), QStringLiteral("EG07-123"));
            // isVisibleTo() asks whether the button would show if the tab did, so the result does
            // not depend on the tab being on screen.
            QVERIFY(!f.sheet->remitenteTab()->subirButton()->isVisibleTo(f.sheet->remitenteTab()));
        } else {
            QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("completo"));
            // The expected number is taken from the first field:
            // "numero_guia_transportista=EG04-77" gives "EG04-77".
            QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), partes.first().section('=', 1));
            QVERIFY(!f.sheet->transportistaTab()->subirButton()->isVisibleTo(f.sheet->transportistaTab()));
        }
    }

    // The ticket: proposal or manual fallback, typed or pre-filled, then the upload with the confirmed fields.
    void ticket_data()
    {
        QTest::addColumn<bool>("tiempoAgotado");
        QTest::addColumn<QStringList>("partes");

        // The raw weights agree with the ticket: 32500 kg in less 12500 kg out is 20000 kg, the 20
        // TN expected. The weight in is sent as gross and the weight out as tare.
        QTest::newRow("pre-filled from the extraction")
            << false
            << QStringList{"numero_ticket_peso=T-77", "peso_ticket=20", "unidad_ticket=TN", "fecha_ticket_peso=05/03/2026",
                           "peso_bruto_kg=32500", "peso_tara_kg=12500", "file=ticket.pdf (application/pdf)"};
        // Typed in tonnes with a decimal comma and sent in kilograms: "30,5" becomes 30500 and
        // "18" becomes 18000, while the net "12,5" stays in tonnes as 12.5. The test types no date
        // for this row, yet the form has to send one.
        QTest::newRow("typed after a time-out")
            << true
            << QStringList{"numero_ticket_peso=M-5", "peso_ticket=12.5", "unidad_ticket=TN", "fecha_ticket_peso=25/03/2026",
                           "peso_bruto_kg=30500", "peso_tara_kg=18000", "file=ticket.pdf (application/pdf)"};
    }

    void ticket()
    {
        QFETCH(bool, tiempoAgotado);
        QFETCH(QStringList, partes);
        FlowFixture f;
        f.pages.window.resize(1280, 800);
        ServiciosRepository &repository = f.providers.get<ServiciosRepository>();
        // Kept so that the short limit can be taken back before the confirmation, which should run
        // under the usual limits.
        const ServiciosDeadlines usual = repository.deadlines();
        if (tiempoAgotado) {
            // A short limit for the proposal that never answers, and for it alone.
            ServiciosDeadlines d = usual;
            // With an answer that never comes, 300 ms is enough to reach the time-out path without
            // slowing the test down.
            d.ticket = std::chrono::milliseconds(300);
            repository.setDeadlines(d);
            f.service.on("POST", kAutoTicket, FakeResponse::never());
        } else {
            f.service.on("POST", kAutoTicket,
                         FakeResponse::json(200, "{\"extracted_ticket\":{\"numero_ticket_peso\":\"T-77\",\"peso_ticket\":"
                                                 "\"20\",\"fecha_ticket_peso\":\"05/03/2026\"},\"extracted_ticket_raw\":"
                                                 "{\"peso_ingreso_kg\":32500,\"peso_salida_kg\":12500}}"));
        }
        // The rate type is in the stored record, and the same text is the base of the record
        // served after confirming, so the two differ just in the ticket's number and state.
        const QByteArray stored = kRemitenteCompleto + ",\"flete_tipo_tarifa\":\"tonelada\","
                                                       "\"estado_ticket_peso\":\"pendiente\"";
        f.openStored(30, stored);
        const QString stagePath = kServicios + "30/auto/ticket-peso/confirm";
        f.service.on("POST", stagePath, FakeResponse::json(200, "{\"id_servicio\":30}"));
        f.chooseFile("ticket.pdf", pdfDe("TICKET"));

        f.subir(InlineConfirmMode::ticket, true);
        InlineConfirmPanel *p = f.panelAbierto(InlineConfirmMode::ticket);
        QVERIFY(p);
        QVERIFY(f.sheet->ticketTab()->inlineHost()->isAncestorOf(p));
        auto *form = p->findChild<InlineConfirmPanelTicketExt *>();
        QVERIFY(form);
        if (tiempoAgotado) {
            // A time-out does not end the flow: the panel is open all the same, with this notice,
            // and cannot be confirmed until the data is typed. The toast is polled because it may
            // come after the panel.
            QTRY_COMPARE(lastToast(), QStringLiteral("No se pudieron extraer datos del archivo. Ingresa los datos manualmente."));
            repository.setDeadlines(usual);
            QVERIFY(!p->puedeConfirmar());
            // The values go into the sheet's own text controllers, which the ticket form shares,
            // and not into the panel's widgets; rebuild() then makes the panel look at them again.
            f.sheet->numeroTicketCtrl().setText("M-5");
            f.sheet->pesoBrutoCtrl().setText("30,5");
            f.sheet->pesoTaraCtrl().setText("18");
            f.sheet->pesoTicketCtrl().setText("12,5");
            p->rebuild();
        } else {
            QCOMPARE(f.sheet->numeroTicketCtrl().text(), QStringLiteral("T-77"));
            QCOMPARE(f.sheet->pesoTicketCtrl().text(), QStringLiteral("20"));
        }
        QTRY_VERIFY(p->puedeConfirmar());
        f.service.clearRequests();
        // The number served after confirming is cut from the expected field:
        // "numero_ticket_peso=T-77" gives "T-77".
        f.stored(30, stored + ",\"numero_ticket_peso\":\"" + partes.first().section('=', 1).toUtf8()
                         + "\",\"estado_ticket_peso\":\"completo\"");
        QVERIFY(f.continuar(p));

        // Stricter than for the guides: the stage call has to be the one write, with no separate
        // save of the record around it.
        QTRY_COMPARE(f.writePaths(), QStringList{"POST " + stagePath});
        QStringList campos;
        // The raw extraction travels as a part of its own and is left out here, so both rows can
        // be compared by their form fields. The remaining parts keep the order in which they were
        // sent.
        for (const QString &c : multipartParts(f.writes().first()))
            if (!c.startsWith(QLatin1String("extracted_ticket_raw")))
                campos << c;
        QCOMPARE(campos, partes);
        QTRY_VERIFY(!f.sheet->inlineConfirmActivo());
        QTRY_VERIFY(!f.sheet->inlineConfirmPanel());
        QVERIFY(cacheVacia(f.sheet, InlineConfirmMode::ticket));
        QVERIFY(f.sheet->ticketRegistrado());
        QVERIFY(!f.sheet->guardando());
    }

    // "Cancelar" closes the panel and forgets what the stage had picked.
    void cancelar_data()
    {
        QTest::addColumn<InlineConfirmMode>("mode");
        QTest::addColumn<bool>("ocr");
        QTest::newRow("shipper's guide") << InlineConfirmMode::remitente << true;
        QTest::newRow("shipper's guide attached only") << InlineConfirmMode::remitente << false;
        QTest::newRow("carrier's guide") << InlineConfirmMode::transportista << true;
        QTest::newRow("ticket") << InlineConfirmMode::ticket << true;
    }

    void cancelar()
    {
        QFETCH(InlineConfirmMode, mode);
        QFETCH(bool, ocr);
        FlowFixture f;
        // The carrier's guide and the ticket start from a record whose shipper's guide is
        // complete; the shipper's own rows start with it pending.
        f.openStored(30, mode == InlineConfirmMode::remitente ? kBase + ",\"estado_remitente\":\"pendiente\""
                                                              : kRemitenteCompleto + ",\"estado_ticket_peso\":\"pendiente\"");
        // All three extractions are given an answer, so one setup serves every row; a row uses the
        // one of its own stage, and the attached-only row none.
        f.service.on("POST", kAutoRemitente,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_remitente\":{\"numero_guia_remision\":\"EG07-9\","
                                             "\"remitente_ruc\":\"20123456789\"}}"));
        f.service.on("POST", kAutoTransportista,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_transportista\":{\"numero_guia_transportista\":"
                                             "\"EG04-1\",\"tipo_ok\":true}}"));
        f.service.on("POST", kAutoTicket,
                     FakeResponse::json(200, "{\"extracted_ticket\":{\"numero_ticket_peso\":\"T-1\"}}"));
        f.chooseFile("doc.pdf", pdfDe("DOC"));
        f.subir(mode, ocr);
        InlineConfirmPanel *p = f.panelAbierto(mode);
        // The last toast and the sheet's error go into the failure message, as they tell why no
        // panel opened.
        QVERIFY2(p, qPrintable(lastToast() + " | " + f.sheet->error().value_or(QString())));
        // The cache has to hold something at this point, or finding it empty after the cancel
        // would prove nothing.
        QVERIFY(!cacheVacia(f.sheet, mode));
        f.service.clearRequests();

        // The button is found by its text. Hidden ones are skipped, and if several visible ones
        // match, the last is clicked.
        const QList<QPushButton *> botones = p->findChildren<QPushButton *>();
        QPushButton *cancelar = nullptr;
        for (QPushButton *b : botones)
            if (b->text() == QStringLiteral("Cancelar") && b->isVisible())
                cancelar = b;
        QVERIFY(cancelar);
        cancelar->click();
        QTRY_VERIFY(!f.sheet->inlineConfirmActivo());
        QTRY_VERIFY(!f.sheet->inlineConfirmPanel());
        QVERIFY(cacheVacia(f.sheet, mode));
        // The requests were cleared once the panel was open, so an empty list means that
        // cancelling itself wrote nothing to the service.
        QVERIFY(f.writes().isEmpty());
        QVERIFY(!f.sheet->guardando());
    }

    // Each stage's tab with its open panel and form, wide and on a phone, light and dark.
    void snapshots_data()
    {
        // Two themes, two widths and three stages give twelve rows. The row's name is also used
        // for the picture's file name, so it has to stay unique.
        QTest::addColumn<InlineConfirmMode>("mode");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("oscuro");
        for (bool oscuro : {false, true})
            for (int ancho : {1280, 390}) {
                const char *tema = oscuro ? "dark" : "light";
                QTest::addRow("remitente_%d_%s", ancho, tema) << InlineConfirmMode::remitente << ancho << oscuro;
                QTest::addRow("transportista_%d_%s", ancho, tema) << InlineConfirmMode::transportista << ancho << oscuro;
                QTest::addRow("ticket_%d_%s", ancho, tema) << InlineConfirmMode::ticket << ancho << oscuro;
            }
    }

    void snapshots()
    {
        QFETCH(InlineConfirmMode, mode);
        QFETCH(int, ancho);
        QFETCH(bool, oscuro);
        // Declared before the fixture so that the theme is set when the widgets are built, and, as
        // locals are destroyed in reverse order, it outlives them.
        const ThemeForTest tema(oscuro);
        FlowFixture f;
        // Gives 1280 by 800 for the wide window and 390 by 844 for the phone.
        f.pages.window.resize(ancho, ancho > 400 ? 800 : 844);
        f.openStored(30, mode == InlineConfirmMode::remitente
                             ? kBase + ",\"estado_remitente\":\"pendiente\""
                             : kRemitenteCompleto + ",\"flete_tipo_tarifa\":\"tonelada\",\"estado_ticket_peso\":\"pendiente\"");
        f.service.on("POST", kAutoRemitente,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_remitente\":{\"numero_guia_remision\":\"EG07-123\","
                                             "\"fecha_guia_remision\":\"05/03/2026\",\"remitente_ruc\":\"20123456789\","
                                             "\"conductor_dni\":\"10000001\",\"descripcion_carga\":\"ARENA GRUESA\"}}"));
        f.service.on("POST", kAutoTransportista,
                     FakeResponse::json(200, "{\"ok\":true,\"extracted_transportista\":{\"numero_guia_transportista\":"
                                             "\"EG04-1\",\"fecha_guia_transportista\":\"07/03/2026\",\"tipo_ok\":true,"
                                             "\"transportista_razon_social\":\"TRANSPORTES SUR SAC\"}}"));
        f.service.on("POST", kAutoTicket,
                     FakeResponse::json(200, "{\"extracted_ticket\":{\"numero_ticket_peso\":\"T-77\",\"peso_ticket\":"
                                             "\"20\",\"fecha_ticket_peso\":\"05/03/2026\"},\"extracted_ticket_raw\":"
                                             "{\"peso_ingreso_kg\":32500,\"peso_salida_kg\":12500}}"));
        f.chooseFile("documento.pdf", pdfDe("DOCUMENTO"));
        f.subir(mode, true);
        InlineConfirmPanel *p = f.panelAbierto(mode);
        QVERIFY(p);
        // The picture would vary from run to run if the PDF thumbnail were still pending. The
        // short pause lets the layout settle, and the size animation is checked again in case the
        // panel changed its height meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(!p->pdfThumbPending(), 10000);
        QTest::qWait(50);
        QTRY_VERIFY(p->sizeAnimation()->state() == QAbstractAnimation::Stopped);
        // Nothing is wider than the panel: its scroll area would cut it off on the right.
        auto *scroll = p->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widget());
        // On failure the message shows both widths, content first, such as "410 > 390".
        QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
        // The row "ticket_390_dark" gives "servicio_flow_ticket_390_dark", and the same name with
        // "_panel" for the second picture.
        const QString nombre = QStringLiteral("servicio_flow_%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        saveSnapshot(&f.pages.window, nombre);
        // The whole panel down to its buttons, as the tab scrolls to it.
        saveSnapshot(p, nombre + QStringLiteral("_panel"));
    }
};

KORVAN_UI_TEST_MAIN(TstServicioSheetDocumentFlow)

} // namespace tst_servicio_sheet_document_flow

#include "tst_servicio_sheet_document_flow.moc"
