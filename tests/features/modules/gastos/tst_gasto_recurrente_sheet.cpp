/*
 * Drives the sheet that assigns recurring expenses to a service, using real controllers and API
 * clients against a fake HTTP service. A test that opens the sheet builds its own
 * RecurrenteFixture, fills the catalogue with catalogo, scripts the answers to the sheet's GETs
 * and only then calls open, because the sheet starts loading as soon as it is shown. From there it
 * clicks the real widgets and checks the stage, the toasts and the exact request bodies. The sheet
 * runs as a detached coroutine that records its outcome in the fixture, so tests poll closed
 * before they read result. The width test needs no fixture, and the snapshot test runs only on
 * request.
 */
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/ui/gasto_recurrente_servicio_sheet.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "register_ui_test_support.h"
#include "routes/economicos_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/gastos_routes.h"
#include "routes/servicios_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tst_gasto_recurrente_sheet {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Both paths are for service 7, the same id that servicioJson carries; change them together or the
// scripted answers won't match the sheet's requests.
const QString kServicio = servicioPath(7);
const QString kRecurrentes = gastosRecurrentesPath(7);

// Two groups, so the group box must list two entries: Peajes holds 5 and 6, Combustible holds 8.
// Concept 5 spells its frequency with a capital and must still appear, and 6 has no programmed
// amount so that a blank field gets exercised. Totals and bodies in the tests below are worked out
// from these rows.
QByteArray catalogoRecurrente()
{
    return listOf({"{\"id_economico\":5,\"transaccion\":\"Gasto\",\"frecuencia\":\"Recurrente\",\"ambito\":\"operativo\","
                   "\"grupo\":\"Peajes\",\"generica\":\"Peajes\",\"especifica\":\"Red vial\",\"monto_programado\":90}",
                   "{\"id_economico\":6,\"transaccion\":\"Gasto\",\"frecuencia\":\"recurrente\",\"ambito\":\"operativo\","
                   "\"grupo\":\"Peajes\",\"generica\":\"Peajes\",\"especifica\":\"Evitamiento\"}",
                   "{\"id_economico\":8,\"transaccion\":\"Gasto\",\"frecuencia\":\"recurrente\",\"ambito\":\"operativo\","
                   "\"grupo\":\"Combustible\",\"generica\":\"Combustible\",\"especifica\":\"Pago por servicio\","
                   "\"monto_programado\":300}"});
}

// `extra` is spliced in just before the closing brace, so it must start with a comma and hold
// complete key/value pairs. No expense state is set by default, which leaves the stage to depend
// on the loaded items.
QByteArray servicioJson(const QByteArray &extra = {})
{
    return "{\"id_servicio\":7,\"id_organizacion\":1,\"codigo\":\"EXP-7\",\"id_ejecutora\":2,\"id_conductor\":4,\"cliente_nombre\":\"Minera Sur\","
           "\"flete_lugar_origen\":\"Lima\",\"flete_lugar_destino\":\"Ica\",\"flete_moneda\":\"PEN\""
        + extra + "}";
}

