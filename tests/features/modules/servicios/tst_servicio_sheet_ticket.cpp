/*
 * Exercises the ticket step of the service sheet, from the pure function that builds summary rows
 * up to clicks on the live tab. The summary checks need no window: they fill a TicketResumenDatos
 * by hand and compare flattened rows. The other tests create their own TicketFixture, register the
 * fake service's answers first, then open the sheet on its ticket tab and read both the widgets
 * and the sheet's fields. That order matters, because opening a service with an id waits for its
 * detail. The last test only saves images and does nothing unless snapshots are being taken.
 */
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ticket.h"
#include "routes/fletes_routes.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace tst_servicio_sheet_ticket {

using namespace test_routes;
using namespace servicio_sheet_test;

namespace {

// Flattens summary rows to "label=value" strings so a failed comparison prints readable text. An
// absent optional becomes the single entry "(oculta)", which keeps a hidden summary distinct from
// a summary with an empty row list.
QStringList filasTexto(const std::optional<QList<TicketResumenFila>> &filas)
{
    QStringList out;
    if (!filas)
        return {QStringLiteral("(oculta)")};
    for (const TicketResumenFila &f : *filas)
        out.append(f.divider ? QStringLiteral("---") : f.label + QLatin1Char('=') + f.value);
    return out;
}

// The search goes through all descendants and does not ask whether a label is visible, so a match
// proves that the text was built into the widget, not that the user can see it. Empty labels are
// dropped.
QStringList labelsOf(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out.append(l->text());
    return out;
}

// Encodes a real 120 by 80 image in memory, so the tests need no file on disk and the image code
// receives bytes that decode. The buffer writes straight into the returned array.
QByteArray pngBytes()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Presses a button of the crop dialog once it shows.
void onCropDialog(std::function<void(AdjuntoImageCropDialog *)> act)
{
    // Owned by the application: a row whose file never shows the dialog
    // leaves the poll behind until the end.
    auto *poll = new QTimer(QCoreApplication::instance());
    // The poll is stopped before the action runs, since the action may spin an event loop in which
    // another tick would call it a second time. The timer is released with deleteLater because
    // this code runs inside its own signal.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<AdjuntoImageCropDialog *>(w); d && d->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(d);
                return;
            }
        }
    });
    poll->start(10);
}

// Adds to the shared fixture the one way these tests reach the ticket tab, so that the wait for
// the detail and the choice of tab index stay in one place.
struct TicketFixture : Fixture
{
    // Opens the sheet and returns its ticket tab. Only a sheet with an id has a detail to wait
    // for, so a new service skips that wait. The tab index depends on the role: 0 for an operator,
    // 3 otherwise. Any answer the detail needs must be registered with stored() before this call.
    ServicioSheetTicketTab *openTicket(std::optional<Servicio> s, bool operador = false)
    {
        open(std::move(s), operador);
        if (sheet->idServicio())
            waitDetail();
        sheet->goToTab(operador ? 0 : 3);
        return sheet->ticketTab();
    }
};

} // namespace

// Qt Test runs a slot ending in _data before the slot of the same name and then repeats that test
// once per row. Q_OBJECT inside a .cpp file is why the generated .moc has to be included at the
// end.
class TstServicioSheetTicket : public QObject
{
    Q_OBJECT
private slots:
    void resumenFilas_data();
    void resumenFilas();
    void uploadLabel();
    void shownStates_data();
    void shownStates();
    void internalFormFollowsTariff_data();
    void internalFormFollowsTariff();
    void choiceResets();
    void attachBodyOcrSwitch();
    void operatorAttachesByPhoto();
    void observedTicketOffersDetail();
    void prepararDocumento_data();
    void prepararDocumento();
    void snapshots_data();
    void snapshots();
};

