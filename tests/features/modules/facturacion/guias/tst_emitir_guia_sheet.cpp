/*
 * Drives the sheet that issues and corrects shipping guides against a fake HTTP service. A fixture
 * registers the default answers; a test adds its own, opens the sheet, waits for the form to load,
 * fills the form state directly and then sends through the button or the task. Results are read
 * from the sheet's signals, its last message and the number of requests the service received.
 * Answers that are held back or never come expose the busy and blocked states in between. The
 * correction flow is run as a detached coroutine inside a real window, and its outcome is checked
 * once it ends.
 */
#include "fake_service.h"
#include "guia_remitente_test_data.h"
#include "manual_timers.h"
#include "signed_in_screen_fixture.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/guias/emitir_guia_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_emitida_correccion_flow.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/guias/guia_remitente_emitir_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/sheet_step_footer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace tst_emitir_guia_sheet {

using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {


// Wraps the rows in the ok/data/items envelope of the list answer. An empty array gives a valid
// list with no guides, which is different from a failed read.
QByteArray guiasDelDia(const QJsonArray &filas)
{
    return QJsonDocument(QJsonObject{{"ok", true}, {"data", QJsonObject{{"items", filas}}}}).toJson(QJsonDocument::Compact);
}

// What the steps will fill once their sections exist: a public transport.
void completar(GuiaRemitenteEmitirSheetState &s)
{
    // Runs first, so the transport mode and carrier assigned below win over whatever it set.
    guia_test::completarRemitente(s);
    s.modo = QStringLiteral("01");
    s.transpRuc = QStringLiteral("20600000001");
    s.transpRazon = QStringLiteral("Trans SAC");
}

// Each test builds its own, so answers and request counts start afresh. The answers must be
// registered before abrir, because the form starts loading from them.
struct GuiaFixture : ProgramProvidersFixture
{
    // Tests whose send is never answered pass a shorter limit, such as 2500 ms, to reach the
    // time-out without waiting the default 20 s.
    explicit GuiaFixture(std::chrono::milliseconds limiteEmision = 20000ms)
    {
        service.on("GET", kEmpresaDatos,
                   FakeResponse::json(200, "{\"data\":{\"ruc\":\"20100070970\",\"razon_social\":\"Transportes Sur SAC\"}}"));
        service.on("GET", kEmpresaBranches,
                   FakeResponse::json(200, "{\"items\":[{\"codigo\":\"0000\",\"direccion\":\"Av. Sede 1\","
                                           "\"series_guia_remision\":\"T001\"}]}"));
        service.on("GET", kFacturacionMotivosTraslado, FakeResponse::json(200, "{\"ok\":true,\"data\":[]}"));
        service.on("GET", kFacturacionGuias, FakeResponse::json(200, guiasDelDia({})));
        // The limit is captured by value, so the factory does not depend on the constructor's
        // parameter still existing when it runs.
        providers.provide<GuiasController>([limiteEmision](ModulesProviders &p) {
            GuiasController::Limites l;
            l.emision = limiteEmision;
            return std::make_unique<GuiasController>(p.get<GuiasFacturacionApi>(), l);
        });
        // Taken after the controller is provided, so that the scope is captured from providers
        // that already hold the one with this test's limit.
        bag = std::make_unique<FacturacionSheetScopeBag>(captureFacturacionSheetScope(providers, variant));
    }

    // Opens the sheet at a fixed size so that pictures can be compared between runs. It must be
    // shown here: Qt reports isVisible as false for children of a hidden window, and many checks
    // rely on it. The caller owns the sheet and must let it go before the fixture, as declaring it
    // after the fixture does.
    std::unique_ptr<EmitirGuiaSheet> abrir(EmitirGuiaTipo tipo = EmitirGuiaTipo::remitente, EmitirGuiaOpciones op = {},
                                           QJsonObject datos = {})
    {
        auto sheet = std::make_unique<EmitirGuiaSheet>(*bag, tipo, std::move(datos), std::move(op));
        sheet->resize(560, 900);
        sheet->show();
        return sheet;
    }

    // True once the shipper's form exists, has finished loading and the action button has stopped
    // spinning. With only the carrier's form open it stays false, so waiting on it there would run
    // into the time-out.
    static bool listo(const EmitirGuiaSheet &s)
    {
        return s.formRemitente() && !s.formRemitente()->estado().cargando && !s.accionButton()->loading();
    }

    ShellVariantNotifier variant;
    // Built from variant and declared after it, so it is destroyed first.
    std::unique_ptr<FacturacionSheetScopeBag> bag;
};

// Lays the sheet out (a step change shows the final action) and lets the
// step bars settle before its picture is taken.
void fotografiar(EmitirGuiaSheet *sheet, const QString &nombre)
{
    // Handles the pending layout and show events first, so the bar widths read below belong to the
    // current step.
    QCoreApplication::processEvents();
    (void)QTest::qWaitFor(
        [sheet] {
            const QList<double> w = sheet->nav()->indicator()->barWidths();
            const int actual = sheet->nav()->indicator()->current();
            // The current bar grows to about three times the narrowest: widths 10, 10, 30 count as
            // settled (30 >= 29), while 10, 10, 20 do not. The size check comes first so that a
            // step without a bar is accepted before the list is indexed. The wait's result is
            // dropped: after 2 s the picture is taken anyway.
            return w.size() <= actual || w.at(actual) >= 2.9 * *std::min_element(w.begin(), w.end());
        },
        2000);
    saveSnapshot(sheet, nombre);
}

} // namespace

