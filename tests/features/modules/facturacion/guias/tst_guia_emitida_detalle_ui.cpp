/*
 * Exercises the voucher panel and the detail sheet of an issued guide against a fake HTTP service,
 * checking what they fetch, show and emit. A test registers canned answers on a FakeService,
 * builds a client on its base URL and a GuiasController on that client, then hands the controller
 * to the widget. Answers are registered before the widget exists, because it starts loading
 * without being asked. The objects borrow from one another, so they are declared from service to
 * widget and destroyed in the reverse order. Sheet contents are read back through object names,
 * not by looking at pixels.
 */
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "sample_files.h"
#include "register_ui_test_support.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_comprobante_panel.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_detalle_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_archivos_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "test_metatypes.h"

namespace tst_guia_emitida_detalle_ui {

using namespace test_routes;
using namespace test_support;
using namespace facturacion_test;
using namespace std::chrono_literals;

namespace {

// The title is drawn into the page so that two guides yield different bytes. The test with a held
// answer depends on that to tell the late PDF from the current one.
QByteArray guiaPdf(const QString &titulo)
{
    return pdfDrawn([titulo](QPainter &p) {
        p.fillRect(QRectF(40, 40, 515, 60), QColor(0x0E, 0xA5, 0xE9));
        p.setPen(Qt::black);
        p.drawText(QRectF(40, 120, 515, 30), titulo);
    });
}

// Empty bytes give a 200 with no body, the case that ends in "PDF no disponible" rather than in an
// HTTP error.
FakeResponse pdfRespuesta(const QByteArray &bytes)
{
    return FakeResponse{200, bytes, {{"Content-Type", "application/pdf"}}};
}

// The items are spliced in as raw JSON, so the caller passes a whole array, brackets included.
FakeResponse listaGuias(const QByteArray &items)
{
    return FakeResponse::json(200, "{\"ok\":true,\"items\":" + items + "}");
}

// The titles of the sections shown and the lines' labels and values.
QStringList textos(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the widget would show if root did. Hidden sections are left
        // out, and the result does not depend on the window being on screen.
        if (!w->isVisibleTo(root))
            continue;
        const QString name = w->objectName();
        // The offsets are the prefix lengths: 12 for "guiaSeccion:" and 9 for "guiaFila:". A
        // widget named "guiaFila:Texto" whose valor is "Carga frágil" comes out as "Texto=Carga
        // frágil". Changing a prefix means changing its offset.
        if (name.startsWith(QLatin1String("guiaSeccion:")))
            out << name.mid(12);
        else if (name.startsWith(QLatin1String("guiaFila:")))
            out << name.mid(9) + QLatin1Char('=') + w->property("valor").toString();
    }
    return out;
}

// The state is read from the object name: "guiaEstadoChip:1-pendiente" loses its 15-character
// prefix and gives "1-pendiente". With no visible chip the result is an empty string, so a
// retrying comparison simply goes on waiting.
QString chipEstado(QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("guiaEstadoChip:")) && w->isVisibleTo(root))
            return w->objectName().mid(15);
    return {};
}

// Runs the event loop for up to 10 seconds until the load ends, well or badly. It returns true at
// once for a panel that is not loading, so callers also check the bytes, the thumbnail or the
// error.
bool panelTerminado(const GuiaEmitidaComprobantePanel &panel)
{
    return QTest::qWaitFor([&] { return !panel.cargando(); }, 10000);
}

// Aims at the centre of the rectangle that tile() reports, not at the widget's own centre, so the
// click lands on the tile itself.
void pulsar(FacturacionComprobanteArchivoMiniatura *tile)
{
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->tile().center().toPoint());
}

// The tiene_pdf flag is what leads the panel to request the file; the row without it in
// panelSinPdfNoPide causes no request. The id goes into the number too, so 7 gives T001-7.
QJsonObject guiaConPdf(qint64 id)
{
    return QJsonObject{{"id", id}, {"tipo", "09"}, {"numero_completo", QStringLiteral("T001-%1").arg(id)},
                       {"tiene_pdf", true}, {"estado_sunat", "aceptado"}};
}

} // namespace

