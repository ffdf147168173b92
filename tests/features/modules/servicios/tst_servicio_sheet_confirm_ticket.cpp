/*
 * Tests confirming a weigh ticket from the service sheet: pre-filling the form, what each tariff
 * shows and requires, the requests sent, and what happens when one fails. A test opens a sheet on
 * a fake server through TicketConfirmFixture, puts an inline panel over it, edits the sheet's text
 * controllers or the form's rows, and runs continuar() as a task. The panel, its form and the
 * sheet work on the same values, so a change made on one is checked on another. Fake answers have
 * to be registered before the call that uses them, and the recorded requests are then compared
 * with the expected ones.
 */
#include "core/ui/mireth_feedback.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_forms.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "multipart_parts.h"
#include "routes/fletes_routes.h"
#include "sample_files.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPushButton>

namespace tst_servicio_sheet_confirm_ticket {

using namespace test_routes;
using namespace servicio_sheet_test;

namespace {

// A plain 3:4 picture. Its proportions differ from A4 (about 0.75 against 0.71 wide to high), so
// the page size checked in uploadedFile cannot come from the picture's own shape.
QByteArray pngBytes()
{
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return pngOf(image);
}

QByteArray pdfBytes()
{
    return pdfDrawn([](QPainter &p) { p.drawText(QPoint(40, 200), QStringLiteral("TICKET 123")); });
}

// Without a path the bytes are the only source of the file. fileKnownOnlyByAMissingPath does the
// reverse, with empty bytes and a path that leads nowhere.
InlineFilePreview archivo(const QString &name, const QByteArray &bytes, std::optional<QString> path = std::nullopt)
{
    return InlineFilePreview{name, bytes, path};
}

// The PDF inside a multipart body.
QByteArray pdfIn(const QByteArray &body)
{
    // The span runs from the first header marker to the last end marker, because a PDF may hold
    // more than one %%EOF. The 5 is the length of that marker: with from = 100 and to = 900,
    // mid(100, 805) still includes it. If either marker is absent the result is empty.
    const qsizetype from = body.indexOf("%PDF");
    const qsizetype to = body.lastIndexOf("%%EOF");
    return from < 0 || to < 0 ? QByteArray() : body.mid(from, to + 5 - from);
}

// Lists the parts as text in the order they were sent, without the extracted_ticket_raw ones, so
// that tests can compare the whole list exactly without spelling out the raw extraction.
QStringList fieldsOf(const FakeRequest &r)
{
    QStringList out;
    for (const QString &p : test_support::multipartParts(r))
        if (!p.startsWith(QLatin1String("extracted_ticket_raw")))
            out.append(p);
    return out;
}

// The path has to match in full, so counting kServicios does not pick up the longer confirm paths
// below it. Each comparison adds 0 or 1 to the total.
int countOf(const QList<FakeRequest> &requests, const QByteArray &method, const QString &path)
{
    int n = 0;
    for (const FakeRequest &r : requests)
        n += r.method == method && r.path == path;
    return n;
}

// Adds to the shared sheet fixture the steps that the ticket tests repeat. The order is
// openSheet() first, then panel(), since the panel is built as a child of the open sheet and fills
// in that sheet's fields.
struct TicketConfirmFixture : Fixture
{
    // A stored service, or a new one with client, rate and unit chosen.
    void openSheet(const QByteArray &stored)
    {
        pages.window.resize(900, 1000);
        // Null, not empty, selects the new service: QByteArray() is null while QByteArray("") is
        // not. A stored service without extra members can therefore still be asked for with an
        // empty literal.
        if (stored.isNull()) {
            open(std::nullopt);
            sheet->onClienteChanged(3);
            sheet->setIdFlete(7);
            Ejecutora e;
            // Unit 4 is the id_ejecutora that confirmCreatesOrUpdates expects in the body of the
            // creation request.
            e.idEjecutora = 4;
            e.idResponsable = 8;
            sheet->applyEjecutoraSelection(e);
        } else {
            // The parameter hides the fixture's method of the same name, so this-> is needed to
            // reach it. The answer is registered before open() so that it is there when the sheet
            // asks for its detail.
            this->stored(5, stored);
            open(servicioDe(5, stored));
            waitDetail();
        }
        sheet->goToTab(3);
    }