// The slots share no state, so they can run alone or in any order. A slot ending in _data fills
// the table for the slot of the same name, which Qt Test then runs once per row. The class is
// defined in a .cpp, which is why the moc output is included at the end.
class TstEmitirGuiaSheet : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the theme is set before a sheet is built.
    void initTestCase() { useTheme(false); }
    void nuevaGuia();
    void cambioDeTipoConservaLoEscrito();
    void correccionTitulosYAvisos_data();
    void correccionTitulosYAvisos();
    void tituloPropioEnBlanco();
    void cancelarRechazadoMientrasEnvia();
    void creacionSinRespuestaQuedaBloqueada();
    void rechazoEn2xxMantieneElFormulario();
    void creadaSinNumeroNombraLaSerie();
    void correccionEnviaSuPut();
    void correccionSinRespuestaReleeAntesDeDevolverElBoton();
    void transportistaPasosSegunModo_data();
    void transportistaPasosSegunModo();
    void transportistaRapidaRecortaElPaso();
    void correccionFlujo_data();
    void correccionFlujo();
};

// Walks the whole wizard: blocked at step 0 while the form is empty, forward to step 2 once it is
// filled, then back to 0 and out. The sheet and the form each keep a step, and the two must agree.
void TstEmitirGuiaSheet::nuevaGuia()
{
    GuiaFixture f;
    auto sheet = f.abrir();
    QCOMPARE(sheet->titleView()->text(), QStringLiteral("Nueva guía"));
    QVERIFY(sheet->selectorVisible());
    QVERIFY(sheet->pillRemitente()->isSelected());
    QVERIFY(!sheet->pillTransportista()->isSelected());
    QCOMPARE(sheet->stepCount(), 3);
    QCOMPARE(sheet->accionLabel(), QStringLiteral("Crear guía"));
    QVERIFY(!sheet->formTransportista());
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    // T001 is the series of the single branch in the fixture's answer, so this also shows that the
    // branches were loaded.
    QCOMPARE(sheet->formRemitente()->estado().serie.value_or(QString()), QStringLiteral("T001"));
    QCOMPARE(sheet->nav()->footer()->backButton()->text(), QStringLiteral("Cancelar"));
    fotografiar(sheet.get(), QStringLiteral("emitir_guia_selector"));

    // A step with a problem stays where it is.
    sheet->siguiente();
    QCOMPARE(sheet->step(), 0);
    completar(sheet->formRemitente()->estado());
    sheet->siguiente();
    QCOMPARE(sheet->step(), 1);
    QCOMPARE(sheet->formRemitente()->step(), 1);
    QCOMPARE(sheet->nav()->footer()->backButton()->text(), QStringLiteral("Atrás"));
    sheet->siguiente();
    QCOMPARE(sheet->step(), 2);
    QVERIFY(sheet->nav()->footer()->finalAction()->isVisible());
    fotografiar(sheet.get(), QStringLiteral("emitir_guia_ultimo_paso"));
    // Back never checks.
    sheet->formRemitente()->estado().partidaDireccion.clear();
    sheet->anterior();
    QCOMPARE(sheet->step(), 1);
    // Going back from step 1 to step 0 emits nothing; only the press made at step 0 counts as
    // cancelling, so the count stays at 0 and then becomes 1.
    QSignalSpy cancelada(sheet.get(), &EmitirGuiaSheet::cancelada);
    sheet->anterior();
    QCOMPARE(sheet->step(), 0);
    QCOMPARE(cancelada.size(), 0);
    sheet->anterior();
    QCOMPARE(cancelada.size(), 1);
}

