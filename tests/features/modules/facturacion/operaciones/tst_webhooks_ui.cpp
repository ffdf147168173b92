/*
 * Drives the webhooks list screen and its form sheet against a fake HTTP service, then checks the
 * view shown, the toast raised and the requests the service received. Answers are scripted per
 * route, so they must be in place before the call that needs them. A coroutine is either run to
 * its end with runTask, or left open with startDetached while the test looks at the state in
 * between. Fixture links the service, the API clients, the repository and the screen; the form
 * tests use the same service but build the sheet directly.
 */
#include "core/async/async.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/ui/operaciones/webhook_form_sheet.h"
#include "features/modules/facturacion/ui/operaciones/webhooks_screen.h"
#include "features/modules/facturacion/ui/shared/facturacion_listado_ui.h"
#include "fake_service.h"
#include "manual_task.h"
#include "facturacion_test_support.h"
#include "register_ui_test_support.h"
#include "routes/facturacion_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <memory>

namespace tst_webhooks_ui {

using namespace test_routes;
using namespace test_support;
using facturacion_test::billingClient;

namespace {

// Two webhooks that differ in what the tests filter on: id 3 is active, id 4 is inactive. Id 3
// comes first, which the tests rely on when they take constFirst().
const char *const kDos =
    "{\"items\":["
    "{\"id\":3,\"name\":\"ERP principal\",\"url\":\"https://erp.example.com/webhook\",\"active\":true,"
    "\"events\":[\"invoice.created\",\"invoice.accepted\"],\"success_count\":41,\"failure_count\":2,"
    "\"last_status\":\"success\",\"last_triggered_at\":\"2025-03-11T15:20:00Z\"},"
    "{\"id\":4,\"name\":\"Contabilidad\",\"url\":\"https://conta.example.com/hook\",\"active\":false,"
    "\"events\":[\"boleta.created\"],\"success_count\":0,\"failure_count\":5,\"last_status\":\"failed\"}]}";
// A single webhook whose id, 9, is not in kDos, so both the row count and the id tell which answer
// the screen holds.
const char *const kUno =
    "{\"items\":[{\"id\":9,\"name\":\"Viejo\",\"url\":\"https://viejo.example.com/h\",\"active\":true,\"events\":[]}]}";

// Builds a deliveries answer with ids 1 to n that are otherwise alike; the comma goes before each
// item but the first. entregas(0) gives an empty items array.
QByteArray entregas(int n)
{
    QByteArray items;
    for (int i = 0; i < n; ++i)
        items += (i ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i + 1)
                 + ",\"event\":\"invoice.created\",\"status\":\"success\",\"response_status\":200,"
                   "\"created_at\":\"2025-03-11T15:20:00Z\"}";
    return "{\"items\":[" + items + "]}";
}

// The members are declared in dependency order: api needs the service's address, the repository
// needs api, and the screen needs the repository. Destruction runs the other way, so the screen
// goes before what it uses.
struct Fixture
{
    PageHostWindow host; // where toasts show
    FakeService service;
    std::unique_ptr<facturacion_test::BillingClients> api = billingClient(service.baseUrl());
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    std::unique_ptr<WebhooksScreen> screen;
    // What the screen handed to the deliveries opener, one entry per opening and in order; no real
    // sheet is shown.
    QList<FacturacionWebhookEntregas> vistas;
    // Ids of the webhooks whose deletion had to be confirmed, in order, whatever the reply was.
    QList<qint64> preguntados;
    // The reply to the delete question. It is read when the question comes, so a test can change
    // it between two deletes.
    bool confirmar = true;

    // Default list answer. A test that needs another one scripts the route again, even after a
    // first load.
    Fixture() { service.on("GET", kFacturacionWebhooks, FakeResponse::json(200, kDos)); }

    // Builds, wires and shows the screen. A second call would destroy the first screen, so a
    // reference from an earlier call must not be used after it.
    WebhooksScreen &pantalla(int width)
    {
        screen = std::make_unique<WebhooksScreen>(repository);
        // These callbacks take the place of the dialogs, so nothing blocks waiting for a user.
        // They capture the fixture's address, so the Fixture must stay where it was built while
        // the screen lives.
        screen->setAperturas({.formulario = {},
                              .confirmarEliminar = [this](QWidget *, FacturacionWebhook w) -> QCoro::Task<bool> {
                                  preguntados << w.id;
                                  co_return confirmar;
                              },
                              .entregas = [this](QWidget *, FacturacionWebhook, FacturacionWebhookEntregas e) {
                                  vistas << e;
                              }});
        screen->resize(width, 800);
        screen->show();
        // QVERIFY leaves its function with a bare return, which does not compile in one that
        // returns a reference, so it sits in a void lambda. A failure is recorded, but pantalla()
        // still goes on and returns the screen.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(screen.get())); }();
        return *screen;
    }