    // The panel as a stage tab holds it, with its form installed and pre-filled.
    InlineConfirmPanel *panel(std::optional<InlineFilePreview> file, QJsonObject extra = {})
    {
        // The sheet is the parent and so owns the panel; tests keep plain pointers and do not
        // delete it. The argument just before the sheet, empty here, is where
        // readBackFailureStillCloses passes its closing callback.
        auto *p = new InlineConfirmPanel(InlineConfirmMode::ticket, GuiaExtracted(), std::move(extra), std::move(file),
                                         {}, {}, sheet);
        p->setGeometry(sheet->rect());
        p->setAutoFillBackground(true);
        p->show();
        p->raise();
        // Installing the form also pre-fills the sheet. Values a test wants present before the
        // pre-fill must be set before panel() is called, and values meant to override it must be
        // set afterwards.
        installInlineConfirmForm(*p);
        // Lets events already queued by showing the panel and installing the form run before the
        // test reads any widget.
        QCoreApplication::processEvents();
        return p;
    }

    // Searches the panel's children at any depth and gives null when no ticket form is installed.
    static InlineConfirmPanelTicketExt *form(InlineConfirmPanel *p) { return p->findChild<InlineConfirmPanelTicketExt *>(); }

    // Answers are used up in list order, one for each confirm request: retryUpdatesTheSameService
    // gives a 500 followed by a 200, so that its first attempt fails and its second succeeds.
    void confirmAnswers(int id, QList<FakeResponse> responses)
    {
        service.on("POST", kServicios + QString::number(id) + "/auto/ticket-peso/confirm", std::move(responses));
    }
};

// Object members without the surrounding braces, so a test can append more of them after a comma
// before the fixture builds the complete service.
const QByteArray kTonelada = "\"id_cliente\":3,\"id_flete\":7,\"flete_tipo_tarifa\":\"tonelada\"";

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without that ending.
// Every test builds its own fixture, so no sheet or recorded request carries over from one row to
// the next.
class TstServicioSheetConfirmTicket : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs this after every row, including failed ones. The call is static because the row's
    // panel has already gone with its fixture by then, and an overlay left open would show up in
    // the next row.
    void cleanup() { InlineConfirmPanel::dismissTicketFloatOverlay(); }
    void prefill_data();
    void prefill();
    void formFollowsTariff_data();
    void formFollowsTariff();
    void validity_data();
    void validity();
    void confirmCreatesOrUpdates_data();
    void confirmCreatesOrUpdates();
    void retryUpdatesTheSameService();
    void uploadedFile_data();
    void uploadedFile();
    void fileKnownOnlyByAMissingPath();
    void readBackFailureStillCloses();
    void pendingGuidesAfterTheUpload_data();
    void pendingGuidesAfterTheUpload();
    void snapshots_data();
    void snapshots();
};

void TstServicioSheetConfirmTicket::prefill_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("fields"); // number, net, gross, tare, unit
    QTest::addColumn<QDate>("fecha");
    // Expected whenever the extraction gives no usable date. It has to be the day that the sheet
    // under test takes as today.
    const QDate hoy(2026, 3, 25);
    // Covers the clean-up of extracted values: the number loses its outer blanks, weights may be
    // JSON numbers or strings, the unit goes to upper case, and 05/03/2024 is read day first as 5
    // March.
    QTest::newRow("extracted into empty fields")
        << QByteArray("{\"numero_ticket_peso\":\" T-55 \",\"peso_ticket\":17.5,\"peso_bruto_kg\":\"30\","
                      "\"peso_tara_kg\":\"12.5\",\"unidad_ticket\":\"kg\",\"fecha_ticket_peso\":\"05/03/2024\"}")
        << "" << QStringList{"T-55", "17.5", "30", "12.5", "KG"} << QDate(2024, 3, 5);
    // Text already in the sheet is not overwritten by the extracted T-55. With no unit extracted
    // the sheet stays on TN.
    QTest::newRow("a typed number wins")
        << QByteArray("{\"numero_ticket_peso\":\"T-55\"}") << "MIO" << QStringList{"MIO", "", "", "", "TN"} << hoy;
    // Three well-formed numbers are not enough: 31 February does not exist, and the date falls
    // back to today instead of rolling over into March.
    QTest::newRow("impossible date: today")
        << QByteArray("{\"fecha_ticket_peso\":\"31/02/2024\"}") << "" << QStringList{"", "", "", "", "TN"} << hoy;
    QTest::newRow("not three numbers: today")
        << QByteArray("{\"fecha_ticket_peso\":\"5 de marzo\"}") << "" << QStringList{"", "", "", "", "TN"} << hoy;
    // Only gross and tare are extracted, so the net is worked out from them: 30 - 12.5 = 17.5.
    QTest::newRow("missing net derived from gross and tare")
        << QByteArray("{\"peso_bruto_kg\":\"30\",\"peso_tara_kg\":\"12.5\"}") << ""
        << QStringList{"", "17.5", "30", "12.5", "TN"} << hoy;
}