// The carrier's form is created on first use and both forms stay in the stacked widget, so
// switching hides a form and does not destroy it. That is what keeps the typed values.
void TstEmitirGuiaSheet::cambioDeTipoConservaLoEscrito()
{
    GuiaFixture f;
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    completar(sheet->formRemitente()->estado());
    // Differs from the 12,5 that completar leaves, so finding 99 later proves the state was kept
    // and not filled afresh.
    sheet->formRemitente()->estado().peso = QStringLiteral("99");
    sheet->siguiente();
    QCOMPARE(sheet->step(), 1);
    // A QPointer becomes null if the form is deleted, so the comparison after switching back holds
    // only for the same living widget, not for a rebuilt one.
    const QPointer<GuiaRemitenteEmitirSheet> remitente = sheet->formRemitente();

    QTest::mouseClick(sheet->pillTransportista(), Qt::LeftButton);
    QCOMPARE(sheet->tipo(), EmitirGuiaTipo::transportista);
    // The shipper's form was at step 1; a type change shows the other form from its own first
    // step.
    QCOMPARE(sheet->step(), 0);
    QVERIFY(sheet->formTransportista());
    QCOMPARE(sheet->formularios()->currentWidget(), sheet->formTransportista());
    QVERIFY(!remitente->isVisible());
    QCOMPARE(sheet->accionLabel(), QStringLiteral("Siguiente"));

    QTest::mouseClick(sheet->pillRemitente(), Qt::LeftButton);
    QCOMPARE(sheet->tipo(), EmitirGuiaTipo::remitente);
    QCOMPARE(QPointer<GuiaRemitenteEmitirSheet>(sheet->formRemitente()), remitente);
    QVERIFY(remitente->isVisible());
    QCOMPARE(remitente->estado().peso, QStringLiteral("99"));
    // Two pages after two switches: going back reused the first form and added no third one.
    QCOMPARE(sheet->formularios()->count(), 2);
}

// An empty aviso means that no banner is expected. The rows cover a rejection with SUNAT's own
// description, a pending guide without a notice, and a rejection whose code brings a different
// notice.
void TstEmitirGuiaSheet::correccionTitulosYAvisos_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<bool>("transportista");

    QTest::newRow("remitente rechazada")
        << QByteArray("{\"id\":5,\"tipo\":\"09\",\"serie\":\"T001\",\"estado_sunat\":\"rechazado\","
                      "\"sunat_description\":\"Error 2335: ubigeo\"}")
        << "Corregir guía remitente" << "SUNAT rechazó el comprobante" << false;
    QTest::newRow("remitente pendiente") << QByteArray("{\"id\":5,\"tipo\":\"09\",\"estado_sunat\":\"pendiente\"}")
                                         << "Corregir guía remitente" << QString() << false;
    // The state is rechazado as in the first row, but code 3620 replaces the general rejection
    // title with its own. The code comes as a JSON number here, not as text.
    QTest::newRow("transportista 3620")
        << QByteArray("{\"id\":6,\"tipo\":\"31\",\"estado_sunat\":\"rechazado\",\"sunat_code\":3620}")
        << "Corregir guía transportista" << "No hace falta guía transportista" << true;
}

void TstEmitirGuiaSheet::correccionTitulosYAvisos()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, titulo);
    QFETCH(QString, aviso);
    QFETCH(bool, transportista);
    GuiaFixture f;
    EmitirGuiaOpciones op;
    op.correccionGuiaId = 5;
    op.correccionInicial = QJsonDocument::fromJson(fila).object();
    // The shipper's type is requested for each row on purpose: the tipo in the row decides, so
    // "31" still opens the carrier's form.
    auto sheet = f.abrir(EmitirGuiaTipo::remitente, op);
    QCOMPARE(sheet->titleView()->text(), titulo);
    QVERIFY(!sheet->selectorVisible());
    QVERIFY(!sheet->pillRemitente());
    QCOMPARE(sheet->tipo(), transportista ? EmitirGuiaTipo::transportista : EmitirGuiaTipo::remitente);
    QCOMPARE(sheet->accionLabel(), QStringLiteral("Corregir y reenviar"));
    // The cast gives null when there is no notice or when it is another widget, and null is
    // compared as an empty title. After this check a non-empty aviso guarantees a banner, so the
    // message can be read below.
    auto *banner = qobject_cast<GuiaEstadoAvisoBanner *>(sheet->avisoSunat());
    QCOMPARE(banner ? banner->titulo() : QString(), aviso);
    if (aviso == QLatin1String("SUNAT rechazó el comprobante"))
        QCOMPARE(banner->mensaje(), QStringLiteral("Error 2335: ubigeo"));
    // The row name goes into the file name with its spaces replaced, for example
    // emitir_guia_correccion_remitente_rechazada, so that rows do not overwrite each other's
    // pictures.
    fotografiar(sheet.get(), QStringLiteral("emitir_guia_correccion_") + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_'));
}

// A title made only of spaces counts as no title and the default is used. With the selector
// locked, cambiarTipo is ignored even when it is called from code.
void TstEmitirGuiaSheet::tituloPropioEnBlanco()
{
    GuiaFixture f;
    EmitirGuiaOpciones op;
    op.tituloPersonalizado = QStringLiteral("   ");
    op.bloquearSelectorTipo = true;
    auto sheet = f.abrir(EmitirGuiaTipo::remitente, op);
    QCOMPARE(sheet->titleView()->text(), QStringLiteral("Nueva guía"));
    QVERIFY(!sheet->selectorVisible());
    sheet->cambiarTipo(EmitirGuiaTipo::transportista);
    QCOMPARE(sheet->tipo(), EmitirGuiaTipo::remitente);
}