// Each row holds a fragment of service JSON without its braces, the tariff kind and the expected
// rows in display order. The tariff decides whether bag or weight rows appear, while the JSON
// decides whether the summary appears at all.
void TstServicioSheetTicket::resumenFilas_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tarifa");
    QTest::addColumn<QStringList>("filas");
    QTest::newRow("only a weight under a trip tariff: hidden")
        << QByteArray("\"peso_ticket\":25") << "viaje" << QStringList{"(oculta)"};
    // The same weight as in the row above, but with a status written with a capital letter, is
    // enough to show the card. The weight itself still gets no row, because a trip tariff does not
    // require weighing.
    QTest::newRow("same with Pendiente in capitals: shown")
        << QByteArray("\"peso_ticket\":25,\"estado_ticket_peso\":\"Pendiente\"") << "viaje"
        << QStringList{QString::fromUtf8("Nro=(sin número)"), QString::fromUtf8("Estado=PENDIENTE · VIRTUAL"),
                       "Tarifa flete=por viaje"};
    // Covers the formatting rules together: " TK-1 " is trimmed, the status, mode and unit are put
    // in capitals, and weights get one decimal. The unit TN comes from the service, although the
    // sheet's own field says KG.
    QTest::newRow("completed attached ticket by weight")
        << QByteArray("\"numero_ticket_peso\":\" TK-1 \",\"estado_ticket_peso\":\"completo\",\"modo_ticket\":\"automatico\","
                      "\"fecha_ticket_peso\":\"2026-03-20\",\"peso_ticket\":25,\"unidad_ticket\":\"tn\","
                      "\"peso_bruto_kg\":30000,\"peso_tara_kg\":5000")
        << "tonelada"
        << QStringList{"Nro=TK-1", QString::fromUtf8("Estado=COMPLETO · AUTOMATICO"), "Fecha=2026-03-20",
                       "Tarifa flete=por tonelada", "Peso ticket / neto=25.0 TN", "Peso bruto (kg)=30000.0",
                       "Peso tara (kg)=5000.0"};
    // A tariff that needs weighing keeps its net weight row even when there is no weight, and
    // fills it with "Pendiente". Gross and tare have no such placeholder and are left out.
    QTest::newRow("weighing without weight")
        << QByteArray("\"numero_ticket_peso\":\"TK-2\",\"estado_ticket_peso\":\"completo\"") << "otro"
        << QStringList{"Nro=TK-2", QString::fromUtf8("Estado=COMPLETO · VIRTUAL"), "Tarifa flete=definida",
                       "Peso ticket / neto=Pendiente"};
    QTest::newRow("bags")
        << QByteArray("\"cantidad_bolsas_ticket\":12,\"estado_ticket_peso\":\"completo\"") << "bolsa"
        << QStringList{QString::fromUtf8("Nro=(sin número)"), QString::fromUtf8("Estado=COMPLETO · VIRTUAL"),
                       "Tarifa flete=por bolsa", "Cantidad de bolsas=12.0"};
    // Zero counts as no value, so the bag count comes from the sheet's field, where " 7 " is
    // trimmed and shown as typed: "7". The row above takes its count from the service and prints
    // 12 as "12.0".
    QTest::newRow("zero bags fall back to the field")
        << QByteArray("\"cantidad_bolsas_ticket\":0") << "bolsa"
        << QStringList{QString::fromUtf8("Nro=(sin número)"), QString::fromUtf8("Estado=PENDIENTE · VIRTUAL"),
                       "Tarifa flete=por bolsa", "Cantidad de bolsas=7"};
    // Amounts form a second block after a divider, led by the currency in capitals and printed
    // with two decimals, so 100, 18 and 118 become 100.00, 18.00 and 118.00.
    QTest::newRow("amounts in the service's currency")
        << QByteArray("\"numero_ticket_peso\":\"TK-3\",\"estado_ticket_peso\":\"completo\",\"flete_moneda\":\"usd\","
                      "\"base_imponible\":100,\"igv\":18,\"total_factura\":118")
        << "hora"
        << QStringList{"Nro=TK-3", QString::fromUtf8("Estado=COMPLETO · VIRTUAL"), "Tarifa flete=por hora", "---",
                       "Moneda=USD", "Base imponible=100.00", "IGV=18.00", "Total=118.00"};
    // One amount is enough to bring in the divider and the currency row. Amounts the service does
    // not have are omitted instead of being shown as zero.
    QTest::newRow("amounts without currency read PEN")
        << QByteArray("\"numero_ticket_peso\":\"TK-4\",\"detraccion\":12.5") << "viaje"
        << QStringList{"Nro=TK-4", QString::fromUtf8("Estado=PENDIENTE · VIRTUAL"), "Tarifa flete=por viaje", "---",
                       "Moneda=PEN", QString::fromUtf8("Detracción=12.50")};
}