void TstServicioSheetConfirmTicket::prefill()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, typed);
    QFETCH(QStringList, fields);
    QFETCH(QDate, fecha);
    TicketConfirmFixture f;
    f.openSheet(kTonelada);
    // Typed before the panel exists, because the pre-fill runs while the form is being installed
    // and has to find the number already there.
    f.sheet->numeroTicketCtrl().setText(typed);
    InlineConfirmPanel *p = f.panel(archivo("t.pdf", pdfBytes()), QJsonDocument::fromJson(extra).object());
    // Same order as the fields column: number, net, gross, tare, unit. The first and last entries
    // are used again below to check the form's own widgets.
    const QStringList shown{f.sheet->numeroTicketCtrl().text(), f.sheet->pesoTicketCtrl().text(),
                            f.sheet->pesoBrutoCtrl().text(), f.sheet->pesoTaraCtrl().text(), f.sheet->unidadTicket()};
    QCOMPARE(shown, fields);
    QCOMPARE(f.sheet->fechaTicket(), std::optional<QDate>(fecha));
    InlineConfirmPanelTicketExt *form = TicketConfirmFixture::form(p);
    QCOMPARE(form->fechaField()->value(), std::optional<QDate>(fecha));
    QCOMPARE(form->numeroEdit()->text(), fields.first());
    // The combo's object name carries the selected unit, so this shows that the form was built
    // with the unit the sheet ended up with.
    QCOMPARE(form->unidadCombo()->objectName(), "ticket_unidad_" + fields.last());
}

void TstServicioSheetConfirmTicket::formFollowsTariff_data()
{
    QTest::addColumn<QByteArray>("tarifa");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<bool>("bolsas");
    QTest::addColumn<bool>("pesos");
    // A trip has no cargo section at all, so both its title and its section are absent. The other
    // tariffs show either the bag count or the unit with the three weights, not both.
    QTest::newRow("trip: date and number only") << QByteArray("viaje") << "" << false << false;
    QTest::newRow("bags") << QByteArray("bolsa") << "2. Carga" << true << false;
    QTest::newRow("tonnes: unit and trio") << QByteArray("tonelada") << "2. Pesaje" << false << true;
    QTest::newRow("other: unit and trio") << QByteArray("otro") << "2. Pesaje" << false << true;
}