// Each slot builds its own service and controller, so the theme is the state that can leak between
// them. As Q_OBJECT sits in a .cpp, the .moc include at the end of the file must stay.
class TstGuiaEmitidaDetalleUi : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function, including one that stopped at a failed check.
    // It matters after snapshots(), whose last pass leaves the dark theme on.
    void cleanup() { useTheme(false); }
    void panelMiniaturaYAmpliar();
    void panelSinPdfNoPide();
    void panelFalloSinPrefijo();
    void panelGuiaNuevaGanaAlaRetenida();
    void sigueEstadoSondeadoYPierdeCorreccion();
    void errorDelDetalleYReintento();
    void filaSinIdNoPideNada();
    void correccionSeSolicitaUnaVez();
    void snapshots();
};

void TstGuiaEmitidaDetalleUi::panelMiniaturaYAmpliar()
{
    FakeService fake;
    const QByteArray pdf = guiaPdf(QStringLiteral("GUÍA T001-7"));
    fake.on("GET", guiaDescargaPath(7, QStringLiteral("pdf")), pdfRespuesta(pdf));
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    // Keeps every value passed to the enlarge callback, so the checks see both how often it ran
    // and with which bytes.
    QList<std::optional<QByteArray>> ampliados;
    GuiaEmitidaComprobantePanel panel(guiaConPdf(7), controller,
                                      [&](const std::optional<QByteArray> &b) { ampliados << b; });
    panel.show();
    // The answer can only arrive through the event loop, which has not been run yet, so the panel
    // is still loading at this point.
    QVERIFY(panel.cargando());
    // A tap while it loads does nothing.
    pulsar(panel.pdfTile());
    QVERIFY(ampliados.isEmpty());
    QVERIFY(panelTerminado(panel));
    QVERIFY(!panel.error());
    QVERIFY(panel.tieneMiniatura());
    // The row has no tiene_xml and setXml was not called, hence the N/D.
    QCOMPARE(panel.xmlTile()->textoTile(), QStringLiteral("N/D"));
    pulsar(panel.pdfTile());
    // Exactly one entry: the tap made during the load was dropped, not queued for later.
    QCOMPARE(ampliados, (QList<std::optional<QByteArray>>{pdf}));
    // A new row of the same guide (a polled state) fetches nothing again.
    QJsonObject mismo = guiaConPdf(7);
    mismo.insert(QStringLiteral("estado_sunat"), QStringLiteral("rechazado"));
    panel.setGuia(mismo);
    // Checked straight after setGuia, without waiting: a new fetch would show up here as loading
    // before its request reached the service.
    QVERIFY(!panel.cargando());
    QCOMPARE(fake.requestsTo("GET", guiaDescargaPath(7, QStringLiteral("pdf"))).size(), 1);
}

void TstGuiaEmitidaDetalleUi::panelSinPdfNoPide()
{
    FakeService fake;
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    int ampliados = 0;
    GuiaEmitidaComprobantePanel panel(QJsonObject{{"id", 3}, {"tiene_xml", true}}, controller,
                                      [&](const std::optional<QByteArray> &) { ++ampliados; });
    int xml = 0;
    // The second argument is the busy flag. With false the tap below reaches the callback and xml
    // becomes 1; with true the same tap leaves it at 1.
    panel.setXml([&] { ++xml; }, false);
    panel.show();
    QVERIFY(!panel.cargando());
    QCOMPARE(panel.pdfTile()->textoTile(), QStringLiteral("N/D"));
    pulsar(panel.pdfTile());
    pulsar(panel.xmlTile());
    QCOMPARE(ampliados, 0);
    QCOMPARE(xml, 1);
    // While the sheet saves the XML its tile takes no tap.
    panel.setXml([&] { ++xml; }, true);
    pulsar(panel.xmlTile());
    QCOMPARE(xml, 1);
    // Building the client, the controller and the panel sends nothing by itself, so any request
    // here would come from the missing PDF or from the taps.
    QVERIFY(fake.requests().isEmpty());
}