// Holds back the answer to the creation so that the sheet can be examined while it is sending,
// then releases it and expects one request and one emitida.
void TstEmitirGuiaSheet::cancelarRechazadoMientrasEnvia()
{
    GuiaFixture f;
    f.service.on("POST", kFacturacionGuias,
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":42,\"numero_completo\":\"T001-00000042\"}}")
                     .heldBack());
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    completar(sheet->formRemitente()->estado());
    sheet->siguiente();
    sheet->siguiente();
    QCOMPARE(sheet->step(), 2);
    QSignalSpy emitida(sheet.get(), &EmitirGuiaSheet::emitida);
    QSignalSpy cancelada(sheet.get(), &EmitirGuiaSheet::cancelada);
    // Connected before the click, so a request that arrives at once is not missed.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QTest::mouseClick(sheet->accionButton(), Qt::LeftButton);
    // Busy from the first await, before any answer.
    QVERIFY(sheet->ocupado());
    QVERIFY(sheet->busy());
    QVERIFY(!sheet->accionButton()->isEnabled());
    QVERIFY(!sheet->pillRemitente()->isEnabled());
    QVERIFY(!sheet->pillTransportista()->isEnabled());
    QVERIFY(!sheet->nav()->footer()->backButton()->isEnabled());
    QVERIFY(sheet->overlay()->isVisible());
    // The count is looked at first because the request may already be held; waiting for a signal
    // that has already fired would only time out.
    QVERIFY(f.service.heldCount() == 1 || held.wait(5000));
    fotografiar(sheet.get(), QStringLiteral("emitir_guia_enviando"));
    // Called directly, past the disabled buttons, to show that the methods themselves refuse while
    // a send is under way.
    sheet->anterior();
    sheet->cambiarTipo(EmitirGuiaTipo::transportista);
    QCOMPARE(sheet->step(), 2);
    QCOMPARE(sheet->tipo(), EmitirGuiaTipo::remitente);
    QCOMPARE(cancelada.size(), 0);
    // A second press sends nothing more.
    QTest::mouseClick(sheet->accionButton(), Qt::LeftButton);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(emitida.size(), 1, 5000);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionGuias).size(), 1);
    QCOMPARE(sheet->formRemitente()->ultimoMensaje(),
             QStringLiteral("Guía T001-00000042 registrada. El envío a SUNAT continúa en segundo plano."));
}

// A creation that times out may or may not have been registered. The sheet looks it up in the
// list, and when that read fails as well it cannot tell, so it blocks the form against sending a
// duplicate while still letting the user leave.
void TstEmitirGuiaSheet::creacionSinRespuestaQuedaBloqueada()
{
    // Long enough for the send to reach the service on a loaded machine
    // before the time-out gives up on it.
    GuiaFixture f(2500ms);
    // The answers are used in order: the empty list serves the form's load, and the 502 makes the
    // look-up after the lost creation fail.
    f.service.on("GET", kFacturacionGuias, {FakeResponse::json(200, guiasDelDia({})), FakeResponse::json(502, "{}")});
    f.service.on("POST", kFacturacionGuias, FakeResponse::never());
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    completar(sheet->formRemitente()->estado());
    sheet->siguiente();
    sheet->siguiente();
    QSignalSpy emitida(sheet.get(), &EmitirGuiaSheet::emitida);
    // The look-up after the lost answer runs on the manual clock.
    ManualTime time;
    time.clock.set(QDateTime::currentDateTimeUtc());
    QTest::mouseClick(sheet->accionButton(), Qt::LeftButton);
    // The macro evaluates the whole expression on each try, so the manual clock moves one second
    // before each check; without that, the waits of the look-up would not end. The outer
    // parentheses keep the comma from splitting the macro's arguments.
    QTRY_VERIFY_WITH_TIMEOUT((time.advance(1s), sheet->formRemitente()->envioBloqueado()), 15000);
    QVERIFY(sheet->formRemitente()->comprobarView()->isVisible());
    QVERIFY(!sheet->ocupado());
    QVERIFY(!sheet->busy());
    QVERIFY(sheet->nav()->footer()->backButton()->isEnabled());
    QVERIFY(sheet->formRemitente()->avisoBloqueoView()->isVisible());
    QCOMPARE(sheet->formRemitente()->avisoBloqueoView()->text(),
             QStringLiteral("No pudimos comprobar si la guía se registró. Buscala en Guías antes de volver a emitirla."));
    // The action stays closed.
    QTest::mouseClick(sheet->accionButton(), Qt::LeftButton);
    sheet->siguiente();
    // Gives queued work a turn, so that a send started by the click or by siguiente could show up
    // in the count.
    QTest::qWait(0);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionGuias).size(), 1);
    QCOMPARE(emitida.size(), 0);
    fotografiar(sheet.get(), QStringLiteral("emitir_guia_bloqueada"));
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("guia_remitente_sin_confirmar"));
}