void TstServicioSheetConfirmTicket::formFollowsTariff()
{
    QFETCH(QByteArray, tarifa);
    QFETCH(QString, titulo);
    QFETCH(bool, bolsas);
    QFETCH(bool, pesos);
    TicketConfirmFixture f;
    f.openSheet("\"flete_tipo_tarifa\":\"" + tarifa + "\"");
    InlineConfirmPanelTicketExt *form = TicketConfirmFixture::form(f.panel(archivo("t.pdf", pdfBytes())));
    QVERIFY(form);
    QCOMPARE(form->cargaTitulo(), titulo);
    // The section exists exactly when it has something to hold, either bags or weights.
    QCOMPARE(form->cargaSection() != nullptr, bolsas || pesos);
    QCOMPARE(form->bolsasEdit() != nullptr, bolsas);
    QCOMPARE(form->unidadCombo() != nullptr, pesos);
    for (PesoTrioSource s : {PesoTrioSource::peso, PesoTrioSource::bruto, PesoTrioSource::tara})
        QCOMPARE(form->pesoEdit(s) != nullptr, pesos);
    // The typing checks below need the weight rows and the unit combo, which are null for trips
    // and bags.
    if (!pesos)
        return;
    // Typing into the rows drives the trio; the unit row changes the sheet's unit.
    QTest::keyClicks(form->pesoEdit(PesoTrioSource::bruto), "30");
    // The decimal comma is accepted while typing. The net is derived as 30 - 12.5 and written with
    // a point, both in the sheet and in the form's own net row.
    QTest::keyClicks(form->pesoEdit(PesoTrioSource::tara), "12,5");
    QCOMPARE(f.sheet->pesoTicketCtrl().text(), QStringLiteral("17.5"));
    QCOMPARE(form->pesoEdit(PesoTrioSource::peso)->text(), QStringLiteral("17.5"));
    // Index 1 is KG. The sheet started on TN, so this is a real change, and the combo's object
    // name must follow it.
    form->unidadCombo()->setCurrentIndex(1);
    QCOMPARE(f.sheet->unidadTicket(), QStringLiteral("KG"));
    QCOMPARE(form->unidadCombo()->objectName(), QStringLiteral("ticket_unidad_KG"));
}

void TstServicioSheetConfirmTicket::validity_data()
{
    QTest::addColumn<QByteArray>("tarifa");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("fecha");
    QTest::addColumn<QString>("error"); // empty: confirmable
    // Zero, blank and non-numeric text all count as a missing net weight and give the same
    // message. A comma is a valid decimal mark, so 12,5 passes.
    QTest::newRow("net 0") << QByteArray("tonelada") << "0" << true << "Indica el peso neto";
    QTest::newRow("net empty") << QByteArray("tonelada") << "" << true << "Indica el peso neto";
    QTest::newRow("net not a number") << QByteArray("tonelada") << "doce" << true << "Indica el peso neto";
    QTest::newRow("net with a decimal comma") << QByteArray("tonelada") << "12,5" << true << "";
    QTest::newRow("no date") << QByteArray("tonelada") << "12.5" << false << "Indica la fecha del ticket";
    QTest::newRow("bags 0") << QByteArray("bolsa") << "0" << true << "Indica la cantidad de bolsas";
    QTest::newRow("bags 20") << QByteArray("bolsa") << "20" << true << "";
}

void TstServicioSheetConfirmTicket::validity()
{
    QFETCH(QByteArray, tarifa);
    QFETCH(QString, valor);
    QFETCH(bool, fecha);
    QFETCH(QString, error);
    TicketConfirmFixture f;
    f.openSheet("\"flete_tipo_tarifa\":\"" + tarifa + "\"");
    // Registered for the invalid rows too. There the request count below must stay at 0 although
    // an answer is waiting.
    f.confirmAnswers(5, {FakeResponse::json(200, "{\"id_servicio\":5}")});
    InlineConfirmPanel *p = f.panel(archivo("t.pdf", pdfBytes()));
    (tarifa == "bolsa" ? f.sheet->cantidadBolsasCtrl() : f.sheet->pesoTicketCtrl()).setText(valor);
    // The pre-fill sets today's date when the extraction has none, so the date can only be taken
    // away after the panel has been built.
    if (!fecha)
        f.sheet->setFechaTicket(std::nullopt);
    // The values were changed directly on the sheet, so the panel is rebuilt to work from them.
    // The form is looked up afterwards instead of keeping a pointer from before the rebuild.
    p->rebuild();
    InlineConfirmPanelTicketExt *form = TicketConfirmFixture::form(p);
    QCOMPARE(p->puedeConfirmar(), error.isEmpty());
    // Before the first attempt the weight message stays hidden even if the weight is wrong. The
    // label is null for tariffs that have no weights.
    QVERIFY(!form->errorPeso() || form->errorPeso()->isHidden());
    // Called for invalid rows as well: it must then send nothing and switch on the messages for
    // the required fields.
    runTask(p->continuar());
    const int confirms = countOf(f.service.requests(), "POST", kServicios + "5/auto/ticket-peso/confirm");
    QCOMPARE(confirms, error.isEmpty() ? 1 : 0);
    if (error.isEmpty())
        return;
    QVERIFY(p->mostrarRequeridos());
    QStringList shown;
    // Labels belonging to a section the tariff does not show are null and are skipped. Exactly one
    // message has to remain, so a wrong net does not also complain about the date.
    for (QLabel *l : {form->errorFecha(), form->errorBolsas(), form->errorPeso()})
        if (l && l->isVisible())
            shown.append(l->text());
    QCOMPARE(shown, QStringList{error});
}