// Builds the input by hand instead of reading it from a sheet, so a failure here points at the row
// builder and not at the widgets. The tariff label and both requirement flags are derived from the
// row's tariff name.
void TstServicioSheetTicket::resumenFilas()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, tarifa);
    QFETCH(QStringList, filas);
    TicketResumenDatos d;
    d.servicio = servicioDe(5, json);
    // The snapshot's values win; the sheet's number is empty as after a new flow.
    d.estado = QStringLiteral("completo");
    // The spaces around 7 are deliberate input: the row for zero bags expects them to be trimmed
    // when this field is used as the fallback.
    d.cantidadBolsas = QStringLiteral(" 7 ");
    d.unidad = QStringLiteral("KG");
    d.tarifaLabel = tarifa == QLatin1String("otro") ? QStringLiteral("definida") : QStringLiteral("por ") + tarifa;
    d.requiereBolsas = tarifa == QLatin1String("bolsa");
    // Both "tonelada" and "otro" require weighing. That is why the "otro" row expects a net weight
    // line although its JSON has no weight.
    d.requierePesaje = tarifa == QLatin1String("tonelada") || tarifa == QLatin1String("otro");
    QCOMPARE(filasTexto(ticketResumenFilas(d)), filas);
}

void TstServicioSheetTicket::uploadLabel()
{
    // The argument says whether extraction is switched on, and the wording changes with it so the
    // button tells the user whether the file will be read.
    QCOMPARE(ticketDocumentoUploadLabel(true), QStringLiteral("Subir ticket PDF o imagen"));
    QCOMPARE(ticketDocumentoUploadLabel(false), QStringLiteral("Adjuntar ticket PDF o imagen sin OCR"));
    // Without a snapshot the sheet's own fields fill the card.
    TicketResumenDatos d;
    d.numero = QStringLiteral("N-1");
    d.estado = QStringLiteral("completo");
    // The mode "manual" is displayed as VIRTUAL, the same word used in the rows above whose JSON
    // names no mode.
    d.modo = QStringLiteral("manual");
    d.fecha = QDate(2026, 1, 2);
    d.tarifaLabel = QStringLiteral("por viaje");
    QCOMPARE(filasTexto(ticketResumenFilas(d)),
             (QStringList{"Nro=N-1", QString::fromUtf8("Estado=COMPLETO · VIRTUAL"), "Fecha=2026-01-02",
                          "Tarifa flete=por viaje"}));
}