struct RecurrenteFixture
{
    RecurrenteFixture()
        : economicos(std::make_unique<EconomicosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , ejecutoras(std::make_unique<EjecutorasApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
        , economicosController(economicos)
        , ejecutorasController(ejecutoras)
    {
        // The token retry waits are cut to 5 ms in both clients so that a retry doesn't slow the
        // tests down.
        GastosEventualesApi::Times t;
        t.tokenRetryWait = 5ms;
        api = std::make_unique<GastosEventualesApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), t);
        ServiciosApi::Times st;
        st.tokenRetryWait = 5ms;
        servicios = std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), st);
        // The answer has to be registered before the refresh that asks for it. Its id 2 is the
        // id_ejecutora of servicioJson.
        service.on("GET", kEjecutoras,
                   FakeResponse::json(200, listOf({"{\"id_ejecutora\":2,\"nombre\":\"Mina Sur\",\"es_activo\":true}"})));
        runTask(ejecutorasController.refresh(true));
        pages.window.resize(1280, 900);
        pages.window.show();
    }

    // Call it before open: the refresh puts the rows in the controller that is handed to the
    // sheet.
    void catalogo(const QByteArray &rows)
    {
        service.on("GET", kEconomicos, FakeResponse::json(200, rows));
        runTask(economicosController.refresh(true));
    }

    // The sheet for the service as the list held it; waits for its load when asked.
    void open(const QByteArray &abierto, bool waitLoad = true)
    {
        // This is the service as the caller knew it, which may differ from the one the sheet then
        // loads; confirmedIsReadOnly and fallbackKeepsTheOpeningService depend on that difference.
        const Servicio s = Servicio::fromJson(QJsonDocument::fromJson(abierto).object());
        startDetached(runSheet(this, s), QStringLiteral("[test]"));
        // Showing the sheet is asynchronous, so the window is polled until it has one. The QTRY
        // macros leave the enclosing function with a plain return when they fail, which is why
        // this helper has to return void.
        QTRY_VERIFY(sheet = pages.window.findChild<GastoRecurrenteServicioSheet *>());
        if (waitLoad)
            QTRY_VERIFY(!sheet->form().cargando());
        QCoreApplication::processEvents(); // the deferred steps after the frame
    }

    // The service is taken by value so that it lives in the coroutine frame: open returns, and its
    // local goes away, while the sheet is still up. The fixture comes as a plain pointer and must
    // outlive the run.
    static QCoro::Task<void> runSheet(RecurrenteFixture *f, Servicio s)
    {
        QCoro::Task<std::optional<bool>> t = abrirGastoRecurrenteServicioSheet(
            &f->pages.window, f->economicosController, f->ejecutorasController, *f->api, *f->servicios, s);
        f->result = co_await std::move(t);
        // Set after result, so a test that sees closed can read the final result.
        f->closed = true;
    }

    // Scripts the two GETs the sheet makes on loading. `items` is the whole answer body, while
    // `servicio` is just the object and gets its "data" wrapper here.
    void loads(const QByteArray &items, const QByteArray &servicio = servicioJson())
    {
        service.on("GET", kRecurrentes, FakeResponse::json(200, items));
        service.on("GET", kServicio, FakeResponse::json(200, "{\"data\":" + servicio + "}"));
    }

    QByteArray lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<FakeRequest> r = service.requestsTo(method, path);
        return r.isEmpty() ? QByteArray("<none>") : r.last().body;
    }

    // Declaration order matters here. service comes first because the initialisers of the API
    // clients read its baseUrl, and the controllers follow the repositories they are built from.
    // Destruction runs the other way, so the window goes before the clients and controllers the
    // sheet was given by reference.
    FakeService service;
    EconomicosRepository economicos;
    EjecutorasRepository ejecutoras;
    EconomicosController economicosController;
    EjecutorasController ejecutorasController;
    std::unique_ptr<GastosEventualesApi> api;
    std::unique_ptr<ServiciosApi> servicios;
    PageHostWindow pages;
    QPointer<GastoRecurrenteServicioSheet> sheet;
    // Holds true after a save or a confirmation, and stays empty when the sheet is closed without
    // either. It is also empty before the sheet ends, so check closed as well.
    std::optional<bool> result;
    bool closed = false;
};

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row. The
// class is declared in a .cpp file, so its Q_OBJECT needs the .moc include at the end.
class TstGastoRecurrenteSheet : public QObject
{
    Q_OBJECT
private slots:
    void newAssignmentSave();
    void registeredEmptySaveAndConfirm_data();
    void registeredEmptySaveAndConfirm();
    void confirmedIsReadOnly();
    void bothLoadsFailThenRetry();
    void fallbackKeepsTheOpeningService();
    void refusedSaveKeepsTheSheet();
    void refusedInSuccess_data();
    void refusedInSuccess();
    void inlineAmountWidth_data();
    void inlineAmountWidth();
    void snapshots_data();
    void snapshots();
};