void TstServicioSheetConfirmTicket::confirmCreatesOrUpdates_data()
{
    QTest::addColumn<bool>("nuevo");
    QTest::newRow("new service: created first") << true;
    QTest::newRow("stored service: updated") << false;
}

void TstServicioSheetConfirmTicket::confirmCreatesOrUpdates()
{
    QFETCH(bool, nuevo);
    TicketConfirmFixture f;
    // A new sheet is given only the rate's id 7. The loaded list is what ties that id to the
    // tonelada tariff, so it is refreshed before the sheet opens.
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({"{\"id_flete\":7,\"id_cliente\":3,\"es_activo\":true,"
                                                 "\"tipo_tarifa\":\"tonelada\"}"})));
    runTask(f.providers.get<FletesController>().refresh(true));
    f.openSheet(nuevo ? QByteArray() : kTonelada);
    // 9 is the id the fake server gives to a created service; 5 is the one openSheet() stores.
    const int id = nuevo ? 9 : 5;
    f.service.on("POST", kServicios, FakeResponse::json(200, "{\"id_servicio\":9}"));
    f.confirmAnswers(id, {FakeResponse::json(200, "{\"id_servicio\":" + QByteArray::number(id) + "}")});
    // What the server returns after the confirmation, with gross and tare in kilograms: 30500 -
    // 18000 = 12500 kg, which is the net of 12.5 tonnes.
    const QByteArray leido = kTonelada + ",\"id_ejecutora\":4,\"numero_ticket_peso\":\"T-1\",\"peso_ticket\":12.5,"
                                         "\"peso_bruto_kg\":30500,\"peso_tara_kg\":18000,\"estado_ticket_peso\":\"completo\"";
    f.service.on("GET", kServicios + QString::number(id),
                 FakeResponse::json(200, "{\"data\":" + servicio(id, leido) + "}"));
    // Drops the requests made while loading rates and opening the sheet, so that the checks below
    // see only what the confirmation does.
    f.service.clearRequests();

    InlineConfirmPanel *p = f.panel(archivo("ticket.pdf", pdfBytes()));
    f.sheet->numeroTicketCtrl().setText(" T-1 ");
    f.sheet->pesoBrutoCtrl().setText("30,5");
    f.sheet->pesoTaraCtrl().setText("18");
    // Agrees with the other two weights, 30.5 - 18 = 12.5, so the three values form a consistent
    // ticket whichever of them was set last.
    f.sheet->pesoTicketCtrl().setText("12,5");
    p->rebuild();
    QVERIFY(p->puedeConfirmar());
    runTask(p->continuar());

    const QList<FakeRequest> writes = f.writes();
    QStringList paths;
    for (const FakeRequest &r : writes)
        paths.append(QString::fromLatin1(r.method) + ' ' + r.path);
    // The confirm path contains the service id, so a new service has to be created first and the
    // confirmation then goes to the id that came back.
    QStringList expected{"POST " + kServicios + QString::number(id) + "/auto/ticket-peso/confirm"};
    if (nuevo)
        expected.prepend("POST " + kServicios);
    QCOMPARE(paths, expected);
    // The creation carries only the date, client, rate and unit; the ticket's data travels in the
    // second request. Comparing parsed objects keeps the order of the keys out of the test.
    if (nuevo)
        QCOMPARE(QJsonDocument::fromJson(writes.first().body).object(),
                 QJsonDocument::fromJson("{\"fecha_servicio\":\"2026-03-25\",\"id_cliente\":3,\"id_flete\":7,"
                                         "\"id_ejecutora\":4}")
                     .object());
    // Numbers go with a point; gross and tare of a tonnes ticket in kilograms.
    QCOMPARE(fieldsOf(writes.last()),
             (QStringList{"numero_ticket_peso=T-1", "peso_ticket=12.5", "unidad_ticket=TN",
                          "fecha_ticket_peso=25/03/2026", "peso_bruto_kg=30500", "peso_tara_kg=18000",
                          "file=ticket.pdf (application/pdf)"}));
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(id));
    QVERIFY(f.sheet->servicio());
    QCOMPARE(f.sheet->servicio()->idServicio, id);
    // For the stored service, unit 4 appears only in the read-back answer, so this shows that the
    // sheet took over what the server returned.
    QCOMPARE(f.sheet->idEjecutora(), std::optional<qint64>(4));
    QVERIFY(f.sheet->ticketRegistrado());
    QVERIFY(!f.sheet->adjuntos());
    QVERIFY(!p->confirmando());
}