// Each row says which one part of the tab should appear for a given service and role. "empty card"
// stands apart from "card" because the card widget then exists but takes up no space.
void TstServicioSheetTicket::shownStates_data()
{
    QTest::addColumn<bool>("nuevo");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("operador");
    QTest::addColumn<QString>("shown"); // chooser, card, empty card, attach, internal, photo
    QTest::newRow("new service: chooser only") << true << QByteArray() << false << "chooser";
    QTest::newRow("pending without data: chooser only") << false << QByteArray("\"estado_ticket_peso\":\"pendiente\"")
                                                        << false << "chooser";
    QTest::newRow("opened virtual ticket, still pending with a number")
        << false << QByteArray("\"numero_ticket_peso\":\"\",\"estado_ticket_peso\":\"pendiente\"") << false << "chooser";
    QTest::newRow("complete without data: card")
        << false << QByteArray("\"estado_ticket_peso\":\"completo\"") << false << "card";
    // A date alone counts as ticket data, so the summary replaces the chooser even though no
    // status is given.
    QTest::newRow("pending with only a date: card")
        << false << QByteArray("\"fecha_ticket_peso\":\"2026-03-20\"") << false << "card";
    // A weight counts as data too, so the chooser is gone, yet the trip tariff leaves the summary
    // with no rows. The user sees neither of them.
    QTest::newRow("only a weight under a trip tariff: nothing at all")
        << false << QByteArray("\"peso_ticket\":25") << false << "empty card";
    QTest::newRow("operator: photo button, no chooser") << true << QByteArray() << true << "photo";
}

void TstServicioSheetTicket::shownStates()
{
    QFETCH(bool, nuevo);
    QFETCH(QByteArray, json);
    QFETCH(bool, operador);
    QFETCH(QString, shown);
    TicketFixture f;
    // The detail has to be registered before opening, since openTicket waits for it when the sheet
    // has an id.
    if (!nuevo)
        f.stored(5, json);
    ServicioSheetTicketTab *tab = f.openTicket(nuevo ? std::nullopt : std::optional(servicioDe(5, json)), operador);
    QVERIFY(tab);
    QCOMPARE(f.sheet->pages()->currentWidget(), tab);
    // Comparing the two conditions, instead of checking only for presence, also fails when the
    // chooser appears in a row that expects something else.
    QCOMPARE(tab->chooser() != nullptr, shown == QLatin1String("chooser"));
    if (tab->chooser()) {
        // Nothing is preselected: until the user picks a flow, neither the internal form nor the
        // attach body is built.
        QVERIFY(!tab->chooser()->selected());
        QVERIFY(!tab->internoBody() && !tab->documentoBody());
    }
    // The substring test covers both "card" and "empty card", as the widget must exist in both.
    // The exact comparisons below then tell them apart.
    QCOMPARE(tab->resumenCard() != nullptr, shown.contains(QLatin1String("card")));
    if (shown == QLatin1String("card")) {
        QVERIFY(labelsOf(tab->resumenCard()).contains(QStringLiteral("Resumen del Ticket")));
    }
    if (shown == QLatin1String("empty card"))
        QCOMPARE(tab->resumenCard()->size(), QSize(0, 0));
    // An operator gets the attach body at once, with no flow to choose, and extraction starts
    // switched off.
    if (shown == QLatin1String("photo")) {
        QVERIFY(tab->documentoBody());
        QCOMPARE(tab->uploadButton()->accessibleName(), QStringLiteral("Tomar foto del ticket o conformidad"));
        QVERIFY(tab->ocrSwitch() && !tab->ocrSwitch()->isChecked());
    }
}

// The expected texts are listed in the order the form holds them, with the save button last. A
// service without a rate is expected to behave like a trip, and "otro" like a tonne.
void TstServicioSheetTicket::internalFormFollowsTariff_data()
{
    QTest::addColumn<QByteArray>("tarifa");
    QTest::addColumn<QStringList>("fields");
    const QStringList base{"Fecha ticket", "Guardar ticket interno"};
    QTest::newRow("no rate: a trip") << QByteArray() << base;
    QTest::newRow("trip") << QByteArray("viaje") << base;
    QTest::newRow("bag") << QByteArray("bolsa") << (QStringList{"Cantidad de bolsas"} + base);
    QTest::newRow("tonne") << QByteArray("tonelada") << (QStringList{"Peso neto", "Bruto", "Tara", "Unidad"} + base);
    QTest::newRow("other") << QByteArray("otro") << (QStringList{"Peso neto", "Bruto", "Tara", "Unidad"} + base);
}