void TstGastoRecurrenteSheet::newAssignmentSave()
{
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    f.loads("{\"items\":[]}");
    f.open(servicioJson());
    GastoRecurrenteServicioSheet *s = f.sheet;
    QCOMPARE(s->form().etapa(), GastoRecurrenteEtapa::nuevo);
    QCOMPARE(s->titulo()->text(), QStringLiteral("Gastos recurrentes"));
    QVERIFY(s->cancelarButton() && !s->confirmarButton());
    QCOMPARE(s->grupoBox()->count(), 2);
    QVERIFY(!s->grupoSwitch()->isEnabled());
    QCOMPARE(s->totalTexto()->text(), formatAppCurrency(Decimal(), QStringLiteral("PEN")));
    // No group yet: refused even with nothing selected, nothing sent.
    QVERIFY(s->guardarButton()->isEnabled());
    // Guardar stays enabled with no group chosen: the refusal comes as a toast on the click, and
    // the POST count shows it was stopped before the network.
    s->guardarButton()->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Selecciona el grupo de gastos recurrentes."));
    QCOMPARE(f.service.requestsTo("POST", kRecurrentes).size(), 0);

    s->grupoBox()->setCurrentIndex(s->grupoBox()->findText(QStringLiteral("Peajes")));
    // QComboBox emits activated for user choices and not for setCurrentIndex, so the test emits it
    // itself to stand in for the user's pick.
    emit s->grupoBox()->activated(s->grupoBox()->currentIndex());
    QVERIFY(s->conceptoSwitch(5) && s->conceptoSwitch(6) && !s->conceptoSwitch(8));
    // Off rows show the programmed amount (or nothing).
    QCOMPARE(s->montoField(5)->edit()->text(), QStringLiteral("90.00"));
    QCOMPARE(s->montoField(6)->edit()->text(), QString());
    // Switching updates the rows in place: the same fields, focus and caret.
    const QPointer<QCheckBox> switch5 = s->conceptoSwitch(5);
    // The group switch turns on both concepts of Peajes. The pointer check proves the row was
    // updated and not rebuilt, since a rebuild would drop the focus and caret of someone typing.
    s->grupoSwitch()->click();
    QCOMPARE(s->conceptoSwitch(5), switch5.data());
    QVERIFY(s->conceptoSwitch(5)->isChecked() && s->conceptoSwitch(6)->isChecked());
    // Concept 5 brings its programmed 90 and the blank amount of 6 adds nothing, so the total is
    // 90.
    QCOMPARE(s->totalTexto()->text(), formatAppCurrency(Decimal::fromInteger(90), QStringLiteral("PEN")));
    QLineEdit *edit6 = s->montoField(6)->edit();
    edit6->setFocus();
    QTest::keyClicks(edit6, "1250.5");
    QCOMPARE(edit6->text(), QStringLiteral("1,250.5"));
    // Decimal units are ten-thousandths: 90 + 1250.5 = 1340.5, which is 13405000 units. The
    // thousands separator typed into the field must not disturb the sum.
    QCOMPARE(s->totalTexto()->text(), formatAppCurrency(Decimal::fromUnits(13405000), QStringLiteral("PEN")));

    // The answer is held back so that the saving state lasts long enough to be checked; with an
    // immediate answer the sheet could close before the footer is looked at.
    f.service.on("POST", kRecurrentes, FakeResponse::json(200, "{}").heldBack());
    s->guardarButton()->click();
    // From the first await the footer is closed.
    QTRY_VERIFY(s->guardando());
    QVERIFY(!s->guardarButton()->isEnabled() && !s->cancelarButton()->isEnabled());
    QTRY_COMPARE(f.service.requestsTo("POST", kRecurrentes).size(), 1);
    f.service.releaseHeld();
    QTRY_VERIFY(f.closed);
    QCOMPARE(f.result, std::optional<bool>(true));
    QTRY_COMPARE(lastToast(), QStringLiteral("Gastos asignados correctamente."));
    // The bytes are compared whole, which pins the key order, plain JSON numbers (1250.5 and 90,
    // with no separator or padding zeros) and the item order: 6 goes before 5 although the
    // catalogue lists 5 first.
    QCOMPARE(f.lastBody("POST", kRecurrentes),
             QByteArray("{\"items\":[{\"id_economico\":6,\"monto\":1250.5,\"descripcion\":\"Peajes · Evitamiento\"},"
                        "{\"id_economico\":5,\"monto\":90,\"descripcion\":\"Peajes · Red vial\"}]}"));
}

void TstGastoRecurrenteSheet::registeredEmptySaveAndConfirm_data()
{
    QTest::addColumn<bool>("confirmar");
    QTest::newRow("every concept off, saved") << false;
    QTest::newRow("confirmed with unsaved changes") << true;
}