void TstServicioSheetConfirmTicket::retryUpdatesTheSameService()
{
    TicketConfirmFixture f;
    f.openSheet(QByteArray());
    f.service.on("POST", kServicios, FakeResponse::json(200, "{\"id_servicio\":9}"));
    f.confirmAnswers(9, {FakeResponse::json(500, "{\"detail\":\"almacenamiento lleno\"}"),
                         FakeResponse::json(200, "{\"id_servicio\":9}")});
    // The detail read after a successful confirmation. The first attempt fails at the upload, so
    // it must not mark the ticket as registered.
    f.stored(9, "\"numero_ticket_peso\":\"T-2\"");
    // A guarded pointer, so the check below can tell whether a failed confirmation destroyed the
    // panel. It must survive for the user to try again.
    QPointer<InlineConfirmPanel> p = f.panel(archivo("ticket.pdf", pdfBytes()));
    runTask(p->continuar());
    QTRY_COMPARE(lastToast(), QStringLiteral("almacenamiento lleno"));
    QVERIFY(p);
    QVERIFY(!p->confirmando());
    // The service made on the first try is the sheet's now.
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(9));
    QVERIFY(!f.sheet->ticketRegistrado());

    runTask(p->continuar());
    // One creation for two attempts: the retry reuses id 9 instead of making a second service.
    QCOMPARE(countOf(f.service.requests(), "POST", kServicios), 1);
    QCOMPARE(countOf(f.service.requests(), "POST", kServicios + "9/auto/ticket-peso/confirm"), 2);
    QVERIFY(f.sheet->ticketRegistrado());

    // Called directly, the failure reaches the caller after its toast.
    f.confirmAnswers(9, {FakeResponse::json(422, "{\"detail\":\"ticket ilegible\"}")});
    const std::exception_ptr e = runTaskError(
        f.sheet->confirmTicket(p.data(), {}, archivo("ticket.pdf", pdfBytes()), std::nullopt));
    // The exception names the operation and the status code, while the toast shows only the detail
    // sent by the server.
    QCOMPARE(errorMessage(e), QStringLiteral("Confirmar automático ticket peso falló (422): ticket ilegible"));
    QTRY_COMPARE(lastToast(), QStringLiteral("ticket ilegible"));
}

void TstServicioSheetConfirmTicket::uploadedFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("png");
    QTest::addColumn<QString>("part");
    // The upper-case extension must still be recognised as an image. The picture is converted, so
    // the part changes both its name and its type to PDF.
    QTest::newRow("PNG: one A4 page") << "foto.PNG" << true << "file=foto.pdf (application/pdf)";
    QTest::newRow("PDF as picked") << "t.pdf" << false << "file=t.pdf (application/pdf)";
}