void TstServicioSheetTicket::internalFormFollowsTariff()
{
    QFETCH(QByteArray, tarifa);
    QFETCH(QStringList, fields);
    TicketFixture f;
    // The tariff comes from the chosen rate, read from the fake service.
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({"{\"id_flete\":3,\"es_activo\":true,\"monto_base\":50,\"tipo_tarifa\":\""
                                                 + (tarifa.isEmpty() ? QByteArray("viaje") : tarifa) + "\"}"})));
    runTask(f.providers.get<FletesController>().refresh(true));
    const QByteArray json = tarifa.isEmpty() ? QByteArray("\"estado_ticket_peso\":\"pendiente\"")
                                             : QByteArray("\"id_flete\":3,\"estado_ticket_peso\":\"pendiente\"");
    f.stored(5, json);
    ServicioSheetTicketTab *tab = f.openTicket(servicioDe(5, json));
    tab->chooser()->segmentButton("virtual")->click();
    QVERIFY(tab->internoBody());
    QCOMPARE(tab->chooser()->selected(), std::optional<QString>("virtual"));
    QStringList shown;
    // Gathers only labels the row names, each once and in child order, so hints and other texts in
    // the form do not disturb the comparison. The button is not a QLabel, hence its text is added
    // separately.
    for (QLabel *l : tab->internoBody()->findChildren<QLabel *>())
        if (fields.contains(l->text()) && !shown.contains(l->text()))
            shown.append(l->text());
    shown.append(tab->guardarInternoButton()->text());
    QCOMPARE(shown, fields);

    // Without a complete shipper's guide the internal ticket sends nothing.
    const int before = f.service.requests().size();
    tab->guardarInternoButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Completa Guía Remitente (Documento/Virtual) primero."));
    QCOMPARE(f.service.requests().size(), before);
}