// An HTTP 200 with ok set to false is a refusal, not a success. Its public_error becomes the
// message, nothing is emitted and the form keeps its values so the user can correct and send
// again.
void TstEmitirGuiaSheet::rechazoEn2xxMantieneElFormulario()
{
    GuiaFixture f;
    f.service.on("POST", kFacturacionGuias, FakeResponse::json(200, "{\"ok\":false,\"public_error\":\"Serie T001 no autorizada\"}"));
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    completar(sheet->formRemitente()->estado());
    sheet->siguiente();
    sheet->siguiente();
    QSignalSpy emitida(sheet.get(), &EmitirGuiaSheet::emitida);
    QTest::mouseClick(sheet->accionButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->formRemitente()->ultimoMensaje(), QStringLiteral("Serie T001 no autorizada"), 5000);
    // Waited for separately, because the message can be set before the send has finished and the
    // sheet is free again.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->ocupado(), 5000);
    QCOMPARE(emitida.size(), 0);
    QVERIFY(!sheet->formRemitente()->envioBloqueado());
    QCOMPARE(sheet->formRemitente()->estado().peso, QStringLiteral("12,5"));
    QVERIFY(sheet->accionButton()->isEnabled());
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("guia_remitente_rechazada"));
    // A refusal is known: no second read of the day.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionGuias).size(), 1);
}

// Without numero_completo in the answer, the message falls back to the series chosen in the form:
// "Guía T001" where the full number would give "Guía T001-00000042".
void TstEmitirGuiaSheet::creadaSinNumeroNombraLaSerie()
{
    GuiaFixture f;
    f.service.on("POST", kFacturacionGuias, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":42}}"));
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    completar(sheet->formRemitente()->estado());
    QSignalSpy emitida(sheet.get(), &EmitirGuiaSheet::emitida);
    // Sends straight from step 0, since completar has already filled what the later steps need.
    // runTask returns when the task has ended, so the signal can be counted at once.
    runTask(sheet->enviar());
    QCOMPARE(emitida.size(), 1);
    QCOMPARE(sheet->formRemitente()->ultimoMensaje(),
             QStringLiteral("Guía T001 registrada. El envío a SUNAT continúa en segundo plano."));
}

// Opens a correction with only the row, delivers the full detail afterwards, and checks that the
// values of that detail travel in a PUT to the guide's own path.
void TstEmitirGuiaSheet::correccionEnviaSuPut()
{
    GuiaFixture f;
    f.service.on("PUT", guiaPath(31),
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":31,\"numero_completo\":\"T001-00000031\"}}"));
    EmitirGuiaOpciones op;
    op.correccionGuiaId = 31;
    op.correccionInicial = QJsonObject{{"id", 31}, {"tipo", "09"}, {"serie", "T001"}, {"estado_sunat", "rechazado"}};
    AsyncResult<QJsonObject> detalle;
    // Copies of the result share one state: the sheet receives its copy through op, and setting
    // the value on detalle later reaches the form.
    op.correccionDetalleRemoto = detalle;
    auto sheet = f.abrir(EmitirGuiaTipo::transportista, op);
    QCOMPARE(sheet->tipo(), EmitirGuiaTipo::remitente);
    // Set only after the sheet is open, so the form has to take in a detail that arrives late. The
    // recipient's name is found nowhere else in the test, which makes it the proof that the detail
    // was applied.
    detalle.setValue(QJsonDocument::fromJson(
                         "{\"id\":31,\"serie\":\"T001\",\"fecha_emision\":\"2026-01-10\",\"cod_traslado\":\"01\","
                         "\"mod_traslado\":\"01\",\"peso_total\":8,\"destinatario_detalle\":{\"tipo_doc\":\"6\","
                         "\"num_doc\":\"20512345678\",\"razon_social\":\"Cliente SAC\"},\"punto_partida\":\"Av. Grau 1\","
                         "\"punto_llegada\":\"Calle Lima 2\",\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":2}],"
                         "\"transportista\":{\"num_doc\":\"20600000001\",\"razon_social\":\"Trans SAC\"}}")
                         .object());
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    // A reference into the form, so the assignments below change what will be sent.
    GuiaRemitenteEmitirSheetState &e = sheet->formRemitente()->estado();
    QCOMPARE(e.destinatario().nombre(), QStringLiteral("Cliente SAC"));
    // The places are chosen again on the route step.
    e.partidaPick = UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("LIMA"), QString(), 1);
    e.llegadaPick = UbigeoPick(QStringLiteral("ICA"), QStringLiteral("ICA"), QStringLiteral("ICA"), QString(), 2);
    e.partidaUbigeo = QStringLiteral("150101");
    e.llegadaUbigeo = QStringLiteral("110101");
    QSignalSpy emitida(sheet.get(), &EmitirGuiaSheet::emitida);
    runTask(sheet->enviar());
    QCOMPARE(emitida.size(), 1);
    const QList<FakeRequest> puts = f.service.requestsTo("PUT", guiaPath(31));
    QCOMPARE(puts.size(), 1);
    const QJsonObject cuerpo = QJsonDocument::fromJson(puts.first().body).object();
    // The original issue date goes back unchanged; a correction does not move the guide to today.
    QCOMPARE(cuerpo.value("fecha_emision").toString(), QStringLiteral("2026-01-10"));
    QCOMPARE(cuerpo.value("peso_total").toDouble(), 8.0);
    QCOMPARE(cuerpo.value("transportista").toObject().value("num_doc").toString(), QStringLiteral("20600000001"));
    QCOMPARE(cuerpo.value("items").toArray().first().toObject().value("descripcion").toString(), QStringLiteral("Cemento"));
    // A correction never creates.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionGuias).size(), 0);
    QCOMPARE(sheet->formRemitente()->ultimoMensaje(),
             QStringLiteral("Guía T001-00000031 corregida y enviada a SUNAT. Revisa el estado en el listado en unos segundos."));
}