void TstGastoRecurrenteSheet::registeredEmptySaveAndConfirm()
{
    QFETCH(bool, confirmar);
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    // Concept 12 is not in the catalogue, so it must stay out of the selection; the empty list
    // saved below shows it isn't sent back either. Concept 5 is registered at 120, which must win
    // over its programmed 90.
    f.loads("{\"items\":[{\"id_economico\":5,\"monto\":120},{\"id_economico\":12.0,\"monto\":1}]}");
    f.open(servicioJson());
    GastoRecurrenteServicioSheet *s = f.sheet;
    QCOMPARE(s->form().etapa(), GastoRecurrenteEtapa::registrado);
    QCOMPARE(s->form().seleccionados(), QList<qint64>{5});
    QVERIFY(s->confirmarButton() && s->confirmarButton()->isEnabled());
    QCOMPARE(s->montoField(5)->edit()->text(), QStringLiteral("120.00"));
    QVERIFY(!s->grupoSwitch()->isChecked()); // 6 of the same group is off
    // This leaves nothing selected. On a registered assignment that is a valid save that clears
    // it, unlike a new one, where saving without a group is refused.
    s->conceptoSwitch(5)->click();
    QVERIFY(!s->conceptoSwitch(5)->isChecked() && !s->form().seleccionado(5));
    if (confirmar) {
        f.service.on("POST", kRecurrentes + "/confirmar", FakeResponse::json(200, "{}"));
        s->confirmarButton()->click();
        QTRY_VERIFY(f.closed);
        QTRY_COMPARE(lastToast(), QStringLiteral("Gastos recurrentes confirmados."));
        // What was changed and not saved is not sent.
        QCOMPARE(f.service.requestsTo("POST", kRecurrentes).size(), 0);
        QCOMPARE(f.lastBody("POST", kRecurrentes + "/confirmar"), QByteArray());
    } else {
        f.service.on("POST", kRecurrentes, FakeResponse::json(200, "{}"));
        s->guardarButton()->click();
        QTRY_VERIFY(f.closed);
        QTRY_COMPARE(lastToast(), QStringLiteral("Se quitaron todos los gastos recurrentes."));
        QCOMPARE(f.lastBody("POST", kRecurrentes), QByteArray("{\"items\":[]}"));
    }
    QCOMPARE(f.result, std::optional<bool>(true));
}

void TstGastoRecurrenteSheet::confirmedIsReadOnly()
{
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    // The state has padding and a capital on purpose: it must be trimmed and compared without
    // regard to case. Only the loaded service has it, not the one passed to open, so the confirmed
    // stage has to come from the load.
    const QByteArray confirmado = servicioJson(
        ",\"estado_gastos_recurrentes\":\" Confirmado \",\"modo_detraccion\":\"empresa\",\"detraccion\":0,"
        "\"monto_gasto_detraccion_empresa\":35,\"id_gasto_detraccion\":3");
    f.loads("{\"items\":[{\"id_economico\":5,\"monto\":120},{\"id_economico\":8,\"monto\":30}]}", confirmado);
    f.open(servicioJson());
    GastoRecurrenteServicioSheet *s = f.sheet;
    QCOMPARE(s->form().etapa(), GastoRecurrenteEtapa::confirmado);
    QCOMPARE(s->titulo()->text(), QStringLiteral("Gastos recurrentes confirmados"));
    QVERIFY(s->cerrarButton() && !s->guardarButton() && !s->confirmarButton());
    // Two items were loaded but the banner counts three, as the service also carries a detraccion
    // charged to the company. Its 35 stays out of the total checked below: 120 + 30 = 150.
    QCOMPARE(s->bannerTexto(), QStringLiteral("3 conceptos asignados · los montos ya no se pueden modificar."));
    QVERIFY(!s->conceptoSwitch(5));
    QCOMPARE(s->totalTexto()->text(), formatAppCurrency(Decimal::fromInteger(150), QStringLiteral("PEN")));
    s->cerrarButton()->click();
    QTRY_VERIFY(f.closed);
    // Empty, not false: closing a read-only sheet reports that nothing was changed.
    QVERIFY(!f.result);
}