// Covers two ways to fail: a successful answer with an empty body gets a fixed message, and a 404
// gets a message without an "Exception" prefix.
void TstGuiaEmitidaDetalleUi::panelFalloSinPrefijo()
{
    FakeService fake;
    fake.on("GET", guiaDescargaPath(4, QStringLiteral("pdf")), QList<FakeResponse>{pdfRespuesta({})});
    fake.on("GET", guiaDescargaPath(5, QStringLiteral("pdf")), FakeResponse::json(404, "{\"detail\":\"Guía sin PDF\"}"));
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    // Neither panel is shown or tapped, so an empty callback is enough and the load is seen to
    // start without show().
    GuiaEmitidaComprobantePanel vacio(guiaConPdf(4), controller, {});
    GuiaEmitidaComprobantePanel rechazado(guiaConPdf(5), controller, {});
    QVERIFY(panelTerminado(vacio));
    QVERIFY(panelTerminado(rechazado));
    QCOMPARE(vacio.error(), std::optional<QString>(QStringLiteral("PDF no disponible")));
    // QVERIFY leaves the function when it fails, which is what allows the next line to dereference
    // the optional.
    QVERIFY(rechazado.error());
    QVERIFY2(!rechazado.error()->startsWith(QLatin1String("Exception")), qPrintable(*rechazado.error()));
    QVERIFY(!rechazado.pdfBytes());
}

void TstGuiaEmitidaDetalleUi::panelGuiaNuevaGanaAlaRetenida()
{
    FakeService fake;
    const QByteArray antiguo = guiaPdf(QStringLiteral("T001-7"));
    const QByteArray nuevo = guiaPdf(QStringLiteral("T001-8"));
    // heldBack() makes the service keep this answer until releaseHeld(), so the answer for guide 7
    // can be made to arrive after the one for guide 8.
    fake.on("GET", guiaDescargaPath(7, QStringLiteral("pdf")), pdfRespuesta(antiguo).heldBack());
    fake.on("GET", guiaDescargaPath(8, QStringLiteral("pdf")), pdfRespuesta(nuevo));
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    QList<std::optional<QByteArray>> ampliados;
    GuiaEmitidaComprobantePanel panel(guiaConPdf(7), controller,
                                      [&](const std::optional<QByteArray> &b) { ampliados << b; });
    panel.show();
    // The request for guide 7 must have reached the service before the guide changes; otherwise
    // there would be no late answer to release.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    panel.setGuia(guiaConPdf(8));
    QVERIFY(panelTerminado(panel));
    QCOMPARE(panel.pdfBytes(), std::optional<QByteArray>(nuevo));
    // The first guide's answer comes last and changes nothing.
    QSignalSpy escrito(&fake, &FakeService::answerWritten);
    // Created once guide 8 has settled, so it counts only signals caused by the late answer.
    QSignalSpy cambio(&panel, &GuiaEmitidaComprobantePanel::cambio);
    QCOMPARE(fake.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!escrito.isEmpty(), 5000);
    // The service having written the answer does not mean the client has read it. These 300 ms of
    // event loop give a wrong update time to appear, since an absence cannot be waited for.
    QTest::qWait(300);
    QCOMPARE(cambio.size(), 0);
    QCOMPARE(panel.pdfBytes(), std::optional<QByteArray>(nuevo));
    pulsar(panel.pdfTile());
    QCOMPARE(ampliados, (QList<std::optional<QByteArray>>{nuevo}));
}