// Walks one sheet through three rules in turn: picking the current flow again keeps the data,
// switching flow clears it, and a ticket that already has a number can no longer change flow.
// Later steps build on the state left by earlier ones.
void TstServicioSheetTicket::choiceResets()
{
    TicketFixture f;
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({"{\"id_flete\":3,\"es_activo\":true,\"monto_base\":50,"
                                                 "\"tipo_tarifa\":\"tonelada\"}"})));
    runTask(f.providers.get<FletesController>().refresh(true));
    const QByteArray json = "\"id_flete\":3";
    f.stored(5, json);
    ServicioSheetTicketTab *tab = f.openTicket(servicioDe(5, json));
    tab->chooser()->segmentButton("automatico")->click();
    QVERIFY(tab->documentoBody());
    QCOMPARE(f.sheet->ticketFlujo(), std::optional<QString>("automatico"));
    QCOMPARE(f.sheet->modoTicket(), QStringLiteral("automatico"));
    tab->ocrSwitch()->click();
    QVERIFY(f.sheet->ticketUsarOcr());
    // Fills every ticket field with something other than its cleared value, KG instead of TN
    // included, so that the checks after the switch can tell a real reset from a field that was
    // never set.
    f.sheet->numeroTicketCtrl().setText("TK-7");
    f.sheet->pesoTicketCtrl().setText("25");
    f.sheet->pesoBrutoCtrl().setText("30");
    f.sheet->pesoTaraCtrl().setText("5");
    f.sheet->cantidadBolsasCtrl().setText("3");
    f.sheet->setUnidadTicket("KG");
    f.sheet->setFechaTicket(QDate(2026, 3, 20));

    // The same flow again changes nothing.
    tab->chooser()->segmentButton("automatico")->click();
    QCOMPARE(f.sheet->numeroTicketCtrl().text(), QStringLiteral("TK-7"));
    QVERIFY(f.sheet->ticketUsarOcr());

    tab->chooser()->segmentButton("virtual")->click();
    QCOMPARE(f.sheet->ticketFlujo(), std::optional<QString>("virtual"));
    // The date's text controller is checked here and the stored date further down, because both
    // have to be cleared for the form and the data to agree.
    for (ServicioTextController *c : {&f.sheet->numeroTicketCtrl(), &f.sheet->pesoTicketCtrl(), &f.sheet->pesoBrutoCtrl(),
                                      &f.sheet->pesoTaraCtrl(), &f.sheet->cantidadBolsasCtrl(), &f.sheet->fechaTicketCtrl()})
        QCOMPARE(c->text(), QString());
    // The unit does not become empty like the text fields: it returns from KG to TN.
    QCOMPARE(f.sheet->unidadTicket(), QStringLiteral("TN"));
    QCOMPARE(f.sheet->fechaTicket(), std::nullopt);
    QCOMPARE(f.sheet->estadoTicket(), QStringLiteral("pendiente"));
    QVERIFY(!f.sheet->ticketUsarOcr());
    QVERIFY(!f.sheet->inlineConfirmActivo());
    QVERIFY(!f.sheet->ticketServicio());
    QVERIFY(tab->internoBody());
    QComboBox *unidad = tab->internoBody()->findChild<QComboBox *>("ticketUnidad");
    QCOMPARE(unidad->currentText(), QStringLiteral("TN"));
    // Changing the combo box must write back to the sheet, not just alter what is displayed. Index
    // 1 is KG.
    unidad->setCurrentIndex(1);
    QCOMPARE(f.sheet->unidadTicket(), QStringLiteral("KG"));

    // The weight fields of the form drive the trio.
    auto *bruto = tab->internoBody()->findChild<QLineEdit *>("ticketPeso1");
    auto *tara = tab->internoBody()->findChild<QLineEdit *>("ticketPeso2");
    // Typing by key events follows the path of a real user, including signals that setText does
    // not send. Gross 30 less tare 5 must give a net weight of 25 without the net field being
    // touched.
    QTest::keyClicks(bruto, "30");
    QTest::keyClicks(tara, "5");
    QCOMPARE(f.sheet->pesoTicketCtrl().text(), QStringLiteral("25"));

    // A registered ticket ignores every choice.
    const QByteArray registrado = json + ",\"numero_ticket_peso\":\"TK-9\"";
    // Applying a service that carries a number makes the ticket registered. The following pick of
    // "automatico" must then leave both the flow "virtual" and the number TK-9 in place.
    f.sheet->applyTicketFromServicio(servicioDe(5, registrado));
    f.sheet->pickTicketChoice("automatico");
    QCOMPARE(f.sheet->ticketFlujo(), std::optional<QString>("virtual"));
    QCOMPARE(f.sheet->numeroTicketCtrl().text(), QStringLiteral("TK-9"));
}

// Follows the extraction switch from off to on and back, checking that the button's name moves
// with it. Turning it on also shows a toast warning that reading may be slow or fail.
void TstServicioSheetTicket::attachBodyOcrSwitch()
{
    TicketFixture f;
    f.stored(5, {});
    ServicioSheetTicketTab *tab = f.openTicket(servicioDe(5));
    tab->chooser()->segmentButton("automatico")->click();
    QCOMPARE(tab->uploadButton()->accessibleName(), QStringLiteral("Adjuntar ticket PDF o imagen sin OCR"));
    QVERIFY(!tab->ocrSwitch()->isChecked());
    tab->ocrSwitch()->click();
    QTRY_COMPARE(lastToast(), QString::fromUtf8("Según la calidad, contraste y encuadre de la imagen, el OCR puede tardar o "
                                            "no leer los datos."));
    QCOMPARE(tab->uploadButton()->accessibleName(), QStringLiteral("Subir ticket PDF o imagen"));
    QVERIFY(tab->ocrSwitch()->isChecked());
    // Without a complete shipper's guide the upload stops before picking.
    tab->uploadButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Completa Guía Remitente (Documento/Virtual) primero."));
    // Only writes are checked here, so reads made while the sheet was opening do not count against
    // the blocked upload.
    QVERIFY(f.writes().isEmpty());
    tab->ocrSwitch()->click();
    QVERIFY(!f.sheet->ticketUsarOcr());
    QCOMPARE(tab->uploadButton()->accessibleName(), QStringLiteral("Adjuntar ticket PDF o imagen sin OCR"));
}

