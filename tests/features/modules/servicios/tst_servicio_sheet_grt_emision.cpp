/*
 * Tests how the carrier's stage of a service is closed, either by issuing an electronic guide or
 * by letting the shipper's guide stand in for it. A recorder takes the place of the issuing sheet:
 * it notes the data and flags of each opening and hands back a result that the test completes
 * later, so the states before, during and after issuing can be checked separately. The hook must
 * be on the fixture before the sheet opens. Answers that change along the way, such as the service
 * read back after issuing, must be swapped before the step that triggers the read. Most checks
 * pair what the sheet shows with the exact writes sent.
 */
#include "core/async/async_result.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/guias/guia_grt_caso_ui.h"
#include "features/modules/facturacion/ui/guias/guias_servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_buttons.h"

#include <QJsonDocument>

namespace tst_servicio_sheet_grt_emision {

using namespace servicio_sheet_test;
using Estado = ServicioSheetTransportistaTab::Estado;

namespace {

// A shipper's guide that stands in for the carrier's: its number and date, the
// vehicle and the driver, its stage complete.
const QByteArray kGrrCompleta = "\"codigo\":\"EXP-EG07-5\",\"numero_guia_remision\":\"EG07-5\","
                                "\"fecha_guia_remision\":\"2026-03-20\",\"estado_remitente\":\"completo\","
                                "\"vehiculo_placa\":\"ABC-123\",\"conductor_dni\":\"44556677\","
                                "\"conductor_nombre\":\"Luis Paredes\",\"cliente_nombre\":\"Minera Sur SAC\","
                                "\"cliente_nro_doc\":\"20111222333\",\"origen\":\"Arequipa - Arequipa - Yura\","
                                "\"destino\":\"Lima\",\"descripcion_carga\":\"Cemento\",\"fecha_servicio\":\"2026-03-20\"";
// The same guide without vehicle or driver: it cannot stand in.
const QByteArray kGrrSinFlota = "\"codigo\":\"EXP-EG07-5\",\"numero_guia_remision\":\"EG07-5\","
                                "\"fecha_guia_remision\":\"2026-03-20\",\"estado_remitente\":\"completo\"";
// Begins with a comma because it is appended to kGrrCompleta, whose members it extends. Together
// they give the service as it reads back once the guide has been issued.
const QByteArray kEmitida = ",\"estado_transportista\":\"completo\",\"modo_transportista\":\"automatico\","
                            "\"numero_guia_transportista\":\"V001-12\",\"fecha_guia_transportista\":\"2026-03-21\"";
// Also an addition to kGrrCompleta. The stored mode "sustituida_por_grr" is the service's word;
// after reading it the sheet reports "grr_sustituta", and the tests check both sides.
const QByteArray kSustituida = ",\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\"";

// Turns the shared result into the task type that the hook must return. The result is taken by
// value so that it lives in the coroutine while it waits, and a later setValue on the recorder's
// own copy still wakes it.
QCoro::Task<std::optional<bool>> esperarRespuesta(AsyncResult<std::optional<bool>> respuesta)
{
    co_return co_await respuesta;
}

// The issuing sheet as the service sheet sees it: each opening is recorded
// (with the sheet's saving mark at that moment) and answers when the test says.
struct EmisionDeGuia
{
    struct Apertura
    {
        QJsonObject datos;
        bool emisionRapida = false;
        bool forzarEmisionGrt = false;
        // Taken at the instant of opening, because the mark is dropped as soon as the issuing
        // sheet is open and could not be checked afterwards.
        bool guardandoAlAbrir = false;
    };

    // Starts from the real set of hooks and replaces just the one that opens the issuing sheet.
    // The lambda keeps `this`, so the recorder has to be alive whenever the sheet calls it.
    ServicioSheetGuias guias(ModulesProviders &providers)
    {
        ServicioSheetGuias g = guiasParaServicioSheet(providers, nullptr);
        g.abrirEmisionGrt = [this](QWidget *context, QJsonObject datos, bool rapida, bool forzar) {
            auto *sheet = qobject_cast<ServicioSheet *>(context);
            aperturas.append({datos, rapida, forzar, sheet && sheet->guardando()});
            return esperarRespuesta(respuesta);
        };
        return g;
    }

    // The issuing sheet closes with `valor`; a test that opened it always answers.
    void responder(std::optional<bool> valor) { respuesta.setValue(valor); }