void TstGastoRecurrenteSheet::bothLoadsFailThenRetry()
{
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    // Answers are used up in order. Opening takes the two 500s, as the sheet tries the list a
    // second time by itself, and the 200 is left for the click on retry. The count of 2 below
    // fixes that number of attempts.
    f.service.on("GET", kRecurrentes,
                 QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"caído\"}"),
                                     FakeResponse::json(500, "{\"detail\":\"caído\"}"),
                                     FakeResponse::json(200, "{\"items\":[{\"id_economico\":6,\"monto\":40}]}")});
    f.service.on("GET", kServicio, FakeResponse::json(200, "{\"data\":" + servicioJson() + "}"));
    f.open(servicioJson(",\"monto_recurrente_programado\":40"));
    GastoRecurrenteServicioSheet *s = f.sheet;
    // Never an empty assignment that could be saved over the real one.
    QCOMPARE(s->form().etapa(), GastoRecurrenteEtapa::errorCarga);
    QCOMPARE(s->errorTexto()->text(), QStringLiteral("Listar gastos recurrentes falló (500): caído"));
    QVERIFY(!s->guardarButton()->isEnabled());
    QVERIFY(!s->confirmarButton());
    QCOMPARE(f.service.requestsTo("GET", kRecurrentes).size(), 2);
    s->reintentarButton()->click();
    // The retry has to bring back the whole sheet, with the selection from the third answer and
    // both footer actions usable, and without having written anything on the way.
    QTRY_COMPARE(s->form().etapa(), GastoRecurrenteEtapa::registrado);
    QCOMPARE(s->form().seleccionados(), QList<qint64>{6});
    QVERIFY(s->guardarButton()->isEnabled());
    QVERIFY(s->confirmarButton()->isEnabled());
    QCOMPARE(f.service.requestsTo("POST", kRecurrentes).size(), 0);
}

void TstGastoRecurrenteSheet::fallbackKeepsTheOpeningService()
{
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    // Id and amount come as strings here and must be read like numbers.
    f.service.on("GET", kRecurrentes, FakeResponse::json(200, "{\"items\":[{\"id_economico\":\"8\",\"monto\":\"80.5\"}]}"));
    f.service.on("GET", kServicio, FakeResponse::json(500, "{\"detail\":\"no\"}"));
    // The extra repeats flete_moneda, which servicioJson already sets to PEN, so the test relies
    // on the later value winning. The padded lower-case " usd " must still give the "US$ " prefix.
    f.open(servicioJson(",\"flete_moneda\":\" usd \""));
    GastoRecurrenteServicioSheet *s = f.sheet;
    // The list itself answered 200 both times; the second request follows from the failed service
    // GET. The items then come from the list and the currency from the service given to open.
    QCOMPARE(f.service.requestsTo("GET", kRecurrentes).size(), 2);
    QCOMPARE(s->form().etapa(), GastoRecurrenteEtapa::registrado);
    QCOMPARE(s->form().seleccionados(), QList<qint64>{8});
    QCOMPARE(s->form().monedaPrefix(), QStringLiteral("US$ "));
    // 805000 units are 80.5, the registered amount and not the programmed 300.
    QCOMPARE(s->totalTexto()->text(), formatAppCurrency(Decimal::fromUnits(805000), QStringLiteral("usd")));
}

void TstGastoRecurrenteSheet::refusedSaveKeepsTheSheet()
{
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    f.loads("{\"items\":[{\"id_economico\":8,\"monto\":30}]}");
    f.open(servicioJson());
    GastoRecurrenteServicioSheet *s = f.sheet;
    f.service.on("POST", kRecurrentes,
                 FakeResponse::json(422, "{\"detail\":[{\"loc\":[\"body\",\"items\"],\"msg\":\"grupo inválido\"}]}"));
    s->guardarButton()->click();
    // The toast is built in layers: what the sheet was doing, the API action with its status, then
    // the validation detail. Of the location ["body","items"] just "items" is shown.
    QTRY_COMPARE(lastToast(),
                 QStringLiteral("No se pudieron asignar los gastos: Asignar gastos recurrentes falló (422): items: grupo inválido"));
    QTRY_VERIFY(!s->guardando());
    QVERIFY(!f.closed);
    // After a refusal the user must be able to correct and try again, so both actions come back
    // and, as checked last, the selection is kept.
    QVERIFY(s->guardarButton()->isEnabled() && s->confirmarButton()->isEnabled());
    // The driver's pay per service carries its compensation mark.
    QCOMPARE(f.lastBody("POST", kRecurrentes),
             QByteArray("{\"items\":[{\"id_economico\":8,\"monto\":30,\"descripcion\":\"Combustible · Pago por servicio\","
                        "\"concepto_compensacion\":\"pago_chofer\"}]}"));
    QVERIFY(s->conceptoSwitch(8)->isChecked());
}