void TstGuiaEmitidaDetalleUi::sigueEstadoSondeadoYPierdeCorreccion()
{
    // Time moves by hand, so the second status pass comes when the test advances 4000 ms and not
    // by the real clock.
    ManualTime time;
    FakeService fake;
    fake.on("GET", kFacturacionGuias, listaGuias("[{\"id\":1,\"tipo\":\"31\",\"estado_sunat\":\"pendiente\"}]"));
    fake.on("GET", guiaPath(1),
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":1,\"tipo\":\"31\",\"numero_completo\":\"V001-1\","
                                    "\"estado_sunat\":\"pendiente\",\"observacion\":\"Carga frágil\"}}"));
    const QString estado = guiaEstadoPath(1);
    // The two answers are served in order: still pending on the first status read, accepted on the
    // next.
    fake.on("GET", estado,
            QList<FakeResponse>{FakeResponse::json(200, "{\"data\":{\"id\":1,\"estado_sunat\":\"pendiente\"}}"),
                                FakeResponse::json(200, "{\"data\":{\"id\":1,\"estado_sunat\":\"aceptado\"}}")});
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    runTask(controller.cargar());
    // Waits until no status pass is running, so the sheet starts from a settled, still pending
    // row.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.actualizandoEstados(), 5000);

    GuiaEmitidaDetalleSheet sheet(controller.guias().first(), controller);
    sheet.resize(480, 1000);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    time.advance(0ms);
    // The controller's own pass may have read this guide already: wait for the
    // sheet's detail itself, not for a request count.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.cargando() && textos(&sheet).contains(QStringLiteral("Texto=Carga frágil")), 5000);
    QStringList t = textos(&sheet);
    QVERIFY2(t.contains(QStringLiteral("Corrección SUNAT")), qPrintable(t.join(u'|')));
    QCOMPARE(chipEstado(&sheet), QStringLiteral("1-pendiente"));

    // The controller's next pass finds it accepted: the sheet follows without any tap.
    time.advance(4000ms);
    QTRY_COMPARE_WITH_TIMEOUT(chipEstado(&sheet), QStringLiteral("1-aceptado"), 5000);
    t = textos(&sheet);
    QVERIFY(!t.contains(QStringLiteral("Corrección SUNAT")));
    // The fetched detail stays under the merged state.
    QVERIFY(t.contains(QStringLiteral("Texto=Carga frágil")));
    // No answer in this test carries sunat_status, only estado_sunat. The merge must therefore
    // write the state under this key as well.
    QCOMPARE(sheet.guia().value(QStringLiteral("sunat_status")).toString(), QStringLiteral("aceptado"));
}

void TstGuiaEmitidaDetalleUi::errorDelDetalleYReintento()
{
    FakeService fake;
    // The first detail request gets the 500 and the second the good answer, so the retry needs no
    // change to the service.
    fake.on("GET", guiaPath(9),
            QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"),
                                FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":9,\"tipo\":\"09\","
                                                        "\"estado_sunat\":\"aceptado\"}}")});
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    GuiaEmitidaDetalleSheet sheet(QJsonObject{{"id", 9}, {"tipo", "09"}, {"estado_sunat", "aceptado"}}, controller);
    sheet.resize(480, 900);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Nothing calls cargarDetalle() before this: the sheet makes its first request on its own.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.error().has_value(), 5000);
    auto *panel = sheet.findChild<FacturacionListadoEstadoPanel *>(QStringLiteral("guiaDetalleError"));
    QTRY_VERIFY(panel && panel->isVisibleTo(&sheet));
    QCOMPARE(sheet.error(), std::optional<QString>(QStringLiteral("Servicio caído")));
    // Only the panel: no section below it.
    QVERIFY(!textos(&sheet).contains(QStringLiteral("Identificación")));
    // This is the retry. runTask waits for it to finish, so the error can be checked directly on
    // the next line.
    runTask(sheet.cargarDetalle());
    QVERIFY(!sheet.error());
    QTRY_VERIFY(textos(&sheet).contains(QStringLiteral("Identificación")));
}

// Without an id there is no path to ask for. The row still says tiene_pdf, which shows that the
// flag alone does not start a download.
void TstGuiaEmitidaDetalleUi::filaSinIdNoPideNada()
{
    FakeService fake;
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    GuiaEmitidaDetalleSheet sheet(QJsonObject{{"numero_completo", "T001-3"}, {"tiene_pdf", true}}, controller);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Gives a deferred load the chance to start; without this pause the empty request list would
    // prove little.
    processEventsFor(50);
    runTask(sheet.ampliarPdf(std::nullopt));
    runTask(sheet.descargarXml());
    QVERIFY(!sheet.cargando());
    QVERIFY(fake.requests().isEmpty());
    // The sheet still shows what the row itself holds.
    QVERIFY(textos(&sheet).contains(QStringLiteral("Número=T001-3")));
}