// A correction whose answer is lost can be checked by id, so the guide is read again. Since that
// read succeeds, the form is not blocked as in a creation that could not be confirmed: the message
// names the state found and the button comes back.
void TstEmitirGuiaSheet::correccionSinRespuestaReleeAntesDeDevolverElBoton()
{
    // Long enough for the send to reach the service on a loaded machine
    // before the time-out gives up on it.
    GuiaFixture f(2500ms);
    f.service.on("PUT", guiaPath(31), FakeResponse::never());
    f.service.on("GET", guiaPath(31),
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":31,\"serie\":\"T001\",\"sunat_status\":\"PENDIENTE\"}}")
                     .heldBack());
    EmitirGuiaOpciones op;
    op.correccionGuiaId = 31;
    op.correccionInicial = QJsonObject{{"id", 31}, {"tipo", "09"}, {"serie", "T001"}};
    auto sheet = f.abrir(EmitirGuiaTipo::remitente, op);
    QTRY_VERIFY_WITH_TIMEOUT(GuiaFixture::listo(*sheet), 5000);
    completar(sheet->formRemitente()->estado());
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    // Started without waiting, because the task cannot end until the held read is released further
    // down; runTask would never return.
    startDetached(sheet->enviar(), QStringLiteral("test"));
    // The read after the lost answer is held: the action stays closed meanwhile.
    QVERIFY(f.service.heldCount() == 1 || held.wait(15000));
    QVERIFY(sheet->ocupado());
    QVERIFY(!sheet->accionButton()->isEnabled());
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->ocupado(), 5000);
    QVERIFY(!sheet->formRemitente()->envioBloqueado());
    QVERIFY(sheet->formRemitente()->ultimoMensaje().contains(QStringLiteral("PENDIENTE")));
    QVERIFY(sheet->accionButton()->isEnabled());
    QCOMPARE(f.service.requestsTo("PUT", guiaPath(31)).size(), 1);
    // One read in total: the correction was opened without a remote detail, so loading the form
    // did not ask for the guide.
    QCOMPARE(f.service.requestsTo("GET", guiaPath(31)).size(), 1);
}

namespace {

// A trip whose shipper's guide carries everything: it can stand in for the carrier's guide.
QJsonObject viajeCompleto()
{
    // The tests below count on nothing being missing here. Taking out a key changes the number of
    // steps, as transportistaRapidaRecortaElPaso does with punto_llegada.
    return QJsonDocument::fromJson(
               "{\"codigo_expediente\":\"EXP-7\",\"numero_guia_remision\":\"EG07-118\",\"fecha_traslado\":"
               "\"2026-03-06\",\"placa_principal\":\"ABC123\",\"dni_conductor\":\"44556677\",\"remitente_ruc\":"
               "\"20100070970\",\"remitente_razon_social\":\"Minera SAC\",\"destinatario_ruc\":\"20512345678\","
               "\"destinatario_razon_social\":\"Cliente SAC\",\"peso_total\":30,\"partida_ubigeo\":\"150131\","
               "\"punto_partida\":\"Av. Uno\",\"llegada_ubigeo\":\"040101\",\"punto_llegada\":\"Calle Dos\"}")
        .object();
}

} // namespace

// The trip is the same in all rows, so the two options alone decide: unforced, the shipper's guide
// stands in and one step confirms it; forced, the three-step wizard opens; forced and quick, the
// complete data leaves a single step that issues.
void TstEmitirGuiaSheet::transportistaPasosSegunModo_data()
{
    QTest::addColumn<bool>("rapida");
    QTest::addColumn<bool>("forzar");
    QTest::addColumn<int>("pasos");
    QTest::addColumn<QString>("accion");
    QTest::newRow("la grr sustituye") << false << false << 1 << "Confirmar";
    QTest::newRow("forzada: asistente") << false << true << 3 << "Siguiente";
    QTest::newRow("forzada y rápida") << true << true << 1 << "Emitir guía";
}