void TstServicioSheetConfirmTicket::uploadedFile()
{
    QFETCH(QString, name);
    QFETCH(bool, png);
    QFETCH(QString, part);
    TicketConfirmFixture f;
    f.openSheet("\"flete_tipo_tarifa\":\"viaje\"");
    f.confirmAnswers(5, {FakeResponse::json(200, "{\"id_servicio\":5}")});
    const QByteArray bytes = png ? pngBytes() : pdfBytes();
    InlineConfirmPanel *p = f.panel(archivo(name, bytes));
    // A trip ticket confirms as soon as the file is usable and a date is set.
    QTRY_VERIFY(p->puedeConfirmar());
    // Allows more time than the other calls, since the PNG row also has to turn the picture into a
    // PDF.
    runTask(p->continuar(), 20000);
    const QList<FakeRequest> sent = f.service.requestsTo("POST", kServicios + "5/auto/ticket-peso/confirm");
    QCOMPARE(sent.size(), 1);
    QVERIFY(fieldsOf(sent.first()).contains(part));
    const QByteArray pdf = pdfIn(sent.first().body);
    if (!png) {
        // A picked PDF must reach the server unchanged. The comparison starts at the header marker
        // and covers the length recovered from the body, which ends at the last end marker.
        QCOMPARE(pdf, bytes.mid(bytes.indexOf("%PDF"), pdf.size()));
        return;
    }
    // The document reads from this buffer, so the buffer must stay open and outlive it. Declaring
    // it first makes it the last of the two to be destroyed.
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QCOMPARE(doc.pageCount(), 1);
    const QSizeF page = doc.pagePointSize(0);
    // A4 is 210 x 297 mm, or about 595.3 x 841.9 points at 72 per inch. Two points of tolerance
    // absorb rounding in the writer.
    QVERIFY2(qAbs(page.width() - 595.3) < 2 && qAbs(page.height() - 841.9) < 2, qPrintable(QString::number(page.width())));
}

void TstServicioSheetConfirmTicket::fileKnownOnlyByAMissingPath()
{
    TicketConfirmFixture f;
    f.openSheet("\"flete_tipo_tarifa\":\"viaje\"");
    // Empty bytes and a path that cannot be read leave nothing to upload. A trip asks for no
    // weights, so the file is what blocks the confirmation here.
    InlineConfirmPanel *p = f.panel(archivo("t.pdf", {}, QStringLiteral("/no/existe/t.pdf")));
    QVERIFY(!p->puedeConfirmar());
    const TicketPesoConfirmado campos = TicketConfirmFixture::form(p)->confirmacion();
    // Calls the sheet directly, going round the panel's own check, to show that the sheet refuses
    // as well and does so before any write.
    const std::exception_ptr e =
        runTaskError(f.sheet->confirmTicket(p, campos, p->filePreview(), std::nullopt));
    QCOMPARE(errorMessage(e), QStringLiteral("No se puede confirmar ticket sin archivo"));
    QTRY_COMPARE(lastToast(), QStringLiteral("No se puede confirmar ticket sin archivo"));
    QVERIFY(f.writes().isEmpty());
}

void TstServicioSheetConfirmTicket::readBackFailureStillCloses()
{
    TicketConfirmFixture f;
    f.openSheet("\"flete_tipo_tarifa\":\"viaje\"");
    f.confirmAnswers(5, {FakeResponse::json(200, "{\"id_servicio\":5}")});
    // Registered after the sheet has opened, so the first detail load succeeds and only the
    // read-back after the upload fails.
    f.service.on("GET", kServicios + "5", FakeResponse::json(500, "{\"detail\":\"caído\"}"));
    int closed = 0;
    // Built by hand because panel() passes no closing callback. This panel is not shown; the test
    // needs only its confirmation flow.
    auto *p = new InlineConfirmPanel(InlineConfirmMode::ticket, GuiaExtracted(), {}, archivo("t.pdf", pdfBytes()), {},
                                     [&closed]() -> QCoro::Task<void> {
                                         ++closed;
                                         co_return;
                                     },
                                     f.sheet);
    installInlineConfirmForm(*p);
    QCoreApplication::processEvents();
    runTask(p->continuar());
    // The upload itself succeeded, so the panel closes once even though the read-back answered
    // 500.
    QCOMPARE(closed, 1);
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(5));
    // Registered only once the service is read back.
    QVERIFY(!f.sheet->ticketRegistrado());
    QVERIFY(!f.sheet->adjuntos());
}