void TstGuiaEmitidaDetalleUi::correccionSeSolicitaUnaVez()
{
    FakeService fake;
    // The detail never arrives, so what the sheet shows comes from the row given below.
    fake.on("GET", guiaPath(2), FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    GuiaEmitidaDetalleSheet sheet(QJsonObject{{"id", 2}, {"tipo", "31"}, {"estado_sunat", "rechazado"},
                                              {"sunat_code", "3620"}, {"sunat_description", "GRR sustenta"}},
                                  controller);
    QSignalSpy pedidos(&sheet, &GuiaEmitidaDetalleSheet::correccionSolicitada);
    sheet.resize(480, 900);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // A carrier's guide SUNAT refused as unneeded keeps its own notice and may still be corrected.
    auto *banner = sheet.findChild<QWidget *>(QStringLiteral("guiaAvisoRechazo"));
    QVERIFY(banner);
    QVERIFY(banner->findChild<QLabel *>() != nullptr);
    QVERIFY(textos(&sheet).contains(QStringLiteral("Corrección SUNAT")));
    QPushButton *boton = sheet.botonCorregir();
    QVERIFY(boton->isEnabled());
    QTest::mouseClick(boton, Qt::LeftButton);
    QTest::mouseClick(boton, Qt::LeftButton);
    // A disabled button ignores clicks, so the second click alone would not test the method's own
    // guard. This direct call does: three attempts, one signal.
    sheet.corregirYReenviar();
    QCOMPARE(pedidos.size(), 1);
    QVERIFY(!boton->isEnabled());
}

void TstGuiaEmitidaDetalleUi::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    ManualTime time;
    FakeService fake;
    fake.on("GET", guiaDescargaPath(11, QStringLiteral("pdf")), pdfRespuesta(guiaPdf(QStringLiteral("GUÍA TRANSPORTISTA V001-11"))));
    // Leaving the detail unanswered keeps the pictures dependent on the fixed row alone.
    fake.on("GET", guiaPath(11), FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    GuiasController controller(api->guias);
    const QJsonObject guia = facturacion_test::obj(
        "{\"id\":11,\"tipo\":\"31\",\"numero_completo\":\"V001-11\",\"estado_sunat\":\"rechazado\","
        "\"sunat_description\":\"El RUC del remitente no existe\",\"tiene_pdf\":true,\"tiene_xml\":true,"
        "\"fecha_emision\":\"2026-01-12\",\"destinatario\":\"Minera Los Andes S.A.C.\",\"destinatario_doc\":\"20100070970\","
        "\"punto_partida\":\"Av. Argentina 1450, Lima\",\"punto_llegada\":\"Km 42 Panamericana Sur\","
        "\"placas_texto\":\"ABC-123\",\"peso_total\":12.5,\"und_peso_total\":\"TNE\","
        "\"items\":[{\"descripcion\":\"Cemento portland\",\"cantidad\":250,\"unidad\":\"BLS\"}]}");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        // A new sheet is built after each theme change, so its widgets are created under the theme
        // being captured.
        GuiaEmitidaDetalleSheet sheet(guia, controller);
        sheet.resize(480, 1400);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The thumbnail arrives asynchronously; saving before the load ends would capture the
        // loading state.
        QVERIFY(panelTerminado(*sheet.archivos()));
        processEventsFor(50);
        saveSnapshot(&sheet, dark ? QStringLiteral("guia_emitida_detalle_dark") : QStringLiteral("guia_emitida_detalle_light"));
    }
}

KORVAN_UI_TEST_MAIN(TstGuiaEmitidaDetalleUi)

} // namespace tst_guia_emitida_detalle_ui

#include "tst_guia_emitida_detalle_ui.moc"