void TstEmitirGuiaSheet::transportistaPasosSegunModo()
{
    QFETCH(bool, rapida);
    QFETCH(bool, forzar);
    QFETCH(int, pasos);
    QFETCH(QString, accion);
    GuiaFixture f;
    EmitirGuiaOpciones op;
    op.bloquearSelectorTipo = true;
    op.emisionRapidaGrt = rapida;
    op.forzarEmisionGrt = forzar;
    // The title takes the file code from the trip, which gives the "· EXP-7" expected below.
    op.tituloPersonalizado = tituloGuiaTransportista(viajeCompleto());
    auto sheet = f.abrir(EmitirGuiaTipo::transportista, op, viajeCompleto());
    QCOMPARE(sheet->titleView()->text(), QStringLiteral("Guía transportista · EXP-7"));
    QVERIFY(sheet->formTransportista());
    QCOMPARE(sheet->formTransportista()->wizardStepCount(), pasos);
    QCOMPARE(sheet->stepCount(), pasos);
    QCOMPARE(sheet->accionLabel(), accion);
    // Standing in for the carrier's guide and forcing its emission exclude each other, so one is
    // the negation of the other.
    QCOMPARE(sheet->formTransportista()->modoGrrSustituta(), !forzar);
    fotografiar(sheet.get(), QStringLiteral("grt_modo_%1_%2").arg(int(rapida)).arg(int(forzar)));
}

// In quick mode the number of steps depends on the data: three while something is missing, one
// when all is there. It is worked out again on each change, and a step that no longer exists must
// not remain the current one.
void TstEmitirGuiaSheet::transportistaRapidaRecortaElPaso()
{
    GuiaFixture f;
    EmitirGuiaOpciones op;
    op.bloquearSelectorTipo = true;
    op.emisionRapidaGrt = true;
    // No shipper's guide: an invoice is the related document; the arrival address is missing.
    QJsonObject datos = viajeCompleto();
    // With no shipper's guide number there is nothing to stand in for the carrier's guide, so an
    // emission is prepared although it is not forced.
    datos.remove(QStringLiteral("numero_guia_remision"));
    datos.insert(QStringLiteral("doc_relacionado_tipo"), QStringLiteral("01"));
    datos.insert(QStringLiteral("doc_relacionado_numero"), QStringLiteral("F001-1"));
    datos.remove(QStringLiteral("punto_llegada"));
    auto sheet = f.abrir(EmitirGuiaTipo::transportista, op, datos);
    GuiaTransportistaEmisionSheet *form = sheet->formTransportista();
    GuiaTransportistaEmisionSheetState &e = form->estado();
    QCOMPARE(sheet->stepCount(), 3);
    // Lets the first step pass, so that the missing address is what stops the wizard on the
    // second.
    e.serie = QStringLiteral("V001");
    sheet->siguiente();
    QCOMPARE(sheet->step(), 1);
    QCOMPARE(form->step(), 1);
    QVERIFY(form->pasoView(1)->isVisible());
    // The step's own check stops the wizard there.
    sheet->siguiente();
    QCOMPARE(sheet->step(), 1);
    // The address typed: nothing is missing any more, the wizard folds to one step.
    e.llegadaDireccion = QStringLiteral("Calle Dos");
    // Assigning the field notifies nobody; this signal is what makes the sheet count its steps
    // again.
    emit e.changed();
    QCOMPARE(sheet->stepCount(), 1);
    // The wizard was at step 1, which has gone, so both the sheet and the form return to 0.
    QCOMPARE(sheet->step(), 0);
    QCOMPARE(form->step(), 0);
    QVERIFY(form->pasoView(0)->isVisible());
    QCOMPARE(sheet->accionLabel(), QStringLiteral("Emitir guía"));
    // Clearing it again brings the three steps back, at the first.
    e.llegadaDireccion.clear();
    emit e.changed();
    QCOMPARE(sheet->stepCount(), 3);
    QCOMPARE(sheet->step(), 0);
}

namespace {

// The end needs a flag of its own because an empty resultado is also a valid answer: it means that
// nothing was saved.
struct FlujoCorreccion
{
    bool terminado = false;
    std::optional<bool> resultado;
};

// The scope, the row and the shared state are taken by value, so they live in the coroutine's
// frame after the caller's temporaries are gone. The shared pointer also keeps the state alive if
// the test returns early on a failed check.
QCoro::Task<void> correrFlujo(QWidget *ventana, FacturacionSheetScopeBag bag, QJsonObject fila,
                              std::shared_ptr<FlujoCorreccion> estado)
{
    estado->resultado = co_await showGuiaEmitidaCorreccionFlow(ventana, bag, std::move(fila));
    // Set last, so once it is true the result can be read.
    estado->terminado = true;
}

} // namespace