    // Runs one load to its end. The screen is null until pantalla() has been called, so that call
    // must come first.
    void cargar() { runTask(screen->cargar()); }
};

// Runs events, moving the manual clock on 5 s whenever the code waits on it, until `listo` holds.
template<typename Listo>
bool esperarConReloj(ManualTime &time, Listo listo)
{
    // At most 40 steps of 5 s, 200 s of manual time, so code that keeps arming timers makes the
    // test fail rather than hang.
    for (int i = 0; i < 40; ++i) {
        if (runEventsUntilDoneOrWaiting(time, listo))
            return true;
        // With no timer armed, moving the clock can wake nothing, so waiting longer is pointless.
        if (time.timers.armedCount() == 0)
            return false;
        time.advance(std::chrono::seconds(5));
    }
    // The last step moved the clock after the last check, so the condition gets one more look.
    return listo();
}

QString cuerpo(const FakeRequest &r)
{
    return QString::fromUtf8(r.body);
}

} // namespace

// Each slot builds its own Fixture, so scripted answers and request counts do not carry over from
// one to the next.
class TstWebhooksUi : public QObject
{
    Q_OBJECT
private slots:
    void listaPorAnchoYFiltros();
    void respuestaViejaSeDescarta();
    void pruebaEntregasYBorrado();
    void formularioValidaYNoEnviaHttp();
    void formularioGuardaUnaVez();
    // Qt Test pairs this slot with formularioAltaUnaVez by its _data suffix and runs that test
    // once per row, so the two names must change together.
    void formularioAltaUnaVez_data();
    void formularioAltaUnaVez();
    void snapshots();
};

// Walks one screen through its views: table at 1280 px, cards at 700, no results, empty and error.
// The steps build on each other, so their order matters.
void TstWebhooksUi::listaPorAnchoYFiltros()
{
    Fixture f;
    WebhooksScreen &s = f.pantalla(1280);
    f.cargar();
    QCOMPARE(s.vista(), WebhooksScreen::Vista::tabla);
    QCOMPARE(s.modelo()->rowCount(), 2);
    QVERIFY(s.tabla()->isVisible());
    s.resize(700, 800);
    // The layout may change after resize() has returned, so this polls instead of comparing once.
    QTRY_COMPARE(s.vista(), WebhooksScreen::Vista::tarjetas);
    QVERIFY(s.tarjetas()->isVisible());

    // The "Estado" donut's filter narrows the rows; a search with no match says so.
    s.setFiltroEstado(QStringLiteral("inactivo"));
    QCOMPARE(s.filtrados().size(), 1);
    QCOMPARE(s.filtrados().constFirst().id, 4);
    // The status filter goes before the search starts, so the search text alone empties the view
    // and clearing the box brings the cards back.
    s.limpiarFiltrosKpi();
    QTest::keyClicks(s.buscador(), QStringLiteral("zzz"));
    QTRY_COMPARE(s.vista(), WebhooksScreen::Vista::sinResultados);
    s.buscador()->clear();
    QTRY_COMPARE(s.vista(), WebhooksScreen::Vista::tarjetas);

    // A reload that fails keeps the rows and says why; none listed shows the
    // empty page; a failure with none held shows the error page.
    f.service.on("GET", kFacturacionWebhooks, FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"));
    f.cargar();
    QCOMPARE(s.vista(), WebhooksScreen::Vista::tarjetas);
    QTRY_COMPARE(lastToast(), QStringLiteral("Servicio caído"));
    f.service.on("GET", kFacturacionWebhooks, FakeResponse::json(200, "{\"items\":[]}"));
    f.cargar();
    QCOMPARE(s.vista(), WebhooksScreen::Vista::vacio);
    // The same 500 as before now leads to the error page, because the empty answer in between left
    // no rows to keep.
    f.service.on("GET", kFacturacionWebhooks, FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"));
    f.cargar();
    QCOMPARE(s.vista(), WebhooksScreen::Vista::error);
    QVERIFY(s.panelError()->isVisible());
}

// Two loads overlap and the older one is answered last. Its single row must not replace the two
// rows of the newer load.
void TstWebhooksUi::respuestaViejaSeDescarta()
{
    Fixture f;
    // The first load's answer waits; the second answers at once.
    f.service.on("GET", kFacturacionWebhooks, QList<FakeResponse>{FakeResponse::json(200, kUno).heldBack(), FakeResponse::json(200, kDos)});
    WebhooksScreen &s = f.pantalla(1280);
    // Left running, since runTask would wait for an answer that is being held back.
    startDetached(s.cargar(), QStringLiteral("[test]"));
    // The first request must have reached the service and taken the held answer before the second
    // load starts; otherwise the second could take it.
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.cargar();
    QCOMPARE(s.webhooks().size(), 2);
    QCOMPARE(f.service.releaseHeld(), 1);
    // A change that must not happen cannot be polled for, so a fixed wait gives the late answer
    // time to arrive before the counts are checked.
    QTest::qWait(200);
    QTRY_VERIFY(!s.loading());
    QCOMPARE(s.webhooks().size(), 2);
    QCOMPARE(s.modelo()->rowCount(), 2);
}

void TstWebhooksUi::pruebaEntregasYBorrado()
{
    Fixture f;
    WebhooksScreen &s = f.pantalla(1280);
    f.cargar();
    // A copy, because the reloads below replace the list this element belongs to.
    const FacturacionWebhook erp = s.webhooks().constFirst();
    const QString base = webhookPath(3);

    // The test's outcome, then a reload for the new counters.
    f.service.on("POST", base + QStringLiteral("/test"), QList<FakeResponse>{
        FakeResponse::json(200, "{\"success\":true,\"status_code\":200}"),
        FakeResponse::json(200, "{\"success\":false,\"error\":\"El destino respondió 503\"}")});
    // Counted after the first load, so the reload that follows a test shows as exactly one more
    // request.
    const int listas = int(f.service.requestsTo("GET", kFacturacionWebhooks).size());
    runTask(s.probar(erp));
    QTRY_COMPARE(lastToast(), QStringLiteral("Webhook probado correctamente."));
    QCOMPARE(int(f.service.requestsTo("GET", kFacturacionWebhooks).size()), listas + 1);
    runTask(s.probar(erp));
    // This answer is also HTTP 200: the failure is in the body's success field, and the toast
    // takes its text from error.
    QTRY_COMPARE(lastToast(), QStringLiteral("El destino respondió 503"));
    QCOMPARE(f.service.requestsTo("POST", base + QStringLiteral("/test")).size(), 2);

    // The history as the service gave it; full when it filled the page.
    f.service.on("GET", base + QStringLiteral("/deliveries"),
                 QList<FakeResponse>{FakeResponse::json(200, entregas(2)), FakeResponse::json(200, entregas(30))});
    runTask(s.verEntregas(erp));
    runTask(s.verEntregas(erp));
    QCOMPARE(f.vistas.size(), 2);
    QCOMPARE(f.vistas.at(0).entregas.size(), 2);
    // The limit lies somewhere above 2 and at or below 30: the first history is not at it, the
    // second is.
    QVERIFY(!f.vistas.at(0).enLimite());
    QVERIFY(f.vistas.at(1).enLimite());

    // Deleting asks first; a "no" sends nothing.
    f.service.on("DELETE", base, FakeResponse::json(204, ""));
    f.confirmar = false;
    runTask(s.eliminar(erp));
    QCOMPARE(f.service.requestsTo("DELETE", base).size(), 0);
    f.confirmar = true;
    // The list served after the delete is kUno, so the row seen next comes from the service.
    f.service.on("GET", kFacturacionWebhooks, FakeResponse::json(200, kUno));
    runTask(s.eliminar(erp));
    // Both attempts asked about id 3, the refused one and the accepted one, yet one DELETE went
    // out.
    QCOMPARE(f.preguntados, (QList<qint64>{3, 3}));
    QCOMPARE(f.service.requestsTo("DELETE", base).size(), 1);
    QTRY_COMPARE(lastToast(), QStringLiteral("Webhook eliminado."));
    QCOMPARE(s.webhooks().size(), 1);

    // A failed delete keeps the list and says why.
    f.service.on("DELETE", webhookPath(9), FakeResponse::json(409, "{\"detail\":\"Webhook en uso\"}"));
    // The first row is now id 9 from the reloaded list, which is the path the 409 was scripted
    // for. The reply to the question is still yes.
    runTask(s.eliminar(s.webhooks().constFirst()));
    QTRY_COMPARE(lastToast(), QStringLiteral("Webhook en uso"));
    QCOMPARE(s.webhooks().size(), 1);
    // The failure path must release the busy state too, or the screen's add button would stay
    // disabled.
    QVERIFY(!s.busy());
    QVERIFY(s.fab()->isEnabled());
}

// Each save here stops at a different check, and the order is fixed: name and URL first, then the
// events, then the https scheme.
void TstWebhooksUi::formularioValidaYNoEnviaHttp()
{
    Fixture f;
    WebhookFormSheet sheet(f.repository, std::nullopt);
    sheet.show();
    QSignalSpy guardado(&sheet, &WebhookFormSheet::guardado);
    runTask(sheet.guardar());
    QTRY_COMPARE(lastToast(), QStringLiteral("Nombre y URL son obligatorios."));
    QTest::keyClicks(sheet.nombreField(), QStringLiteral("ERP principal"));
    QTest::keyClicks(sheet.urlField(), QStringLiteral("http://erp.example.com/webhook"));
    // The URL already has the wrong scheme, but the missing event is reported first.
    runTask(sheet.guardar());
    QTRY_COMPARE(lastToast(), QStringLiteral("Seleccioná al menos un evento."));
    sheet.eventoCheck(QStringLiteral("invoice.created"))->setChecked(true);
    runTask(sheet.guardar());
    QTRY_COMPARE(lastToast(), QStringLiteral("La URL del webhook debe usar https://."));
    // Counted over all three attempts: no create was sent and no saved signal was emitted.
    QCOMPARE(f.service.requestsTo("POST", kFacturacionWebhooks).size(), 0);
    QCOMPARE(guardado.size(), 0);
    QVERIFY(!sheet.saving());
}

// Holds the create's answer back so that a second save can be tried while the first is still under
// way.
void TstWebhooksUi::formularioGuardaUnaVez()
{
    Fixture f;
    f.service.on("POST", kFacturacionWebhooks, FakeResponse::json(201, "{\"id\":10,\"name\":\"ERP principal\"}").heldBack());
    WebhookFormSheet sheet(f.repository, std::nullopt);
    sheet.show();
    QSignalSpy guardado(&sheet, &WebhookFormSheet::guardado);
    // The spaces around the name are deliberate input: the body checked below carries it trimmed.
    QTest::keyClicks(sheet.nombreField(), QStringLiteral(" ERP principal "));
    QTest::keyClicks(sheet.urlField(), QStringLiteral("https://erp.example.com/webhook"));
    // The events are ticked as rejected, boleta, accepted but sent as boleta, accepted, rejected,
    // so the body does not follow the order of the clicks.
    sheet.eventoCheck(QStringLiteral("invoice.rejected"))->setChecked(true);
    sheet.eventoCheck(QStringLiteral("boleta.created"))->setChecked(true);
    sheet.eventoCheck(QStringLiteral("invoice.accepted"))->setChecked(true);
    sheet.activoSwitch()->setChecked(false);

    // Saving holds from the first await: a second press sends nothing.
    startDetached(sheet.guardar(), QStringLiteral("[test]"));
    QVERIFY(sheet.saving());
    QTRY_COMPARE(f.service.heldCount(), 1);
    // This ends although the first answer is still held, so the second call returns early rather
    // than joining the first. It must also leave the saving flag set, as the first call still owns
    // it.
    runTask(sheet.guardar());
    QVERIFY(sheet.saving());
    f.service.releaseHeld();
    QTRY_COMPARE(guardado.size(), 1);
    QVERIFY(!sheet.saving());
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kFacturacionWebhooks);
    QCOMPARE(posts.size(), 1);
    // Compared as exact text, so the key order and the compact JSON form are part of the check as
    // well.
    QCOMPARE(cuerpo(posts.constFirst()),
             QStringLiteral("{\"name\":\"ERP principal\",\"url\":\"https://erp.example.com/webhook\",\"method\":\"POST\","
                            "\"events\":[\"boleta.created\",\"invoice.accepted\",\"invoice.rejected\"],\"active\":false}"));
}

// Rows for a create whose answer may be lost. Each gives how the service behaves, when the list
// starts to show the new webhook, and how the form must end.
void TstWebhooksUi::formularioAltaUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("listaDesde"); // the list shows the new webhook from this read on (1 is the snapshot; 0 never)
    QTest::addColumn<bool>("listaFalla"); // every look-up read fails
    // An IssueEnd cast to int; the test casts the enum in the same way when it compares.
    QTest::addColumn<int>("fin");
    QTest::addColumn<QString>("texto"); // the notice under the form, or the toast of a refusal
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    // In these rows the first read after the send already shows a stored webhook, so the outcome
    // depends only on whether the scenario stores it.
    for (const FakeWriteScenario s : fake_write::all())
        QTest::newRow(fake_write::name(s)) << s << 2 << false << (fake_write::stores(s) ? issued : refused)
                                           << (fake_write::stores(s) ? QString() : QStringLiteral("Destino rechazado"));
    QTest::newRow("504, the list lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << 3 << false << issued
                                                << QString();
    // The service did store this webhook, but no read shows it, so the form reports it as not
    // issued and allows another try.
    QTest::newRow("drop, never listed") << FakeWriteScenario::dropAfterCreate << 0 << false << int(IssueEnd::notIssued)
                                        << QStringLiteral("El webhook no figura en Webhooks: podés crearlo otra vez.");
    QTest::newRow("drop, the list fails") << FakeWriteScenario::dropAfterCreate << 2 << true << int(IssueEnd::unknown)
                                          << QStringLiteral("No pudimos comprobar si el webhook se registró. Buscalo en "
                                                            "Webhooks antes de volver a crearlo.");
}

// Presses save once and checks that exactly one create goes out, whatever happens to its answer.
// When the answer is lost, the form has to find the webhook by reading the list again.
void TstWebhooksUi::formularioAltaUnaVez()
{
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, listaDesde);
    QFETCH(bool, listaFalla);
    QFETCH(int, fin);
    QFETCH(QString, texto);
    // Declared before the fixture and the sheet, so it outlives both.
    ManualTime time;
    Fixture f;
    OperacionesRepository repository(f.api->operaciones, f.api->comprobantes, f.api->guias, std::chrono::milliseconds(300));
    // Both flags are shared with the service's handlers. The handlers belong to the fixture, which
    // is destroyed after these locals, so a reference to a plain bool could dangle.
    auto guardadoEnServicio = std::make_shared<bool>(false);
    auto falla = std::make_shared<bool>(listaFalla);
    f.service.onCreate("POST", kFacturacionWebhooks, scenario,
                       "{\"id\":11,\"name\":\"ERP principal\",\"url\":\"https://erp.example.com/webhook\"}",
                       QStringLiteral("Destino rechazado"), [guardadoEnServicio] { *guardadoEnServicio = true; });
    // Known before: 3; made elsewhere meanwhile, same name to another URL: 12; this send's: 11.
    f.service.onLaggingList("GET", kFacturacionWebhooks, listaDesde > 0 ? listaDesde : 1000, [&f, guardadoEnServicio, falla](bool muestra) {
        // Read 1 is the snapshot, so 2 or more means a look-up made after it. The snapshot
        // succeeds even in the failing row, which gives the form a list to compare against.
        const int lecturas = int(f.service.requestsTo("GET", kFacturacionWebhooks).size());
        if (*falla && lecturas >= 2)
            return FakeResponse::json(500, "");
        QByteArray items = "{\"id\":3,\"name\":\"ERP principal\",\"url\":\"https://erp.example.com/otro\"}";
        // Id 12 is also new since the snapshot and has the same name, so matching on those two
        // alone would be ambiguous; the URL tells it from id 11.
        if (lecturas >= 2)
            items += ",{\"id\":12,\"name\":\"ERP principal\",\"url\":\"https://erp.example.com/ajeno\"}";
        // Id 11 needs both conditions: the service stored it, and the list has reached the read
        // from which it may show.
        if (*guardadoEnServicio && muestra)
            items += ",{\"id\":11,\"name\":\"ERP principal\",\"url\":\"https://erp.example.com/webhook\","
                     "\"events\":[\"invoice.created\"]}";
        return FakeResponse::json(200, "{\"items\":[" + items + "]}");
    });
    WebhookFormSheet sheet(repository, std::nullopt);
    sheet.show();
    QSignalSpy guardado(&sheet, &WebhookFormSheet::guardado);
    QTest::keyClicks(sheet.nombreField(), QStringLiteral("ERP principal"));
    QTest::keyClicks(sheet.urlField(), QStringLiteral("https://erp.example.com/webhook"));
    sheet.eventoCheck(QStringLiteral("invoice.created"))->setChecked(true);
    sheet.saveButton()->click();
    QVERIFY(sheet.saving());
    // The wait between look-ups runs on the manual clock, so the helper has to move it on for the
    // save to end.
    QVERIFY(esperarConReloj(time, [&] { return !sheet.saving(); }));
    QCOMPARE(f.service.requestsTo("POST", kFacturacionWebhooks).size(), 1);
    QCOMPARE(guardado.size(), fin == int(IssueEnd::issued) ? 1 : 0);
    if (fin == int(IssueEnd::issued)) {
        QCOMPARE(sheet.creado()->id, 11); // never the one made elsewhere meanwhile
        QVERIFY(!sheet.avisoIncierto()->isVisible());
        // Three reads: the snapshot, a look-up that misses id 11, and one that finds it.
        if (listaDesde == 3)
            QCOMPARE(f.service.requestsTo("GET", kFacturacionWebhooks).size(), 3);
        return;
    }
    QVERIFY(!sheet.creado());
    if (fin == int(IssueEnd::refused)) {
        QTRY_COMPARE(lastToast(), texto);
        QVERIFY(!sheet.avisoIncierto()->isVisible());
    } else {
        // An uncertain end stays on the form as a notice instead of passing by as a toast, and no
        // raw exception text may reach the user.
        QCOMPARE(sheet.avisoIncierto()->text(), texto);
        QVERIFY(sheet.avisoIncierto()->isVisible());
        QVERIFY(!lastToast().contains(QStringLiteral("Exception")));
    }
    // A refused or not issued create leaves the form ready to send again. An unknown end does not:
    // the button then checks the list instead of creating.
    const bool abierta = fin != int(IssueEnd::unknown);
    QCOMPARE(sheet.altaIncierta(), !abierta);
    QCOMPARE(sheet.saveButton()->text().contains(QStringLiteral("Comprobar de nuevo")), !abierta);
    if (abierta)
        return;
    // "Comprobar de nuevo" looks once more; pressing it sends no second create.
    *falla = false;
    // The list handler reads the flag through the shared pointer, so from here the reads succeed,
    // and with listaDesde at 2 the next one shows id 11.
    sheet.saveButton()->click();
    QVERIFY(esperarConReloj(time, [&] { return guardado.size() == 1; }));
    QCOMPARE(sheet.creado()->id, 11);
    QCOMPARE(f.service.requestsTo("POST", kFacturacionWebhooks).size(), 1);
}

// Saves images of the screen at three widths and of the form in new and edit mode, for each theme:
// 6 of the list and 4 of the form.
void TstWebhooksUi::snapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {390, 700, 1280}) {
            Fixture f;
            WebhooksScreen &s = f.pantalla(width);
            f.cargar();
            // Gives pending layout and paint events time to run before the picture is taken.
            QTest::qWait(50);
            saveSnapshot(&s, QStringLiteral("webhooks_%1_%2").arg(width).arg(tema));
        }
        Fixture f;
        FacturacionWebhook existente;
        existente.id = 3;
        existente.name = QStringLiteral("ERP principal");
        existente.url = QStringLiteral("https://erp.example.com/webhook");
        existente.events = {QStringLiteral("invoice.created"), QStringLiteral("invoice.accepted"), QStringLiteral("guia.vieja")};
        // Without a webhook the sheet opens to create one; with a value it opens to edit that one.
        for (const bool editar : {false, true}) {
            WebhookFormSheet sheet(f.repository, editar ? std::optional(existente) : std::nullopt);
            sheet.resize(560, 900);
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            saveSnapshot(&sheet, QStringLiteral("webhook_form_%1_%2").arg(editar ? QStringLiteral("edit") : QStringLiteral("new"), tema));
        }
    }
    // The loop ends on the dark theme, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstWebhooksUi)

} // namespace tst_webhooks_ui

#include "tst_webhooks_ui.moc"