void TstGastoRecurrenteSheet::refusedInSuccess_data()
{
    QTest::addColumn<bool>("confirmar");
    QTest::addColumn<FakeResponse>("respuesta");
    QTest::addColumn<QString>("toast"); // empty: a lost answer, worded without the failure's text
    // The two shapes name their flag and message differently: ok with error, exito with mensaje.
    // Both must be read as refusals in spite of the 200, with the message carried into the toast.
    const FakeResponse okFalse = FakeResponse::json(200, R"({"ok":false,"error":"Servicio cerrado"})");
    const FakeResponse exitoFalse = FakeResponse::json(200, R"({"exito":false,"mensaje":"Sin permiso"})");
    QTest::newRow("assign, 200 ok false") << false << okFalse << "No se pudieron asignar los gastos: Servicio cerrado";
    QTest::newRow("assign, 200 exito false") << false << exitoFalse << "No se pudieron asignar los gastos: Sin permiso";
    QTest::newRow("confirm, 200 ok false") << true << okFalse << "No se pudieron confirmar los gastos: Servicio cerrado";
    QTest::newRow("confirm, 200 exito false") << true << exitoFalse << "No se pudieron confirmar los gastos: Sin permiso";
    // In this row and the next no usable answer arrives, so the write may or may not have been
    // applied. The empty toast makes the test check just the prefix and the absence of raw failure
    // text.
    QTest::newRow("assign, 504") << false << fake_write::answer(FakeWriteScenario::gatewayTimeoutAfterCreate, {}, {})
                                 << QString();
    QTest::newRow("confirm, dropped") << true << FakeResponse::drop() << QString();
}

// A 200 that refuses is a refusal, never "Gastos asignados correctamente.";
// the sheet stays open and nothing is sent again by itself.
void TstGastoRecurrenteSheet::refusedInSuccess()
{
    QFETCH(bool, confirmar);
    QFETCH(FakeResponse, respuesta);
    QFETCH(QString, toast);
    RecurrenteFixture f;
    f.catalogo(catalogoRecurrente());
    f.loads("{\"items\":[{\"id_economico\":8,\"monto\":30}]}");
    f.open(servicioJson());
    GastoRecurrenteServicioSheet *s = f.sheet;
    const QString path = confirmar ? kRecurrentes + "/confirmar" : kRecurrentes;
    f.service.on("POST", path, respuesta);
    if (confirmar)
        s->confirmarButton()->click();
    else
        s->guardarButton()->click();
    const QString prefijo = confirmar ? QStringLiteral("No se pudieron confirmar los gastos: ")
                                      : QStringLiteral("No se pudieron asignar los gastos: ");
    // Waiting on the prefix works for both kinds of row, since the rest of the text isn't fixed
    // when the answer is lost.
    QTRY_VERIFY(lastToast().startsWith(prefijo));
    if (!toast.isEmpty()) {
        QCOMPARE(lastToast(), toast);
    } else {
        for (const char *raw : {"504", "Gateway", "<html", "Exception", "Unknown error"})
            QVERIFY2(!lastToast().contains(QLatin1String(raw)), qPrintable(lastToast()));
    }
    QTRY_VERIFY(!s->guardando());
    QVERIFY(!f.closed);
    QVERIFY(s->guardarButton()->isEnabled() && s->confirmarButton()->isEnabled());
    // Checked after saving has ended. Exactly one POST matters most for the 504 and the dropped
    // connection, where a silent resend could repeat a write that had already gone through.
    QCOMPARE(f.service.requestsTo("POST", path).size(), 1);
}