    QList<Apertura> aperturas;
    // There is one result per recorder, so a recorder serves one issuing session; a test that
    // needs a second answer needs a second recorder.
    AsyncResult<std::optional<bool>> respuesta;
};

// Reduces requests to "METHOD path", so that one comparison covers how many were sent, which ones
// and in what order.
QStringList trail(const QList<FakeRequest> &requests)
{
    QStringList out;
    for (const FakeRequest &r : requests)
        out.append(r.method + ' ' + r.path);
    return out;
}

// The stored service `id` opened on the carrier's tab, its detail loaded.
void abrirGuardado(Fixture &f, int id, const QByteArray &json)
{
    // The answer is registered before the sheet opens, since opening starts the detail read. The
    // detail is waited for before moving to the carrier's tab, so a test begins with the stored
    // values in place.
    f.stored(id, json);
    f.open(servicioDe(id, json));
    f.waitDetail();
    f.sheet->goToTab(2);
}

// Clicks the real segment button, so both the button's checked state and the reaction to the
// choice take part. `flujo` is the key of the flow, "electronica" or "grr_sustituta" in these
// tests.
void elegir(Fixture &f, const char *flujo)
{
    f.sheet->transportistaTab()->chooser()->segmentButton(QLatin1String(flujo))->click();
}

// Looks the panel up anew on each call, because a rebuild of the tab can replace it. The result is
// null when there is no substitution body, or when the body shows the pending notice instead of
// the panel.
GuiaGrrSustitutaPanel *panelDe(Fixture &f)
{
    QWidget *body = f.sheet->transportistaTab()->sustitucionBody();
    return body ? body->findChild<GuiaGrrSustitutaPanel *>() : nullptr;
}

} // namespace

class TstServicioSheetGrtEmision : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row, so what one run leaves in the
    // shared context cannot reach the next.
    void init() { KorvanExpertContext::resetForTests(); }