void TstServicioSheetTicket::operatorAttachesByPhoto()
{
    TicketFixture f;
    f.stored(5, {});
    ServicioSheetTicketTab *tab = f.openTicket(servicioDe(5), true);
    QVERIFY(!tab->chooser());
    QVERIFY(tab->documentoBody());
    // With the switch off the camera button attaches without extraction.
    tab->ocrSwitch()->click();
    // The operator's button keeps its name after the switch is clicked, unlike the one in the
    // chooser flow, whose text changes between the two states.
    QCOMPARE(tab->uploadButton()->accessibleName(), QStringLiteral("Tomar foto del ticket o conformidad"));
    QVERIFY(!tab->chooser());
}

// An observed ticket shows its summary together with a button leading to the reason. The reason is
// not part of the ticket fields: it is stored as a separate entry whose stage is "ticket".
void TstServicioSheetTicket::observedTicketOffersDetail()
{
    TicketFixture f;
    const QByteArray json = "\"numero_ticket_peso\":\"TK-5\",\"estado_ticket_peso\":\"observado\"";
    f.stored(5, json,
             "[{\"etapa\":\"ticket\",\"tipo\":\"observacion\",\"fuente\":\"sistema\",\"mensaje\":\"Peso ilegible\"}]");
    ServicioSheetTicketTab *tab = f.openTicket(servicioDe(5, json));
    // The button is awaited, not read at once, because it may be added only after the event loop
    // has processed the loaded detail.
    QTRY_VERIFY(tab->verObservacionButton());
    QCOMPARE(tab->verObservacionButton()->text(), QString::fromUtf8("Ver detalle de la observación"));
    QVERIFY(labelsOf(tab->resumenCard()).contains(QString::fromUtf8("OBSERVADO · VIRTUAL")));
}

// An empty action means that no crop dialog may appear. "cropped" marks results that went through
// the dialog, so it is true even when the picture is kept whole.
void TstServicioSheetTicket::prepararDocumento_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action"); // "", "whole", "close"
    QTest::addColumn<bool>("cropped");
    const QByteArray png = pngBytes();
    QTest::newRow("png kept whole") << png << "ticket.png" << "whole" << true;
    QTest::newRow("png dialog closed") << png << "ticket.png" << "close" << false;
    // The bytes are a valid PNG, so this row shows that the file name decides first and that its
    // extension is matched without regard to case.
    QTest::newRow("pdf by name") << png << "ticket.PDF" << "" << false;
    // The name has no extension here, so the leading "%PDF" is what identifies the file and keeps
    // the dialog away.
    QTest::newRow("pdf by its start") << QByteArray("%PDF-1.4 ...") << "ticket" << "" << false;
    QTest::newRow("no known kind") << QByteArray("hola") << "ticket.txt" << "" << false;
}