void TstServicioSheetConfirmTicket::pendingGuidesAfterTheUpload_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("toast");
    QTest::newRow("pending guide confirmed") << 200 << "antes";
    QTest::newRow("pending guide failed") << 500 << "Ticket guardado. No se pudo confirmar: remitente.";
}

void TstServicioSheetConfirmTicket::pendingGuidesAfterTheUpload()
{
    QFETCH(int, status);
    QFETCH(QString, toast);
    TicketConfirmFixture f;
    f.openSheet("\"flete_tipo_tarifa\":\"viaje\"");
    f.confirmAnswers(5, {FakeResponse::json(200, "{\"id_servicio\":5}")});
    f.service.on("POST", kServicios + "5/auto/remitente/confirm",
                 FakeResponse::json(status, status == 200 ? servicio(5) : QByteArray("{\"detail\":\"no\"}")));
    f.stored(5, "\"flete_tipo_tarifa\":\"viaje\",\"numero_ticket_peso\":\"T-3\"");
    // A shipper's guide extracted earlier and not confirmed yet.
    f.sheet->setGuiaPendiente(InlineConfirmMode::remitente, "%PDF-r", "grr.pdf",
                              GuiaExtracted::fromJson(QJsonDocument::fromJson(
                                  "{\"numero_guia_remision\":\"EG07-12\"}").object()),
                              false);
    InlineConfirmPanel *p = f.panel(archivo("t.pdf", pdfBytes()));
    f.service.clearRequests();
    // A marker toast. In the successful row it must still be the last one, which shows that
    // confirming the guide raised no toast of its own.
    MirethFeedback::success("antes");
    runTask(p->continuar());
    QStringList order;
    // The list refreshes the controller starts after each change are left out.
    for (const FakeRequest &r : f.service.requests())
        if (r.path != kServicios)
            order.append(QString::fromLatin1(r.method) + ' ' + r.path);
    // Upload, then the pending guide against the same service, then the read-back.
    QCOMPARE(order.mid(0, 3), (QStringList{"POST " + kServicios + "5/auto/ticket-peso/confirm",
                                           "POST " + kServicios + "5/auto/remitente/confirm",
                                           "GET " + kServicios + "5"}));
    QTRY_COMPARE(lastToast(), toast);
    // A failed pending guide does not fail the ticket.
    QVERIFY(f.sheet->ticketRegistrado());
    // A guide that was confirmed is no longer pending, while one that failed stays pending.
    QCOMPARE(f.sheet->guiaPendiente(InlineConfirmMode::remitente), status != 200);
}

void TstServicioSheetConfirmTicket::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstServicioSheetConfirmTicket::snapshots()
{
    // Skips before the theme is touched, so an ordinary run leaves the shared theme as it was.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("_dark") : QString();
    TicketConfirmFixture f;
    f.openSheet(kTonelada);
    InlineConfirmPanel *p = f.panel(
        archivo("foto.png", pngBytes()),
        QJsonDocument::fromJson("{\"numero_ticket_peso\":\"T-55\",\"peso_bruto_kg\":\"30\",\"peso_tara_kg\":\"12.5\"}")
            .object());
    QTest::qWait(100);
    saveSnapshot(p, QStringLiteral("servicio_ticket_confirmar") + tema);
    // Clears two required values so that the attempt below sends nothing and brings up their
    // messages for the second picture.
    f.sheet->pesoTicketCtrl().setText(QString());
    f.sheet->setFechaTicket(std::nullopt);
    p->rebuild();
    runTask(p->continuar());
    QTest::qWait(50);
    saveSnapshot(p, QStringLiteral("servicio_ticket_confirmar_errores") + tema);
    // The messages are still showing, so the narrow picture also covers how they fit into 380
    // pixels.
    p->resize(380, p->height());
    QTest::qWait(50);
    saveSnapshot(p, QStringLiteral("servicio_ticket_confirmar_estrecho") + tema);
    // The theme outlives this test, so it goes back to light for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheetConfirmTicket)

} // namespace tst_servicio_sheet_confirm_ticket

#include "tst_servicio_sheet_confirm_ticket.moc"