    // A new service is created once, and only then the issuing sheet opens
    // on its data with its id, the mark up until it is open; a second choice
    // meanwhile sends nothing. The issued guide is read back.
    void nuevoServicioCreadoUnaVezAntesDeEmitir()
    {
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        // The creation is held back to keep the sheet in the middle of saving while the test tries
        // to start the flow again.
        f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":80}").heldBack());
        f.stored(80, kGrrCompleta);
        f.open(std::nullopt);
        f.sheet->goToTab(2);
        // These four values are what the flow demands before it sends anything: rate, customer,
        // guide number and a completed shipper's stage. antesDeEmitir shows what happens when some
        // are lacking.
        f.sheet->setIdFlete(7);
        f.sheet->form().setIdCliente(3);
        f.sheet->numeroGuiaRemisionCtrl().setText(QStringLiteral("EG07-5"));
        QVERIFY(f.sheet->form().pasarEstado(ServicioEtapa::remitente, ServicioEtapaEstado::completo));
        ToastLog shown;
        elegir(f, "electronica");
        QVERIFY(f.waitHeld());
        QVERIFY(f.sheet->guardando());
        // Both entry points are called while the creation is still pending. They must return
        // without another POST, or the service would be created twice.
        runTask(f.sheet->abrirEmisionGrtElectronicaAlElegir());
        runTask(f.sheet->abrirEmisionGrtElectronica(false));
        QCOMPARE(trail(f.writes()), QStringList{"POST " + kServicios});

        f.service.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(emision.aperturas.size(), 1, 10000);
        const EmisionDeGuia::Apertura &a = emision.aperturas.first();
        // Id 80 comes from the answer to the POST, which proves that the issuing sheet was given
        // the created service and not the unsaved form.
        QCOMPARE(a.datos.value("id_servicio").toInteger(), 80);
        QCOMPARE(a.datos.value("numero_guia_remision").toString(), QStringLiteral("EG07-5"));
        QVERIFY(a.forzarEmisionGrt);
        QVERIFY(a.guardandoAlAbrir);
        // Not busy while the issuing sheet is open: it has its own rules.
        QVERIFY(!f.sheet->guardando());

        // What the issuing sheet recorded on the service.
        f.stored(80, kGrrCompleta + kEmitida);
        // The stored service was changed just before this, because a true answer makes the sheet
        // read it back at once. The summary state and the number V001-12 can come only from that
        // read.
        emision.responder(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.sheet->transportistaTab()->estado(), Estado::resumen, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown.shown().contains(QStringLiteral("Guía transportista emitida y adjuntada al servicio.")),
                                 10000);
        QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("electronica"));
        QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("automatico"));
        QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QStringLiteral("V001-12"));
        const QStringList rows = filas(f.sheet->transportistaTab()->resumenCard());
        QVERIFY2(rows.contains("Nro=V001-12"), qPrintable(rows.join(" | ")));
        QVERIFY2(rows.contains(QString::fromUtf8("Estado=COMPLETO · AUTOMATICO")), qPrintable(rows.join(" | ")));
        QVERIFY(!shown.shown().contains(QStringLiteral("Esta acción aún no está disponible.")));
        // The POST is still the single write: the service sheet itself sends nothing to record the
        // issued guide.
        QCOMPARE(f.writes().size(), 1);
    }

    // The issuing sheet's mode: quick only when neither the sheet's own data
    // nor the fresh read lack a carrier-guide field; a failed fresh read
    // leaves the sheet's data.
    void modoDeEmision_data()
    {
        // `placa` tells which data reached the issuing sheet. In the first row the local guide has
        // no vehicle, so "ABC-123" must come from the fresh read, yet the mode is not quick
        // because the sheet lacked fields to begin with. In the last row the read fails and the
        // same plate comes from the sheet.
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<int>("frescoStatus");
        QTest::addColumn<QByteArray>("fresco");
        QTest::addColumn<bool>("rapida");
        QTest::addColumn<QString>("placa");
        QTest::newRow("the sheet lacked fields, the fresh read has them")
            << kGrrSinFlota << 200 << kGrrCompleta << false << "ABC-123";
        QTest::newRow("nothing lacking") << kGrrCompleta << 200 << kGrrCompleta << true << "ABC-123";
        QTest::newRow("the fresh read fails: the sheet's data")
            << kGrrCompleta << 500 << QByteArray() << true << "ABC-123";
    }
    void modoDeEmision()
    {
        QFETCH(QByteArray, local);
        QFETCH(int, frescoStatus);
        QFETCH(QByteArray, fresco);
        QFETCH(bool, rapida);
        QFETCH(QString, placa);
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        abrirGuardado(f, 5, local);
        // Swapped after the sheet has loaded `local`, so the next read of the same path, made when
        // the flow is chosen, gets the fresh version or the error.
        if (frescoStatus == 200)
            f.stored(5, fresco);
        else
            f.service.on("GET", kServicios + "5", FakeResponse::json(frescoStatus, "{\"detail\":\"Caído\"}"));
        elegir(f, "electronica");
        QTRY_COMPARE_WITH_TIMEOUT(emision.aperturas.size(), 1, 10000);
        const EmisionDeGuia::Apertura &a = emision.aperturas.first();
        QCOMPARE(a.emisionRapida, rapida);
        QVERIFY(a.forzarEmisionGrt);
        QCOMPARE(a.datos.value("id_servicio").toInteger(), 5);
        QCOMPARE(a.datos.value("placa_principal").toString(), placa);
        QVERIFY(f.writes().isEmpty());
        // Closes the session and waits for the sheet to react, so that no task is left waiting
        // when the test ends.
        emision.responder(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->transportistaFlujo(), 10000);
    }

    // Closed without a guide: no flow chosen, unless the stage was filled meanwhile.
    void cerradaSinEmitir_data()
    {
        // -1: closed without an answer.
        QTest::addColumn<int>("respuesta");
        // The int column carries an optional bool: -1 for no answer and 0 for false.
        // `llenadaMientras` completes the stage while the issuing sheet is still open.
        QTest::addColumn<bool>("llenadaMientras");
        QTest::newRow("closed") << -1 << false;
        QTest::newRow("answered false") << 0 << false;
        QTest::newRow("closed, the stage filled meanwhile") << -1 << true;
    }
    void cerradaSinEmitir()
    {
        QFETCH(int, respuesta);
        QFETCH(bool, llenadaMientras);
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        abrirGuardado(f, 5, kGrrCompleta);
        ToastLog shown;
        elegir(f, "electronica");
        QTRY_COMPARE_WITH_TIMEOUT(emision.aperturas.size(), 1, 10000);
        // Done between the opening and the answer, which is the point of the row: the sheet has to
        // look at the stage again when the issuing sheet closes, not rely on how it stood before.
        if (llenadaMientras)
            QVERIFY(f.sheet->form().pasarEstado(ServicioEtapa::transportista, ServicioEtapaEstado::completo));
        emision.responder(respuesta < 0 ? std::nullopt : std::optional<bool>(respuesta == 1));
        QVERIFY(f.writes().isEmpty());
        QCOMPARE(shown.shown(), QStringList());
        if (llenadaMientras) {
            // The stage is complete by now, so clearing the flow would contradict it; the choice
            // is kept.
            QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("electronica"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->transportistaFlujo(), 10000);
        ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
        QCOMPARE(tab->estado(), Estado::noElegido);
        QVERIFY(!tab->chooser()->selected());
        // The click had checked this button, so the chooser must uncheck it as well as forget its
        // value; otherwise it would still look chosen.
        QVERIFY(!tab->chooser()->segmentButton("electronica")->isChecked());
        QVERIFY(f.writes().isEmpty());
        QCOMPARE(shown.shown(), QStringList());
    }

    // The guide was issued but the service cannot be read back: the sheet
    // keeps its fields and says so.
    void lecturaTrasEmitirFalla()
    {
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        abrirGuardado(f, 5, kGrrCompleta);
        ToastLog shown;
        elegir(f, "electronica");
        QTRY_COMPARE_WITH_TIMEOUT(emision.aperturas.size(), 1, 10000);
        // The error is registered only after the issuing sheet has opened, since choosing the flow
        // also reads the service and that earlier read has to succeed.
        f.service.on("GET", kServicios + "5", FakeResponse::json(500, "{\"detail\":\"Servicio no disponible\"}"));
        emision.responder(true);
        const QString aviso = QStringLiteral("Guía emitida; actualiza el servicio para ver el detalle: ");
        QTRY_VERIFY_WITH_TIMEOUT(!shown.shown().isEmpty(), 10000);
        QCOMPARE(shown.shown().size(), 1);
        // The toast has two parts: a fixed opening saying that the guide was issued, and then the
        // service's own detail. It must not contain the word "Exception".
        QVERIFY2(shown.shown().first().startsWith(aviso), qPrintable(shown.shown().first()));
        QVERIFY2(shown.shown().first().contains(QStringLiteral("Servicio no disponible")), qPrintable(shown.shown().first()));
        QVERIFY(!shown.shown().first().contains(QStringLiteral("Exception")));
        // With nothing read back the sheet must not invent the result: the stage stays pending and
        // the carrier's number empty, although the guide was issued.
        QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("pendiente"));
        QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QString());
        QVERIFY(!f.sheet->guardando());
    }

    // Before anything is sent: the shipper's guide must be complete, then the
    // rate and the client chosen (the rate named first).
    void antesDeEmitir_data()
    {
        // `sigueElegido` separates two kinds of refusal. An incomplete shipper's guide, by stage
        // or by number, drops the choice of flow; a missing rate keeps it. The first two rows show
        // that a number without a complete stage and a complete stage without a number are refused
        // alike.
        QTest::addColumn<QString>("numeroGrr");
        QTest::addColumn<bool>("grrCompleta");
        QTest::addColumn<bool>("fleteYCliente");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("sigueElegido");
        const QString completa =
            QStringLiteral("Completa la guía remitente y el flete antes de emitir la GRT electrónica.");
        QTest::newRow("guide typed, stage pending") << "EG07-5" << false << true << completa << false;
        QTest::newRow("stage complete, no number") << "" << true << true << completa << false;
        QTest::newRow("no rate nor client: the rate first")
            << "EG07-5" << true << false << "Selecciona Flete antes de continuar con Transportista." << true;
    }
    void antesDeEmitir()
    {
        QFETCH(QString, numeroGrr);
        QFETCH(bool, grrCompleta);
        QFETCH(bool, fleteYCliente);
        QFETCH(QString, toast);
        QFETCH(bool, sigueElegido);
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        f.open(std::nullopt);
        f.sheet->goToTab(2);
        // When this is false both rate and customer are missing, but the expected toast names just
        // the rate, so the list comparison below also proves that one message is shown, not two.
        if (fleteYCliente) {
            f.sheet->setIdFlete(7);
            f.sheet->form().setIdCliente(3);
        }
        f.sheet->numeroGuiaRemisionCtrl().setText(numeroGrr);
        if (grrCompleta)
            QVERIFY(f.sheet->form().pasarEstado(ServicioEtapa::remitente, ServicioEtapaEstado::completo));
        ToastLog shown;
        elegir(f, "electronica");
        QTRY_VERIFY_WITH_TIMEOUT(!shown.shown().isEmpty(), 10000);
        QCOMPARE(shown.shown(), QStringList{toast});
        QCOMPARE(f.sheet->transportistaFlujo().has_value(), sigueElegido);
        QCOMPARE(f.sheet->transportistaTab()->chooser()->selected().has_value(), sigueElegido);
        QVERIFY(emision.aperturas.isEmpty());
        QVERIFY(f.writes().isEmpty());
        QVERIFY(!f.sheet->guardando());
    }

    // "Usar GRR" with a guide that stands in: the panel's action patches the
    // stage once, busy through the patch and the read-back, and the tab shows
    // the closed stage.
    void sustitucionCierraLaEtapa()
    {
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        abrirGuardado(f, 5, kGrrCompleta);
        // Held back so that the busy panel can be examined, and so that a second confirmation can
        // be tried before the first is answered.
        f.service.on("PATCH", kServicios + "5/transportista", FakeResponse::json(200, "{}").heldBack());
        ToastLog shown;
        elegir(f, "grr_sustituta");
        GuiaGrrSustitutaPanel *panel = panelDe(f);
        QVERIFY(panel);
        QVERIFY(panel->isVisibleTo(f.sheet));
        QVERIFY(panel->listo());
        QVERIFY(panel->confirmarButton()->isEnabled());
        panel->confirmarButton()->click();
        QVERIFY(f.waitHeld());
        QVERIFY(f.sheet->guardando());
        // The panel is looked up again inside the wait instead of using the pointer from before
        // the click, since the tab may have built a new one on becoming busy.
        QTRY_VERIFY_WITH_TIMEOUT(panelDe(f) && panelDe(f)->confirmarButton()->isBusy(), 10000);
        QVERIFY(!panelDe(f)->confirmarButton()->isEnabled());
        // Asks for the same confirmation past the disabled button. The single PATCH in the trail
        // below shows that the sheet itself refuses it while busy.
        runTask(f.sheet->confirmarGrrSustitutaDesdeServicio());

        // Set before the PATCH is released, because the read-back follows it and has to find the
        // stage closed.
        f.stored(5, kGrrCompleta + kSustituida);
        f.service.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(f.sheet->transportistaTab()->estado(), Estado::resumen, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->guardando(), 10000);
        const QList<FakeRequest> writes = f.writes();
        QCOMPARE(trail(writes), QStringList{"PATCH " + kServicios + "5/transportista"});
        const QJsonObject body = QJsonDocument::fromJson(writes.first().body).object();
        QCOMPARE(body.value("estado_transportista").toString(), QStringLiteral("no_aplica"));
        QCOMPARE(body.value("modo_transportista").toString(), QStringLiteral("sustituida_por_grr"));
        QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("grr_sustituta"));
        QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("grr_sustituta"));
        const QStringList rows = filas(f.sheet->transportistaTab()->resumenCard());
        // No carrier's guide exists in this flow, so the summary's number is that of the shipper's
        // guide, EG07-5.
        QVERIFY2(rows.contains("Nro=EG07-5"), qPrintable(rows.join(" | ")));
        QVERIFY2(rows.contains(QString::fromUtf8("Estado=COMPLETO · GRR_SUSTITUTA")), qPrintable(rows.join(" | ")));
        QCOMPARE(shown.shown(),
                 QStringList{QStringLiteral("Etapa transportista cerrada: la GRR sustenta el traslado (sin GRT).")});
        QVERIFY(emision.aperturas.isEmpty());
    }

    // A guide that cannot stand in sends nothing; a refused patch is told in
    // its own words and leaves the sheet free.
    void sustitucionNoPosible_data()
    {
        // `patches` is the number of writes expected and also tells whether the button is enabled:
        // 0 for a guide that does not qualify, 1 for one that does but is refused by the service
        // with a 409.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("patchStatus");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("patches");
        QTest::newRow("no vehicle nor driver") << kGrrSinFlota << 200
                                               << "La GRR no cumple los requisitos SUNAT para sustituir la GRT." << 0;
        QTest::newRow("patch refused") << kGrrCompleta << 409 << "Etapa bloqueada por auditoría" << 1;
    }
    void sustitucionNoPosible()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, patchStatus);
        QFETCH(QString, toast);
        QFETCH(int, patches);
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        abrirGuardado(f, 5, json);
        f.service.on("PATCH", kServicios + "5/transportista",
                     FakeResponse::json(patchStatus, "{\"detail\":\"Etapa bloqueada por auditoría\"}"));
        elegir(f, "grr_sustituta");
        GuiaGrrSustitutaPanel *panel = panelDe(f);
        QVERIFY(panel);
        QCOMPARE(panel->confirmarButton()->isEnabled(), patches > 0);
        ToastLog shown;
        // Calls the sheet directly because the button is disabled in the first row; the
        // requirement must hold there too and not just in the panel.
        runTask(f.sheet->confirmarGrrSustitutaDesdeServicio());
        QTRY_VERIFY_WITH_TIMEOUT(!shown.shown().isEmpty(), 10000);
        QCOMPARE(shown.shown().size(), 1);
        QVERIFY2(shown.shown().first().contains(toast), qPrintable(shown.shown().first()));
        QVERIFY(!shown.shown().first().contains(QStringLiteral("Exception")));
        QCOMPARE(f.writes().size(), patches);
        QVERIFY(!f.sheet->guardando());
        // A failed attempt leaves the user on the substitution view, so the choice is not lost and
        // the reason stays in sight.
        QCOMPARE(f.sheet->transportistaTab()->estado(), Estado::sustitucion);
    }

    // "Usar GRR" before the shipper's guide is complete: the compact notice.
    void sustitucionConGuiaRemitentePendiente()
    {
        Fixture f;
        EmisionDeGuia emision;
        f.guias = emision.guias(f.providers);
        f.open(std::nullopt);
        f.sheet->goToTab(2);
        // The number alone is not enough: the stage is still pending, so the body holds the notice
        // in place of the panel.
        f.sheet->numeroGuiaRemisionCtrl().setText(QStringLiteral("EG07-5"));
        elegir(f, "grr_sustituta");
        QWidget *body = f.sheet->transportistaTab()->sustitucionBody();
        QVERIFY(body);
        QVERIFY(!body->findChild<GuiaGrrSustitutaPanel *>());
        auto *aviso = body->findChild<GuiaEstadoAvisoBanner *>();
        QVERIFY(aviso);
        QCOMPARE(aviso->titulo(), QStringLiteral("Guía remitente pendiente"));
        QCOMPARE(aviso->mensaje(), QStringLiteral("Completa la guía remitente antes de validar si sustenta el traslado "
                                                  "(RS 000108-2026/SUNAT)."));
        QVERIFY(aviso->informativo());
        QVERIFY(body->isVisibleTo(f.sheet));

        // Once the guide is complete the panel takes its place.
        QVERIFY(f.sheet->form().pasarEstado(ServicioEtapa::remitente, ServicioEtapaEstado::completo));
        // The stage was changed on the form directly, so rebuild() is called for the tab to show
        // it.
        f.sheet->rebuild();
        QTRY_VERIFY_WITH_TIMEOUT(panelDe(f), 10000);
        // The panel appears as soon as the stage is complete, but this guide has no vehicle or
        // driver, so it is shown as not ready.
        QVERIFY(!panelDe(f)->listo());
    }

    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void snapshots()
    {
        KORVAN_SKIP_UNLESS_SNAPSHOTTING();
        QFETCH(bool, dark);
        if (!dark)
            useTheme(false);
        ThemeForTest theme(dark);
        // Two states are pictured: the stored complete guide, which shows the panel, and a new
        // service with no guide, which shows the pending notice. Each gets its own fixture and
        // recorder.
        for (const bool completa : {true, false}) {
            Fixture f;
            EmisionDeGuia emision;
            f.guias = emision.guias(f.providers);
            if (completa) {
                abrirGuardado(f, 5, kGrrCompleta);
            } else {
                f.open(std::nullopt);
                f.sheet->goToTab(2);
            }
            elegir(f, "grr_sustituta");
            f.pages.window.resize(720, 900);
            QTest::qWait(100);
            const QString nombre = QStringLiteral("servicio_transportista_%1_%2")
                                       .arg(completa ? QStringLiteral("grr_panel") : QStringLiteral("grr_pendiente"),
                                            dark ? QStringLiteral("oscuro") : QStringLiteral("claro"));
            saveSnapshot(f.sheet, nombre);
            // The whole body, its action and note below the fold included.
            saveSnapshot(f.sheet->transportistaTab()->sustitucionBody(), nombre + QStringLiteral("_cuerpo"));
        }
    }
};

KORVAN_UI_TEST_MAIN(TstServicioSheetGrtEmision)

} // namespace tst_servicio_sheet_grt_emision

#include "tst_servicio_sheet_grt_emision.moc"