// Runs the preparation that follows picking a file and answers its dialog as a user would. The
// path is only a string built from the name; the content comes from the bytes passed beside it.
void TstServicioSheetTicket::prepararDocumento()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, action);
    QFETCH(bool, cropped);
    TicketFixture f;
    f.openTicket(std::nullopt);
    bool dialogShown = false;
    // The watcher has to be in place before the preparation starts, because runTask does not
    // return until the dialog has been answered.
    onCropDialog([&](AdjuntoImageCropDialog *d) {
        dialogShown = true;
        // The click is queued so that it arrives after the watcher's callback has returned, and it
        // is dropped if the dialog is destroyed first. The cast gives both branches of the
        // conditional the common type QWidget pointer.
        QTimer::singleShot(0, d, [d, action] {
            QTest::mouseClick(action == QLatin1String("close") ? static_cast<QWidget *>(d->closeButton())
                                                               : d->subirSinRecortarButton(),
                              Qt::LeftButton);
        });
    });
    const std::optional<TicketDocumentoPreparado> got =
        runTask(f.sheet->prepararTicketDocumentoPostSeleccion(bytes, name, QStringLiteral("/tmp/") + name), 20000);
    // Checks both directions: image rows must show the dialog, and the other rows must pass
    // without it.
    QCOMPARE(dialogShown, !action.isEmpty());
    // Closing the dialog cancels the attachment, which is reported as an empty optional and not as
    // a document without bytes.
    if (action == QLatin1String("close")) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    if (cropped) {
        // After the dialog the result no longer carries the original path, so the document has to
        // be taken from the returned bytes. Bytes for extraction are still supplied.
        QCOMPARE(got->path, std::nullopt);
        QVERIFY(!got->bytes.isEmpty());
        QVERIFY(got->ocrBytes);
        return;
    }
    // A file that skips the dialog comes through unchanged: same bytes, name and path, with the
    // same bytes offered for extraction. This holds for the unknown kind as well as for the PDFs.
    QCOMPARE(got->bytes, bytes);
    QCOMPARE(got->filename, name);
    QCOMPARE(got->ocrBytes, std::optional<QByteArray>(bytes));
    QCOMPARE(got->path, std::optional<QString>(QStringLiteral("/tmp/") + name));
}

void TstServicioSheetTicket::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Saves five views for each theme: no choice made, attach, internal form, summary and operator.
// Skipping comes first, so an ordinary run builds no sheet and leaves the theme alone.
void TstServicioSheetTicket::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(bool, dark);
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("_dark") : QString();
    TicketFixture f;
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({"{\"id_flete\":3,\"es_activo\":true,\"monto_base\":50,"
                                                 "\"tipo_tarifa\":\"tonelada\"}"})));
    runTask(f.providers.get<FletesController>().refresh(true));
    // The window gets its size before the sheet opens, so the layout is made for it. The short
    // waits before each image let pending layout and painting finish.
    f.pages.window.resize(900, 900);
    const QByteArray json = "\"id_flete\":3";
    f.stored(5, json);
    ServicioSheetTicketTab *tab = f.openTicket(servicioDe(5, json));
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_ticket_sin_elegir") + tema);
    tab->chooser()->segmentButton("automatico")->click();
    tab->ocrSwitch()->click();
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_ticket_adjuntar") + tema);
    tab->chooser()->segmentButton("virtual")->click();
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_ticket_interno") + tema);
    // The old sheet is removed before the same fixture opens another. From here until openTicket
    // runs again, neither f.sheet nor tab may be used.
    delete f.sheet;

    const QByteArray completo = "\"id_flete\":3,\"numero_ticket_peso\":\"TK-1\",\"estado_ticket_peso\":\"completo\","
                                "\"modo_ticket\":\"automatico\",\"fecha_ticket_peso\":\"2026-03-20\",\"peso_ticket\":25,"
                                "\"peso_bruto_kg\":30000,\"peso_tara_kg\":5000,\"flete_moneda\":\"USD\","
                                "\"base_imponible\":100,\"igv\":18,\"total_factura\":118";
    f.stored(6, completo);
    f.openTicket(servicioDe(6, completo));
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_ticket_resumen") + tema);
    delete f.sheet;

    // The operator view is taken in a narrow window, 390 wide instead of 900.
    f.pages.window.resize(390, 800);
    f.openTicket(std::nullopt, true);
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_ticket_operador") + tema);
    // The theme outlives the fixture, so it is set back to light for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheetTicket)

} // namespace tst_servicio_sheet_ticket

#include "tst_servicio_sheet_ticket.moc"