void TstGastoRecurrenteSheet::inlineAmountWidth_data()
{
    QTest::addColumn<QString>("text");
    // With -1 the expected width is one of the two limits, so such a row needs a text clearly
    // short of 48 or beyond 140; anything between would be compared with the wrong value.
    QTest::addColumn<int>("extra"); // expected width minus the text's advance; -1 clamped
    QTest::newRow("blank measures 0.00") << "  " << 8;
    QTest::newRow("short text at least 48") << "1" << -1;
    QTest::newRow("long text at most 140") << "123,456,789,012,345.00" << -1;
}

void TstGastoRecurrenteSheet::inlineAmountWidth()
{
    QFETCH(QString, text);
    QFETCH(int, extra);
    // The advances depend on the fonts installed, so expected widths are computed from these same
    // metrics instead of being written as pixels.
    const QFontMetrics m(QFont(QStringLiteral("Montserrat"), 14));
    const int w = GastoRecurrenteServicioSheet::anchoCampoMonto(m, text);
    QVERIFY(w >= 48 && w <= 140);
    // The width is the text's advance plus 8, clamped to 48..140, and a blank text is measured as
    // "0.00". If "0.00" were 45 wide, the blank row would expect 53; if "1" were 9 wide, 17 would
    // be raised to 48.
    if (extra >= 0)
        QCOMPARE(w, std::clamp(m.horizontalAdvance(QStringLiteral("0.00")) + extra, 48, 140));
    else
        QCOMPARE(w, m.horizontalAdvance(text) + 8 < 48 ? 48 : 140);
}

void TstGastoRecurrenteSheet::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("look");
    // Gives ten rows, each look in both themes; the row's values also form the name of the image.
    for (bool dark : {false, true})
        for (const char *look : {"nuevo", "registrado", "confirmado", "cargando", "vacio"})
            QTest::addRow("%s %s", dark ? "dark" : "light", look) << dark << QString::fromLatin1(look);
}

void TstGastoRecurrenteSheet::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(QString, look);
    // Checked before anything is built, so an ordinary run spends no time on these rows.
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots only when KORVAN_SNAPSHOT_DIR is set");
    useTheme(dark);
    RecurrenteFixture f;
    f.catalogo(look == QLatin1String("vacio") ? listOf({}) : catalogoRecurrente());
    const bool loading = look == QLatin1String("cargando");
    // Holding back the list keeps the sheet in its loading look. open must then be told not to
    // wait, or it would poll for a load that cannot finish until releaseHeld.
    if (loading) {
        f.service.on("GET", kRecurrentes, FakeResponse::json(200, "{\"items\":[]}").heldBack());
        f.service.on("GET", kServicio, FakeResponse::json(200, "{\"data\":" + servicioJson() + "}"));
    } else if (look == QLatin1String("confirmado")) {
        f.loads("{\"items\":[{\"id_economico\":5,\"monto\":120},{\"id_economico\":8,\"monto\":30}]}",
                servicioJson(",\"estado_gastos_recurrentes\":\"confirmado\",\"modo_detraccion\":\"empresa\",\"detraccion\":40"));
    } else if (look == QLatin1String("registrado")) {
        f.loads("{\"items\":[{\"id_economico\":5,\"monto\":120}]}");
    } else {
        f.loads("{\"items\":[]}");
    }
    f.open(servicioJson(), !loading);
    // Picks a group and turns on just one of its two concepts, so the image shows a row that is on
    // beside one that is off.
    if (look == QLatin1String("nuevo")) {
        QComboBox *box = f.sheet->grupoBox();
        box->setCurrentIndex(box->findText(QStringLiteral("Peajes")));
        emit box->activated(box->currentIndex());
        f.sheet->conceptoSwitch(5)->click();
    }
    // Gives the event loop time to lay out and paint before the window is captured.
    QTest::qWait(50);
    QVERIFY(!saveSnapshot(f.sheet->window(), QStringLiteral("gasto_recurrente_%1_%2").arg(look, dark ? "dark" : "light")).isEmpty());
    if (loading) {
        // The request must have reached the fake service before the held answer is released; the
        // release lets the pending load finish instead of leaving it hanging at teardown.
        QTRY_COMPARE(f.service.requestsTo("GET", kRecurrentes).size(), 1);
        f.service.releaseHeld();
    }
    // The theme is set outside the fixture and would outlive it, so light is put back for what
    // runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGastoRecurrenteSheet)

} // namespace tst_gasto_recurrente_sheet

#include "tst_gasto_recurrente_sheet.moc"