void TstEmitirGuiaSheet::correccionFlujo_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<bool>("guardar");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<bool>("transportista");

    // The shipper is named "Minera Fila SAC" here and "Minera Detalle SAC" in the service's
    // answer, so the name on the form tells which of the two it came from.
    const QByteArray grt = "{\"id\":6,\"tipo\":\"31\",\"serie\":\"V001\",\"estado_sunat\":\"rechazado\","
                           "\"remitente\":{\"num_doc\":\"20100070970\",\"razon_social\":\"Minera Fila SAC\"}}";
    // An empty titulo tells the test that no sheet should open.
    QTest::newRow("sin id no abre nada") << QByteArray("{\"tipo\":\"31\",\"serie\":\"V001\"}") << false << QString() << true;
    QTest::newRow("transportista cerrada sin guardar") << grt << false << "Corregir guía transportista" << true;
    QTest::newRow("transportista corregida") << grt << true << "Corregir guía transportista" << true;
    QTest::newRow("remitente cerrada sin guardar") << QByteArray("{\"id\":6,\"tipo\":\"09\",\"serie\":\"T001\"}") << false
                                                   << "Corregir guía remitente" << false;
}

// Runs the flow from a list row to its answer: opening the sheet, reading the detail, then closing
// by a saved correction or by dismissing the dialog.
void TstEmitirGuiaSheet::correccionFlujo()
{
    QFETCH(QByteArray, fila);
    QFETCH(bool, guardar);
    QFETCH(QString, titulo);
    QFETCH(bool, transportista);
    GuiaFixture f;
    f.service.on("GET", guiaPath(6),
                 FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":6,\"tipo\":\"31\",\"serie\":\"V001\","
                                         "\"remitente\":{\"num_doc\":\"20100070970\",\"razon_social\":"
                                         "\"Minera Detalle SAC\"}}}"));
    QWidget ventana;
    ventana.resize(1000, 900);
    ventana.show();
    auto estado = std::make_shared<FlujoCorreccion>();
    startDetached(correrFlujo(&ventana, *f.bag, QJsonDocument::fromJson(fila).object(), estado), QStringLiteral("test"));
    if (titulo.isEmpty()) {
        // Checked without running the event loop: a row with no id must end the flow before it
        // ever suspends.
        QVERIFY(estado->terminado);
        QCOMPARE(estado->resultado, std::nullopt);
        QVERIFY(!ventana.findChild<EmitirGuiaSheet *>());
        QTest::qWait(0);
        QCOMPARE(f.service.requestsTo("GET", guiaPath(6)).size(), 0);
        return;
    }
    // The flow puts the sheet inside the window before its first suspension, so it can be found
    // right after the start.
    EmitirGuiaSheet *sheet = ventana.findChild<EmitirGuiaSheet *>();
    QVERIFY(sheet);
    QCOMPARE(sheet->titleView()->text(), titulo);
    QVERIFY(sheet->esCorreccion());
    QVERIFY(!sheet->selectorVisible());
    QCOMPARE(sheet->tipo(), transportista ? EmitirGuiaTipo::transportista : EmitirGuiaTipo::remitente);
    // The detail is read while the sheet is open; the carrier's form takes it over the row.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", guiaPath(6)).size(), 1, 5000);
    if (transportista) {
        QTRY_COMPARE_WITH_TIMEOUT(sheet->formTransportista()->estado().remitente().nombre(),
                                  QStringLiteral("Minera Detalle SAC"), 5000);
        // The name can be in place before loading ends, so the picture waits for the loading state
        // to clear.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->formTransportista()->estado().cargando, 5000);
        fotografiar(sheet, QStringLiteral("correccion_flujo_transportista"));
    }
    // Loading the form may already have read the list, so the count is taken here and only the
    // difference is checked at the end.
    const qsizetype listas = f.service.requestsTo("GET", kFacturacionGuias).size();
    QVERIFY(!estado->terminado);
    if (guardar) {
        // Emitted by hand to stand for a successful save; the flow reacts to the signal, so no PUT
        // is needed.
        emit sheet->emitida();
    } else {
        auto *dialogo = ventana.findChild<ModuleSheetDialog *>();
        QVERIFY(dialogo);
        dialogo->reject();
    }
    QTRY_VERIFY_WITH_TIMEOUT(estado->terminado, 5000);
    // A saved correction answers true; a dismissed dialog answers with no value, not with false.
    QCOMPARE(estado->resultado, guardar ? std::optional<bool>(true) : std::nullopt);
    // Only a saved correction reloads the list, before the flow answers.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionGuias).size(), listas + (guardar ? 1 : 0));
}

KORVAN_UI_TEST_MAIN(TstEmitirGuiaSheet)

} // namespace tst_emitir_guia_sheet

#include "tst_emitir_guia_sheet.moc"

